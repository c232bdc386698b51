from lib import *
import random, math

def background():
    W, H = 562.5, 1000
    d = Doc(W, H)
    d.rect(0, 0, W, H, fill=d.lin(0, 0, 0, H, [(0, '#1d2a4f'), (0.45, '#141d3a'), (1, '#0a0f22')]))
    # calm glow behind the bricks
    d.ellipse(W / 2, 300, 420, 330, fill=d.rad(W / 2, 300, 420, [(0, '#3a4f8f', 0.45), (0.6, '#243564', 0.15), (1, '#141d3a', 0)],
                                                transform='translate(0 %s) scale(1 %s)' % (f(300 * (1 - 330 / 420.0)), f(330 / 420.0))))
    # faint diagonal light bands
    for x0, w, op in ((-120, 90, 0.045), (60, 40, 0.035), (300, 120, 0.03)):
        d.poly([(x0, H), (x0 + w, H), (x0 + w + 520, 0), (x0 + 520, 0)], fill='#8fb0ff', op=op)
    # dotted grid, fading to the bottom
    rnd = random.Random(3)
    rows = {}
    for j in range(0, 40):
        y = 20 + j * 25
        op = 0.10 * (1 - j / 44.0)
        # rows whose faintness reads the same in the file are one shape
        rows.setdefault(f(op), (op, []))[1].extend((14 + i * 25 + (12.5 if j % 2 else 0), y) for i in range(0, 23))
    for op, dots in rows.values():
        d.circles(dots, 1.3, fill='#9fb6ff', op=op)
    # a few soft far-away sparkles
    for _ in range(26):
        x, y, r = rnd.uniform(10, W - 10), rnd.uniform(10, H * 0.75), rnd.uniform(0.8, 2.2)
        d.circle(x, y, r, fill='#dbe6ff', op=rnd.uniform(0.15, 0.4))
    # vignette
    d.rect(0, 0, W, H, fill=d.rad(W / 2, H / 2, 620, [(0, '#000000', 0), (0.7, '#000000', 0), (1, '#000000', 0.45)],
                                  transform='translate(%s 0) scale(%s 1)' % (f(W / 2 * (1 - 0.6)), f(0.6))))
    # floor glow where the paddle plays
    d.rect(0, H - 160, W, 160, fill=d.lin(0, H - 160, 0, H, [(0, '#2a5d9a', 0), (1, '#2a5d9a', 0.25)]))
    save('background', d, 5.625, 10, 'Field background: dark navy gradient, soft glow, faint dot grid (portrait 9:16)')

def wall():
    d = Doc(24, 1000)
    d.rect(0, 0, 24, 1000, fill=d.lin(0, 0, 24, 0, [(0, '#1a2138'), (0.45, '#4f5d80'), (0.6, '#39456a'), (1, '#161c30')]))
    for y in range(25, 1000, 50):
        d.rect(3, y - 1.5, 18, 3, rx=1.5, fill='#0e1322', op=0.7)
        d.circle(12, y + 25, 2, fill='#8fa2cc', op=0.5)
    d.rect(19.5, 0, 2, 1000, fill='#6fd6ff', op=0.45)
    d.rect(2.5, 0, 1, 1000, fill='#9fb2dd', op=0.3)
    save('wall', d, 0.12, 5, 'Side wall strip (vertical; stretch or tile along y; the lit edge faces the field when unflipped on the left)')

def ceiling():
    d = Doc(562.5, 24)
    d.rect(0, 0, 562.5, 24, fill=d.lin(0, 0, 0, 24, [(0, '#161c30'), (0.4, '#39456a'), (0.55, '#4f5d80'), (1, '#1a2138')]))
    for x in range(0, 563, 40):
        d.rect(x + 2, 4, 36, 14, rx=3, fill='#232b45', stroke='#0e1322', sw=1)
        d.circle(x + 20, 11, 1.8, fill='#8fa2cc', op=0.6)
    d.rect(0, 20, 562.5, 2, fill='#6fd6ff', op=0.5)
    save('ceiling', d, 5.625, 0.12, 'Ceiling strip under the HUD (lit edge at the bottom, facing the field)')

def limit_line():
    d = Doc(562.5, 16)
    d.rect(0, 0, 562.5, 16, fill=d.lin(0, 0, 0, 16, [(0, '#ff3b30', 0), (0.5, '#ff3b30', 0.28), (1, '#ff3b30', 0)]))
    d.path('M4 8 H558.5', stroke='#ff5a4a', sw=4, cap='round', extra='stroke-dasharray="18 12"')
    d.path('M4 8 H558.5', stroke='#ffe0dc', sw=1.4, cap='round', extra='stroke-dasharray="18 12"')
    save('limit_line', d, 5.625, 0.16, 'Limit line: dashed red danger line with a faint glow')

def hud_panel():
    d = Doc(562.5, 80)
    d.rect(0, 0, 562.5, 80, fill=d.lin(0, 0, 0, 80, [(0, '#0c1124', 0.95), (1, '#18213f', 0.9)]))
    d.rect(0, 77, 562.5, 3, fill='#2f3d66')
    save('hud_bar', d, 5.625, 0.8, 'HUD bar behind score, best score, lives and pause (top 0.8 of the view)')

# particles -------------------------------------------------------------
def particles():
    d = Doc(100, 100)
    d.circle(50, 50, 48, fill=d.rad(50, 50, 48, [(0, '#ffffff', 0.7), (1, '#ffffff', 0)]))
    d.poly(star_pts(50, 50, 48, 7, 4), fill='#ffffff', op=0.9)
    d.poly(star_pts(50, 50, 26, 6, 4, rot=-45), fill='#ffffff', op=0.6)
    d.circle(50, 50, 7, fill='#ffffff')
    save('particle_sparkle', d, 0.25, 0.25, 'Sparkle particle: white four-point star with glow (tint freely)')
    d = Doc(100, 100)
    d.poly(star_pts(50, 52, 46, 19, 5), fill=d.rad(50, 50, 46, [(0, '#ffffff'), (1, '#e6e6e6')]), stroke='#ffffff', sw=2, op=0.95)
    save('particle_star', d, 0.2, 0.2, 'Star particle: solid white five-point star (tint freely)')
    d = Doc(100, 100)
    d.circle(50, 50, 49, fill=d.rad(50, 50, 49, [(0, '#ffffff'), (0.35, '#ffffff', 0.75), (1, '#ffffff', 0)]))
    save('particle_soft', d, 0.2, 0.2, 'Soft round particle: white radial falloff, tinted by the brick colour in explosions')
    d = Doc(100, 100)
    d.poly([(18, 30), (60, 12), (86, 44), (64, 84), (30, 74)], fill=d.lin(0, 10, 0, 86, [(0, '#ffffff'), (1, '#bdbdbd')]), stroke='#ffffff', sw=2)
    d.poly([(18, 30), (60, 12), (50, 40)], fill='#ffffff')
    save('particle_shard', d, 0.12, 0.12, 'Brick shard particle: white chip, tinted by the brick colour')
    d = Doc(60, 100)
    fl = 'M30 2 C40 24 56 40 56 64 C56 84 44 98 30 98 C16 98 4 84 4 64 C4 48 14 40 18 26 C22 36 26 40 30 42 C28 28 26 16 30 2 Z'
    d.path(fl, fill=d.lin(0, 0, 0, 100, [(0, '#ff3d00', 0.0), (0.25, '#ff5a1a', 0.85), (0.6, '#ff9a1f'), (1, '#ffd54a')]))
    d.path('M30 40 C36 54 44 62 44 74 C44 86 38 92 30 92 C22 92 16 86 16 74 C16 64 24 58 30 40 Z',
           fill=d.lin(0, 40, 0, 92, [(0, '#ffe36e', 0.3), (0.5, '#fff2a8'), (1, '#ffffff')]))
    save('particle_flame', d, 0.18, 0.3, 'Flame particle: orange tongue with a bright yellow core')
    d = Doc(60, 100)
    dp = 'M30 4 C36 22 56 44 56 66 A26 26 0 1 1 4 66 C4 44 24 22 30 4 Z'
    d.path(dp, fill=d.lin(0, 4, 0, 96, [(0, '#d8f3ff', 0.9), (1, '#2ea8ef', 0.95)]), stroke='#1276c2', sw=2.5)
    d.ellipse(19, 64, 5, 10, fill='#ffffff', op=0.85)
    save('particle_water', d, 0.096, 0.16, 'Water drop particle: blue drop with a highlight')
    d = Doc(100, 100)
    for cx, cy, r, op in ((38, 58, 30, 0.55), (62, 56, 28, 0.55), (50, 38, 30, 0.6), (50, 62, 26, 0.5)):
        d.circle(cx, cy, r, fill=d.rad(cx - 4, cy - 6, r, [(0, '#e9edf3', op), (0.7, '#b4bcc8', op * 0.7), (1, '#9aa3b1', 0)]))
    save('particle_smoke', d, 0.4, 0.4, 'Smoke puff particle: soft grey cloud')
    d = Doc(100, 100)
    d.circle(50, 50, 49, fill=d.rad(50, 50, 49, [(0, '#ffffff'), (0.2, '#fff6c2'), (0.45, '#ffb23a', 0.8), (1, '#ff5a00', 0)]))
    save('particle_flash', d, 0.6, 0.6, 'Explosion flash: hot white-orange bloom for the start of a blast')

def run():
    background(); wall(); ceiling(); limit_line(); hud_panel(); particles()
