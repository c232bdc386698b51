#include "engine/render/canvas.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/core/disk_cache.h"
#include "engine/render/render_system.h"
#include "platform/log.h"

namespace br {

namespace {

Uint8 Byte(float v) {
  return static_cast<Uint8>(std::lround(Clamp(v, 0, 1) * 255));
}

// Sprites are rasterised at their exact pixel size and drawn unscaled: the software renderer's
// scaled blits are several times slower than its plain ones.
int PixelSize(float px) {
  return std::max(1, static_cast<int>(std::lround(px)));
}

uint32_t Pack(Color c) {
  return (uint32_t{Byte(c.r)} << 24) | (uint32_t{Byte(c.g)} << 16) | (uint32_t{Byte(c.b)} << 8) | Byte(c.a);
}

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

std::string Num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// A straight-alpha ARGB surface rotated counter-clockwise (as seen) with bilinear filtering on
// premultiplied colour, so edges stay smooth and free of dark fringes; flips apply first.
SDL_Surface* Rotated(SDL_Surface* src, float degrees, bool flipX, bool flipY) {
  const int w = src->w, h = src->h;
  const float r = degrees * 3.14159265f / 180.f, cs = std::cos(r), sn = std::sin(r);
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
      float sx = dx * cs - dy * sn + w * 0.5f - 0.5f, sy = dx * sn + dy * cs + h * 0.5f - 0.5f;
      int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      float fx = sx - x0, fy = sy - y0;
      float v[4];
      for (int c = 0; c < 4; ++c)
        v[c] = (at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx) * (1 - fy) +
               (at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx) * fy;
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

SDL_Rect Sdl(const PixelRect& r) {
  return {r.x, r.y, r.w, r.h};
}

bool Overlaps(const PixelRect& a, const PixelRect& b) {
  return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
         b.y < a.y + a.h;
}

// The overlap of two rectangles; false (and `out` untouched) when they do not overlap.
bool Intersect(const PixelRect& a, const PixelRect& b, PixelRect& out) {
  if (!Overlaps(a, b)) return false;
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  out = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool Touches(const PixelRect& a, const PixelRect& b, int slack) {
  return a.x - slack < b.x + b.w && b.x - slack < a.x + a.w && a.y - slack < b.y + b.h && b.y - slack < a.y + a.h;
}

}  // namespace

// Textures are made in the output's own format with their tint already applied: the software
// renderer's plain alpha blit is several times faster than its colour-modulating one, and a
// sprite's colour changes far less often than it is drawn. Off-screen, each also keeps a
// run-length encoded copy that is blitted straight onto the surface: opaque runs are copied and
// clear runs skipped, which is what makes a full 1080 x 1920 frame affordable without a GPU.
// There the encoded copy is all that is kept (the texture waits until a draw needs it).
Canvas::Image* Canvas::MakeTexture(SDL_Surface* src, uint32_t tint, bool blend) {
  SDL_Surface* s = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!s) return nullptr;
  TintPixels(s, tint);
  auto img = std::make_unique<Image>();
  img->w = s->w;
  img->h = s->h;
  img->blend = blend;
  if (owner_.TargetSurface() && blend && s->w <= Image::kOwnBlendSide && s->h <= Image::kOwnBlendSide) {
    img->own = MakeBlendPicture(s->pixels, s->w, s->h, s->pitch);
    SDL_FreeSurface(s);
  } else if (owner_.TargetSurface()) {
    const int rows = Image::kStripRows;
    if (!blend || s->h <= rows) {
      img->strips.push_back(s);
    } else {
      for (int y = 0; y < s->h; y += rows) {
        SDL_Surface* strip =
            SDL_CreateRGBSurfaceWithFormat(0, s->w, std::min(rows, s->h - y), 32, SDL_PIXELFORMAT_ARGB8888);
        if (!strip) {
          for (SDL_Surface* done : img->strips) SDL_FreeSurface(done);
          SDL_FreeSurface(s);
          return nullptr;
        }
        for (int r = 0; r < strip->h; ++r)
          std::memcpy(static_cast<Uint8*>(strip->pixels) + static_cast<size_t>(r) * strip->pitch,
                      static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y + r) * s->pitch,
                      static_cast<size_t>(s->w) * 4);
        img->strips.push_back(strip);
      }
      SDL_FreeSurface(s);
    }
    for (SDL_Surface* strip : img->strips) {
      SDL_SetSurfaceBlendMode(strip, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      if (blend) SDL_SetSurfaceRLE(strip, 1);
    }
  } else {
    img->tex = SDL_CreateTextureFromSurface(r_, s);
    SDL_FreeSurface(s);
    if (!img->tex) return nullptr;
    SDL_SetTextureBlendMode(img->tex, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  }
  img->serial = ++lastSerial_;
  return img.release();
}

SDL_Texture* Canvas::TextureOf(Image* img) {
  if (!img) return nullptr;
  if (!img->tex && img->own.w > 0) {
    // As an encoded picture would come back: fully clear pixels black.
    SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, img->own.w, img->own.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!whole) return nullptr;
    for (int y = 0; y < whole->h; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(whole->pixels) + static_cast<size_t>(y) * whole->pitch);
      const uint32_t* from = img->own.pixels.data() + static_cast<size_t>(y) * img->own.w;
      for (int x = 0; x < whole->w; ++x) row[x] = (from[x] >> 24) ? from[x] : 0;
    }
    img->tex = SDL_CreateTextureFromSurface(r_, whole);
    SDL_FreeSurface(whole);
    if (img->tex) SDL_SetTextureBlendMode(img->tex, SDL_BLENDMODE_BLEND);
    return img->tex;
  }
  if (!img->tex && !img->strips.empty()) {
    // Made from the encoded strips, each unpacked while it is read (and packed again when let
    // go); their fully clear pixels come back black, which no blend can show.
    SDL_Surface* whole = img->strips.size() == 1
                             ? nullptr
                             : SDL_CreateRGBSurfaceWithFormat(0, img->w, img->h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (whole) {
      int y = 0;
      for (SDL_Surface* strip : img->strips) {
        if (SDL_LockSurface(strip) == 0) {
          for (int r = 0; r < strip->h; ++r)
            std::memcpy(static_cast<Uint8*>(whole->pixels) + static_cast<size_t>(y + r) * whole->pitch,
                        static_cast<const Uint8*>(strip->pixels) + static_cast<size_t>(r) * strip->pitch,
                        static_cast<size_t>(strip->w) * 4);
          SDL_UnlockSurface(strip);
        }
        y += strip->h;
      }
    }
    img->tex = SDL_CreateTextureFromSurface(r_, whole ? whole : img->strips.front());
    if (whole) SDL_FreeSurface(whole);
    if (img->tex) SDL_SetTextureBlendMode(img->tex, img->blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  }
  return img->tex;
}

namespace {

// Rasters of SVG pictures at a pixel size, kept in the cache directory: rasterising is most of
// the time to a window's first picture. A file holds a header (magic, size, pixel format) and
// the rows; the name carries the hash of the picture's bytes (and the program's build) and the
// size, so a changed sprite is rasterised again.
constexpr char kRasterMagic[8] = {'B', 'R', 'R', 'A', 'S', 'T', '0', '1'};
// Past this the folder is trimmed, least recently written first.
constexpr uintmax_t kRasterCacheBytes = 64u << 20;

std::string RasterName(const std::string& svg, int w, int h) {
  char name[64];
  std::snprintf(name, sizeof name, "raster-%016llx-%dx%d.px",
                static_cast<unsigned long long>(HashBytes(svg, SvgLoaderStamp())), w, h);
  return name;
}

void TrimRasterCache() {
  namespace fs = std::filesystem;
  static bool done = false;  // once a run: the scan costs more than a write
  if (done) return;
  done = true;
  std::string dir = CacheDir();
  if (dir.empty()) return;
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  uintmax_t total = 0;
  for (auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().filename().string().rfind("raster-", 0) != 0) continue;
    uintmax_t size = e.file_size(ec);
    if (ec) continue;
    total += size;
    files.emplace_back(e.last_write_time(ec), e.path());
  }
  if (total <= kRasterCacheBytes) return;
  std::sort(files.begin(), files.end());
  for (auto& [time, path] : files) {
    if (total <= kRasterCacheBytes * 3 / 4) break;
    uintmax_t size = fs::file_size(path, ec);
    if (fs::remove(path, ec)) total -= size;
  }
}

}  // namespace

uint64_t SvgLoaderStamp() {
  const SDL_version* v = IMG_Linked_Version();
  return HashBytes("svg " + std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch));
}

namespace {
// The SVG loader keeps a picture's own aspect (it fits the picture inside the size asked for), so a
// sprite drawn squashed or stretched would come out at the smaller scale: a picture asked for at
// another aspect is told its new size and to fill it.
std::string FittedSvg(const std::string& svg, int w, int h) {
  size_t open = svg.find("<svg");
  size_t close = open == std::string::npos ? open : svg.find('>', open);
  if (close == std::string::npos || w <= 0 || h <= 0) return svg;
  std::string tag = svg.substr(open, close - open);
  std::smatch box;
  static const std::regex kViewBox(R"re(viewBox="\s*[-\d.eE]+[\s,]+[-\d.eE]+[\s,]+([\d.eE]+)[\s,]+([\d.eE]+)\s*")re");
  if (!std::regex_search(tag, box, kViewBox)) return svg;
  double vw = std::atof(box[1].str().c_str()), vh = std::atof(box[2].str().c_str());
  if (!(vw > 0) || !(vh > 0)) return svg;
  double scale = std::min(w / vw, h / vh);
  if (std::ceil(vw * scale - 1e-3) >= w && std::ceil(vh * scale - 1e-3) >= h) return svg;
  static const std::regex kSize(R"re(\s(width|height|preserveAspectRatio)="[^"]*")re");
  tag = std::regex_replace(tag, kSize, "");
  tag.insert(4,
             " width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" preserveAspectRatio=\"none\"");
  return svg.substr(0, open) + tag + svg.substr(close);
}
}  // namespace

SDL_Surface* RasteriseSvg(const std::string& picture, int w, int h) {
  const std::string svg = FittedSvg(picture, w, h);
  const std::string name = RasterName(svg, w, h);
  std::string bytes;
  if (ReadCacheFile(name, bytes) && bytes.size() >= sizeof kRasterMagic + 3 * sizeof(int32_t) &&
      std::memcmp(bytes.data(), kRasterMagic, sizeof kRasterMagic) == 0) {
    int32_t head[3];
    std::memcpy(head, bytes.data() + sizeof kRasterMagic, sizeof head);
    const size_t offset = sizeof kRasterMagic + sizeof head;
    if (head[0] > 0 && head[1] > 0 && head[0] <= 16384 && head[1] <= 16384 &&
        SDL_BYTESPERPIXEL(static_cast<Uint32>(head[2])) == 4 &&
        bytes.size() == offset + static_cast<size_t>(head[0]) * head[1] * 4) {
      if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, head[0], head[1], 32, static_cast<Uint32>(head[2]))) {
        for (int y = 0; y < head[1]; ++y)
          std::memcpy(static_cast<Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                      bytes.data() + offset + static_cast<size_t>(y) * head[0] * 4, static_cast<size_t>(head[0]) * 4);
        return s;
      }
    }
  }
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  if (!s || s->format->BytesPerPixel != 4) return s;
  int32_t head[3] = {s->w, s->h, static_cast<int32_t>(s->format->format)};
  std::string out(kRasterMagic, sizeof kRasterMagic);
  out.append(reinterpret_cast<const char*>(head), sizeof head);
  for (int y = 0; y < s->h; ++y)
    out.append(static_cast<const char*>(s->pixels) + static_cast<size_t>(y) * s->pitch, static_cast<size_t>(s->w) * 4);
  TrimRasterCache();
  WriteCacheFile(name, out);
  return s;
}

Canvas::Image* Canvas::TextureFromSvg(const std::string& svg, int w, int h, uint32_t tint) {
  SDL_Surface* s = RasteriseSvg(svg, w, h);
  if (!s) return nullptr;
  Image* t = MakeTexture(s, tint, true);
  SDL_FreeSurface(s);
  return t;
}

void Canvas::Drop(Image* t) {
  if (!t) return;
  // This frame's draws may still use it: it goes once they are done.
  if (recording_) {
    graveyard_.push_back(t);
    return;
  }
  DropNow(t);
}

void Canvas::DropNow(Image* t) {
  if (!t) return;
  for (SDL_Surface* strip : t->strips) SDL_FreeSurface(strip);
  if (t->tex) SDL_DestroyTexture(t->tex);
  delete t;
}

SpriteAsset::~SpriteAsset() {
  if (pixels) SDL_FreeSurface(pixels);
}

std::string FontPath(bool bold) {
  const char* dir = std::getenv("BR_FONT_DIR");
  std::string base = dir && *dir ? dir : "/usr/share/fonts/truetype/dejavu";
  return base + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
}

namespace {
// Fonts stay open for the life of the process. Closing them, and SDL's per-thread state, at exit
// keeps the leak checker's report for real leaks.
struct FontCache {
  std::map<std::pair<int, bool>, TTF_Font*> fonts;
  ~FontCache() {
    for (auto& [k, f] : fonts) TTF_CloseFont(f);
    if (TTF_WasInit()) TTF_Quit();
    SDL_Quit();
  }
};
FontCache& Fonts() {
  static FontCache cache;
  return cache;
}
}  // namespace

void KeepLibrariesUntilExit() {
  Fonts();
}

TTF_Font* OpenFont(int px, bool bold) {
  auto& fonts = Fonts().fonts;
  if (!TTF_WasInit() && TTF_Init() != 0) throw DataError(std::string("text engine: ") + TTF_GetError());
  auto key = std::make_pair(px, bold);
  if (auto it = fonts.find(key); it != fonts.end()) return it->second;
  std::string path = FontPath(bold);
  TTF_Font* f = TTF_OpenFont(path.c_str(), px);
  if (!f) throw DataError("font file \"" + path + "\" cannot be opened: " + TTF_GetError());
  fonts[key] = f;
  return f;
}

void CheckFontAvailable() {
  OpenFont(32, false);
  OpenFont(32, true);
}

Canvas::Canvas(RenderSystem& owner, SDL_Renderer* r) : owner_(owner), r_(r) {
  SDL_RendererInfo info;
  software_ = SDL_GetRendererInfo(r, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

Canvas::~Canvas() {
  recording_ = false;
  for (Image* t : graveyard_) DropNow(t);
  graveyard_.clear();
  for (auto& [k, e] : shapes_) Drop(e.tex);
  for (auto& [k, e] : sprites_) Drop(e.tex);
  for (auto& [k, t] : texts_) Drop(t.e.tex);
  for (auto& [k, e] : dots_) Drop(e.tex);
  for (auto& [k, e] : rotated_) Drop(e.tex);
  if (gradient_.tex) Drop(gradient_.tex);
  DropStillLayer();
}

size_t Canvas::CachedTextures() const {
  return shapes_.size() + sprites_.size() + texts_.size() + dots_.size() + rotated_.size();
}

void Canvas::Blit(Image* t, const Rect& s, Color c, float degrees, int flip) {
  if (!t || c.a <= 0) return;
  Vec2 tl = owner_.ScreenToOutput({s.min.x, s.max.y});
  SDL_FRect dst{tl.x, tl.y, s.max.x - s.min.x, s.max.y - s.min.y};
  if (degrees == 0) {
    // Whole pixels: a fractional position makes the renderer resample (and drop a row or column).
    dst.x = std::round(dst.x);
    dst.y = std::round(dst.y);
  }
  Cmd cmd;
  cmd.kind = degrees == 0 ? Cmd::Copy : Cmd::Quad;
  cmd.tex = t;
  cmd.serial = t->serial;
  cmd.dst = {dst.x, dst.y, dst.w, dst.h};
  cmd.color = Pack(c);
  cmd.degrees = degrees;
  cmd.flip = flip;
  const int tw = t->w, th = t->h;
  cmd.resampled = degrees != 0 || std::lround(dst.w) != tw || std::lround(dst.h) != th;
  if (degrees == 0) {
    cmd.bounds = {static_cast<int>(std::floor(dst.x)), static_cast<int>(std::floor(dst.y)),
                  static_cast<int>(std::ceil(dst.x + dst.w)) - static_cast<int>(std::floor(dst.x)),
                  static_cast<int>(std::ceil(dst.y + dst.h)) - static_cast<int>(std::floor(dst.y))};
  } else {
    // Whatever the angle, the quad stays inside the circle through its corners.
    float r = std::sqrt(dst.w * dst.w + dst.h * dst.h) * 0.5f + 1;
    float cx = dst.x + dst.w * 0.5f, cy = dst.y + dst.h * 0.5f;
    int x0 = static_cast<int>(std::floor(cx - r)), y0 = static_cast<int>(std::floor(cy - r));
    cmd.bounds = {x0, y0, static_cast<int>(std::ceil(cx + r)) - x0, static_cast<int>(std::ceil(cy + r)) - y0};
  }
  Record(cmd);
}

void Canvas::Record(Cmd cmd) {
  cmd.hasClip = hasClip_;
  if (hasClip_) cmd.clip = clip_;
  PixelRect out{0, 0, owner_.OutputWidth(), owner_.OutputHeight()};
  PixelRect visible;
  if (!Intersect(cmd.bounds, out, visible)) return;
  if (hasClip_ && !Intersect(visible, clip_, visible)) return;
  cmd.bounds = visible;
  list_.push_back(cmd);
}

void Canvas::SetClip(const PixelRect& r) {
  if (appliedClip_ == r) return;
  Flush();
  appliedClip_ = r;
  SDL_Rect sr = Sdl(r);
  SDL_RenderSetClipRect(r_, &sr);
  if (SDL_Surface* target = owner_.TargetSurface()) SDL_SetClipRect(target, &sr);
}

void Canvas::Exec(const Cmd& cmd, const PixelRect& region) {
  PixelRect eff = region;
  if (cmd.hasClip && !Intersect(region, cmd.clip, eff)) return;
  if (!Overlaps(eff, cmd.bounds)) return;
  SetClip(eff);
  SDL_Rect fillRect = Sdl(eff);
  SDL_Surface* target = owner_.TargetSurface();
  if (cmd.kind == Cmd::Fill) {
    // An opaque fill: what lay there before does not show through.
    if (target) {
      Flush();
      SDL_FillRect(target, &fillRect,
                   SDL_MapRGB(target->format, cmd.color >> 24, (cmd.color >> 16) & 255, (cmd.color >> 8) & 255));
    } else {
      SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(r_, cmd.color >> 24, (cmd.color >> 16) & 255, (cmd.color >> 8) & 255, 255);
      SDL_RenderFillRect(r_, &fillRect);
      SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
      queued_ = true;
    }
    return;
  }
  if (cmd.kind == Cmd::Gradient) {
    ExecGradient(cmd);
    return;
  }
  Image* img = cmd.tex;
  const SDL_FRect dst{cmd.dst.x, cmd.dst.y, cmd.dst.w, cmd.dst.h};
  const int flip = cmd.flip;
  const uint32_t c = cmd.color;
  const Uint8 cr = c >> 24, cg = (c >> 16) & 255, cb = (c >> 8) & 255, ca = c & 255;
  if (cmd.kind == Cmd::Copy && flip == 0 && c == 0xffffffffu && target && img->own.w > 0 &&
      std::lround(dst.w) == img->w && std::lround(dst.h) == img->h) {
    Flush();  // what the renderer has queued lies beneath
    BlendOnto(img->own, target, static_cast<int>(std::lround(dst.x)), static_cast<int>(std::lround(dst.y)));
    return;
  }
  if (cmd.kind == Cmd::Copy && flip == 0 && c == 0xffffffffu) {
    if (!img->strips.empty() && std::lround(dst.w) == img->w && std::lround(dst.h) == img->h) {
      Flush();  // what the renderer has queued lies beneath
      const int x = static_cast<int>(std::lround(dst.x));
      int y = static_cast<int>(std::lround(dst.y));
      for (SDL_Surface* strip : img->strips) {
        // Only the strips the region reaches.
        if (y < eff.y + eff.h && y + strip->h > eff.y) {
          SDL_Rect d{x, y, strip->w, strip->h};
          SDL_BlitSurface(strip, nullptr, target, &d);
        }
        y += strip->h;
      }
      return;
    }
  }
  SDL_Texture* t = TextureOf(img);
  if (!t) return;
  if (cmd.kind == Cmd::Copy) {
    SDL_SetTextureColorMod(t, cr, cg, cb);
    SDL_SetTextureAlphaMod(t, ca);
    if (flip == 0)
      SDL_RenderCopyF(r_, t, nullptr, &dst);
    else
      SDL_RenderCopyExF(r_, t, nullptr, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    queued_ = true;
    return;
  }
  // Rotated quads go through the geometry path: the software renderer's rotated copy clips the
  // corners of the rotated image and leaves seams.
  float cx = dst.x + dst.w * 0.5f, cy = dst.y + dst.h * 0.5f;
  float rad = -cmd.degrees * 3.14159265f / 180.f;  // y points down on the output
  float cs = std::cos(rad), sn = std::sin(rad);
  float u0 = (flip & SDL_FLIP_HORIZONTAL) ? 1.f : 0.f, u1 = 1 - u0;
  float v0 = (flip & SDL_FLIP_VERTICAL) ? 1.f : 0.f, v1 = 1 - v0;
  SDL_Color col{cr, cg, cb, ca};
  SDL_Vertex v[4];
  const float hx = dst.w * 0.5f, hy = dst.h * 0.5f;
  const float corners[4][4] = {{-hx, -hy, u0, v0}, {hx, -hy, u1, v0}, {hx, hy, u1, v1}, {-hx, hy, u0, v1}};
  for (int i = 0; i < 4; ++i) {
    float x = corners[i][0], y = corners[i][1];
    v[i].position = {cx + x * cs - y * sn, cy + x * sn + y * cs};
    v[i].color = col;
    v[i].tex_coord = {corners[i][2], corners[i][3]};
  }
  SDL_SetTextureColorMod(t, 255, 255, 255);
  SDL_SetTextureAlphaMod(t, 255);
  static const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(r_, t, v, 4, idx, 6);
  queued_ = true;
}

namespace {
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
}  // namespace

template <class Body>
Canvas::Image* Canvas::Shape(ShapeKey k, const Body& body) {
  const int w = k.w, h = k.h;
  const uint32_t packed = k.tint;
  auto it = shapes_.find(k);
  if (it == shapes_.end()) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
                      std::to_string(h) + "\">" + body() + "</svg>";
    Entry e;
    e.tex = TextureFromSvg(svg, w, h, packed);
    e.w = w;
    e.h = h;
    it = shapes_.emplace(k, e).first;
  }
  it->second.used = frame_;
  return it->second.tex;
}

void Canvas::FillRoundRect(const Rect& s, float radius, Color c) {
  int w = std::max(1, static_cast<int>(std::lround(s.max.x - s.min.x)));
  int h = std::max(1, static_cast<int>(std::lround(s.max.y - s.min.y)));
  float rr = std::min({radius, w * 0.5f, h * 0.5f});
  Image* t = Shape({ShapeKind::RoundRect, Bits(rr), 0, w, h, Pack(c)}, [&] {
    return "<rect width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" rx=\"" + Num(rr) +
           "\" fill=\"#ffffff\"/>";
  });
  Rect snapped{s.min, s.min + Vec2(static_cast<float>(w), static_cast<float>(h))};
  Blit(t, snapped, Color::White());
}

void Canvas::StrokeRoundRect(const Rect& s, float radius, float width, Color c) {
  int w = std::max(1, static_cast<int>(std::lround(s.max.x - s.min.x)));
  int h = std::max(1, static_cast<int>(std::lround(s.max.y - s.min.y)));
  float half = width * 0.5f;
  float rr = std::max(0.f, std::min({radius, w * 0.5f, h * 0.5f}) - half);
  Image* t = Shape({ShapeKind::RoundOutline, Bits(rr), Bits(width), w, h, Pack(c)}, [&] {
    return "<rect x=\"" + Num(half) + "\" y=\"" + Num(half) + "\" width=\"" + Num(w - width) + "\" height=\"" +
           Num(h - width) + "\" rx=\"" + Num(rr) + "\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"" + Num(width) +
           "\"/>";
  });
  Rect snapped{s.min, s.min + Vec2(static_cast<float>(w), static_cast<float>(h))};
  Blit(t, snapped, Color::White());
}

void Canvas::FillCircle(Vec2 centre, float radius, Color c) {
  // A pixel of room around the disc keeps its anti-aliased rim from being cut flat.
  int d = std::max(1, static_cast<int>(std::lround(radius * 2))) + 2;
  Image* t = Shape({ShapeKind::Circle, 0, 0, d, d, Pack(c)}, [&] {
    return "<circle cx=\"" + Num(d * 0.5f) + "\" cy=\"" + Num(d * 0.5f) + "\" r=\"" + Num(d * 0.5f - 1) +
           "\" fill=\"#ffffff\"/>";
  });
  Vec2 lo{std::round(centre.x - d * 0.5f), std::round(centre.y - d * 0.5f)};
  Blit(t, {lo, lo + Vec2(static_cast<float>(d), static_cast<float>(d))}, Color::White());
}

void Canvas::SoftDot(Vec2 centre, float radius, Color c) {
  int d = std::max(2, static_cast<int>(std::lround(radius * 2)));
  // Quantised to 32 levels a channel, a particle's fading colour reuses a few dozen pre-tinted
  // rasters instead of asking the renderer for a colour-modulated blit (its slowest kind) per
  // particle; plain alpha blending is also several times faster there than additive.
  auto q = [](float v) { return static_cast<uint32_t>(std::lround(Clamp(v, 0, 1) * 31)); };
  uint32_t qc = (q(c.a) << 15) | (q(c.r) << 10) | (q(c.g) << 5) | q(c.b);
  if ((qc >> 15) == 0) return;
  uint64_t key = (static_cast<uint64_t>(d) << 32) | qc;
  auto it = dots_.find(key);
  if (it == dots_.end()) {
    std::string half = Num(d * 0.5f);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(d) + "\" height=\"" +
                      std::to_string(d) +
                      "\"><defs><radialGradient id=\"g\"><stop offset=\"0\" stop-color=\"#fff\" stop-opacity=\"1\"/>"
                      "<stop offset=\"0.55\" stop-color=\"#fff\" stop-opacity=\"0.85\"/>"
                      "<stop offset=\"1\" stop-color=\"#fff\" stop-opacity=\"0\"/></radialGradient></defs>"
                      "<circle cx=\"" +
                      half + "\" cy=\"" + half + "\" r=\"" + half + "\" fill=\"url(#g)\"/></svg>";
    Color tint{((qc >> 10) & 31) / 31.f, ((qc >> 5) & 31) / 31.f, (qc & 31) / 31.f, ((qc >> 15) & 31) / 31.f};
    Entry e;
    e.tex = TextureFromSvg(svg, d, d, Pack(tint));
    e.w = e.h = d;
    it = dots_.emplace(key, e).first;
  }
  it->second.used = frame_;
  Vec2 lo{std::round(centre.x - d * 0.5f), std::round(centre.y - d * 0.5f)};
  Blit(it->second.tex, {lo, lo + Vec2(static_cast<float>(d), static_cast<float>(d))}, Color::White());
}

namespace {
// Fading particle colours quantised to 32 levels a channel, so that a burst reuses a few dozen
// pre-tinted rasters instead of making one per frame and particle.
Color QuantisedColor(Color c) {
  auto q = [](float v) { return std::lround(Clamp(v, 0, 1) * 15) / 15.f; };
  return {q(c.r), q(c.g), q(c.b), q(c.a)};
}
// A raster size for a shape drawn at `px`: rounded up to a step, so a growing or flickering
// shape reuses a handful of rasters (scaled into place) instead of rasterising every frame.
int RasterStep(float px, int step) {
  return std::max(step, static_cast<int>(std::ceil(px / step)) * step);
}
}  // namespace

void Canvas::Shard(Vec2 centre, float size, float degrees, Color c) {
  Color qc = QuantisedColor(c);
  if (qc.a <= 0) return;
  int d = RasterStep(std::max(3.f, size), 4);
  // The turn is baked into the raster in steps of 30 degrees: a tumbling piece reads the same,
  // and the software renderer never rotates per frame (its slowest path).
  float turn = std::fmod(degrees, 360.f);
  if (turn < 0) turn += 360;
  int step = static_cast<int>(std::lround(turn / 30)) % 12;
  // An uneven triangle with a darker rim, so the pieces read as broken brick, not as confetti.
  Image* t = Shape({ShapeKind::Shard, static_cast<uint32_t>(step), 0, d, d, Pack(qc)}, [&] {
    std::string half = Num(d * 0.5f);
    return "<polygon transform=\"rotate(" + std::to_string(step * 30) + " " + half + " " + half + ")\" points=\"" +
           Num(d * 0.1f) + "," + Num(d * 0.24f) + " " + Num(d * 0.92f) + "," + Num(d * 0.42f) + " " + Num(d * 0.34f) +
           "," + Num(d * 0.9f) + "\" fill=\"#ffffff\" stroke=\"#000000\" stroke-opacity=\"0.35\" stroke-width=\"" +
           Num(std::max(0.8f, d * 0.08f)) + "\" stroke-linejoin=\"round\"/>";
  });
  Blit(t, {centre - Vec2(d * 0.5f, d * 0.5f), centre + Vec2(d * 0.5f, d * 0.5f)}, Color::White());
}

void Canvas::Flame(Vec2 centre, float w, float h, Color c) {
  Color qc = QuantisedColor(c);
  if (qc.a <= 0) return;
  float fw = std::max(3.f, w), fh = std::max(4.f, h);
  int iw = RasterStep(fw, 6), ih = RasterStep(fh, 8);
  // A tongue: a round root at the bottom drawn up into a point, with a bright core low down.
  Image* t = Shape({ShapeKind::Flame, 0, 0, iw, ih, Pack(qc)}, [&] {
    std::string W = Num(static_cast<float>(iw)), H = Num(static_cast<float>(ih)), mid = Num(iw * 0.5f);
    return "<defs><linearGradient id=\"f\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">"
           "<stop offset=\"0\" stop-color=\"#fff\" stop-opacity=\"0.9\"/>"
           "<stop offset=\"0.45\" stop-color=\"#fff\" stop-opacity=\"0.6\"/>"
           "<stop offset=\"1\" stop-color=\"#fff\" stop-opacity=\"0\"/></linearGradient>"
           "<radialGradient id=\"c\" cx=\"0.5\" cy=\"0.75\" r=\"0.35\"><stop offset=\"0\" stop-color=\"#fff\" "
           "stop-opacity=\"0.9\"/><stop offset=\"1\" stop-color=\"#fff\" "
           "stop-opacity=\"0\"/></radialGradient></defs>"
           "<path d=\"M" +
           mid + ",0 C" + Num(iw * 0.62f) + "," + Num(ih * 0.3f) + " " + W + "," + Num(ih * 0.55f) + " " + W + "," +
           Num(ih * 0.75f) + " C" + W + "," + Num(ih * 0.95f) + " " + Num(iw * 0.75f) + "," + H + " " + mid + "," + H +
           " C" + Num(iw * 0.25f) + "," + H + " 0," + Num(ih * 0.95f) + " 0," + Num(ih * 0.75f) + " C0," +
           Num(ih * 0.55f) + " " + Num(iw * 0.38f) + "," + Num(ih * 0.3f) + " " + mid +
           ",0 Z\" fill=\"url(#f)\"/>"
           "<ellipse cx=\"" +
           mid + "\" cy=\"" + Num(ih * 0.75f) + "\" rx=\"" + Num(iw * 0.3f) + "\" ry=\"" + Num(ih * 0.18f) +
           "\" fill=\"url(#c)\"/>";
  });
  Vec2 lo{std::round(centre.x - iw * 0.5f), std::round(centre.y - ih * 0.5f)};
  Blit(t, {lo, lo + Vec2(static_cast<float>(iw), static_cast<float>(ih))}, Color::White());
}

void Canvas::StrokedMark(ShapeKind kind, const float (&points)[6], Vec2 centre, float size, Color c) {
  int d = std::max(4, static_cast<int>(std::lround(size)));
  float sw = d * 0.14f;
  Image* t = Shape({kind, 0, 0, d, d, Pack(c)}, [&] {
    return "<polyline points=\"" + Num(d * points[0]) + "," + Num(d * points[1]) + " " + Num(d * points[2]) + "," +
           Num(d * points[3]) + " " + Num(d * points[4]) + "," + Num(d * points[5]) +
           "\" fill=\"none\" stroke=\"#fff\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
           "stroke-width=\"" +
           Num(sw) + "\"/>";
  });
  Blit(t, {centre - Vec2(d * 0.5f, d * 0.5f), centre + Vec2(d * 0.5f, d * 0.5f)}, Color::White());
}

void Canvas::Chevron(Vec2 centre, float size, Color c) {
  static constexpr float kPoints[6] = {0.2f, 0.35f, 0.5f, 0.65f, 0.8f, 0.35f};
  StrokedMark(ShapeKind::Chevron, kPoints, centre, size, c);
}

void Canvas::Tick(Vec2 centre, float size, Color c) {
  static constexpr float kPoints[6] = {0.2f, 0.52f, 0.42f, 0.72f, 0.8f, 0.3f};
  StrokedMark(ShapeKind::Tick, kPoints, centre, size, c);
}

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
    int flip = (flipX != (size.x < 0) ? 1 : 0) | (flipY != (size.y < 0) ? 2 : 0);
    auto rkey = std::make_tuple(&s, PixelSize(w), PixelSize(h), packed, quarterTurns * 4 + flip);
    auto rit = rotated_.find(rkey);
    if (rit == rotated_.end()) {
      Entry e;
      SDL_Surface* surf = RasteriseSvg(s.bytes, PixelSize(w), PixelSize(h));
      if (surf) {
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(surf);
        if (argb) {
          TintPixels(argb, packed);
          if (SDL_Surface* rot = Rotated(argb, quarterTurns * 0.5f, flip & 1, flip & 2)) {
            e.tex = MakeTexture(rot, 0xffffffffu, true);
            e.w = rot->w;
            e.h = rot->h;
            SDL_FreeSurface(rot);
          }
          SDL_FreeSurface(argb);
        }
      }
      rit = rotated_.emplace(rkey, e).first;
    }
    rit->second.used = frame_;
    Vec2 lo{std::round(centre.x - rit->second.w * 0.5f), std::round(centre.y - rit->second.h * 0.5f)};
    Blit(rit->second.tex, {lo, lo + Vec2(static_cast<float>(rit->second.w), static_cast<float>(rit->second.h))},
         Color::White());
    return;
  }
  std::tuple<const SpriteAsset*, int, int, uint32_t> key{&s, 0, 0, packed};
  if (s.svg) key = {&s, PixelSize(w), PixelSize(h), packed};
  auto it = sprites_.find(key);
  if (it == sprites_.end()) {
    Entry e;
    if (s.svg) {
      SDL_Surface* surf = RasteriseSvg(s.bytes, std::get<1>(key), std::get<2>(key));
      if (surf) {
        e.tex = MakeTexture(surf, packed, true);
        SDL_FreeSurface(surf);
      }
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

void Canvas::Gradient(Color top, Color bottom) {
  Vec2 vs = owner_.ViewSize();
  int w = static_cast<int>(vs.x), h = static_cast<int>(vs.y);
  if (w <= 0 || h <= 0) return;
  Cmd cmd;
  cmd.kind = Cmd::Gradient;
  cmd.top = top;
  cmd.bottom = bottom;
  Rect view = owner_.ViewInOutput();
  cmd.dst = {view.min.x, view.min.y, static_cast<float>(w), static_cast<float>(h)};
  cmd.bounds = {static_cast<int>(view.min.x), static_cast<int>(view.min.y), w, h};
  if (!owner_.TargetSurface()) {
    // Through the renderer the gradient is a picture of the view, made once per size and colours.
    auto key = std::make_tuple(w, h, top, bottom);
    if (!gradient_.tex || key != gradientKey_) {
      if (gradient_.tex) Drop(gradient_.tex);
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
      for (int y = 0; y < h; ++y) {
        float t = h > 1 ? static_cast<float>(y) / (h - 1) : 0;
        Uint32 px = SDL_MapRGBA(s->format, Byte(Lerp(top.r, bottom.r, t)), Byte(Lerp(top.g, bottom.g, t)),
                                Byte(Lerp(top.b, bottom.b, t)), 255);
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        std::fill(row, row + w, px);
      }
      gradient_.tex = MakeTexture(s, 0xffffffffu, false);
      SDL_FreeSurface(s);
      gradientKey_ = key;
    }
    cmd.tex = gradient_.tex;
    if (cmd.tex) cmd.serial = cmd.tex->serial;
  }
  Record(cmd);
}

void Canvas::ExecGradient(const Cmd& cmd) {
  const int w = static_cast<int>(cmd.dst.w), h = static_cast<int>(cmd.dst.h);
  SDL_Surface* target = owner_.TargetSurface();
  if (!target) {
    SDL_FRect dst{cmd.dst.x, cmd.dst.y, cmd.dst.w, cmd.dst.h};
    if (SDL_Texture* t = TextureOf(cmd.tex)) SDL_RenderCopyF(r_, t, nullptr, &dst);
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

Vec2 Canvas::MeasureText(const std::string& text, float px, bool bold) {
  int w = 0, h = 0;
  TTF_Font* f = OpenFont(std::max(1, static_cast<int>(std::lround(px))), bold);
  TTF_SizeUTF8(f, text.empty() ? " " : text.c_str(), &w, &h);
  if (text.empty()) w = 0;
  return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 Canvas::Text(const void* key, const std::string& text, float px, bool bold, Color c, const Rect& s,
                  TextAlign align, bool wrap, bool turned) {
  if (text.empty()) return {};
  int ipx = std::max(1, static_cast<int>(std::lround(px)));
  int wrapW = wrap ? std::max(1, static_cast<int>(s.max.x - s.min.x)) : 0;
  TextEntry& te = texts_[key];
  uint32_t packed = Pack(c);
  if (!te.e.tex || te.text != text || te.px != ipx || te.bold != bold || te.wrapW != wrapW || te.color != packed) {
    if (te.e.tex) Drop(te.e.tex);
    te.e = {};
    te.text = text;
    te.px = ipx;
    te.bold = bold;
    te.wrapW = wrapW;
    te.color = packed;
    TTF_Font* f = OpenFont(ipx, bold);
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surf = wrap ? TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, static_cast<Uint32>(wrapW))
                             : TTF_RenderUTF8_Blended(f, text.c_str(), white);
    if (surf) {
      te.e.tex = MakeTexture(surf, packed, true);
      te.e.w = surf->w;
      te.e.h = surf->h;
      SDL_FreeSurface(surf);
    }
  }
  te.e.used = frame_;
  float w = static_cast<float>(te.e.w), h = static_cast<float>(te.e.h);
  if (turned && align != TextAlign::Center) align = align == TextAlign::Left ? TextAlign::Right : TextAlign::Left;
  float x = s.min.x;
  if (align == TextAlign::Center) x = (s.min.x + s.max.x - w) * 0.5f;
  if (align == TextAlign::Right) x = s.max.x - w;
  float y = (s.min.y + s.max.y - h) * 0.5f;
  x = std::round(x);
  y = std::round(y);
  // Half a turn is both mirror flips: exact pixels, no resampling.
  Blit(te.e.tex, {{x, y}, {x + w, y + h}}, Color::White(), 0, turned ? SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL : 0);
  return {w, h};
}

void Canvas::Clip(const Rect* s) {
  if (!s) {
    hasClip_ = false;
    return;
  }
  Vec2 tl = owner_.ScreenToOutput({s->min.x, s->max.y});
  clip_ = {static_cast<int>(std::floor(tl.x)), static_cast<int>(std::floor(tl.y)),
           static_cast<int>(std::ceil(s->max.x - s->min.x)), static_cast<int>(std::ceil(s->max.y - s->min.y))};
  hasClip_ = true;
}

void Canvas::ClearOutput(Color c) {
  Cmd cmd;
  cmd.kind = Cmd::Fill;
  cmd.color = Pack(c);
  cmd.bounds = {0, 0, owner_.OutputWidth(), owner_.OutputHeight()};
  Record(cmd);
}

void Canvas::Invalidate() {
  // The last frame's draws stay: how long each has been the same does not depend on what the
  // output shows.
  invalid_ = true;
}

bool Canvas::Cmd::operator==(const Cmd& o) const {
  return kind == o.kind && serial == o.serial && tex == o.tex && dst.x == o.dst.x && dst.y == o.dst.y &&
         dst.w == o.dst.w && dst.h == o.dst.h && color == o.color && degrees == o.degrees && flip == o.flip &&
         hasClip == o.hasClip &&
         (!hasClip || (clip.x == o.clip.x && clip.y == o.clip.y && clip.w == o.clip.w && clip.h == o.clip.h)) &&
         top == o.top && bottom == o.bottom;
}

size_t Canvas::CmdHash::operator()(const Cmd& c) const {
  auto mix = [](size_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull; };
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  size_t h = 0xcbf29ce484222325ull;
  h = mix(h, c.kind);
  h = mix(h, c.serial);
  h = mix(h, bits(c.dst.x));
  h = mix(h, bits(c.dst.y));
  h = mix(h, bits(c.dst.w));
  h = mix(h, bits(c.dst.h));
  h = mix(h, c.color);
  h = mix(h, bits(c.degrees));
  return h;
}

void Canvas::BeginFrame() {
  list_.clear();
  hasClip_ = false;
  recording_ = true;
}

std::vector<PixelRect> Canvas::DirtyRects() const {
  const PixelRect whole{0, 0, owner_.OutputWidth(), owner_.OutputHeight()};
  Scratch& sc = scratch_;
  // What pairs with what is kept for the ages of the draws (see AgeDraws), also when the frame
  // is drawn whole anyway.
  if (list_ == previous_) {
    sc.match.resize(list_.size());
    for (size_t j = 0; j < list_.size(); ++j) sc.match[j] = static_cast<int>(j);
    sc.kept.assign(list_.size(), 1);
    if (invalid_) return {whole};
    return {};
  }
  // Match this frame's draws with the last frame's: equal draws pair up in order. A pixel is
  // unchanged when every draw that covers it, then and now, is paired and the pairs keep their
  // order; so the changed region is the bounds of the unpaired draws and of the paired ones
  // outside the longest run that keeps its order.
  // The last frame's draws sorted by hash; each of this frame's pairs with the first equal one
  // not yet paired. The buffers are kept from frame to frame.
  const CmdHash hash;
  sc.before.clear();
  for (int i = 0; i < static_cast<int>(previous_.size()); ++i) sc.before.emplace_back(hash(previous_[i]), i);
  std::sort(sc.before.begin(), sc.before.end());
  sc.match.assign(list_.size(), -1);
  sc.pairedBefore.assign(previous_.size(), 0);
  for (size_t j = 0; j < list_.size(); ++j) {
    const size_t h = hash(list_[j]);
    for (auto it = std::lower_bound(sc.before.begin(), sc.before.end(), std::make_pair(h, -1));
         it != sc.before.end() && it->first == h; ++it)
      if (!sc.pairedBefore[it->second] && previous_[it->second] == list_[j]) {
        sc.match[j] = it->second;
        sc.pairedBefore[it->second] = 1;
        break;
      }
  }
  const std::vector<int>& match = sc.match;
  const std::vector<char>& pairedBefore = sc.pairedBefore;
  // Longest increasing run of the paired indices (patience sorting), kept as a flag per draw.
  std::vector<int>&tails = sc.tails, &tailAt = sc.tailAt, &parent = sc.parent;
  tails.clear();
  tailAt.clear();
  parent.assign(list_.size(), -1);
  for (int j = 0; j < static_cast<int>(list_.size()); ++j) {
    if (match[j] < 0) continue;
    auto pos = std::lower_bound(tails.begin(), tails.end(), match[j]) - tails.begin();
    if (pos > 0) parent[j] = tailAt[pos - 1];
    if (pos == static_cast<long>(tails.size())) {
      tails.push_back(match[j]);
      tailAt.push_back(j);
    } else {
      tails[pos] = match[j];
      tailAt[pos] = j;
    }
  }
  std::vector<char>& kept = sc.kept;
  kept.assign(list_.size(), 0);
  for (int j = tailAt.empty() ? -1 : tailAt.back(); j >= 0; j = parent[j]) kept[j] = 1;
  if (invalid_) return {whole};

  std::vector<PixelRect> dirty;
  long long area = 0;
  auto add = [&](PixelRect r) {
    if (r.w <= 0 || r.h <= 0) return;
    // Rectangles that touch become one: fewer passes over the draw list and no pixel drawn twice.
    for (size_t i = 0; i < dirty.size();) {
      if (Touches(dirty[i], r, 8)) {
        r = Union(dirty[i], r);
        dirty.erase(dirty.begin() + static_cast<long>(i));
        i = 0;
      } else {
        ++i;
      }
    }
    dirty.push_back(r);
  };
  for (size_t i = 0; i < previous_.size(); ++i)
    if (!pairedBefore[i]) add(previous_[i].bounds);
  for (size_t j = 0; j < list_.size(); ++j)
    if (!kept[j]) add(list_[j].bounds);
  // A resampled draw (scaled or turned) picks its source pixels from where its clip starts: cut
  // by a changed region it would sample differently from the whole frame. A region that touches
  // one takes it whole.
  for (bool grew = true; grew;) {
    grew = false;
    for (PixelRect& r : dirty)
      for (const Cmd& c : list_) {
        if (!c.resampled || !Overlaps(r, c.bounds)) continue;
        PixelRect u = Union(r, c.bounds);
        if (!(u == r)) {
          r = u;
          grew = true;
        }
      }
    if (grew) {
      std::vector<PixelRect> grown;
      grown.swap(dirty);
      for (const PixelRect& r : grown) add(r);
    }
  }
  for (const PixelRect& r : dirty) area += static_cast<long long>(r.w) * r.h;
  // Past a point one pass over the whole picture costs less than many small ones.
  if (dirty.size() > 24 || area * 2 > static_cast<long long>(whole.w) * whole.h) return {whole};
  return dirty;
}

namespace {
// A draw joins the still layer once it has been drawn the same for this many frames in a row.
constexpr uint32_t kStillFrames = 30;
// The layer is made again at most this often when a changed region finds it out of date (a
// brick broken under the fire), and this often when more of the frame has come to rest than
// it holds (the bricks after one that was hit).
constexpr uint64_t kRemakeAfterMiss = 30, kRemakeToGrow = 120;

// Copies `r` of `from` into `to`, both of four bytes a pixel and big enough to hold it.
void CopyPixels(SDL_Surface* to, const SDL_Surface* from, const PixelRect& r) {
  const size_t bytes = static_cast<size_t>(r.w) * 4;
  for (int y = r.y; y < r.y + r.h; ++y)
    std::memcpy(static_cast<Uint8*>(to->pixels) + static_cast<size_t>(y) * to->pitch + r.x * 4,
                static_cast<const Uint8*>(from->pixels) + static_cast<size_t>(y) * from->pitch + r.x * 4, bytes);
}
}  // namespace

void Canvas::DropStillLayer() {
  if (still_) SDL_FreeSurface(still_);
  still_ = nullptr;
  stillCmds_.clear();
}

void Canvas::AgeDraws() {
  lastAge_.swap(age_);
  age_.assign(list_.size(), 0);
  const Scratch& sc = scratch_;
  if (sc.kept.size() != list_.size() || sc.match.size() != list_.size()) return;
  for (size_t j = 0; j < list_.size(); ++j) {
    const int before = sc.match[j];
    if (sc.kept[j] && before >= 0 && static_cast<size_t>(before) < lastAge_.size())
      age_[j] = std::min<uint32_t>(lastAge_[static_cast<size_t>(before)] + 1, 1u << 30);
  }
}

size_t Canvas::StillPrefix() const {
  const PixelRect whole{0, 0, owner_.OutputWidth(), owner_.OutputHeight()};
  // The first draw covers every pixel with an opaque colour, so what lay there before (in the
  // output or in the layer) never shows through.
  if (list_.empty() || list_[0].hasClip || !(list_[0].bounds == whole) ||
      (list_[0].kind != Cmd::Fill && list_[0].kind != Cmd::Gradient))
    return 0;
  size_t n = 0;
  while (n < list_.size() && n < age_.size() && age_[n] >= kStillFrames && !list_[n].resampled) ++n;
  return n;
}

long Canvas::StillLayerReaches(const PixelRect& region) const {
  if (!still_ || stillCmds_.empty()) return -1;
  // The layer's draws that touch the region must be this frame's first ones there, in order:
  // then the layer's pixels are what those draws make of the region.
  size_t j = 0;
  for (const Cmd& s : stillCmds_) {
    if (!Overlaps(region, s.bounds)) continue;
    while (j < list_.size() && !Overlaps(region, list_[j].bounds)) ++j;
    if (j == list_.size() || !(list_[j] == s)) return -1;
    ++j;
  }
  return static_cast<long>(j);
}

void Canvas::DrawWholeKeepingStillLayer(size_t count) {
  SDL_Surface* target = owner_.TargetSurface();
  const PixelRect whole{0, 0, owner_.OutputWidth(), owner_.OutputHeight()};
  if (!still_) still_ = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, target->format->format);
  for (size_t j = 0; j <= list_.size(); ++j) {
    if (j == count && still_) {
      // The layer is what the output shows once the still draws are done.
      Flush();
      CopyPixels(still_, target, PixelRect{0, 0, target->w, target->h});
      stillCmds_.assign(list_.begin(), list_.begin() + static_cast<long>(count));
      ++stillBuilds_;
    }
    if (j < list_.size()) Exec(list_[j], whole);
  }
  stillBuiltAt_ = finished_;
}

std::vector<PixelRect> Canvas::FinishFrame(bool partial) {
  recording_ = false;
  std::vector<PixelRect> dirty = DirtyRects();
  const PixelRect whole{0, 0, owner_.OutputWidth(), owner_.OutputHeight()};
  if (!partial && !dirty.empty()) dirty = {whole};
  AgeDraws();
  ++finished_;
  SDL_Surface* target = owner_.TargetSurface();
  if (still_ && (!target || still_->w != target->w || still_->h != target->h ||
                 still_->format->format != target->format->format))
    DropStillLayer();
  // The still layer serves a surface that keeps its pixels, of four bytes a pixel.
  const bool layered = useStill_ && partial && target && target->format->BytesPerPixel == 4 && !dirty.empty();
  bool remake = false;
  // Where each region's draws start after the layer's pixels (-1: the layer does not serve it).
  std::vector<long>& reach = scratch_.reach;
  reach.assign(dirty.size(), -1);
  if (layered) {
    const size_t still = StillPrefix();
    bool miss = false;
    for (size_t i = 0; i < dirty.size(); ++i)
      if ((reach[i] = StillLayerReaches(dirty[i])) < 0) miss = true;
    const uint64_t since = finished_ - stillBuiltAt_;
    if (still >= 2 && ((miss && since >= kRemakeAfterMiss) || (still > stillCmds_.size() && since >= kRemakeToGrow))) {
      remake = true;
      DrawWholeKeepingStillLayer(still);
    } else if (miss && still < 2 && still_ && since >= kRemakeAfterMiss) {
      // Nothing lasts long enough to be worth a layer (yet): let it go.
      DropStillLayer();
      reach.assign(dirty.size(), -1);
    }
  }
  if (!remake) {
    for (size_t i = 0; i < dirty.size(); ++i) {
      const PixelRect& region = dirty[i];
      size_t first = 0;
      if (reach[i] >= 0) {
        // The region's still part is copied in, and only what follows it is drawn.
        Flush();
        CopyPixels(target, still_, region);
        first = static_cast<size_t>(reach[i]);
        ++stillUses_;
      }
      for (size_t j = first; j < list_.size(); ++j) Exec(list_[j], region);
    }
  }
  Flush();
  SDL_RenderSetClipRect(r_, nullptr);
  if (SDL_Surface* target = owner_.TargetSurface()) SDL_SetClipRect(target, nullptr);
  appliedClip_ = {-1, -1, -1, -1};
  invalid_ = false;
  std::swap(previous_, list_);
  list_.clear();
  for (Image* t : graveyard_) DropNow(t);
  graveyard_.clear();
  return dirty;
}

void Canvas::Flush() {
  if (!queued_) return;
  SDL_RenderFlush(r_);
  queued_ = false;
}

void Canvas::EndFrame(uint64_t frame) {
  frame_ = frame;
  if (frame % 60) return;
  // Two seconds unused: a label whose text changes every frame must not pile up textures.
  auto dropStale = [&](auto& cache, auto entryOf) {
    for (auto it = cache.begin(); it != cache.end();)
      if (Entry& e = entryOf(it->second); e.used + 120 < frame) {
        Drop(e.tex);
        it = cache.erase(it);
      } else {
        ++it;
      }
  };
  auto itself = [](Entry& e) -> Entry& { return e; };
  const size_t before = CachedTextures();
  dropStale(shapes_, itself);
  dropStale(sprites_, itself);
  dropStale(rotated_, itself);
  dropStale(dots_, itself);
  dropStale(texts_, [](TextEntry& t) -> Entry& { return t.e; });
  if (CachedTextures() != before) ReleaseFreeMemory();
}

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  // The pages of the holes that dropped pictures leave inside the heap go back to the system.
  malloc_trim(0);
#endif
}

}  // namespace br
