"""The level editor's marks over the field and the glyphs of its buttons and of the level sets card."""
from lib import *
from ui import icon, INK

ACCENT = '#ffc233'
CELL_W, CELL_H = 1.05, 0.45  # one cell of the level grid, world units


def cell_doc():
    return Doc(CELL_W * 100, CELL_H * 100)


def grid_cell():
    d = cell_doc()
    d.rect(3, 3, CELL_W * 100 - 6, CELL_H * 100 - 6, rx=8, stroke='#ffffff', sw=1.6, extra='stroke-dasharray="6 5"')
    save('editor_cell', d, CELL_W, CELL_H, 'Editor: one empty cell of the level grid (dashed white outline, tint freely)')


def cursor():
    d = cell_doc()
    d.rect(2, 2, CELL_W * 100 - 4, CELL_H * 100 - 4, rx=9, stroke=ACCENT, sw=4)
    d.rect(6, 6, CELL_W * 100 - 12, CELL_H * 100 - 12, rx=6, fill=ACCENT, op=0.18)
    save('editor_cursor', d, CELL_W, CELL_H, 'Editor: the keyboard cursor and the cell under the pointer (amber frame)')


def selection():
    d = cell_doc()
    d.rect(2, 2, CELL_W * 100 - 4, CELL_H * 100 - 4, rx=9, stroke='#ffffff', sw=5)
    d.rect(6.5, 6.5, CELL_W * 100 - 13, CELL_H * 100 - 13, rx=6, stroke=INK, sw=2)
    save('editor_select', d, CELL_W, CELL_H, 'Editor: the selected brick (white frame with a dark inner line)')


def error_mark():
    d = cell_doc()
    w, h = CELL_W * 100, CELL_H * 100
    d.rect(2, 2, w - 4, h - 4, rx=9, stroke='#ff4b4b', sw=5)
    d.rect(2, 2, w - 4, h - 4, rx=9, fill='#ff4b4b', op=0.22)
    # a warning sign at the right end: red disc, white bar and dot
    cx, cy, r = w - 17, h / 2, 13
    d.circle(cx, cy, r, fill='#ff4b4b', stroke='#ffffff', sw=2)
    d.rect(cx - 2.2, cy - 8, 4.4, 10, rx=2, fill='#ffffff')
    d.circle(cx, cy + 6, 2.4, fill='#ffffff')
    save('editor_error', d, CELL_W, CELL_H, 'Editor: a brick or part the loader refused (red frame with a warning disc)')


# glyphs of the buttons --------------------------------------------------------
def g_undo(d, c):
    d.path('M30 40 H62 A20 20 0 0 1 62 80 H40', stroke=c, sw=11, cap='round', join='round')
    d.poly([(12, 40), (36, 20), (36, 60)], fill=c, stroke=c, sw=4)
def g_redo(d, c):
    d.path('M70 40 H38 A20 20 0 0 0 38 80 H60', stroke=c, sw=11, cap='round', join='round')
    d.poly([(88, 40), (64, 20), (64, 60)], fill=c, stroke=c, sw=4)
def g_delete(d, c):
    d.path('M22 28 H78 M40 28 V18 H60 V28', stroke=c, sw=8, cap='round', join='round')
    d.path('M28 36 L33 86 Q34 90 38 90 H62 Q66 90 67 86 L72 36 Z', fill=c)
def g_save(d, c):
    d.path('M50 12 V58 M30 40 L50 60 L70 40', stroke=c, sw=11, cap='round', join='round')
    d.path('M16 66 V84 Q16 88 20 88 H80 Q84 88 84 84 V66', stroke=c, sw=10, cap='round', join='round')
def g_open(d, c):
    d.path('M12 28 Q12 22 18 22 H40 L48 30 H82 Q88 30 88 36 V78 Q88 84 82 84 H18 Q12 84 12 78 Z', fill=c)
def g_flags(d, c):
    for y, x in ((26, 66), (50, 34), (74, 58)):
        d.path('M14 %d H86' % y, stroke=c, sw=7, cap='round')
        d.circle(x, y, 10, fill=c, stroke=INK if c == '#ffffff' else c, sw=3)
def g_edit(d, c):
    d.path('M22 78 L26 60 L64 22 Q70 16 76 22 L78 24 Q84 30 78 36 L40 74 Z', fill=c, stroke=c, sw=3, join='round')
    d.path('M18 88 H82', stroke=c, sw=7, cap='round')
def g_sets(d, c):
    for y, op in ((62, 0.55), (46, 0.8), (30, 1.0)):
        d.path('M50 %d L86 %d L50 %d L14 %d Z' % (y - 16, y, y + 16, y), fill=c, op=op)
def g_try(d, c):
    # the built-in player: a paddle under a ball on its way up, with a gauge arc
    d.path('M18 64 A34 34 0 0 1 82 64', stroke=c, sw=8, cap='round')
    d.path('M50 64 L68 38', stroke=c, sw=8, cap='round')
    d.rect(22, 78, 56, 12, rx=6, fill=c)
    d.circle(50, 64, 7, fill=c)
def g_plus(d, c):
    d.path('M50 18 V82 M18 50 H82', stroke=c, sw=13, cap='round')
def g_minus(d, c):
    d.path('M18 50 H82', stroke=c, sw=13, cap='round')
def g_prev(d, c):
    d.path('M62 18 L30 50 L62 82', stroke=c, sw=13, cap='round', join='round')
def g_next(d, c):
    d.path('M38 18 L70 50 L38 82', stroke=c, sw=13, cap='round', join='round')
def g_import(d, c):
    d.path('M50 10 V56 M32 38 L50 56 L68 38', stroke=c, sw=10, cap='round', join='round')
    d.path('M14 52 V80 Q14 88 22 88 H78 Q86 88 86 80 V52', stroke=c, sw=9, cap='round', join='round')

GLYPHS = [
    ('icon_undo', g_undo, 'Undo'), ('icon_redo', g_redo, 'Redo'), ('icon_delete', g_delete, 'Delete (bin)'),
    ('icon_save', g_save, 'Save'), ('icon_open', g_open, 'Open (folder)'), ('icon_flags', g_flags, "A brick's settings (sliders)"),
    ('icon_edit', g_edit, 'Level editor (pencil)'), ('icon_sets', g_sets, 'Level sets (stacked layers)'),
    ('icon_try', g_try, 'Try with the built-in player (gauge over a paddle)'), ('icon_plus', g_plus, 'Add'),
    ('icon_minus', g_minus, 'Remove'), ('icon_prev', g_prev, 'Previous'), ('icon_next', g_next, 'Next'),
    ('icon_import', g_import, 'Import a file'),
]


def run():
    grid_cell(); cursor(); selection(); error_mark()
    for n, g, w in GLYPHS: icon(n, g, w)
