"""The lock with the login password (ScreenSavePasswordSource=login) against PAM without real
users: the saver runs under pam_wrapper with a service of the test's own (pam_matrix, see
pamwrap.py), which the helper tuikelo-pam-check inherits.

    login_lock_tests.py TEST TUIKELO FIXTURES

login_password: the right login password ends the lock; the saver's own password and a wrong
    one do not.
no_service: without the PAM service the lock stays locked with the right password; once the
    service is there, the next try unlocks.
helper_killed: a helper killed while it checks keeps the lock locked, and the password is in
    neither its arguments nor its environment; the next try with a working helper unlocks.
Every wait polls an observable state up to a timeout.
"""

import os
import shutil
import stat
import subprocess
import sys

from pamwrap import PamServices, user_name
from password_helpers import (CHECKING, FIXTURES, TUIKELO, WRONG, check, no_wait, prompt_text,
                              store_dir, wait_for_no_prompt, wait_for_prompt)
from slideshow import configure
from tksession import Session, main_guard, other_client, wait_until

TEST = sys.argv[1]
LOGIN = "Kirjaudu 1"
OWN = "kissa1"


def set_login_source(s):
    """The lock on with the login password; the saver's own password is set as well."""
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        import crypt
    folder = store_dir(s)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    path = os.path.join(folder, "screensaver-password")
    with open(path, "w") as f:
        f.write(crypt.crypt(OWN, crypt.mksalt(crypt.METHOD_SHA512)) + "\n")
    os.chmod(path, 0o600)
    with open(os.path.join(folder, "desktop.conf"), "w") as f:
        f.write("ScreenSaveUsePassword=1\nScreenSavePasswordSource=login\n")


def pam_services(s, with_service=True):
    pam = PamServices(s.path("pam"))
    pam.passwords({user_name(): (LOGIN, "tuikelo")})
    if with_service:
        pam.matrix("tuikelo")
    return pam


def start_locked(s, pam, program=TUIKELO):
    set_login_source(s)
    configure(s.path("config", "tuikelo"), FIXTURES, ["yellow-120x80.bmp", "cyan-120x80.bmp"],
              nopeus=1, yksikuva=1, teema=0, taustavari=0)
    s.xdotool("mousemove", "10", "10")
    saver = s.spawn([program, "/s"], stdout=open(s.path("saver.log"), "a"),
                    stderr=subprocess.STDOUT, env=pam.environment(s.env))
    wait_until("the saver's keyboard grab", lambda: other_client(s, "grab-keyboard") == "1",
               timeout=20)
    return saver


def type_password(s, password):
    """Wakes the lock with a click (no character), waits for the prompt and for any wait after
    a wrong password to end, and types `password` with Return. Returns the prompt's window."""
    s.xdotool("click", "1")
    prompt = wait_for_prompt(s)
    wait_until("the wait after a wrong password to end", lambda: no_wait(s, prompt), timeout=40)
    s.xdotool("type", "--delay", "20", password)
    s.xdotool("key", "Return")
    return prompt


# What the prompt shows once a check has ended without unlocking: a wrong password, or why the
# password could not be checked.
NOT_OPENED = (WRONG, "ei voi", "keskeytyi", "päättyi")


def stays_locked(s, saver, password):
    prompt = type_password(s, password)

    def answered():
        text = prompt_text(s, prompt) or ""
        return CHECKING not in text and any(marker in text for marker in NOT_OPENED)
    wait_until(f"the prompt to answer {password!r}", answered, timeout=30)
    s.xdotool("key", "Escape")
    wait_for_no_prompt(s)
    wait_until("the saver's keyboard grab", lambda: other_client(s, "grab-keyboard") == "1")
    check(saver.poll() is None, f"the saver stays after {password!r}")


def unlocks(s, saver, password=LOGIN):
    type_password(s, password)
    wait_until("the saver to end", lambda: saver.poll() is not None, timeout=30)
    check(saver.returncode == 0, f"the saver ends with code 0, not {saver.returncode}")
    check(other_client(s, "grab-keyboard") == "0", "the keyboard is free after")


def test_login_password():
    with Session(audio=False) as s:
        saver = start_locked(s, pam_services(s))
        stays_locked(s, saver, OWN)
        stays_locked(s, saver, "vaara")
        unlocks(s, saver)


def test_no_service():
    with Session(audio=False) as s:
        pam = pam_services(s, with_service=False)
        saver = start_locked(s, pam)
        stays_locked(s, saver, LOGIN)
        # Each check starts a helper that reads the service anew.
        pam.matrix("tuikelo")
        unlocks(s, saver)


def test_helper_killed():
    with Session(audio=False) as s:
        # A copy of the program whose module directory holds a helper that notes its process
        # id and waits: the one to kill.
        tree = s.path("tree")
        os.makedirs(os.path.join(tree, "bin"))
        modules = os.path.join(tree, "platform", "providers")
        os.makedirs(modules)
        program = shutil.copy(TUIKELO, os.path.join(tree, "bin"))
        built = os.path.join(os.path.dirname(TUIKELO), "..", "platform", "providers")
        shutil.copy(os.path.join(built, "libtuikelo-password.so"), modules)
        helper = os.path.join(modules, "tuikelo-pam-check")
        pid_file = s.path("helper.pid")
        with open(helper, "w") as f:
            f.write(f"#!/bin/sh\necho $$ > {pid_file}.new && mv {pid_file}.new {pid_file}\n"
                    "exec sleep 600\n")
        os.chmod(helper, stat.S_IRWXU)
        saver = start_locked(s, pam_services(s), program)

        type_password(s, LOGIN)
        pid = int(wait_until("the helper to start",
                             lambda: os.path.exists(pid_file) and open(pid_file).read().strip()))
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            check(LOGIN.encode() not in f.read(), "the password in the helper's arguments")
        with open(f"/proc/{pid}/environ", "rb") as f:
            check(LOGIN.encode() not in f.read(), "the password in the helper's environment")
        os.kill(pid, 9)
        wait_until("the prompt to say the check broke off",
                   lambda: "keskeytyi" in (prompt_text(s, wait_for_prompt(s)) or ""), timeout=30)
        s.xdotool("key", "Escape")
        wait_for_no_prompt(s)
        wait_until("the saver's keyboard grab", lambda: other_client(s, "grab-keyboard") == "1")
        check(saver.poll() is None, "the saver stays after its helper was killed")

        # The real helper in its place: the next try unlocks.
        os.remove(helper)
        shutil.copy(os.path.join(built, "tuikelo-pam-check"), helper)
        unlocks(s, saver)


main_guard({
    "login_password": test_login_password,
    "no_service": test_no_service,
    "helper_killed": test_helper_killed,
}[TEST])
