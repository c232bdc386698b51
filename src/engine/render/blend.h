// Small pictures blended straight onto a surface of four bytes a pixel, eight pixels at a time
// where the processor allows: the pixels the library's encoded alpha blit makes, to the bit.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Surface;

namespace br {

/// A straight-alpha picture (ARGB, 0xAARRGGBB) kept for blending, with the span of each row
/// that is not fully clear.
struct BlendPicture {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;           // w × h, row after row
  std::vector<uint16_t> spanFrom, spanTo;  // per row: [from, to) holds every pixel not clear
};

/// Makes the picture from rows of ARGB pixels (`pitch` bytes apart).
BlendPicture MakeBlendPicture(const void* rows, int w, int h, int pitch);

/// Blends the picture onto `target` with its top-left corner at (x, y), within the target's clip
/// rectangle: a clear pixel leaves what lies under it, an opaque one replaces it, and one in
/// between mixes each colour channel as d + (s − d) · a / 256 in the library's own integer steps
/// (the result opaque). `target` holds RGB in the low three bytes (ARGB or XRGB).
void BlendOnto(const BlendPicture& picture, SDL_Surface* target, int x, int y);

/// Off: the plain loop only, also where the processor has the wide one (tests compare the two).
void UseWideBlend(bool on);

}  // namespace br
