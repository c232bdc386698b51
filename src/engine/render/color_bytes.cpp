/*
 * Multiplies a tint into a surface's pixels in place, alpha included.
 */
#include "engine/render/color_bytes.h"

#include <SDL.h>

namespace br {

// Needs 32-bit pixels with alpha on top, while the tint has it lowest. Division truncates: 200 by
// 128 gives 100.
void TintPixels(SDL_Surface* s, uint32_t tint) {
  if (tint == 0xffffffffu) return;
  uint32_t tr = tint >> 24, tg = (tint >> 16) & 255, tb = (tint >> 8) & 255, ta = tint & 255;
  for (int y = 0; y < s->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      Uint32 px = row[x];
      Uint32 a = (px >> 24) * ta / 255, cr = ((px >> 16) & 255) * tr / 255, cg = ((px >> 8) & 255) * tg / 255,
             cb = (px & 255) * tb / 255;
      row[x] = (a << 24) | (cr << 16) | (cg << 8) | cb;
    }
  }
}

}  // namespace br
