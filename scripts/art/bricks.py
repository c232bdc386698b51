from lib import *
import random

BW, BH = 100, 40
PALETTE = {
    'red': '#ec3b3b', 'orange': '#ff8a1f', 'yellow': '#ffd21f', 'green': '#3fc24a',
    'cyan': '#19c9e0', 'blue': '#2f7bf0', 'purple': '#9a45e0', 'pink': '#f2479c',
}
NEUTRAL = '#b3b9c3'

BITE = [(98.8, 24), (93.5, 27.5), (95, 31.5), (88, 33.5), (85.5, 38.8)]

def crack_sets():
    # Hand-placed crack polylines (viewBox 100 x 40); stage 2 adds to stage 1.
    s1 = [
        [(63, 1.5), (60.5, 8), (64, 13), (59.5, 20), (61.5, 25)],
        [(64, 13), (70, 16.5), (73, 15)],
        [(60.5, 8), (55.5, 9.5)],
    ]
    s2 = s1 + [
        [(61.5, 25), (57.5, 31), (60, 38.5)],
        [(1.5, 17), (9, 19.5), (14, 16), (22, 21), (27.5, 19), (33, 25)],
        [(22, 21), (21, 28), (25, 33)],
        [(14, 16), (16, 10)],
        [(73, 15), (80, 21), (86, 19.5)],
        [(57.5, 31), (50.5, 30)],
    ]
    return s1, s2

def brick_base(d, col, outline=None, bite=False, stroke_w=2.4, gloss=0.55):
    top, mid, bot = light(col, 0.42), col, dark(col, 0.30)
    outline = outline or dark(col, 0.55)
    shape = rrect_path(1.2, 1.2, 97.6, 37.6, 7.5, BITE if bite else None)
    d.path(shape, fill=d.lin(0, 1, 0, 39, [(0, top), (0.42, mid), (0.78, mid), (1, bot)]))
    # lower inner shade band reads as thickness
    d.path('M4 30 H96 V31.5 Q96 36.2 91 36.2 H9 Q4 36.2 4 31.5 Z' if not bite else 'M4 30 H84 L86.5 33 L84.8 36.2 H9 Q4 36.2 4 31.5 Z',
           fill=dark(col, 0.18), op=0.55)
    # gloss on the top half
    d.path(rrect_path(5, 3.6, 90, 13, 5.5),
           fill=d.lin(0, 3.6, 0, 16.6, [(0, '#ffffff', gloss), (1, '#ffffff', 0.04)]))
    # specular glint
    d.ellipse(14, 7, 6, 1.8, fill='#ffffff', op=0.7)
    d.path(shape, stroke=outline, sw=stroke_w, join='round')

def cracks(d, stage, col_dark, seed=0):
    if stage == 0: return
    s1, s2 = crack_sets()
    lines = s1 if stage == 1 else s2
    for pl in lines:
        pts = ' L'.join('%s %s' % (f(x + 0.7), f(y + 0.8)) for x, y in pl)
        d.path('M' + pts, stroke='#ffffff', sw=1.0, op=0.38, cap='round', join='round')
    for pl in lines:
        pts = ' L'.join('%s %s' % (f(x), f(y)) for x, y in pl)
        d.path('M' + pts, stroke=col_dark, sw=1.9 if stage == 2 else 1.6, op=0.92, cap='round', join='round')
    if stage == 2:
        # a few loose chips and darkening
        pass

def brick(name, col, stage, what, icon=None, outline=None, gloss=0.55, world=(1.0, 0.4), crack_col=None):
    d = Doc(BW, BH)
    brick_base(d, col, outline, bite=(stage == 2), gloss=gloss)
    if icon: icon(d, stage)
    cracks(d, stage, crack_col or dark(col, 0.6))
    save(name, d, world[0], world[1], what)

STAGE = {0: 'whole', 1: 'cracked', 2: 'badly cracked, one hit left'}

def coloured():
    for cname, col in PALETTE.items():
        for s in range(3):
            brick('brick_%s_%d' % (cname, s), col, s, '%s brick, %s' % (cname.capitalize(), STAGE[s]))
    for s in range(3):
        brick('brick_white_%d' % s, NEUTRAL, s, 'Neutral light-grey brick for tinting, %s' % STAGE[s],
              outline='#5f6570', crack_col='#4a4f58', gloss=0.9)

# special bricks ---------------------------------------------------------
def icon_slime(d, st):
    g = '#9cf03a'
    d.path('M3 9 Q3 2.5 9 2.5 H91 Q97 2.5 97 9 V12 Q92 15 88 12 Q85 10 82 13 V22 Q82 26 79 26 Q76 26 76 22 V14 Q70 17 64 13 '
           'Q58 11 54 14 V19 Q54 22 51.5 22 Q49 22 49 19 V14 Q42 16 36 13 Q30 11 26 14 V28 Q26 32 23 32 Q20 32 20 28 V13 '
           'Q12 16 8 12 Q5 11 3 13 Z', fill=d.lin(0, 2, 0, 30, [(0, light(g, 0.35)), (1, dark(g, 0.25))]), stroke=dark(g, 0.45), sw=1.4)
    d.ellipse(30, 6, 14, 2, fill='#ffffff', op=0.6)
    d.circle(23, 26, 1.5, fill='#ffffff', op=0.7)
    d.circle(79, 20.5, 1.3, fill='#ffffff', op=0.7)
    for cx, cy, r in ((62, 28, 2.2), (40, 30, 1.6), (70, 32, 1.3)):
        d.circle(cx, cy, r, fill=g, stroke=dark(g, 0.45), sw=0.8)

def mini_ball(d, cx, cy, r):
    d.circle(cx, cy, r, fill=d.rad(cx - r * 0.35, cy - r * 0.4, r * 1.35, [(0, '#ffffff'), (0.6, '#eef1f6'), (1, '#a9b2c3')]),
             stroke='#39415a', sw=1.2)
    d.ellipse(cx - r * 0.35, cy - r * 0.45, r * 0.35, r * 0.22, fill='#ffffff', op=0.9)

def icon_double(d, st):
    mini_ball(d, 40, 21, 8.5)
    mini_ball(d, 60, 21, 8.5)
    plus(d, 79, 21, 5, '#ffffff', '#1b5e20')

def plus(d, cx, cy, s, fill, stroke):
    p = 'M{a} {b} H{c} V{e} H{g} V{h} H{c} V{i} H{a} V{h} H{j} V{e} H{a} Z'.format(
        a=f(cx - s * 0.35), b=f(cy - s), c=f(cx + s * 0.35), e=f(cy - s * 0.35), g=f(cx + s), h=f(cy + s * 0.35), i=f(cy + s), j=f(cx - s))
    d.path(p, fill=fill, stroke=stroke, sw=1.2, join='round')

def bomb_icon(d, cx, cy, r, spark=True):
    d.circle(cx, cy, r, fill=d.rad(cx - r * 0.4, cy - r * 0.45, r * 1.5, [(0, '#6b7080'), (0.55, '#2a2d36'), (1, '#111216')]),
             stroke='#0a0a0d', sw=max(0.8, r * 0.09))
    d.rect(cx + r * 0.25, cy - r * 1.12, r * 0.55, r * 0.42, rx=r * 0.08, fill='#4a4e5a', stroke='#0a0a0d', sw=max(0.6, r * 0.06),
           extra='transform="rotate(35 %s %s)"' % (f(cx + r * 0.5), f(cy - r * 0.9)))
    d.path('M%s %s Q%s %s %s %s' % (f(cx + r * 0.75), f(cy - r * 1.05), f(cx + r * 1.0), f(cy - r * 1.6), f(cx + r * 1.45), f(cy - r * 1.35)),
           stroke='#c7a06a', sw=max(0.7, r * 0.1), cap='round')
    d.ellipse(cx - r * 0.38, cy - r * 0.38, r * 0.3, r * 0.18, fill='#ffffff', op=0.55, extra='transform="rotate(-40 %s %s)"' % (f(cx - r * 0.38), f(cy - r * 0.38)))
    if spark:
        sx, sy = cx + r * 1.5, cy - r * 1.4
        d.poly(star_pts(sx, sy, r * 0.62, r * 0.22, 5), fill='#ffd54a', stroke='#ff6d00', sw=max(0.5, r * 0.05))
        d.circle(sx, sy, r * 0.16, fill='#ffffff')

def icon_bomb(d, st):
    # hazard ends
    for x0 in (5, 80):
        for i in range(3):
            x = x0 + i * 6
            d.poly([(x, 33), (x + 3, 33), (x + 8, 7), (x + 5, 7)], fill='#ffcc00', op=0.9)
    bomb_icon(d, 48, 23, 10.5)

def arrow(d, x_tip, cy, direction, length, fill, stroke):
    s = direction
    head = 7
    p = [(x_tip, cy), (x_tip - s * head, cy - 6), (x_tip - s * head, cy - 2.6), (x_tip - s * length, cy - 2.6),
         (x_tip - s * length, cy + 2.6), (x_tip - s * head, cy + 2.6), (x_tip - s * head, cy + 6)]
    d.poly(p, fill=fill, stroke=stroke, sw=1.3)

def icon_shrink(d, st):
    arrow(d, 44, 20.5, 1, 22, '#ffffff', dark('#f2479c', 0.6))
    arrow(d, 56, 20.5, -1, 22, '#ffffff', dark('#f2479c', 0.6))
    d.rect(47.5, 11, 5, 19, rx=2, fill='#ffffff', stroke=dark('#f2479c', 0.6), sw=1.2)

def icon_expand(d, st):
    d.rect(42, 14.5, 16, 12, rx=3, fill='#ffffff', stroke=dark('#2fbf71', 0.6), sw=1.2)
    arrow(d, 88, 20.5, 1, 24, '#ffffff', dark('#2fbf71', 0.6))
    arrow(d, 12, 20.5, -1, 24, '#ffffff', dark('#2fbf71', 0.6))

def portal(colours):
    c0, c1, c2 = colours
    def icon(d, st):
        # dark hole with swirling rings
        d.ellipse(50, 20.5, 26, 14, fill=d.rad(50, 20.5, 26, [(0, '#ffffff'), (0.25, c0), (0.7, c1), (1, c2)],
                                                 transform='translate(0 %s) scale(1 %s)' % (f(20.5 * (1 - 14 / 26.0)), f(14 / 26.0))),
                  stroke=c2, sw=1.4)
        for i, (rx, ry, rot, op) in enumerate(((21, 10.5, -12, 0.8), (15, 7.5, 10, 0.7), (9, 4.5, -20, 0.75))):
            d.path('M%s %s A%s %s 0 0 1 %s %s' % (f(50 - rx), f(20.5), f(rx), f(ry), f(50 + rx * 0.6), f(20.5 - ry * 0.8)),
                   stroke='#ffffff', sw=1.6 - i * 0.3, op=op, cap='round', extra='transform="rotate(%d 50 20.5)"' % rot)
        for (x, y) in ((24, 9), (78, 31), (80, 9), (20, 31)):
            d.poly(star_pts(x, y, 3.2, 1.1, 4), fill='#ffffff', op=0.85)
    return icon

def icon_ghost(d, st):
    cx, cy = 50, 21
    body = ('M{l} {b} V{m} A{r} {r} 0 0 1 {rr} {m} V{b} L{w1} {bb} L{w2} {b} L{w3} {bb} L{w4} {b} L{w5} {bb} Z'
            .format(l=f(cx - 10), b=f(cy + 12), m=f(cy - 2), r=10, rr=f(cx + 10), w1=f(cx + 6.7), bb=f(cy + 9),
                    w2=f(cx + 3.3), w3=f(cx), w4=f(cx - 3.3), w5=f(cx - 6.7)))
    d.path(body, fill='#ffffff', op=0.92, stroke='#6a7a9a', sw=1.2, join='round')
    d.ellipse(cx - 3.6, cy - 2, 2.1, 3, fill='#2b3350')
    d.ellipse(cx + 3.6, cy - 2, 2.1, 3, fill='#2b3350')
    d.circle(cx - 3.1, cy - 3, 0.7, fill='#ffffff')
    d.circle(cx + 4.1, cy - 3, 0.7, fill='#ffffff')
    d.ellipse(cx, cy + 4, 2, 1.4, fill='#2b3350', op=0.8)
    for x, op in ((26, 0.35), (74, 0.35)):
        d.path('M%s 14 q4 -3 8 0 q4 3 8 0' % f(x - 8), stroke='#ffffff', sw=1.4, op=op, cap='round')
        d.path('M%s 27 q4 -3 8 0 q4 3 8 0' % f(x - 8), stroke='#ffffff', sw=1.4, op=op, cap='round')

def steel_brick(name, stage, what):
    d = Doc(BW, BH)
    col = '#9aa3b1'
    shape = rrect_path(1.2, 1.2, 97.6, 37.6, 5, BITE if stage == 2 else None)
    d.path(shape, fill=d.lin(0, 1, 0, 39, [(0, '#eef1f5'), (0.18, '#b9c1cc'), (0.5, '#8c95a3'), (0.52, '#a7afbb'), (0.85, '#79818e'), (1, '#5b626d')]))
    # brushed streaks
    rnd = random.Random(7)
    for i in range(14):
        y = 4 + i * 2.4
        x0 = rnd.uniform(6, 40); x1 = rnd.uniform(55, 94)
        d.path('M%s %s H%s' % (f(x0), f(y), f(x1)), stroke='#ffffff', sw=0.5, op=0.18)
    # inner plate
    d.path(rrect_path(8, 6, 84, 28, 3), stroke='#5b626d', sw=1.2, op=0.7)
    d.path(rrect_path(8.8, 6.8, 84, 28, 3), stroke='#ffffff', sw=0.8, op=0.35)
    for (x, y) in ((5.5, 5.5), (94.5, 5.5), (5.5, 34.5), (94.5, 34.5)):
        if stage == 2 and x > 90 and y > 30: continue
        d.circle(x, y, 2.3, fill=d.rad(x - 0.8, y - 0.8, 3, [(0, '#ffffff'), (0.5, '#c3cad4'), (1, '#59616c')]), stroke='#3e444d', sw=0.6)
    # cross brace marks the brick as armoured
    d.path('M30 14 L50 20 L70 14 M30 26 L50 20 L70 26', stroke='#4f5660', sw=2.2, op=0.55, cap='round', join='round')
    d.path('M30 15 L50 21 L70 15 M30 27 L50 21 L70 27', stroke='#ffffff', sw=0.8, op=0.3, cap='round', join='round')
    d.circle(50, 20, 3.2, fill='#6d7581', stroke='#3e444d', sw=0.8)
    d.path(shape, stroke='#3a3f47', sw=2.4, join='round')
    if stage >= 1:
        # dents: dark crescents with a light rim
        for (x, y, r) in ((68, 28, 4.5), (22, 12, 3.5)) if stage == 1 else ((68, 28, 4.5), (22, 12, 3.5), (40, 30, 4), (82, 12, 3.8)):
            d.ellipse(x, y, r, r * 0.75, fill='#4a515b', op=0.55)
            d.path('M%s %s A%s %s 0 0 0 %s %s' % (f(x - r), f(y), f(r), f(r * 0.75), f(x + r), f(y)), stroke='#ffffff', sw=0.9, op=0.55)
    cracks(d, stage, '#2c3138')
    save(name, d, 1.0, 0.4, what)

def icon_cog(d, st):
    cx, cy = 50, 20.5
    d.path(gear_path(cx, cy, 15, 11.5, 10, hole=4.5), fill=d.lin(0, 5, 0, 36, [(0, '#ffe08a'), (0.5, '#d9a43a'), (1, '#8a5a14')]),
           stroke='#4a2f08', sw=1.3, join='round', extra='fill-rule="evenodd"')
    d.circle(cx, cy, 8, stroke='#4a2f08', sw=1, op=0.6)
    d.ellipse(cx - 5, cy - 8, 5, 1.6, fill='#ffffff', op=0.5)
    for x in (18, 82):
        d.circle(x, 20.5, 3.5, fill='#6b4a1a', op=0.55)
        d.circle(x - 0.6, 19.9, 2.2, fill='#ffd27a', op=0.7)

def icon_sprinkler(d, st):
    # pipe, valve wheel and spray
    d.rect(8, 27, 84, 5, rx=2.5, fill=d.lin(0, 27, 0, 32, [(0, '#d8e2ea'), (1, '#7c8a97')]), stroke='#3d4a57', sw=1)
    d.rect(45, 20, 10, 9, rx=1.5, fill='#a8b5c1', stroke='#3d4a57', sw=1)
    wc, wy, wr = 50, 13, 8
    d.circle(wc, wy, wr, stroke='#b3261e', sw=2.6)
    d.path('M%s %s H%s M%s %s V%s M%s %s L%s %s M%s %s L%s %s' % (
        f(wc - wr), f(wy), f(wc + wr), f(wc), f(wy - wr), f(wy + wr),
        f(wc - wr * 0.7), f(wy - wr * 0.7), f(wc + wr * 0.7), f(wy + wr * 0.7),
        f(wc - wr * 0.7), f(wy + wr * 0.7), f(wc + wr * 0.7), f(wy - wr * 0.7)), stroke='#b3261e', sw=1.6)
    d.circle(wc, wy, 2.4, fill='#e53935', stroke='#6d1410', sw=0.8)
    for (x, y, s) in ((22, 12, 1.0), (31, 20, 0.8), (16, 22, 0.7), (72, 20, 0.8), (80, 11, 1.0), (86, 21, 0.7)):
        drop(d, x, y, 4.2 * s)

def drop(d, cx, cy, h):
    w = h * 0.62
    d.path('M%s %s C%s %s %s %s %s %s A%s %s 0 1 1 %s %s C%s %s %s %s %s %s Z' % (
        f(cx), f(cy - h), f(cx + w * 0.3), f(cy - h * 0.5), f(cx + w), f(cy - h * 0.05), f(cx + w), f(cy + h * 0.35),
        f(w), f(w), f(cx - w), f(cy + h * 0.35), f(cx - w), f(cy - h * 0.05), f(cx - w * 0.3), f(cy - h * 0.5), f(cx), f(cy - h)),
        fill=d.lin(0, cy - h, 0, cy + h, [(0, '#e3f7ff'), (1, '#29a7f0')]), stroke='#0b5c9e', sw=0.8)
    d.ellipse(cx - w * 0.35, cy + h * 0.15, w * 0.2, w * 0.32, fill='#ffffff', op=0.8)

def mini_crusher(d, cx, cy, w, h):
    x, y = cx - w / 2, cy - h / 2
    d.rect(cx - w * 0.12, y - 6, w * 0.24, 7, fill='#7b8490', stroke='#2f343b', sw=0.8)
    d.rect(x, y, w, h, rx=1.8, fill=d.lin(0, y, 0, y + h, [(0, '#d5dbe3'), (1, '#6e7682')]), stroke='#2f343b', sw=1)
    sy = y + h * 0.62
    d.rect(x + 1, sy, w - 2, h * 0.3, fill='#ffcc00')
    n = 5
    for i in range(n):
        xx = x + 1 + i * (w - 2) / n
        d.poly([(xx, sy + h * 0.3), (xx + 2.6, sy + h * 0.3), (xx + 5.2, sy), (xx + 2.6, sy)], fill='#1d1f24')

def icon_remove_crusher(d, st):
    mini_crusher(d, 42, 21, 26, 16)
    # red release badge with a cross
    bx, by, r = 66, 24, 8
    d.circle(bx, by, r, fill=d.lin(0, by - r, 0, by + r, [(0, '#ffffff'), (1, '#dde2ea')]), stroke='#5e0d0a', sw=1.2)
    d.path('M%s %s L%s %s M%s %s L%s %s' % (f(bx - 3.6), f(by - 3.6), f(bx + 3.6), f(by + 3.6), f(bx + 3.6), f(by - 3.6), f(bx - 3.6), f(by + 3.6)),
           stroke='#d32f2f', sw=2.6, cap='round')
    for x0 in (6, 84):
        for i in range(2):
            x = x0 + i * 5
            d.poly([(x, 34), (x + 2.5, 34), (x + 7, 6), (x + 4.5, 6)], fill='#1d1f24', op=0.55)

def icon_add(d, st):
    for (x, y) in ((28, 10), (40, 10), (34, 19), (46, 19), (28, 28), (40, 28)):
        d.rect(x - 5, y - 3.5, 10, 7, rx=1.5, fill='#ffffff', op=0.92, stroke='#7f1010', sw=0.9)
    plus(d, 68, 20, 8, '#ffffff', '#7f1010')

def icon_mystery(d, st):
    # question mark drawn as a stroke
    d.path('M43 14 Q43 7.5 50 7.5 Q57 7.5 57 13.5 Q57 17.5 52.5 19.5 Q50 20.8 50 24.5',
           stroke='#5a3d00', sw=6.8, cap='round', join='round')
    d.path('M43 14 Q43 7.5 50 7.5 Q57 7.5 57 13.5 Q57 17.5 52.5 19.5 Q50 20.8 50 24.5',
           stroke='#ffffff', sw=4, cap='round', join='round')
    d.circle(50, 31, 3.4, fill='#5a3d00')
    d.circle(50, 31, 2, fill='#ffffff')
    for (x, y, r) in ((22, 14, 4), (78, 26, 4), (28, 29, 2.6), (73, 11, 2.6)):
        d.poly(star_pts(x, y, r, r * 0.38, 4), fill='#ffffff', op=0.85)

def specials():
    defs = [
        ('sticky', '#4caf50', icon_slime, 'Sticky brick: dripping slime, a ball that touches it sticks to the paddle'),
        ('double', '#26a69a', icon_double, 'Double brick: releases an extra ball'),
        ('bomb', '#5a3a3a', icon_bomb, 'Bomb brick: blows up the bricks around it'),
        ('shrink', '#f2479c', icon_shrink, 'Shrink brick: arrows inward, shrinks the paddle'),
        ('expand', '#2fbf71', icon_expand, 'Expand brick: arrows outward, restores the paddle'),
        ('teleport_entry', '#ff7a1a', portal(('#ffe082', '#ff8f00', '#8a2c00')), 'Teleport entry: orange portal'),
        ('teleport_exit', '#2b7de9', portal(('#b3e5fc', '#1e88e5', '#0a2a6b')), 'Teleport exit: blue portal'),
        ('cog', '#8d6e63', icon_cog, 'Cog brick: a brass gear; two of them hold the crusher up'),
        ('sprinkler', '#3a8fd6', icon_sprinkler, 'Sprinkler brick: a water valve; breaking it puts the fire out'),
        ('remove_crusher', '#f4511e', icon_remove_crusher, 'Crusher release brick: breaking it removes the crusher'),
        ('add', '#e53935', icon_add, 'Two-player add-bricks brick: turns the bricks around it red'),
        ('mystery', '#ffb300', icon_mystery, 'Mystery brick: releases a random bonus'),
    ]
    for key, col, icon, what in defs:
        for s in range(3):
            brick('brick_%s_%d' % (key, s), col, s, '%s; %s' % (what, STAGE[s]), icon=icon)
    # ghost: pale and translucent
    for s in range(3):
        d = Doc(BW, BH)
        d.group(op=0.5)
        brick_base(d, '#b9c6e6', '#6a7a9a', bite=(s == 2), gloss=0.7)
        d.end()
        icon_ghost(d, s)
        cracks(d, s, '#4a5470')
        save('brick_ghost_%d' % s, d, 1.0, 0.4, 'Ghost brick: translucent, turns the ball into a ghost; %s' % STAGE[s])
    for s in range(3):
        steel_brick('brick_steel_%d' % s, s, 'Steel multi-hit brick: riveted plate, dents then cracks; %s' % STAGE[s])

# slim bricks of the two-player duel: 1 x 0.18, neutral grey for tinting -------------
SW, SH = 100, 18
SLIM_BITE = [(96, 11.5), (97, 14.5), (92, 15.5), (90.5, 17)]
SLIM_CRACKS = {  # (polyline, main line); stage 2 adds to stage 1
    1: [([(62, 1.5), (60, 6), (63, 9), (60.5, 13), (62, 17)], True), ([(63, 9), (69, 11), (72, 9.5)], False)],
}
SLIM_CRACKS[2] = SLIM_CRACKS[1] + [
    ([(1.5, 9), (9, 10.5), (14, 8), (21, 11.5), (26, 10), (31, 14)], True), ([(21, 11.5), (20, 16.5)], False),
    ([(80, 2), (82, 7), (88, 8)], False)]

def slim_shape(bite):
    d = rrect_path(1, 1, SW - 2, SH - 2, 3.5)
    if bite:  # the chipped corner starts partway down the right edge
        d = d.replace(' V13.5 Q99 17 95.5 17', ' V10 L' + ' L'.join('%s %s' % (f(x), f(y)) for x, y in SLIM_BITE))
    return d

def slim_brick(stage):
    d = Doc(SW, SH)
    shape = slim_shape(stage == 2)
    d.path(shape, fill=d.lin(0, 1, 0, 17, [(0, '#dfe2e8'), (0.45, NEUTRAL), (0.8, NEUTRAL), (1, dark(NEUTRAL, 0.30))]))
    # gloss band, its lower corners flatter than its upper ones
    d.path('M6 2.5 H94 Q96.5 2.5 96.5 5 V6 Q96.5 8 94 8 H6 Q3.5 8 3.5 6 V5 Q3.5 2.5 6 2.5 Z', fill=d.lin(0, 2.5, 0, 8, [(0, '#ffffff', 0.85), (1, '#ffffff', 0.04)]))
    def crack_lines(d):
        for pl, main in SLIM_CRACKS.get(stage, []):
            d.path('M' + ' L'.join('%s %s' % (f(x), f(y)) for x, y in pl), stroke='#4a4f58', sw=1.4 if main else 1.2,
                   op=0.9 if main else 0.85, cap='round', join='round' if main else None)
    d.layer(crack_lines)
    d.path(shape, stroke='#5f6570', sw=1.6, join='round')
    save('brick_slim_%d' % stage, d, 1.0, 0.18, 'Slim two-player brick, neutral grey for tinting; %s' % STAGE[stage])

def slim():
    for s in range(3):
        slim_brick(s)

def run():
    coloured(); specials(); slim()
