#!/usr/bin/python3
"""Draws the first versions of the game's pictures and its palette.

This is how the art in this folder was made: shapes drawn eight times larger,
averaged down for soft edges and matched to the palette. The PNGs it writes
are the source of truth from then on; edit them in any paint program that
keeps indexed colour, and rebuild the data file with shptool pack.

    /usr/bin/python3 data/art/draw_art.py [--out DIR]

BigCatHead4x.png is the big cat's head drawn the same way at four times the
size, in true colour with alpha, for the icons larger than the art (shptool
icons); --head-icon writes only that one.

Needs python3-pil and python3-numpy.
"""
import argparse
import colorsys
import math
import os

import numpy as np
from PIL import Image, ImageDraw

S = 8  # supersampling factor

# ---------------------------------------------------------------- palette

def contrast_on_black(c):
    lin = [(v / 63) / 12.92 if v / 63 <= 0.03928 else ((v / 63 + 0.055) / 1.055) ** 2.4 for v in c]
    return (0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2] + 0.05) / 0.05


# Entries the game draws with itself. Pictures never use them, so changing one
# of these never changes a picture by accident.
FIXED = {}
FIXED[0] = (0, 0, 0)          # background and every erase
FIXED[14] = (6, 8, 38)        # the number in the speech bubble: deep navy on white
FIXED[32] = (46, 46, 58)      # the credit line under the title
FIXED[144] = (63, 58, 14)     # the range text, bright yellow
# The six border frames, outermost first: a stepped glow from deep violet to light sky.
for i, c in enumerate([(14, 6, 30), (22, 12, 42), (30, 20, 52), (36, 32, 60), (40, 44, 63), (46, 56, 63)]):
    FIXED[148 + 2 * i] = c
# Twenty step and label colours, a rainbow bright enough to read on black.
for n in range(20):
    hue = (n * 0.9 / 20.0) % 1.0  # red round to violet, stopping short of red again
    light = 0.55
    while True:  # lift the darker hues (the blues) until they read well on black
        r, g, b = colorsys.hls_to_rgb(hue, light, 1.0)
        c = (round(r * 63), round(g * 63), round(b * 63))
        if contrast_on_black(c) >= 5.0:
            break
        light += 0.01
    FIXED[232 + n] = c
FIXED[254] = (56, 63, 63)     # answer field cursor bar, exclusive-or over black

FREE = [i for i in range(256) if i not in FIXED]


def to6(c):
    return tuple(int(round(v * 63 / 255)) for v in c)


def to8(c):
    return tuple((v * 255 + 31) // 63 for v in c)


# ---------------------------------------------------------------- drawing


class Pic:
    """A picture being drawn at s times its size (S unless told), in 8-bit RGB floats, with the
    share of each sample that something was painted on."""

    def __init__(self, w, h, s=S):
        self.w, self.h, self.s = w, h, s
        self.rgb = np.zeros((h * s, w * s, 3))
        self.cover = np.zeros((h * s, w * s))

    def _mask(self, draw_fn):
        im = Image.new('L', (self.w * self.s, self.h * self.s), 0)
        draw_fn(ImageDraw.Draw(im))
        return np.asarray(im, dtype=float) / 255.0

    def ellipse(self, cx, cy, rx, ry, grow=0.0):
        s = self.s
        rx, ry = rx + grow, ry + grow
        return self._mask(lambda d: d.ellipse([(cx - rx) * s, (cy - ry) * s, (cx + rx) * s, (cy + ry) * s], fill=255))

    def poly(self, pts, grow=0.0):
        sp = [(x * self.s, y * self.s) for x, y in pts]

        def fn(d):
            d.polygon(sp, fill=255)
            if grow > 0:
                r = grow * self.s
                d.line(sp + [sp[0]], fill=255, width=int(2 * r), joint='curve')
                for x, y in sp:
                    d.ellipse([x - r, y - r, x + r, y + r], fill=255)
        return self._mask(fn)

    def stroke(self, pts, width):
        sp = [(x * self.s, y * self.s) for x, y in pts]
        r = width * self.s / 2

        def fn(d):
            d.line(sp, fill=255, width=max(1, int(round(2 * r))), joint='curve')
            for x, y in (sp[0], sp[-1]):
                d.ellipse([x - r, y - r, x + r, y + r], fill=255)
        return self._mask(fn)

    def paint(self, mask, colour):
        colour = np.asarray(colour, dtype=float)
        m = mask[..., None]
        self.rgb = self.rgb * (1 - m) + colour * m
        self.cover = self.cover * (1 - mask) + mask

    def vgrad(self, top, bottom, y0, y1):
        """A colour field fading from top at row y0 to bottom at row y1."""
        ys = (np.arange(self.h * self.s) + 0.5) / self.s
        t = np.clip((ys - y0) / (y1 - y0), 0, 1)[:, None, None]
        return np.asarray(top, float) * (1 - t) + np.asarray(bottom, float) * t * np.ones((1, self.w * self.s, 1))

    def small(self, detail=1):
        """The picture at `detail` times its size, each pixel the mean of the samples it holds."""
        b = self.s // detail
        return self.rgb.reshape(self.h * detail, b, self.w * detail, b, 3).mean(axis=(1, 3))

    def small_rgba(self, detail=1):
        """As small(), with the painted share as alpha and the colour of the painted part alone
        (the unpainted background is black, so it only darkens the mean)."""
        b = self.s // detail
        cover = self.cover.reshape(self.h * detail, b, self.w * detail, b).mean(axis=(1, 3))
        rgb = self.small(detail) / np.maximum(cover, 1e-6)[..., None]
        return np.dstack([rgb.clip(0, 255), cover[..., None] * 255])


def arc(cx, cy, rx, ry, a0, a1, n=40):
    """Points on an ellipse; angles in degrees, 0 to the right, 90 downwards."""
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def mirror(pts, axis):
    return [(2 * axis - x, y) for x, y in pts]


# ---------------------------------------------------------------- colours

OUTLINE = (74, 38, 22)
FUR = (244, 150, 56)
FUR_LIGHT = (255, 190, 96)
FUR_SHADE = (214, 112, 38)
STRIPE = (196, 92, 30)
CREAM = (255, 242, 220)
CREAM_SHADE = (240, 214, 182)
PINK = (246, 138, 160)
PINK_LIGHT = (255, 184, 198)
IRIS = (96, 196, 84)
IRIS_DARK = (42, 128, 52)
PUPIL = (28, 22, 34)
WHITE = (255, 255, 255)
MOUTH_IN = (128, 30, 46)
TONGUE = (240, 104, 128)
BUBBLE = (255, 255, 255)
BUBBLE_SHADE = (214, 226, 246)
BUBBLE_LINE = (46, 72, 150)

# ---------------------------------------------------------------- the big cat

MOUTH_X, MOUTH_Y = 69, 64  # where the 16x15 mouth pictures go inside the cat
CX = MOUTH_X + 8           # the face's middle line


# The head icon: the big cat down to its neck, without the tail, drawn at ICON_DETAIL times the
# art's size for the large icons, so they are drawn at their own size instead of enlarged.
NECK_ROW = 98
ICON_DETAIL = 4


def draw_cat(mouth, head_icon=False):
    p = Pic(150, NECK_ROW, s=4 * ICON_DETAIL) if head_icon else Pic(150, 166)
    # Silhouette parts: tail, body, paws, ears, head (back to front).
    tail = [(110, 153), (128, 151), (140, 138), (143, 120), (140, 104), (134, 94)]
    ear_l = [(33, 40), (31, 4), (66, 20)]
    ear_r = mirror(ear_l, CX)
    parts = [] if head_icon else [('stroke', tail, 13)]
    parts += [
        ('ellipse', (CX - 1, 129, 45, 33)),
        ('ellipse', (CX - 19, 153, 14, 9)),
        ('ellipse', (CX + 17, 153, 14, 9)),
        ('poly', ear_l), ('poly', ear_r),
        ('ellipse', (CX, 56, 52, 41)),
        ('poly', [(26, 58), (17, 72), (30, 70), (24, 82), (38, 80)]),   # cheek tufts
        ('poly', mirror([(26, 58), (17, 72), (30, 70), (24, 82), (38, 80)], CX)),
    ]

    def shape(part, grow=0.0):
        kind = part[0]
        if kind == 'stroke':
            return p.stroke(part[1], part[2] + 2 * grow)
        if kind == 'ellipse':
            return p.ellipse(*part[1], grow=grow)
        return p.poly(part[1], grow=grow)

    fur = p.vgrad(FUR_LIGHT, FUR_SHADE, 10, 160)
    for part in parts:
        p.paint(shape(part, 2.0), OUTLINE)
        p.paint(shape(part), fur)
    # Stripes on the tail.
    for t in () if head_icon else (0.32, 0.55, 0.78):
        i = int(t * (len(tail) - 1))
        (x0, y0), (x1, y1) = tail[i], tail[i + 1]
        mx, my = (x0 + x1) / 2, (y0 + y1) / 2
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy)
        nx, ny = -dy / ln * 6, dx / ln * 6
        p.paint(p.stroke([(mx - nx, my - ny), (mx + nx, my + ny)], 3.2) * p.stroke(tail, 13), STRIPE)
    # Belly and body stripes.
    p.paint(p.ellipse(CX - 1, 130, 23, 25), CREAM)
    for side in (-1, 1):
        for k, y in enumerate((112, 124, 136)):
            x0 = CX + side * (44 - k * 1.5)
            p.paint(p.stroke([(x0, y), (x0 - side * 9, y + 3)], 3.2) * p.ellipse(CX - 1, 129, 45, 33), STRIPE)
    # Paws over the body, with toes.
    for px in (CX - 19, CX + 17):
        p.paint(p.ellipse(px, 153, 14, 9, grow=2), OUTLINE)
        p.paint(p.ellipse(px, 153, 14, 9), p.vgrad(CREAM, CREAM_SHADE, 146, 162))
        for tx in (-5, 0, 5):
            p.paint(p.stroke([(px + tx, 157), (px + tx, 161)], 1.5), OUTLINE)
    # The head over the body again, so the chin sits in front.
    head = p.ellipse(CX, 56, 52, 41)
    p.paint(p.ellipse(CX, 56, 52, 41, grow=2), OUTLINE)
    for pts in ([(26, 58), (17, 72), (30, 70), (24, 82), (38, 80)],
                mirror([(26, 58), (17, 72), (30, 70), (24, 82), (38, 80)], CX)):
        p.paint(p.poly(pts, grow=2), OUTLINE)
    for pts in ([(26, 58), (17, 72), (30, 70), (24, 82), (38, 80)],
                mirror([(26, 58), (17, 72), (30, 70), (24, 82), (38, 80)], CX)):
        p.paint(p.poly(pts), fur)
    p.paint(head, fur)
    # Inner ears.
    p.paint(p.poly([(38, 36), (36, 12), (58, 24)]), p.vgrad(PINK, PINK_LIGHT, 12, 36))
    p.paint(p.poly(mirror([(38, 36), (36, 12), (58, 24)], CX)), p.vgrad(PINK, PINK_LIGHT, 12, 36))
    # Forehead stripes.
    for dx, top, bottom in ((-9, 17, 26), (0, 15, 29), (9, 17, 26)):
        p.paint(p.stroke([(CX + dx, top), (CX + dx * 0.8, bottom)], 3.4) * head, STRIPE)
    # Muzzle: two cheek puffs and a chin, all cream.
    muzzle = np.maximum(p.ellipse(CX - 9, 70, 14, 11), p.ellipse(CX + 9, 70, 14, 11))
    muzzle = np.maximum(muzzle, p.ellipse(CX, 77, 10, 8))
    p.paint(muzzle, p.vgrad(CREAM, CREAM_SHADE, 60, 86))
    # Eyes.
    for ex in (CX - 21, CX + 21):
        p.paint(p.ellipse(ex, 44, 11, 13, grow=1.6), OUTLINE)
        p.paint(p.ellipse(ex, 44, 11, 13), WHITE)
        p.paint(p.ellipse(ex + 1, 46, 8.5, 10.5), p.vgrad(IRIS, IRIS_DARK, 36, 56))
        p.paint(p.ellipse(ex + 1, 47, 5, 7.5), PUPIL)
        p.paint(p.ellipse(ex + 4, 42, 2.6, 2.8), WHITE)
        p.paint(p.ellipse(ex - 1.5, 51, 1.3, 1.3), WHITE)
    # Whiskers.
    for side in (-1, 1):
        for dy, tilt in ((0, -4), (4, 0), (8, 4)):
            x0 = CX + side * 17
            p.paint(p.stroke([(x0, 66 + dy), (x0 + side * 22, 64 + dy + tilt)], 1.1), OUTLINE)
    # Nose and the line from it down into the mouth box.
    p.paint(p.poly([(CX - 5.5, 57), (CX + 5.5, 57), (CX, 63)], grow=0.8), OUTLINE)
    p.paint(p.poly([(CX - 5.5, 57), (CX + 5.5, 57), (CX, 63)]), PINK)
    p.paint(p.ellipse(CX - 1.8, 58, 1.4, 0.9), PINK_LIGHT)
    p.paint(p.stroke([(CX, 62), (CX, 66.0)], 1.4), OUTLINE)
    # Blush.
    for bx in (CX - 31, CX + 31):
        p.paint(p.ellipse(bx, 62, 6, 3.5) * 0.55, PINK)

    mouth_fns[mouth](p)
    return p.small_rgba(ICON_DETAIL) if head_icon else p.small()


def mouth_rest(p):
    # A soft "w": two small arcs meeting under the nose.
    p.paint(p.stroke(arc(CX - 3.0, 66.0, 3.0, 3.0, 0, 180), 1.4), OUTLINE)
    p.paint(p.stroke(arc(CX + 3.0, 66.0, 3.0, 3.0, 0, 180), 1.4), OUTLINE)


def mouth_open(p):
    shape = arc(CX, 66.2, 5.4, 9.6, 0, 180)
    p.paint(p.poly(shape, grow=1.0), OUTLINE)
    p.paint(p.poly(shape), MOUTH_IN)
    p.paint(p.ellipse(CX, 74.5, 4.0, 2.6) * p.poly(shape), TONGUE)


def mouth_wrong(p):
    # Lips pressed into a small wobbly frown.
    pts = [(CX - 6, 74.5), (CX - 4.5, 71.5), (CX - 2, 70.5), (CX, 71.5), (CX + 2, 70.5), (CX + 4.5, 71.5),
           (CX + 6, 74.5)]
    p.paint(p.stroke(pts, 1.5), OUTLINE)


mouth_fns = {'rest': mouth_rest, 'open': mouth_open, 'wrong': mouth_wrong}

# ---------------------------------------------------------------- lettering

# Digits and title letters as centre lines in a box 10 wide and 14 high
# (y down); each is a list of strokes drawn with round ends.
GLYPHS = {
    '0': [arc(5, 7, 5, 7, 0, 360, 60)],
    '1': [[(2.2, 3.0), (6, 0), (6, 14)], [(2.5, 14), (9.5, 14)]],
    '2': [arc(5, 4.2, 4.6, 4.2, 190, 380) + [(0.2, 14), (10, 14)]],
    '3': [arc(4.8, 3.6, 4.4, 3.6, 200, 450), arc(4.8, 10.0, 5.0, 4.0, 270, 520)],
    '4': [[(7.5, 14), (7.5, 0), (0, 9.5), (10, 9.5)]],
    '5': [[(9.5, 0), (1.5, 0), (0.9, 6.2)] + arc(5, 9.4, 4.9, 4.6, 218, 500)[:-8]],
    '6': [arc(5.1, 9.6, 4.8, 4.4, 0, 360, 50), arc(9.5, 9.6, 9.4, 9.6, 180, 245)[::-1]],
    '7': [[(0, 0), (10, 0), (3.5, 14)]],
    '8': [arc(5, 3.4, 3.8, 3.4, 0, 360, 50), arc(5, 10.1, 4.8, 3.9, 0, 360, 50)],
    '9': [arc(4.9, 4.4, 4.8, 4.4, 0, 360, 50), arc(0.5, 4.4, 9.4, 9.6, 0, 65)],
    # Title letters: capital height 14, small letters from y 5.
    'N': [[(0, 14), (0, 0), (9, 14), (9, 0)]],
    'u': [[(0, 5), (0, 10)] + arc(4.5, 10, 4.5, 4, 180, 0) + [(9, 5)], [(9, 5), (9, 14)]],
    'b': [[(0, 0), (0, 14)], arc(4.6, 9.5, 4.6, 4.5, 0, 360, 50)],
    'o': [arc(4.8, 9.5, 4.8, 4.5, 0, 360, 50)],
}


def glyph_strokes(ch, x, y, sx, sy):
    return [[(x + px * sx, y + py * sy) for px, py in st] for st in GLYPHS[ch]]


def glyph_mask(p, ch, x, y, sx, sy, width):
    m = np.zeros((p.h * S, p.w * S))
    for st in glyph_strokes(ch, x, y, sx, sy):
        m = np.maximum(m, p.stroke(st, width))
    return m


DIGIT_HUES = [0.0, 0.08, 0.14, 0.30, 0.45, 0.55, 0.63, 0.75, 0.86, 0.93]


def hue_colour(h, l, s=1.0):
    return tuple(255 * v for v in colorsys.hls_to_rgb(h, l, s))


def draw_digits():
    pics = []
    for d in range(10):
        p = Pic(20, 19)
        m = glyph_mask(p, str(d), 4.6, 2.4, 1.08, 1.0, 3.6)
        h = DIGIT_HUES[d]
        lift = 0.08 if 0.5 < h < 0.8 else 0.0
        p.paint(m, p.vgrad(hue_colour(h, 0.72 + lift / 2), hue_colour(h, 0.50 + lift), 1, 17))
        pics.append(p.small())
    return np.concatenate(pics, axis=0)


def draw_title():
    p = Pic(172, 29)
    # "Nubbo" in the cat's own orange, its last letter the cat's round face;
    # "123" in the colours of the digits the child types.
    letters = [('N', 4, 'fur'), ('u', 24.5, 'fur'), ('b', 43, 'fur'), ('b', 62, 'fur'), ('o', 81, 'cat'),
               ('1', 112, 1), ('2', 131, 2), ('3', 151, 3)]
    sy, width, line = 1.5, 5.4, 1.8
    ears = lambda x: [[(x + 0.3, 13), (x + 0.8, 4.2), (x + 6.4, 9.0)],
                      [(x + 12.7, 13), (x + 12.2, 4.2), (x + 6.6, 9.0)]]

    def letter_mask(ch, x, grow):
        return glyph_mask(p, ch, x, 4.5, 1.36 if ch in 'Nubo' else 1.3, sy, width + 2 * grow)

    # A soft shadow under everything, then the outline, then the letters.
    shadow = np.zeros((p.h * S, p.w * S))
    for ch, x, col in letters:
        shadow = np.maximum(shadow, letter_mask(ch, x + 1.2, line))
        if col == 'cat':
            for e in ears(x + 1.2):
                shadow = np.maximum(shadow, p.poly(e, grow=line + 0.5))
    shift = int(1.4 * S)
    shadow = np.vstack([np.zeros((shift, p.w * S)), shadow[:-shift]])
    p.paint(shadow, (44, 18, 60))
    for ch, x, col in letters:
        p.paint(letter_mask(ch, x, line), OUTLINE)
        if col == 'cat':
            for e in ears(x):
                p.paint(p.poly(e, grow=line + 0.5), OUTLINE)
    for ch, x, col in letters:
        if col in ('fur', 'cat'):
            fill = p.vgrad((255, 214, 130), (236, 118, 34), 5, 26)
        else:
            h = DIGIT_HUES[col]
            fill = p.vgrad(hue_colour(h, 0.80), hue_colour(h, 0.48), 5, 26)
        p.paint(letter_mask(ch, x, 0), fill)
        if col == 'cat':
            for e in ears(x):
                p.paint(p.poly(e, grow=0.5), fill)
            p.paint(p.poly([(x + 2.2, 11.5), (x + 2.4, 6.6), (x + 5.3, 9.6)]), PINK)
            p.paint(p.poly([(x + 10.8, 11.5), (x + 10.6, 6.6), (x + 7.7, 9.6)]), PINK)
            cx, cy = x + 1.36 * 4.8, 4.5 + 9.5 * sy
            p.paint(p.ellipse(cx, cy, 4.4, 4.2), CREAM)
            for ex in (cx - 2.1, cx + 2.1):
                p.paint(p.ellipse(ex, cy - 1.2, 0.8, 1.2), PUPIL)
            p.paint(p.poly([(cx - 1.1, cy + 1.0), (cx + 1.1, cy + 1.0), (cx, cy + 2.1)]), PINK)
        # A small shine near the top of each letter.
        band = (np.arange(p.h * S)[:, None] / S < 9.5) & (np.arange(p.h * S)[:, None] / S > 6.0)
        p.paint(letter_mask(ch, x, -1.6) * band * 0.35, WHITE)
    return p.small()


def draw_bubble(p, cx, cy, rx, ry, tail, line=2.0):
    """A speech bubble: an oval with a tail ending at the given point."""
    body = p.ellipse(cx, cy, rx, ry)
    tail_m = p.poly(tail)
    p.paint(np.maximum(p.ellipse(cx, cy, rx, ry, grow=line), p.poly(tail, grow=line)), BUBBLE_LINE)
    fill = p.vgrad(BUBBLE, BUBBLE_SHADE, cy + ry * 0.35, cy + ry + 6)
    p.paint(np.maximum(body, tail_m), fill)


def draw_bubble_pic():
    p = Pic(66, 52)
    # The game writes the number at (24, 15) to (39, 22), in the flat white middle.
    draw_bubble(p, 32.5, 19.5, 29.5, 17, [(44, 30), (55, 27), (63.5, 49.5)])
    return p.small()


def draw_menu_one():
    p = Pic(55, 42)
    draw_bubble(p, 21, 15.5, 19.5, 13.5, [(28, 23), (36, 20), (43, 33)], line=1.6)
    # A big friendly 7 in the bubble.
    m = glyph_mask(p, '7', 16.5, 8.5, 0.85, 1.0, 3.0)
    p.paint(m, p.vgrad(hue_colour(DIGIT_HUES[7], 0.62), hue_colour(DIGIT_HUES[7], 0.42), 8, 22))
    # The cat's head peeking in at the lower right.
    cx, cy = 45.5, 34.5
    ears = [[(cx - 8.5, cy - 1), (cx - 8, cy - 10.5), (cx - 2.5, cy - 6)],
            [(cx + 8.5, cy - 1), (cx + 8, cy - 10.5), (cx + 2.5, cy - 6)]]
    for e in ears:
        p.paint(p.poly(e, grow=1.2), OUTLINE)
    p.paint(p.ellipse(cx, cy, 9, 7, grow=1.2), OUTLINE)
    fur = p.vgrad(FUR_LIGHT, FUR_SHADE, cy - 10, cy + 7)
    for e in ears:
        p.paint(p.poly(e), fur)
    p.paint(p.ellipse(cx, cy, 9, 7), fur)
    p.paint(p.ellipse(cx, cy + 3.5, 4.5, 3), CREAM)
    for ex in (cx - 3.5, cx + 3.5):
        p.paint(p.ellipse(ex, cy - 1, 1.4, 1.9), PUPIL)
    p.paint(p.ellipse(cx, cy + 2, 1.6, 1.0), PINK)
    p.paint(p.ellipse(cx, cy + 4.6, 1.6, 1.3), MOUTH_IN)
    return p.small()


def draw_range_pic():
    # Up and down arrows: the keys that change the range. The middle rows stay
    # black for the range text the game writes over them.
    p = Pic(17, 38)
    up = [(8.5, 0.8), (16.2, 8.5), (11.5, 8.5), (11.5, 12.2), (5.5, 12.2), (5.5, 8.5), (0.8, 8.5)]
    down = [(x, 38 - y) for x, y in up]
    p.paint(p.poly(up), p.vgrad(hue_colour(0.33, 0.75), hue_colour(0.33, 0.45), 1, 12))
    p.paint(p.poly(down), p.vgrad(hue_colour(0.55, 0.50), hue_colour(0.55, 0.72), 26, 37))
    return p.small()


# ---------------------------------------------------------------- pixel art

PIXEL_COLOURS = {
    '.': (0, 0, 0), 'o': OUTLINE, 'f': FUR, 'F': FUR_LIGHT, 'd': FUR_SHADE, 's': STRIPE, 'c': CREAM,
    'p': PINK, 'e': PUPIL, 'w': WHITE, 'n': PINK,
    # children
    'h': (150, 84, 40), 'H': (104, 54, 28), 'k': (255, 214, 178), 'K': (232, 170, 136), 'x': (60, 40, 50),
    'b': (250, 120, 150), 'r': (238, 58, 96), 'D': (250, 96, 140), 'l': (255, 170, 196), 'y': (255, 220, 60),
    'B': (70, 140, 250), 'j': (40, 92, 200), 't': (60, 70, 120), 'T': (40, 46, 86), 'z': (230, 80, 60),
    'm': (200, 60, 70), 'g': (120, 200, 90),
}

SMALL_CAT = [
    "...o.......o....",
    "..ofo.....ofo...",
    "..opfooooofpo...",
    ".ofFFFsFsFFFfo..",
    ".ofFFFFsFFFFfo..",
    ".ofFweFFFweFfo..",
    ".ofFeeFFFeeFfo..",
    ".offFFcncFFffo..",
    "..ofcccocccfo...",
    "...ofcccccfo..f.",
    "...offcccffo.ff.",
    "..offcccccffoff.",
    "..ofdcccccdfosf.",
    "..offcccccffoff.",
    "..offcccccffff..",
    "..ofdcccccdfo...",
    "..occccoccccfo..",
    "...oooo.oooo....",
]

TINY_CAT = [
    "f.....f.",
    "ff...ff.",
    "fFFFFFf.",
    "fefFfef.",
    "fFcncFf.",
    ".fcccf.f",
    ".fcccf.f",
    "ffcccfff",
    "fcc.ccf.",
    "........",
]

GIRL = [
    "......hhhhh......",
    "....hhhhhhhhh....",
    "...hhhhhhhhhhh...",
    "..hhhhhhhhhhhhh..",
    "..hhhhkkkkkhhhh..",
    "rrhhkkkkkkkkkhhrr",
    "rrhkkkkkkkkkkkhrr",
    ".hhkkkekkkekkkhh.",
    "hhhkkkekkkekkkhhh",
    "hh.kkbkkkkkbkk.hh",
    "hh.kkkkmmmkkkk.hh",
    "h...kkkkkkkkk...h",
    "......KkkkK......",
    ".......KkK.......",
    ".....rrrrrrr.....",
    "....DrrrrrrrD....",
    "...kDDDDDDDDDk...",
    "..kkDDlDDDlDDkk..",
    "..kkDDDDDDDDDkk..",
    "..kKDDDDyDDDDKk..",
    "..kk.DDDDDDD.kk..",
    "..k.DDDDDDDDD.k..",
    "....DDDlDDlDDD...",
    "...DDDDDDDDDDDD..",
    "...DDDDDDDDDDDD..",
    "..DDlDDDDDDDDlDD.",
    "..DDDDDDDDDDDDDD.",
    "..lllllllllllll..",
    ".....kk...kk.....",
    ".....kk...kk.....",
    ".....kk...kk.....",
    ".....kk...kk.....",
    ".....ww...ww.....",
    ".....ww...ww.....",
    ".....ww...ww.....",
    "....rrr...rrr....",
    "...rrrr...rrrr...",
    ".................",
]

BOY = [
    ".................",
    ".....hhhhhhh.....",
    "...hhhhhhhhhhh...",
    "..hhhhhhhhhhhhh..",
    "..hhhhhhhhhhhhh..",
    "..hhkhkkkkkhkhh..",
    "..hkkkkkkkkkkkh..",
    "..kkkkekkkekkkk..",
    "..kkkkekkkekkkk..",
    "..Kkkbkkkkkbkkk..",
    "...kkkkmmmkkkk...",
    "....kkkkkkkkk....",
    "......KkkkK......",
    ".......KkK.......",
    "....BBBwwwBBB....",
    "..BBBBBBBBBBBBB..",
    ".BBBBBBBBBBBBBBB.",
    ".BBBjBBBBBBBjBBB.",
    ".BBBjyyyyyyyjBBB.",
    ".BBBjBBBBBBBjBBB.",
    ".kkBjyyyyyyyjBkk.",
    ".kk.jBBBBBBBj.kk.",
    ".kk.jBBBBBBBj.kk.",
    ".K..jBBBBBBBj..K.",
    "....ttttttttt....",
    "....ttttTtttt....",
    "....tttt.tttt....",
    "....tttt.tttt....",
    "....tttt.tttt....",
    "....tttt.tttt....",
    "....tttt.tttt....",
    "....tttT.Tttt....",
    "....tttT.Tttt....",
    "....kkk...kkk....",
    "....www...www....",
    "...zzzz...zzzz...",
    "..zzzzz...zzzzz..",
    ".................",
]


def pixel_pic(rows, width, height):
    assert len(rows) == height, (len(rows), height)
    out = np.zeros((height, width, 3))
    for y, row in enumerate(rows):
        assert len(row) == width, (y, row, len(row))
        for x, ch in enumerate(row):
            out[y, x] = PIXEL_COLOURS[ch]
    return out


def draw_menu_three(small_cat):
    # Three small cats, as many as there are to count in the simplest turn.
    out = np.zeros((32, 55, 3))
    for x, y in ((1, 12), (19, 2), (37, 12)):
        out[y:y + 18, x:x + 16] = small_cat
    return out


# ---------------------------------------------------------------- palette and output


def build_palette(images, exact):
    """Fills the free entries: the exact pixel-art colours first, the rest
    chosen by median cut from all the drawn pictures."""
    exact6 = []
    for c in exact:
        c6 = to6(c)
        if c6 != (0, 0, 0) and c6 not in exact6:
            exact6.append(c6)
    pixels = np.concatenate([im.reshape(-1, 3) for im in images]).round().clip(0, 255).astype(np.uint8)
    lit = pixels[pixels.max(axis=1) > 6]
    strip = Image.fromarray(lit[None, :, :], 'RGB')
    wanted = len(FREE) - len(exact6)
    q = strip.quantize(colors=wanted, method=Image.Quantize.MEDIANCUT, kmeans=3)
    flat = q.getpalette()[:3 * wanted]
    chosen = list(exact6)
    for i in range(0, len(flat), 3):
        c6 = to6(tuple(flat[i:i + 3]))
        if c6 != (0, 0, 0) and c6 not in chosen and c6 not in FIXED.values():
            chosen.append(c6)
    chosen = chosen[:len(FREE)]

    def order(c):
        r, g, b = (v / 63 for v in c)
        h, l, s = colorsys.rgb_to_hls(r, g, b)
        return (s < 0.12, round(h * 12) % 12 if s >= 0.12 else 0, l)
    chosen.sort(key=order)
    while len(chosen) < len(FREE):  # unused entries: a grey ramp
        k = len(chosen)
        chosen.append((k % 64,) * 3)
    palette = dict(FIXED)
    for index, c in zip(FREE, chosen):
        palette[index] = c
    return [palette[i] for i in range(256)]


def quantize(image, palette):
    """Nearest palette entry for each pixel, never one of the fixed entries
    other than black."""
    allowed = [0] + FREE
    cols = np.array([to8(palette[i]) for i in allowed], dtype=float)
    px = image.reshape(-1, 3)
    w = np.array([0.30, 0.59, 0.11]) * 3 + 0.2
    d = (((px[:, None, :] - cols[None, :, :]) ** 2) * w).sum(axis=2)
    idx = np.array(allowed, dtype=np.uint8)[d.argmin(axis=1)]
    return idx.reshape(image.shape[:2])


def save_png(path, indices, palette):
    im = Image.fromarray(indices.astype(np.uint8), 'P')
    flat = []
    for c in palette:
        flat.extend(to8(c))
    im.putpalette(flat)
    im.save(path, optimize=False)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--out', default=os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument('--head-icon', action='store_true',
                    help='write only BigCatHead4x.png, the head for the large icons')
    args = ap.parse_args()

    if args.head_icon:
        rgba = draw_cat('rest', head_icon=True).round().astype(np.uint8)
        os.makedirs(args.out, exist_ok=True)
        Image.fromarray(rgba, 'RGBA').save(os.path.join(args.out, 'BigCatHead4x.png'), optimize=True)
        return

    cats = {m: draw_cat(m) for m in ('rest', 'open', 'wrong')}
    small_cat = pixel_pic(SMALL_CAT, 16, 18)
    pictures = {
        'BigCatPic': cats['rest'],
        'DigitCharset': draw_digits(),
        'BubblePic': draw_bubble_pic(),
        'SmallCatPic': small_cat,
        'MenuPicOne': draw_menu_one(),
        'MenuPicTwo': pixel_pic(TINY_CAT, 8, 10),
        'MenuPicThree': draw_menu_three(small_cat),
        'GenderPicZero': pixel_pic(GIRL, 17, 38),
        'GenderPicOne': pixel_pic(BOY, 17, 38),
        'RangePic': draw_range_pic(),
        'TitlePic': draw_title(),
    }
    palette = build_palette(list(pictures.values()) + [cats['open'], cats['wrong']], PIXEL_COLOURS.values())

    indexed = {name: quantize(im, palette) for name, im in pictures.items()}
    cat_open, cat_wrong = quantize(cats['open'], palette), quantize(cats['wrong'], palette)
    box = (slice(MOUTH_Y, MOUTH_Y + 15), slice(MOUTH_X, MOUTH_X + 16))
    for name, whole in (('open', cat_open), ('wrong', cat_wrong)):
        outside = whole != indexed['BigCatPic']
        outside[box] = False
        # The mouth pictures replace only their box, so every change must stay inside it.
        assert not outside.any(), 'mouth %s reaches outside its box at %s' % (name, np.argwhere(outside)[:4])
        # Its outermost ring must be the fur of the resting face, so no seam shows.
        inner = whole[box] != indexed['BigCatPic'][box]
        assert not (inner[0].any() or inner[-1].any() or inner[:, 0].any() or inner[:, -1].any()), \
            'mouth %s touches the edge of its box:\n%s' % (name, inner.astype(int))
    indexed['MouthRestPic'] = indexed['BigCatPic'][box]
    indexed['MouthOpenPic'] = cat_open[box]
    indexed['MouthWrongPic'] = cat_wrong[box]

    os.makedirs(args.out, exist_ok=True)
    for name, ix in indexed.items():
        save_png(os.path.join(args.out, name + '.png'), ix, palette)
    save_png(os.path.join(args.out, 'PaletteBlock.png'), np.arange(256).reshape(16, 16), palette)
    with open(os.path.join(args.out, 'palette.txt'), 'w') as f:
        f.write('# The game palette: index red green blue, each 0..63 (6-bit).\n')
        for i, c in enumerate(palette):
            f.write('%d %d %d %d\n' % (i, *c))


if __name__ == '__main__':
    main()
