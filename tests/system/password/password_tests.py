"""The screen-saver password against a real X server.

    password_tests.py TEST TUIKELO FIXTURES

`tuikelo /a ID` lets the user set, change or remove the password in the provider's dialog
(driven here by typing); the saver (`tuikelo /s`) then asks for it through the provider when
it is to end. Every wait polls an observable state up to a timeout.
"""

import os
import shutil
import stat
import subprocess
import sys
import time
import warnings

from tksession import Failure, Session, main_guard, other_client, wait_until, XCLIENT

TEST, TUIKELO, FIXTURES = sys.argv[1], sys.argv[2], sys.argv[3]
TITLE = "^Näytönsäästäjän salasana$"
YELLOW, CYAN = (255, 255, 0), (0, 255, 255)


def check(cond, what):
    if not cond:
        raise Failure(what)


def store_dir(s):
    return s.path("config", "tuikelo-platform")


def use_password(s):
    try:
        with open(os.path.join(store_dir(s), "desktop.conf")) as f:
            for line in f:
                name, _, value = line.strip().partition("=")
                if name == "ScreenSaveUsePassword":
                    return value
    except FileNotFoundError:
        pass
    return None


def stored_hash(s):
    try:
        with open(os.path.join(store_dir(s), "screensaver-password")) as f:
            return f.read()
    except FileNotFoundError:
        return None


def check_store(s, password):
    """Only a salted hash of `password`, in a file of the user's alone; no cleartext anywhere."""
    path = os.path.join(store_dir(s), "screensaver-password")
    mode = stat.S_IMODE(os.stat(path).st_mode)
    check(mode == 0o600, f"the store's mode is {mode:o}")
    text = stored_hash(s)
    check(text.startswith(("$y$", "$6$")) and text.endswith("\n"), f"a hash: {text!r}")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        import crypt
    check(crypt.crypt(password, text.strip()) == text.strip(), "the hash is of the password")
    for root, _, files in os.walk(s.path("config")):
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                check(password.encode() not in f.read(), f"no cleartext in {name}")


def focused(s, window):
    out = s.run(["xdotool", "getwindowfocus"], check=False).stdout.strip()
    return out == str(window)


def wait_for_dialog(s):
    dialog = s.wait_for_window(TITLE)
    wait_until("the dialog to take the keyboard", lambda: focused(s, dialog))
    return dialog


def change_password(s, owner, *attempts):
    """Runs `tuikelo /a OWNER` and types each attempt's fields (Tab between them, Return
    after); a failed attempt empties the dialog for the next one. Waits for the end."""
    proc = s.spawn([TUIKELO, "/a", str(owner)])
    dialog = s.wait_for_window(TITLE)
    s.xdotool("windowfocus", "--sync", str(dialog))
    for fields in attempts:
        for i, text in enumerate(fields):
            if i:
                s.xdotool("key", "Tab")
            if text:
                s.xdotool("type", "--delay", "20", text)
        s.xdotool("key", "Return")
    wait_until("the password change to end", lambda: proc.poll() is not None, timeout=20)
    check(proc.returncode == 0, f"/a ends with code 0, not {proc.returncode}")
    return dialog


def map_owner(s):
    client = s.spawn([sys.executable, XCLIENT, "map", "0", "0", "60", "40"],
                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    return client, int(client.stdout.readline())


def configure_saver(s):
    folder = s.path("config", "tuikelo")
    os.makedirs(folder, exist_ok=True)
    names = ["yellow-120x80.bmp", "cyan-120x80.bmp"]
    with open(os.path.join(folder, "tuikel.ini"), "w") as f:
        f.write("[tuikelo]\nnopeus=1\nyksikuva=1\nteema=0\n")
    with open(os.path.join(folder, "tuikel.txt"), "wb") as f:
        f.write(b"".join(os.path.join(FIXTURES, p).encode() + b"\r\n" for p in names))
    open(os.path.join(folder, "tuikel2.txt"), "w").close()


def centre_colour(s):
    return s.pixel(400, 300)


def start_saver(s, program=TUIKELO):
    configure_saver(s)
    # The first reported pointer position is (10, 10) or (11, 11); (30, 30) is a move that
    # counts from either.
    s.xdotool("mousemove", "10", "10")
    proc = s.spawn([program, "/s"], stdout=open(s.path("saver.log"), "w"),
                   stderr=subprocess.STDOUT)
    wait_until("the saver's picture", lambda: centre_colour(s) in (YELLOW, CYAN),
               timeout=20)
    wait_until("the saver's keyboard grab", lambda: other_client(s, "grab-keyboard") == "1")
    move(s, proc, 11, 11)
    return proc


def next_picture(s, proc):
    """Waits for the picture to change: by then the input sent before has been handled."""
    before = centre_colour(s)
    wait_until("the next picture", lambda: centre_colour(s) != before, timeout=10)
    check(proc.poll() is None, "the saver is still running")


def move(s, proc, x, y):
    """One pointer move, handled before the next (the toolkit would merge quick moves)."""
    s.xdotool("mousemove", str(x), str(y))
    next_picture(s, proc)


def no_prompt(s):
    check(s.find_windows(TITLE) == [], "no password prompt")


def test_set_and_verify():
    with Session(audio=False) as s:
        client, owner = map_owner(s)
        change_password(s, owner, ["kissa1", "kissa1"])
        check(use_password(s) == "1", "ScreenSaveUsePassword is 1")
        check_store(s, "kissa1")

        saver = start_saver(s)
        # A move ends in the prompt, above the saver, with the keyboard.
        s.xdotool("mousemove", "30", "30")
        prompt = wait_for_dialog(s)
        check(s.stacking_order().index(prompt) == 0, "the prompt is on top")
        check(saver.poll() is None, "the saver waits for the password")
        s.xdotool("type", "--delay", "20", "kissa2")
        s.xdotool("key", "Return")
        typed = time.monotonic()
        wait_until("the prompt to go after the wrong password",
                   lambda: not s.find_windows(TITLE), timeout=10)
        check(time.monotonic() - typed >= 1.5, "a pause after the wrong password")
        wait_until("the saver's keyboard grab back",
                   lambda: other_client(s, "grab-keyboard") == "1")

        # The next five moves are ignored (each far enough to count), the sixth counts.
        for k in range(1, 6):
            move(s, saver, 30 + 10 * k, 30 + 10 * k)
        no_prompt(s)
        s.xdotool("mousemove", "100", "100")
        wait_for_dialog(s)
        s.xdotool("type", "--delay", "20", "kissa1")
        s.xdotool("key", "Return")
        wait_until("the saver to end", lambda: saver.poll() is not None, timeout=10)
        check(saver.returncode == 0, f"the saver ends with code 0, not {saver.returncode}")
        check(other_client(s, "grab-keyboard") == "0", "the keyboard is free after")
        client.stdin.close()


def test_change_and_remove():
    with Session(audio=False) as s:
        client, owner = map_owner(s)
        change_password(s, owner, ["eka", "eka"])
        first = stored_hash(s)
        # A wrong current password and mismatched new ones change nothing: the dialog stays
        # for the next try.
        change_password(s, owner, ["vaara", "huono", "huono"], ["eka", "huono", "toka"],
                        ["eka", "toka", "toka"])
        check(stored_hash(s) != first, "a new hash")
        check_store(s, "toka")
        check(use_password(s) == "1", "ScreenSaveUsePassword stays 1")
        # Empty new passwords remove it.
        change_password(s, owner, ["toka", "", ""])
        check(stored_hash(s) is None, "the hash is gone")
        check(use_password(s) == "0", "ScreenSaveUsePassword is 0")
        client.stdin.close()


def test_transient():
    """The dialog is transient for the window it was given."""
    with Session(audio=False) as s:
        client, owner = map_owner(s)
        proc = s.spawn([TUIKELO, "/a", "$%X" % owner])
        dialog = s.wait_for_window(TITLE)
        out = s.run(["xprop", "-id", str(dialog), "WM_TRANSIENT_FOR"]).stdout
        check(int(out.split()[-1], 16) == owner, f"transient for the owner: {out!r}")
        proc.terminate()
        proc.wait(timeout=10)
        client.stdin.close()


def test_no_module():
    """With the password on but no provider module installed, the saver ends at once."""
    with Session(audio=False) as s:
        change_password(s, 0, ["kissa1", "kissa1"])
        check(use_password(s) == "1", "ScreenSaveUsePassword is 1")
        # The executable alone, where no module directory is beside it.
        alone = s.path("alone", "bin")
        os.makedirs(alone)
        program = shutil.copy(TUIKELO, alone)
        saver = start_saver(s, program)
        s.xdotool("mousemove", "30", "30")
        wait_until("the saver to end", lambda: saver.poll() is not None, timeout=10)
        check(saver.returncode == 0, f"the saver ends with code 0, not {saver.returncode}")
        no_prompt(s)


def test_test_run():
    """A test run from the setup dialog ends on the first click without asking, whatever the
    password settings say."""
    with Session(audio=False) as s:
        change_password(s, 0, ["kissa1", "kissa1"])
        check(use_password(s) == "1", "ScreenSaveUsePassword is 1")
        configure_saver(s)
        s.xdotool("mousemove", "0", "0")
        setup = s.spawn([TUIKELO])
        dialog = s.wait_for_window("^Tuikelo 1.0$")
        values = {}
        for line in s.run(["xwininfo", "-id", str(dialog)]).stdout.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        x, y = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
        # "Kokeile" (below the caption bar of 20 pixels).
        s.xdotool("mousemove", str(x + 476), str(y + 20 + 402))
        s.xdotool("click", "1")
        wait_until("the test run's picture", lambda: centre_colour(s) in (YELLOW, CYAN),
                   timeout=20)
        s.xdotool("click", "1")
        wait_until("the test run to end", lambda: centre_colour(s) not in (YELLOW, CYAN))
        no_prompt(s)
        check(setup.poll() is None, "the dialog goes on")
        setup.terminate()
        setup.wait(timeout=10)


def test_change_while_running():
    """The password change is not held back by a running saver's instance lock."""
    with Session(audio=False) as s:
        saver = start_saver(s)
        change = s.spawn([TUIKELO, "/a", "0"])
        s.wait_for_window(TITLE)
        check(change.poll() is None and saver.poll() is None, "both run")
        change.terminate()
        change.wait(timeout=10)
        # No password set: a move ends the saver at once.
        s.xdotool("mousemove", "30", "30")
        wait_until("the saver to end", lambda: saver.poll() is not None, timeout=10)
        no_prompt(s)


main_guard({
    "set_and_verify": test_set_and_verify,
    "change_and_remove": test_change_and_remove,
    "transient": test_transient,
    "no_module": test_no_module,
    "test_run": test_test_run,
    "change_while_running": test_change_while_running,
}[TEST])
