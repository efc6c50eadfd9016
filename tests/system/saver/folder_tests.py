"""Folders in the picture list (tuikelo /s) against a real X server.

    folder_tests.py TEST TUIKELO FIXTURES

Every wait polls an observable state (the screen, the saver's windows, the process) up to a
timeout.
"""

import os
import shutil
import subprocess
import sys
import threading

import slideshow
from slideshow import expected_screen, same
from tksession import Failure, Session, main_guard, wait_until

TEST, TUIKELO, FIXTURES = sys.argv[1], sys.argv[2], sys.argv[3]
SIZE = (800, 600)


def check(cond, what):
    if not cond:
        raise Failure(what)


def start_saver(s, entries, **settings):
    slideshow.configure(s.path("config", "tuikelo"), FIXTURES, entries, **settings)
    log = open(s.path("saver.log"), "w")
    return s.spawn([TUIKELO, "/s"], stdout=log, stderr=log)


def box_above(s):
    """A window of ours that is not the full-screen saver and is on the screen (a box)."""
    for w in s.find_windows("^tuikelo$"):
        r = s.run(["xdotool", "getwindowgeometry", str(w)], check=False)
        if r.returncode == 0 and f"Geometry: {SIZE[0]}x{SIZE[1]}" not in r.stdout and \
                w in s.stacking_order():
            return w
    return None


def single(name):
    return expected_screen(SIZE, [((0, 0) + SIZE, name)])


def wait_for_screen(s, candidates, timeout=20.0, no_box=True):
    """Waits until the screen is one of the candidates, failing at once on a box; returns its
    index."""
    def match():
        if no_box:
            check(box_above(s) is None, "no message box")
        shot = s.screenshot()
        for i, c in enumerate(candidates):
            if same(shot, c):
                return i + 1
        return None
    return wait_until("the expected screen", match, timeout) - 1


def wait_for_end(proc, timeout=10.0):
    wait_until("the saver to end", lambda: proc.poll() is not None, timeout)
    check(proc.returncode == 0, f"the saver ends with code 0, not {proc.returncode}")


def test_folder():
    """A folder entry shows the pictures under it in natural order (2 before 10), passing over
    hidden files and a picture that cannot be read with no box; a listed picture that cannot be
    read after it still stops the show with its message."""
    with Session(audio=False) as s:
        folder = s.path("kuvat")
        os.makedirs(os.path.join(folder, "alikansio"))
        shutil.copy(os.path.join(FIXTURES, "yellow-120x80.bmp"), os.path.join(folder, "2.bmp"))
        shutil.copy(os.path.join(FIXTURES, "not-a-picture.bmp"), os.path.join(folder, "5.bmp"))
        shutil.copy(os.path.join(FIXTURES, "cyan-120x80.bmp"), os.path.join(folder, "10.bmp"))
        shutil.copy(os.path.join(FIXTURES, "green-100x100.bmp"), os.path.join(folder, ".3.bmp"))
        shutil.copy(os.path.join(FIXTURES, "green-100x100.bmp"),
                    os.path.join(folder, "alikansio", "kuva.bmp"))
        proc = start_saver(s, [folder, "not-a-picture.bmp"], nopeus=1, yksikuva=1)
        yellow, cyan, green = single("yellow-120x80.bmp"), single("cyan-120x80.bmp"), \
            single("green-100x100.bmp")
        wait_for_screen(s, [yellow])
        wait_for_screen(s, [cyan])
        wait_for_screen(s, [green])
        # Then the listed broken picture: the box, and the show stopped on the background.
        window = wait_until("the message box", lambda: box_above(s), timeout=20)
        s.xdotool("key", "Return")
        wait_until("the box to close", lambda: window not in s.stacking_order())
        wait_for_screen(s, [single(None)])
        check(proc.poll() is None, "the saver is still running")
        s.xdotool("click", "1")
        wait_for_end(proc)


class HangingMount:
    """A FUSE mount whose server never reads its requests: every access to it waits, as on a
    network mount whose server is gone, until release() ends the connection (the waiting calls
    then fail)."""

    def __init__(self, path):
        self.path = path
        os.makedirs(path, exist_ok=True)
        self.fuse = os.open("/dev/fuse", os.O_RDWR)
        r = subprocess.run(["mount", "-t", "fuse", "-o",
                            f"fd={self.fuse},rootmode=40000,user_id={os.getuid()},"
                            f"group_id={os.getgid()}", "tuikelo-test", path],
                           pass_fds=(self.fuse,), capture_output=True)
        if r.returncode != 0:
            os.close(self.fuse)
            print("SKIPPED: no FUSE mount here:", r.stderr.decode().strip())
            sys.exit(77)
        # It really hangs: a stat of it does not come back.
        self.probe = subprocess.Popen(["stat", path], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        try:
            self.probe.wait(timeout=1)
            self.release()
            raise Failure("the mount answered")
        except subprocess.TimeoutExpired:
            pass

    def release(self):
        if self.fuse is None:
            return
        subprocess.run(["umount", "-l", self.path], capture_output=True)
        os.close(self.fuse)
        self.fuse = None
        self.probe.wait(timeout=10)


def test_hanging_folder():
    """A folder on a mount that never answers leaves the saver on its background colour while
    input still ends it at once; a folder whose first subfolder hangs shows the pictures after
    it as soon as the subfolder fails."""
    with Session(audio=False) as s:
        mount = HangingMount(s.path("jumissa"))
        try:
            proc = start_saver(s, [mount.path, "yellow-120x80.bmp"], nopeus=1, yksikuva=1)
            # The saver's colour: its window is up, waiting for the folder.
            wait_for_screen(s, [single(None)])
            check(proc.poll() is None, "the saver is still running")
            s.xdotool("key", "a")
            wait_for_end(proc)
        finally:
            mount.release()

        folder = s.path("kuvat")
        os.makedirs(os.path.join(folder, "b"))
        shutil.copy(os.path.join(FIXTURES, "yellow-120x80.bmp"), os.path.join(folder, "b", "1.bmp"))
        mount = HangingMount(os.path.join(folder, "a"))
        try:
            proc = start_saver(s, [folder], nopeus=1, yksikuva=1)
            wait_for_screen(s, [single(None)])
            check(proc.poll() is None, "the saver is still running")
            mount.release()
            wait_for_screen(s, [single("yellow-120x80.bmp")])
            s.xdotool("key", "a")
            wait_for_end(proc)
        finally:
            mount.release()


class GatedMount:
    """A FUSE mount of one folder whose files' opens wait at a gate until open_gate(): the
    names and sizes are answered at once, the picture's bytes only when the test says so, as on
    a slow network mount."""

    def __init__(self, source, path):
        try:
            import fusepy as fuse  # Debian's python3-fusepy
        except ImportError:
            print("SKIPPED: no fusepy here")
            sys.exit(77)
        self.path = path
        self.opened = threading.Event()  # a file has been asked for
        self.gate = threading.Event()
        os.makedirs(path, exist_ok=True)
        mount = self

        class Files(fuse.Operations):
            def getattr(self, name, fh=None):
                st = os.lstat(source + name)
                return {k: getattr(st, k) for k in ("st_mode", "st_size", "st_nlink", "st_uid",
                                                    "st_gid", "st_atime", "st_mtime",
                                                    "st_ctime")}

            def readdir(self, name, fh):
                return [".", ".."] + os.listdir(source + name)

            def open(self, name, flags):
                mount.opened.set()
                mount.gate.wait(60)
                return os.open(source + name, os.O_RDONLY)

            def read(self, name, size, offset, fh):
                return os.pread(fh, size, offset)

            def release(self, name, fh):
                os.close(fh)

        def serve():
            fuse.FUSE(Files(), path, foreground=True, allow_other=True, ro=True)

        threading.Thread(target=serve, daemon=True).start()
        wait_until("the mount", lambda: os.path.ismount(path), 10)

    def open_gate(self):
        self.gate.set()

    def release(self):
        self.gate.set()
        subprocess.run(["umount", "-l", self.path], capture_output=True)


def test_slow_first_picture():
    """The first picture is read off the interface thread: while its file does not answer, the
    saver's window is up in its colour; the picture comes when its bytes do."""
    with Session(audio=False) as s:
        source = s.path("lahde")
        os.makedirs(source)
        shutil.copy(os.path.join(FIXTURES, "yellow-120x80.bmp"), os.path.join(source, "1.bmp"))
        mount = GatedMount(source, s.path("hidas"))
        try:
            proc = start_saver(s, [os.path.join(mount.path, "1.bmp")], nopeus=1, yksikuva=1)
            wait_until("the saver to open the picture", mount.opened.is_set, 20)
            wait_for_screen(s, [single(None)])
            check(proc.poll() is None, "the saver is still running")
            mount.open_gate()
            wait_for_screen(s, [single("yellow-120x80.bmp")])
            s.xdotool("key", "a")
            wait_for_end(proc)
        finally:
            mount.release()


main_guard(globals()["test_" + TEST])
