from lib import *
from bricks import drop
import math

FUR, FUR_L, FUR_D, INK = '#f59a3c', '#ffc983', '#c8651a', '#3d220c'
CREAM, PINK = '#fff1dc', '#ff9bb0'

def cat_head(d, cx, cy, eyes='open', mouth='smile', ears='up', s=1.0):
    def P(x, y): return (cx + x * s, cy + y * s)
    # ears (behind the head)
    if ears == 'up':
        L = [P(-22, -6), P(-19, -30), P(-5, -17)]; Li = [P(-18, -9), P(-17, -24), P(-9, -15)]
    else:
        L = [P(-21, -5), P(-32, -20), P(-9, -16)]; Li = [P(-19, -8), P(-27, -17), P(-12, -14)]
    for side in (1, -1):
        pts = [(cx + (x - cx) * side, y) for x, y in L]
        pin = [(cx + (x - cx) * side, y) for x, y in Li]
        d.poly(pts, fill=FUR, stroke=INK, sw=2 * s)
        d.poly(pin, fill=PINK)
    # head: wide with cheek tufts
    hd = ('M{0} {1} C{2} {3} {4} {3} {5} {1} C{6} {7} {8} {9} {10} {11} L{12} {13} C{14} {15} {16} {15} {17} {13} '
          'L{18} {11} C{19} {9} {20} {7} {0} {1} Z').format(
        *[f(v) for v in (cx - 24 * s, cy - 2 * s, cx - 22 * s, cy - 24 * s, cx + 22 * s, cx + 24 * s,
                         cx + 25 * s, cy + 6 * s, cx + 24 * s, cy + 11 * s, cx + 27 * s, cy + 15 * s,
                         cx + 16 * s, cy + 17 * s, cx + 8 * s, cy + 21 * s, cx - 8 * s, cx - 16 * s,
                         cx - 27 * s, cx - 24 * s, cx - 25 * s)])
    d.path(hd, fill=d.rad(cx - 5 * s, cy - 10 * s, 32 * s, [(0, FUR_L), (0.55, FUR), (1, FUR_D)]), stroke=INK, sw=2 * s, join='round')
    # forehead stripes
    for x0, x1, y1 in ((-6, -5, -9), (0, 0, -8), (6, 5, -9)):
        d.path('M%s %s L%s %s' % (f(cx + x0 * s), f(cy - 19 * s), f(cx + x1 * s), f(cy + y1 * s)), stroke=FUR_D, sw=2.4 * s, cap='round')
    for side in (1, -1):
        d.path('M%s %s L%s %s' % (f(cx + side * 24 * s), f(cy + 3 * s), f(cx + side * 18 * s), f(cy + 4 * s)), stroke=FUR_D, sw=2 * s, cap='round')
    # muzzle
    d.ellipse(cx - 5 * s, cy + 10 * s, 7 * s, 5.5 * s, fill=CREAM)
    d.ellipse(cx + 5 * s, cy + 10 * s, 7 * s, 5.5 * s, fill=CREAM)
    # eyes
    for side in (-1, 1):
        ex, ey = cx + side * 9.5 * s, cy + 0 * s
        if eyes == 'open':
            d.ellipse(ex, ey, 5.2 * s, 6 * s, fill=d.rad(ex, ey + 2 * s, 6 * s, [(0, '#d9ff6a'), (1, '#5fae1e')]), stroke=INK, sw=1.4 * s)
            d.ellipse(ex, ey, 1.7 * s, 4.6 * s, fill='#15100a')
            d.circle(ex - 1.8 * s, ey - 2.4 * s, 1.5 * s, fill='#ffffff')
        elif eyes == 'wide':
            d.circle(ex, ey - 1 * s, 6.8 * s, fill='#ffffff', stroke=INK, sw=1.4 * s)
            d.circle(ex, ey - 1 * s, 2.3 * s, fill='#15100a')
        elif eyes == 'shut':
            d.path('M%s %s L%s %s L%s %s' % (f(ex - side * 5 * s), f(ey - 4 * s), f(ex + side * 3 * s), f(ey), f(ex - side * 5 * s), f(ey + 4 * s)),
                   stroke=INK, sw=2.4 * s, cap='round', join='round')
        elif eyes == 'blink':
            d.path('M%s %s Q%s %s %s %s' % (f(ex - 5 * s), f(ey), f(ex), f(ey + 3.5 * s), f(ex + 5 * s), f(ey)), stroke=INK, sw=2 * s, cap='round')
    # nose and mouth
    d.poly([(cx - 3 * s, cy + 6 * s), (cx + 3 * s, cy + 6 * s), (cx, cy + 9 * s)], fill=PINK, stroke=INK, sw=1.2 * s)
    if mouth == 'smile':
        d.path('M%s %s Q%s %s %s %s Q%s %s %s %s' % (f(cx - 5 * s), f(cy + 11.5 * s), f(cx - 2.5 * s), f(cy + 14 * s), f(cx), f(cy + 10 * s),
                                                   f(cx + 2.5 * s), f(cy + 14 * s), f(cx + 5 * s), f(cy + 11.5 * s)), stroke=INK, sw=1.4 * s, cap='round', join='round')
    elif mouth == 'open':
        d.ellipse(cx, cy + 14 * s, 3.8 * s, 4.5 * s, fill='#7a1f2b', stroke=INK, sw=1.4 * s)
        d.ellipse(cx, cy + 16 * s, 2.2 * s, 1.6 * s, fill=PINK)
    elif mouth == 'squish':
        d.path('M%s %s L%s %s L%s %s L%s %s' % (f(cx - 5 * s), f(cy + 12 * s), f(cx - 2 * s), f(cy + 14 * s), f(cx + 2 * s), f(cy + 12 * s), f(cx + 5 * s), f(cy + 14 * s)),
               stroke=INK, sw=1.4 * s, cap='round', join='round')
    # whiskers
    for side in (-1, 1):
        for dy, ang in ((-1, -8), (2, 2), (5, 12)):
            x0, y0 = cx + side * 10 * s, cy + (10 + dy * 0.6) * s
            L = 19 * s
            x1, y1 = x0 + side * L * math.cos(math.radians(ang)), y0 + L * math.sin(math.radians(ang))
            d.path('M%s %s L%s %s' % (f(x0), f(y0), f(x1), f(y1)), stroke='#fffaf0', sw=1.1 * s, cap='round', op=0.95)
            d.path('M%s %s L%s %s' % (f(x0), f(y0 + 0.6 * s), f(x1), f(y1 + 0.6 * s)), stroke=INK, sw=0.5 * s, cap='round', op=0.6)

def cat_sitting(eyes='open', mouth='smile', ears='up', fluff=False):
    d = Doc(100, 100)
    # tail curling round the front
    d.path('M66 88 C86 90 94 76 90 62 C88 54 82 52 80 56', stroke=INK, sw=11, cap='round')
    d.path('M66 88 C86 90 94 76 90 62 C88 54 82 52 80 56', stroke=FUR, sw=7.5, cap='round')
    d.path('M89 64 C88 58 85 55 81 56', stroke=FUR_D, sw=7.5, cap='round')
    if fluff:
        d.poly(star_pts(50, 70, 30, 22, 16), fill=FUR_D, stroke=INK, sw=1.6)
    # body
    d.path('M28 94 C24 74 32 54 50 52 C68 54 76 74 72 94 Z', fill=d.rad(44, 62, 40, [(0, FUR_L), (0.6, FUR), (1, FUR_D)]), stroke=INK, sw=2, join='round')
    for y in (64, 72, 80):
        d.path('M29 %d Q33 %d 36 %d' % (y + 4, y, y + 2), stroke=FUR_D, sw=2.2, cap='round')
        d.path('M71 %d Q67 %d 64 %d' % (y + 4, y, y + 2), stroke=FUR_D, sw=2.2, cap='round')
    d.path('M40 93 C38 78 42 62 50 60 C58 62 62 78 60 93 Z', fill=CREAM)
    # paws
    for x in (41, 59):
        d.ellipse(x, 93, 7, 4.2, fill=CREAM, stroke=INK, sw=1.6)
        d.path('M%s 91 V95 M%s 91 V95' % (f(x - 2.2), f(x + 2.2)), stroke=INK, sw=0.9, op=0.6)
    cat_head(d, 50, 36, eyes, mouth, ears)
    return d

def squished():
    # The wince at the instant the plate lands, at the sitting cat's full height (ears up to the
    # plate): the squish clip itself flattens the frame (to 1.3 x 0.55, about the cat's feet), so
    # the cat is seen pressed flat from the plate down. Dizzy stars at its sides, not above it.
    d = Doc(100, 100)
    inner = cat_sitting('shut', 'squish', 'up')
    d.defs += inner.defs
    d.body += inner.body
    for (x, y, r) in ((9, 44, 6), (91, 40, 6), (14, 24, 4.5), (86, 22, 4.5)):
        d.poly(star_pts(x, y, r, r * 0.4, 5), fill='#ffe04a', stroke='#b87900', sw=1)
    for side in (-1, 1):
        d.path('M%s 14 L%s 8 M%s 22 L%s 19' % (f(50 + side * 30), f(50 + side * 36), f(50 + side * 33), f(50 + side * 40)),
               stroke='#ffffff', sw=2.2, cap='round', op=0.85)
    return d

def hit():
    d = cat_sitting('wide', 'open', 'back', fluff=True)
    # alarm lines and a sweat drop
    for (x0, y0, x1, y1) in ((14, 12, 22, 20), (10, 28, 20, 30), (86, 12, 78, 20), (90, 28, 80, 30)):
        d.path('M%s %s L%s %s' % (f(x0), f(y0), f(x1), f(y1)), stroke='#ffffff', sw=3, cap='round')
        d.path('M%s %s L%s %s' % (f(x0), f(y0), f(x1), f(y1)), stroke='#ff4a3d', sw=1.6, cap='round')
    drop(d, 78, 40, 6)
    return d

def falling():
    d = Doc(100, 100)
    # tail straight up, wiggling
    tail = 'M58 74 C72 78 84 76 89 68 C92 63 92 58 90 55'
    d.path(tail, stroke=INK, sw=10, cap='round')
    d.path(tail, stroke=FUR, sw=6.5, cap='round')
    d.path('M91.5 64 C92 60 91.5 57 90 55', stroke=FUR_D, sw=6.5, cap='round')
    # legs spread
    for (x0, y0, x1, y1) in ((40, 62, 20, 52), (60, 62, 80, 52), (42, 76, 26, 90), (58, 76, 74, 90)):
        d.path('M%s %s L%s %s' % (f(x0), f(y0), f(x1), f(y1)), stroke=INK, sw=10.5, cap='round')
        d.path('M%s %s L%s %s' % (f(x0), f(y0), f(x1), f(y1)), stroke=FUR, sw=7, cap='round')
        d.circle(x1, y1, 4.4, fill=CREAM, stroke=INK, sw=1.5)
    d.ellipse(50, 70, 15, 14, fill=d.rad(46, 64, 20, [(0, FUR_L), (0.6, FUR), (1, FUR_D)]), stroke=INK, sw=2)
    d.ellipse(50, 73, 8, 9, fill=CREAM)
    cat_head(d, 50, 38, 'wide', 'open', 'up', s=0.95)
    for x in (18, 26, 74, 82):
        d.path('M%s 4 V14' % f(x), stroke='#ffffff', sw=2, cap='round', op=0.5)
    return d

def cats():
    save('cat_sitting', cat_sitting(), 0.6, 0.6, 'Cat sitting on its platform: orange tabby, ears, whiskers, tail round its paws')
    save('cat_blink', cat_sitting('blink'), 0.6, 0.6, 'Cat sitting, eyes closed (idle blink frame)')
    save('cat_squished', squished(), 0.6, 0.6, 'Cat pressed by the crusher: wincing, eyes shut, dizzy stars at its sides (the squish clip flattens it)')
    save('cat_hit', hit(), 0.6, 0.6, 'Cat startled by a hit: wide eyes, open mouth, fur on end')
    save('cat_falling', falling(), 0.6, 0.6, 'Falling cat: legs spread, tail up, mouth open')

# crusher ------------------------------------------------------------------
def hazard_stripes(d, x, y, w, h, k=14):
    d.rect(x, y, w, h, fill='#ffc400')
    i = -h
    while i < w:
        x0 = x + i
        pts = [(max(x, x0), y + h - (max(x, x0) - x0)), (x0 + h, y), (x0 + h + k, y), (x0 + k, y + h)]
        pts = [(x0, y + h), (x0 + h, y), (x0 + h + k, y), (x0 + k, y + h)]
        pts = [(min(max(px, x), x + w), py) for px, py in pts]
        d.poly(pts, fill='#1c1d22')
        i += 2 * k
    d.rect(x, y, w, h, stroke='#111216', sw=1.5)

def crusher():
    # The drawing follows the crusher's colliders in the level data (1.6 x 1.0 frame, 200 px a unit):
    # the block is the solid box (1.56 x 0.9, so x 4..316, y 10..190) and the pressing plate under
    # it is the sensor that squashes the cat (0.9 wide, its lower edge the frame's: x 70..250,
    # y 190..200). Nothing but the collar round the shaft is drawn outside them.
    W, H = 320, 200
    d = Doc(W, H)
    BX0, BX1, BY0, BY1 = 4, 316, 10, 190    # the solid box
    PX0, PX1 = 70, 250                       # the pressing plate
    # collar round the shaft, above the block
    d.rect(126, 0, 68, 14, rx=3, fill=d.lin(126, 0, 194, 0, [(0, '#5b626d'), (0.45, '#d7dde6'), (1, '#4a505a')]), stroke='#1f2329', sw=2)
    body = rrect_path(BX0 + 1.5, BY0 + 1.5, BX1 - BX0 - 3, 150, 9)
    d.path(body, fill=d.lin(0, BY0, 0, 160, [(0, '#e7ebf0'), (0.15, '#b2bac6'), (0.55, '#858e9b'), (1, '#5a616c')]))
    for i in range(10):
        d.path('M18 %s H302' % f(22 + i * 13), stroke='#ffffff', sw=0.8, op=0.12)
    d.path(rrect_path(22, 26, 276, 66, 6), stroke='#4b525c', sw=2, op=0.8)
    d.path(rrect_path(23.5, 27.5, 276, 66, 6), stroke='#ffffff', sw=1, op=0.3)
    for x in (14, 306):
        for y in (22, 80, 138):
            d.circle(x, y, 4.5, fill=d.rad(x - 1.5, y - 1.5, 6, [(0, '#ffffff'), (0.5, '#b4bcc8'), (1, '#444b55')]), stroke='#22262c', sw=1)
    # heavy-weight mark: a downward chevron pair
    d.path('M130 40 L160 62 L190 40 M130 58 L160 80 L190 58', stroke='#3a4049', sw=7, cap='round', join='round', op=0.6)
    hazard_stripes(d, 12, 104, 296, 28)
    d.path(body, stroke='#1f2329', sw=3)
    # press beam: the bottom of the solid box, full width
    d.rect(BX0 + 1, 158, BX1 - BX0 - 2, BY1 - 158 - 1, rx=4, fill=d.lin(0, 158, 0, BY1, [(0, '#c3cad4'), (0.4, '#7d8693'), (1, '#3e444d')]), stroke='#1f2329', sw=2)
    for x in range(24, 300, 34):
        d.circle(x, 174, 3, fill='#2b3038', op=0.8)
        d.circle(x - 0.8, 173.2, 1.2, fill='#ffffff', op=0.5)
    # pressing plate: steps out of the beam down to the frame's lower edge, flat and full to it
    d.path('M%s %s L%s %s H%s L%s %s Z' % (f(PX0 + 8), f(178), f(PX0), f(186), f(PX1), f(PX1 - 8), f(178)),
           fill='#4a505a', stroke='#1f2329', sw=1.5, join='round')
    d.rect(PX0, 186, PX1 - PX0, H - 186, fill=d.lin(0, 186, 0, H, [(0, '#ffd54a'), (0.45, '#e0a800'), (1, '#8a6400')]))
    k = 10
    x = PX0 - 14
    while x < PX1:
        pts = [(x, H), (x + 14, 186), (x + 14 + k, 186), (x + k, H)]
        d.poly([(min(max(px, PX0), PX1), py) for px, py in pts], fill='#1c1d22')
        x += 2 * k
    d.rect(PX0, 186, PX1 - PX0, 2.5, fill='#ffffff', op=0.35)
    d.path('M%s 186 V%s M%s 186 V%s' % (f(PX0 + 0.8), f(H), f(PX1 - 0.8), f(H)), stroke='#111216', sw=1.6)
    d.rect(PX0, H - 2.5, PX1 - PX0, 2.5, fill='#111216')
    save('crusher', d, 1.6, 1.0, 'Crusher: heavy riveted steel block on a press beam, with a striped pressing plate under it; block and plate are its colliders')
    d = Doc(40, 200)
    d.rect(4, 0, 32, 200, fill=d.lin(4, 0, 36, 0, [(0, '#4a505a'), (0.35, '#e9edf2'), (0.6, '#a4acb8'), (1, '#3e444d')]), stroke='#1f2329', sw=2)
    for y in range(10, 200, 40):
        d.rect(2, y, 36, 6, rx=2, fill='#5b626d', stroke='#1f2329', sw=1.2)
    save('crusher_shaft', d, 0.2, 1.0, 'Crusher piston shaft above the block (tile along y)')

def steel_gear(d, cx, cy, ro, ri, teeth, col=('#eef1f5', '#98a1ae', '#4f5661'), ink='#1f2329', spokes=True):
    d.path(gear_path(cx, cy, ro, ri, teeth, hole=ri * 0.22), fill=d.lin(0, cy - ro, 0, cy + ro, [(0, col[0]), (0.5, col[1]), (1, col[2])]),
           stroke=ink, sw=ro * 0.05, join='round', extra='fill-rule="evenodd"')
    d.circle(cx, cy, ri * 0.72, fill=dark(col[1], 0.15), stroke=ink, sw=ro * 0.03, op=0.9)
    if spokes:
        for k in range(5):
            a = math.radians(k * 72 - 90)
            d.path('M%s %s L%s %s' % (f(cx + ri * 0.25 * math.cos(a)), f(cy + ri * 0.25 * math.sin(a)),
                                       f(cx + ri * 0.68 * math.cos(a)), f(cy + ri * 0.68 * math.sin(a))), stroke=col[1], sw=ri * 0.16, cap='round')
    d.circle(cx, cy, ri * 0.3, fill=d.rad(cx - ri * 0.1, cy - ri * 0.1, ri * 0.35, [(0, '#ffffff'), (1, col[2])]), stroke=ink, sw=ro * 0.03)
    d.circle(cx, cy, ri * 0.1, fill=ink)
    d.path('M%s %s A%s %s 0 0 1 %s %s' % (f(cx - ri * 0.85), f(cy - ri * 0.3), f(ri * 0.9), f(ri * 0.9), f(cx + ri * 0.3), f(cy - ri * 0.86)),
           stroke='#ffffff', sw=ro * 0.04, op=0.5, cap='round')

def cogs():
    d = Doc(100, 100)
    steel_gear(d, 50, 50, 47, 38, 12)
    save('crusher_cog', d, 0.6, 0.6, 'Crusher cog: steel gear that turns while the crusher descends')
    for side, col, sgn in (('left', ('#b9f3ec', '#27b5a5', '#0b5a52'), -1), ('right', ('#ffd0c2', '#ff7a59', '#8a2a12'), 1)):
        d = Doc(100, 100)
        steel_gear(d, 50, 50, 47, 37, 10, col=col, spokes=False)
        # turning arrows on the hub: they stay true however far the cog has turned
        d.circle(50, 50, 24, fill='#ffffff', op=0.92, stroke=col[2], sw=2)
        r = 14
        for k in range(2):
            a0 = math.radians(k * 180 + 20)
            a1 = math.radians(k * 180 + 150)
            if sgn < 0:  # counter-clockwise on screen
                a0, a1 = a1, a0
            x0, y0 = 50 + r * math.cos(a0), 50 + r * math.sin(a0)
            x1, y1 = 50 + r * math.cos(a1), 50 + r * math.sin(a1)
            d.path('M%s %s A%s %s 0 0 %d %s %s' % (f(x0), f(y0), r, r, 1 if sgn > 0 else 0, f(x1), f(y1)), stroke=col[2], sw=5, cap='round')
            # arrowhead along the tangent at the end
            t = a1 + (math.pi / 2 if sgn > 0 else -math.pi / 2)
            tx, ty = math.cos(t), math.sin(t)
            nx, ny = math.cos(a1), math.sin(a1)
            d.poly([(x1 + tx * 7, y1 + ty * 7), (x1 + nx * 6 - tx * 1, y1 + ny * 6 - ty * 1), (x1 - nx * 6 - tx * 1, y1 - ny * 6 - ty * 1)],
                   fill=col[2], stroke=col[2], sw=1.5)
        save('cog_ocean_%s' % side, d, 0.7, 0.7, 'Ocean cog "%s": %s gear with %s turning arrows; a hit turns it and moves the cat\'s platform %s' %
             (side.capitalize(), 'teal' if side == 'left' else 'coral', 'anticlockwise' if side == 'left' else 'clockwise', side))

# water ----------------------------------------------------------------------
def water():
    W = 562.5
    d = Doc(W, 400)
    d.rect(0, 0, W, 400, fill=d.lin(0, 0, 0, 400, [(0, '#3aa6f0', 0.55), (0.5, '#1c6fd0', 0.68), (1, '#0a2f7a', 0.82)]))
    for y, op in ((60, 0.10), (150, 0.07), (250, 0.05)):
        pts = ' '.join('Q%s %s %s %s' % (f(x + 35), f(y + (8 if (x // 70) % 2 else -8)), f(x + 70), f(y)) for x in range(0, 563, 70))
        d.path('M0 %s %s' % (f(y), pts), stroke='#bfe8ff', sw=5, op=op, cap='round')
    for (x, y, r) in ((60, 80, 5), (140, 180, 3.5), (300, 60, 4), (420, 140, 6), (500, 260, 3), (220, 300, 4.5)):
        d.circle(x, y, r, stroke='#e3f6ff', sw=1.5, op=0.45)
    save('water_body', d, 5.625, 4.0, 'Water body: semi-transparent blue, darker with depth (stretch to fit)')
    d = Doc(W, 40)
    n, per = 10, W / 10.0
    wave = 'M0 14 ' + ' '.join('Q%s %s %s 14 Q%s %s %s 14' % (f(i * per + per / 4), 6, f(i * per + per / 2), f(i * per + 3 * per / 4), 22, f((i + 1) * per)) for i in range(n))
    d.path(wave + ' V40 H0 Z', fill=d.lin(0, 6, 0, 40, [(0, '#7fd0ff', 0.85), (0.55, '#3aa6f0', 0.5), (1, '#3aa6f0', 0)]))
    d.path(wave, stroke='#ffffff', sw=3, op=0.9, cap='round')
    d.path(wave.replace('M0 14', 'M0 20', 1).replace(' 14', ' 20').replace(' 6,', ' 12,'), stroke='#ffffff', sw=1.2, op=0.35)
    save('water_surface', d, 5.625, 0.4, 'Water surface: wave line with foam, fading into the water body drawn under it (tiles in x)')

# platforms -------------------------------------------------------------------
def platforms():
    # cat platform: steel girder
    d = Doc(200, 50)
    d.rect(2, 4, 196, 18, rx=3, fill=d.lin(0, 4, 0, 22, [(0, '#ffd27a'), (1, '#c77a12')]), stroke='#3d2606', sw=2)
    d.rect(2, 32, 196, 14, rx=3, fill=d.lin(0, 32, 0, 46, [(0, '#e0a040'), (1, '#8f5208')]), stroke='#3d2606', sw=2)
    for i in range(8):
        x = 6 + i * 23.5
        d.poly([(x, 22), (x + 11.75, 32), (x + 23.5, 22)], closed=False, stroke='#8f5208', sw=4, join='miter', cap='butt')
    for x in range(12, 200, 24):
        d.circle(x, 13, 2.2, fill='#7a4a08')
        d.circle(x, 39, 2, fill='#6a3e06')
    d.rect(6, 6, 188, 4, rx=2, fill='#ffffff', op=0.35)
    save('platform_cat', d, 1.0, 0.25, 'The cat\'s platform in hazard levels: an amber steel girder')
    # floating raft: drawn over its whole body (1.2 x 0.5, 200 px a unit), as the ocean floats it.
    # Its mass and the water's density hold it with 0.278 of its 0.5 under water, so the deck and
    # the tops of the two drums stand above the waterline (y 44.4 of 100) and the rest is seen
    # through the water drawn over it.
    W, H, WL = 240, 100, 44.4
    d = Doc(W, H)
    for x0 in (3, 123):
        x1 = x0 + 114
        drum = rrect_path(x0, 24, x1 - x0, H - 24 - 1, 30)
        d.path(drum, fill=d.lin(0, 24, 0, H, [(0, '#ffffff'), (0.25, '#ff6b4a'), (0.7, '#c2361a'), (1, '#6e1a0a')]))
        # painted bands, and the dark bottom paint below the waterline
        for bx in (x0 + 30, x1 - 30):
            d.rect(bx - 7, 24.5, 14, H - 25.5, fill='#ffffff', op=0.85)
        d.path('M%s %s H%s V%s Q%s %s %s %s H%s Q%s %s %s %s Z' % (f(x0), f(WL + 6), f(x1), f(H - 31), f(x1), f(H - 1), f(x1 - 30), f(H - 1),
                                                               f(x0 + 30), f(x0), f(H - 1), f(x0), f(H - 31)), fill='#5a1410', op=0.55)
        d.path('M%s %s H%s' % (f(x0 + 2), f(WL + 6), f(x1 - 2)), stroke='#ffffff', sw=2, op=0.7)
        d.path('M%s 30 H%s' % (f(x0 + 14), f(x1 - 14)), stroke='#ffffff', sw=3, op=0.5, cap='round')
        d.path(drum, stroke='#4a1306', sw=2)
    # cross beams tying the drums to the deck
    for x in (20, 110, 130, 220):
        d.rect(x - 5, 16, 10, 16, fill='#6b3f17', stroke='#3a1f08', sw=1.4)
    d.rect(1.5, 1.5, W - 3, 20, rx=5, fill=d.lin(0, 1, 0, 22, [(0, '#e3b07a'), (0.5, '#b97a3f'), (1, '#7d4a1d')]), stroke='#3a1f08', sw=2.2)
    for x in range(30, W - 4, 30):
        d.path('M%s 3 V20' % f(x), stroke='#5a3410', sw=1.6, op=0.8)
    for x in (20, 120, 220):
        d.path('M%s 1.5 V21.5' % f(x - 4), stroke='#e8d29a', sw=3)
        d.path('M%s 1.5 V21.5' % f(x + 2), stroke='#e8d29a', sw=3)
    d.rect(6, 4, W - 12, 3.5, rx=1.7, fill='#ffffff', op=0.3)
    save('platform_float', d, 1.2, 0.5, 'Floating raft over its whole body: a plank deck on two red-white drums, painted dark below the waterline it floats at (0.222 under its top)')
    # landing platform
    d = Doc(240, 60)
    d.rect(4, 14, 232, 42, rx=6, fill=d.lin(0, 14, 0, 56, [(0, '#c9d2dc'), (0.5, '#8893a1'), (1, '#4f5865')]), stroke='#1f2329', sw=2.2)
    d.rect(10, 6, 220, 14, rx=5, fill=d.lin(0, 6, 0, 20, [(0, '#9dffb0'), (0.5, '#2fd46a'), (1, '#138a3e')]), stroke='#0b4a21', sw=2)
    for i in range(6):
        x = 32 + i * 36
        d.path('M%s 9 L%s 13 L%s 17' % (f(x - 4), f(x + 2), f(x - 4)), stroke='#ffffff', sw=2.4, op=0.85, cap='round', join='round')
    for x in (16, 224):
        d.circle(x, 40, 4, fill='#5b626d', stroke='#1f2329', sw=1)
    hazard_stripes(d, 30, 32, 180, 14, k=10)
    save('platform_landing', d, 1.2, 0.3, 'Landing platform: steel dock with a green landing strip (the rescue target)')
    d = Doc(60, 120)
    d.rect(8, 6, 5, 110, rx=2, fill=d.lin(8, 0, 13, 0, [(0, '#eef1f5'), (1, '#6e7682')]), stroke='#1f2329', sw=1.2)
    d.path('M13 10 Q30 4 40 12 Q50 20 56 14 V44 Q48 50 40 42 Q30 34 13 40 Z', fill=d.lin(0, 6, 0, 48, [(0, '#6dff9a'), (1, '#14a04a')]), stroke='#0b4a21', sw=1.8, join='round')
    d.path(heart_path(33, 26, 7), fill='#ffffff', op=0.95)
    d.circle(10.5, 6, 4, fill='#ffd54a', stroke='#7a5200', sw=1.2)
    save('flag_goal', d, 0.3, 0.6, 'Goal flag for the landing platform (optional dressing)')

def fire_base():
    d = Doc(240, 70)
    d.ellipse(120, 58, 112, 10, fill='#000000', op=0.35)
    d.ellipse(120, 50, 100, 16, fill=d.rad(120, 50, 100, [(0, '#ffe06a'), (0.35, '#ff7a1a'), (0.75, '#b3230f'), (1, '#3a0c05', 0)],
                                         transform='translate(0 %s) scale(1 %s)' % (f(50 * (1 - 0.16)), f(0.16))))
    for (x0, y0, x1, y1) in ((20, 56, 170, 30), (70, 28, 222, 56)):
        d.path('M%s %s L%s %s' % (f(x0), f(y0), f(x1), f(y1)), stroke='#2a150a', sw=24, cap='round')
        d.path('M%s %s L%s %s' % (f(x0), f(y0), f(x1), f(y1)), stroke='#6b3a1c', sw=19, cap='round')
        d.path('M%s %s L%s %s' % (f(x0 + 6), f(y0 - 4), f(x1 - 6), f(y1 - 4)), stroke='#9a5a2c', sw=4, cap='round', op=0.7)
    for (x, y) in ((20, 56), (222, 56)):
        d.circle(x, y, 9.5, fill='#c98a4a', stroke='#2a150a', sw=2)
        d.circle(x, y, 5.5, stroke='#7a4a20', sw=1.2)
    for (x, y, r) in ((70, 44, 4), (110, 38, 5), (150, 42, 4), (128, 52, 3.5), (90, 54, 3), (180, 50, 3.5)):
        d.circle(x, y, r, fill='#ffb02a')
        d.circle(x, y, r * 0.5, fill='#fff2a0')
    save('fire_base', d, 1.2, 0.35, 'Fire base: crossed charred logs over glowing embers (flames are particles above it)')

def scenery():
    d = Doc(200, 40)
    d.path('M100 20 C80 2 20 4 6 14 C2 18 4 22 8 24 C30 30 80 32 100 20 Z', fill=d.lin(0, 4, 0, 32, [(0, '#ffd9a0'), (0.5, '#ff9a2a'), (1, '#b85a00')]), stroke='#4a2600', sw=2, join='round')
    d.path('M100 20 C120 38 180 36 194 26 C198 22 196 18 192 16 C170 10 120 8 100 20 Z', fill=d.lin(0, 8, 0, 36, [(0, '#ffd9a0'), (0.5, '#ff9a2a'), (1, '#b85a00')]), stroke='#4a2600', sw=2, join='round')
    d.circle(100, 20, 10, fill=d.rad(97, 17, 12, [(0, '#ffffff'), (0.5, '#b4bcc8'), (1, '#4f5661')]), stroke='#1f2329', sw=2)
    d.circle(100, 20, 3, fill='#1f2329')
    save('propeller', d, 1.0, 0.2, 'Propeller: two-blade spinning scenery that balls bounce off')
    d = Doc(100, 100)
    d.path('M18 30 A32 26 0 0 1 82 30', stroke='#5b626d', sw=4)
    d.path('M14 34 H86 L76 92 H24 Z', fill=d.lin(14, 0, 86, 0, [(0, '#6e7682'), (0.35, '#e6eaf0'), (0.6, '#aeb6c2'), (1, '#59616c')]), stroke='#1f2329', sw=2.5, join='round')
    d.ellipse(50, 34, 36, 7, fill='#3aa6f0', stroke='#1f2329', sw=2.5)
    d.ellipse(42, 33, 14, 2.4, fill='#ffffff', op=0.6)
    for y in (52, 74):
        d.path('M%s %s H%s' % (f(14 + (y - 34) * 10 / 58.0 + 2), f(y), f(86 - (y - 34) * 10 / 58.0 - 2)), stroke='#4f5661', sw=3)
    save('bucket', d, 0.4, 0.4, 'Bucket: swinging water bucket scenery')

# brick spawner -----------------------------------------------------------------
def spawner():
    # The machine round the spot where the spawner's copies appear: a bay the size of a brick
    # (1.04 x 0.44 in a 1.3 x 0.52 housing, 200 px a unit) between two vented pistons, with a
    # lamp socket on top. The spawned brick sits in the bay and hides most of it.
    W, H = 260, 104
    d = Doc(W, H)
    steel = [(0, '#6e7786'), (0.35, '#c9d0da'), (0.65, '#8a93a0'), (1, '#3f4550')]
    # frame behind the bay
    d.rect(14, 2, W - 28, H - 4, rx=6, fill=d.lin(0, 2, 0, H - 2, [(0, '#5a6270'), (1, '#2a2f38')]), stroke='#14171c', sw=2)
    # the bay: a dark recess with glowing emitter rails along its top and bottom
    d.rect(26, 8, 208, 88, rx=5, fill=d.rad(130, 52, 110, [(0, '#143a4f'), (0.7, '#0b1c29'), (1, '#070d14')],
                                                transform='translate(0 %s) scale(1 0.42)' % f(52 * (1 - 0.42))), stroke='#05080c', sw=2)
    for y in (12, 92):
        d.rect(34, y - 2.5, 192, 5, rx=2.5, fill='#5ff3ff', op=0.9)
        d.rect(34, y - 1, 192, 2, rx=1, fill='#ffffff', op=0.8)
    for x in range(46, 220, 16):
        d.path('M%s 20 V84' % f(x), stroke='#2bc7e6', sw=1, op=0.16)
    # pistons at the sides, with vent slots
    for x0 in (0, W - 26):
        d.rect(x0 + 1, 1, 24, H - 2, rx=5, fill=d.lin(x0, 0, x0 + 26, 0, steel), stroke='#14171c', sw=2)
        for y in range(18, 90, 12):
            d.rect(x0 + 6, y, 14, 5, rx=2.5, fill='#1a1d23')
            d.rect(x0 + 6, y + 3.2, 14, 1.6, rx=0.8, fill='#ffb347', op=0.35)
        for y in (7, H - 7):
            d.circle(x0 + 13, y, 2.6, fill=d.rad(x0 + 12, y - 1, 3.5, [(0, '#ffffff'), (1, '#4a505a')]), stroke='#14171c', sw=0.8)
    # header and sill: steel bands over the bay's rim, the socket of the lamp in the middle
    for y0, h in ((0, 8), (H - 8, 8)):
        d.rect(24, y0 + 0.8, W - 48, h - 1.6, fill=d.lin(0, y0, 0, y0 + h, [(0, '#d7dde6'), (1, '#5b626d')]), stroke='#14171c', sw=1.4)
    hazard_stripes(d, 40, H - 7, W - 80, 5.5, k=6)
    d.rect(110, 0.8, 40, 7.2, rx=2, fill='#2a2f38', stroke='#14171c', sw=1.2)
    save('spawner', d, 1.3, 0.52, 'Brick spawner: a machine with a brick-sized bay between two vented pistons, glowing emitter rails and a lamp socket; its copies appear in the bay')
    # the lamp on its socket: a glass dome drawn in light greys, tinted by the spawner's state
    d = Doc(40, 20)
    d.path('M3 20 V13 A17 13 0 0 1 37 13 V20 Z', fill=d.rad(16, 8, 22, [(0, '#ffffff'), (0.55, '#e6e6e6'), (1, '#9a9a9a')]), stroke='#3a3a3a', sw=1.6)
    d.path('M9 11 A11 8 0 0 1 19 5', stroke='#ffffff', sw=2.2, cap='round', op=0.9)
    d.rect(1, 16, 38, 4, rx=1.5, fill='#7a7a7a', stroke='#3a3a3a', sw=1)
    save('spawner_lamp', d, 0.2, 0.1, 'Spawner lamp: a glass dome in light greys for tinting (dim while it waits, bright as a brick appears, dark once spent)')

def run():
    cats(); crusher(); cogs(); water(); platforms(); fire_base(); scenery(); spawner()
