#include "engine/render/canvas.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/render/render_system.h"
#include "platform/log.h"

namespace br {

namespace {

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(Clamp(v, 0, 1) * 255)); }

// Sprites change size while animated; snapping the raster size keeps a shrinking paddle from
// re-rasterising its SVG every frame while staying within a few percent of the drawn size.
int Snap(float px) {
  int n = std::max(1, static_cast<int>(std::ceil(px)));
  if (n <= 48) return n;
  int step = std::max(2, n / 24);
  return (n + step - 1) / step * step;
}

SDL_Texture* TextureFromSvg(SDL_Renderer* r, const std::string& svg, int w, int h) {
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  if (!s) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
  SDL_FreeSurface(s);
  if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return t;
}

std::string Num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

}  // namespace

SpriteAsset::~SpriteAsset() {
  if (pixels) SDL_FreeSurface(pixels);
}

std::string FontPath(bool bold) {
  const char* dir = std::getenv("BR_FONT_DIR");
  std::string base = dir && *dir ? dir : "/usr/share/fonts/truetype/dejavu";
  return base + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
}

TTF_Font* OpenFont(int px, bool bold) {
  static std::map<std::pair<int, bool>, TTF_Font*> fonts;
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

Canvas::Canvas(RenderSystem& owner, SDL_Renderer* r) : owner_(owner), r_(r) {}

Canvas::~Canvas() {
  for (auto& [k, e] : shapes_) SDL_DestroyTexture(e.tex);
  for (auto& [k, e] : sprites_) SDL_DestroyTexture(e.tex);
  for (auto& [k, t] : texts_) SDL_DestroyTexture(t.e.tex);
  if (gradient_.tex) SDL_DestroyTexture(gradient_.tex);
}

size_t Canvas::CachedTextures() const { return shapes_.size() + sprites_.size() + texts_.size(); }

void Canvas::Blit(SDL_Texture* t, const Rect& s, Color c, float degrees, int flip) {
  if (!t || c.a <= 0) return;
  Vec2 tl = owner_.ScreenToOutput({s.min.x, s.max.y});
  SDL_FRect dst{tl.x, tl.y, s.max.x - s.min.x, s.max.y - s.min.y};
  SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
  SDL_SetTextureAlphaMod(t, Byte(c.a));
  if (degrees == 0) {
    if (flip == 0)
      SDL_RenderCopyF(r_, t, nullptr, &dst);
    else
      SDL_RenderCopyExF(r_, t, nullptr, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    return;
  }
  // Rotated quads go through the geometry path: the software renderer's rotated copy clips the
  // corners of the rotated image and leaves seams.
  float cx = dst.x + dst.w * 0.5f, cy = dst.y + dst.h * 0.5f;
  float rad = -degrees * 3.14159265f / 180.f;  // y points down on the output
  float cs = std::cos(rad), sn = std::sin(rad);
  float u0 = (flip & SDL_FLIP_HORIZONTAL) ? 1.f : 0.f, u1 = 1 - u0;
  float v0 = (flip & SDL_FLIP_VERTICAL) ? 1.f : 0.f, v1 = 1 - v0;
  SDL_Color col{Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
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
}

SDL_Texture* Canvas::Shape(const std::string& key, int w, int h, const std::string& body) {
  std::string k = key + ":" + std::to_string(w) + "x" + std::to_string(h);
  auto it = shapes_.find(k);
  if (it == shapes_.end()) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
                      std::to_string(h) + "\">" + body + "</svg>";
    Entry e;
    e.tex = TextureFromSvg(r_, svg, w, h);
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
  SDL_Texture* t = Shape("rr" + Num(rr), w, h,
                         "<rect width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" rx=\"" +
                             Num(rr) + "\" fill=\"#ffffff\"/>");
  Rect snapped{s.min, s.min + Vec2(static_cast<float>(w), static_cast<float>(h))};
  Blit(t, snapped, c);
}

void Canvas::StrokeRoundRect(const Rect& s, float radius, float width, Color c) {
  int w = std::max(1, static_cast<int>(std::lround(s.max.x - s.min.x)));
  int h = std::max(1, static_cast<int>(std::lround(s.max.y - s.min.y)));
  float half = width * 0.5f;
  float rr = std::max(0.f, std::min({radius, w * 0.5f, h * 0.5f}) - half);
  SDL_Texture* t = Shape("sr" + Num(rr) + "/" + Num(width), w, h,
                         "<rect x=\"" + Num(half) + "\" y=\"" + Num(half) + "\" width=\"" + Num(w - width) +
                             "\" height=\"" + Num(h - width) + "\" rx=\"" + Num(rr) +
                             "\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"" + Num(width) + "\"/>");
  Rect snapped{s.min, s.min + Vec2(static_cast<float>(w), static_cast<float>(h))};
  Blit(t, snapped, c);
}

void Canvas::FillCircle(Vec2 centre, float radius, Color c) {
  int d = std::max(1, static_cast<int>(std::lround(radius * 2)));
  SDL_Texture* t = Shape("circle", d, d,
                         "<circle cx=\"" + Num(d * 0.5f) + "\" cy=\"" + Num(d * 0.5f) + "\" r=\"" + Num(d * 0.5f) +
                             "\" fill=\"#ffffff\"/>");
  Blit(t, {centre - Vec2(d * 0.5f, d * 0.5f), centre + Vec2(d * 0.5f, d * 0.5f)}, c);
}

void Canvas::SoftDot(Vec2 centre, float radius, Color c) {
  // One raster serves every particle; the renderer scales it.
  SDL_Texture* t = Shape("dot", 32, 32,
                         "<defs><radialGradient id=\"g\"><stop offset=\"0\" stop-color=\"#fff\" stop-opacity=\"1\"/>"
                         "<stop offset=\"0.55\" stop-color=\"#fff\" stop-opacity=\"0.85\"/>"
                         "<stop offset=\"1\" stop-color=\"#fff\" stop-opacity=\"0\"/></radialGradient></defs>"
                         "<circle cx=\"16\" cy=\"16\" r=\"16\" fill=\"url(#g)\"/>");
  // Sparks and glows add light rather than cover what is behind them.
  if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_ADD);
  Blit(t, {centre - Vec2(radius, radius), centre + Vec2(radius, radius)}, c);
}

void Canvas::Chevron(Vec2 centre, float size, Color c) {
  int d = std::max(4, static_cast<int>(std::lround(size)));
  float sw = d * 0.14f;
  SDL_Texture* t = Shape("chev", d, d,
                         "<polyline points=\"" + Num(d * 0.2f) + "," + Num(d * 0.35f) + " " + Num(d * 0.5f) + "," +
                             Num(d * 0.65f) + " " + Num(d * 0.8f) + "," + Num(d * 0.35f) +
                             "\" fill=\"none\" stroke=\"#fff\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
                             "stroke-width=\"" +
                             Num(sw) + "\"/>");
  Blit(t, {centre - Vec2(d * 0.5f, d * 0.5f), centre + Vec2(d * 0.5f, d * 0.5f)}, c);
}

void Canvas::Tick(Vec2 centre, float size, Color c) {
  int d = std::max(4, static_cast<int>(std::lround(size)));
  float sw = d * 0.14f;
  SDL_Texture* t = Shape("tick", d, d,
                         "<polyline points=\"" + Num(d * 0.2f) + "," + Num(d * 0.52f) + " " + Num(d * 0.42f) + "," +
                             Num(d * 0.72f) + " " + Num(d * 0.8f) + "," + Num(d * 0.3f) +
                             "\" fill=\"none\" stroke=\"#fff\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
                             "stroke-width=\"" +
                             Num(sw) + "\"/>");
  Blit(t, {centre - Vec2(d * 0.5f, d * 0.5f), centre + Vec2(d * 0.5f, d * 0.5f)}, c);
}

void Canvas::DrawSprite(const SpriteAsset& s, Vec2 centre, Vec2 size, float degrees, bool flipX, bool flipY,
                        Color tint) {
  float w = std::fabs(size.x), h = std::fabs(size.y);
  if (w < 0.5f || h < 0.5f) return;
  std::tuple<const SpriteAsset*, int, int> key{&s, 0, 0};
  if (s.svg) key = {&s, Snap(w), Snap(h)};
  auto it = sprites_.find(key);
  if (it == sprites_.end()) {
    Entry e;
    if (s.svg) {
      SDL_RWops* rw = SDL_RWFromConstMem(s.bytes.data(), static_cast<int>(s.bytes.size()));
      SDL_Surface* surf = IMG_LoadSizedSVG_RW(rw, std::get<1>(key), std::get<2>(key));
      SDL_RWclose(rw);
      if (surf) {
        e.tex = SDL_CreateTextureFromSurface(r_, surf);
        SDL_FreeSurface(surf);
      }
    } else if (s.pixels) {
      e.tex = SDL_CreateTextureFromSurface(r_, s.pixels);
    }
    if (e.tex) SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
    it = sprites_.emplace(key, e).first;
  }
  it->second.used = frame_;
  int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
  if (size.x < 0) flip ^= SDL_FLIP_HORIZONTAL;
  if (size.y < 0) flip ^= SDL_FLIP_VERTICAL;
  Blit(it->second.tex, {centre - Vec2(w * 0.5f, h * 0.5f), centre + Vec2(w * 0.5f, h * 0.5f)}, tint, degrees, flip);
}

void Canvas::Gradient(Color top, Color bottom) {
  Vec2 vs = owner_.ViewSize();
  int w = static_cast<int>(vs.x), h = static_cast<int>(vs.y);
  if (w <= 0 || h <= 0) return;
  auto key = std::make_tuple(w, h, top, bottom);
  if (!gradient_.tex || key != gradientKey_) {
    if (gradient_.tex) SDL_DestroyTexture(gradient_.tex);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y) {
      float t = h > 1 ? static_cast<float>(y) / (h - 1) : 0;
      Uint32 px = SDL_MapRGBA(s->format, Byte(Lerp(top.r, bottom.r, t)), Byte(Lerp(top.g, bottom.g, t)),
                              Byte(Lerp(top.b, bottom.b, t)), 255);
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
      std::fill(row, row + w, px);
    }
    gradient_.tex = SDL_CreateTextureFromSurface(r_, s);
    SDL_FreeSurface(s);
    SDL_SetTextureBlendMode(gradient_.tex, SDL_BLENDMODE_NONE);
    gradientKey_ = key;
  }
  Blit(gradient_.tex, {{0, 0}, vs}, Color::White());
}

Vec2 Canvas::MeasureText(const std::string& text, float px, bool bold) {
  int w = 0, h = 0;
  TTF_Font* f = OpenFont(std::max(1, static_cast<int>(std::lround(px))), bold);
  TTF_SizeUTF8(f, text.empty() ? " " : text.c_str(), &w, &h);
  if (text.empty()) w = 0;
  return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 Canvas::Text(const void* key, const std::string& text, float px, bool bold, Color c, const Rect& s,
                  TextAlign align, bool wrap) {
  if (text.empty()) return {};
  int ipx = std::max(1, static_cast<int>(std::lround(px)));
  int wrapW = wrap ? std::max(1, static_cast<int>(s.max.x - s.min.x)) : 0;
  TextEntry& te = texts_[key];
  if (!te.e.tex || te.text != text || te.px != ipx || te.bold != bold || te.wrapW != wrapW) {
    if (te.e.tex) SDL_DestroyTexture(te.e.tex);
    te.e = {};
    te.text = text;
    te.px = ipx;
    te.bold = bold;
    te.wrapW = wrapW;
    TTF_Font* f = OpenFont(ipx, bold);
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surf = wrap ? TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, static_cast<Uint32>(wrapW))
                             : TTF_RenderUTF8_Blended(f, text.c_str(), white);
    if (surf) {
      te.e.tex = SDL_CreateTextureFromSurface(r_, surf);
      te.e.w = surf->w;
      te.e.h = surf->h;
      SDL_FreeSurface(surf);
      SDL_SetTextureBlendMode(te.e.tex, SDL_BLENDMODE_BLEND);
    }
  }
  te.e.used = frame_;
  float w = static_cast<float>(te.e.w), h = static_cast<float>(te.e.h);
  float x = s.min.x;
  if (align == TextAlign::Center) x = (s.min.x + s.max.x - w) * 0.5f;
  if (align == TextAlign::Right) x = s.max.x - w;
  float y = (s.min.y + s.max.y - h) * 0.5f;
  x = std::round(x);
  y = std::round(y);
  Blit(te.e.tex, {{x, y}, {x + w, y + h}}, c);
  return {w, h};
}

void Canvas::Clip(const Rect* s) {
  if (!s) {
    SDL_RenderSetClipRect(r_, nullptr);
    return;
  }
  Vec2 tl = owner_.ScreenToOutput({s->min.x, s->max.y});
  SDL_Rect r{static_cast<int>(std::floor(tl.x)), static_cast<int>(std::floor(tl.y)),
             static_cast<int>(std::ceil(s->max.x - s->min.x)), static_cast<int>(std::ceil(s->max.y - s->min.y))};
  SDL_RenderSetClipRect(r_, &r);
}

void Canvas::EndFrame(uint64_t frame) {
  frame_ = frame;
  if (frame % 60) return;
  // Two seconds unused: a label whose text changes every frame must not pile up textures.
  auto stale = [&](const Entry& e) { return e.used + 120 < frame; };
  for (auto it = shapes_.begin(); it != shapes_.end();)
    if (stale(it->second)) {
      SDL_DestroyTexture(it->second.tex);
      it = shapes_.erase(it);
    } else
      ++it;
  for (auto it = sprites_.begin(); it != sprites_.end();)
    if (stale(it->second)) {
      SDL_DestroyTexture(it->second.tex);
      it = sprites_.erase(it);
    } else
      ++it;
  for (auto it = texts_.begin(); it != texts_.end();)
    if (stale(it->second.e)) {
      SDL_DestroyTexture(it->second.e.tex);
      it = texts_.erase(it);
    } else
      ++it;
}

}  // namespace br
