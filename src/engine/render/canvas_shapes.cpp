// Shapes drawn as SVG rasters, each made once per size and tint: rounded rectangles, discs,
// dots, shards, flames and marks.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/render/canvas.h"
#include "engine/render/color_bytes.h"

namespace br {

namespace {
std::string Num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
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

template <class Body>
Picture* Canvas::Shape(ShapeKey k, const Body& body) {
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
  Picture* t = Shape({ShapeKind::RoundRect, Bits(rr), 0, w, h, Pack(c)}, [&] {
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
  Picture* t = Shape({ShapeKind::RoundOutline, Bits(rr), Bits(width), w, h, Pack(c)}, [&] {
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
  Picture* t = Shape({ShapeKind::Circle, 0, 0, d, d, Pack(c)}, [&] {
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
  Picture* t = Shape({ShapeKind::Shard, static_cast<uint32_t>(step), 0, d, d, Pack(qc)}, [&] {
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
  Picture* t = Shape({ShapeKind::Flame, 0, 0, iw, ih, Pack(qc)}, [&] {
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

void Canvas::StrokedMark(ShapeKind kind, const float (&points)[6], Vec2 centre, float size, Color c, bool turned) {
  int d = std::max(4, static_cast<int>(std::lround(size)));
  float sw = d * 0.14f;
  // Half a turn round the square's centre: each fraction f becomes 1 - f.
  auto at = [&](int i) { return Num(d * (turned ? 1 - points[i] : points[i])); };
  Picture* t = Shape({kind, turned ? 1u : 0u, 0, d, d, Pack(c)}, [&] {
    return "<polyline points=\"" + at(0) + "," + at(1) + " " + at(2) + "," + at(3) + " " + at(4) + "," + at(5) +
           "\" fill=\"none\" stroke=\"#fff\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
           "stroke-width=\"" +
           Num(sw) + "\"/>";
  });
  Blit(t, {centre - Vec2(d * 0.5f, d * 0.5f), centre + Vec2(d * 0.5f, d * 0.5f)}, Color::White());
}

void Canvas::Chevron(Vec2 centre, float size, Color c, bool turned) {
  static constexpr float kPoints[6] = {0.2f, 0.35f, 0.5f, 0.65f, 0.8f, 0.35f};
  StrokedMark(ShapeKind::Chevron, kPoints, centre, size, c, turned);
}

void Canvas::Tick(Vec2 centre, float size, Color c, bool turned) {
  static constexpr float kPoints[6] = {0.2f, 0.52f, 0.42f, 0.72f, 0.8f, 0.3f};
  StrokedMark(ShapeKind::Tick, kPoints, centre, size, c, turned);
}

}  // namespace br
