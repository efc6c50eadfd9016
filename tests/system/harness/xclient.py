"""Another X client for the tests, through Xlib (ctypes):
  grab-keyboard   tries to grab the keyboard; prints the server's answer (0 success,
                  1 already grabbed, ...) and lets go again
  grab-pointer    the same for the pointer
  map X Y W H     maps a plain white window there and keeps it until stdin closes;
                  prints its id once mapped
  create X Y W H  the same window left unmapped (others may map it by its id)
"""

import ctypes
import sys

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_int, ctypes.c_ulong]
x.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_int, ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong,
                           ctypes.c_ulong]
x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                  ctypes.c_ulong]
x.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


def main():
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    root = x.XDefaultRootWindow(display)
    what = sys.argv[1]
    if what == "grab-keyboard":
        result = x.XGrabKeyboard(display, root, 0, 1, 1, 0)
        print(result)
        x.XUngrabKeyboard(display, 0)
    elif what == "grab-pointer":
        result = x.XGrabPointer(display, root, 0, 0, 1, 1, 0, 0, 0)
        print(result)
        x.XUngrabPointer(display, 0)
    elif what in ("map", "create"):
        left, top, width, height = map(int, sys.argv[2:6])
        w = x.XCreateSimpleWindow(display, root, left, top, width, height, 0, 0, 0xFFFFFF)
        if what == "map":
            x.XMapRaised(display, w)
        x.XSync(display, 0)
        print(w, flush=True)
        sys.stdin.read()
    x.XSync(display, 0)


main()
