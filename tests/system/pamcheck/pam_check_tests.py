"""The login password helper (tuikelo-pam-check) against PAM, without real users.

    pam_check_tests.py TEST HELPER SERVICE_FILE TEST_MODULE

The helper runs under pam_wrapper with services of the test's own (pam_matrix, see pamwrap.py,
and TEST_MODULE, a module of the tests' own: TestModule.c):
answers: a table of services and typed passwords against the exit code and the lines written;
secrets: while the helper holds the password, it is in no argument and no environment
    variable, its page is locked in memory and the process cannot be dumped or read by its
    user;
service_file: the service file the package installs, its includes pointed at stand-ins for
    the system's common-auth and common-account (PAM resolves them in /etc/pam.d even under
    the wrapper), asks both.
"""

import os
import subprocess
import sys
import tempfile

from pamwrap import PamServices, matrix_module, user_name
from tksession import Failure, main_guard, wait_until

TEST, HELPER, SERVICE_FILE, TEST_MODULE = sys.argv[1:5]
RIGHT = "Kirjaudu sisään 1"


def check(cond, what):
    if not cond:
        raise Failure(what)


def run_helper(env, stdin):
    out = subprocess.run([HELPER], input=stdin, capture_output=True, env=env, timeout=60)
    return out.returncode, out.stdout.decode("utf-8").splitlines()


def test_answers():
    user = user_name()
    with tempfile.TemporaryDirectory(prefix="tuikelo-pam-") as folder:
        # The saver's own password is set as well: the login check never takes it.
        config = os.path.join(folder, "config")
        os.makedirs(os.path.join(config, "tuikelo-platform"))
        with open(os.path.join(config, "tuikelo-platform", "desktop.conf"), "w") as f:
            f.write("ScreenSaveUsePassword=1\nScreenSavePasswordSource=login\n")
        import warnings
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            import crypt
        with open(os.path.join(config, "tuikelo-platform", "screensaver-password"), "w") as f:
            f.write(crypt.crypt("kissa1", crypt.mksalt(crypt.METHOD_SHA512)) + "\n")

        def services(kind):
            pam = PamServices(os.path.join(folder, kind.replace(" ", "-")))
            service = {"matrix": "tuikelo", "other service": "toinen"}.get(kind, "tuikelo")
            pam.passwords({user: (RIGHT, service)})
            if kind in ("matrix", "other service"):
                pam.matrix("tuikelo")
            elif kind == "no passdb":
                pam.matrix("tuikelo", passdb=os.path.join(folder, "missing"))
            elif kind == "shown prompt":
                pam.matrix("tuikelo", auth_options="echo")
            elif kind in ("second prompt", "long text", "expired"):
                matrix = f"{matrix_module()} passdb={pam.passdb}"
                test = {"second prompt": f"auth required {TEST_MODULE} second\n",
                        "long text": f"auth required {TEST_MODULE} long\n"}.get(kind, "")
                account = f"account required {matrix}\n"
                if kind == "expired":
                    account += f"account required {TEST_MODULE} expired\n"
                first, then = (test, "") if kind == "long text" else ("", test)
                pam.service("tuikelo", f"{first}auth required {matrix}\n{then}{account}")
            # "no service": an empty folder
            return pam.environment(dict(os.environ, XDG_CONFIG_HOME=config))

        right = RIGHT.encode()
        cases = [
            # name, services, stdin, exit code, lines that must be among the output
            ("right password", "matrix", right, 0, ["info Authentication succeeded"]),
            ("wrong password", "matrix", b"Kirjaudu sisaan 1", 1,
             ["error Authentication failed"]),
            ("the saver's own password", "matrix", b"kissa1", 1, []),
            ("a prefix of it", "matrix", right[:-1], 1, []),
            ("with a newline", "matrix", right + b"\n", 1, []),
            ("cut at a NUL byte", "matrix", right + b"\0x", 1, []),
            ("empty", "matrix", b"", 1, []),
            ("longer than 4096 bytes", "matrix", b"a" * 4097, 1, []),
            ("an account for another service", "other service", right, 1,
             ["error Käyttäjätiliä ei voi nyt käyttää."]),
            ("no service file", "no service", right, 2,
             ['error Kirjautumispalvelua "tuikelo" ei voi käyttää (']),
            ("no password file", "no passdb", right, 2,
             ["error Kirjautumissalasanaa ei voi tarkistaa ("]),
            ("a prompt whose answer shows", "shown prompt", right, 2,
             ["prompt Password:",
              "error Kirjautuminen kysyy muutakin kuin salasanan, eikä sitä voi tarkistaa "
              "tässä."]),
            # The password goes to the first hidden question only.
            ("a second hidden prompt", "second prompt", right, 2,
             ["prompt Vahvistuskoodi:",
              "error Kirjautuminen kysyy muutakin kuin salasanan, eikä sitä voi tarkistaa "
              "tässä."]),
            # Control characters become spaces; cut at 512 bytes between two characters.
            ("a long text", "long text", right, 0, ["info    [31m" + "ä" * 250]),
            # The right password of an expired one gives the session back.
            ("an expired password", "expired", right, 0,
             ["info Kirjautumissalasanasi on vanhentunut; vaihda se."]),
        ]
        for name, kind, stdin, code, expected in cases:
            got, lines = run_helper(services(kind), stdin)
            check(got == code, f"{name}: exit code {got}, not {code} ({lines})")
            for want in expected:
                check(any(line.startswith(want) for line in lines),
                      f"{name}: no line {want!r} in {lines}")
            check(all(line.split(" ", 1)[0] in ("info", "error", "prompt") for line in lines),
                  f"{name}: lines of the protocol only: {lines}")
            check(all(RIGHT not in line for line in lines), f"{name}: the password is shown")
            check(all(len(line.split(" ", 1)[-1].encode()) <= 512 for line in lines),
                  f"{name}: a text over 512 bytes")
            if code == 2:
                check(any(line.startswith("error ") for line in lines), f"{name}: a reason")


def test_secrets():
    # As root the helper runs as nobody, so that what its own user may read of it shows.
    as_user = {}
    helper_uid = os.getuid()
    if helper_uid == 0:
        helper_uid = 65534
        as_user = dict(user=helper_uid, group=helper_uid, extra_groups=[])
    password = "Salainen 42"
    with tempfile.TemporaryDirectory(prefix="tuikelo-pam-") as folder:
        pam = PamServices(folder)
        pam.passwords({user_name(helper_uid): (password, "tuikelo")})
        pam.matrix("tuikelo")
        pam.readable_by_all()
        env = pam.environment(dict(os.environ, HOME="/"))
        proc = subprocess.Popen([HELPER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                env=env, cwd="/", **as_user)
        try:
            # The first part now; the helper reads on to the end of its input, holding it.
            proc.stdin.write(password[:6].encode())
            proc.stdin.flush()
            status = f"/proc/{proc.pid}/status"

            def locked_kib():
                with open(status) as f:
                    for line in f:
                        if line.startswith("VmLck:"):
                            return int(line.split()[1])
                return 0

            wait_until("the helper's password page locked in memory",
                       lambda: locked_kib() >= 8, timeout=10)
            with open(f"/proc/{proc.pid}/cmdline", "rb") as f:
                cmdline = f.read()
            check(cmdline == HELPER.encode() + b"\0", f"no arguments: {cmdline!r}")
            environ = f"/proc/{proc.pid}/environ"
            check(os.stat(environ).st_uid != helper_uid,
                  "the helper is not dumpable: its own user cannot read its memory")
            if os.getuid() == 0:
                with open(environ, "rb") as f:
                    check(password[:6].encode() not in f.read(), "the password in environ")
            proc.stdin.write(password[6:].encode())
            proc.stdin.close()
            out = proc.stdout.read().decode()
            check(proc.wait(timeout=30) == 0, f"the right password: {proc.returncode} {out!r}")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


def test_service_file():
    user = user_name()
    with tempfile.TemporaryDirectory(prefix="tuikelo-pam-") as folder:
        pam = PamServices(folder)
        with open(SERVICE_FILE) as f:
            text = f.read()
        includes = [line.split()[1] for line in text.splitlines()
                    if line.startswith("@include")]
        check(includes == ["common-auth", "common-account"], f"the includes: {includes}")
        for name in includes:
            text = text.replace(f"@include {name}\n",
                                f"@include {os.path.join(pam.services, name)}\n")
        pam.service("tuikelo", text)
        # The system's stacks, here with pam_matrix: a password known to common-auth alone is
        # refused through common-account.
        accounts = os.path.join(folder, "accounts")
        with open(accounts, "w") as f:
            f.write(f"{user}:{RIGHT}:tuikelo\n")
        pam.passwords({user: (RIGHT, "tuikelo")})
        pam.service("common-auth", f"auth required {matrix_module()} passdb={pam.passdb}\n")
        pam.service("common-account",
                    f"account required {matrix_module()} passdb={accounts}\n")
        env = pam.environment()
        check(run_helper(env, RIGHT.encode())[0] == 0, "the right password through the file")
        check(run_helper(env, b"vaara")[0] == 1, "a wrong one")
        with open(accounts, "w") as f:
            f.write(f"{user}:{RIGHT}:toinen\n")
        check(run_helper(env, RIGHT.encode())[0] == 1, "common-account is asked")


main_guard({
    "answers": test_answers,
    "secrets": test_secrets,
    "service_file": test_service_file,
}[TEST])
