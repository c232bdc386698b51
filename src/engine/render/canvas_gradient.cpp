// The view's vertical gradient: rows filled on a surface, a picture made once through a renderer.
#include <SDL.h>

#include <algorithm>
#include <tuple>

#include "engine/render/canvas.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/render/color_bytes.h"
#include "engine/render/render_system.h"

namespace br {

namespace {
// The compiler leaves a plain fill loop scalar at our optimisation level; four pixels a store
// keep the background fill at memory speed.
void FillRow(Uint32* row, int n, Uint32 px) {
  int x = 0;
#ifdef __SSE2__
  const __m128i v = _mm_set1_epi32(static_cast<int>(px));
  for (; x + 16 <= n; x += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 4), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 8), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 12), v);
  }
  for (; x + 4 <= n; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
#endif
  for (; x < n; ++x) row[x] = px;
}
}  // namespace

void Canvas::Gradient(Color top, Color bottom) {
  Vec2 vs = owner_.ViewSize();
  int w = static_cast<int>(vs.x), h = static_cast<int>(vs.y);
  if (w <= 0 || h <= 0) return;
  DrawCmd cmd;
  cmd.kind = DrawCmd::Gradient;
  cmd.top = top;
  cmd.bottom = bottom;
  Rect view = owner_.ViewInOutput();
  cmd.dst = {view.min.x, view.min.y, static_cast<float>(w), static_cast<float>(h)};
  cmd.bounds = {static_cast<int>(view.min.x), static_cast<int>(view.min.y), w, h};
  if (!owner_.DrawsOntoSurface()) {
    // Through the renderer the gradient is a picture of the view, made once per size and colours.
    auto key = std::make_tuple(w, h, top, bottom);
    if (!gradient_.tex || key != gradientKey_) {
      if (gradient_.tex) Drop(gradient_.tex);
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
      for (int y = 0; s && y < h; ++y) {
        float t = h > 1 ? static_cast<float>(y) / (h - 1) : 0;
        Uint32 px = SDL_MapRGBA(s->format, Byte(Lerp(top.r, bottom.r, t)), Byte(Lerp(top.g, bottom.g, t)),
                                Byte(Lerp(top.b, bottom.b, t)), 255);
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        std::fill(row, row + w, px);
      }
      gradient_.tex = TakeTexture(s, 0xffffffffu, false);
      gradientKey_ = key;
    }
    cmd.tex = gradient_.tex;
    if (cmd.tex) cmd.serial = cmd.tex->serial;
  }
  Record(cmd);
}

void Canvas::ExecGradient(const DrawCmd& cmd) {
  const int w = static_cast<int>(cmd.dst.w), h = static_cast<int>(cmd.dst.h);
  SDL_Surface* target = owner_.TargetSurface();
  if (!target) {
    SDL_FRect dst{cmd.dst.x, cmd.dst.y, cmd.dst.w, cmd.dst.h};
    if (SDL_Texture* t = TextureOf(cmd.tex, r_)) SDL_RenderCopyF(r_, t, nullptr, &dst);
    queued_ = true;
    return;
  }
  const Color top = cmd.top, bottom = cmd.bottom;
  // On a surface, filling rows writes the frame once where copying a picture reads it too.
  Flush();
  const int vx = static_cast<int>(cmd.dst.x), vy = static_cast<int>(cmd.dst.y);
  // The two ends differ by a few levels a channel: bands of eight rows show no steps.
  for (int y = 0; y < h; y += 8) {
    float t = h > 1 ? static_cast<float>(y) / (h - 1) : 0;
    SDL_Rect band{vx, vy + y, w, std::min(8, h - y)};
    Uint32 px = SDL_MapRGB(target->format, Byte(Lerp(top.r, bottom.r, t)), Byte(Lerp(top.g, bottom.g, t)),
                           Byte(Lerp(top.b, bottom.b, t)));
    SDL_Rect fill;
    if (target->format->BytesPerPixel != 4) {
      SDL_FillRect(target, &band, px);
    } else if (SDL_IntersectRect(&band, &target->clip_rect, &fill)) {
      // Plain stores, not the library's cache-bypassing fill: everything drawn next blends
      // onto these pixels, and reading them back from memory instead of the cache costs more
      // than the whole fill.
      for (int r = fill.y; r < fill.y + fill.h; ++r) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) + r * target->pitch) + fill.x;
        FillRow(row, fill.w, px);
      }
    }
  }
}

}  // namespace br
