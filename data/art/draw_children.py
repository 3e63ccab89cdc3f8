#!/usr/bin/python3
"""Draws the children's pictures: one animal for each child who plays.

Ten animal faces, 40 x 40, drawn like the game's own pictures (shapes eight
times larger, a dark outline, averaged down and matched to the game palette in
palette.txt, which they never change). Writes children/<animal>.png for the
page and children/children.inc, the same pixels and the palette as C++
initialisers, for the desktop program, which builds them in.

    /usr/bin/python3 data/art/draw_children.py [--out DIR]

Needs python3-pil and python3-numpy.
"""
import argparse
import os

import numpy as np

from draw_art import Pic, arc, mirror, quantize, save_png, OUTLINE, PUPIL, WHITE, PINK, PINK_LIGHT

W = H = 40
CX = 20  # the middle line of every face

# The animals in the order the pickers offer them: this order is the pictures' numbers in the
# children file, so a new animal goes at the end.
ANIMALS = ['owl', 'fox', 'bear', 'rabbit', 'frog', 'duck', 'pig', 'mouse', 'lion', 'elephant']


def outlined(p, masks, fill, line=1.1):
    """Paints the union of `masks` (functions of grow) with an outline round it."""
    p.paint(np.maximum.reduce([m(line) for m in masks]), OUTLINE)
    p.paint(np.maximum.reduce([m(0.0) for m in masks]), fill)


def eyes(p, y, apart, r=3.6, iris=None, white=True):
    for ex in (CX - apart, CX + apart):
        if white:
            p.paint(p.ellipse(ex, y, r, r * 1.1, grow=0.8), OUTLINE)
            p.paint(p.ellipse(ex, y, r, r * 1.1), WHITE)
        if iris is not None:
            p.paint(p.ellipse(ex, y + 0.4, r * 0.72, r * 0.8), iris)
        p.paint(p.ellipse(ex, y + 0.6, r * 0.45, r * 0.55), PUPIL)
        p.paint(p.ellipse(ex + r * 0.3, y - r * 0.35, r * 0.22, r * 0.22), WHITE)


def smile(p, y, w=3.0, line=0.9):
    p.paint(p.stroke(arc(CX - w / 2, y, w / 2, w / 2, 10, 170, 16), line), OUTLINE)
    p.paint(p.stroke(arc(CX + w / 2, y, w / 2, w / 2, 10, 170, 16), line), OUTLINE)


def blush(p, y, apart, colour=PINK):
    for bx in (CX - apart, CX + apart):
        p.paint(p.ellipse(bx, y, 2.6, 1.5) * 0.6, colour)


def draw_owl():
    p = Pic(W, H)
    brown, light, cream = (150, 96, 52), (196, 136, 80), (250, 232, 196)
    tuft = [(7, 14), (6, 3), (16, 9)]
    outlined(p, [lambda g: p.ellipse(CX, 23, 15, 15, grow=g), lambda g: p.poly(tuft, grow=g),
                 lambda g: p.poly(mirror(tuft, CX), grow=g)], p.vgrad(light, brown, 4, 38))
    # Feathered chest below the face disc.
    for x, y in ((CX - 5, 33), (CX, 35), (CX + 5, 33)):
        p.paint(p.stroke(arc(x, y, 2.5, 2, 10, 170, 10), 0.8), OUTLINE)
    for ex in (CX - 6.5, CX + 6.5):
        p.paint(p.ellipse(ex, 19, 7, 7, grow=0.8), OUTLINE)
        p.paint(p.ellipse(ex, 19, 7, 7), cream)
    eyes(p, 19, 6.5, r=4.2, iris=(250, 190, 40), white=False)
    beak = [(CX - 2.5, 23), (CX + 2.5, 23), (CX, 28.5)]
    p.paint(p.poly(beak, grow=0.8), OUTLINE)
    p.paint(p.poly(beak), (252, 170, 40))
    return p.small()


def draw_fox():
    p = Pic(W, H)
    orange, deep = (246, 140, 50), (214, 100, 36)
    ear = [(6, 18), (8, 2), (18, 11)]
    head = [(3, 19), (CX, 37), (37, 19), (32, 10), (8, 10)]
    outlined(p, [lambda g: p.poly(ear, grow=g), lambda g: p.poly(mirror(ear, CX), grow=g),
                 lambda g: p.poly(head, grow=g + 1.5)], p.vgrad(orange, deep, 4, 36))
    p.paint(p.poly([(9, 14), (9.5, 6), (15, 11)]), (70, 40, 30))
    p.paint(p.poly(mirror([(9, 14), (9.5, 6), (15, 11)], CX)), (70, 40, 30))
    # White cheeks down to the chin.
    p.paint(np.maximum(p.poly([(4, 20), (CX, 36), (CX - 1, 24), (11, 21)]),
                       p.poly(mirror([(4, 20), (CX, 36), (CX - 1, 24), (11, 21)], CX))), (255, 246, 232))
    eyes(p, 20, 6, r=2.8, iris=(120, 70, 30))
    p.paint(p.ellipse(CX, 31.5, 2.4, 1.8, grow=0.5), PUPIL)
    smile(p, 33.5, 2.6)
    return p.small()


def draw_bear():
    p = Pic(W, H)
    fur, dark, snout = (168, 104, 60), (128, 74, 42), (234, 196, 146)
    outlined(p, [lambda g: p.ellipse(8, 9, 6, 6, grow=g), lambda g: p.ellipse(32, 9, 6, 6, grow=g),
                 lambda g: p.ellipse(CX, 22, 16, 15, grow=g)], p.vgrad(fur, dark, 4, 38))
    for x in (8, 32):
        p.paint(p.ellipse(x, 9, 3.2, 3.2), (226, 150, 120))
    p.paint(p.ellipse(CX, 28, 7.5, 6, grow=0.8), OUTLINE)
    p.paint(p.ellipse(CX, 28, 7.5, 6), snout)
    eyes(p, 19, 6.5, r=2.2, white=False)
    p.paint(p.ellipse(CX, 25.5, 3, 2.1), PUPIL)
    p.paint(p.stroke([(CX, 27), (CX, 29.5)], 0.9), OUTLINE)
    smile(p, 29.5, 3.2)
    blush(p, 26, 11)
    return p.small()


def draw_rabbit():
    p = Pic(W, H)
    fur, shade = (246, 246, 250), (206, 210, 226)
    outlined(p, [lambda g: p.ellipse(13, 10, 4, 10, grow=g), lambda g: p.ellipse(27, 10, 4, 10, grow=g),
                 lambda g: p.ellipse(CX, 27, 14, 12, grow=g)], p.vgrad(fur, shade, 2, 39))
    for x in (13, 27):
        p.paint(p.ellipse(x, 10, 2, 7.5), p.vgrad(PINK, PINK_LIGHT, 3, 17))
    eyes(p, 25, 6, r=2.4, iris=(60, 120, 200))
    p.paint(p.poly([(CX - 1.6, 29.5), (CX + 1.6, 29.5), (CX, 31.2)], grow=0.5), PINK)
    smile(p, 31.5, 2.8)
    p.paint(p.poly([(CX - 1.6, 32.8), (CX + 1.6, 32.8), (CX + 1.4, 35.5), (CX - 1.4, 35.5)], grow=0.4), WHITE)
    p.paint(p.stroke([(CX, 33), (CX, 35.5)], 0.5), OUTLINE)
    blush(p, 30, 9.5)
    return p.small()


def draw_frog():
    p = Pic(W, H)
    green, deep, belly = (110, 196, 70), (56, 140, 52), (200, 232, 130)
    outlined(p, [lambda g: p.ellipse(11, 13, 6.5, 6.5, grow=g), lambda g: p.ellipse(29, 13, 6.5, 6.5, grow=g),
                 lambda g: p.ellipse(CX, 26, 17, 11, grow=g)], p.vgrad(green, deep, 6, 38))
    p.paint(p.ellipse(CX, 31, 10, 4.5), belly)
    for ex in (11, 29):
        p.paint(p.ellipse(ex, 13, 4.5, 4.5), WHITE)
        p.paint(p.ellipse(ex, 13.8, 2.4, 3), PUPIL)
        p.paint(p.ellipse(ex + 1.3, 11.8, 1, 1), WHITE)
    p.paint(p.stroke(arc(CX, 23, 10, 5, 15, 165, 24), 1.0), OUTLINE)
    blush(p, 25, 12.5)
    for nx in (CX - 2, CX + 2):
        p.paint(p.ellipse(nx, 20.5, 0.7, 0.6), OUTLINE)
    return p.small()


def draw_duck():
    p = Pic(W, H)
    yellow, shade, bill = (255, 226, 70), (236, 176, 40), (252, 140, 36)
    tuft = [(CX - 3, 8), (CX - 1, 1), (CX + 1, 6), (CX + 5, 2), (CX + 4, 9)]
    outlined(p, [lambda g: p.poly(tuft, grow=g), lambda g: p.ellipse(CX, 21, 15, 15, grow=g)],
             p.vgrad(yellow, shade, 5, 37))
    eyes(p, 18, 6.5, r=2.4, white=False)
    for ex in (CX - 6.5, CX + 6.5):
        p.paint(p.ellipse(ex + 0.8, 17.2, 0.8, 0.8), WHITE)
    outlined(p, [lambda g: p.ellipse(CX, 27, 8, 3.6, grow=g)], p.vgrad(bill, (226, 104, 30), 24, 31), 0.9)
    p.paint(p.stroke([(CX - 7, 27.2), (CX + 7, 27.2)], 0.7), OUTLINE)
    p.paint(p.ellipse(CX - 2, 25.3, 0.6, 0.5), OUTLINE)
    p.paint(p.ellipse(CX + 2, 25.3, 0.6, 0.5), OUTLINE)
    blush(p, 23, 11, (250, 150, 120))
    return p.small()


def draw_pig():
    p = Pic(W, H)
    pink, shade, snout = (250, 176, 190), (232, 130, 150), (240, 120, 146)
    ear = [(5, 16), (6, 4), (15, 9)]
    outlined(p, [lambda g: p.poly(ear, grow=g + 0.8), lambda g: p.poly(mirror(ear, CX), grow=g + 0.8),
                 lambda g: p.ellipse(CX, 23, 16, 14, grow=g)], p.vgrad(pink, shade, 4, 38))
    p.paint(p.poly([(7.5, 13), (8, 7), (12.5, 10)]), snout)
    p.paint(p.poly(mirror([(7.5, 13), (8, 7), (12.5, 10)], CX)), snout)
    eyes(p, 19, 6.5, r=2.1, white=False)
    p.paint(p.ellipse(CX, 27, 6, 4.2, grow=0.8), OUTLINE)
    p.paint(p.ellipse(CX, 27, 6, 4.2), snout)
    for nx in (CX - 2.2, CX + 2.2):
        p.paint(p.ellipse(nx, 27, 1, 1.5), (150, 50, 80))
    smile(p, 32.5, 3)
    blush(p, 25, 11.5, (236, 100, 130))
    return p.small()


def draw_mouse():
    p = Pic(W, H)
    grey, shade = (186, 186, 200), (136, 138, 156)
    outlined(p, [lambda g: p.ellipse(9, 12, 8, 8, grow=g), lambda g: p.ellipse(31, 12, 8, 8, grow=g),
                 lambda g: p.ellipse(CX, 25, 12, 12, grow=g),
                 lambda g: p.poly([(8, 24), (CX, 38), (32, 24)], grow=g + 1)], p.vgrad(grey, shade, 4, 38))
    for x in (9, 31):
        p.paint(p.ellipse(x, 12, 5, 5), p.vgrad(PINK_LIGHT, PINK, 7, 17))
    eyes(p, 24, 5, r=2.2, white=False)
    for ex in (CX - 5, CX + 5):
        p.paint(p.ellipse(ex + 0.7, 23.3, 0.7, 0.7), WHITE)
    p.paint(p.ellipse(CX, 33.5, 2, 1.6, grow=0.5), PINK)
    for side in (-1, 1):
        for dy in (-1, 1.2):
            p.paint(p.stroke([(CX + side * 4, 33 + dy), (CX + side * 11, 32 + dy * 2)], 0.5), OUTLINE)
    return p.small()


def draw_lion():
    p = Pic(W, H)
    mane, mane_dark, fur = (222, 120, 40), (176, 80, 30), (252, 200, 90)
    petals = [lambda g, a=a: p.ellipse(CX + 13 * np.cos(np.radians(a)), 21 + 13 * np.sin(np.radians(a)),
                                        6.5, 6.5, grow=g) for a in range(0, 360, 30)]
    outlined(p, petals + [lambda g: p.ellipse(CX, 21, 14, 14, grow=g)], p.vgrad(mane, mane_dark, 2, 40))
    for x in (11, 29):
        outlined(p, [lambda g, x=x: p.ellipse(x, 11.5, 3.2, 3.2, grow=g)], fur, 0.8)
    outlined(p, [lambda g: p.ellipse(CX, 22, 11, 11, grow=g)], p.vgrad(fur, (240, 170, 70), 11, 33), 0.9)
    p.paint(p.ellipse(CX, 27, 6, 4), (255, 236, 190))
    eyes(p, 19.5, 4.5, r=2, white=False)
    for ex in (CX - 4.5, CX + 4.5):
        p.paint(p.ellipse(ex + 0.6, 18.8, 0.6, 0.6), WHITE)
    p.paint(p.poly([(CX - 2.2, 24), (CX + 2.2, 24), (CX, 26.2)], grow=0.5), (120, 60, 40))
    smile(p, 27, 3)
    return p.small()


def draw_elephant():
    p = Pic(W, H)
    grey, shade = (150, 160, 196), (110, 118, 160)
    outlined(p, [lambda g: p.ellipse(7, 19, 7, 10, grow=g), lambda g: p.ellipse(33, 19, 7, 10, grow=g)],
             p.vgrad(grey, shade, 8, 30))
    for x in (7, 33):
        p.paint(p.ellipse(x, 19, 4, 7), (226, 160, 180))
    trunk = [(CX, 24), (CX, 31), (CX + 1.5, 35), (CX + 5, 36)]
    outlined(p, [lambda g: p.ellipse(CX, 18, 12, 12, grow=g), lambda g: p.stroke(trunk, 6 + 2 * g)],
             p.vgrad(grey, shade, 6, 38))
    for y in (29, 32):
        p.paint(p.stroke([(CX - 2.4, y), (CX + 2.4, y + 0.3)], 0.5) * p.stroke(trunk, 6), OUTLINE)
    eyes(p, 17, 5, r=2, white=False)
    for ex in (CX - 5, CX + 5):
        p.paint(p.ellipse(ex + 0.6, 16.3, 0.6, 0.6), WHITE)
    blush(p, 22, 7.5)
    return p.small()


DRAW = {'owl': draw_owl, 'fox': draw_fox, 'bear': draw_bear, 'rabbit': draw_rabbit, 'frog': draw_frog,
        'duck': draw_duck, 'pig': draw_pig, 'mouse': draw_mouse, 'lion': draw_lion, 'elephant': draw_elephant}


def read_palette(path):
    palette = [None] * 256
    with open(path) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            i, r, g, b = (int(v) for v in line.split())
            palette[i] = (r, g, b)
    assert all(c is not None for c in palette), 'palette.txt lacks entries'
    return palette


def write_inc(path, indexed, palette):
    with open(path, 'w') as f:
        f.write('// Written by data/art/draw_children.py from the pictures beside it: do not edit.\n')
        f.write('// The game palette (6-bit red, green, blue), then each animal as %d x %d indices.\n' % (W, H))
        f.write('#define NUBBO_CHILD_PICTURE_SIZE %d\n' % W)
        f.write('#define NUBBO_CHILD_PALETTE \\\n')
        for i in range(0, 256, 8):
            f.write('  ' + ' '.join('%d,%d,%d,' % c for c in palette[i:i + 8]) + ' \\\n')
        f.write('\n#define NUBBO_CHILD_ANIMALS \\\n')
        for name in ANIMALS:
            f.write('  {"%s", { \\\n' % name)
            for row in indexed[name]:
                f.write('    ' + ','.join(str(v) for v in row) + ', \\\n')
            f.write('  }}, \\\n')
        f.write('\n')


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument('--out', default=os.path.join(here, 'children'))
    args = ap.parse_args()
    palette = read_palette(os.path.join(here, 'palette.txt'))
    indexed = {name: quantize(DRAW[name](), palette) for name in ANIMALS}
    os.makedirs(args.out, exist_ok=True)
    for name in ANIMALS:
        save_png(os.path.join(args.out, name + '.png'), indexed[name], palette)
    write_inc(os.path.join(args.out, 'children.inc'), indexed, palette)


if __name__ == '__main__':
    main()
