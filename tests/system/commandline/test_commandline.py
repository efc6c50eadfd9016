"""`tuikelo --help`, `-h` and `--version` answer on stdout without a display; without a display
the modes that need one say so in one line on stderr and end with code 1, before the toolkit
could abort."""

import os
import subprocess
import sys
import tempfile

from tksession import Failure, main_guard

TUIKELO = sys.argv[1]


def check(cond, what):
    if not cond:
        raise Failure(what)


def run(args, **env):
    """Runs tuikelo without a display and with a private instance lock."""
    with tempfile.TemporaryDirectory() as runtime:
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        environment.update(XDG_RUNTIME_DIR=runtime, **env)
        return subprocess.run([TUIKELO, *args], env=environment, capture_output=True, text=True,
                              timeout=20)


def unused_display():
    number = 900
    while os.path.exists(f"/tmp/.X11-unix/X{number}"):
        number += 1
    return f":{number}"


def test():
    for option in ("--help", "-h"):
        r = run([option])
        check(r.returncode == 0, f"{option}: exit code {r.returncode}")
        check(r.stderr == "", f"{option}: nothing on stderr: {r.stderr!r}")
        for text in ("/s", "/c", "/p WINDOW-ID", "/a WINDOW-ID", "-root", "-window-id ID",
                     "--window-id ID", "XSCREENSAVER_WINDOW", "0x hex"):
            check(text in r.stdout, f"{option}: the help names {text!r}")
    r = run(["--version"])
    check((r.returncode, r.stdout, r.stderr) == (0, "tuikelo 1.0\n", ""),
          f"--version: {r.returncode} {r.stdout!r} {r.stderr!r}")

    # A hack's window id is read before the display is needed.
    for args in (["-window-id"], ["-window-id", "0"], ["--window-id", "12ab"],
                 ["-window-id", "-1"], ["--window-id", "0x"]):
        r = run(args)
        check((r.returncode, r.stdout, r.stderr) ==
              (1, "", "tuikelo: -window-id needs a window id (decimal, 0x or $ hexadecimal)\n"),
              f"{args}: {r.returncode} {r.stdout!r} {r.stderr!r}")

    display = unused_display()
    for args, env in ((["/s"], {}), ([], {}), (["/c"], {}), (["-s"], {}), (["/p", "0x1234"], {}),
                      (["-root"], {}), (["-root"], {"XSCREENSAVER_WINDOW": "0x1234"}),
                      (["-window-id", "0x1234"], {}), (["--window-id", "$1234"], {})):
        r = run(args, DISPLAY=display, **env)
        check(r.returncode == 1, f"{args}: exit code {r.returncode}")
        check(r.stderr == f"tuikelo: cannot open display '{display}'\n",
              f"{args}: stderr {r.stderr!r}")
        check(r.stdout == "", f"{args}: nothing on stdout")
    r = run(["/s"])
    check((r.returncode, r.stderr) == (1, "tuikelo: cannot open display (DISPLAY is not set)\n"),
          f"no DISPLAY: {r.returncode} {r.stderr!r}")


main_guard(test)
