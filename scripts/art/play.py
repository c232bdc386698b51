from lib import *
from bricks import bomb_icon, mini_ball, plus, arrow
import math

ACCENT = '#ffb020'
GLOW = '#3fd8ff'

def ball_body(d, cx, cy, r, outline=True):
    d.circle(cx, cy, r, fill=d.rad(cx - r * 0.3, cy - r * 0.36, r * 1.45,
                                   [(0, '#ffffff'), (0.42, '#f5f7fb'), (0.78, '#d2d8e3'), (1, '#9aa3b4')]))
    d.path('M%s %s A%s %s 0 0 0 %s %s' % (f(cx + r * 0.78), f(cy + r * 0.2), f(r * 0.8), f(r * 0.8), f(cx - r * 0.2), f(cy + r * 0.78)),
           stroke='#ffffff', sw=r * 0.07, op=0.55, cap='round')
    d.ellipse(cx - r * 0.34, cy - r * 0.4, r * 0.3, r * 0.2, fill='#ffffff', extra='transform="rotate(-35 %s %s)"' % (f(cx - r * 0.34), f(cy - r * 0.4)))
    if outline:
        d.circle(cx, cy, r, stroke='#5f6778', sw=r * 0.065)

def ball():
    d = Doc(100, 100)
    ball_body(d, 50, 50, 46)
    save('ball', d, 0.2, 0.2, 'The ball: white with soft shading (tinted red when spiked, dark when ghost)')

def spikes(d, cx, cy, r_in, r_out, n=12):
    for i in range(n):
        a = math.radians(i * 360.0 / n - 90)
        b = math.radians(360.0 / n * 0.32)
        p = [(cx + r_in * math.cos(a - b), cy + r_in * math.sin(a - b)), (cx + r_out * math.cos(a), cy + r_out * math.sin(a)),
             (cx + r_in * math.cos(a + b), cy + r_in * math.sin(a + b))]
        d.poly(p, fill=d.lin(cx + r_in * math.cos(a), cy + r_in * math.sin(a), cx + r_out * math.cos(a), cy + r_out * math.sin(a),
                             [(0, '#8d96a6'), (0.55, '#e8ecf2'), (1, '#ff4a3d')]), stroke='#2c313b', sw=1.6, join='round')

def spiked():
    d = Doc(150, 150)
    spikes(d, 75, 75, 42, 72)
    ball_body(d, 75, 75, 50)
    save('ball_spiked', d, 0.3, 0.3, 'Spiked ball variant: the ball with a ring of steel spikes (core 0.2 across)')
    d = Doc(150, 150)
    spikes(d, 75, 75, 42, 72)
    d.circle(75, 75, 49, stroke='#2c313b', sw=3, op=0.6)
    save('ball_spikes_overlay', d, 0.3, 0.3, 'Spike ring only, drawn centred over a 0.2 ball while it is spiked')

# paddle --------------------------------------------------------------
def fan(d, cx, cy, r, rot, glow):
    d.circle(cx, cy, r, fill=d.rad(cx, cy, r, [(0, '#ffffff' if glow else '#4a5262'), (0.5, GLOW if glow else '#2a303c'), (1, '#11151d')]))
    for k in range(3):
        a = rot + k * 120
        d.path('M%s %s Q%s %s %s %s Q%s %s %s %s Z' % (
            f(cx), f(cy), f(cx + r * 0.9), f(cy - r * 0.5), f(cx + r * 0.85), f(cy + r * 0.15),
            f(cx + r * 0.5), f(cy + r * 0.3), f(cx), f(cy)),
            fill='#dfe5ee' if not glow else '#ffffff', op=0.85, extra='transform="rotate(%s %s %s)"' % (f(a), f(cx), f(cy)))
    d.circle(cx, cy, r * 0.22, fill='#2a303c', stroke='#9aa3b4', sw=0.8)
    d.circle(cx, cy, r, stroke='#11151d', sw=1.4)

def paddle_doc(w, glow=False, frame=None):
    H = 50
    d = Doc(w, H)
    body = rrect_path(2, 2, w - 4, H - 4, 23)
    if glow:
        d.path(body, fill=GLOW, op=0.35)
    d.path(body, fill=d.lin(0, 2, 0, 48, [(0, '#f4f7fb'), (0.3, '#c3cbd7'), (0.62, '#7d8796'), (1, '#3e4654')]))
    # end pods in the accent colour
    for x0, x1 in ((2, 44), (w - 44, w - 2)):
        left = x0 == 2
        pod = rrect_path(x0, 2, x1 - x0, H - 4, 23) if False else None
        if left:
            dpod = 'M25 2 H44 V48 H25 A23 23 0 0 1 25 2 Z'
        else:
            dpod = 'M%s 2 H%s A23 23 0 0 1 %s 48 H%s Z' % (f(w - 44), f(w - 25), f(w - 25), f(w - 44))
        d.path(dpod, fill=d.lin(0, 2, 0, 48, [(0, '#ffe29a'), (0.35, ACCENT), (1, '#a85a00')]))
        d.path(dpod, stroke='#5a2f00', sw=1.2, op=0.6)
    rot = (frame or 0) * 40
    fan(d, 24, 25, 12.5, rot, glow)
    fan(d, w - 24, 25, 12.5, -rot, glow)
    # centre groove with its light strip
    gx0, gx1 = 52, w - 52
    d.rect(gx0, 17, gx1 - gx0, 16, rx=8, fill='#151a26', stroke='#0b0e15', sw=1.2)
    if glow:
        d.rect(gx0 + 3, 20, gx1 - gx0 - 6, 10, rx=5, fill=d.lin(0, 20, 0, 30, [(0, '#e9fdff'), (0.5, GLOW), (1, '#0b8fc4')]))
        d.rect(gx0 + 6, 23.5, gx1 - gx0 - 12, 3, rx=1.5, fill='#ffffff', op=0.9)
        if frame is not None:
            # travelling energy chevrons
            step = 18
            off = (frame % 3) * step / 3.0
            x = gx0 + 8 + off
            while x < gx1 - 12:
                d.path('M%s 21 L%s 25 L%s 29' % (f(x), f(x + 4), f(x)), stroke='#ffffff', sw=2, op=0.8, cap='round', join='round')
                x += step
    else:
        d.rect(gx0 + 4, 23, gx1 - gx0 - 8, 4, rx=2, fill=GLOW, op=0.45)
    # gloss
    d.path(rrect_path(30, 5, w - 60, 9, 4.5), fill=d.lin(0, 5, 0, 14, [(0, '#ffffff', 0.85), (1, '#ffffff', 0.05)]))
    d.path(body, stroke='#1d222c', sw=3)
    if glow:
        d.path(rrect_path(4.5, 4.5, w - 9, H - 9, 20.5), stroke='#bff3ff', sw=1.2, op=0.7)
    return d

def paddles():
    save('paddle', paddle_doc(240), 1.2, 0.25, 'Paddle: silver capsule with amber motor pods and a dim centre light')
    save('paddle_glow', paddle_doc(240, True), 1.2, 0.25, 'Paddle with its motor running: lit strip and pods')
    for i in range(3):
        save('paddle_motor_%d' % i, paddle_doc(240, True, i), 1.2, 0.25, 'Paddle motor animation frame %d of 3 (fans turn, chevrons travel)' % (i + 1))
    save('paddle_shrunk', paddle_doc(160), 0.8, 0.25, 'Shrunk paddle (two thirds of the width)')
    save('paddle_shrunk_glow', paddle_doc(160, True), 0.8, 0.25, 'Shrunk paddle with its motor running')
    for i in range(3):
        save('paddle_shrunk_motor_%d' % i, paddle_doc(160, True, i), 0.8, 0.25, 'Shrunk paddle motor animation frame %d of 3' % (i + 1))
    d = Doc(320, 120)
    k = 60 / 160.0
    d.ellipse(160, 60, 158, 58, fill=d.rad(160, 60, 160, [(0, GLOW, 0.55), (0.45, GLOW, 0.35), (1, GLOW, 0)],
                                            transform='translate(0 %s) scale(1 %s)' % (f(60 * (1 - k)), f(k))))
    save('paddle_glow_halo', d, 1.6, 0.6, 'Soft halo drawn behind the paddle while its motor runs (centred on the paddle)')

def gun(name, side):
    d = Doc(36, 60)
    s = -1 if side == 'left' else 1
    cx = 18
    # mount bracket
    d.path('M4 58 L4 46 Q4 40 10 40 H26 Q32 40 32 46 V58 Z', fill=d.lin(0, 40, 0, 58, [(0, '#c7ced9'), (1, '#59616f')]), stroke='#1d222c', sw=1.6)
    d.rect(cx - 7, 26, 14, 18, rx=3, fill=d.lin(0, 26, 0, 44, [(0, '#ffd27a'), (1, '#b86a00')]), stroke='#1d222c', sw=1.6)
    # barrel
    d.rect(cx - 4.5, 4, 9, 26, rx=2, fill=d.lin(cx - 4.5, 0, cx + 4.5, 0, [(0, '#4a5262'), (0.4, '#dfe5ee'), (1, '#3a414f')]), stroke='#1d222c', sw=1.6)
    d.rect(cx - 6.5, 2, 13, 6, rx=2, fill='#2a303c', stroke='#1d222c', sw=1.4)
    d.circle(cx, 35, 3, fill=GLOW, stroke='#0b3a55', sw=0.8)
    # side fin faces outward
    # cooling ribs on the outer side tell left from right
    for y in (29, 33, 37):
        d.rect(cx + (7 if s > 0 else -11), y, 4, 2.4, rx=1, fill='#2a303c')
    save(name, d, 0.18, 0.3, 'Gun %s: a small turret that sits on the %s end of the paddle, barrel up' % (side.capitalize(), side))

def bullet():
    d = Doc(16, 48)
    d.rect(1, 1, 14, 46, rx=7, fill=d.lin(0, 0, 0, 48, [(0, '#ffde59', 0.7), (1, '#ff6a00', 0.05)]))
    d.rect(4, 3, 8, 36, rx=4, fill=d.lin(0, 3, 0, 39, [(0, '#ffffff'), (0.4, '#fff0a0'), (1, '#ff9d00', 0.2)]))
    d.rect(6, 5, 4, 18, rx=2, fill='#ffffff')
    save('bullet', d, 0.08, 0.24, 'Gun projectile: a glowing energy bolt flying upward')

# bonus capsules --------------------------------------------------------
def capsule(d, col, W=100, H=60):
    body = rrect_path(2, 4, W - 4, H - 8, (H - 8) / 2.0)
    d.path(body, fill=d.lin(0, 4, 0, H - 4, [(0, light(col, 0.5)), (0.45, col), (1, dark(col, 0.4))]))
    d.path(rrect_path(12, 7, W - 24, 12, 6), fill=d.lin(0, 7, 0, 19, [(0, '#ffffff', 0.75), (1, '#ffffff', 0.05)]))
    d.path(body, stroke=dark(col, 0.6), sw=2.5)
    # medallion
    d.circle(50, 30, 21, fill=d.rad(44, 22, 28, [(0, '#ffffff'), (0.7, '#eef1f6'), (1, '#c3cad6')]), stroke=dark(col, 0.6), sw=2)

def gun_icon(d, cx, cy, s, col='#3a414f'):
    # a chunky blaster pointing right
    p = ('M{0} {1} H{2} V{3} H{4} V{5} H{6} L{7} {8} H{9} L{10} {5} H{0} Z'.format(
        f(cx - s), f(cy - s * 0.55), f(cx + s * 0.7), f(cy - s * 0.25), f(cx + s), f(cy + s * 0.05), f(cx - s * 0.1),
        f(cx - s * 0.25), f(cy + s * 0.85), f(cx - s * 0.8), f(cx - s * 0.65)))
    d.path(p, fill=d.lin(0, cy - s, 0, cy + s, [(0, light(col, 0.35)), (1, col)]), stroke='#14171e', sw=max(1, s * 0.1), join='round')
    d.rect(cx - s * 0.75, cy - s * 0.42, s * 0.9, s * 0.16, rx=s * 0.08, fill=ACCENT)
    d.circle(cx - s * 0.55, cy + s * 0.3, s * 0.12, fill='#14171e')

def bonus_life():
    d = Doc(100, 60); capsule(d, '#ff4f7a')
    d.path(heart_path(50, 30, 13), fill=d.lin(0, 17, 0, 43, [(0, '#ff8a9c'), (0.5, '#f0304f'), (1, '#a3122c')]), stroke='#5e0a1a', sw=1.6, join='round')
    d.ellipse(44, 24.5, 3.5, 2.2, fill='#ffffff', op=0.8, extra='transform="rotate(-30 44 24.5)"')
    save('bonus_life', d, 0.5, 0.3, 'Bonus capsule: heart (extra life)')

def bonus_bomb():
    d = Doc(100, 60); capsule(d, '#545b6b')
    bomb_icon(d, 47, 33, 11.5)
    save('bonus_bomb', d, 0.5, 0.3, 'Bonus capsule: bomb (costs a life when caught)')

def bonus_gun():
    d = Doc(100, 60); capsule(d, '#ff8a1f')
    gun_icon(d, 50, 30, 14)
    save('bonus_gun', d, 0.5, 0.3, 'Bonus capsule: blaster (paddle guns)')

def bonus_spike():
    d = Doc(100, 60); capsule(d, '#9a45e0')
    spikes(d, 50, 30, 8, 17, n=10)
    ball_body(d, 50, 30, 10)
    save('bonus_spike', d, 0.5, 0.3, 'Bonus capsule: spiked ball')

def bonus_ball():
    d = Doc(100, 60); capsule(d, '#2f7bf0')
    mini_ball(d, 43, 33, 8)
    mini_ball(d, 57, 27, 8)
    save('bonus_ball', d, 0.5, 0.3, 'Bonus capsule: extra ball')

def life_icon():
    d = Doc(100, 100)
    d.path(heart_path(50, 52, 42), fill=d.lin(0, 10, 0, 92, [(0, '#ff8a9c'), (0.5, '#f0304f'), (1, '#a3122c')]), stroke='#4e0815', sw=5, join='round')
    d.ellipse(31, 33, 10, 6, fill='#ffffff', op=0.8, extra='transform="rotate(-35 31 33)"')
    save('icon_life', d, 0.3, 0.3, 'HUD life icon: a glossy heart')
    d = Doc(100, 100)
    ball_body(d, 50, 50, 44)
    save('icon_life_ball', d, 0.3, 0.3, 'HUD life icon, alternative: a spare ball')

# active-effect icons (HUD row) ------------------------------------------
# Each repeats the look of what brought the effect in (the bonus capsule's glyph, the brick's
# colours), drawn large and outlined so it reads at 60 reference units on the HUD's dark chips.
def effect_guns():
    d = Doc(100, 100)
    for x, y in ((70, 12), (84, 30)):
        d.path('M%s %s L%s %s' % (f(x - 12), f(y + 12), f(x), f(y)), stroke='#ff9d00', sw=9, cap='round', op=0.45)
        d.path('M%s %s L%s %s' % (f(x - 9), f(y + 9), f(x), f(y)), stroke='#fff0a0', sw=5, cap='round')
    d.group(transform='rotate(-40 44 60)')
    gun_icon(d, 44, 60, 31, col='#aeb9cf')
    d.end()
    save('effect_guns', d, 0, 0, 'Active effect: paddle guns on (the blaster of the gun bonus, firing)', ui=(96, 96))

def effect_sticky():
    d = Doc(100, 100)
    g = '#9cf03a'
    mini_ball(d, 50, 34, 17)
    # the paddle's top with slime running off it, the ball sunk into the slime
    d.path(rrect_path(8, 52, 84, 26, 13), fill=d.lin(0, 52, 0, 78, [(0, '#f4f7fb'), (0.5, '#9aa3b4'), (1, '#4a5262')]), stroke='#1d222c', sw=3)
    d.path('M10 56 Q10 46 22 46 H78 Q90 46 90 56 Q84 60 80 56 V74 Q80 80 75 80 Q70 80 70 74 V58 Q60 62 52 58 V66 Q52 70 48.5 70 '
           'Q45 70 45 66 V58 Q36 62 30 58 V84 Q30 90 25 90 Q20 90 20 84 V58 Q14 60 10 56 Z',
           fill=d.lin(0, 46, 0, 90, [(0, light(g, 0.35)), (1, dark(g, 0.25))]), stroke=dark(g, 0.55), sw=2.5, join='round')
    d.ellipse(40, 50, 16, 2.6, fill='#ffffff', op=0.6)
    d.circle(25, 84, 2.4, fill='#ffffff', op=0.7)
    d.circle(75, 74, 2.2, fill='#ffffff', op=0.7)
    save('effect_sticky', d, 0, 0, 'Active effect: sticky ball (caught by the paddle at its next touch), a ball sunk in green slime', ui=(96, 96))

def effect_spiked():
    d = Doc(100, 100)
    spikes(d, 50, 50, 28, 47, n=12)
    ball_body(d, 50, 50, 31)
    d.circle(50, 50, 31, fill='#ff3b30', op=0.3)
    save('effect_spiked', d, 0, 0, 'Active effect: spiked ball (the ball of the spike bonus, reddened)', ui=(96, 96))

def effect_shrunk():
    d = Doc(100, 100)
    pink = '#f2479c'
    # the width the paddle lost, faint, under a short paddle
    d.path(rrect_path(4, 58, 92, 30, 15), fill=pink, op=0.25)
    d.path(rrect_path(4, 58, 92, 30, 15), stroke=pink, sw=2.5, op=0.7, extra='stroke-dasharray="6 5"')
    d.path(rrect_path(28, 58, 44, 30, 15), fill=d.lin(0, 58, 0, 88, [(0, '#f4f7fb'), (0.35, '#c3cbd7'), (1, '#4a5262')]), stroke='#1d222c', sw=3)
    for pod in ('M43 58 V88 A15 15 0 0 1 43 58 Z', 'M57 58 A15 15 0 0 1 57 88 Z'):
        d.path(pod, fill=d.lin(0, 58, 0, 88, [(0, '#ffe29a'), (0.35, ACCENT), (1, '#a85a00')]), stroke='#5a2f00', sw=1.5)
    d.rect(45, 68, 10, 10, rx=5, fill='#151a26')
    d.rect(46.5, 71, 7, 4, rx=2, fill=GLOW, op=0.7)
    # two arrows pressing inward
    for sgn in (1, -1):
        tip = 50 - sgn * 9
        tail = 50 - sgn * 46
        d.path('M%s 30 H%s M%s 17 L%s 30 L%s 43' % (f(tail), f(tip), f(tip - sgn * 13), f(tip), f(tip - sgn * 13)),
               stroke='#1d222c', sw=15, cap='round', join='round')
        d.path('M%s 30 H%s M%s 17 L%s 30 L%s 43' % (f(tail), f(tip), f(tip - sgn * 13), f(tip), f(tip - sgn * 13)),
               stroke='#ffffff', sw=8, cap='round', join='round')
    save('effect_shrunk', d, 0, 0, 'Active effect: shrunk paddle (a short paddle between inward arrows over its lost width)', ui=(96, 96))

def run():
    ball(); spiked(); paddles(); gun('gun_left', 'left'); gun('gun_right', 'right'); bullet()
    bonus_life(); bonus_bomb(); bonus_gun(); bonus_spike(); bonus_ball(); life_icon()
    effect_guns(); effect_sticky(); effect_spiked(); effect_shrunk()
