import lib, os, glob
# Every sprite is written here: start from an empty set so that none is left over from an older run.
for f in glob.glob(lib.OUT + '/**/*.svg', recursive=True): os.remove(f)
import bricks, play, field, hazards, ui, editor, duel, showcase
SECTIONS = [
    ('Bricks', bricks), ('Ball, paddle, guns and bonuses', play), ('Field and particles', field),
    ('Hazards and the cat', hazards), ('Menus, HUD and touch controls', ui),
    ('Level editor and level sets', editor),
    ('Two-player duel', duel), ('Engine showcase (`showcase/`)', showcase)]
out = ['# Sprite catalogue', '',
       'Every sprite is a self-contained SVG kept to what the SVG loader of SDL2_image renders: paths and basic shapes,',
       'fills, strokes, dashes, opacity, and linear and radial gradients in user-space units. No text, filters, masks,',
       'clipping, `<use>` or embedded images.', '',
       'Sizes: play-field sprites give their intended size in world units (the view is 5.625 x 10); their `width`/`height`',
       'attributes are that size at 200 pixels per world unit, so loading one at its intrinsic size gives about the',
       'pixel density of a 1080 x 1920 screen. Menu and HUD sprites give their size in UI reference units (1080 x 1920',
       'screen) and their intrinsic size is one pixel per reference unit. Each viewBox has the aspect of the size given.', '',
       'Damage stages: `_0` whole, `_1` cracked, `_2` badly cracked with a chipped corner (the look one hit before',
       'breaking). White and grey parts tint well, since the sprite colour multiplies: `brick_white_*`, `ball`,',
       '`particle_soft`, `particle_shard`, `particle_sparkle`, `particle_star` and the white `icon_*` glyphs are meant',
       'to be tinted.', '']
for title, mod in SECTIONS:
    start = len(lib.CATALOGUE)
    mod.run()
    out += ['## ' + title, '', '| File | What it is | Size |', '|---|---|---|']
    for name, what, size in lib.CATALOGUE[start:]:
        out.append('| `%s` | %s | %s |' % (name, what, size))
    out.append('')
open(os.path.join(lib.OUT, 'CATALOGUE.md'), 'w').write('\n'.join(out))
print(len(lib.CATALOGUE), 'sprites')
