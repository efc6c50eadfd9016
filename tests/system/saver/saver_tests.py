"""The saver (tuikelo /s) against a real X server and sound server.

    saver_tests.py TEST TUIKELO FIXTURES

Screens are compared pixel for pixel with pictures drawn here from the frame layout and the
fit rule; every wait polls an observable state (the screen, the server, the sound) up to a
timeout.
"""

import os
import signal
import sys

from PIL import Image

import slideshow
from slideshow import (BACKGROUND_RGB, BLUE, CYAN, GREEN, PICTURES, RED, YELLOW,
                       expected_screen, same, wait_for_screen)
from tksession import Failure, Session, main_guard, other_client, stable_for, wait_until

TEST, TUIKELO, FIXTURES = sys.argv[1], sys.argv[2], sys.argv[3]
SAVER_COLOURS = {BACKGROUND_RGB, RED, BLUE, GREEN, YELLOW, CYAN}

# The centre, top-left, top-right, bottom-left and bottom-right frames as (left, top, width,
# height).
LAYOUT = {
    (800, 600): [(267, 0, 266, 600), (0, 0, 267, 300), (533, 0, 267, 300),
                 (0, 300, 267, 300), (533, 300, 267, 300)],
    (1024, 768): [(341, 0, 341, 768), (0, 0, 341, 384), (682, 0, 342, 384),
                  (0, 384, 341, 384), (682, 384, 342, 384)],
    (1280, 1024): [(427, 0, 426, 1024), (0, 0, 427, 512), (853, 0, 427, 512),
                   (0, 512, 427, 512), (853, 512, 427, 512)],
    (1000, 700): [(333, 0, 333, 700), (0, 0, 333, 350), (666, 0, 334, 350),
                  (0, 350, 333, 350), (666, 350, 334, 350)],
    (960, 1080): [(320, 0, 320, 1080), (0, 0, 320, 540), (640, 0, 320, 540),
                  (0, 540, 320, 540), (640, 540, 320, 540)],
    (1920, 1080): [(640, 0, 640, 1080), (0, 0, 640, 540), (1280, 0, 640, 540),
                   (0, 540, 640, 540), (1280, 540, 640, 540)],
    (2560, 1440): [(853, 0, 853, 1440), (0, 0, 853, 720), (1706, 0, 854, 720),
                   (0, 720, 853, 720), (1706, 720, 854, 720)],
}


def check(cond, what):
    if not cond:
        raise Failure(what)


def rotation_states(size, names, pictures=PICTURES, screen=None, origin=(0, 0)):
    """The screens of a rotation once all five frames have pictures (ticks 4, 5 and 6), laid
    out for a monitor of `size` at `origin` on a screen of `screen` (by default the monitor)."""
    n = len(names)
    frames = [(left + origin[0], top + origin[1], w, h) for left, top, w, h in LAYOUT[size]]
    return [expected_screen(screen or size, zip(frames, [names[(t - k) % n] for k in range(5)]),
                            pictures) for t in (4, 5, 6)]


def single_states(size, names):
    w, h = size
    return [expected_screen(size, [((0, 0, w, h), name)]) for name in names]



def configure(s, pictures, sounds=(), **settings):
    slideshow.configure(s.path("config", "tuikelo"), FIXTURES, pictures, sounds, **settings)


def start_saver(s, **env):
    log = open(s.path("saver.log"), "w")
    return s.spawn([TUIKELO, "/s"], stdout=log, stderr=log, env=dict(s.env, **env))


def wait_for_end(proc, timeout=10.0):
    wait_until("the saver to end", lambda: proc.poll() is not None, timeout)
    check(proc.returncode == 0, f"the saver ends with code 0, not {proc.returncode}")


def still_running(proc):
    check(proc.poll() is None, "the saver is still running")


# -- the tests ------------------------------------------------------------------------------

def layout(size):
    """The rotation through the five frames, the fit rule and the background colour."""
    names = ["wide-2000x1000.bmp", "green-100x100.bmp", "yellow-120x80.bmp"]
    with Session(audio=False, first=size) as s:
        check(s.screen_size() == size, f"the screen is {size}")
        configure(s, names, nopeus=1)
        proc = start_saver(s)
        wait_for_screen(s, rotation_states(size, names))
        still_running(proc)
        s.xdotool("click", "1")
        wait_for_end(proc)


def test_layout_800():
    layout((800, 600))


def test_layout_1024():
    layout((1024, 768))


def test_layout_1920():
    layout((1920, 1080))


def test_layout_2560():
    layout((2560, 1440))


def test_display_copy():
    """On a screen of 8 bits per pixel the frames show copies with palettes fitted to their
    pictures: a one-colour true-colour picture gets the centre of its colour's histogram cell
    (red and blue in 32, green in 64 steps); the two colours of a palette picture stay. A
    palette picture larger than its frame is brought down at its load by averaging, into true
    colour, and then shows its colours' cell centres too."""
    names = ["wide-2000x1000.bmp", "yellow-120x80.bmp", "cyan-120x80.bmp"]
    reduced = dict(PICTURES)
    reduced["wide-2000x1000.bmp"] = (2000, 1000,
                                     lambda x, y: (252, 2, 4) if x < 1000 else (4, 2, 252))
    reduced["yellow-120x80.bmp"] = (120, 80, lambda x, y: (252, 254, 4))
    reduced["cyan-120x80.bmp"] = (120, 80, lambda x, y: (4, 254, 252))
    size = (800, 600)
    with Session(audio=False, first=size) as s:
        configure(s, names, nopeus=1)
        proc = start_saver(s, TUIKELO_SCREEN_DEPTH="8")
        wait_for_screen(s, rotation_states(size, names, reduced))
        s.xdotool("key", "a")
        wait_for_end(proc)


def test_single():
    """One frame over the whole screen; smaller pictures keep their size, in the middle."""
    names = ["green-100x100.bmp", "wide-2000x1000.bmp"]
    with Session(audio=False) as s:
        configure(s, names, nopeus=1, yksikuva=1)
        proc = start_saver(s)
        states = single_states((800, 600), names)
        first = wait_for_screen(s, states)
        wait_for_screen(s, [states[1 - first]])
        s.xdotool("key", "a")
        wait_for_end(proc)


def test_photos():
    """A phone photo lying on its side is shown turned by its EXIF orientation, and a HEIC file
    is shown as libheif's own tool decodes it."""
    names = ["turned-6.jpg", "solid.heic"]
    heic = Image.open(os.path.join(FIXTURES, "solid-heic.png")).convert("RGB").getpixel((0, 0))
    stored = Image.open(os.path.join(FIXTURES, "turned-6.jpg")).convert("RGB")
    top, bottom = stored.getpixel((0, 0)), stored.getpixel((0, 31))
    pictures = {
        # 48 x 32 turned a quarter clockwise: the bottom half comes to the left.
        "turned-6.jpg": (32, 48, lambda x, y: bottom if x < 16 else top),
        "solid.heic": (64, 48, lambda x, y: heic),
    }
    with Session(audio=False) as s:
        configure(s, names, nopeus=1, yksikuva=1)
        proc = start_saver(s)
        states = [expected_screen((800, 600), [((0, 0, 800, 600), n)], pictures) for n in names]
        first = wait_for_screen(s, states)
        wait_for_screen(s, [states[1 - first]])
        s.xdotool("key", "a")
        wait_for_end(proc)


def test_mouse():
    """Small moves keep the saver, a move of 3 pixels in both directions ends it; while it runs
    no other client can grab the keyboard."""
    names = ["yellow-120x80.bmp", "cyan-120x80.bmp"]
    with Session(audio=False) as s:
        check(other_client(s, "grab-keyboard") == "0", "the keyboard is free before")
        configure(s, names, nopeus=1, yksikuva=1)
        # The pointer starts next to the point the moves are made from, so that whichever of
        # the two is reported first, only the last move is 3 pixels away in both directions.
        s.xdotool("mousemove", "99", "100")
        proc = start_saver(s)
        states = single_states((800, 600), names)
        shown = wait_for_screen(s, states)
        wait_until("the saver's keyboard grab",
                   lambda: other_client(s, "grab-keyboard") == "1")
        for x, y in ((100, 100), (105, 100), (100, 100)):
            s.xdotool("mousemove", str(x), str(y))
        # The show goes on past the moves.
        shown = wait_for_screen(s, [states[1 - shown]])
        wait_for_screen(s, [states[shown]])
        still_running(proc)
        s.xdotool("mousemove", "103", "103")
        wait_for_end(proc)
        check(other_client(s, "grab-keyboard") == "0", "the keyboard is free after")


def test_pause():
    """Pause freezes the show, the next Pause lets it go on."""
    names = ["yellow-120x80.bmp", "cyan-120x80.bmp"]
    with Session(audio=False) as s:
        configure(s, names, nopeus=1, yksikuva=1)
        proc = start_saver(s)
        states = single_states((800, 600), names)
        shown = wait_for_screen(s, states)
        wait_for_screen(s, [states[1 - shown]])
        s.xdotool("key", "Pause")
        still = stable_for(s, 3.0, timeout=10)
        check(any(same(still, c) for c in states), "a picture stays on the screen")
        still_running(proc)
        s.xdotool("key", "Pause")
        wait_for_screen(s, [c for c in states if not same(c, still)])
        s.xdotool("key", "a")
        wait_for_end(proc)


def test_bad_picture():
    """A picture that cannot be read stops the show with a message above the saver (with a
    window manager too): the box is on top and seen, takes the keys, and the saver stays."""
    size = (800, 600)
    with Session(audio=False) as s:
        configure(s, ["yellow-120x80.bmp", "not-a-picture.bmp"], nopeus=1)
        proc = start_saver(s)
        window = box_on_top(s, size)
        s.xdotool("key", "Return")
        wait_until("the box to close", lambda: gone(s, window))
        # Still: the centre frame empty, the first picture in the top-left frame.
        wait_for_screen(s, [expected_screen(size, zip(LAYOUT[size], [None, "yellow-120x80.bmp"]))])
        still_running(proc)
        s.xdotool("click", "1")
        wait_for_end(proc)


def test_unknown_size():
    """A screen of none of the six sizes is laid out like any other; a display-size change to a
    size the server does not offer leaves the screen as it is."""
    size = (1000, 700)
    names = ["wide-2000x1000.bmp", "green-100x100.bmp", "yellow-120x80.bmp"]
    with Session(x="xvfb", audio=False, first=size) as s:
        configure(s, names, nopeus=1, resomuutos=1, resoluutio="800x600")
        proc = start_saver(s)
        wait_for_screen(s, rotation_states(size, names))
        check(s.screen_size() == size, "the screen keeps its size")
        s.xdotool("click", "1")
        wait_for_end(proc)
        check(s.screen_size() == size, "the screen keeps its size after the end")


def test_display_mode():
    """The display is switched to resoluutio while the saver runs and set back at its end."""
    names = ["wide-2000x1000.bmp", "green-100x100.bmp", "yellow-120x80.bmp"]
    with Session(audio=False, first=(800, 600)) as s:
        s.require_xrandr_switching()
        configure(s, names, nopeus=1, resomuutos=1, resoluutio="1024x768")
        proc = start_saver(s)
        wait_until("the 1024 x 768 screen", lambda: s.screen_size() == (1024, 768))
        wait_for_screen(s, rotation_states((1024, 768), names))
        s.xdotool("click", "1")
        wait_for_end(proc)
        check(s.screen_size() == (800, 600), "the screen is 800 x 600 again")


def two_outputs(s):
    """DUMMY0 at 800 x 600 and, right of it, the primary output DUMMY1 at 1024 x 768."""
    s.require_xrandr_switching()
    s.add_output("DUMMY1", (1024, 768), "--right-of", "DUMMY0", "--primary")
    check(s.outputs() == {"DUMMY0": (800, 600, 0, 0), "DUMMY1": (1024, 768, 800, 0)},
          f"two outputs side by side: {s.outputs()}")


def test_two_monitors():
    """With two monitors and kaikkinaytot=0 the show runs whole on the primary one, laid out for
    its size; the other shows the background colour, and the saver's grabs take the input on both: the
    keyboard, and the mouse moved on the other monitor ends the saver."""
    names = ["wide-2000x1000.bmp", "green-100x100.bmp", "yellow-120x80.bmp"]
    with Session(audio=False) as s:
        two_outputs(s)
        configure(s, names, nopeus=1, kaikkinaytot=0)
        s.xdotool("mousemove", "99", "100")
        proc = start_saver(s)
        wait_for_screen(s, rotation_states((1024, 768), names, screen=(1824, 768),
                                           origin=(800, 0)))
        wait_until("the saver's keyboard grab",
                   lambda: other_client(s, "grab-keyboard") == "1")
        # As in test_mouse: only the last move is 3 pixels away from the first in both
        # directions; all of them are on the monitor without the show.
        for x, y in ((100, 100), (105, 100), (100, 100)):
            s.xdotool("mousemove", str(x), str(y))
        still_running(proc)
        s.xdotool("mousemove", "103", "103")
        wait_for_end(proc)


def test_two_monitors_display_mode():
    """The display-size change switches the primary output alone; the other keeps its mode and
    place, and the primary one is set back at the end."""
    names = ["wide-2000x1000.bmp", "green-100x100.bmp", "yellow-120x80.bmp"]
    with Session(audio=False) as s:
        two_outputs(s)
        s.run(["xrandr", "--addmode", "DUMMY1", "1280x1024"])
        before = s.outputs()
        configure(s, names, nopeus=1, resomuutos=1, resoluutio="1280x1024", kaikkinaytot=0)
        proc = start_saver(s)
        wait_until("the primary output at 1280 x 1024",
                   lambda: s.outputs().get("DUMMY1") == (1280, 1024, 800, 0))
        check(s.outputs()["DUMMY0"] == (800, 600, 0, 0), "the other output is as it was")
        check(s.screen_size() == (2080, 1024), "the screen holds both outputs")
        wait_for_screen(s, rotation_states((1280, 1024), names, screen=(2080, 1024),
                                           origin=(800, 0)))
        s.xdotool("click", "1")
        wait_for_end(proc)
        check(s.outputs() == before, f"the outputs are set back: {s.outputs()}")
        check(s.screen_size() == (1824, 768), "the screen is set back")


def test_logical_monitors():
    """Logical monitors (xrandr --setmonitor) count as monitors: the screen's halves, the right
    one primary; with kaikkinaytot=0 the show runs on it, the left one shows the background
    colour."""
    size = (1920, 1080)
    names = ["wide-2000x1000.bmp", "green-100x100.bmp", "yellow-120x80.bmp"]
    with Session(audio=False, first=size) as s:
        s.run(["xrandr", "--setmonitor", "LEFT", "960/254x1080/286+0+0", "none"])
        s.run(["xrandr", "--setmonitor", "*RIGHT", "960/254x1080/286+960+0", "none"])
        configure(s, names, nopeus=1, kaikkinaytot=0)
        proc = start_saver(s)
        wait_for_screen(s, rotation_states((960, 1080), names, screen=size, origin=(960, 0)))
        s.xdotool("key", "a")
        wait_for_end(proc)


def test_sound():
    """The sound list's first file loops until the saver ends."""
    with Session() as s:
        configure(s, ["yellow-120x80.bmp"], sounds=["tone-half-second.wav"], teema=1, nopeus=60)
        s.start_recording()
        proc = start_saver(s)
        heard = s.wait_for_sound(timeout=20)
        # Well past the file's half second the tone still sounds: it loops.
        s.wait_for_recorded(heard + 3.0)
        check(s.rms(heard + 1.5, 1.5) > 0.01, "the tone goes on after its end")
        still_running(proc)
        s.xdotool("key", "a")
        wait_for_end(proc)
        s.wait_for_silence()


def box_above(s, size):
    """A window of ours that is not the full-screen saver and is on the screen (a box)."""
    for w in s.find_windows("^tuikelo$"):
        r = s.run(["xdotool", "getwindowgeometry", str(w)], check=False)
        if r.returncode == 0 and f"Geometry: {size[0]}x{size[1]}" not in r.stdout:
            return w
    return None


def box_on_top(s, size):
    """Waits for our box to stand above every window, the saver's included, and to be seen
    there: the colour most of its area shows on the screen is none of the saver's; returns the
    box's window."""
    def seen(window):
        out = s.run(["xwininfo", "-id", str(window)], check=False).stdout
        values = dict(line.strip().partition(":")[::2] for line in out.splitlines() if ":" in line)
        x, y = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
        w, h = int(values["Width"]), int(values["Height"])
        colours = s.screenshot("box").crop((x, y, x + w, y + h)).getcolors(1 << 20)
        return max(colours)[1] not in SAVER_COLOURS

    def box():
        window = box_above(s, size)
        return window if window and s.on_top(window) and seen(window) else None
    return wait_until("the message box on top of the saver, seen", box, timeout=20)


def gone(s, window):
    return "IsViewable" not in s.run(["xwininfo", "-id", str(window)], check=False).stdout


def test_fifo_first():
    """A FIFO first in the picture list, which no process ever writes, is reported at once as
    a file that cannot be opened, above the saver, instead of holding the saver in open();
    the saver then shows its colour and a key still ends it."""
    size = (800, 600)
    with Session(audio=False) as s:
        fifo = s.path("pipe.bmp")
        os.mkfifo(fifo)
        configure(s, [fifo, "yellow-120x80.bmp"], nopeus=60)
        proc = start_saver(s)
        window = box_on_top(s, size)
        s.xdotool("key", "Return")
        wait_until("the report to close", lambda: gone(s, window))
        wait_for_screen(s, [Image.new("RGB", size, BACKGROUND_RGB)])
        still_running(proc)
        s.xdotool("key", "a")
        wait_for_end(proc)


def test_fifo_later():
    """A FIFO later in the list stops the show at its turn with the picture message, as a
    broken picture does; the saver stays and a click ends it."""
    size = (800, 600)
    with Session(audio=False) as s:
        fifo = s.path("pipe.bmp")
        os.mkfifo(fifo)
        configure(s, ["yellow-120x80.bmp", fifo], nopeus=1)
        proc = start_saver(s)
        window = box_on_top(s, size)
        s.xdotool("key", "Return")
        wait_until("the box to close", lambda: gone(s, window))
        wait_for_screen(s, [expected_screen(size, zip(LAYOUT[size], [None, "yellow-120x80.bmp"]))])
        still_running(proc)
        s.xdotool("click", "1")
        wait_for_end(proc)


def test_closed_descriptors():
    """Started with its standard output and error closed (as xautolock starts its locker), or
    its input too, and without a runtime folder (so that the toolkit warns on standard error,
    and the instance lock is a file elsewhere), the saver comes up and ends on input and on
    TERM: no file or socket of its own stands in for a closed descriptor."""
    names = ["yellow-120x80.bmp", "cyan-120x80.bmp"]
    with Session(audio=False) as s:
        configure(s, names, nopeus=1, yksikuva=1)
        env = dict(s.env)
        del env["XDG_RUNTIME_DIR"]
        states = single_states((800, 600), names)
        for closed, end in ((">&- 2>&-", "key"), (">&- 2>&-", "TERM"), ("<&- >&- 2>&-", "key"),
                            ("<&- >&- 2>&-", "TERM")):
            proc = s.spawn(["sh", "-c", f'exec "$0" /s {closed}', TUIKELO], env=env)
            wait_for_screen(s, states)
            if end == "key":
                s.xdotool("key", "a")
            else:
                proc.send_signal(signal.SIGTERM)
            wait_for_end(proc)


main_guard(globals()["test_" + TEST])
