/*
 * Seeded pseudo-random numbers drawn from four 64-bit words of state, and a conversion from HSV to
 * RGB. Each draw goes through Next and moves the state on, so equal seeds followed by equal calls
 * give equal results. Fresh spends one draw of the shared generator as the seed of a new one.
 */
#include <cmath>

#include "platform/random.h"

namespace br {

namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

Rng::Rng(uint64_t seed) {
  uint64_t x = seed;
  for (auto& s : s_) s = SplitMix(x);
}

uint64_t Rng::Next() {
  uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

int Rng::Range(int lo, int hiExclusive) {
  // An empty or reversed range returns lo without a draw, so the sequence stays where it was.
  if (hiExclusive <= lo) return lo;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hiExclusive) - lo);
  return static_cast<int>(lo + static_cast<int64_t>(Next() % span));
}

// Keeps the top 24 bits, which a float holds exactly: the largest result is 16777215/16777216, so
// 1 is never returned.
float Rng::Value() { return static_cast<float>((Next() >> 40) * (1.0 / 16777216.0)); }

float Rng::Range(float lo, float hi) { return lo + (hi - lo) * Value(); }

Color Rng::ColorHSV(float h0, float h1, float s0, float s1, float v0, float v1) {
  return HsvToColor(Range(h0, h1), Range(s0, s1), Range(v0, v1));
}

Color HsvToColor(float h, float s, float v) {
  // Hue wraps in whole turns: 1.25 and -0.75 both become 0.25.
  h = h - std::floor(h);
  float i = std::floor(h * 6);
  float f = h * 6 - i;
  float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  switch (static_cast<int>(i) % 6) {
    case 0: return {v, t, p, 1};
    case 1: return {q, v, p, 1};
    case 2: return {p, v, t, 1};
    case 3: return {p, q, v, 1};
    case 4: return {t, p, v, 1};
    default: return {v, p, q, 1};
  }
}

namespace Random {
namespace {
Rng& Source() {
  static Rng r(0x5eed);
  return r;
}
}  // namespace
void Seed(uint64_t seed) { Source() = Rng(seed); }
Rng& Shared() { return Source(); }
Rng Fresh() { return Rng(Source().Next()); }
}  // namespace Random

}  // namespace br
