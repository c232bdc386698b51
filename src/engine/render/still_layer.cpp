#include "engine/render/still_layer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace br {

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

StillLayer::~StillLayer() {
  Drop();
}

void StillLayer::Drop() {
  if (surface_) SDL_FreeSurface(surface_);
  surface_ = nullptr;
  draws_.clear();
}

void StillLayer::Age(size_t count, const FrameDiff& diff) {
  lastAge_.swap(age_);
  age_.assign(count, 0);
  ++frames_;
  const std::vector<int>& match = diff.Match();
  const std::vector<char>& kept = diff.Kept();
  if (kept.size() != count || match.size() != count) return;
  for (size_t j = 0; j < count; ++j) {
    const int before = match[j];
    if (kept[j] && before >= 0 && static_cast<size_t>(before) < lastAge_.size())
      age_[j] = std::min<uint32_t>(lastAge_[static_cast<size_t>(before)] + 1, 1u << 30);
  }
}

void StillLayer::FitTo(const SDL_Surface* target) {
  if (surface_ && (!target || surface_->w != target->w || surface_->h != target->h ||
                   surface_->format->format != target->format->format))
    Drop();
}

size_t StillLayer::Prefix(const std::vector<DrawCmd>& list, const PixelRect& whole) const {
  // The first draw covers every pixel with an opaque colour, so what lay there before (in the
  // output or in the layer) never shows through.
  if (list.empty() || list[0].hasClip || !(list[0].bounds == whole) ||
      (list[0].kind != DrawCmd::Fill && list[0].kind != DrawCmd::Gradient))
    return 0;
  size_t n = 0;
  while (n < list.size() && n < age_.size() && age_[n] >= kStillFrames && !list[n].resampled) ++n;
  return n;
}

long StillLayer::Reaches(const PixelRect& region, const std::vector<DrawCmd>& list) const {
  if (!surface_ || draws_.empty()) return -1;
  // The layer's draws that touch the region must be this frame's first ones there, in order:
  // then the layer's pixels are what those draws make of the region.
  size_t j = 0;
  for (const DrawCmd& s : draws_) {
    if (!Overlaps(region, s.bounds)) continue;
    while (j < list.size() && !Overlaps(region, list[j].bounds)) ++j;
    if (j == list.size() || !(list[j] == s)) return -1;
    ++j;
  }
  return static_cast<long>(j);
}

StillLayer::Plan StillLayer::Decide(size_t still, bool miss) const {
  const uint64_t since = frames_ - builtAt_;
  if (still >= 2 && ((miss && since >= kRemakeAfterMiss) || (still > draws_.size() && since >= kRemakeToGrow)))
    return Plan::Remake;
  if (miss && still < 2 && surface_ && since >= kRemakeAfterMiss) return Plan::LetGo;
  return Plan::AsItIs;
}

bool StillLayer::Prepare(const SDL_Surface* target) {
  if (!surface_) surface_ = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, target->format->format);
  builtAt_ = frames_;
  return surface_ != nullptr;
}

void StillLayer::Keep(const SDL_Surface* target, const std::vector<DrawCmd>& list, size_t count) {
  // The layer is what the output shows once the still draws are done.
  CopyPixels(surface_, target, PixelRect{0, 0, target->w, target->h});
  draws_.assign(list.begin(), list.begin() + static_cast<long>(count));
  ++builds_;
}

void StillLayer::CopyInto(SDL_Surface* target, const PixelRect& region) {
  CopyPixels(target, surface_, region);
  ++uses_;
}

}  // namespace br
