#!/usr/bin/python3
"""Composes the menu and the three exercise screens from the picture data
file the way the game places them, scaled up for looking at.

    /usr/bin/python3 data/art/preview.py data/NUBBO123.SHP OUTDIR [--scale 3]

The 8x8 text uses a small stand-in font of its own, so the screens show
where the game's text lands, not its exact letter shapes.
"""
import argparse
import os

import numpy as np
from PIL import Image

BLOCKS = {  # name: (offset, width, height)
    'BigCatPic': (0, 150, 166), 'MouthRestPic': (24900, 16, 15), 'MouthOpenPic': (25140, 16, 15),
    'MouthWrongPic': (25380, 16, 15), 'DigitCharset': (26388, 20, 190), 'BubblePic': (30188, 66, 52),
    'SmallCatPic': (33620, 16, 18), 'MenuPicOne': (33908, 55, 42), 'MenuPicTwo': (36218, 8, 10),
    'MenuPicThree': (36298, 55, 32), 'GenderPicZero': (38058, 17, 38), 'GenderPicOne': (38704, 17, 38),
    'RangePic': (39350, 17, 38), 'TitlePic': (39996, 172, 29),
}
PALETTE_AT = 25620

FONT = {
    '0': ["..XXXX..", ".XX..XX.", ".XX.XXX.", ".XXX.XX.", ".XX..XX.", ".XX..XX.", "..XXXX..", "........"],
    '1': ["...XX...", "..XXX...", "...XX...", "...XX...", "...XX...", "...XX...", ".XXXXXX.", "........"],
    '2': ["..XXXX..", ".XX..XX.", ".....XX.", "...XXX..", "..XX....", ".XX.....", ".XXXXXX.", "........"],
    '3': ["..XXXX..", ".XX..XX.", ".....XX.", "...XXX..", ".....XX.", ".XX..XX.", "..XXXX..", "........"],
    '4': ["....XX..", "...XXX..", "..X.XX..", ".X..XX..", ".XXXXXX.", "....XX..", "....XX..", "........"],
    '5': [".XXXXXX.", ".XX.....", ".XXXXX..", ".....XX.", ".....XX.", ".XX..XX.", "..XXXX..", "........"],
    '6': ["...XXX..", "..XX....", ".XX.....", ".XXXXX..", ".XX..XX.", ".XX..XX.", "..XXXX..", "........"],
    '7': [".XXXXXX.", ".....XX.", "....XX..", "...XX...", "..XX....", "..XX....", "..XX....", "........"],
    '8': ["..XXXX..", ".XX..XX.", ".XX..XX.", "..XXXX..", ".XX..XX.", ".XX..XX.", "..XXXX..", "........"],
    '9': ["..XXXX..", ".XX..XX.", ".XX..XX.", "..XXXXX.", ".....XX.", "....XX..", "..XXX...", "........"],
    '-': ["........", "........", "........", ".XXXXXX.", "........", "........", "........", "........"],
    ' ': ["........"] * 8,
    'b': [".XX.....", ".XX.....", ".XXXXX..", ".XX..XX.", ".XX..XX.", ".XX..XX.", ".XXXXX..", "........"],
    'y': ["........", "........", ".XX..XX.", ".XX..XX.", "..XXXXX.", ".....XX.", ".XXXXX..", "........"],
    'Q': ["..XXXX..", ".XX..XX.", ".XX..XX.", ".XX..XX.", ".XX.XXX.", ".XX..XX.", "..XXX.XX", "........"],
    'u': ["........", "........", ".XX..XX.", ".XX..XX.", ".XX..XX.", ".XX..XX.", "..XXXXX.", "........"],
    'i': ["...XX...", "........", "..XXX...", "...XX...", "...XX...", "...XX...", "..XXXX..", "........"],
    'm': ["........", "........", ".XX.XX..", ".XXXXXX.", ".XX.X.X.", ".XX.X.X.", ".XX...X.", "........"],
    'r': ["........", "........", ".XX.XX..", ".XXX.XX.", ".XX.....", ".XX.....", ".XX.....", "........"],
    'e': ["........", "........", "..XXXX..", ".XX..XX.", ".XXXXXX.", ".XX.....", "..XXXX..", "........"],
    'l': ["..XXX...", "...XX...", "...XX...", "...XX...", "...XX...", "...XX...", "..XXXX..", "........"],
}


class Screen:
    def __init__(self, data):
        self.data = data
        self.px = np.zeros((200, 320), dtype=np.uint8)

    def pic(self, name):
        off, w, h = BLOCKS[name]
        return np.frombuffer(self.data[off:off + w * h], dtype=np.uint8).reshape(h, w)

    def draw(self, x, y, pic, height=None):
        pic = pic if height is None else pic[:height]
        self.px[y:y + pic.shape[0], x:x + pic.shape[1]] = pic

    def digit(self, x, y, d):
        self.draw(x, y, self.pic('DigitCharset')[19 * d:19 * d + 19])

    def line(self, x1, y1, x2, y2, c):  # only the straight lines the game draws
        self.px[min(y1, y2):max(y1, y2) + 1, min(x1, x2):max(x1, x2) + 1] = c

    def frame(self, x1, y1, x2, y2, c):
        self.line(x1, y1, x2, y1, c)
        self.line(x1, y2, x2, y2, c)
        self.line(x1, y1, x1, y2, c)
        self.line(x2, y1, x2, y2, c)

    def text(self, x, y, s, c):
        for k, ch in enumerate(s):
            for r, row in enumerate(FONT[ch]):
                for b, bit in enumerate(row):
                    if bit == 'X':
                        self.px[y + r, x + 8 * k + b] = c

    def cursor(self, x, y):  # the field's bar under a cell, exclusive-or 254
        self.px[y + 19:y + 21, x:x + 20] ^= 254

    def save(self, path, scale):
        pal = np.frombuffer(self.data[PALETTE_AT:PALETTE_AT + 768], dtype=np.uint8).reshape(256, 3)
        rgb = ((pal.astype(int) * 255 + 31) // 63).astype(np.uint8)[self.px]
        Image.fromarray(rgb, 'RGB').resize((320 * scale, 200 * scale), Image.NEAREST).save(path)


def menu(data, rng, gender):
    s = Screen(data)
    for i in range(6):
        s.frame(i, i, 319 - i, 199 - i, 148 + 2 * i)
    for k, c in enumerate((232, 233, 234)):
        s.frame(59 + 71 * k, 120, 117 + 71 * k, 166, c)
    s.draw(61, 122, s.pic('MenuPicOne'))
    s.draw(151, 134, s.pic('MenuPicTwo'))
    s.draw(203, 124, s.pic('MenuPicThree'))
    x, y, c = 138, 164, 232
    for _ in range(rng):
        s.line(x, y, x, y - 2, c)
        s.px[y, x + 2] = c
        s.line(x, y - 2, x + 2, y - 2, c)
        x, y, c = x + 2, y - 2, c + 1
    for k in range(3):
        s.digit(78 + 71 * k, 170, k + 1)
    s.draw(118, 70, s.pic('GenderPicZero'))
    s.draw(151, 70, s.pic('GenderPicOne'))
    s.draw(184, 70, s.pic('RangePic'))
    s.text(178, 84, '1-', 144)
    s.text(194, 84, str(rng), 144)
    s.frame(116, 66, 136, 109, 235 if gender == 0 else 0)
    s.frame(149, 66, 169, 109, 235 if gender == 1 else 0)
    s.draw(74, 8, s.pic('TitlePic'))
    s.text(116, 41, 'by Quimbrel', 32)
    return s


def exercise_one(data, number, mouth, typed):
    s = Screen(data)
    s.draw(71, 0, s.pic('BigCatPic'))
    s.draw(140, 64, s.pic(mouth))
    s.draw(0, 13, s.pic('BubblePic'))
    s.text(24, 28, str(number), 14)
    field(s, typed, 2 if number >= 10 else 1)
    return s


def field(s, typed, width):
    for k, ch in enumerate(typed):
        s.digit(134 + 20 * k, 174, int(ch))
    if len(typed) < width:
        s.cursor(134 + 20 * len(typed), 174)


def exercise_two(data, rng, climbed, typed):
    s = Screen(data)
    c = 232
    for n in range(1, rng + 1):
        x = 1 + 15 * n
        s.text(x + 2, 200 - 9 * n, str(n), c)  # label right of the riser, under the tread
        s.line(x, 207 - 9 * n, x, 198 - 9 * n, c)
        s.line(x, 198 - 9 * n, x + 15, 198 - 9 * n, c)
        c += 1
    s.draw(15 * climbed, 180 - 9 * climbed, s.pic('SmallCatPic'))
    field(s, typed, 2 if climbed + 1 >= 10 else 1)
    return s


def exercise_three(data, count, mouth, typed):
    s = Screen(data)
    s.draw(170, 80, s.pic('BigCatPic'), height=120)
    s.draw(239, 144, s.pic(mouth))
    for k in range(1, count + 1):
        x, y = 10 + 32 * ((k - 1) % 5), 36 + 32 * ((k - 1) // 5)
        s.draw(x, y, s.pic('SmallCatPic'))
        s.text(x + 5 if k < 10 else x + 2, y + 19, str(k), 231 + k)
    field(s, typed, 2 if count >= 10 else 1)
    return s


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('file')
    ap.add_argument('outdir')
    ap.add_argument('--scale', type=int, default=3)
    a = ap.parse_args()
    data = open(a.file, 'rb').read()
    os.makedirs(a.outdir, exist_ok=True)
    shots = {
        'menu': menu(data, 20, 0),
        'menu-range10-boy': menu(data, 10, 1),
        'exercise-one': exercise_one(data, 17, 'MouthOpenPic', '1'),
        'exercise-one-wrong': exercise_one(data, 8, 'MouthWrongPic', '3'),
        'exercise-two': exercise_two(data, 20, 6, ''),
        'exercise-three': exercise_three(data, 13, 'MouthRestPic', '1'),
        'exercise-three-twenty': exercise_three(data, 20, 'MouthOpenPic', ''),
    }
    for name, s in shots.items():
        s.save(os.path.join(a.outdir, name + '.png'), a.scale)


if __name__ == '__main__':
    main()
