"""The configure mode on a real X server.

    test_setup.py TEST TUIKELO RED BLUE BAD

dialog: the setup dialog opens centred at its size with its Finnish texts, the help window
shows and hides twice, the picture dialog opens in the user's pictures folder, a test run shows
the dialog's picture and ends on a click without writing anything, and OK writes the three
files and ends the process.
test_run_box: a test run's box for a picture that cannot be read stands above the test run
(with a window manager too, TUIKELO_TEST_WM) and takes the keys; the test run then ends on a
click and the dialog goes on."""

import os
import sys
from tksession import Session, Failure, main_guard, wait_until

TEST = sys.argv[1]
exe = sys.argv[2]
red_picture = sys.argv[3]  # 40 x 30, red
blue_picture = sys.argv[4]  # 400 x 100, blue, beside it
bad_picture = sys.argv[5]  # no picture
DIALOG = (629, 20 + 426)  # caption bar above the client area
HELP = (428, 20 + 419)
DIALOG_COLOUR = (240, 251, 255)
RED = (255, 0, 0)
BLUE = (0, 0, 255)


def check(cond, what):
    if not cond:
        raise Failure(what)


def geometry(s, window):
    values = {}
    for line in s.run(["xwininfo", "-id", str(window)]).stdout.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def screenshot(s, name):
    """The root window through ImageMagick, which reads any depth xwd may report."""
    from PIL import Image
    path = s.path(name + ".png")
    s.run(["import", "-window", "root", path])
    return Image.open(path).convert("RGB")


def pixel(s, x, y):
    return screenshot(s, "pixel").getpixel((x, y))


def click(s, x, y):
    s.xdotool("mousemove", str(x), str(y))
    s.xdotool("click", "1")


def test_dialog():
    with Session(audio=False) as s:
        config = s.path("config", "tuikelo")
        os.makedirs(config)
        with open(os.path.join(config, "tuikel.txt"), "wb") as f:
            f.write(red_picture.encode() + b"\r\n")
        # The desktop's pictures folder, where the open dialog starts, as xdg-user-dirs names
        # it; not the working directory.
        pictures = os.path.dirname(blue_picture)
        with open(s.path("config", "user-dirs.dirs"), "w") as f:
            f.write(f'XDG_PICTURES_DIR="{pictures}"\n')
        s.xdotool("mousemove", "0", "0")  # no hint bubble over the controls
        proc = s.spawn([exe], cwd=s.path("home"))
        dialog = s.wait_for_window("^Tuikelo 1.0$")
        x, y, w, h = geometry(s, dialog)
        check((w, h) == DIALOG, f"dialog size {w}x{h}")
        sw, sh = s.screen_size()
        check((x, y) == ((sw - w) // 2, (sh - h) // 2), f"dialog at {x},{y}: not centred")
        client_y = y + 20

        # The client area in its colour, the caption bar in its gradient.
        shot = wait_until("the dialog drawn", lambda: (
            lambda img: img if img.getpixel((x + 380, client_y + 150)) == DIALOG_COLOUR else None)(
                screenshot(s, "dialog")))
        shot.crop((x, y, x + w, y + h)).save(s.path("dialog-crop.png"))
        left, right = shot.getpixel((x + 2, y + 2)), shot.getpixel((x + w - 3, y + 2))
        check(left != right and left != DIALOG_COLOUR, f"caption gradient {left} .. {right}")
        # Dark text where the labels stand: "Musiikkilista" on its button, "Poista kaikki".
        def dark_in(box):
            region = shot.crop((x + box[0], client_y + box[1], x + box[0] + box[2],
                                client_y + box[1] + box[3]))
            return any(sum(p) < 200 for p in region.getdata())
        for name, box in (("valmus", (251, 240, 110, 21)), ("Poista kaikki", (435, 272, 80, 21)),
                          ("Nykyinen resoluutio", (6, 243, 131, 17))):
            check(dark_in(box), f"no text drawn on {name}")

        # "Ohje" shows the help window, "Sulje" hides it; twice.
        for round in (1, 2):
            click(s, x + 531 + 40, client_y + 304 + 10)
            help_window = s.wait_for_window("^Tuikelo 1.0 - Ohje$")
            hx, hy, hw, hh = geometry(s, help_window)
            check((hw, hh) == HELP, f"help size {hw}x{hh}")
            if round == 1:
                screenshot(s, "help").crop((hx, hy, hx + hw, hy + hh)).save(s.path("help-crop.png"))
            click(s, hx + 176 + 40, hy + 20 + 384 + 10)
            wait_until("the help window hidden", lambda: not s.find_windows("^Tuikelo 1.0 - Ohje$"))

        # "Lisää": the picture dialog previews the picture named in it; Open appends it.
        click(s, x + 531 + 40, client_y + 272 + 10)
        s.wait_for_window("^Valitse kuvat")
        s.xdotool("type", "--delay", "20", os.path.basename(blue_picture))
        wait_until("the blue preview",
                   lambda: screenshot(s, "open").getcolors(1 << 20) and
                   dict((c, n) for n, c in screenshot(s, "open").getcolors(1 << 20)).get(BLUE, 0)
                   >= 200 * 50)
        # Escape closes the name completer's list first, which would take the next click.
        s.xdotool("key", "Escape")
        check(s.find_windows("^Valitse kuvat"), "Escape closed only the completer")
        s.xdotool("key", "Return")
        wait_until("the open dialog closed", lambda: not s.find_windows("^Valitse kuvat"))

        # "Kokeile": the saver covers the screen with the picture in the middle; a click ends it.
        click(s, x + 436 + 40, client_y + 392 + 10)
        wait_until("the test run's picture", lambda: pixel(s, sw // 2, sh // 2) == RED)
        check(pixel(s, x + 380, client_y + 150) == (0, 0, 0), "the saver's black background")
        s.xdotool("click", "1")
        wait_until("the test run to end",
                   lambda: pixel(s, x + 380, client_y + 150) == DIALOG_COLOUR)
        check(proc.poll() is None, "the dialog goes on after the test run")
        check(not os.path.exists(os.path.join(config, "tuikel.ini")), "a test run writes nothing")

        # The folder is kept for the next time, in our state folder.
        with open(s.path("home", ".local", "state", "tuikelo", "folders.ini"), "rb") as f:
            check(pictures.encode() in f.read(), "the pictures folder kept")

        # OK saves and ends the process.
        click(s, x + 531 + 40, client_y + 392 + 10)
        wait_until("the process to end", lambda: proc.poll() is not None, timeout=15)
        check(proc.returncode == 0, f"exit code {proc.returncode}")
        with open(os.path.join(config, "tuikel.ini"), "rb") as f:
            ini = f.read()
        check(b"nopeus=5" in ini and b"resoluutio=800x600" in ini, f"tuikel.ini: {ini!r}")
        with open(os.path.join(config, "tuikel.txt"), "rb") as f:
            check(f.read() == red_picture.encode() + b"\r\n" + blue_picture.encode() + b"\r\n",
                  "tuikel.txt")
        check(os.path.getsize(os.path.join(config, "tuikel2.txt")) == 0, "tuikel2.txt not empty")
        if os.environ.get("TUIKELO_SHOTS"):
            import shutil
            for name in ("dialog-crop.png", "help-crop.png"):
                shutil.copy(s.path(name), os.path.join(os.environ["TUIKELO_SHOTS"], name))


def test_test_run_box():
    with Session(audio=False) as s:
        config = s.path("config", "tuikelo")
        os.makedirs(config)
        with open(os.path.join(config, "tuikel.txt"), "wb") as f:
            f.write(red_picture.encode() + b"\r\n" + bad_picture.encode() + b"\r\n")
        with open(os.path.join(config, "tuikel.ini"), "w") as f:
            f.write("[tuikelo]\nnopeus=1\nyksikuva=1\nohjekupla=0\n")
        s.xdotool("mousemove", "0", "0")
        proc = s.spawn([exe])
        dialog = s.wait_for_window("^Tuikelo 1.0$")
        x, y, w, h = geometry(s, dialog)
        sw, sh = s.screen_size()
        click(s, x + 436 + 40, y + 20 + 392 + 10)
        wait_until("the test run's picture", lambda: pixel(s, sw // 2, sh // 2) == RED)

        def box():
            for window in s.find_windows("^tuikelo$"):
                bx, by, bw, bh = geometry(s, window)
                if (bw, bh) != (sw, sh) and s.on_top(window):
                    centre = pixel(s, bx + bw // 2, by + bh // 2)
                    return window if centre not in (RED, (0, 0, 0)) else None
            return None
        window = wait_until("the box on top of the test run, seen", box, timeout=20)
        s.xdotool("key", "Return")
        wait_until("the box to close", lambda: "IsViewable" not in s.run(
            ["xwininfo", "-id", str(window)], check=False).stdout)
        check(pixel(s, 5, 5) == (0, 0, 0), "the test run stays after the box")
        s.xdotool("click", "1")
        wait_until("the test run to end", lambda: pixel(s, x + 380, y + 20 + 150) == DIALOG_COLOUR)
        check(proc.poll() is None, "the dialog goes on after the test run")


main_guard(globals()["test_" + TEST])
