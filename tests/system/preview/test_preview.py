"""The preview: `tuikelo /p ID` draws the logo, centred on black, into another client's window
until that window is hidden or gone, holding the instance lock meanwhile. The screen is compared
pixel for pixel with the logo as an independent decoder (PIL) reads resources/logo.bmp."""

import subprocess
import sys
import time
from PIL import Image, ImageChops
from tksession import Session, Failure, main_guard, wait_until, XCLIENT

tuikelo, lock_holder, logo_path = sys.argv[1:4]
LOGO = Image.open(logo_path).convert("RGB")
WAIT_LIMIT = 5.0  # the preview's bound for a window that never shows


def check(cond, what):
    if not cond:
        raise Failure(what)


def map_window(s, left, top, width, height):
    """Another client's window; it lives until the returned process's stdin closes."""
    client = s.spawn([sys.executable, XCLIENT, "map", str(left), str(top), str(width),
                      str(height)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    return client, int(client.stdout.readline())


def expected_picture(width, height):
    """Black with the logo at the preview's place: the buffers are one pixel larger than the
    window, and the logo's corner is half of that less half the logo."""
    w, h = width + 1, height + 1
    picture = Image.new("RGB", (width, height), (0, 0, 0))
    picture.paste(LOGO, (w // 2 - LOGO.width // 2, h // 2 - LOGO.height // 2))
    return picture


def wait_for_picture(s, left, top, expected, what):
    box = (left, top, left + expected.width, top + expected.height)

    def same():
        shot = s.screenshot().crop(box)
        return ImageChops.difference(shot, expected).getbbox() is None
    wait_until(what, same, timeout=10)


def lock_state(s):
    holder = s.spawn([lock_holder], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    state = holder.stdout.readline().split()[0]
    holder.stdin.close()
    holder.wait(timeout=10)
    return state


def preview(s, *args):
    return s.spawn([tuikelo, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def test_small_window(s):
    # The usual 152 x 112 window shows the middle of the logo: 4 pixels are cut on each side.
    client, window = map_window(s, 50, 40, 152, 112)
    p = preview(s, "/p", str(window))
    wait_for_picture(s, 50, 40, LOGO.crop((4, 4, 156, 116)), "the middle of the logo")
    check(expected_picture(152, 112).tobytes() == LOGO.crop((4, 4, 156, 116)).tobytes(),
          "the placement rule gives the same picture")
    check(lock_state(s) == "running", "the preview holds the instance lock")
    # Hidden: the preview ends at once.
    s.xdotool("windowunmap", str(window))
    wait_until("the preview to end after hiding", lambda: p.poll() is not None, timeout=3)
    check(p.returncode == 0, f"exit code {p.returncode}")
    check(lock_state(s) == "held", "the lock is free again")
    client.stdin.close()


def test_large_window(s):
    # Larger than the logo (odd and even sizes): centred with black all around. The window is
    # drawn over again at once when something else paints it. Ids in "$" and "0x" hex.
    for width, height, form in ((300, 201, "$%x"), (401, 250, "0x%x")):
        client, window = map_window(s, 200, 150, width, height)
        p = preview(s, "-P", form % window)
        wait_for_picture(s, 200, 150, expected_picture(width, height), "the centred logo")
        # Gone while drawing (an X error on it): the loop ends as for a hidden one, silently.
        client.stdin.close()
        client.wait(timeout=10)
        wait_until("the preview to end after the window went",
                   lambda: p.poll() is not None, timeout=5)
        out, err = p.communicate()
        check(p.returncode == 0, f"exit code {p.returncode}: {err!r}")
        check(s.find_windows("tuikelo") == [], "no error report")


def test_no_window(s):
    # An id that names no window, and a window that is never shown: waited for a while only.
    hidden = s.spawn([sys.executable, XCLIENT, "create", "10", "10", "152", "112"],
                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    hidden_id = int(hidden.stdout.readline())
    for args in (["/p", "123456"], ["p", str(hidden_id)]):
        start = time.monotonic()
        p = preview(s, *args)
        wait_until(f"the preview {args} to give up", lambda: p.poll() is not None,
                   timeout=WAIT_LIMIT + 10)
        took = time.monotonic() - start
        check(p.returncode == 0, f"{args}: exit code {p.returncode}")
        check(took >= WAIT_LIMIT - 0.5, f"{args}: gave up after {took:.1f} s only")
    # Shown after the preview started, within the bound: drawn.
    p = preview(s, "/p", str(hidden_id))
    s.xdotool("windowmap", str(hidden_id))
    wait_for_picture(s, 10, 10, LOGO.crop((4, 4, 156, 116)), "the logo in the late window")
    s.xdotool("windowunmap", str(hidden_id))
    wait_until("the preview to end", lambda: p.poll() is not None, timeout=3)
    hidden.stdin.close()


def test_bad_argument(s):
    # Before any window exists: the message on stderr and exit code 1, no box.
    for args, message in ((["/p", "x12"], "'X12' is not a valid integer value."),
                          (["/p"], "'' is not a valid integer value."),
                          (["/p", "$fg"], "'$FG' is not a valid integer value."),
                          (["/p", "0xfg"], "'0XFG' is not a valid integer value.")):
        p = preview(s, *args)
        out, err = p.communicate(timeout=20)
        check(p.returncode == 1, f"{args}: exit code {p.returncode}")
        check(err.decode() == "tuikelo: " + message + "\n", f"{args}: stderr {err!r}")
        check(s.find_windows("tuikelo") == [], f"{args}: no box")


def test():
    with Session(audio=False) as s:
        test_small_window(s)
        test_large_window(s)
        test_no_window(s)
        test_bad_argument(s)


main_guard(test)
