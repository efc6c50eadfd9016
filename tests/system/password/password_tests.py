"""The screen-saver password against a real X server.

    password_tests.py TEST TUIKELO FIXTURES

`tuikelo /a ID` asks which password opens the lock (the login password or the saver's own) and
for the own one lets the user set, change or remove it in the provider's dialog (driven here by
typing); the saver (`tuikelo /s`) then asks for it through the provider when it is to end. Every
wait polls an observable state up to a timeout.
"""

import os
import shutil
import sys

from password_helpers import (CANNOT_CHECK, CYAN, TITLE, TUIKELO, WRONG, YELLOW, answer_choice,
                              centre_colour, change_password, check, check_store, configure_saver,
                              map_owner, move, no_prompt, no_wait, own_password_dialog,
                              password_source, prompt_text, start_saver, stored_hash, use_password,
                              wait_for_dialog, wait_for_no_prompt, wait_for_prompt)
from tksession import Session, main_guard, other_client, wait_until

TEST = sys.argv[1]


def test_set_and_verify():
    with Session(audio=False) as s:
        client, owner = map_owner(s)
        change_password(s, owner, ["kissa1", "kissa1"])
        check(use_password(s) == "1", "ScreenSaveUsePassword is 1")
        check_store(s, "kissa1")

        saver = start_saver(s)
        # A move ends in the prompt; the saver keeps the keyboard.
        s.xdotool("mousemove", "30", "30")
        wait_for_prompt(s)
        check(saver.poll() is None, "the saver waits for the password")
        s.xdotool("type", "--delay", "20", "kissa2")
        s.xdotool("key", "Return")
        wait_for_prompt(s, has=WRONG)
        s.xdotool("key", "Escape")
        wait_for_no_prompt(s)
        check(other_client(s, "grab-keyboard") == "1", "the saver holds the keyboard")

        # The next five moves are ignored (each far enough to count), the sixth counts.
        for k in range(1, 6):
            move(s, saver, 30 + 10 * k, 30 + 10 * k)
        no_prompt(s)
        s.xdotool("mousemove", "100", "100")
        prompt = wait_for_prompt(s)
        wait_until("the wait after the wrong password to end", lambda: no_wait(s, prompt))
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
    """The question and the dialog after it are transient for the window it was given."""
    with Session(audio=False) as s:
        client, owner = map_owner(s)
        proc = s.spawn([TUIKELO, "/a", "$%X" % owner])
        def transient_for(window):
            out = s.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"]).stdout
            return int(out.split()[-1], 16)

        choice = s.wait_for_window(TITLE)
        check(transient_for(choice) == owner, "the question is transient for the owner")
        dialog = own_password_dialog(s, answer_choice(s, "Return"))
        check(transient_for(dialog) == owner, "the dialog is transient for the owner")
        proc.terminate()
        proc.wait(timeout=10)
        client.stdin.close()


def test_choose_login():
    """`/a` first asks which password opens the lock. The login password turns the lock on and
    leaves the saver's own password as it is; the current choice is preselected; cancelling
    the question or the own password's dialog changes nothing."""
    with Session(audio=False) as s:
        def run_a(*keys, own=None):
            """Answers the question with `keys`; `own`: the fields for the own password's
            dialog that must follow (Escape for none), or None when no dialog may follow."""
            proc = s.spawn([TUIKELO, "/a", "0"])
            choice = answer_choice(s, *keys)
            if own is not None:
                dialog = own_password_dialog(s, choice)
                s.xdotool("windowfocus", "--sync", str(dialog))
                for i, text in enumerate(own):
                    if i:
                        s.xdotool("key", "Tab")
                    s.xdotool("type", "--delay", "20", text)
                s.xdotool("key", "Return" if own else "Escape")
            wait_until("/a to end", lambda: proc.poll() is not None, timeout=20)
            check(proc.returncode == 0, f"/a ends with code 0, not {proc.returncode}")

        def state():
            return password_source(s), use_password(s), stored_hash(s)

        # Nothing set: the own password is preselected; up to the login password.
        run_a("Up", "Return")
        check(state() == ("login", "1", None), f"the login password chosen: {state()}")
        # Preselected now: Return alone ends, without the own password's dialog.
        run_a("Return")
        check(state() == ("login", "1", None), f"the login password kept: {state()}")
        run_a("Escape")
        check(state() == ("login", "1", None), f"cancelled: {state()}")
        # The own password's dialog cancelled: still the login password.
        run_a("Down", "Return", own=[])
        check(state() == ("login", "1", None), f"the own password cancelled: {state()}")
        run_a("Down", "Return", own=["kissa1", "kissa1"])
        check(state()[:2] == ("own", "1"), f"the own password chosen: {state()}")
        check_store(s, "kissa1")
        own_hash = stored_hash(s)
        # Back to the login password: the own one stays for later.
        run_a("Up", "Return")
        check(state() == ("login", "1", own_hash), f"the login password again: {state()}")


def test_no_module():
    """With the password on but no provider module installed, no password can be checked: the
    saver stays locked, its own prompt says why and refuses even the right password, and the
    keyboard stays held; the user ends it from a console."""
    with Session(audio=False) as s:
        change_password(s, 0, ["kissa1", "kissa1"])
        check(use_password(s) == "1", "ScreenSaveUsePassword is 1")
        # The executable alone, where no module directory is beside it.
        alone = s.path("alone", "bin")
        os.makedirs(alone)
        program = shutil.copy(TUIKELO, alone)
        saver = start_saver(s, program)
        s.xdotool("mousemove", "30", "30")
        prompt = wait_for_prompt(s, has="Salasanamoduulia ei voi ladata")
        s.xdotool("type", "--delay", "20", "kissa1")
        s.xdotool("key", "Return")
        wait_until("the prompt to say why again",
                   lambda: (prompt_text(s, prompt) or "").endswith(":\n\n" + CANNOT_CHECK))
        check(saver.poll() is None, "the saver stays")
        wait_until("the saver's keyboard grab", lambda: other_client(s, "grab-keyboard") == "1")
        saver.terminate()
        check(saver.wait(timeout=10) == 0, "TERM ends the saver cleanly")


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
    "choose_login": test_choose_login,
    "no_module": test_no_module,
    "test_run": test_test_run,
    "change_while_running": test_change_while_running,
}[TEST])
