// Colours as the canvas stores them: channels as bytes, packed RGBA, and tints baked into pixels.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/math.h"

struct SDL_Surface;

namespace br {

/// A channel in [0, 1] as a byte (clamped, rounded).
inline uint8_t Byte(float v) {
  return static_cast<uint8_t>(std::lround(Clamp(v, 0, 1) * 255));
}

/// A colour packed as 0xRRGGBBAA: how draws and cache keys hold a tint.
inline uint32_t Pack(Color c) {
  return (uint32_t{Byte(c.r)} << 24) | (uint32_t{Byte(c.g)} << 16) | (uint32_t{Byte(c.b)} << 8) | Byte(c.a);
}

/// Multiplies every pixel of a straight-alpha ARGB surface by a packed tint (white leaves it as it is).
void TintPixels(SDL_Surface* s, uint32_t tint);

}  // namespace br
