/*
 * Blends small pictures with alpha onto a 32-bit SDL surface, writing its pixels directly. Each
 * picture is prepared once, with the clear margins of its rows measured, so that drawing can skip
 * them. A draw then chooses the plain or the AVX2 loop, and both share the same clipping and hand
 * over one visible run of pixels per row. The two loops have to give identical results, so a
 * change to the arithmetic of one must be made in the other.
 */
#include "engine/render/blend.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Guards all the code that needs x86 instructions; on other processors only the plain loop is
// built.
#define BR_BLEND_AVX2 1
#endif

namespace br {

namespace {

// One pixel, as the library's encoded blit mixes it: red and blue in one 32-bit product, green
// in another, each step in unsigned 32-bit arithmetic (a borrow from blue into red included).
inline uint32_t Mix(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24;
  if (a == 0) return d;
  // The formula cannot stand in for this case, because it divides by 256: 255 over 0 would give
  // 255 * 255 >> 8 = 254.
  if (a == 255) return s;
  const uint32_t s1 = s & 0xff00ffu, d1 = d & 0xff00ffu;
  const uint32_t rb = (d1 + ((s1 - d1) * a >> 8)) & 0xff00ffu;
  const uint32_t s2 = s & 0xff00u, d2 = d & 0xff00u;
  // A source darker than the target makes the difference wrap, and the mask removes the excess.
  // For green 100 over 200 at alpha 128, the sum is 2^24 + (150 << 8), which leaves 150.
  const uint32_t g = (d2 + ((s2 - d2) * a >> 8)) & 0xff00u;
  return rb | g | 0xff000000u;
}

void MixRow(const uint32_t* src, uint32_t* dst, int n) {
  for (int i = 0; i < n; ++i) dst[i] = Mix(src[i], dst[i]);
}

#ifdef BR_BLEND_AVX2
// Eight pixels of `Mix` at once.
__attribute__((target("avx2"))) inline __m256i Mix8(__m256i s, __m256i d) {
  const __m256i rbMask = _mm256_set1_epi32(0xff00ff), gMask = _mm256_set1_epi32(0xff00),
                opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u)), full = _mm256_set1_epi32(255),
                zero = _mm256_setzero_si256();
  const __m256i a = _mm256_srli_epi32(s, 24);
  const __m256i s1 = _mm256_and_si256(s, rbMask), d1 = _mm256_and_si256(d, rbMask);
  // The low 32 bits of the product and the logical shift match the unsigned arithmetic of the
  // single-pixel version, wrapping included.
  const __m256i rb = _mm256_and_si256(
      _mm256_add_epi32(d1, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(s1, d1), a), 8)), rbMask);
  const __m256i s2 = _mm256_and_si256(s, gMask), d2 = _mm256_and_si256(d, gMask);
  const __m256i g = _mm256_and_si256(
      _mm256_add_epi32(d2, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(s2, d2), a), 8)), gMask);
  __m256i out = _mm256_or_si256(_mm256_or_si256(rb, g), opaque);
  // Lanes cannot branch, so the mix is computed for all eight pixels and then replaced where alpha
  // is 255 or 0. The comparisons fill whole lanes, so the bytewise blend never splits a pixel.
  out = _mm256_blendv_epi8(out, s, _mm256_cmpeq_epi32(a, full));
  return _mm256_blendv_epi8(out, d, _mm256_cmpeq_epi32(a, zero));
}

__attribute__((target("avx2"))) inline void MixRowAvx2(const uint32_t* src, uint32_t* dst, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    // Unaligned loads, since a run can begin at any pixel of a row.
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), Mix8(s, d));
  }
  if (i < n) {
    // The last few pixels in one masked step.
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    // With three pixels left, only lanes 0 to 2 are on. Masked loads and stores leave the other
    // lanes' memory alone, so nothing past the run is touched.
    const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), lanes);
    const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), lanes);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), lanes, Mix8(s, d));
  }
}
#endif

bool wideAllowed = true;

}  // namespace

void UseWideBlend(bool on) {
  wideAllowed = on;
}

// Copies the pixels into tightly packed rows, so the picture does not depend on the source memory
// afterwards. Negative sizes become 0. Span ends are stored in 16 bits, which limits the width to
// 65535.
BlendPicture MakeBlendPicture(const void* rows, int w, int h, int pitch) {
  BlendPicture p;
  p.w = std::max(0, w);
  p.h = std::max(0, h);
  p.pixels.resize(static_cast<size_t>(p.w) * p.h);
  p.spanFrom.assign(static_cast<size_t>(p.h), 0);
  p.spanTo.assign(static_cast<size_t>(p.h), 0);
  for (int y = 0; y < p.h; ++y) {
    uint32_t* row = p.pixels.data() + static_cast<size_t>(y) * p.w;
    std::memcpy(row, static_cast<const uint8_t*>(rows) + static_cast<size_t>(y) * pitch, static_cast<size_t>(p.w) * 4);
    // Alphas 0, 0, 9, 0, 7, 0 give the span [2, 5); the clear pixel inside stays and is handled by
    // the mix. In a fully clear row both ends meet at the width, and drawing skips it.
    int from = 0, to = p.w;
    while (from < to && (row[from] >> 24) == 0) ++from;
    while (to > from && (row[to - 1] >> 24) == 0) --to;
    p.spanFrom[static_cast<size_t>(y)] = static_cast<uint16_t>(from);
    p.spanTo[static_cast<size_t>(y)] = static_cast<uint16_t>(to);
  }
  return p;
}

namespace {

// The rows of the picture that fall inside the clip, each from the first to the last pixel of
// its span that does.
template <class MixRowFn>
inline void EachRow(const BlendPicture& p, SDL_Surface* target, int x, int y, const MixRowFn& mixRow) {
  // SDL keeps the clip rectangle within the surface, so staying inside it also keeps the writes in
  // bounds.
  const SDL_Rect& clip = target->clip_rect;
  const int y0 = std::max(y, clip.y), y1 = std::min(y + p.h, clip.y + clip.h);
  const int cx0 = std::max(x, clip.x), cx1 = std::min(x + p.w, clip.x + clip.w);
  for (int ty = y0; ty < y1; ++ty) {
    const int row = ty - y;
    // Span and clip are compared in target coordinates, and x is taken off again to find the
    // source pixel. With x = -3, span [1, 8) and a clip from 0 to 100, target pixels 0 to 4 are
    // drawn from source pixels 3 to 7.
    const int x0 = std::max(cx0, x + p.spanFrom[static_cast<size_t>(row)]);
    const int x1 = std::min(cx1, x + p.spanTo[static_cast<size_t>(row)]);
    if (x0 >= x1) continue;
    mixRow(p.pixels.data() + static_cast<size_t>(row) * p.w + (x0 - x),
           reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) + static_cast<size_t>(ty) * target->pitch) + x0,
           x1 - x0);
  }
}

void BlendPlain(const BlendPicture& p, SDL_Surface* target, int x, int y) {
  EachRow(p, target, x, y, MixRow);
}

#ifdef BR_BLEND_AVX2
// The whole picture in one function built for the wide instructions, so that each row's step
// is inlined rather than called.
__attribute__((target("avx2"))) void BlendAvx2(const BlendPicture& p, SDL_Surface* target, int x, int y) {
  EachRow(p, target, x, y, [](const uint32_t* src, uint32_t* dst, int n) { MixRowAvx2(src, dst, n); });
}
#endif

}  // namespace

void BlendOnto(const BlendPicture& p, SDL_Surface* target, int x, int y) {
  if (!target || target->format->BytesPerPixel != 4 || p.w <= 0 || p.h <= 0) return;
#ifdef BR_BLEND_AVX2
  // The processor is asked once, while the switch is read on every call. The AVX2 functions must
  // stay behind this test, as a processor without those instructions would fault on them.
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  if (hasAvx2 && wideAllowed) {
    BlendAvx2(p, target, x, y);
    return;
  }
#endif
  BlendPlain(p, target, x, y);
}

}  // namespace br
