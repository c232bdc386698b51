// Sprites drawn at their pixel size, and turned ones rasterised turned where the renderer
// cannot filter a turn.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "engine/render/canvas.h"
#include "engine/render/color_bytes.h"
#include "engine/render/svg_raster.h"

namespace br {

namespace {
// Sprites are rasterised at their exact pixel size and drawn unscaled: the software renderer's
// scaled blits are several times slower than its plain ones.
int PixelSize(float px) {
  return std::max(1, static_cast<int>(std::lround(px)));
}

// A straight-alpha ARGB surface rotated counter-clockwise (as seen) with bilinear filtering on
// premultiplied colour, so edges stay smooth and free of dark fringes; flips apply first.
SDL_Surface* Rotated(SDL_Surface* src, float degrees, bool flipX, bool flipY) {
  // src must hold 32-bit ARGB pixels and stays the caller's; the result is a new surface that the
  // caller owns, or null if it can't be made.
  const int w = src->w, h = src->h;
  const float r = degrees * 3.14159265f / 180.f, cs = std::cos(r), sn = std::sin(r);
  // The box that holds the turned image, with two pixels over for the filtered rim: 100 by 50 at
  // 30 degrees needs 111.6 by 93.3 and gets 114 by 96.
  const int W = static_cast<int>(std::ceil(std::fabs(w * cs) + std::fabs(h * sn))) + 2;
  const int H = static_cast<int>(std::ceil(std::fabs(w * sn) + std::fabs(h * cs))) + 2;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  std::vector<float> pm(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + y * src->pitch);
    for (int x = 0; x < w; ++x) {
      Uint32 px = row[x];
      float a = (px >> 24) / 255.f;
      float* d = &pm[(static_cast<size_t>(y) * w + x) * 4];
      d[0] = a;
      d[1] = ((px >> 16) & 255) / 255.f * a;
      d[2] = ((px >> 8) & 255) / 255.f * a;
      d[3] = (px & 255) / 255.f * a;
    }
  }
  // Outside the image reads as transparent, which is what fades the turned edges. Mirroring the
  // lookup applies the flips without a second copy.
  auto at = [&](int x, int y, int c) -> float {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0.f;
    if (flipX) x = w - 1 - x;
    if (flipY) y = h - 1 - y;
    return pm[(static_cast<size_t>(y) * w + x) * 4 + c];
  };
  for (int y = 0; y < H; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
    for (int x = 0; x < W; ++x) {
      // Back from the output pixel (y down) to the source image.
      float dx = x + 0.5f - W * 0.5f, dy = y + 0.5f - H * 0.5f;
      // The inverse turn about both centres: each output pixel looks up its source, so no holes
      // are left. The half pixels convert between pixel centres and indices. At 90 degrees sx
      // follows -dy, so the source's right edge lands on top.
      float sx = dx * cs - dy * sn + w * 0.5f - 0.5f, sy = dx * sn + dy * cs + h * 0.5f - 0.5f;
      int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      float fx = sx - x0, fy = sy - y0;
      float v[4];
      for (int c = 0; c < 4; ++c)
        v[c] = (at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx) * (1 - fy) +
               (at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx) * fy;
      // Also keeps the divisions below, which turn the colour back to straight alpha, away from a
      // zero alpha.
      if (v[0] <= 0.002f) {
        row[x] = 0;
        continue;
      }
      row[x] = (Uint32{Byte(v[0])} << 24) | (Uint32{Byte(v[1] / v[0])} << 16) | (Uint32{Byte(v[2] / v[0])} << 8) |
               Byte(v[3] / v[0]);
    }
  }
  return out;
}
}  // namespace

// Turned SVG sprites on the software renderer use a raster of the turned image from rotated_; the
// others use an upright one from sprites_ and leave turn and flips to Blit.
void Canvas::DrawSprite(const SpriteAsset& s, Vec2 centre, Vec2 size, float degrees, bool flipX, bool flipY,
                        Color tint) {
  float w = std::fabs(size.x), h = std::fabs(size.y);
  if (w < 0.5f || h < 0.5f) return;
  uint32_t packed = Pack(tint);
  if ((packed & 255) == 0) return;
  float turn = std::fmod(degrees, 360.f);
  if (turn < 0) turn += 360;
  if (s.svg && turn > 0.05f && turn < 359.95f && software_) {
    // The software renderer rotates without filtering; rotated sprites get their own filtered
    // raster, per half degree.
    int quarterTurns = static_cast<int>(std::lround(turn * 2));
    // A negative size mirrors too, so together with a set flag it cancels out.
    int flip = (flipX != (size.x < 0) ? 1 : 0) | (flipY != (size.y < 0) ? 2 : 0);
    // quarterTurns counts half degrees: 45.3 becomes 91, drawn at 45.5. Times four it leaves the
    // two low bits for the flips, so 91 with flip 1 gives 365. The key holds the asset's address,
    // so an asset must stay put and unchanged while entries name it.
    auto rkey = std::make_tuple(&s, PixelSize(w), PixelSize(h), packed, quarterTurns * 4 + flip);
    auto rit = rotated_.find(rkey);
    if (rit == rotated_.end()) {
      Entry e;
      SDL_Surface* argb = RasteriseSvg(s.bytes, PixelSize(w), PixelSize(h));
      if (argb && argb->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(argb, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(argb);
        argb = converted;
      }
      if (argb) {
        // The tint goes in before the turn, hence the neutral white passed to TakeTexture: tinting
        // again there would apply it twice.
        TintPixels(argb, packed);
        if (SDL_Surface* rot = Rotated(argb, quarterTurns * 0.5f, flip & 1, flip & 2)) {
          e.w = rot->w;
          e.h = rot->h;
          e.tex = TakeTexture(rot, 0xffffffffu, true);
        }
        SDL_FreeSurface(argb);
      }
      // Stored even when rasterising failed, with a null picture, so the failure isn't repeated
      // each frame.
      rit = rotated_.emplace(rkey, e).first;
    }
    rit->second.used = frame_;
    Vec2 lo{std::round(centre.x - rit->second.w * 0.5f), std::round(centre.y - rit->second.h * 0.5f)};
    Blit(rit->second.tex, {lo, lo + Vec2(static_cast<float>(rit->second.w), static_cast<float>(rit->second.h))},
         Color::White());
    return;
  }
  // Bitmap sprites keep size 0 in the key: one picture per tint serves all drawn sizes, scaled by
  // the rectangle given to Blit.
  std::tuple<const SpriteAsset*, int, int, uint32_t> key{&s, 0, 0, packed};
  if (s.svg) key = {&s, PixelSize(w), PixelSize(h), packed};
  auto it = sprites_.find(key);
  if (it == sprites_.end()) {
    Entry e;
    if (s.svg) {
      e.tex = TakeTexture(RasteriseSvg(s.bytes, std::get<1>(key), std::get<2>(key)), packed, true);
    } else if (s.pixels) {
      e.tex = MakeTexture(s.pixels, packed, true);
    }
    it = sprites_.emplace(key, e).first;
  }
  it->second.used = frame_;
  int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
  if (size.x < 0) flip ^= SDL_FLIP_HORIZONTAL;
  if (size.y < 0) flip ^= SDL_FLIP_VERTICAL;
  if (s.svg) {
    w = static_cast<float>(std::get<1>(key));
    h = static_cast<float>(std::get<2>(key));
  }
  Vec2 lo{std::round(centre.x - w * 0.5f), std::round(centre.y - h * 0.5f)};
  Blit(it->second.tex, {lo, lo + Vec2(w, h)}, Color::White(), degrees, flip);
}

}  // namespace br
