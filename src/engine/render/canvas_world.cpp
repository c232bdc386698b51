// The world layer: for an output drawn through the renderer that keeps its pixels (a browser's
// canvas), the world is drawn into a texture of its own, only where it changed, and the output
// shows that texture under the overlays. A shake moves the texture, not each of the world's draws:
// with a software GL, drawing a whole phone screen's worth of sprites again costs more than a
// frame, and showing one picture moved costs a fraction of it.
#include <SDL.h>

#include <algorithm>

#include "engine/render/canvas.h"
#include "engine/render/render_system.h"
#include "platform/log.h"

namespace br {

namespace {
// Up to four rectangles: `r` less what `cover` covers of it.
int Outside(const PixelRect& r, const PixelRect& cover, PixelRect (&out)[4]) {
  PixelRect c;
  if (!Intersect(r, cover, c)) {
    out[0] = r;
    return 1;
  }
  int n = 0;
  auto add = [&](PixelRect p) {
    if (p.w > 0 && p.h > 0) out[n++] = p;
  };
  add({r.x, r.y, r.w, c.y - r.y});                          // above
  add({r.x, c.y + c.h, r.w, r.y + r.h - (c.y + c.h)});      // below
  add({r.x, c.y, c.x - r.x, c.h});                          // left
  add({c.x + c.w, c.y, r.x + r.w - (c.x + c.w), c.h});      // right
  return n;
}
}  // namespace

void Canvas::KeepWorldLayer(bool on) {
  const bool can = on && r_ && SDL_RenderTargetSupported(r_);
  if (can == worldLayer_) return;
  worldLayer_ = can;
  // Into the world's picture, a burst of pieces is a few regions drawn again, not all of it.
  diff_.JoinManyRegions(can);
  if (!worldLayer_ && worldTexture_) {
    SDL_DestroyTexture(worldTexture_);
    worldTexture_ = nullptr;
  }
  previous_.clear();
  previousOutput_.clear();
  invalid_ = true;
}

void Canvas::BeginWorld(int dx, int dy) {
  worldStart_ = list_.size();
  shiftX_ = worldLayer_ ? dx : 0;
  shiftY_ = worldLayer_ ? dy : 0;
  worldClipped_ = hasClip_;
  worldClip_ = clip_;
}

void Canvas::EndWorld() {
  worldEnd_ = list_.size();
}

bool Canvas::FinishThroughWorldLayer(std::vector<PixelRect>& drawn) {
  const int w = owner_.OutputWidth(), h = owner_.OutputHeight();
  const PixelRect whole{0, 0, w, h};
  bool fresh = false;
  if (!worldTexture_ || worldPicture_.w != w || worldPicture_.h != h) {
    if (worldTexture_) SDL_DestroyTexture(worldTexture_);
    worldTexture_ = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!worldTexture_) {
      Log(std::string("drawing: the world is drawn straight onto the output (no texture to keep it in: ") +
          SDL_GetError() + ")");
      worldLayer_ = false;
      diff_.JoinManyRegions(false);
      return false;
    }
    // Copied as it is, pixel for pixel: opaque, never filtered.
    SDL_SetTextureBlendMode(worldTexture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(worldTexture_, SDL_ScaleModeNearest);
    worldPicture_ = Picture{};
    worldPicture_.tex = worldTexture_;
    worldPicture_.w = w;
    worldPicture_.h = h;
    worldPicture_.blend = false;
    worldPicture_.serial = ++lastSerial_;
    fresh = true;
  }
  const size_t end = std::min(worldEnd_, list_.size());
  const size_t start = std::min(worldStart_, end);
  const bool shifted = shiftX_ != 0 || shiftY_ != 0;

  // The output's own list: where the world moved away the draws before it (the background) show,
  // unmoved; then the world's picture, inside the world's clip; then the overlays.
  output_.clear();
  if (shifted) output_.insert(output_.end(), list_.begin(), list_.begin() + static_cast<long>(start));
  const size_t layerAt = output_.size();
  DrawCmd layer;
  layer.kind = DrawCmd::Copy;
  layer.tex = &worldPicture_;
  layer.serial = worldPicture_.serial;
  layer.dst = {static_cast<float>(shiftX_), static_cast<float>(shiftY_), static_cast<float>(w), static_cast<float>(h)};
  layer.bounds = {shiftX_, shiftY_, w, h};
  layer.hasClip = shifted && worldClipped_;
  layer.clip = worldClip_;
  PixelRect shown;
  if (!Intersect(layer.bounds, whole, shown) || (layer.hasClip && !Intersect(shown, layer.clip, shown))) shown = {};
  layer.bounds = shown;
  output_.push_back(layer);
  output_.insert(output_.end(), list_.begin() + static_cast<long>(end), list_.end());
  list_.resize(end);

  // What changed of the world, drawn into its picture.
  worldDrawn_ = diff_.Changed(list_, previous_, invalid_ || fresh, whole);
  worldPixels_ = 0;
  for (const PixelRect& r : worldDrawn_) worldPixels_ += static_cast<int64_t>(r.w) * r.h;
  if (!worldDrawn_.empty()) {
    Flush();
    SDL_SetRenderTarget(r_, worldTexture_);
    appliedClip_ = {-1, -1, -1, -1};  // a new target has its own clip
    for (const PixelRect& region : worldDrawn_)
      for (const DrawCmd& cmd : list_) Exec(cmd, region);
    Flush();
    SDL_SetRenderTarget(r_, nullptr);
    appliedClip_ = {-1, -1, -1, -1};
  }

  // What changed of the output: its own draws, and the world's changes where the picture shows them.
  std::vector<PixelRect> moved;
  for (const PixelRect& r : worldDrawn_) {
    PixelRect m{r.x + shiftX_, r.y + shiftY_, r.w, r.h};
    if (Intersect(m, shown, m)) moved.push_back(m);
  }
  drawn = outputDiff_.Changed(output_, previousOutput_, invalid_ || fresh, whole, moved);
  for (const PixelRect& region : drawn) {
    // Under the world's picture nothing shows: the background only where it moved away.
    PixelRect pieces[4];
    const int n = layerAt > 0 ? Outside(region, shown, pieces) : 0;
    for (size_t j = 0; j < layerAt; ++j)
      for (int p = 0; p < n; ++p) Exec(output_[j], pieces[p]);
    for (size_t j = layerAt; j < output_.size(); ++j) Exec(output_[j], region);
  }
  std::swap(previousOutput_, output_);
  return true;
}

}  // namespace br
