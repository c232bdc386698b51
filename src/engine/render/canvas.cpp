// The canvas's frame: draws noted with their clip, compared with the last frame's, and carried
// out on the regions that changed, over the still layer where it reaches.
#include "engine/render/canvas.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/render/color_bytes.h"
#include "engine/render/render_system.h"

namespace br {

namespace {
SDL_Rect Sdl(const PixelRect& r) {
  return {r.x, r.y, r.w, r.h};
}
}  // namespace

Canvas::Canvas(RenderSystem& owner, SDL_Renderer* r) : owner_(owner) {
  DrawWith(r);
}

void Canvas::DrawWith(SDL_Renderer* r) {
  r_ = r;
  SDL_RendererInfo info;
  software_ = !r || SDL_GetRendererInfo(r, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  appliedClip_ = {-1, -1, -1, -1};
  queued_ = false;
  invalid_ = true;
  // The world's texture went with the renderer that made it (destroying a renderer destroys its
  // textures): a caller that wants the layer with the new one asks for it again.
  worldTexture_ = nullptr;
  worldPicture_ = Picture{};
  worldLayer_ = false;
  diff_.JoinManyRegions(false);
}

Canvas::~Canvas() {
  recording_ = false;
  for (Picture* t : graveyard_) FreePicture(t);
  graveyard_.clear();
  for (auto& [k, e] : shapes_) Drop(e.tex);
  for (auto& [k, e] : sprites_) Drop(e.tex);
  for (auto& [k, t] : texts_) Drop(t.e.tex);
  for (auto& [k, e] : dots_) Drop(e.tex);
  for (auto& [k, e] : rotated_) Drop(e.tex);
  if (gradient_.tex) Drop(gradient_.tex);
  if (worldTexture_) SDL_DestroyTexture(worldTexture_);
}

void Canvas::Blit(Picture* t, const Rect& s, Color c, float degrees, int flip) {
  if (!t || c.a <= 0) return;
  Vec2 tl = owner_.ScreenToOutput({s.min.x, s.max.y});
  SDL_FRect dst{tl.x, tl.y, s.max.x - s.min.x, s.max.y - s.min.y};
  if (degrees == 0) {
    // Whole pixels: a fractional position makes the renderer resample (and drop a row or column).
    dst.x = std::round(dst.x);
    dst.y = std::round(dst.y);
  }
  DrawCmd cmd;
  cmd.kind = degrees == 0 ? DrawCmd::Copy : DrawCmd::Quad;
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

void Canvas::Record(DrawCmd cmd) {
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

void Canvas::Exec(const DrawCmd& cmd, const PixelRect& region) {
  PixelRect eff = region;
  if (cmd.hasClip && !Intersect(region, cmd.clip, eff)) return;
  if (!Overlaps(eff, cmd.bounds)) return;
  SetClip(eff);
  SDL_Rect fillRect = Sdl(eff);
  SDL_Surface* target = owner_.TargetSurface();
  if (cmd.kind == DrawCmd::Fill) {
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
  if (cmd.kind == DrawCmd::Gradient) {
    ExecGradient(cmd);
    return;
  }
  Picture* img = cmd.tex;
  const SDL_FRect dst{cmd.dst.x, cmd.dst.y, cmd.dst.w, cmd.dst.h};
  const int flip = cmd.flip;
  const uint32_t c = cmd.color;
  const Uint8 cr = c >> 24, cg = (c >> 16) & 255, cb = (c >> 8) & 255, ca = c & 255;
  if (cmd.kind == DrawCmd::Copy && flip == 0 && c == 0xffffffffu && target && img->own.w > 0 &&
      std::lround(dst.w) == img->w && std::lround(dst.h) == img->h) {
    Flush();  // what the renderer has queued lies beneath
    BlendOnto(img->own, target, static_cast<int>(std::lround(dst.x)), static_cast<int>(std::lround(dst.y)));
    return;
  }
  if (cmd.kind == DrawCmd::Copy && flip == 0 && c == 0xffffffffu) {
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
  SDL_Texture* t = TextureOf(img, r_);
  if (!t) return;
  if (cmd.kind == DrawCmd::Copy) {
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
  DrawCmd cmd;
  cmd.kind = DrawCmd::Fill;
  cmd.color = Pack(c);
  cmd.bounds = {0, 0, owner_.OutputWidth(), owner_.OutputHeight()};
  Record(cmd);
}

void Canvas::Invalidate() {
  // The last frame's draws stay: how long each has been the same does not depend on what the
  // output shows.
  invalid_ = true;
}

void Canvas::DiscardFrame() {
  recording_ = false;
  list_.clear();
  for (Picture* t : graveyard_) FreePicture(t);
  graveyard_.clear();
}

void Canvas::BeginFrame() {
  list_.clear();
  hasClip_ = false;
  recording_ = true;
  worldStart_ = 0;
  worldEnd_ = static_cast<size_t>(-1);
  shiftX_ = shiftY_ = 0;
  worldClipped_ = false;
}

void Canvas::DrawWholeKeepingStillLayer(size_t count) {
  SDL_Surface* target = owner_.TargetSurface();
  const PixelRect whole{0, 0, owner_.OutputWidth(), owner_.OutputHeight()};
  const bool keep = still_.Prepare(target);
  for (size_t j = 0; j <= list_.size(); ++j) {
    if (j == count && keep) {
      Flush();
      still_.Keep(target, list_, count);
    }
    if (j < list_.size()) Exec(list_[j], whole);
  }
}

std::vector<PixelRect> Canvas::FinishFrame(bool partial) {
  recording_ = false;
  std::vector<PixelRect> dirty;
  if (worldLayer_ && partial && !owner_.TargetSurface() && FinishThroughWorldLayer(dirty)) {
    FinishFrameEnd();
    return dirty;
  }
  const PixelRect whole{0, 0, owner_.OutputWidth(), owner_.OutputHeight()};
  dirty = diff_.Changed(list_, previous_, invalid_, whole);
  if (!partial && !dirty.empty()) dirty = {whole};
  still_.Age(list_.size(), diff_);
  SDL_Surface* target = owner_.TargetSurface();
  still_.FitTo(target);
  // The still layer serves a surface that keeps its pixels, of four bytes a pixel.
  const bool layered = useStill_ && partial && target && target->format->BytesPerPixel == 4 && !dirty.empty();
  bool remake = false;
  // Where each region's draws start after the layer's pixels (-1: the layer does not serve it).
  std::vector<long>& reach = reach_;
  reach.assign(dirty.size(), -1);
  if (layered) {
    const size_t still = still_.Prefix(list_, whole);
    bool miss = false;
    for (size_t i = 0; i < dirty.size(); ++i)
      if ((reach[i] = still_.Reaches(dirty[i], list_)) < 0) miss = true;
    switch (still_.Decide(still, miss)) {
      case StillLayer::Plan::Remake:
        remake = true;
        DrawWholeKeepingStillLayer(still);
        break;
      case StillLayer::Plan::LetGo:
        still_.Drop();
        reach.assign(dirty.size(), -1);
        break;
      case StillLayer::Plan::AsItIs:
        break;
    }
  }
  if (!remake) {
    for (size_t i = 0; i < dirty.size(); ++i) {
      const PixelRect& region = dirty[i];
      size_t first = 0;
      if (reach[i] >= 0) {
        // The region's still part is copied in, and only what follows it is drawn.
        Flush();
        still_.CopyInto(target, region);
        first = static_cast<size_t>(reach[i]);
      }
      for (size_t j = first; j < list_.size(); ++j) Exec(list_[j], region);
    }
  }
  FinishFrameEnd();
  return dirty;
}

void Canvas::FinishFrameEnd() {
  Flush();
  SDL_RenderSetClipRect(r_, nullptr);
  if (SDL_Surface* target = owner_.TargetSurface()) SDL_SetClipRect(target, nullptr);
  appliedClip_ = {-1, -1, -1, -1};
  invalid_ = false;
  std::swap(previous_, list_);
  list_.clear();
  for (Picture* t : graveyard_) FreePicture(t);
  graveyard_.clear();
}

void Canvas::Flush() {
  if (!queued_) return;
  SDL_RenderFlush(r_);
  queued_ = false;
}

}  // namespace br
