"""Test sessions against a real X server and a real sound server, started and stopped per test.

A Session starts, in a private temporary directory:
  * Xorg with the dummy video driver, offering the sizes 640x480 ... 1280x1024, 1920x1080 and
    2560x1440 and starting at 800x600, so that XRandR really switches; besides its first output
    DUMMY0 the driver has outputs DUMMY1... that `add_output` turns on, for several monitors;
    when Xorg cannot start (not root, no driver) it falls back to Xvfb at 800x600, and `x_kind`
    says which one runs;
  * PulseAudio with a null sink whose monitor can be recorded (parec) and measured (sox);
  * optionally a window manager (`wm="openbox"` or `wm="xfwm4"`, or TUIKELO_TEST_WM), started
    once X runs and waited for until it manages the screen (it names itself on the root window
    through _NET_SUPPORTING_WM_CHECK); `wm_kind` says which one runs. xfwm4 gets a session
    bus of its own for its settings.
The servers pick free display numbers themselves (-displayfd) and listen on private sockets,
so sessions run in parallel. Every wait polls an observable state up to a timeout.
"""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77  # the tests' "skipped" exit code (CTest SKIP_RETURN_CODE)

SIZES = [(640, 480), (800, 600), (1024, 768), (1152, 864), (1280, 960), (1280, 1024)]

# Standard VESA timings for the six sizes, CEA 1080p, and GTF 1440p at 50 Hz (the driver's
# monitor takes no reduced blanking, and its clock ends at 300 MHz).
MODELINES = {
    (640, 480): "25.175 640 656 752 800 480 490 492 525 -hsync -vsync",
    (800, 600): "40.0 800 840 968 1056 600 601 605 628 +hsync +vsync",
    (1024, 768): "65.0 1024 1048 1184 1344 768 771 777 806 -hsync -vsync",
    (1152, 864): "108.0 1152 1216 1344 1600 864 865 868 900 +hsync +vsync",
    (1280, 960): "108.0 1280 1376 1488 1800 960 961 964 1000 +hsync +vsync",
    (1280, 1024): "108.0 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync",
    (1920, 1080): "148.5 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync",
    (2560, 1440): "256.09 2560 2728 3008 3456 1440 1441 1444 1482 -hsync +vsync",
}


class Failure(Exception):
    pass


def _end_with_parent():
    """Child side: the kernel stops the servers when the test process dies, even by SIGKILL
    (a CTest timeout), so no server outlives its test."""
    import ctypes
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def xorg_config(first=(800, 600), virtual=(1280, 1024)):
    sizes = [first] + [s for s in SIZES if s != first]
    names = " ".join('"%dx%d"' % s for s in sizes)
    lines = "\n".join('  Modeline "%dx%d" %s' % (s[0], s[1], MODELINES[s]) for s in MODELINES)
    return f"""Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 32768
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
{lines}
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes {names}
    Virtual {virtual[0]} {virtual[1]}
  EndSubSection
EndSection
Section "ServerLayout"
  Identifier "layout"
  Screen "screen"
EndSection
"""


def wait_until(what, check, timeout=10.0, interval=0.05):
    """Polls check() until it returns a true value; raises Failure naming `what` on timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


class Session:
    def __init__(self, x=None, audio=True, first=(800, 600), virtual=None, wm=None):
        # TUIKELO_TEST_X=xvfb tries the fallback on a machine where Xorg would start.
        x = x or os.environ.get("TUIKELO_TEST_X", "auto")
        self.want_x, self.want_audio = x, audio
        self.want_wm = wm or os.environ.get("TUIKELO_TEST_WM") or None
        self.wm_kind = None
        # Modes larger than the virtual size are not on offer.
        self.first = first
        self.virtual = virtual or (max(first[0], 1280), max(first[1], 1024))
        self.dir = tempfile.mkdtemp(prefix="tuikelo-system-")
        self.procs = []
        self.env = dict(os.environ)
        self.x_kind = None
        self.display = None
        self.recording = None

    # -- lifetime ---------------------------------------------------------------------------
    def __enter__(self):
        try:
            self.env.update({
                "HOME": self.path("home"),
                "XDG_CONFIG_HOME": self.path("config"),
                "XDG_RUNTIME_DIR": self.path("runtime"),
                "QT_QPA_PLATFORM": "xcb",
            })
            for d in ("home", "config", "runtime"):
                os.makedirs(self.path(d), mode=0o700, exist_ok=True)
            for var in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER"):
                self.env.pop(var, None)
            if self.want_x:
                self._start_x()
                if self.want_wm:
                    self._start_wm(self.want_wm)
            if self.want_audio:
                self._start_audio()
            return self
        except BaseException:
            self.close()
            raise

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.recording:
            self.stop_recording()
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.procs.clear()
        if os.environ.get("TUIKELO_KEEP_SESSION"):
            print("session kept in", self.dir, file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def spawn(self, args, **kw):
        """Starts a process in the session's environment; it is stopped with the session."""
        kw.setdefault("env", self.env)
        kw.setdefault("preexec_fn", _end_with_parent)
        proc = subprocess.Popen(args, **kw)
        self.procs.append(proc)
        return proc

    def run(self, args, check=True, **kw):
        kw.setdefault("env", self.env)
        kw.setdefault("timeout", 30)
        return subprocess.run(args, check=check, capture_output=True, text=True, **kw)

    # -- X server ---------------------------------------------------------------------------
    def _start_server(self, args, name):
        read_fd, write_fd = os.pipe()
        log = open(self.path(name + ".log"), "w")
        proc = self.spawn(args + ["-displayfd", str(write_fd)], pass_fds=(write_fd,),
                          stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                          start_new_session=True)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        os.set_blocking(read_fd, False)
        while not number.endswith(b"\n"):
            if proc.poll() is not None or time.monotonic() > deadline:
                os.close(read_fd)
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
                self.procs.remove(proc)
                return None
            try:
                chunk = os.read(read_fd, 16)
                if chunk:
                    number += chunk
                    continue
            except BlockingIOError:
                pass
            time.sleep(0.05)
        os.close(read_fd)
        return ":" + number.decode().strip()

    def _start_x(self):
        display = None
        if self.want_x in ("auto", "xorg") and shutil.which("Xorg"):
            with open(self.path("xorg.conf"), "w") as f:
                f.write(xorg_config(self.first, self.virtual))
            os.makedirs(self.path("xorg.conf.d"), exist_ok=True)
            display = self._start_server(
                ["Xorg", "-config", self.path("xorg.conf"), "-configdir",
                 self.path("xorg.conf.d"), "-logfile", self.path("Xorg.log"), "-noreset",
                 "-nolisten", "tcp", "-novtswitch", "-sharevts"], "xorg-out")
            if display:
                self.x_kind = "xorg"
        if not display and self.want_x in ("auto", "xvfb"):
            w, h = self.first
            display = self._start_server(
                ["Xvfb", "-screen", "0", f"{w}x{h}x24", "-nolisten", "tcp", "-noreset"], "xvfb")
            if display:
                self.x_kind = "xvfb"
        if not display:
            raise Failure("no X server could be started")
        self.display = display
        self.env["DISPLAY"] = display
        wait_until("the X server", lambda: self.run(["xdpyinfo"], check=False).returncode == 0)

    # -- window manager ---------------------------------------------------------------------
    WINDOW_MANAGERS = {
        "openbox": ["openbox", "--sm-disable"],
        "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    }

    def _start_wm(self, name):
        """Starts the window manager `name` and waits until it manages the screen; exits with
        the skip code when it is not installed."""
        args = self.WINDOW_MANAGERS[name]
        if not shutil.which(args[0]):
            print(f"SKIPPED: the window manager {args[0]} is not installed", file=sys.stderr)
            self.close()
            sys.exit(SKIP)
        log = open(self.path(name + ".log"), "w")
        env = self.env
        if name == "xfwm4":
            # xfwm4 reads its settings through xfconf, over a session bus: one of its own,
            # which the programs under test do not see.
            env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=self._start_session_bus())
        self.spawn(args, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)

        def managing():
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout
            return "window id #" in out

        wait_until(f"the window manager {name}", managing, timeout=20)
        self.wm_kind = name

    def _start_session_bus(self):
        """Starts a D-Bus session bus, stopped with the session; returns its address."""
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE, stderr=open(self.path("dbus.log"), "w"),
                         stdin=subprocess.DEVNULL)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise Failure("no session bus could be started")
        return address

    def require_xrandr_switching(self):
        """Exits with the skip code when the display size cannot really be switched here."""
        if self.x_kind != "xorg":
            print("SKIPPED: Xorg with the dummy driver could not start; Xvfb cannot switch "
                  "display modes", file=sys.stderr)
            self.close()
            sys.exit(SKIP)

    def add_output(self, name, size, *placement):
        """Turns on the dummy driver's output `name` (DUMMY1...) with a mode of `size`, placed by
        xrandr's options (e.g. "--right-of", "DUMMY0", "--primary")."""
        mode = "%dx%d" % size
        self.run(["xrandr", "--addmode", name, mode])
        self.run(["xrandr", "--output", name, "--mode", mode, *placement])

    def outputs(self):
        """{output name: (width, height, x, y)} of the outputs that show something."""
        found = {}
        for line in self.run(["xrandr", "--query"]).stdout.splitlines():
            words = line.split()
            if len(words) < 3 or words[1] != "connected":
                continue
            geometry = next((w for w in words[2:] if "+" in w and "x" in w), None)
            if geometry:
                size, x, y = geometry.split("+")
                w, h = size.split("x")
                found[words[0]] = (int(w), int(h), int(x), int(y))
        return found

    def screen_size(self):
        out = self.run(["xdpyinfo"]).stdout
        for line in out.splitlines():
            line = line.strip()
            if line.startswith("dimensions:"):
                w, h = line.split()[1].split("x")
                return int(w), int(h)
        raise Failure("no screen size in xdpyinfo")

    # -- windows, input, screenshots ----------------------------------------------------------
    def find_windows(self, name):
        r = self.run(["xdotool", "search", "--onlyvisible", "--name", name], check=False)
        return [int(w) for w in r.stdout.split()]

    def wait_for_window(self, name, timeout=10.0):
        return wait_until(f"a window named {name!r}", lambda: self.find_windows(name), timeout)[0]

    def stacking_order(self):
        """Top-level windows (root children, mapped or not), topmost first, as xwininfo lists
        them."""
        out = self.run(["xwininfo", "-root", "-children"]).stdout
        ids = []
        for line in out.splitlines():
            line = line.strip()
            if line.startswith("0x"):
                ids.append(int(line.split()[0], 16))
        return ids

    def top_level(self, window):
        """The root window's child that holds `window`: the window itself, or the frame a window
        manager put around it."""
        while True:
            root = parent = None
            for line in self.run(["xwininfo", "-id", str(window), "-tree"]).stdout.splitlines():
                words = line.split()
                if line.strip().startswith("Root window id:"):
                    root = int(words[3], 16)
                elif line.strip().startswith("Parent window id:"):
                    parent = int(words[3], 16)
            if parent is None or parent == root:
                return window
            window = parent

    def viewable_stacking_order(self):
        """The viewable top-level windows that show something (root children of class
        InputOutput; a window manager keeps unmapped and input-only ones of its own), topmost
        first."""
        found = []
        for window in self.stacking_order():
            out = self.run(["xwininfo", "-id", str(window)], check=False).stdout
            if "Map State: IsViewable" in out and "Class: InputOutput" in out:
                found.append(window)
        return found

    def on_top(self, window):
        """Whether `window` (in its window manager's frame, if any) is the topmost viewable
        window."""
        order = self.viewable_stacking_order()
        return bool(order) and order[0] == self.top_level(window)

    def screenshot(self, name="shot", window=None):
        """The root window (or the given window's own contents) as a PIL RGB image (read from
        xwd's dump)."""
        import struct
        from PIL import Image
        xwd = self.path(name + ".xwd")
        self.run(["xwd", *(["-id", str(window)] if window else ["-root"]), "-silent", "-out", xwd])
        with open(xwd, "rb") as f:
            data = f.read()
        h = struct.unpack(">25I", data[:100])
        header_size, width, height, byte_order, bpp, bytes_per_line = (
            h[0], h[4], h[5], h[7], h[11], h[12])
        ncolors = h[19]
        pixels = data[header_size + 12 * ncolors:]
        # With windows of several visuals or colormaps on the screen, xwd's dump says 24 bits
        # per pixel in lines of 4 bytes a pixel. Over a 32-bit ARGB box it stores 4 bytes a
        # pixel; over a window with a colormap of its own inside another client's window, 3
        # bytes a pixel with the rest of each line left zero.
        if bpp == 24 and bytes_per_line >= 4 * width:
            packed = all(not any(pixels[y * bytes_per_line + 3 * width:(y + 1) * bytes_per_line])
                         for y in range(height))
            if not packed:
                bpp = 32
        if bpp == 32:
            raw = "BGRX" if byte_order == 0 else "XRGB"
        elif bpp == 24:
            raw = "BGR" if byte_order == 0 else "RGB"
        else:
            raise Failure(f"screenshot of {bpp} bits per pixel not handled")
        return Image.frombuffer("RGB", (width, height), pixels, "raw", raw, bytes_per_line, 1)

    def pixel(self, x, y):
        return self.screenshot().getpixel((x, y))

    def wait_for_screen(self, what, check, timeout=10.0):
        """Takes screenshots until check(image) holds (painting is asynchronous); returns the
        image that passed."""
        found = []

        def shot():
            image = self.screenshot()
            if check(image):
                found.append(image)
                return True
            return False
        wait_until(what, shot, timeout, interval=0.1)
        return found[0]

    def xdotool(self, *args):
        return self.run(["xdotool", *args])

    # -- sound --------------------------------------------------------------------------------
    RATE, CHANNELS = 44100, 2

    def _start_audio(self):
        runtime = self.path("pulse")
        os.makedirs(runtime, exist_ok=True)
        socket = self.path("pulse", "native")
        env = dict(self.env, PULSE_RUNTIME_PATH=runtime, PULSE_STATE_PATH=runtime)
        log = open(self.path("pulse.log"), "w")
        self.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                    "--use-pid-file=no", "--disallow-module-loading",
                    f"--load=module-native-protocol-unix socket={socket} auth-anonymous=1",
                    "--load=module-null-sink sink_name=tuikelo_null"],
                   env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.env["PULSE_SERVER"] = "unix:" + socket
        self.env["PULSE_RUNTIME_PATH"] = runtime
        wait_until("the sound server",
                   lambda: self.run(["pactl", "info"], check=False).returncode == 0)

    def start_recording(self):
        """Records the null sink's monitor as raw 16-bit stereo into the session directory."""
        self.record_file = self.path("monitor.raw")
        out = open(self.record_file, "wb")
        self.recording = self.spawn(
            ["parec", "-d", "tuikelo_null.monitor", "--raw", "--format=s16le",
             f"--rate={self.RATE}", f"--channels={self.CHANNELS}", "--latency-msec=20"],
            stdout=out)
        # Recording has begun once bytes arrive.
        wait_until("the recorder", lambda: os.path.getsize(self.record_file) > 0)

    def stop_recording(self):
        proc, self.recording = self.recording, None
        if proc and proc.poll() is None:
            proc.terminate()
            proc.wait(timeout=10)

    def recorded_seconds(self):
        return os.path.getsize(self.record_file) / (2 * self.CHANNELS * self.RATE)

    def rms(self, start, length):
        """RMS amplitude (0..1) of the recording from `start` seconds, over `length` seconds."""
        frame = 2 * self.CHANNELS
        with open(self.record_file, "rb") as f:
            f.seek(int(start * self.RATE) * frame)
            data = f.read(int(length * self.RATE) * frame)
        if len(data) < frame:
            return 0.0
        r = subprocess.run(["sox", "-t", "raw", "-r", str(self.RATE), "-e", "signed", "-b", "16",
                            "-c", str(self.CHANNELS), "-", "-n", "stat"],
                           input=data, capture_output=True, check=True)
        for line in r.stderr.decode().splitlines():
            if line.startswith("RMS     amplitude:"):
                return float(line.split(":")[1])
        raise Failure("sox printed no RMS amplitude")

    def latest_rms(self, length=0.2):
        now = self.recorded_seconds()
        return self.rms(max(0.0, now - length), length)

    def wait_for_sound(self, threshold=0.01, timeout=10.0):
        """Waits until the last 0.2 s of the monitor are loud; returns the time it was heard."""
        wait_until("sound in the monitor", lambda: self.latest_rms() > threshold, timeout)
        return self.recorded_seconds()

    def wait_for_silence(self, threshold=0.001, timeout=10.0):
        wait_until("silence in the monitor", lambda: self.latest_rms() < threshold, timeout)
        return self.recorded_seconds()

    def wait_for_recorded(self, seconds, timeout=30.0):
        wait_until(f"{seconds:.1f} s of recording",
                   lambda: self.recorded_seconds() >= seconds, timeout)


def main_guard(test):
    """Runs test(); a Failure prints its message and exits 1."""
    try:
        test()
    except Failure as e:
        print("FAILED:", e, file=sys.stderr)
        sys.exit(1)
    print("passed")


class LineProcess:
    """A program driven by lines on its stdin that answers in lines on its stdout."""

    def __init__(self, session, args):
        self.proc = session.spawn(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=open(session.path("probe.err"), "a"))
        self.buffer = b""
        self.lines = []
        self.seen = []  # every line so far
        os.set_blocking(self.proc.stdout.fileno(), False)

    def quit(self):
        """Asks the program to end and waits for it; returns its exit code."""
        self.send("quit")
        code = self.proc.wait(timeout=10)
        self._read()
        return code

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def _read(self):
        try:
            chunk = os.read(self.proc.stdout.fileno(), 65536)
        except BlockingIOError:
            return
        self.buffer += chunk
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            self.lines.append(line.decode(errors="replace"))
            self.seen.append(self.lines[-1])

    def expect(self, prefix, timeout=10.0):
        """Waits for the next line starting with `prefix` (earlier other lines are dropped)."""
        def found():
            self._read()
            while self.lines:
                line = self.lines.pop(0)
                if line.startswith(prefix):
                    return line
            if self.proc.poll() is not None:
                raise Failure(f"the program ended (code {self.proc.returncode}) while "
                              f"waiting for {prefix!r}")
            return None
        return wait_until(f"{prefix!r} from the program", found, timeout, interval=0.02)

    def ask(self, line, prefix, timeout=10.0):
        self.send(line)
        return self.expect(prefix, timeout)


XCLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xclient.py")


def other_client(session, *args):
    """Runs xclient.py (another X client) with the session's display; returns its output."""
    return session.run([sys.executable, XCLIENT, *args]).stdout.strip()


# -- pixel comparison ---------------------------------------------------------------------------
def stable_for(s, seconds, timeout):
    """Waits until the screen has not changed for `seconds`; returns that screen."""
    from slideshow import same
    state = {"shot": s.screenshot(), "since": time.monotonic()}

    def settled():
        shot = s.screenshot()
        if not same(shot, state["shot"]):
            state["shot"], state["since"] = shot, time.monotonic()
        return time.monotonic() - state["since"] >= seconds
    wait_until(f"a still screen for {seconds} s", settled, timeout)
    return state["shot"]


def differences(a, b, box=None):
    """Pixels that differ between two RGB images (optionally within box = (x, y, w, h)):
    a list of ((x, y), pixel of a, pixel of b), at most 20 of them."""
    if a.size != b.size:
        raise Failure(f"images of different sizes {a.size} and {b.size}")
    x0, y0, w, h = box or (0, 0, a.size[0], a.size[1])
    pa, pb = a.load(), b.load()
    found = []
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            if pa[x, y] != pb[x, y]:
                found.append(((x, y), pa[x, y], pb[x, y]))
                if len(found) == 20:
                    return found
    return found


def filled_with(image, box, colour):
    """Whether every pixel of box = (x, y, w, h) has the RGB colour."""
    x0, y0, w, h = box
    region = image.crop((x0, y0, x0 + w, y0 + h))
    colours = region.getcolors(1)
    return colours is not None and colours[0][1] == tuple(colour)
