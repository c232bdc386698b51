// Random numbers: one shared, seedable source and fresh generators drawn from it.
//
// Thread safety: the shared source is the main loop's; a worker draws from an `Rng` of its own (`Random::Fresh`).
#pragma once

#include <cstdint>

#include "platform/math.h"

namespace br {

/// A small, fast generator (xoshiro256**), deterministic for a given seed.
class Rng {
 public:
  explicit Rng(uint64_t seed = 1);
  uint64_t Next();
  /// Integer in [lo, hiExclusive); lo when the range is empty.
  int Range(int lo, int hiExclusive);
  /// Float in [lo, hi].
  float Range(float lo, float hi);
  /// Float in [0, 1).
  float Value();
  /// Colour from hue, saturation and value ranges (each in [0, 1]), alpha 1.
  Color ColorHSV(float hueMin, float hueMax, float satMin, float satMax, float valMin, float valMax);

 private:
  uint64_t s_[4];
};

/// The shared source. `--seed` seeds it; everything that needs no generator of its own draws here.
namespace Random {
void Seed(uint64_t seed);
Rng& Shared();
inline int Range(int lo, int hiExclusive) { return Shared().Range(lo, hiExclusive); }
inline float Range(float lo, float hi) { return Shared().Range(lo, hi); }
inline float Value() { return Shared().Value(); }
inline Color ColorHSV(float h0, float h1, float s0, float s1, float v0, float v1) {
  return Shared().ColorHSV(h0, h1, s0, s1, v0, v1);
}
/// A newly seeded generator, seeded from the shared source (so runs with one seed repeat).
Rng Fresh();
}  // namespace Random

/// Colour from hue, saturation, value in [0, 1].
Color HsvToColor(float h, float s, float v);

}  // namespace br
