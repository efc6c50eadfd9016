"""The slideshow's screens drawn here from the frame layout and the fit rule, for any size, and
the configuration files that make a run show them. The pictures are the fixtures of
tests/fixtures/saver."""

import os

from PIL import Image, ImageChops, ImageDraw

from tksession import Failure, wait_until

BACKGROUND = 0x00402010  # taustavari, 0x00BBGGRR
BACKGROUND_RGB = (0x10, 0x20, 0x40)
RED, BLUE, GREEN = (255, 0, 0), (0, 0, 255), (0, 192, 0)
YELLOW, CYAN = (255, 255, 0), (0, 255, 255)

# name -> (width, height, colour of source pixel (x, y))
PICTURES = {
    "wide-2000x1000.bmp": (2000, 1000, lambda x, y: RED if x < 1000 else BLUE),
    "green-100x100.bmp": (100, 100, lambda x, y: GREEN),
    "yellow-120x80.bmp": (120, 80, lambda x, y: YELLOW),
    "cyan-120x80.bmp": (120, 80, lambda x, y: CYAN),
}


def frame_layout(size):
    """The centre, top-left, top-right, bottom-left and bottom-right frames of a W x H window as
    (left, top, width, height): a third of the width in the middle, the rest in halves."""
    w, h = size
    centre_width = w // 3
    centre_left = (w - centre_width) // 2
    right_left = centre_left + centre_width
    half = h // 2
    return [(centre_left, 0, centre_width, h), (0, 0, centre_left, half),
            (right_left, 0, w - right_left, half), (0, half, centre_left, half),
            (right_left, half, w - right_left, half)]


def fitted(pw, ph, fw, fh):
    """The picture's place in a frame: shrunk keeping its aspect ratio, never enlarged, centred."""
    if pw <= fw and ph <= fh:
        w, h = pw, ph
    elif pw / ph <= fw / fh:
        h, w = fh, int(fh * pw / ph)
    else:
        w, h = fw, int(fw / (pw / ph))
    return ((fw - w) // 2 if w < fw else 0), ((fh - h) // 2 if h < fh else 0), w, h


def area_columns(columns, t):
    """The colours of `columns` brought down to `t` columns, each the average of the area it
    covers, truncated, in the integer steps of the picture library's area reduction."""
    s = len(columns)
    if s == t:
        return list(columns)
    out = []
    for u in range(t):
        x0, x1 = s * u // t, s * (u + 1) // t
        if s * (u + 1) % t == 0:
            x1 -= 1
        if x0 == x1:
            taps = [(x0, s)]
        else:
            taps = [(x0, t * (x0 + 1) - s * u)] + [(i, t) for i in range(x0 + 1, x1)] + \
                   [(x1, s * (u + 1) - t * x1)]
        out.append(tuple(sum(columns[i][c] * w for i, w in taps) // s for c in range(3)))
    return out


def nearest_columns(columns, t):
    """Nearest pixel: target column x shows the source column under its centre."""
    s = len(columns)
    return [columns[((2 * x + 1) * s) // (2 * t)] for x in range(t)]


def expected_screen(size, frames, pictures=PICTURES):
    """The window with each (frame, picture name or None) drawn over the background. The first
    frame is the centre: a picture larger than its place there is decoded brought down to that
    place by averaging, and every frame draws that picture into its own place (by averaging when
    smaller, by nearest pixel otherwise). The pictures' colours change along x only."""
    image = Image.new("RGB", size, BACKGROUND_RGB)
    draw = ImageDraw.Draw(image)
    frames = list(frames)
    centre = frames[0][0] if frames else None
    for (fl, ft, fw, fh), name in frames:
        if not name:
            continue
        pw, ph, colour = pictures[name]
        left, top, w, h = fitted(pw, ph, fw, fh)
        if w <= 0 or h <= 0:
            continue
        columns = [colour(x, 0) for x in range(pw)]
        rw, rh = fitted(pw, ph, centre[2], centre[3])[2:]
        if (rw, rh) != (pw, ph):
            columns = area_columns(columns, rw)
        if (w, h) != (rw, rh):
            columns = area_columns(columns, w) if rw > w and rh > h else nearest_columns(columns, w)
        start = 0
        for x in range(1, w + 1):
            if x == w or columns[x] != columns[start]:
                draw.rectangle([fl + left + start, ft + top, fl + left + x - 1, ft + top + h - 1],
                               fill=columns[start])
                start = x
    return image


def rotation_states(size, names, pictures=PICTURES):
    """The screens of a rotation once all five frames have pictures (ticks 4, 5 and 6)."""
    n = len(names)
    return [expected_screen(size, zip(frame_layout(size), [names[(t - k) % n] for k in range(5)]),
                            pictures) for t in (4, 5, 6)]


def same(a, b):
    return a.size == b.size and ImageChops.difference(a, b).getbbox() is None


def wait_for_screen(s, candidates, timeout=25.0):
    """Waits until the screen of session `s` is one of the candidates; returns its index. On
    a timeout the last screen and the candidates are saved beside the session's files."""
    last = [None]

    def match():
        shot = last[0] = s.screenshot()
        for i, c in enumerate(candidates):
            if same(shot, c):
                return i + 1
        return None
    try:
        return wait_until("the expected screen", match, timeout) - 1
    except Failure:
        if last[0] is not None:
            last[0].save(os.path.join(s.dir, "last-screen.png"))
            for i, c in enumerate(candidates):
                c.save(os.path.join(s.dir, f"expected-{i}.png"))
        raise


def configure(folder, fixtures, pictures, sounds=(), **settings):
    """Writes tuikel.ini and the two lists into `folder` (the tuikelo configuration folder)."""
    os.makedirs(folder, exist_ok=True)
    settings.setdefault("taustavari", BACKGROUND)
    settings.setdefault("teema", 0)
    with open(os.path.join(folder, "tuikel.ini"), "w") as f:
        f.write("[tuikelo]\n" + "".join(f"{k}={v}\n" for k, v in settings.items()))
    with open(os.path.join(folder, "tuikel.txt"), "wb") as f:
        f.write(b"".join(os.path.join(fixtures, p).encode() + b"\r\n" for p in pictures))
    with open(os.path.join(folder, "tuikel2.txt"), "wb") as f:
        f.write(b"".join(os.path.join(fixtures, p).encode() + b"\r\n" for p in sounds))
