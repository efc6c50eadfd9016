"""Helpers shared by the password and lock tests: the password store, the provider's dialogs,
a saver started with two pictures, and pointer moves that the saver has surely handled.

Both scripts take the command line TEST TUIKELO FIXTURES.
"""

import os
import stat
import subprocess
import sys
import warnings

from slideshow import configure
from tksession import Failure, other_client, wait_until, XCLIENT

TUIKELO, FIXTURES = sys.argv[2], sys.argv[3]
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


def password_source(s):
    """ScreenSavePasswordSource as the store holds it (None when missing)."""
    try:
        with open(os.path.join(store_dir(s), "desktop.conf")) as f:
            for line in f:
                name, _, value = line.strip().partition("=")
                if name == "ScreenSavePasswordSource":
                    return value
    except FileNotFoundError:
        pass
    return None


def answer_choice(s, *keys):
    """Answers the first question of `tuikelo /a`, which password opens the lock (the login
    password above, the saver's own below, the current one preselected): types `keys` into
    it (Return alone takes the preselected one). Returns the question's window."""
    choice = s.wait_for_window(TITLE)
    s.xdotool("windowfocus", "--sync", str(choice))
    for key in keys:
        s.xdotool("key", key)
    return choice


def own_password_dialog(s, choice):
    """The provider's dialog that follows the question when the own password is chosen."""
    return wait_until("the password dialog after the question",
                      lambda: [w for w in s.find_windows(TITLE) if w != choice], timeout=10)[0]


# -- the lock's prompt: drawn by a process of its own in a child window of the cover; the lock
# keeps the keyboard. The prompt window names what it shows in a property.
WRONG = "Väärä salasana."
WAIT = "Odota "
CHECKING = "Tarkistetaan salasanaa"
CANNOT_CHECK = "Salasanaa ei voi tarkistaa, joten näytönsäästäjä pysyy lukittuna."


def prompt_text(s, window):
    """What the prompt `window` shows: its texts a line each, a '*' per typed character."""
    out = s.run(["xprop", "-id", str(window), "_TUIKELO_PROMPT_TEXT"], check=False).stdout
    if "=" not in out:
        return None
    return _unquote(out.split("=", 1)[1].strip())


def _unquote(value):
    """xprop's quoted UTF-8 text: line breaks come as \\n."""
    if not (value.startswith('"') and value.endswith('"')):
        return None
    return value[1:-1].replace("\\n", "\n").replace('\\"', '"')


def wait_for_prompt(s, has=None, timeout=10):
    """Waits for the lock's prompt, drawn with its texts (and showing `has`, when given);
    returns its window."""
    def shown():
        for window in s.find_windows(TITLE):
            text = prompt_text(s, window)
            if text is not None and "Anna " in text and (has is None or has in text):
                return window
        return None
    return wait_until("the prompt" + (f" showing {has!r}" if has else ""), shown, timeout)


def prompt_dots(s, window):
    text = prompt_text(s, window) or ""
    lines = text.split("\n")
    label = next((i for i, line in enumerate(lines) if line.startswith("Anna ")), None)
    if label is None:
        return -1  # no prompt
    return len(lines[label + 1]) if label + 1 < len(lines) else 0


def no_wait(s, window):
    """Whether the prompt shows no wait after wrong passwords."""
    return WAIT not in (prompt_text(s, window) or WAIT)


def wait_for_no_prompt(s, timeout=10):
    wait_until("the prompt to go", lambda: not s.find_windows(TITLE), timeout=timeout)


def change_password(s, owner, *attempts):
    """Runs `tuikelo /a OWNER`, keeps the saver's own password (preselected while no login
    password is chosen) and types each attempt's fields into the provider's dialog (Tab
    between them, Return after); a failed attempt empties the dialog for the next one. Waits
    for the end."""
    proc = s.spawn([TUIKELO, "/a", str(owner)])
    dialog = own_password_dialog(s, answer_choice(s, "Return"))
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
    """Two small pictures in single-picture mode, one a second, no sound."""
    configure(s.path("config", "tuikelo"), FIXTURES, ["yellow-120x80.bmp", "cyan-120x80.bmp"],
              nopeus=1, yksikuva=1, teema=0, taustavari=0)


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
