"""The saver's hold on input: while the keyboard grab is held no other client can grab the
keyboard, a window manager's shortcut gets nothing and keys come to the saver; the pointer grab likewise; a window another client maps
later is covered again."""

import os
import select
import subprocess
import sys
from tksession import Session, LineProcess, Failure, main_guard, other_client, filled_with, wait_until, XCLIENT

probe_path = sys.argv[1]
RED = (255, 0, 0)
GRAB_SUCCESS, ALREADY_GRABBED = "0", "1"


HARNESS = os.path.dirname(XCLIENT)


def read_line(proc, timeout=10.0):
    ready, _, _ = select.select([proc.stdout], [], [], timeout)
    if not ready:
        raise Failure("no line from the shortcut client")
    return proc.stdout.readline().strip()


def cursor(s):
    return s.run([sys.executable, os.path.join(HARNESS, "xcursor.py")]).stdout.strip()


def check(cond, what):
    if not cond:
        raise Failure(what)


def test():
    with Session(audio=False) as s:
        p = LineProcess(s, [probe_path])
        p.expect("ready")
        check(other_client(s, "grab-keyboard") == GRAB_SUCCESS, "free keyboard before")
        check(p.ask("depth", "depth") == "depth 24", "the X server's depth")
        p.ask("saver 255 0 0", "saver")
        check(p.ask("grab", "grab") == "grab 1", "keyboard grab taken")
        check(p.ask("capture", "capture") == "capture 1", "pointer grab taken")
        check(other_client(s, "grab-keyboard") == ALREADY_GRABBED, "another client's grab fails")
        check(other_client(s, "grab-pointer") == ALREADY_GRABBED, "pointer held as well")
        # The cursor counter below 0 blanks the cursor on the screen; at 0 it is drawn again.
        s.xdotool("mousemove", "400", "300")
        p.ask("cursor 0", "cursor")
        wait_until("a blank cursor", lambda: cursor(s) == "blank")
        p.ask("cursor 1", "cursor")
        wait_until("a drawn cursor", lambda: cursor(s) == "visible")
        # A window manager's shortcut on "b" gets nothing while the saver runs: the key
        # comes to the saver.
        shortcut = s.spawn([sys.executable, os.path.join(HARNESS, "xshortcut.py"), "b"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check(read_line(shortcut) == "ready", "the shortcut is in place")
        s.xdotool("key", "a")
        check(p.expect("key") == "key 65", "the key came to the saver")
        s.xdotool("key", "b")
        check(p.expect("key") == "key 66", "the shortcut's key came to the saver")

        # A window mapped later by another client is covered again.
        other = s.spawn([sys.executable, XCLIENT, "map", "100", "100", "200", "150"],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        window = int(other.stdout.readline())
        s.wait_for_screen("the saver back over the other window",
                          lambda image: filled_with(image, (100, 100, 200, 150), RED))
        check(s.stacking_order()[0] != window, "the other window is no longer on top")
        check(window in s.stacking_order(), "the other window is still mapped, below")
        other.stdin.close()
        other.wait(timeout=10)

        check(p.ask("ungrab", "grab") == "grab 0", "keyboard grab let go")
        p.ask("release", "ok")
        check(other_client(s, "grab-keyboard") == GRAB_SUCCESS, "free keyboard after")
        s.xdotool("key", "b")
        check(read_line(shortcut) == "got", "the shortcut works again after")
        shortcut.stdin.close()
        check(shortcut.wait(timeout=10) == 0, "the shortcut client ends")
        check(shortcut.stdout.read() == "", "the shortcut got only the press after the saver")
        check(other_client(s, "grab-pointer") == GRAB_SUCCESS, "free pointer after")
        check(p.quit() == 0, "the probe ends cleanly")


main_guard(test)
