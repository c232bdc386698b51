"""Icons of the two-player duel's bricks and bonuses: flat shapes with a dark ink outline, drawn at
0.15 x 0.15 on a slim brick or a falling bonus."""
from lib import *

INK = '#1b1f2e'
WHITE = '#ffffff'

def icon(name, draw, what):
    d = Doc(100, 100, compact=True)
    draw(d)
    save(name, d, 0.15, 0.15, what, px=(32, 32))

def plain(d):
    d.path('M50 10 L90 50 L50 90 L10 50 Z', fill=WHITE, stroke=INK, sw=7, join='round', extra='opacity="0.85"')

def add(d):
    d.circle(50, 50, 44, fill='#ff5d5d', stroke=INK, sw=6)
    d.path('M50 24 V76 M24 50 H76', fill=None, stroke=WHITE, sw=13, cap='round')

def bomb(d):
    d.circle(46, 58, 34, fill='#2b2f3d', stroke=INK, sw=6)
    d.circle(36, 48, 9, fill=WHITE, op=0.5)
    d.path('M62 30 L72 18', fill=None, stroke=INK, sw=9, cap='round')
    d.circle(78, 13, 9, fill='#ff9f43')

def double(d):
    for cx in (32, 68):
        d.circle(cx, 50, 24, fill=WHITE, stroke=INK, sw=6)

def ghost(d):
    d.path('M22 88 V45 Q22 12 50 12 Q78 12 78 45 V88 L68 78 L59 88 L50 78 L41 88 L32 78 Z', fill='#f4f6ff', stroke=INK, sw=7,
           join='round')
    for cx in (40, 60):
        d.circle(cx, 44, 7, fill=INK)

def shrink(d):
    d.circle(50, 50, 44, fill='#ffd166', stroke=INK, sw=6)
    d.path('M12 50 H40 M40 50 L28 38 M40 50 L28 62 M88 50 H60 M60 50 L72 38 M60 50 L72 62', stroke=INK, sw=9, cap='round',
           join='round')

def run():
    icon('duel_plain', plain, 'Brick added to the field in the duel: a white diamond')
    icon('duel_add', add, 'Two-player add-bricks brick: a red disc with a plus')
    icon('duel_bomb', bomb, 'Two-player bomb brick and bonus: a round bomb with a lit fuse')
    icon('duel_double', double, 'Two-player double-ball brick: two white balls')
    icon('duel_ghost', ghost, 'Two-player ghost brick: a ghost')
    icon('duel_shrink', shrink, 'Two-player shrink brick: two arrows pointing inward')
