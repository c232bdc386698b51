from lib import *
from play import ball_body, ACCENT
import math

INK = '#0b1020'
NAVY = '#1a2446'

def glyph_doc():
    return Doc(100, 100)

def shadowed(d, draw):
    """Draw a white glyph with a soft dark drop shadow beneath it."""
    d.group(transform='translate(0 3.5)', op=0.35)
    draw(d, INK)
    d.end()
    draw(d, '#ffffff')

def icon(name, draw, what):
    d = glyph_doc()
    shadowed(d, draw)
    save(name, d, 0, 0, what + ' (white glyph, tint freely)', ui=(120, 120))

def g_play(d, c):
    d.path('M34 20 Q30 18 30 24 V76 Q30 82 34 80 L78 54 Q82 50 78 46 Z', fill=c, stroke=c, sw=6, join='round')
def g_pause(d, c):
    d.rect(26, 20, 17, 60, rx=5, fill=c); d.rect(57, 20, 17, 60, rx=5, fill=c)
def g_players(d, c):
    for cx, s in ((64, 0.85), (38, 1.0)):
        d.circle(cx, 34 * s + 2, 13 * s, fill=c, stroke=INK if c == '#ffffff' and s < 1 else None, sw=None)
        d.path('M%s 86 Q%s %s %s %s Q%s %s %s 86 Z' % (f(cx - 25 * s), f(cx - 25 * s), f(50 + 4), f(cx), f(50 + 4), f(cx + 25 * s), f(50 + 4), f(cx + 25 * s)), fill=c)
def g_players2(d, c):
    # back player first, then a gap ring, then the front player
    d.circle(66, 32, 11, fill=c)
    d.path('M45 80 Q45 50 66 50 Q87 50 87 80 Z', fill=c)
    if c == '#ffffff':
        d.circle(40, 38, 17, fill='#000000', op=0)
    d.circle(38, 38, 13, fill=c, stroke=c if c != '#ffffff' else '#1a2446', sw=0 if c != '#ffffff' else 0)
    d.path('M13 88 Q13 58 38 58 Q63 58 63 88 Z', fill=c)
def g_players3(d, c):
    for cx, hy, r, top, half in ((29, 34, 13, 54, 21), (72, 40, 11, 58, 18)):
        d.circle(cx, hy, r, fill=c)
        d.path('M%s 86 V%s Q%s %s %s %s Q%s %s %s %s V86 Z' % (f(cx - half), f(top + 14), f(cx - half), f(top), f(cx), f(top),
                                                           f(cx + half), f(top), f(cx + half), f(top + 14)), fill=c)
def g_gear(d, c):
    d.path(gear_path(50, 50, 42, 32, 8, hole=13, tw=0.55), fill=c, extra='fill-rule="evenodd"', stroke=c, sw=2, join='round')
def g_info(d, c):
    d.circle(50, 50, 38, stroke=c, sw=9)
    d.circle(50, 31, 6.5, fill=c)
    d.rect(44, 43, 12, 31, rx=4, fill=c)
def g_power(d, c):
    d.path('M32 28 A31 31 0 1 0 68 28', stroke=c, sw=10, cap='round')
    d.path('M50 14 V48', stroke=c, sw=10, cap='round')
def g_restart(d, c):
    d.path('M76 58 A27 27 0 1 1 67 28', stroke=c, sw=10, cap='round')
    d.poly([(56, 14), (84, 20), (68, 42)], fill=c, stroke=c, sw=4)
def note(d, c):
    d.path('M36 70 V22 L78 13 V60', stroke=c, sw=7, join='round', cap='round')
    d.path('M36 22 L78 13 V26 L36 35 Z', fill=c)
    d.ellipse(27, 71, 12, 9, fill=c, extra='transform="rotate(-20 27 71)"')
    d.ellipse(69, 62, 12, 9, fill=c, extra='transform="rotate(-20 69 62)"')
def g_music_on(d, c):
    note(d, c)
def g_music_off(d, c):
    d.group(op=0.55 if c == '#ffffff' else None)
    note(d, c)
    d.end()
    d.path('M14 14 L86 86', stroke=INK if c == '#ffffff' else c, sw=15, cap='round')
    d.path('M14 14 L86 86', stroke=c if c != '#ffffff' else '#ff5a4a', sw=8, cap='round')
def g_check(d, c):
    d.path('M18 52 L40 74 L84 26', stroke=c, sw=14, cap='round', join='round')
def g_close(d, c):
    d.path('M24 24 L76 76 M76 24 L24 76', stroke=c, sw=13, cap='round')
def g_back(d, c):
    d.path('M80 50 H26 M46 26 L22 50 L46 74', stroke=c, sw=12, cap='round', join='round')
def g_home(d, c):
    d.path('M50 12 L90 48 Q92 52 88 54 L78 54 V84 Q78 88 74 88 H60 V64 H40 V88 H26 Q22 88 22 84 V54 L12 54 Q8 52 10 48 Z', fill=c, stroke=c, sw=3, join='round')
def g_board(d, c):
    d.rect(10, 52, 25, 34, rx=3, fill=c); d.rect(37.5, 34, 25, 52, rx=3, fill=c); d.rect(65, 62, 25, 24, rx=3, fill=c)
    d.poly(star_pts(50, 17, 12, 5, 5), fill=c)
def g_clock(d, c):
    d.circle(50, 54, 34, stroke=c, sw=9)
    d.path('M50 54 V34 M50 54 L64 62', stroke=c, sw=8, cap='round', join='round')
    d.path('M40 10 H60 M50 10 V18', stroke=c, sw=8, cap='round')
def g_hint(d, c):
    d.path('M50 10 C30 10 20 26 24 42 C27 54 36 58 37 70 H63 C64 58 73 54 76 42 C80 26 70 10 50 10 Z', fill=c)
    d.rect(37, 75, 26, 7, rx=3, fill=c); d.rect(41, 86, 18, 6, rx=3, fill=c)
def g_lock(d, c):
    d.path('M32 46 V34 A18 18 0 0 1 68 34 V46', stroke=c, sw=9)
    d.rect(22, 44, 56, 44, rx=8, fill=c)
def g_down(d, c):
    d.path('M24 38 L50 64 L76 38', stroke=c, sw=12, cap='round', join='round')
def g_up(d, c):
    d.path('M50 82 V24 M26 46 L50 22 L74 46', stroke=c, sw=12, cap='round', join='round')
def g_sound(d, c):
    d.path('M14 38 H30 L52 18 V82 L30 62 H14 Z', fill=c, stroke=c, sw=4, join='round')
    d.path('M64 36 Q72 50 64 64 M74 26 Q88 50 74 74', stroke=c, sw=7, cap='round')

GLYPHS = [
    ('icon_play', g_play, 'Play'), ('icon_pause', g_pause, 'Pause'), ('icon_two_players', g_players3, 'Two players'),
    ('icon_options', g_gear, 'Options gear'), ('icon_credits', g_info, 'Credits / info'), ('icon_quit', g_power, 'Quit (power)'),
    ('icon_restart', g_restart, 'Restart'), ('icon_music_on', g_music_on, 'Music on'), ('icon_music_off', g_music_off, 'Music off (red slash)'),
    ('icon_check', g_check, 'Check mark for toggles'), ('icon_close', g_close, 'Close'), ('icon_back', g_back, 'Back'),
    ('icon_home', g_home, 'Home / opening menu'), ('icon_leaderboard', g_board, 'Leaderboard'), ('icon_clock', g_clock, 'Clock (timed level)'),
    ('icon_hint', g_hint, 'Hint'), ('icon_lock', g_lock, 'Locked level'), ('icon_dropdown', g_down, 'Drop-down chevron'),
    ('icon_launch', g_up, 'Launch arrow'), ('icon_sound', g_sound, 'Sound'),
]

# coloured emblems -----------------------------------------------------------
GOLD = [(0, '#fff3b0'), (0.35, '#ffd54a'), (0.7, '#f0a400'), (1, '#a86400')]

def trophy():
    d = Doc(100, 100)
    g = d.lin(0, 8, 0, 92, GOLD)
    d.path('M28 18 H14 Q10 18 10 24 Q10 46 32 52', stroke='#7a4800', sw=9, cap='round', join='round')
    d.path('M72 18 H86 Q90 18 90 24 Q90 46 68 52', stroke='#7a4800', sw=9, cap='round', join='round')
    d.path('M28 18 H14 Q10 18 10 24 Q10 46 32 52', stroke='#ffc62a', sw=5, cap='round', join='round')
    d.path('M72 18 H86 Q90 18 90 24 Q90 46 68 52', stroke='#ffc62a', sw=5, cap='round', join='round')
    d.path('M24 10 H76 V30 Q76 58 50 62 Q24 58 24 30 Z', fill=g, stroke='#7a4800', sw=3, join='round')
    d.rect(44, 60, 12, 14, fill=d.lin(44, 0, 56, 0, [(0, '#a86400'), (0.5, '#ffd54a'), (1, '#a86400')]), stroke='#7a4800', sw=2.5)
    d.path('M30 74 H70 L74 90 H26 Z', fill=d.lin(0, 74, 0, 90, [(0, '#5a3a9a'), (1, '#2a1a55')]), stroke='#1a0f36', sw=3, join='round')
    d.rect(38, 79, 24, 6, rx=2, fill='#ffd54a')
    d.poly(star_pts(50, 34, 12, 5, 5), fill='#fff6c8', stroke='#b07000', sw=1.5)
    d.path('M31 16 V32 Q31 44 38 50', stroke='#ffffff', sw=3.5, op=0.6, cap='round')
    save('icon_trophy', d, 0, 0, 'Gold trophy for the high score', ui=(160, 160))

def crown():
    d = Doc(100, 80)
    d.path('M10 26 L30 48 L50 12 L70 48 L90 26 L82 66 H18 Z', fill=d.lin(0, 10, 0, 70, GOLD), stroke='#7a4800', sw=3.5, join='round')
    d.rect(16, 62, 68, 12, rx=3, fill=d.lin(0, 62, 0, 74, [(0, '#ffd54a'), (1, '#b07000')]), stroke='#7a4800', sw=3)
    for x, col in ((34, '#ff3b5c'), (50, '#29b6f6'), (66, '#3fc24a')):
        d.circle(x, 68, 3.6, fill=col, stroke='#5a2a00', sw=1)
    for x, y in ((10, 26), (50, 12), (90, 26)):
        d.circle(x, y, 6, fill=d.rad(x - 2, y - 2, 7, [(0, '#ffffff'), (1, '#f0a400')]), stroke='#7a4800', sw=2)
    d.path('M22 58 L30 48 L50 22', stroke='#ffffff', sw=2.5, op=0.5, cap='round', join='round')
    save('icon_crown', d, 0, 0, 'Gold crown for the best score', ui=(160, 128))

def star_gold():
    d = Doc(100, 100)
    d.poly(star_pts(50, 54, 46, 21, 5), fill=d.lin(0, 8, 0, 96, GOLD), stroke='#7a4800', sw=4)
    d.poly(star_pts(50, 54, 30, 14, 5), fill='#ffffff', op=0.25)
    save('icon_star', d, 0, 0, 'Gold star (score, level cleared)', ui=(120, 120))

# widgets -----------------------------------------------------------------
def button_round(name, base, ring, what):
    d = Doc(100, 100)
    d.circle(50, 53, 46, fill='#000000', op=0.35)
    d.circle(50, 50, 46, fill=d.lin(0, 4, 0, 96, [(0, light(base, 0.35)), (0.5, base), (1, dark(base, 0.35))]), stroke=ring, sw=3.5)
    d.path('M14 40 A37 34 0 0 1 86 40 Q50 30 14 40 Z', fill='#ffffff', op=0.35 if base == ACCENT else 0.18)
    save(name, d, 0, 0, what, ui=(160, 160))

def button_wide(name, base, ring, what):
    d = Doc(300, 80)
    d.path(rrect_path(3, 7, 294, 70, 24), fill='#000000', op=0.35)
    d.path(rrect_path(3, 3, 294, 70, 24), fill=d.lin(0, 3, 0, 73, [(0, light(base, 0.3)), (0.5, base), (1, dark(base, 0.3))]), stroke=ring, sw=3)
    d.path(rrect_path(14, 7, 272, 22, 11), fill=d.lin(0, 7, 0, 29, [(0, '#ffffff', 0.5 if base == ACCENT else 0.22), (1, '#ffffff', 0.03)]))
    save(name, d, 0, 0, what, ui=(600, 160))

def panel():
    d = Doc(300, 400)
    d.path(rrect_path(4, 8, 292, 388, 26), fill='#000000', op=0.4)
    d.path(rrect_path(4, 4, 292, 388, 26), fill=d.lin(0, 4, 0, 392, [(0, '#263463'), (1, '#141c38')]), op=0.96)
    d.path(rrect_path(4, 4, 292, 388, 26), stroke='#4a5d9a', sw=3)
    d.path(rrect_path(9, 9, 282, 378, 22), stroke='#ffffff', sw=1, op=0.12)
    d.path('M30 60 H270', stroke=ACCENT, sw=3, cap='round', op=0.8)
    save('panel', d, 0, 0, 'Rounded menu panel: dark navy with a light border and an accent rule under the title', ui=(900, 1200))

def checkbox():
    for on in (False, True):
        d = Doc(100, 100)
        d.path(rrect_path(8, 11, 84, 84, 18), fill='#000000', op=0.35)
        d.path(rrect_path(8, 8, 84, 84, 18), fill=d.lin(0, 8, 0, 92, [(0, ACCENT), (1, dark(ACCENT, 0.3))]) if on else '#0f1630',
               stroke=ACCENT if on else '#5a6ca8', sw=5)
        if on:
            d.path('M26 52 L43 68 L76 32', stroke=dark(ACCENT, 0.7), sw=14, cap='round', join='round', op=0.5, extra='transform="translate(0 3)"')
            d.path('M26 52 L43 68 L76 32', stroke='#ffffff', sw=12, cap='round', join='round')
        save('checkbox_%s' % ('on' if on else 'off'), d, 0, 0, 'Toggle box, %s' % ('checked' if on else 'empty'), ui=(120, 120))
    for on in (False, True):
        d = Doc(180, 100)
        d.path(rrect_path(6, 16, 168, 72, 36), fill=d.lin(0, 16, 0, 88, [(0, dark(ACCENT, 0.1)), (1, ACCENT)]) if on else '#0f1630',
               stroke=ACCENT if on else '#5a6ca8', sw=4)
        kx = 136 if on else 44
        d.circle(kx, 55, 31, fill='#000000', op=0.3)
        d.circle(kx, 52, 31, fill=d.lin(0, 21, 0, 83, [(0, '#ffffff'), (1, '#c9d0dc')]), stroke='#5a6ca8' if not on else dark(ACCENT, 0.4), sw=2)
        save('switch_%s' % ('on' if on else 'off'), d, 0, 0, 'Toggle switch, %s' % ('on' if on else 'off'), ui=(216, 120))

def slider():
    d = Doc(400, 30)
    d.path(rrect_path(3, 7, 394, 16, 8), fill='#0f1630', stroke='#5a6ca8', sw=2.5)
    save('slider_track', d, 0, 0, 'Slider track (empty part)', ui=(800, 60))
    d = Doc(400, 30)
    d.path(rrect_path(3, 7, 394, 16, 8), fill=d.lin(0, 7, 0, 23, [(0, light(ACCENT, 0.3)), (1, dark(ACCENT, 0.2))]), stroke=dark(ACCENT, 0.45), sw=2.5)
    save('slider_fill', d, 0, 0, 'Slider fill (value part, accent colour)', ui=(800, 60))
    d = Doc(100, 100)
    d.circle(50, 54, 40, fill='#000000', op=0.35)
    d.circle(50, 50, 40, fill=d.lin(0, 10, 0, 90, [(0, '#ffffff'), (1, '#c9d0dc')]), stroke=dark(ACCENT, 0.3), sw=5)
    d.circle(50, 50, 14, fill=ACCENT)
    save('slider_knob', d, 0, 0, 'Slider knob', ui=(110, 110))

def text_field():
    d = Doc(350, 70)
    d.path(rrect_path(3, 3, 344, 64, 16), fill='#0b1126', stroke='#5a6ca8', sw=3)
    d.path(rrect_path(6, 6, 338, 12, 6), fill='#000000', op=0.3)
    save('text_field', d, 0, 0, 'Text input box (high-score name)', ui=(700, 140))

def touch_controls():
    d = Doc(540, 150)
    d.path(rrect_path(4, 4, 532, 142, 40), fill=d.lin(0, 4, 0, 146, [(0, '#ffffff', 0.10), (1, '#ffffff', 0.04)]), stroke='#ffffff', sw=3, op=0.9,
           extra='stroke-opacity="0.35"')
    for x in range(225, 320, 15):
        d.rect(x, 45, 6, 60, rx=3, fill='#ffffff', op=0.28)
    for sgn in (-1, 1):
        cx = 270 + sgn * 190
        d.path('M%s 45 L%s 75 L%s 105' % (f(cx - sgn * 12), f(cx + sgn * 18), f(cx - sgn * 12)), stroke='#ffffff', sw=10, cap='round', join='round', op=0.45)
        d.path('M%s 55 L%s 75 L%s 95' % (f(cx - sgn * 52), f(cx - sgn * 32), f(cx - sgn * 52)), stroke='#ffffff', sw=7, cap='round', join='round', op=0.25)
    save('touchpad', d, 0, 0, 'Touch pad strip under the paddle: translucent, grip ridges and side arrows', ui=(1080, 300))
    d = Doc(100, 100)
    d.circle(50, 50, 46, fill=d.rad(50, 40, 50, [(0, '#ffffff', 0.22), (1, '#ffffff', 0.06)]), stroke='#ffffff', sw=3, op=0.9, extra='stroke-opacity="0.45"')
    d.path('M50 74 V30 M32 46 L50 28 L68 46', stroke='#ffffff', sw=9, cap='round', join='round', op=0.75)
    save('button_action', d, 0, 0, 'Action button: launches the resting balls', ui=(220, 220))
    d = Doc(100, 100)
    d.circle(50, 50, 47, fill='#ffffff', op=0.07)
    d.circle(50, 50, 47, stroke='#ffffff', sw=2.5, op=0.4)
    d.circle(50, 50, 30, stroke='#ffffff', sw=1.5, op=0.2, extra='stroke-dasharray="4 4"')
    for a in range(4):
        d.group(transform='rotate(%d 50 50)' % (a * 90))
        d.poly([(50, 8), (44, 15), (56, 15)], fill='#ffffff', op=0.45)
        d.end()
    save('joystick_base', d, 0, 0, 'Drag knob base ring', ui=(320, 320))
    d = Doc(100, 100)
    d.circle(50, 54, 44, fill='#000000', op=0.3)
    d.circle(50, 50, 44, fill=d.lin(0, 6, 0, 94, [(0, '#ffffff', 0.9), (1, '#aab4c8', 0.85)]), stroke='#ffffff', sw=3)
    d.circle(50, 50, 22, stroke='#5a6ca8', sw=3, op=0.5)
    save('joystick_knob', d, 0, 0, 'Drag knob', ui=(150, 150))

# logo -----------------------------------------------------------------------
LETTERS = {
    'B': (58, ['M0 100 V0 H26 A22 23 0 0 1 26 46 H0', 'M0 46 H30 A27 27 0 0 1 30 100 H0']),
    'R': (58, ['M0 100 V0 H30 A23 23 0 0 1 30 46 H0', 'M26 46 L58 100']),
    'I': (0, ['M0 0 V100']),
    'C': (58, ['M58 18 Q50 0 31 0 Q0 0 0 50 Q0 100 31 100 Q50 100 58 82']),
    'K': (56, ['M0 0 V100', 'M54 0 L6 56', 'M22 38 L58 100']),
    'E': (50, ['M50 0 H0 V100 H50', 'M0 50 H40']),
    'S': (56, ['M54 16 Q48 0 28 0 Q2 0 2 26 Q2 46 28 50 Q56 54 56 76 Q56 100 28 100 Q6 100 0 84']),
    'U': (58, ['M0 0 V64 Q0 100 29 100 Q58 100 58 64 V0']),
}

def word(word, sw, gap):
    xs, x = [], 0
    for ch in word:
        xs.append(x)
        x += LETTERS[ch][0] + sw + gap
    return xs, x - sw - gap

def draw_word(d, text, ox, oy, scale, fill_stops, ink, sw=22, gap=12):
    xs, _ = word(text, sw, gap)
    paths = []
    for ch, x in zip(text, xs):
        for p in LETTERS[ch][1]:
            paths.append((p, 'translate(%s %s) scale(%s)' % (f(ox + x * scale), f(oy), f(scale))))
    grad = d.lin(0, -2, 0, 102, fill_stops)
    for layer in ('shadow', 'ink', 'fill', 'gloss'):
        for p, t in paths:
            if layer == 'shadow':
                d.path(p, stroke='#000000', sw=sw + 14, op=0.4, cap='round', join='round', extra='transform="%s translate(0 9)"' % t)
            elif layer == 'ink':
                d.path(p, stroke=ink, sw=sw + 11, cap='round', join='round', extra='transform="%s"' % t)
            elif layer == 'fill':
                d.path(p, stroke=grad, sw=sw, cap='round', join='round', extra='transform="%s"' % t)
            else:
                d.path(p, stroke='#ffffff', sw=sw * 0.22, op=0.55, cap='round', join='round', extra='transform="%s translate(-3 -4)"' % t)

def logo():
    sw = 22
    _, w1 = word('BRICK', sw, 12)
    _, w2 = word('RESCUE', sw, 12)
    s2 = 0.72
    W = 560
    d = Doc(W, 310)
    ox1 = (W - w1) / 2.0
    draw_word(d, 'BRICK', ox1, 62, 1.0, [(0, '#fff6c8'), (0.35, '#ffd54a'), (0.7, '#ff9d00'), (1, '#e06000')], '#3a1800')
    ox2 = (W - w2 * s2) / 2.0
    draw_word(d, 'RESCUE', ox2, 204, s2, [(0, '#e8fbff'), (0.4, '#6fe0ff'), (1, '#1a8ad6')], '#062a4a')
    # the cat peeks over the I
    from hazards import cat_head
    xs, _ = word('BRICK', sw, 12)
    ix = ox1 + xs[2]
    cat_head(d, ix, 34, 'open', 'smile', 'up', s=0.95)
    save('logo_title', d, 0, 0, 'Title wordmark "BRICK RESCUE" drawn as stroked paths (gold and cyan), a cat peeking over the I', ui=(900, 498))

def emblem():
    d = Doc(200, 200)
    d.circle(100, 104, 92, fill='#000000', op=0.4)
    d.circle(100, 100, 92, fill=d.rad(100, 80, 100, [(0, '#2c3d78'), (1, '#101733')]), stroke='#ffc233', sw=8)
    d.circle(100, 100, 82, stroke='#ffffff', sw=1.5, op=0.2)
    cols = ['#ec3b3b', '#ff8a1f', '#ffd21f', '#3fc24a', '#19c9e0', '#2f7bf0', '#9a45e0']
    k = 0
    for row, (y, xs) in enumerate(((116, (18, 51, 84, 117, 150, 183)), (132, (34.5, 67.5, 100.5, 133.5, 166.5)), (148, (18, 51, 84, 117, 150, 183)), (164, (34.5, 67.5, 100.5, 133.5, 166.5)), (180, (51, 84, 117, 150)))):
        for x in xs:
            if any((cx - 100) ** 2 + (cy - 100) ** 2 > 86 ** 2 for cx in (x - 15, x + 15) for cy in (y, y + 14)): continue
            c = cols[k % 7]; k += 1
            d.path(rrect_path(x - 15, y, 30, 14, 3.5), fill=d.lin(0, y, 0, y + 14, [(0, light(c, 0.4)), (1, dark(c, 0.25))]), stroke=dark(c, 0.55), sw=1.6)
    # the cat on top of the wall
    from hazards import cat_head
    cat_head(d, 100, 82, 'open', 'smile', 'up', s=1.35)
    d.path('M128 112 C150 110 156 90 146 80', stroke='#3d220c', sw=9, cap='round')
    d.path('M128 112 C150 110 156 90 146 80', stroke='#f59a3c', sw=5.5, cap='round')
    ball_body(d, 46, 62, 12)
    for i in range(3):
        d.circle(30 - i * 8, 74 + i * 7, 5 - i, fill='#9fdcff', op=0.35 - i * 0.08)
    save('logo_emblem', d, 0, 0, 'Round game emblem without letters: brick wall, cat, ball (app icon, splash)', ui=(512, 512))

def run():
    for n, g, w in GLYPHS: icon(n, g, w)
    trophy(); crown(); star_gold()
    button_round('button_round', ACCENT, '#7a4800', 'Round accent button background for an icon')
    button_round('button_round_dark', '#26345f', '#ffc233', 'Round secondary button background')
    button_wide('button_wide', ACCENT, '#7a4800', 'Wide accent button background for a label')
    button_wide('button_wide_dark', '#26345f', '#4a5d9a', 'Wide secondary button background')
    panel(); checkbox(); slider(); text_field(); touch_controls(); logo(); emblem()
