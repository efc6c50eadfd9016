"""A window manager's shortcut: a passive grab of the key named on the command line (with
any modifiers) on the root window. Prints "ready" once the grab is in place and "got" for
every press it receives, until its standard input closes."""

import ctypes
import os
import select
import sys

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                       ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]

ANY_MODIFIER, GRAB_MODE_ASYNC, KEY_PRESS = 1 << 15, 1, 2

display = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(display)
keycode = x.XKeysymToKeycode(display, x.XStringToKeysym(sys.argv[1].encode()))
x.XGrabKey(display, keycode, ANY_MODIFIER, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
x.XSync(display, 0)
print("ready", flush=True)

event = ctypes.create_string_buffer(192)  # an XEvent
fd = x.XConnectionNumber(display)
while True:
    while x.XPending(display):
        x.XNextEvent(display, event)
        if ctypes.c_int.from_buffer(event).value == KEY_PRESS:
            print("got", flush=True)
    readable, _, _ = select.select([fd, sys.stdin], [], [])
    if sys.stdin in readable and not os.read(sys.stdin.fileno(), 1024):
        break
