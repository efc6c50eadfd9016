"""The installed program against a real X server.

    install_tests.py TEST BUILD_DIR CMAKE CPACK FIXTURES VERSION

prefix: `cmake --install BUILD_DIR --prefix TMP` puts every file where the program and the
    desktop look for it, and the installed program runs from there: its version, the saver
    (ending on a key), the setup dialog, the password module found beside it (the saver asks
    for a password set by the installed program), the manual pages render.
lintian: the package from `cpack -G DEB` passes lintian (pedantic, experimental and info
    tags shown) with no error and no warning. Skipped only where lintian is not installed.
deb: `cpack -G DEB` makes a package that `apt-get install ./tuikelo_*.deb` installs with its
    dependencies met; the installed /usr/bin/tuikelo tells its version and opens the setup
    dialog; the PAM service /etc/pam.d/tuikelo comes as a conffile; the package is removed
    again. Needs root (skipped otherwise) and no tuikelo
    package installed already.
Every wait polls an observable state up to a timeout.
"""

import gzip
import io
import os
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile

from slideshow import configure
from tksession import SKIP, Failure, Session, main_guard, other_client, wait_until

TEST, BUILD, CMAKE, CPACK, FIXTURES, VERSION = sys.argv[1:7]
SETUP_TITLE = "^Tuikelo 1.0$"
PASSWORD_TITLE = "^Näytönsäästäjän salasana$"
YELLOW, CYAN = (255, 255, 0), (0, 255, 255)

# What an installation holds, relative to its prefix.
INSTALLED = [
    "bin/tuikelo",
    "bin/pgdump",
    "lib/tuikelo/libtuikelo-password.so",
    "lib/tuikelo/tuikelo-pam-check",
    "share/man/man1/tuikelo.1.gz",
    "share/man/man1/pgdump.1.gz",
    "share/doc/tuikelo/copyright",
    "share/doc/tuikelo/changelog.gz",
    "share/doc/tuikelo/README.md",
    "share/applications/tuikelo.desktop",
    "share/icons/hicolor/48x48/apps/tuikelo.png",
    "share/icons/hicolor/128x128/apps/tuikelo.png",
    "share/xscreensaver/config/tuikelo.xml",
    "share/applications/screensavers/tuikelo.desktop",
]


def check(cond, what):
    if not cond:
        raise Failure(what)


def desktop_entry(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                values[key] = value
    return values


def check_files(prefix):
    for name in INSTALLED:
        check(os.path.isfile(os.path.join(prefix, name)), f"{name} installed")
    for name in ("bin/tuikelo", "bin/pgdump", "lib/tuikelo/tuikelo-pam-check"):
        check(os.access(os.path.join(prefix, name), os.X_OK), f"{name} executable")
    mode = os.stat(os.path.join(prefix, "lib/tuikelo/tuikelo-pam-check")).st_mode
    check(not mode & (stat.S_ISUID | stat.S_ISGID), "the PAM helper is neither setuid nor setgid")
    entry = desktop_entry(os.path.join(prefix, "share/applications/tuikelo.desktop"))
    check(entry.get("Exec") == "tuikelo /c", f"the menu entry opens the setup: {entry}")
    check(entry.get("Icon") == "tuikelo", "the menu entry's icon")
    check("DesktopSettings;" in entry.get("Categories", ""), "the menu entry's categories")
    from PIL import Image
    for size in (48, 128):
        with Image.open(os.path.join(
                prefix, f"share/icons/hicolor/{size}x{size}/apps/tuikelo.png")) as icon:
            check(icon.format == "PNG" and icon.size == (size, size), f"a {size} pixel icon")


def check_manual(path, name, words):
    out = subprocess.run(["man", "-l", path], capture_output=True, text=True, timeout=30,
                         env=dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="200"))
    check(out.returncode == 0, f"man -l {name}: {out.stderr}")
    check(out.stderr.strip() == "", f"man -l {name} warns: {out.stderr}")
    text = " ".join(out.stdout.split())
    for word in words:
        check(word in text, f"{name} mentions {word!r}")


def check_version(program):
    """--version answers without a display."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    out = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=30,
                         env=env)
    check(out.returncode == 0 and out.stdout == f"tuikelo {VERSION}\n",
          f"{program} --version: {out.returncode} {out.stdout!r} {out.stderr!r}")


def configure_saver(s):
    """Two small pictures in single-picture mode, one a second, no sound."""
    configure(s.path("config", "tuikelo"), FIXTURES, ["yellow-120x80.bmp", "cyan-120x80.bmp"],
              nopeus=1, yksikuva=1, teema=0, taustavari=0)


def start_saver(s, program):
    configure_saver(s)
    s.xdotool("mousemove", "10", "10")
    proc = s.spawn([program, "/s"], stdout=open(s.path("saver.log"), "a"),
                   stderr=subprocess.STDOUT)
    wait_until("the saver's picture", lambda: s.pixel(400, 300) in (YELLOW, CYAN), timeout=20)
    wait_until("the saver's keyboard grab", lambda: other_client(s, "grab-keyboard") == "1")
    return proc


def run_setup(s, program):
    proc = s.spawn([program, "/c"], stdout=open(s.path("setup.log"), "a"),
                   stderr=subprocess.STDOUT)
    s.wait_for_window(SETUP_TITLE, timeout=20)
    check(proc.poll() is None, "the setup dialog runs")
    proc.terminate()
    proc.wait(timeout=10)


def set_password(s, program, password):
    proc = s.spawn([program, "/a", "0"])
    # The first question: the saver's own password (preselected) rather than the login one.
    choice = s.wait_for_window(PASSWORD_TITLE)
    s.xdotool("windowfocus", "--sync", str(choice))
    s.xdotool("key", "Return")
    dialog = wait_until("the password dialog", lambda: [
        w for w in s.find_windows(PASSWORD_TITLE) if w != choice], timeout=10)[0]
    s.xdotool("windowfocus", "--sync", str(dialog))
    s.xdotool("type", "--delay", "20", password)
    s.xdotool("key", "Tab")
    s.xdotool("type", "--delay", "20", password)
    s.xdotool("key", "Return")
    wait_until("the password change to end", lambda: proc.poll() is not None, timeout=20)
    check(proc.returncode == 0, f"/a ends with code 0, not {proc.returncode}")


def test_prefix():
    prefix = tempfile.mkdtemp(prefix="tuikelo-prefix-")
    try:
        out = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix],
                             capture_output=True, text=True, timeout=120)
        check(out.returncode == 0, f"cmake --install: {out.stdout}{out.stderr}")
        check_files(prefix)
        # Only an installation into /usr puts the PAM service into /etc.
        check(not os.path.exists(os.path.join(prefix, "etc")), "nothing in <prefix>/etc")
        man = os.path.join(prefix, "share/man/man1")
        check_manual(os.path.join(man, "tuikelo.1.gz"), "tuikelo.1",
                     ["tuikelo - photo-slideshow screen saver", "/s", "/c", "/p WINDOW-ID",
                      "/a WINDOW-ID", "-root", "--window-id", "XSCREENSAVER_WINDOW", "--help",
                      "--version", "tuikel.ini", "tuikel.txt", "tuikel2.txt",
                      "screensaver-password", "libtuikelo-password.so"])
        check_manual(os.path.join(man, "pgdump.1.gz"), "pgdump.1",
                     ["pgdump - show what Tuikelo's picture library reads", "--copy",
                      "--palette-kind", "EFOpenError"])

        program = os.path.join(prefix, "bin", "tuikelo")
        check_version(program)
        with Session(audio=False) as s:
            # The saver ends on a key.
            saver = start_saver(s, program)
            s.xdotool("key", "space")
            wait_until("the saver to end on a key", lambda: saver.poll() is not None)
            check(saver.returncode == 0, f"the saver ends with code 0, not {saver.returncode}")

            run_setup(s, program)

            # The password set by the installed program is asked for through the installed
            # module: without it the saver would end at once. The key that wakes the lock is
            # the password's first character.
            set_password(s, program, "kissa1")
            saver = start_saver(s, program)
            s.xdotool("key", "k")
            s.wait_for_window(PASSWORD_TITLE)
            check(saver.poll() is None, "the saver waits for the password")
            s.xdotool("type", "--delay", "20", "issa1")
            s.xdotool("key", "Return")
            wait_until("the saver to end after the password", lambda: saver.poll() is not None)
            check(saver.returncode == 0, f"the saver ends with code 0, not {saver.returncode}")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


def installed(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True,
                         text=True)
    return "install ok installed" in out.stdout


def apt_get(*args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return subprocess.run(["apt-get", "-o", "DPkg::Lock::Timeout=120", "-y", "-q", *args],
                          capture_output=True, text=True, timeout=240, env=env)


def make_package(work):
    """The package of the build, made by cpack in `work`: its path."""
    out = subprocess.run([CPACK, "-G", "DEB", "-B", work, "--config",
                          os.path.join(BUILD, "CPackConfig.cmake")],
                         capture_output=True, text=True, timeout=240)
    check(out.returncode == 0, f"cpack: {out.stdout}{out.stderr}")
    debs = [f for f in os.listdir(work) if f.startswith("tuikelo_") and f.endswith(".deb")]
    check(len(debs) == 1, f"one package: {os.listdir(work)}")
    return os.path.join(work, debs[0])


def test_lintian():
    if not shutil.which("lintian"):
        print("SKIPPED: lintian is not installed")
        sys.exit(SKIP)
    work = tempfile.mkdtemp(prefix="tuikelo-lintian-")
    try:
        deb = make_package(work)
        out = subprocess.run(["lintian", "-EvIL", "+pedantic", "--fail-on", "error,warning",
                              deb], capture_output=True, text=True, timeout=240)
        print(out.stdout, out.stderr)
        check(out.returncode == 0, f"lintian finds errors or warnings: {out.stdout}{out.stderr}")
        # The manual pages are dated.
        listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True,
                                 check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(listing)) as tar:
            for page in ("tuikelo", "pgdump"):
                member = tar.extractfile(f"./usr/share/man/man1/{page}.1.gz")
                first = [line for line in gzip.decompress(member.read()).decode().splitlines()
                         if line.startswith(".TH ")][0]
                check(first.split('"')[1] != "", f"{page}.1 has a date: {first}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_deb():
    if os.geteuid() != 0 or not shutil.which("apt-get"):
        print("SKIPPED: installing a package needs root and apt-get")
        sys.exit(SKIP)
    if installed("tuikelo"):
        print("SKIPPED: a tuikelo package is installed already; it is left alone")
        sys.exit(SKIP)
    work = tempfile.mkdtemp(prefix="tuikelo-deb-")
    try:
        deb = make_package(work)
        fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Depends"],
                                capture_output=True, text=True, check=True).stdout
        check("Package: tuikelo" in fields, fields)
        depends = [d.strip().split()[0] for d in
                   fields.split("Depends:", 1)[1].replace("|", ",").split(",") if d.strip()]
        check(depends and not any(d.endswith("-dev") for d in depends),
              f"run-time dependencies only: {depends}")

        out = apt_get("install", deb)
        try:
            check(out.returncode == 0, f"apt-get install: {out.stdout}{out.stderr}")
            files = subprocess.run(["dpkg", "-L", "tuikelo"], capture_output=True, text=True,
                                   check=True).stdout.split()
            for name in INSTALLED:
                check("/usr/" + name in files, f"/usr/{name} in the package")
            # The PAM service of the login password, a conffile: a local change survives.
            check("/etc/pam.d/tuikelo" in files, "/etc/pam.d/tuikelo in the package")
            conffiles = subprocess.run(["dpkg-query", "-W", "-f=${Conffiles}", "tuikelo"],
                                       capture_output=True, text=True, check=True).stdout
            check(conffiles.split()[:1] == ["/etc/pam.d/tuikelo"], f"conffiles: {conffiles!r}")
            check_files("/usr")
            check_version("/usr/bin/tuikelo")
            with Session(audio=False) as s:
                run_setup(s, "/usr/bin/tuikelo")
        finally:
            removed = apt_get("purge", "tuikelo")
        check(removed.returncode == 0, f"apt-get purge: {removed.stdout}{removed.stderr}")
        check(not installed("tuikelo") and not os.path.exists("/usr/bin/tuikelo") and
              not os.path.exists("/etc/pam.d/tuikelo"), "the package is gone")
    finally:
        shutil.rmtree(work, ignore_errors=True)


main_guard({"prefix": test_prefix, "deb": test_deb, "lintian": test_lintian}[TEST])
