"""Another X client for the tests, through Xlib (ctypes):
  grab-keyboard   tries to grab the keyboard; prints the server's answer (0 success,
                  1 already grabbed, ...) and lets go again
  grab-pointer    the same for the pointer
  map X Y W H     maps a plain white window there and keeps it until stdin closes;
                  prints its id once mapped
  create X Y W H  the same window left unmapped (others may map it by its id)
  delete ID       sends the window a WM_DELETE_WINDOW request, as a window manager's close
  destroy ID | unmap ID | moveresize ID X Y W H | reparent ID PARENT
                  does that to another client's window (reparent: to (0, 0) of PARENT, 0 for
                  the root window)
  send-keys ID TEXT
                  sends ID a key press and release for each character of TEXT (letters and
                  digits) and for "Return" given as a whole word, with XSendEvent
  send-click ID   sends ID a press and release of button 1 with XSendEvent
  shape ID KIND   sets an empty shape of KIND (bounding or input) on another client's window
  shaped ID       prints whether the window's bounding region is shaped (1 or 0) and its input
                  region's rectangles as x,y,w,h separated by spaces
  restacks SECONDS
                  counts the top-level windows' changes of place, size or stacking
                  (ConfigureNotify on the root window) for that long; prints the count
  hold-keyboard   grabs the keyboard as soon as it can and holds it until stdin closes; prints
                  "held" once it has it
  race-keyboard   grabs and lets go of the keyboard in a tight loop until stdin closes; prints
                  the server's answer (0 or 1) whenever it changes
"""

import ctypes
import os
import select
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
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XReparentWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int]
x.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint]

xext = ctypes.CDLL("libXext.so.6")
xext.XShapeCombineRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                         ctypes.c_int, ctypes.c_int, ctypes.c_int]
xext.XShapeQueryExtents.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 10
xext.XShapeGetRectangles.restype = ctypes.c_void_p
xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
SHAPE_KINDS = {"bounding": 0, "input": 2}  # ShapeBounding, ShapeInput


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_char * 96)]


class InputEvent(ctypes.Structure):
    """XKeyEvent and XButtonEvent: the same fields, the last one the key code or the button."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("root", ctypes.c_ulong), ("subwindow", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint),
                ("detail", ctypes.c_uint), ("same_screen", ctypes.c_int),
                ("pad", ctypes.c_char * 96)]


x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


def send_input(display, root, window, kind, detail):
    """A press and a release (KeyPress 2, ButtonPress 4) sent to `window`."""
    for event_type, mask in ((kind, 1 << (kind - 2)), (kind + 1, 1 << (kind - 1))):
        event = InputEvent(type=event_type, window=window, root=root, subwindow=0, time=0,
                           x=10, y=10, x_root=10, y_root=10, state=0, detail=detail,
                           same_screen=1)
        x.XSendEvent(display, window, 1, mask, ctypes.byref(event))


def stdin_closed():
    readable, _, _ = select.select([sys.stdin], [], [], 0)
    return bool(readable) and not os.read(sys.stdin.fileno(), 1024)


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
    elif what == "delete":
        window = int(sys.argv[2], 0)
        event = ClientMessage(type=33, window=window, format=32,  # ClientMessage
                              message_type=x.XInternAtom(display, b"WM_PROTOCOLS", 0))
        event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    elif what == "destroy":
        x.XDestroyWindow(display, int(sys.argv[2], 0))
    elif what == "unmap":
        x.XUnmapWindow(display, int(sys.argv[2], 0))
    elif what == "send-keys":
        window = int(sys.argv[2], 0)
        keys = [sys.argv[3]] if sys.argv[3] == "Return" else list(sys.argv[3])
        for key in keys:
            code = x.XKeysymToKeycode(display, x.XStringToKeysym(key.encode()))
            send_input(display, root, window, 2, code)
    elif what == "send-click":
        send_input(display, root, int(sys.argv[2], 0), 4, 1)
    elif what == "reparent":
        parent = int(sys.argv[3], 0) or root
        x.XReparentWindow(display, int(sys.argv[2], 0), parent, 0, 0)
    elif what == "moveresize":
        x.XMoveResizeWindow(display, int(sys.argv[2], 0), *map(int, sys.argv[3:7]))
    elif what == "shape":
        # ShapeSet, Unsorted: no rectangles at all.
        xext.XShapeCombineRectangles(display, int(sys.argv[2], 0), SHAPE_KINDS[sys.argv[3]], 0,
                                     0, None, 0, 0, 0)
    elif what == "shaped":
        window = int(sys.argv[2], 0)
        flags = [ctypes.c_int() for _ in range(10)]
        xext.XShapeQueryExtents(display, window, *[ctypes.byref(f) for f in flags])
        count, ordering = ctypes.c_int(), ctypes.c_int()
        rects = xext.XShapeGetRectangles(display, window, SHAPE_KINDS["input"],
                                         ctypes.byref(count), ctypes.byref(ordering))
        found = ctypes.cast(rects, ctypes.POINTER(XRectangle)) if rects else []
        print(flags[0].value, *(f"{r.x},{r.y},{r.width},{r.height}"
                                for r in (found[i] for i in range(count.value))))
    elif what == "restacks":
        import time
        x.XSelectInput(display, root, 1 << 19)  # SubstructureNotifyMask
        x.XSync(display, 0)
        event = (ctypes.c_long * 24)()
        count, end = 0, time.monotonic() + float(sys.argv[2])
        while time.monotonic() < end:
            while x.XPending(display):
                x.XNextEvent(display, event)
                count += ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == 22  # Configure
            select.select([x.XConnectionNumber(display)], [], [], max(0, end - time.monotonic()))
        print(count)
    elif what == "hold-keyboard":
        while x.XGrabKeyboard(display, root, 0, 1, 1, 0) != 0:
            if stdin_closed():
                return
        x.XSync(display, 0)
        print("held", flush=True)
        sys.stdin.read()
        x.XUngrabKeyboard(display, 0)
    elif what == "race-keyboard":
        last = None
        while True:
            for _ in range(50):
                result = x.XGrabKeyboard(display, root, 0, 1, 1, 0)
                if result == 0:
                    x.XUngrabKeyboard(display, 0)
                    x.XSync(display, 0)
                if result != last:
                    print(result, flush=True)
                    last = result
            if stdin_closed():
                break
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
