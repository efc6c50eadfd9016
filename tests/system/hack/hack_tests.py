"""The slideshow as the display of another program: inside a host's window (a settings
preview, the XScreenSaver daemon) and started on idle by xautolock and xss-lock.

    hack_tests.py TEST TUIKELO FIXTURES

Screens are compared pixel for pixel with the rotation drawn here from the frame layout and
the fit rule; every wait polls an observable state (the screen, the server, a process) up to
a timeout.
"""

import ctypes
import os
import pwd
import signal
import subprocess
import sys

from slideshow import configure, expected_screen, rotation_states, same
from tksession import SKIP, XCLIENT, Failure, Session, main_guard, other_client, wait_until

TEST, TUIKELO, FIXTURES = sys.argv[1], sys.argv[2], os.path.join(sys.argv[3], "saver")
NAMES = ["wide-2000x1000.bmp", "green-100x100.bmp", "yellow-120x80.bmp"]
TEST_USER = "tuikelo-test"


def check(cond, what):
    if not cond:
        raise Failure(what)


def wait_for_area(s, box, candidates, timeout=20.0):
    """Waits until the screen's box = (x, y, w, h) shows one of the candidates."""
    x, y, w, h = box
    last = [None]

    def match():
        shot = last[0] = s.screenshot().crop((x, y, x + w, y + h))
        return any(same(shot, c) for c in candidates)
    try:
        wait_until(f"the slideshow in {w}x{h}+{x}+{y}", match, timeout)
    except Failure:
        if last[0] is not None:
            last[0].save(os.path.join(s.dir, "last-area.png"))
            candidates[0].save(os.path.join(s.dir, "expected-area.png"))
        raise


def wait_for_end(proc, timeout=10.0):
    wait_until("the program to end", lambda: proc.poll() is not None, timeout)
    check(proc.returncode == 0, f"the program ends with code 0, not {proc.returncode}")


def viewable_top_levels(s):
    """Mapped children of the root window."""
    found = []
    for w in s.stacking_order():
        out = s.run(["xwininfo", "-id", str(w)], check=False).stdout
        if "Map State: IsViewable" in out:
            found.append(w)
    return found


def host_window(s, left, top, width, height):
    """Another client's window; it lives until the returned process's stdin closes."""
    client = s.spawn([sys.executable, XCLIENT, "map", str(left), str(top), str(width),
                      str(height)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    return client, int(client.stdout.readline())


def running(ancestor, command):
    """Whether a descendant of process `ancestor` runs `command` (its arguments joined by
    blanks); tests of other sessions may run the same command at the same time."""
    parents, commands = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                commands[int(entry)] = f.read().rstrip(b"\0").replace(b"\0", b" ").decode(
                    errors="replace")
        except (OSError, IndexError, ValueError):
            continue
    for pid, line in commands.items():
        if line != command:
            continue
        while pid in parents and pid > 1:
            pid = parents[pid]
            if pid == ancestor:
                return True
    return False


# -- in a host window ---------------------------------------------------------------------------

def test_window():
    """In a 320x240 window named by decimal and 0x ids and by XSCREENSAVER_WINDOW with -root:
    drawn at that size, following a resize, leaving the screen, the keyboard and the display
    size alone; ended by the window's destruction or by SIGTERM, with code 0."""
    cases = [  # arguments, XSCREENSAVER_WINDOW, how it ends
        (lambda w: ["-window-id", str(w)], None, "destroy"),
        (lambda w: ["--window-id", "0x%x" % w], None, "SIGTERM"),
        (lambda w: ["-root"], lambda w: "0x%x" % w, "destroy"),
    ]
    with Session(audio=False) as s:
        configure(s.path("config", "tuikelo"), FIXTURES, NAMES, nopeus=1)
        for arguments, variable, end in cases:
            client, window = host_window(s, 40, 30, 320, 240)
            before = viewable_top_levels(s)
            env = dict(s.env)
            if variable:
                env["XSCREENSAVER_WINDOW"] = variable(window)
            proc = s.spawn([TUIKELO, *arguments(window)], env=env,
                           stderr=open(s.path("hack.log"), "a"))
            wait_for_area(s, (40, 30, 320, 240), rotation_states((320, 240), NAMES))
            check(viewable_top_levels(s) == before, "no window of its own on the screen")
            check(other_client(s, "grab-keyboard") == "0", "the keyboard stays free")
            check(other_client(s, "grab-pointer") == "0", "the pointer stays free")
            check(s.screen_size() == (800, 600), "the display keeps its size")
            # Input is the host's: a click and a key on the slideshow end nothing.
            s.xdotool("mousemove", "150", "150", "click", "1", "key", "a")
            s.xdotool("windowsize", str(window), "400", "300")
            wait_for_area(s, (40, 30, 400, 300), rotation_states((400, 300), NAMES))
            check(proc.poll() is None, "the slideshow still runs")
            if end == "destroy":
                client.stdin.close()
            else:
                proc.send_signal(signal.SIGTERM)
            wait_for_end(proc)
            client.stdin.close()
            client.wait(timeout=10)


def test_root():
    """-root without XSCREENSAVER_WINDOW draws over the whole root window area; SIGINT ends it."""
    with Session(audio=False) as s:
        configure(s.path("config", "tuikelo"), FIXTURES, NAMES, nopeus=1)
        proc = s.spawn([TUIKELO, "-root"], stderr=open(s.path("hack.log"), "w"))
        wait_for_area(s, (0, 0, 800, 600), rotation_states((800, 600), NAMES))
        check(other_client(s, "grab-keyboard") == "0", "the keyboard stays free")
        proc.send_signal(signal.SIGINT)
        wait_for_end(proc)


def test_message():
    """A picture that cannot be read stops the show as usual, with no box of its own: its
    message goes to the host as one line on stderr, exactly, the box's two lines joined with
    a space."""
    bad = os.path.join(FIXTURES, "not-a-picture.bmp")
    with Session(audio=False) as s:
        configure(s.path("config", "tuikelo"), FIXTURES, ["yellow-120x80.bmp", "not-a-picture.bmp"],
                  nopeus=1)
        client, window = host_window(s, 40, 30, 320, 240)
        before = viewable_top_levels(s)
        log = s.path("hack.log")
        proc = s.spawn([TUIKELO, "-window-id", str(window)], stderr=open(log, "w"))
        expected = ("Kuva " + bad + " on viallinen tai väärää tyyppiä. Ohjelma keskeytetään.\n")

        def said():
            with open(log, "rb") as f:
                return expected.encode() in f.read()
        wait_until("the message on stderr", said, timeout=20)
        # Still: the centre frame empty, the first picture in the top-left frame.
        layout = [(106, 0, 106, 240), (0, 0, 107, 120)]
        wait_for_area(s, (40, 30, 320, 240),
                      [expected_screen((320, 240), zip(layout, [None, "yellow-120x80.bmp"]))])
        check(viewable_top_levels(s) == before, "no box came up")
        check(proc.poll() is None, "the slideshow still runs")
        client.stdin.close()
        wait_for_end(proc)


# -- in the XScreenSaver daemon -----------------------------------------------------------------

def daemon_user():
    """The unprivileged user the daemon runs as (it refuses root); made when missing. Running
    as another user needs root."""
    if os.geteuid() != 0:
        print("SKIPPED: the daemon runs as another user, which needs root", file=sys.stderr)
        sys.exit(SKIP)
    try:
        return pwd.getpwnam(TEST_USER)
    except KeyError:
        subprocess.run(["useradd", "-m", TEST_USER], check=True)
        return pwd.getpwnam(TEST_USER)


def test_xscreensaver():
    """The real daemon, set to run only our hack, shows the slideshow inside its own window
    when activated and ends it when deactivated."""
    user = daemon_user()

    def as_user():
        os.setgroups([])
        os.setgid(user.pw_gid)
        os.setuid(user.pw_uid)
        # Ends with the test; set after the change of user, which clears it.
        ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG

    with Session(audio=False) as s:
        os.chmod(s.dir, 0o711)  # the user reaches its home inside
        home = s.path("xscreensaver-home")
        configure(os.path.join(home, ".config", "tuikelo"), FIXTURES, NAMES, nopeus=1)
        with open(os.path.join(home, ".xscreensaver"), "w") as f:
            f.write("timeout:\t1:00:00\ncycle:\t0:00:00\nlock:\tFalse\nfade:\tFalse\n"
                    "unfade:\tFalse\nsplash:\tFalse\ndpmsEnabled:\tFalse\nmode:\tone\n"
                    "selected:\t0\n"
                    f"programs:\t\"Tuikelo\" {TUIKELO} -root \\n\\\n\n")
        for folder, dirs, files in os.walk(home):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                os.chown(name, user.pw_uid, user.pw_gid)
        s.run(["xhost", f"+SI:localuser:{TEST_USER}"])
        env = dict(s.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   USER=TEST_USER, LOGNAME=TEST_USER, XDG_RUNTIME_DIR=home)
        log = open(s.path("xscreensaver.log"), "w")
        daemon = s.spawn(["xscreensaver", "-no-splash", "-verbose"], env=env,
                         preexec_fn=as_user, stdout=log, stderr=subprocess.STDOUT)

        def command(what):
            return subprocess.run(["xscreensaver-command", what], env=env, preexec_fn=as_user,
                                  capture_output=True, text=True, timeout=30).returncode == 0
        wait_until("the daemon", lambda: command("-version"), timeout=20)
        check(command("-activate"), "xscreensaver-command -activate")
        wait_for_area(s, (0, 0, 800, 600), rotation_states((800, 600), NAMES))
        # The daemon may hold more than one top-level window of its class at once (xwininfo
        # lists unmapped ones too): ours must be the child of one of them.
        tree = s.run(["xwininfo", "-root", "-tree"]).stdout
        parents = []
        ours_in = []
        for line in tree.splitlines():
            if not line.lstrip().startswith("0x"):
                continue
            depth = len(line) - len(line.lstrip())
            parents = [(d, text) for d, text in parents if d < depth]
            if '"tuikelo": ("tuikelo" "tuikelo")' in line and parents:
                ours_in.append(parents[-1][1])
            parents.append((depth, line))
        check(len(ours_in) == 1 and '"XScreenSaver": ("xscreensaver" "XScreenSaver")'
              in ours_in[0], "ours is a child of the daemon's window")
        # The daemon passes the option on as --root.
        hack = f"{TUIKELO} --root"
        check(running(daemon.pid, hack), "the daemon runs the hack")
        check(command("-deactivate"), "xscreensaver-command -deactivate")
        wait_until("the hack to end", lambda: not running(daemon.pid, hack), timeout=10)


# -- started on idle ----------------------------------------------------------------------------

def saver_on_idle(locker_args, trigger, interval, runtime_dir=True):
    """A locker program that runs `tuikelo /s` (found on PATH) starts the saver, which covers
    the screen with the slideshow; a key ends it. `trigger` is repeated every `interval`
    seconds until the saver runs (the locker may not listen yet). Without `runtime_dir`, the
    session has no XDG_RUNTIME_DIR, as one started without a login manager."""
    with Session(audio=False) as s:
        configure(s.path("config", "tuikelo"), FIXTURES, NAMES, nopeus=1)
        s.env["PATH"] = os.path.dirname(TUIKELO) + os.pathsep + s.env["PATH"]
        if not runtime_dir:
            del s.env["XDG_RUNTIME_DIR"]
        locker = s.spawn(locker_args, stdout=open(s.path("locker.log"), "w"),
                         stderr=subprocess.STDOUT)
        wait_until("the saver to start", lambda: running(locker.pid, "tuikelo /s") or trigger(s),
                   timeout=40, interval=interval)
        wait_for_area(s, (0, 0, 800, 600), rotation_states((800, 600), NAMES), timeout=30)
        s.xdotool("key", "a")
        wait_until("the saver to end", lambda: not running(locker.pid, "tuikelo /s"))


def test_xautolock():
    """xautolock -locknow runs the locker at once (its shortest idle time is a minute). It
    closes the locker's standard output and error; the saver comes up all the same, also
    without a runtime folder (where its instance lock would otherwise go)."""
    saver_on_idle(["xautolock", "-time", "1", "-locker", "tuikelo /s"],
                  lambda s: s.run(["xautolock", "-locknow"], check=False) and None, 0.5,
                  runtime_dir=False)


def test_xss_lock():
    """xss-lock runs the saver on the X server's screen-saver event, here after 2 seconds
    without input (xset s 2 2). Each try restarts the idle time, so that the server's saver
    comes on once xss-lock listens. Debian 12's xss-lock needs a logind session: without
    one it aborts at the first screen-saver event."""
    sessions = "/run/systemd/sessions"
    if not os.path.exists("/run/dbus/system_bus_socket") or not os.path.isdir(sessions) or \
            not os.listdir(sessions):
        print("SKIPPED: no logind here; xss-lock aborts without it", file=sys.stderr)
        sys.exit(SKIP)

    def idle_again(s):
        s.run(["xset", "s", "2", "2"])
        s.run(["xset", "s", "reset"])
    saver_on_idle(["xss-lock", "--", "tuikelo", "/s"], idle_again, 5.0)


main_guard(globals()["test_" + TEST])
