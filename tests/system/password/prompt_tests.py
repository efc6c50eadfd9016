"""The lock's prompt, apart from the lock: drawn by a process of its own in a child window of
the cover, it takes no input; the lock keeps the keyboard and the pointer, what is typed and
the decision.

    prompt_tests.py TEST TUIKELO FIXTURES

Every wait polls an observable state up to a timeout: the prompt's window and the texts it
names, the X tree, the grabs another client tries, screenshots.
"""

import os
import signal
import sys

from lock_tests import (BACKGROUND_RGB, PASSWORD, answer, check_locked, saver_window,
                        start_locked)
from password_helpers import (CHECKING, TITLE, WAIT, WRONG, check, no_wait, prompt_dots, prompt_text,
                              wait_for_no_prompt, wait_for_prompt)
from tksession import Failure, Session, main_guard, other_client, wait_until

TEST = sys.argv[1]


def held(s):
    """Whether the lock still holds the keyboard and the pointer against another client."""
    return other_client(s, "grab-keyboard") == "1" and other_client(s, "grab-pointer") == "1"


def parent_of(s, window):
    out = s.run(["xwininfo", "-tree", "-id", str(window)], check=False).stdout
    for line in out.splitlines():
        if "Parent window id:" in line:
            return int(line.split(":")[1].split()[0], 16)
    return None


def prompt_pid(s, window):
    out = s.run(["xprop", "-id", str(window), "_NET_WM_PID"], check=False).stdout
    return int(out.split()[-1]) if "=" in out else None


def drawn_over_cover(s, window):
    """The prompt is a mapped child of the lock's cover, and its pixels are on the screen:
    its light background, over the saver's colours."""
    cover = saver_window(s)
    if cover is None or parent_of(s, window) != cover:
        return False
    out = s.run(["xwininfo", "-id", str(window)], check=False).stdout
    if "IsViewable" not in out:
        return False
    values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    x, y = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
    w, h = int(values["Width"]), int(values["Height"])
    shot = s.screenshot().crop((x, y, x + w, y + h))
    colours = {c for _, c in shot.getcolors(1 << 16) or []}
    return (0xF0, 0xF0, 0xF0) in colours and BACKGROUND_RGB not in colours


def test_menu_key():
    """The key that woke the lock is the first character; the context menu key and a right
    click change nothing: the grabs stay the lock's, the prompt stays as it was."""
    with Session(audio=False) as s:
        saver = start_locked(s)
        s.xdotool("key", "a")
        prompt = wait_for_prompt(s)
        wait_until("the first key typed", lambda: prompt_dots(s, prompt) == 1)
        for press in (["key", "Menu"], ["click", "3"], ["key", "shift+F10"]):
            s.xdotool(*press)
            check(held(s), f"after {press[-1]}: the grabs are the lock's")
        s.xdotool("type", "b")
        wait_until("the next key typed", lambda: prompt_dots(s, prompt) == 2)
        check(s.find_windows(TITLE) == [prompt], "the same prompt, nothing else")
        s.xdotool("key", "BackSpace", "BackSpace")
        wait_until("the characters taken back", lambda: prompt_dots(s, prompt) == 0)
        s.xdotool("type", "--delay", "20", PASSWORD)
        s.xdotool("key", "Return")
        wait_until("the saver to end", lambda: saver.poll() is not None, timeout=10)
        check(saver.returncode == 0, f"the saver ends with code 0, not {saver.returncode}")


def test_taken_away():
    """Unmapped, destroyed or given another parent by another client, or its process killed,
    the prompt comes back with what was typed; the lock holds the grabs all along."""
    with Session(audio=False) as s:
        saver = start_locked(s)
        s.xdotool("key", "k")
        attacks = [["unmap"], ["destroy"], ["reparent", "0"], ["kill"]]
        for attack in attacks:
            prompt = wait_for_prompt(s)
            wait_until("the typed character shown", lambda: prompt_dots(s, prompt) == 1)
            before = prompt_pid(s, prompt)
            if attack == ["kill"]:
                os.kill(before, signal.SIGKILL)
            else:
                other_client(s, attack[0], str(prompt), *attack[1:])
            try:
                check(held(s), "the grabs are the lock's")

                def back():
                    # A new process (its window may have the old one's id again).
                    return next((w for w in s.find_windows(TITLE)
                                 if prompt_pid(s, w) not in (None, before)
                                 and drawn_over_cover(s, w) and prompt_dots(s, w) == 1), None)
                wait_until("the prompt back over the cover, with the typed character", back)
                check(held(s), "the grabs are the lock's")
            except Failure as e:
                raise Failure(f"after {' '.join(attack)}: {e}") from e
        s.xdotool("key", "BackSpace")
        s.xdotool("type", "--delay", "20", PASSWORD)
        s.xdotool("key", "Return")
        wait_until("the saver to end", lambda: saver.poll() is not None, timeout=10)


def visible(wm):
    with Session(audio=False, wm=wm) as s:
        saver = start_locked(s)
        s.xdotool("click", "1")
        prompt = wait_for_prompt(s)
        wait_until("the prompt drawn in the cover", lambda: drawn_over_cover(s, prompt))
        check(held(s), "the grabs are the lock's")
        s.xdotool("key", "Escape")
        wait_for_no_prompt(s)
        check_locked(s, saver)
        answer(s, PASSWORD)
        wait_until("the saver to end", lambda: saver.poll() is not None, timeout=10)


def test_visible():
    """Without a window manager the prompt is drawn above the cover."""
    visible(None)


def test_visible_wm():
    """Under a window manager the prompt is drawn above the cover too."""
    visible("openbox")


def test_sent_input():
    """Keys sent with XSendEvent are nobody's: they neither bring the prompt up nor type."""
    with Session(audio=False) as s:
        saver = start_locked(s)
        cover = saver_window(s)
        other_client(s, "send-keys", str(cover), "a")
        other_client(s, "send-click", str(cover))
        # A real key after the sent ones: once it is handled, so are they.
        s.xdotool("key", "x")
        prompt = wait_for_prompt(s)
        wait_until("the real key typed", lambda: prompt_dots(s, prompt) == 1)
        other_client(s, "send-keys", str(cover), PASSWORD)
        other_client(s, "send-keys", str(cover), "Return")
        s.xdotool("key", "y")
        wait_until("the next real key typed", lambda: prompt_dots(s, prompt) == 2)
        check(saver.poll() is None, "the sent password did nothing")
        s.xdotool("key", "BackSpace", "BackSpace")
        wait_until("the characters taken back", lambda: prompt_dots(s, prompt) == 0)
        s.xdotool("type", "--delay", "20", PASSWORD)
        s.xdotool("key", "Return")
        wait_until("the saver to end", lambda: saver.poll() is not None, timeout=10)


def test_pacing():
    """After wrong passwords the lock takes none for a while, however the prompt is put away
    and brought back; the prompt says how long. After the wait the right one unlocks."""
    with Session(audio=False) as s:
        saver = start_locked(s)
        # The fourth wrong password in a row: 4 s, long enough to type in on a busy machine.
        for _ in range(4):
            answer(s, "vaara")
            # A new wait shows only after this password was refused.
            prompt = wait_for_prompt(s, has=WAIT)
        check(WRONG in prompt_text(s, prompt), "the prompt says the password was wrong")
        s.xdotool("key", "Escape")
        wait_for_no_prompt(s)
        s.xdotool("click", "1")
        prompt = wait_for_prompt(s, has=WAIT)
        s.xdotool("type", "--delay", "20", PASSWORD)
        s.xdotool("key", "Return")
        # Within the wait: what was typed goes, and nothing is checked.
        wait_until("the password dropped", lambda: prompt_dots(s, prompt) == 0)
        text = prompt_text(s, prompt)
        check(text is not None and CHECKING not in text and WAIT in text,
              f"the attempt is not checked: {text!r}")
        check(saver.poll() is None, "the right password within the wait does not unlock")
        wait_until("the wait to end", lambda: no_wait(s, prompt), timeout=10)
        check(saver.poll() is None, "still locked")
        s.xdotool("type", "--delay", "20", PASSWORD)
        s.xdotool("key", "Return")
        wait_until("the saver to end", lambda: saver.poll() is not None, timeout=10)
        check(saver.returncode == 0, f"the saver ends with code 0, not {saver.returncode}")


if __name__ == "__main__":
  main_guard({
    "menu_key": test_menu_key,
    "taken_away": test_taken_away,
    "visible": test_visible,
    "visible_wm": test_visible_wm,
    "sent_input": test_sent_input,
    "pacing": test_pacing,
}[TEST])
