"""TPrimaryOutputMode against Xorg's dummy driver: the display really switches, falls back to smaller
sizes the server does not offer, and is set back exactly to the mode it had at the start."""

import sys
from tksession import Session, LineProcess, Failure, main_guard

probe_path = sys.argv[1]


def check(cond, what):
    if not cond:
        raise Failure(what)


def switch_and_restore():
    with Session(audio=False) as s:
        s.require_xrandr_switching()
        p = LineProcess(s, [probe_path])
        p.expect("ready")
        check(p.ask("getmode", "mode") == "mode 1", "800x600 is read as dr800x600")
        for mode, size in [(2, (1024, 768)), (5, (1280, 1024)), (0, (640, 480)),
                           (3, (1152, 864)), (4, (1280, 960))]:
            reply = p.ask(f"setmode {mode}", "size")
            check(reply == "size %d %d" % size, f"setmode {mode} gave {reply}")
            check(s.screen_size() == size, f"the server's size after setmode {mode}")
            check(p.ask("getmode", "mode") == f"mode {mode}", f"mode read back after {mode}")
        # drCurrentSize asks for the current size: nothing changes.
        check(p.ask("setmode 6", "size") == "size 1280 960", "drError keeps the size")
        check(p.ask("restore", "size") == "size 800 600", "restored to the size at the start")
        check(s.screen_size() == (800, 600), "the server is back at 800x600")


def fallback_to_smaller():
    # A server whose largest size is 1152x864: the two 1280 sizes are not on offer.
    with Session(audio=False, virtual=(1152, 864)) as s:
        s.require_xrandr_switching()
        p = LineProcess(s, [probe_path])
        p.expect("ready")
        check(p.ask("setmode 5", "size") == "size 1152 864", "1280x1024 falls back to 1152x864")
        check(p.ask("setmode 4", "size") == "size 1152 864", "1280x960 falls back to 1152x864")
        check(s.screen_size() == (1152, 864), "the server's size after the fallback")


def unknown_size_restored_exactly():
    with Session(audio=False) as s:
        s.require_xrandr_switching()
        s.run(["xrandr", "-s", "1280x800"])
        check(s.screen_size() == (1280, 800), "the test's own switch to 1280x800")
        p = LineProcess(s, [probe_path])
        p.expect("ready")
        # Any other size reads as drCurrentSize, without an error.
        reply = p.ask("getmode", "")
        check(reply == "mode 6", f"getmode: {reply}")
        check(p.ask("setmode 2", "size") == "size 1024 768", "switch away from 1280x800")
        check(p.ask("restore", "size") == "size 1280 800", "the exact size at the start")
        check(s.screen_size() == (1280, 800), "the server is back at 1280x800")


main_guard(lambda: (switch_and_restore(), fallback_to_smaller(), unknown_size_restored_exactly()))
