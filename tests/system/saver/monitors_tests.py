"""The slideshow on every monitor, against a real X server: two RandR monitors of different
sizes, one of them portrait, each showing its own five frames laid out for its size, the
monitors taking the list's entries in turn; a monitor removed and added while the show runs;
the setup dialog's test run; and the lock with a password.

    monitors_tests.py TEST TUIKELO FIXTURES

The monitors are logical ones (xrandr --setmonitor) on one large screen, so that Xorg's dummy
driver and Xvfb alike can hold them. Screens are compared pixel for pixel with pictures drawn
here from the frame layout and the fit rule; every wait polls the screen up to a timeout.
"""

import os
import subprocess
import sys

from PIL import Image

from password_helpers import TITLE, wait_for_prompt
from slideshow import (BACKGROUND, BACKGROUND_RGB, CYAN, PICTURES, YELLOW, configure,
                       expected_screen, frame_layout, same, wait_for_screen)
from tksession import Failure, Session, XCLIENT, main_guard, other_client, wait_until

TEST, TUIKELO, FIXTURES = sys.argv[1], sys.argv[2], sys.argv[3]

SCREEN = (2560, 1440)
# The monitors in the order they take the pictures (the primary one first): a landscape
# 1600 x 900 and, right of it, a portrait 720 x 1280; the rest of the screen is no monitor's.
WIDE = (0, 0, 1600, 900)
TALL = (1600, 0, 720, 1280)
NAMES = ["wide-2000x1000.bmp", "green-100x100.bmp", "yellow-120x80.bmp", "cyan-120x80.bmp"]
# Where the wide picture's red and blue halves meet, reduced to a frame.
SEAM = (127, 0, 127)
# Every colour the saver draws: its background and the pictures'.
SAVER_COLOURS = {BACKGROUND_RGB, (255, 0, 0), (0, 0, 255), (0, 192, 0), YELLOW, CYAN}


def check(cond, what):
    if not cond:
        raise Failure(what)


def set_monitors(s, *monitors):
    """Replaces the screen's monitors by logical ones: (name, (x, y, w, h)), the first primary.
    The first takes the screen's output, so that the output's own monitor goes."""
    output = next(iter(s.outputs()), "none")
    for i, (name, (x, y, w, h)) in enumerate(monitors):
        s.run(["xrandr", "--setmonitor", ("*" if i == 0 else "") + name,
               f"{w}/{w // 4}x{h}/{h // 4}+{x}+{y}", output if i == 0 else "none"])
    listed = s.run(["xrandr", "--listmonitors"]).stdout
    check(listed.splitlines()[0].strip() == f"Monitors: {len(monitors)}",
          f"the monitors set: {listed}")


def shown(monitors, names, tick, single):
    """What each monitor's frames show after `tick` ticks: each tick gives every monitor in turn
    the next entry for its centre, and each monitor's pictures move on through its own frames."""
    n, count = len(names), len(monitors)
    frames = []
    for m, (x, y, w, h) in enumerate(monitors):
        places = [(x, y, w, h)] if single else [
            (x + fl, y + ft, fw, fh) for fl, ft, fw, fh in frame_layout((w, h))]
        for k, place in enumerate(places):
            entry = (tick - k) * count + m
            frames.append((place, names[entry % n] if tick - k >= 0 else None))
    return frames


def states(monitors, names, ticks, single=False, screen=SCREEN):
    return [expected_screen(screen, shown(monitors, names, t, single)) for t in ticks]



def covered(image):
    """Whether every pixel of the screen is the saver's (nothing of the desktop shows): its
    colours, and where the wide picture's red and blue halves meet, their blend, which the
    reduction to the frame's size averages at the seam."""
    return {c for _, c in image.getcolors(1 << 16) or []} <= SAVER_COLOURS | {SEAM}


def desktop(s):
    """A white window of another client over the whole screen, as a desktop would be."""
    w, h = s.screen_size()
    client = s.spawn([sys.executable, XCLIENT, "map", "0", "0", str(w), str(h)],
                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    client.stdout.readline()
    return client


def session():
    return Session(audio=False, first=SCREEN)


def start(s, names=NAMES, **settings):
    configure(s.path("config", "tuikelo"), FIXTURES, names, **dict(dict(nopeus=1), **settings))
    s.xdotool("mousemove", "5", "5")
    return s.spawn([TUIKELO, "/s"])


def end(s, proc):
    s.xdotool("click", "1")
    wait_until("the saver to end", lambda: proc.poll() is not None, timeout=10)


def test_rotation():
    """Each monitor rotates its own five frames, laid out for its own size, and takes every
    second entry: the primary one the even ones, the portrait one the odd ones."""
    with session() as s:
        set_monitors(s, ("WIDE", WIDE), ("TALL", TALL))
        proc = start(s)
        wait_for_screen(s, states([WIDE, TALL], NAMES, (4, 5)))
        end(s, proc)


def test_outputs():
    """Two outputs of different sizes, each its own monitor: both show their frames, and the
    display-size change switches the primary output alone, whose frames follow its new size."""
    with Session(audio=False) as s:
        s.require_xrandr_switching()
        s.add_output("DUMMY1", (1024, 768), "--right-of", "DUMMY0", "--primary")
        s.run(["xrandr", "--addmode", "DUMMY1", "1280x1024"])
        check(s.outputs() == {"DUMMY0": (800, 600, 0, 0), "DUMMY1": (1024, 768, 800, 0)},
              f"two outputs side by side: {s.outputs()}")
        proc = start(s)
        wait_for_screen(s, states([(800, 0, 1024, 768), (0, 0, 800, 600)], NAMES, (4, 5),
                                  screen=(1824, 768)))
        end(s, proc)
        proc = start(s, resomuutos=1, resoluutio="1280x1024")
        wait_until("the primary output at 1280 x 1024",
                   lambda: s.outputs().get("DUMMY1") == (1280, 1024, 800, 0))
        check(s.outputs()["DUMMY0"] == (800, 600, 0, 0), "the other output is as it was")
        wait_for_screen(s, states([(800, 0, 1280, 1024), (0, 0, 800, 600)], NAMES, (4, 5),
                                  screen=(2080, 1024)))
        end(s, proc)
        check(s.screen_size() == (1824, 768), "the screen is set back")


def test_single():
    """Single-picture mode: each monitor shows one picture over the whole of itself, the next
    entries in turn, never the same picture as the other."""
    with session() as s:
        set_monitors(s, ("WIDE", WIDE), ("TALL", TALL))
        proc = start(s, yksikuva=1)
        wait_for_screen(s, states([WIDE, TALL], NAMES, (2, 3), single=True))
        end(s, proc)


def test_off():
    """kaikkinaytot=0: the show runs on the primary monitor alone, the rest of the screen is
    the background colour, as it always was."""
    with session() as s:
        set_monitors(s, ("WIDE", WIDE), ("TALL", TALL))
        proc = start(s, kaikkinaytot=0)
        wait_for_screen(s, states([WIDE], NAMES, (4, 5, 6, 7)))
        end(s, proc)


def test_removed():
    """A monitor removed while the show runs takes its frames with it, its place the
    background colour; added again, it shows pictures again; the desktop never shows."""
    with session() as s:
        set_monitors(s, ("WIDE", WIDE), ("TALL", TALL))
        client = desktop(s)
        proc = start(s, yksikuva=1)
        wait_for_screen(s, states([WIDE, TALL], NAMES, (0, 1, 2, 3), single=True))
        s.run(["xrandr", "--delmonitor", "TALL"])
        tall_box = (TALL[0], TALL[1], TALL[0] + TALL[2], TALL[1] + TALL[3])

        def tall_is_background(shot):
            return shot.crop(tall_box).getcolors(1) == [(TALL[2] * TALL[3], BACKGROUND_RGB)]
        shot = wait_until("the removed monitor's place in the background colour",
                          lambda: (lambda i: i if tall_is_background(i) else None)(
                              s.screenshot()), timeout=5)
        check(covered(shot), "nothing of the desktop shows")
        # The primary one goes on, one entry a tick now.
        wide_box = (WIDE[0], WIDE[1], WIDE[0] + WIDE[2], WIDE[1] + WIDE[3])
        first = shot.crop(wide_box)
        wait_until("the primary monitor's next picture",
                   lambda: not same(s.screenshot().crop(wide_box), first), timeout=5)

        s.run(["xrandr", "--setmonitor", "TALL", "720/180x1280/320+1600+0", "none"])
        shot = wait_until("pictures on the monitor added",
                          lambda: (lambda i: i if not tall_is_background(i) else None)(
                              s.screenshot()), timeout=5)
        check(covered(shot), "nothing of the desktop shows")
        end(s, proc)
        client.kill()


def test_test_run():
    """The setup dialog's test run shows the pictures on both monitors, the first entry on the
    primary one and the second on the other, and ends on a click."""
    with session() as s:
        set_monitors(s, ("WIDE", WIDE), ("TALL", TALL))
        configure(s.path("config", "tuikelo"), FIXTURES, ["yellow-120x80.bmp", "cyan-120x80.bmp"])
        os.remove(s.path("config", "tuikelo", "tuikel.ini"))
        s.xdotool("mousemove", "0", "0")
        proc = s.spawn([TUIKELO, "/c"])
        dialog = s.wait_for_window("^Tuikelo 1.0$")
        out = s.run(["xwininfo", "-id", str(dialog)]).stdout
        x = int(out.split("Absolute upper-left X:")[1].split()[0])
        y = int(out.split("Absolute upper-left Y:")[1].split()[0])
        s.xdotool("mousemove", str(x + 436 + 40), str(y + 20 + 392 + 10))
        s.xdotool("click", "1")
        wide_centre = (WIDE[0] + WIDE[2] // 2, WIDE[1] + WIDE[3] // 2)
        tall_centre = (TALL[0] + TALL[2] // 2, TALL[1] + TALL[3] // 2)
        wait_until("the first entry on the primary monitor, the second on the other",
                   lambda: (lambda i: i.getpixel(wide_centre) == YELLOW and
                            i.getpixel(tall_centre) == CYAN)(s.screenshot()), timeout=15)
        s.xdotool("click", "1")
        wait_until("the test run to end",
                   lambda: s.screenshot().getpixel(tall_centre) != CYAN, timeout=10)
        check(proc.poll() is None, "the dialog goes on after the test run")
        proc.kill()


def set_password(s):
    import crypt
    folder = s.path("config", "tuikelo-platform")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    path = os.path.join(folder, "screensaver-password")
    with open(path, "w") as f:
        f.write(crypt.crypt("kissa1", crypt.mksalt(crypt.METHOD_SHA512)) + "\n")
    os.chmod(path, 0o600)
    with open(os.path.join(folder, "desktop.conf"), "w") as f:
        f.write("ScreenSaveUsePassword=1\n")


def test_lock():
    """With a password the lock covers the whole screen and its slideshow child shows every
    monitor's frames in its stage; the password ends it."""
    with session() as s:
        set_monitors(s, ("WIDE", WIDE), ("TALL", TALL))
        client = desktop(s)
        set_password(s)
        proc = start(s, taustavari=BACKGROUND)
        wait_for_screen(s, states([WIDE, TALL], NAMES, (4, 5)))
        check(covered(s.screenshot()), "nothing of the desktop shows")
        s.xdotool("click", "1")
        # The prompt only draws; the lock holds the keyboard and hands the keys to it.
        wait_for_prompt(s)
        s.xdotool("type", "--delay", "20", "kissa1")
        s.xdotool("key", "Return")
        wait_until("the lock to end", lambda: proc.poll() is not None, timeout=10)
        check(not s.find_windows(TITLE), "the prompt is gone")
        client.kill()


if __name__ == "__main__":
    main_guard({
        "rotation": test_rotation,
        "outputs": test_outputs,
        "single": test_single,
        "off": test_off,
        "removed": test_removed,
        "test_run": test_test_run,
        "lock": test_lock,
    }[TEST])
