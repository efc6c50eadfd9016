"""Prints whether the pointer's cursor on the screen now is blank ("blank") or drawn
("visible"), as the X server shows it (XFixes)."""

import ctypes


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


x = ctypes.CDLL("libX11.so.6")
xfixes = ctypes.CDLL("libXfixes.so.3")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XFree.argtypes = [ctypes.c_void_p]
xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]

display = x.XOpenDisplay(None)
image = xfixes.XFixesGetCursorImage(display).contents
count = image.width * image.height
# Each pixel is ARGB in the low 32 bits: blank when no pixel has any alpha.
drawn = any((image.pixels[i] >> 24) & 0xFF for i in range(count))
print("visible" if drawn else "blank")
