"""The lock holds: with a screen-saver password set, no other X client, changed file, setup
dialog or signal ends the saver or uncovers the screen without the password.

    lock_tests.py TEST TUIKELO FIXTURES

Each test attacks a locked saver and then checks, with a screenshot, that every pixel of the
screen is still the saver's (its background colour or its pictures; a white window of another
client lies under it) and that no other client can grab the keyboard, until the right password
is typed. Every wait polls an observable state up to a timeout.
"""

import crypt
import errno
import os
import shutil
import signal
import subprocess
import sys
import time

from password_helpers import (CANNOT_CHECK, CYAN, FIXTURES, TITLE, TUIKELO, WRONG, YELLOW, check,
                              focused, no_wait, store_dir, wait_for_no_prompt, wait_for_prompt)
from tksession import (Failure, LineProcess, Session, differences, main_guard, other_client,
                       stable_for, wait_until, XCLIENT)

TEST = sys.argv[1]
PASSWORD = "kissa1"
BACKGROUND = 0x00402010  # taustavari, 0x00BBGGRR
BACKGROUND_RGB = (0x10, 0x20, 0x40)
SAVER_COLOURS = {BACKGROUND_RGB, YELLOW, CYAN}


def write_hash(path, password):
    with open(path, "w") as f:
        f.write(crypt.crypt(password, crypt.mksalt(crypt.METHOD_SHA512)) + "\n")
    os.chmod(path, 0o600)


def set_password(s, password=PASSWORD):
    folder = store_dir(s)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    write_hash(os.path.join(folder, "screensaver-password"), password)
    with open(os.path.join(folder, "desktop.conf"), "w") as f:
        f.write("ScreenSaveUsePassword=1\n")


def configure(s, first=None, pictures=("yellow-120x80.bmp", "cyan-120x80.bmp"), sounds=(),
              **settings):
    folder = s.path("config", "tuikelo")
    os.makedirs(folder, exist_ok=True)
    settings = dict(dict(taustavari=BACKGROUND, nopeus=1, yksikuva=1, teema=0), **settings)
    with open(os.path.join(folder, "tuikel.ini"), "w") as f:
        f.write("[tuikelo]\n" + "".join(f"{k}={v}\n" for k, v in settings.items()))
    names = [os.path.join(FIXTURES, p) for p in pictures]
    with open(os.path.join(folder, "tuikel.txt"), "wb") as f:
        f.write(b"".join(n.encode() + b"\r\n" for n in ([first] if first else []) + names))
    with open(os.path.join(folder, "tuikel2.txt"), "wb") as f:
        f.write(b"".join(os.path.join(FIXTURES, p).encode() + b"\r\n" for p in sounds))


def under_the_saver(s):
    """A white window of another client over the whole screen, as a desktop would be."""
    w, h = s.screen_size()
    client = s.spawn([sys.executable, XCLIENT, "map", "0", "0", str(w), str(h)],
                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    client.stdout.readline()
    return client


def covered(image, outside=None):
    """Whether every pixel (outside the box (x, y, w, h), when given) is the saver's."""
    if outside is None:
        return {c for _, c in image.getcolors(1 << 16) or []} <= SAVER_COLOURS
    x0, y0, bw, bh = outside
    w, h = image.size
    for box in ((0, 0, w, y0), (0, y0 + bh, w, h), (0, y0, x0, y0 + bh), (x0 + bw, y0, w, y0 + bh)):
        if box[2] > box[0] and box[3] > box[1]:
            colours = image.crop(box).getcolors(1 << 16)
            if colours is None or not {c for _, c in colours} <= SAVER_COLOURS:
                return False
    return True


def start_locked(s, program=TUIKELO, wait_grab=True, env=None, shown=covered, **settings):
    """Starts a saver that locks; `env` adds to the session's environment (None removes);
    `shown` tells the screen of a started saver."""
    set_password(s)
    configure(s, **settings)
    under_the_saver(s)
    saver = s.spawn([program, "/s"], stdout=open(s.path("saver.log"), "a"),
                    stderr=subprocess.STDOUT,
                    env={k: v for k, v in dict(s.env, **(env or {})).items() if v is not None})
    s.wait_for_screen("the saver over the screen", shown, timeout=20)
    if wait_grab:
        wait_until("the saver's keyboard grab", lambda: other_client(s, "grab-keyboard") == "1")
    return saver


def our_windows(s):
    """The mapped top-level windows named "tuikelo", topmost first: (id, (x, y, w, h))."""
    found = []
    for line in s.run(["xwininfo", "-root", "-children"]).stdout.splitlines():
        line = line.strip()
        if not line.startswith("0x") or '"tuikelo": ("' not in line:
            continue
        window = int(line.split()[0], 16)
        out = s.run(["xwininfo", "-id", str(window)], check=False).stdout
        if "IsViewable" not in out:
            continue
        size, x, y = line.split()[-2].replace("+", " ").split()
        w, h = size.split("x")
        found.append((window, (int(x), int(y), int(w), int(h))))
    return found


def saver_window(s):
    """The saver's cover: its window of the screen's size."""
    w, h = s.screen_size()
    for window, rect in our_windows(s):
        if rect == (0, 0, w, h):
            return window
    return None


def check_locked(s, saver):
    s.wait_for_screen("the whole screen covered by the saver", covered)
    wait_until("the saver's keyboard grab", lambda: other_client(s, "grab-keyboard") == "1")
    check(saver.poll() is None, "the saver still runs")


def answer(s, password):
    """Asks for the prompt with a click and, once it takes passwords again, types `password`
    and Return."""
    if not s.find_windows(TITLE):
        s.xdotool("click", "1")
    prompt = wait_for_prompt(s)
    wait_until("the wait after a wrong password to end", lambda: no_wait(s, prompt), timeout=40)
    s.xdotool("type", "--delay", "20", password)
    s.xdotool("key", "Return")
    return prompt


def refused(s, password, why=WRONG):
    """Types `password` into the prompt, sees it refused (`why`), puts the prompt away."""
    answer(s, password)
    wait_for_prompt(s, has=why)
    s.xdotool("key", "Escape")
    wait_for_no_prompt(s)


def unlock(s, saver, free_after=True):
    answer(s, PASSWORD)
    wait_until("the saver to end", lambda: saver.poll() is not None, timeout=10)
    check(saver.returncode == 0, f"the saver ends with code 0, not {saver.returncode}")
    if free_after:
        check(other_client(s, "grab-keyboard") == "0", "the keyboard is free after")


def test_delete_window():
    """A window manager's close request is an end request: it brings the prompt."""
    with Session(audio=False) as s:
        saver = start_locked(s)
        other_client(s, "delete", str(saver_window(s)))
        wait_for_prompt(s)
        check(saver.poll() is None, "the saver waits for the password")
        s.xdotool("key", "Escape")
        wait_for_no_prompt(s)
        check_locked(s, saver)
        unlock(s, saver)


def survives_attacks(s, saver, attacks):
    """Each other client's request on the saver's window in turn leaves the screen locked."""
    for attack in attacks:
        window = wait_until("the saver's window", lambda: saver_window(s))
        other_client(s, attack[0], str(window), *attack[1:])
        try:
            check_locked(s, saver)
        except Failure as e:
            raise Failure(f"after {' '.join(attack)}: {e}") from e


def test_cover_attacks():
    """Destroyed, unmapped, moved or shrunk by another client, the cover comes back whole."""
    with Session(audio=False) as s:
        saver = start_locked(s)
        survives_attacks(s, saver, (["destroy"], ["unmap"], ["moveresize", "0", "0", "1", "1"],
                                    ["moveresize", "300", "200", "800", "600"]))
        unlock(s, saver)


def test_cover_shape():
    """An empty shape set by another client on the cover (bounding or input) or on its backdrop
    is undone: the cover is whole again and the screen covered."""
    with Session(audio=False) as s:
        saver = start_locked(s)
        for target, kind in (("cover", "bounding"), ("cover", "input"), ("backdrop", "bounding")):
            cover = wait_until("the saver's window", lambda: saver_window(s))
            window = cover if target == "cover" else backdrop(s)
            other_client(s, "shape", str(window), kind)

            def whole():
                flags = other_client(s, "shaped", str(window)).split()
                w, h = window_size(s, window)
                return flags == ["0", f"0,0,{w},{h}"]
            try:
                wait_until(f"the {target}'s shape whole again", whole)
                check_locked(s, saver)
            except Failure as e:
                raise Failure(f"after an empty {kind} shape on the {target}: {e}") from e
        unlock(s, saver)


def largest_screen(s):
    """RandR's largest screen size."""
    first = s.run(["xrandr"]).stdout.splitlines()[0]
    w, _, h = first.split("maximum")[1].strip().split()[:3]
    return int(w), int(h.rstrip(","))


def window_size(s, window):
    out = s.run(["xwininfo", "-id", str(window)]).stdout
    size = {k.strip(): v.strip() for k, _, v in (line.partition(":") for line in out.splitlines())}
    return int(size["Width"]), int(size["Height"])


def backdrop(s):
    """The lock's backdrop: the marked cover window just below the cover."""
    order = s.stacking_order()
    cover = wait_until("the saver's window", lambda: saver_window(s))
    below = order[order.index(cover) + 1]
    marks = s.run(["xprop", "-id", str(below), "_TUIKELO_COVER"], check=False).stdout
    check("=" in marks, "a marked window just below the cover")
    return below


def test_largest_screen():
    """The backdrop below the cover spans RandR's largest screen from the start, so that a
    screen grown with xrandr --fb shows none of the desktop in its new part, not even in the
    first screenshot after the change."""
    with Session(audio=False) as s:
        s.require_xrandr_switching()
        largest = largest_screen(s)
        desktop = s.spawn([sys.executable, XCLIENT, "map", "0", "0", "1280", "1024"],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        desktop.stdout.readline()
        saver = start_locked(s)
        check(window_size(s, backdrop(s)) == largest,
              f"the backdrop is {window_size(s, backdrop(s))}, RandR's largest {largest}")
        s.run(["xrandr", "--fb", "1280x1024"])
        check(s.screen_size() == (1280, 1024), "the screen has grown")
        check(covered(s.screenshot()), "the new part of the screen shows the saver's colour")
        check_locked(s, saver)
        unlock(s, saver)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def test_two_locks():
    """Two locks at once (started by two hosts): the screen stays covered, and neither raises
    its cover above the other's without end: the windows settle (a few changes of stacking in
    three seconds, not hundreds), and each lock uses well under a fifth of a core."""
    with Session(audio=False) as s:
        first = start_locked(s)
        second = s.spawn([TUIKELO, "/s"], stdout=open(s.path("saver2.log"), "a"),
                         stderr=subprocess.STDOUT)
        wait_until("the second lock's cover", lambda: len(
            [w for w, rect in our_windows(s) if rect == (0, 0) + s.screen_size()]) == 2,
            timeout=20)
        check_locked(s, first)
        hertz = os.sysconf("SC_CLK_TCK")
        before = [cpu_ticks(p.pid) for p in (first, second)]
        started = time.monotonic()
        restacks = int(other_client(s, "restacks", "3"))
        spent = time.monotonic() - started
        check(restacks < 30, f"{restacks} changes of stacking in three seconds")
        for proc, ticks in zip((first, second), before):
            share = (cpu_ticks(proc.pid) - ticks) / hertz / spent
            check(share < 0.2, f"lock {proc.pid} uses {share:.0%} of a core")
        check_locked(s, first)
        check(second.poll() is None, "the second lock still runs")
        for proc in (first, second):
            proc.terminate()
            check(proc.wait(timeout=10) == 0, "TERM ends a lock cleanly")


def test_larger_screen():
    """A larger screen set with xrandr is covered whole."""
    with Session(audio=False) as s:
        s.require_xrandr_switching()
        saver = start_locked(s)
        s.run(["xrandr", "-s", "1280x1024"])
        wait_until("the larger screen", lambda: s.screen_size() == (1280, 1024))
        check_locked(s, saver)
        unlock(s, saver)


def test_two_monitors():
    """With two outputs the cover spans both; shrunk to one monitor, it comes back over both."""
    with Session(audio=False) as s:
        s.require_xrandr_switching()
        s.add_output("DUMMY1", (1024, 768), "--right-of", "DUMMY0", "--primary")
        wait_until("the screen over both outputs", lambda: s.screen_size() == (1824, 768))
        saver = start_locked(s)
        survives_attacks(s, saver, (["moveresize", "0", "0", "800", "600"],
                                    ["moveresize", "800", "0", "1024", "768"]))
        unlock(s, saver)


def test_race_after_prompt():
    """A client grabbing the keyboard in a loop never gets it while the lock holds: not after a
    wrong password, not after Escape."""
    with Session(audio=False) as s:
        racer = LineProcess(s, [sys.executable, XCLIENT, "race-keyboard"])
        racer.expect("0")
        saver = start_locked(s, wait_grab=False)
        racer.expect("1", timeout=20)
        refused(s, "vaara")
        s.xdotool("click", "1")
        wait_for_prompt(s)
        s.xdotool("key", "Escape")
        wait_for_no_prompt(s)
        check_locked(s, saver)
        racer._read()
        check("0" not in racer.lines, "the racing client never got the keyboard while locked")
        unlock(s, saver, free_after=False)
        racer.expect("0")


def test_grab_at_start():
    """With the keyboard held by another client and a first picture that cannot be read, the
    cover is up at once, the saver's box stands above it, and the keyboard is the saver's as
    soon as the other client lets go."""
    with Session(audio=False) as s:
        holder = s.spawn([sys.executable, XCLIENT, "hold-keyboard"], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, text=True)
        check(holder.stdout.readline().strip() == "held", "the other client holds the keyboard")
        set_password(s)
        configure(s, first=s.path("missing.bmp"))
        under_the_saver(s)
        saver = s.spawn([TUIKELO, "/s"], stdout=open(s.path("saver.log"), "w"),
                        stderr=subprocess.STDOUT)

        def box():
            cover = saver_window(s)
            if cover is None:
                return None
            return next(((w, rect) for w, rect in our_windows(s) if w != cover), None)
        wait_until("the saver's box", box, timeout=20)

        def box_over_cover():
            # A box may still be settling its size and place (or give way to the next one):
            # the box must be the same before and after the screenshot.
            before = box()
            if before is None:
                return False
            image = s.screenshot()
            if box() != before:
                return False
            x, y, w, h = before[1]
            return covered(image, outside=before[1]) and not covered(
                image.crop((x, y, x + w, y + h)))
        wait_until("the screen covered around the box, the box drawn over the cover",
                   box_over_cover, interval=0.1)

        def box_on_top():
            top, order = box(), s.stacking_order()
            return top is not None and order.index(top[0]) < order.index(saver_window(s))
        wait_until("the box above the cover", box_on_top)
        holder.stdin.close()
        holder.wait(timeout=10)
        wait_until("the saver's keyboard grab", lambda: other_client(s, "grab-keyboard") == "1")
        # Each box is answered in turn (the first picture's message may bring another).
        while (top := box()) is not None:
            s.xdotool("key", "Return")
            wait_until("the box to go", lambda: top[0] not in [w for w, _ in our_windows(s)])
        check_locked(s, saver)
        unlock(s, saver)


def installed_copy(s, provider_dir):
    """A copy of the program in a tree of its own, with the password provider from
    `provider_dir` of the build tree in its place: (program, provider module)."""
    tree = s.path("tree")
    os.makedirs(os.path.join(tree, "bin"))
    os.makedirs(os.path.join(tree, "platform", "providers"))
    program = shutil.copy(TUIKELO, os.path.join(tree, "bin"))
    module = shutil.copy(os.path.join(os.path.dirname(TUIKELO), "..", provider_dir,
                                      "libtuikelo-password.so"),
                         os.path.join(tree, "platform", "providers"))
    return program, module


def test_double_click():
    """A double click brings the prompt, also after the prompt was put away (the toolkit
    delivers the second press as a double click); the password goes to the provider once per
    Return (a provider of the tests' own answers that the password is wrong, and notes each
    question)."""
    with Session(audio=False) as s:
        program, _ = installed_copy(s, os.path.join("tests", "gui", "lock", "test_provider"))
        questions = s.path("questions")
        saver = start_locked(s, program=program, env={"TUIKELO_TEST_PROVIDER_LOG": questions})

        def asked():
            return open(questions).read().count("\n") if os.path.exists(questions) else 0
        for _ in range(2):
            s.xdotool("click", "--repeat", "2", "--delay", "80", "1")
            wait_for_prompt(s)
            s.xdotool("key", "Escape")
            wait_for_no_prompt(s)
        s.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        refused(s, "vaara")
        check_locked(s, saver)
        check(asked() == 1, f"one question, not {asked()}")
        # The provider never says yes: the lock is ended the hard way.
        saver.kill()
        saver.wait(timeout=10)


def test_wayland_session():
    """In a session that offers Wayland as well as X, the lock and its slideshow still run on
    X (Qt would prefer Wayland, where nothing can be grabbed)."""
    with Session(audio=False) as s:
        saver = start_locked(s, env={"WAYLAND_DISPLAY": "wayland-tuikelo-test",
                                     "XDG_SESSION_TYPE": "wayland", "QT_QPA_PLATFORM": None})
        child = the_slideshow(saver)
        with open(f"/proc/{child}/environ", "rb") as f:
            check(b"QT_QPA_PLATFORM=xcb" in f.read().split(b"\0"),
                  "the slideshow is started on X")
        check_locked(s, saver)
        unlock(s, saver)


def test_setup_running():
    """A setup dialog left open does not keep the saver from locking."""
    with Session(audio=False) as s:
        s.spawn([TUIKELO])
        s.wait_for_window("^Tuikelo 1.0$")
        saver = start_locked(s)
        check_locked(s, saver)
        unlock(s, saver)


def test_swap_files():
    """Emptying the provider module, putting a hash of another password behind a link and
    turning the password off in the store while locked change nothing."""
    with Session(audio=False) as s:
        program, module = installed_copy(s, os.path.join("platform", "providers"))
        saver = start_locked(s, program=program)
        open(module, "w").close()
        stored = os.path.join(store_dir(s), "screensaver-password")
        write_hash(s.path("other-hash"), "vieras")
        os.remove(stored)
        os.symlink(s.path("other-hash"), stored)
        with open(os.path.join(store_dir(s), "desktop.conf"), "w") as f:
            f.write("ScreenSaveUsePassword=0\n")
        s.xdotool("mousemove", "30", "30")
        s.xdotool("mousemove", "60", "60")
        refused(s, "vieras")
        check_locked(s, saver)
        unlock(s, saver)


def test_unsafe_hash():
    """A hash file that others could have written, or none, keeps the saver locked: the prompt
    refuses even the right password; TERM from a console ends it."""
    with Session(audio=False) as s:
        stored = os.path.join(store_dir(s), "screensaver-password")

        def writable():
            os.chmod(stored, 0o622)

        def linked():
            os.rename(stored, s.path("real-hash"))
            os.symlink(s.path("real-hash"), stored)

        def foreign():
            os.chown(stored, 65534, 65534)

        cases = [("writable by others", writable), ("a symbolic link", linked),
                 ("missing", lambda: os.remove(stored))]
        if os.geteuid() == 0:
            cases.append(("another user's", foreign))
        for name, spoil in cases:
            set_password(s)
            spoil()
            configure(s)
            saver = s.spawn([TUIKELO, "/s"], stdout=open(s.path("saver.log"), "a"),
                            stderr=subprocess.STDOUT)
            s.wait_for_screen("the saver over the screen", covered, timeout=20)
            refused(s, PASSWORD, why=":\n\n" + CANNOT_CHECK)
            try:
                check_locked(s, saver)
            except Failure as e:
                raise Failure(f"hash file {name}: {e}") from e
            saver.terminate()
            check(saver.wait(timeout=10) == 0, "TERM ends the saver cleanly")
            for path in (stored, s.path("real-hash")):
                if os.path.lexists(path):
                    os.remove(path)


def test_signals():
    """TERM, INT and HUP end the saver with the display size set back."""
    with Session(audio=False) as s:
        s.require_xrandr_switching()
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            saver = start_locked(s, resomuutos=1, resoluutio="1024x768")
            wait_until("the saver's display size", lambda: s.screen_size() == (1024, 768))
            saver.send_signal(number)
            wait_until("the saver to end", lambda: saver.poll() is not None, timeout=10)
            check(s.screen_size() == (800, 600),
                  f"{signal.Signals(number).name}: the display size is set back")
            check(other_client(s, "grab-keyboard") == "0", "the keyboard is free after")


# -- the slideshow in a process of its own ------------------------------------------------------

def is_prompt(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b"-lock-prompt" in f.read().split(b"\0")
    except OSError:
        return False


def slideshows(saver):
    """The lock's living child processes but its prompt: its slideshow."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                state, parent = f.read().rsplit(")", 1)[1].split()[:2]
        except OSError:
            continue
        if int(parent) == saver.pid and state != "Z" and not is_prompt(entry):
            found.append(int(entry))
    return found


def started(pid):
    """Whether the process runs the slideshow's program yet (a forked child not at first)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b"-window-id" in f.read().split(b"\0")
    except OSError:
        return False


def the_slideshow(saver, not_one_of=()):
    """Waits for the lock's one slideshow process (one not among `not_one_of`), started."""
    def one():
        found = slideshows(saver)
        return (found[0] if len(found) == 1 and found[0] not in not_one_of and started(found[0])
                else None)
    return wait_until("the lock's slideshow process", one, timeout=20)


def centre(s):
    w, h = s.screen_size()
    return s.pixel(w // 2, h // 2) if (w, h) == (800, 600) else s.pixel(512, 384)


def pictures_change(s):
    """Waits for both pictures in turn in the middle of the primary monitor."""
    for colour in (YELLOW, CYAN):
        wait_until(f"the picture {colour} in the middle", lambda: centre(s) == colour, timeout=20)


def oom_score(pid):
    with open(f"/proc/{pid}/oom_score_adj") as f:
        return int(f.read())


INTRUDER = os.environ.get("TUIKELO_INTRUDER")


def with_intruder(log):
    """The environment that loads the stand-in for a decoder exploit into the slideshow."""
    return {"LD_PRELOAD": INTRUDER, "TUIKELO_INTRUDER_LOG": log}


def crash(child):
    """A real crash of the slideshow (a fault in the intruder's handler of SIGUSR1): in a PID
    namespace of its own no other signal from outside ends it."""
    os.kill(child, signal.SIGUSR1)


def test_slideshow_killed():
    """Killed (SIGKILL) or crashed, the slideshow leaves the screen covered and locked at the
    display size the lock set, and comes back a new process, three times; after the fourth the
    lock shows its colour. The password then ends the lock and sets the display size back."""
    with Session(audio=False) as s:
        s.require_xrandr_switching()
        saver = start_locked(s, resomuutos=1, resoluutio="1024x768",
                             env=with_intruder(s.path("intruder.log")))
        wait_until("the saver's display size", lambda: s.screen_size() == (1024, 768))
        killed = []
        for end in (lambda child: os.kill(child, signal.SIGKILL), crash) * 2:
            child = the_slideshow(saver, killed)
            check(oom_score(child) == 1000 and oom_score(saver.pid) < 1000,
                  "the out-of-memory killer takes the slideshow first")
            pictures_change(s)
            end(child)
            killed.append(child)
            wait_until("the slideshow to go", lambda: child not in slideshows(saver))
            try:
                check_locked(s, saver)
            except Failure as e:
                raise Failure(f"after end #{len(killed)}: {e}") from e
            check(s.screen_size() == (1024, 768), "the display size stays the lock's")
        s.wait_for_screen("the background colour alone",
                          lambda image: {c for _, c in image.getcolors(1 << 16) or []} ==
                          {BACKGROUND_RGB})
        s.xdotool("click", "1")
        wait_for_prompt(s)
        check(slideshows(saver) == [], "no slideshow after the fourth end")
        s.xdotool("type", "--delay", "20", PASSWORD)
        s.xdotool("key", "Return")
        wait_until("the saver to end", lambda: saver.poll() is not None, timeout=10)
        check(saver.returncode == 0, f"the saver ends with code 0, not {saver.returncode}")
        check(s.screen_size() == (800, 600), "the display size is set back")
        check(other_client(s, "grab-keyboard") == "0", "the keyboard is free after")


def window_pid(s, window):
    out = s.run(["xprop", "-id", str(window), "_NET_WM_PID"], check=False).stdout
    return int(out.split()[-1]) if "=" in out else None


def box_of(s, saver, like=None):
    """The saver's box above its cover, once drawn (the same as the image `like`, when given):
    (window, image of it)."""
    def box():
        cover = saver_window(s)
        return next((w for w, _ in our_windows(s) if cover and w != cover), None)
    window = wait_until("the message box", box, timeout=20)
    # Above the cover and every other window (a window manager's too).
    wait_until("the box on top", lambda: s.on_top(window))
    seen = []

    def drawn():
        shot = s.screenshot("box", window=window)
        if like is not None:
            return shot.size == like.size and not differences(shot, like)
        # Text and button drawn, and the same in two screenshots in a row.
        done = len(shot.getcolors(1 << 16) or []) > 2 and seen and not differences(shot, seen[-1])
        seen.append(shot)
        return done
    wait_until("the box drawn" if like is None else "the same box as the unlocked saver's", drawn)
    return window, seen[-1] if like is None else like


def test_slideshow_box():
    """A picture that cannot be read: its message is a box of the lock, above the cover, the
    same box as an unlocked saver shows for it (the same caption, text and button); answered
    there, the lock stays and holds."""
    with Session(audio=False) as s:
        pictures = ("yellow-120x80.bmp", "not-a-picture.bmp")
        configure(s, pictures=pictures)
        saver = s.spawn([TUIKELO, "/s"], stdout=open(s.path("saver.log"), "a"),
                        stderr=subprocess.STDOUT)
        window, unlocked = box_of(s, saver)
        s.xdotool("key", "Return")
        wait_until("the box to go", lambda: window not in [w for w, _ in our_windows(s)])
        s.xdotool("click", "1")
        wait_until("the unlocked saver to end", lambda: saver.poll() is not None, timeout=10)

        saver = start_locked(s, pictures=pictures)
        child = the_slideshow(saver)
        window, locked = box_of(s, saver, like=unlocked)
        check(window_pid(s, window) == saver.pid and window_pid(s, saver_window(s)) == saver.pid,
              "the box and the cover are the lock's windows")
        check(window_pid(s, window) != child, "not a window of the slideshow")
        wait_until("the box to have the focus", lambda: focused(s, window))
        # The focus moved away, as a window of ours activated late or another client moves it:
        # it comes back to the box, which Return answers.
        s.xdotool("windowfocus", str(saver_window(s)))
        wait_until("the focus back on the box", lambda: focused(s, window))
        s.xdotool("key", "Return")
        wait_until("the box to go", lambda: window not in [w for w, _ in our_windows(s)])
        check_locked(s, saver)
        check(slideshows(saver) == [child], "the same slideshow goes on")
        unlock(s, saver)


def test_slideshow_pause():
    """Pause on the lock freezes the slideshow, the next Pause lets it go on."""
    with Session(audio=False) as s:
        saver = start_locked(s)
        the_slideshow(saver)
        pictures_change(s)
        s.xdotool("key", "Pause")
        still = stable_for(s, 3.0, timeout=10)
        shown = still.getpixel((400, 300))
        check(shown in (YELLOW, CYAN), "a picture stays on the screen")
        check_locked(s, saver)
        s.xdotool("key", "Pause")
        wait_until("the next picture", lambda: centre(s) not in (shown, BACKGROUND_RGB),
                   timeout=10)
        no_prompt = not s.find_windows(TITLE)
        check(no_prompt, "Pause asks for no password")
        unlock(s, saver)


def proc_status(pid):
    with open(f"/proc/{pid}/status") as f:
        return dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)


def namespaces_allowed():
    """Whether this kernel gives a user and PID namespace to a process here."""
    return subprocess.run(["unshare", "--user", "--pid", "--fork", "true"],
                          capture_output=True).returncode == 0


def without_namespaces(s):
    """A command that runs the program where the kernel gives no further user namespace (a
    user namespace of its own whose limit is 0), or None where that cannot be made."""
    script = s.path("no-namespaces")
    with open(script, "w") as f:
        f.write('#!/bin/sh\necho 0 > /proc/sys/user/max_user_namespaces || exit 77\n'
                f'exec {TUIKELO} "$@"\n')
    os.chmod(script, 0o755)
    probe = subprocess.run(["unshare", "--user", "--map-root-user", "sh", "-c",
                            "echo 0 > /proc/sys/user/max_user_namespaces && "
                            "! unshare --user true"], capture_output=True)
    return ["unshare", "--user", "--map-root-user", script] if probe.returncode == 0 else None


def test_slideshow_confined():
    """Code running in the slideshow (a stand-in for a decoder exploit) cannot kill, trace or
    write the lock: each try fails, the lock, its cover and its grab stay, and the slideshow
    goes on showing pictures and playing its sound. The slideshow runs in a session of its
    own, with no new privileges, under a filter, and in a PID namespace of its own where the
    kernel allows; where it does not, the filter alone holds."""
    for namespaces in (True, False):
        with Session() as s:
            command = [TUIKELO] if namespaces else without_namespaces(s)
            if command is None:
                print("no run without namespaces: they cannot be refused here", file=sys.stderr)
                continue
            try:
                confined(s, command, namespaces)
            except Failure as e:
                raise Failure(f"{'with' if namespaces else 'without'} namespaces: {e}") from e


def confined(s, command, namespaces):
    log = s.path("intruder.log")
    s.start_recording()
    set_password(s)
    configure(s, sounds=["tone-half-second.wav"], teema=1)
    under_the_saver(s)
    saver = s.spawn(command + ["/s"], stdout=open(s.path("saver.log"), "a"),
                    stderr=subprocess.STDOUT, env=dict(s.env, **with_intruder(log)))
    s.wait_for_screen("the saver over the screen", covered, timeout=20)
    wait_until("the saver's keyboard grab", lambda: other_client(s, "grab-keyboard") == "1")
    s.wait_for_sound(timeout=20)
    child = the_slideshow(saver)
    wait_until("the intruder's tries", lambda: os.path.exists(log) and
               open(log).read().endswith("done\n"), timeout=20)
    tries = [line.split() for line in open(log).read().splitlines()[1:-1]]
    check(len(tries) == 8, f"every try noted: {tries}")
    for what, result, error in tries:
        check(int(result) == -1 and int(error) in (errno.EPERM, errno.ESRCH),
              f"{what} fails (result {result}, errno {error})")
    status = proc_status(child)
    check(status["NoNewPrivs"] == "1" and status["Seccomp"] == "2",
          f"no new privileges and a filter: {status['NoNewPrivs']}, {status['Seccomp']}")
    with open(f"/proc/{child}/stat") as f:
        session = int(f.read().rsplit(")", 1)[1].split()[3])
    check(session == child, "a session of its own")
    if namespaces and namespaces_allowed():
        check(status["NSpid"].split() == [str(child), "1"],
              f"a PID namespace of its own: NSpid {status['NSpid']}")
    if not namespaces:
        check(len(status["NSpid"].split()) == 1, f"no PID namespace: NSpid {status['NSpid']}")
    pictures_change(s)
    check_locked(s, saver)
    check(slideshows(saver) == [child], "the same slideshow goes on")
    unlock(s, saver)


def test_box_flood():
    """A slideshow that sends thousands of large boxes at once: the lock holds one box at a
    time (one is shown, above the cover), its memory stays small, and once the boxes are
    answered the password ends it."""
    with Session(audio=False) as s:
        log = s.path("intruder.log")
        def covered_but_a_box(image):
            # The flood may bring its first box before the first screenshot.
            cover = saver_window(s)
            shown = [place for w, place in our_windows(s) if cover and w != cover]
            return covered(image) if not shown else len(shown) == 1 and covered(image, shown[0])
        saver = start_locked(s, env=dict(with_intruder(log), TUIKELO_INTRUDER_FLOOD="3000"),
                             shown=covered_but_a_box)
        wait_until("the intruder's flood", lambda: os.path.exists(log) and
                   "done\n" in open(log).read(), timeout=20)

        def boxes():
            cover = saver_window(s)
            return [w for w, _ in our_windows(s) if cover and w != cover]
        wait_until("a box", boxes, timeout=20)
        peak = int(proc_status(saver.pid)["VmHWM"].split()[0])
        check(peak < 150 * 1024, f"the lock's memory stays small: {peak} kB at the most")
        check(saver.poll() is None, "the saver still runs")
        answered = 0
        while (shown := boxes()):
            check(len(shown) == 1, f"one box at a time: {shown}")

            def answered_by_return():
                # A Return that comes before the box takes keys is lost, as a user's would be:
                # it is pressed again.
                s.xdotool("key", "Return")
                try:
                    return wait_until("the box to go", lambda: shown[0] not in boxes(), timeout=3)
                except Failure:
                    return False
            wait_until("a box answered by Return", answered_by_return, timeout=30)
            answered += 1
        check(answered < 3000, f"the boxes the channel did not take are gone: {answered}")
        check_locked(s, saver)
        unlock(s, saver)


def test_lock_killed():
    """The slideshow never outlives its lock, not even one killed outright."""
    with Session(audio=False) as s:
        saver = start_locked(s)
        child = the_slideshow(saver)
        saver.kill()
        saver.wait(timeout=10)

        def gone():
            try:
                with open(f"/proc/{child}/stat") as f:
                    return f.read().rsplit(")", 1)[1].split()[0] == "Z"
            except OSError:
                return True
        wait_until("the slideshow to end with its lock", gone)


if __name__ == "__main__":
    main_guard({
        "delete_window": test_delete_window,
        "cover_attacks": test_cover_attacks,
        "larger_screen": test_larger_screen,
        "two_monitors": test_two_monitors,
        "race_after_prompt": test_race_after_prompt,
        "grab_at_start": test_grab_at_start,
        "double_click": test_double_click,
        "wayland_session": test_wayland_session,
        "setup_running": test_setup_running,
        "swap_files": test_swap_files,
        "unsafe_hash": test_unsafe_hash,
        "signals": test_signals,
        "slideshow_killed": test_slideshow_killed,
        "slideshow_box": test_slideshow_box,
        "slideshow_pause": test_slideshow_pause,
        "lock_killed": test_lock_killed,
        "slideshow_confined": test_slideshow_confined,
        "box_flood": test_box_flood,
        "cover_shape": test_cover_shape,
        "largest_screen": test_largest_screen,
        "two_locks": test_two_locks,
    }[TEST])
