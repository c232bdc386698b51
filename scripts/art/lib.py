"""Small helpers for writing self-contained SVG sprites that the SVG loader of SDL2_image renders well.
Rules learned by testing the loader: every gradient uses userSpaceOnUse (bbox units
break radial gradients and strokes), no <use>, no text, no filters, no clipping."""
import math, os, struct

PPU = 200  # intrinsic pixels per world unit
OUT = os.environ.get("SPRITES", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "sprites"))
CATALOGUE = []

def hexc(c):
    c = c.lstrip('#')
    if len(c) == 3: c = ''.join(ch * 2 for ch in c)
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))

def tohex(t):
    return '#%02x%02x%02x' % tuple(max(0, min(255, int(round(v)))) for v in t)

def mix(a, b, t):
    a, b = hexc(a), hexc(b)
    return tohex(tuple(a[i] + (b[i] - a[i]) * t for i in range(3)))

def light(c, t): return mix(c, '#ffffff', t)
def dark(c, t): return mix(c, '#000000', t)

def f(v):
    s = ('%.2f' % v).rstrip('0').rstrip('.')
    return '0' if s == '-0' else s

class Doc:
    def __init__(self, vw, vh, compact=False):
        """compact: shapes on one line and no <defs> when there are no gradients (small icons)."""
        self.vw, self.vh, self.compact = vw, vh, compact
        self.defs, self.body, self.n = [], [], 0

    def _id(self, p):
        self.n += 1
        return '%s%d' % (p, self.n)

    def lin(self, x1, y1, x2, y2, stops):
        i = self._id('l')
        s = ''.join(self._stop(*st) for st in stops)
        self.defs.append('<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>'
                         % (i, f(x1), f(y1), f(x2), f(y2), s))
        return 'url(#%s)' % i

    def rad(self, cx, cy, r, stops, fx=None, fy=None, transform=None):
        i = self._id('r')
        s = ''.join(self._stop(*st) for st in stops)
        extra = ''
        if fx is not None: extra += ' fx="%s" fy="%s"' % (f(fx), f(fy))
        if transform: extra += ' gradientTransform="%s"' % transform
        self.defs.append('<radialGradient id="%s" gradientUnits="userSpaceOnUse" cx="%s" cy="%s" r="%s"%s>%s</radialGradient>'
                         % (i, f(cx), f(cy), f(r), extra, s))
        return 'url(#%s)' % i

    @staticmethod
    def _stop(off, col, op=1.0):
        o = '' if op >= 1 else ' stop-opacity="%s"' % f(op)
        return '<stop offset="%s" stop-color="%s"%s/>' % (f(off), col, o)

    def add(self, s):
        self.body.append(s)

    # shapes -----------------------------------------------------------
    def path(self, d, fill='none', stroke=None, sw=None, op=None, cap=None, join=None, extra=''):
        self.add('<path d="%s"%s/>' % (d, attrs(fill, stroke, sw, op, cap, join, extra)))

    def rect(self, x, y, w, h, rx=0, fill='none', stroke=None, sw=None, op=None, extra=''):
        r = ' rx="%s" ry="%s"' % (f(rx), f(rx)) if rx else ''
        self.add('<rect x="%s" y="%s" width="%s" height="%s"%s%s/>' % (f(x), f(y), f(w), f(h), r, attrs(fill, stroke, sw, op, None, None, extra)))

    def circle(self, cx, cy, r, fill='none', stroke=None, sw=None, op=None, extra=''):
        self.add('<circle cx="%s" cy="%s" r="%s"%s/>' % (f(cx), f(cy), f(r), attrs(fill, stroke, sw, op, None, None, extra)))

    def circles(self, centres, r, fill='none', op=None):
        """Circles of one radius and paint as one path: the rasteriser walks every row of the picture once
        for each shape, so a grid of dots drawn as circles one by one costs hundreds of times what one
        shape does. The outlines are the loader's own for a circle, to the bit, so the picture is the same."""
        self.path(' '.join(loader_circle(cx, cy, r) for cx, cy in centres), fill, None, None, op)

    def ellipse(self, cx, cy, rx, ry, fill='none', stroke=None, sw=None, op=None, extra=''):
        self.add('<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s/>' % (f(cx), f(cy), f(rx), f(ry), attrs(fill, stroke, sw, op, None, None, extra)))

    def poly(self, pts, fill='none', stroke=None, sw=None, op=None, closed=True, cap='round', join='round', extra=''):
        d = 'M' + ' L'.join('%s %s' % (f(x), f(y)) for x, y in pts) + (' Z' if closed else '')
        self.path(d, fill, stroke, sw, op, cap if stroke else None, join if stroke else None, extra)

    def group(self, transform=None, op=None):
        a = ''
        if transform: a += ' transform="%s"' % transform
        if op is not None: a += ' opacity="%s"' % f(op)
        self.add('<g%s>' % a)

    def end(self):
        self.add('</g>')

    def layer(self, draw):
        """Runs draw(self) and keeps what it drew as one line of the file (an empty line if nothing)."""
        start = len(self.body)
        draw(self)
        self.body[start:] = [''.join(self.body[start:])]

    def svg(self, wpx, hpx):
        if self.compact and not self.defs:
            return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %s %s">\n%s\n</svg>\n'
                    % (wpx, hpx, f(self.vw), f(self.vh), ''.join(self.body)))
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %s %s">\n<defs>\n%s\n</defs>\n%s\n</svg>\n'
                % (wpx, hpx, f(self.vw), f(self.vh), '\n'.join(self.defs), '\n'.join(self.body)))

def attrs(fill, stroke, sw, op, cap, join, extra):
    # fill=None leaves the fill out (strokes of zero area, where the default fill paints nothing)
    s = '' if fill is None else ' fill="%s"' % fill
    if stroke: s += ' stroke="%s"' % stroke
    if sw is not None: s += ' stroke-width="%s"' % f(sw)
    if op is not None and op < 1: s += ' opacity="%s"' % f(op)
    if cap: s += ' stroke-linecap="%s"' % cap
    if join: s += ' stroke-linejoin="%s"' % join
    if extra: s += ' ' + extra
    return s

def save(name, doc, world_w, world_h, what, ui=None, px=None):
    """world_w/h: intended world size; ui: (w, h) in UI reference units instead;
    px: intrinsic (w, h) in pixels where it is not the world size at PPU (small icons)."""
    if ui:
        wpx, hpx = int(round(ui[0])), int(round(ui[1]))
        size = '%g x %g UI units' % ui
    else:
        wpx, hpx = int(round(world_w * PPU)), int(round(world_h * PPU))
        size = '%g x %g' % (world_w, world_h)
    if px: wpx, hpx = px
    write(name, doc.svg(wpx, hpx), what, size)

def write(name, text, what, size):
    """Writes OUT/name.svg (name may hold a folder) and lists it in the catalogue."""
    path = os.path.join(OUT, name + '.svg')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as fh:
        fh.write(text)
    CATALOGUE.append((name + '.svg', what, size))

# geometry helpers -----------------------------------------------------
def rrect_path(x, y, w, h, r, bite=None):
    """Rounded rectangle; bite=list of points replacing the bottom-right corner."""
    x1, y1 = x + w, y + h
    d = 'M%s %s H%s Q%s %s %s %s' % (f(x + r), f(y), f(x1 - r), f(x1), f(y), f(x1), f(y + r))
    if bite:
        d += ' L' + ' L'.join('%s %s' % (f(px), f(py)) for px, py in bite)
    else:
        d += ' V%s Q%s %s %s %s' % (f(y1 - r), f(x1), f(y1), f(x1 - r), f(y1))
    d += ' H%s Q%s %s %s %s V%s Q%s %s %s %s Z' % (f(x + r), f(x), f(y1), f(x), f(y1 - r), f(y + r), f(x), f(y), f(x + r), f(y))
    return d

def star_pts(cx, cy, ro, ri, n, rot=-90):
    pts = []
    for i in range(2 * n):
        a = math.radians(rot + i * 180.0 / n)
        r = ro if i % 2 == 0 else ri
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts

def gear_path(cx, cy, ro, ri, teeth, hole=None, tw=0.5):
    """Gear outline with trapezoid teeth; optional centre hole (even-odd)."""
    pts = []
    step = 2 * math.pi / teeth
    for i in range(teeth):
        a = i * step
        half = step * tw / 2
        for ang, r in ((a - half * 1.25, ri), (a - half * 0.7, ro), (a + half * 0.7, ro), (a + half * 1.25, ri)):
            pts.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    d = 'M' + ' L'.join('%s %s' % (f(x), f(y)) for x, y in pts) + ' Z'
    if hole:
        d += ' ' + circle_path(cx, cy, hole)
    return d

def _f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]

def _loader_reads(text):
    """The number the SVG loader makes of a plain decimal: its parts added in double, then a float."""
    neg = text.startswith('-')
    whole, _, frac = text.lstrip('-').partition('.')
    v = float(int(whole)) if whole else 0.0
    if frac: v += float(int(frac)) / (10.0 ** len(frac))
    return _f32(-v if neg else v)

def _loader_text(v):
    """The shortest decimal that the loader reads back as the float v."""
    for digits in range(0, 12):
        s = ('%.*f' % (digits, v))
        if '.' in s: s = s.rstrip('0').rstrip('.')
        if s == '-0': s = '0'
        if _loader_reads(s) == v: return s
    raise ValueError('no decimal reads back as %r' % v)

def loader_circle(cx, cy, r):
    """A closed path of the four curves the loader draws for <circle cx cy r>, in its own float steps."""
    cx, cy, r = _loader_reads(f(cx)), _loader_reads(f(cy)), abs(_loader_reads(f(r)))
    k = _f32(r * _f32(0.5522847493))
    add = lambda a, b: _f32(a + b)
    sub = lambda a, b: _f32(a - b)
    pts = [(add(cx, r), cy),
           (add(cx, r), add(cy, k)), (add(cx, k), add(cy, r)), (cx, add(cy, r)),
           (sub(cx, k), add(cy, r)), (sub(cx, r), add(cy, k)), (sub(cx, r), cy),
           (sub(cx, r), sub(cy, k)), (sub(cx, k), sub(cy, r)), (cx, sub(cy, r)),
           (add(cx, k), sub(cy, r)), (add(cx, r), sub(cy, k)), (add(cx, r), cy)]
    t = ['%s %s' % (_loader_text(x), _loader_text(y)) for x, y in pts]
    return 'M%s C%s C%s C%s C%s Z' % (t[0], ' '.join(t[1:4]), ' '.join(t[4:7]), ' '.join(t[7:10]), ' '.join(t[10:13]))

def circle_path(cx, cy, r):
    return 'M%s %s A%s %s 0 1 0 %s %s A%s %s 0 1 0 %s %s Z' % (
        f(cx - r), f(cy), f(r), f(r), f(cx + r), f(cy), f(r), f(r), f(cx - r), f(cy))

def heart_path(cx, cy, s):
    """Heart about 2s wide, centred."""
    return ('M{0} {1} C{2} {3} {4} {5} {4} {6} C{4} {7} {8} {9} {0} {10} C{11} {9} {12} {7} {12} {6} C{12} {5} {13} {3} {0} {1} Z'
            .format(f(cx), f(cy + s * 0.95), f(cx - s * 0.4), f(cy + s * 0.6), f(cx - s), f(cy + s * 0.15), f(cy - s * 0.3),
                    f(cy - s * 0.85), f(cx - s * 0.45), f(cy - s * 0.95), f(cy - s * 0.45), f(cx + s * 0.45), f(cx + s), f(cx + s * 0.4)))
