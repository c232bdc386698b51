"""The sprites of the engine's Showcase scene (and the render tests' plain square), kept in
showcase/. They are simpler than the game's and written in their own indented form, with
gradients in the shape's own box."""
import lib

def svg(w, h, defs, body, vw=None, vh=None):
    lines = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (w, h, vw or w, vh or h)]
    if defs:
        lines += ['  <defs>'] + ['    ' + l for l in defs] + ['  </defs>']
    lines += ['  ' + l for l in body]
    return '\n'.join(lines + ['</svg>']) + '\n'

def gradient(kind, gid, stops, **geometry):
    attrs = ''.join(' %s="%s"' % (k, v) for k, v in geometry.items())
    out = ['<%sGradient id="%s"%s>' % (kind, gid, attrs)]
    for off, col, *op in stops:
        out.append('  <stop offset="%s" stop-color="%s"%s/>' % (off, col, ' stop-opacity="%s"' % op[0] if op else ''))
    return out + ['</%sGradient>' % kind]

DOWN = dict(x1=0, y1=0, x2=0, y2=1)

def ball():
    return svg(64, 64, gradient('radial', 'b', [(0, '#ffffff'), (0.6, '#eef2fb'), (1, '#aab3c8')], cx=0.38, cy=0.34, r=0.7),
               ['<circle cx="32" cy="32" r="30" fill="url(#b)"/>'])

def brick():
    defs = (gradient('linear', 'body', [(0, '#ffffff'), (1, '#d3d7e2')], **DOWN) +
            gradient('linear', 'shine', [(0, '#ffffff', 0.9), (1, '#ffffff', 0)], **DOWN))
    return svg(200, 80, defs, [
        '<rect x="3" y="3" width="194" height="74" rx="16" fill="url(#body)" stroke="#7d8296" stroke-width="5"/>',
        '<rect x="14" y="9" width="172" height="28" rx="12" fill="url(#shine)" fill-opacity="0.55"/>',
        '<rect x="14" y="62" width="172" height="6" rx="3" fill="#000000" fill-opacity="0.12"/>'])

def heart():
    return svg(96, 96, gradient('linear', 'c', [(0, '#3a4466'), (1, '#232a42')], **DOWN), [
        '<rect x="4" y="4" width="88" height="88" rx="26" fill="url(#c)" stroke="#ff6b8b" stroke-width="5"/>',
        '<path d="M48 72 C 20 54 20 34 32 28 C 40 24 46 28 48 34 C 50 28 56 24 64 28 C 76 34 76 54 48 72 Z" fill="#ff5577"/>',
        '<path d="M34 34 C 38 31 42 32 44 36" fill="none" stroke="#ffffff" stroke-opacity="0.6" stroke-width="4" stroke-linecap="round"/>'])

def paddle():
    return svg(240, 50, gradient('linear', 'p', [(0, '#7ff2e6'), (0.55, '#33ccbd'), (1, '#1c8f86')], **DOWN), [
        '<rect x="2" y="2" width="236" height="46" rx="23" fill="url(#p)" stroke="#0f5e58" stroke-width="3"/>',
        '<rect x="22" y="9" width="196" height="10" rx="5" fill="#ffffff" fill-opacity="0.45"/>'])

def square():
    return svg(100, 100, [], ['<rect width="100" height="100" fill="#ffffff"/>'])

def run():
    lib.write('showcase/ball', ball(), 'Showcase ball: a shaded white disc', '64 x 64 px')
    lib.write('showcase/brick', brick(), 'Showcase brick: white with a shine, for tinting', '200 x 80 px')
    lib.write('showcase/heart', heart(), 'Showcase heart on a dark rounded tile', '96 x 96 px')
    lib.write('showcase/paddle', paddle(), 'Showcase paddle: a teal capsule', '240 x 50 px')
    lib.write('showcase/square', square(), 'Plain white square, for tinting (render tests)', '100 x 100 px')
