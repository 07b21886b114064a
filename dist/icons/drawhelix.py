#!/usr/bin/env python3
"""Draws the program's icon: a tilted double helix of coloured rungs on black.

    drawhelix.py > vrillane.svg          the detailed artwork (48 px and up)
    drawhelix.py --small > vrillane-small.svg
                                         fewer, bolder rungs for 16 to 32 px

The SVG files are kept in the tree; render.sh turns them into the PNG sizes.
"""
import math
import sys

SMALL = '--small' in sys.argv[1:]

CENTER = 128.0
TILT = math.radians(-28)          # the axis leans left at the top
RED = (255, 48, 40)               # strand A's atoms
BLUE = (40, 88, 255)              # strand B's atoms
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)

if SMALL:
    RUNGS, STEP, LENGTH, RADIUS, DEPTH, RUNG_WIDTH, ATOM_RADIUS, BACKBONE_WIDTH = 7, 55.0, 184.0, 72.0, 0.20, 15.0, 20.0, 0
    PHASE0, PAD, CORNER = 0.0, 2, 30
else:
    RUNGS, STEP, LENGTH, RADIUS, DEPTH, RUNG_WIDTH, ATOM_RADIUS, BACKBONE_WIDTH = 15, 34.0, 176.0, 56.0, 0.22, 5.5, 9.5, 4.0
    PHASE0, PAD, CORNER = 20.0, 6, 36


def mix(c1, c2, t):
    return tuple(round(a + (b - a) * t) for a, b in zip(c1, c2))


def hexcolor(c):
    return '#%02x%02x%02x' % c


def rung_color(t):
    # Red at the top through purple to blue at the bottom, as the default scheme grades its rungs.
    return (round(255 * (1 - t) + 40 * t), 40, round(40 * (1 - t) + 255 * t))


def place(x, y):
    c, s = math.cos(TILT), math.sin(TILT)
    return CENTER + x * c - y * s, CENTER + x * s + y * c


def strand_point(phase, along):
    """Screen point and depth (1 nearest, -1 farthest) of a strand at this phase."""
    z = math.cos(phase)
    x, y = place(RADIUS * math.sin(phase), along + DEPTH * RADIUS * z)
    return x, y, z


def atom_gradient(name, base, dark):
    light = mix(base, WHITE, 0.6)
    return ('<radialGradient id="%s" cx="0.38" cy="0.34" r="0.7">'
            '<stop offset="0" stop-color="%s"/><stop offset="0.45" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
            '</radialGradient>' % (name, hexcolor(light), hexcolor(base), hexcolor(dark)))


def main():
    defs = [
        atom_gradient('af', RED, mix(RED, BLACK, 0.55)),
        atom_gradient('ak', mix(RED, BLACK, 0.45), mix(RED, BLACK, 0.8)),
        atom_gradient('bf', BLUE, mix(BLUE, BLACK, 0.55)),
        atom_gradient('bk', mix(BLUE, BLACK, 0.45), mix(BLUE, BLACK, 0.8)),
        '<radialGradient id="bg" cx="0.5" cy="0.45" r="0.75"><stop offset="0" stop-color="#16121f"/>'
        '<stop offset="1" stop-color="#000000"/></radialGradient>',
    ]
    shapes = []  # (depth, element): drawn farthest first

    for i in range(RUNGS):
        t = i / (RUNGS - 1)
        along = -LENGTH / 2 + LENGTH * t
        phase = math.radians(PHASE0 + STEP * i)
        a = strand_point(phase, along)
        b = strand_point(phase + math.pi, along)
        near, far = (a, b) if a[2] >= b[2] else (b, a)
        color = rung_color(t)
        # The far half of a rung lies in shadow.
        dim = mix(color, BLACK, 0.55 * abs(a[2] - b[2]) / 2)
        defs.append('<linearGradient id="r%d" gradientUnits="userSpaceOnUse" x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f">'
                    '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
                    % (i, far[0], far[1], near[0], near[1], hexcolor(dim), hexcolor(color)))
        shapes.append((0.0, '<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="url(#r%d)" stroke-width="%.1f" '
                       'stroke-linecap="round"/>' % (a[0], a[1], b[0], b[1], i, RUNG_WIDTH)))
        for strand, (x, y, z) in enumerate((a, b)):
            gradient = ('a', 'b')[strand] + ('f' if z >= 0 else 'k')
            radius = ATOM_RADIUS * (0.82 + 0.22 * z)
            shapes.append((z + 0.001 * strand, '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="url(#%s)"/>'
                           % (x, y, radius, gradient)))

    if BACKBONE_WIDTH:
        # Each strand as short pieces, so the near side of the helix covers the far side.
        pieces = 120
        for offset, base in ((0.0, RED), (math.pi, BLUE)):
            points = []
            for j in range(pieces + 1):
                t = j / pieces
                phase = math.radians(PHASE0 + STEP * (RUNGS - 1) * t) + offset
                points.append(strand_point(phase, -LENGTH / 2 + LENGTH * t))
            for (x1, y1, z1), (x2, y2, z2) in zip(points, points[1:]):
                z = (z1 + z2) / 2
                color = mix(base, BLACK, 0.25 + 0.45 * (1 - (z + 1) / 2))
                shapes.append((z - 0.05, '<line x1="%.2f" y1="%.2f" x2="%.2f" y2="%.2f" stroke="%s" stroke-width="%.1f" '
                               'stroke-linecap="round"/>' % (x1, y1, x2, y2, hexcolor(color), BACKBONE_WIDTH)))

    shapes.sort(key=lambda shape: shape[0])
    side = 256 - 2 * PAD
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
           '<title>Vrillane</title>',
           '<defs>'] + defs + ['</defs>']
    out.append('<rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="url(#bg)"/>' % (PAD, PAD, side, side, CORNER))
    out.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="%.1f" fill="none" stroke="#3a3448" '
               'stroke-opacity="0.9" stroke-width="3"/>' % (PAD + 1.5, PAD + 1.5, side - 3, side - 3, CORNER - 1.5))
    out += [shape for _, shape in shapes]
    out.append('</svg>')
    print('\n'.join(out))


if __name__ == '__main__':
    main()
