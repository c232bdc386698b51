// The still layer: the picture of the first draws of a frame (the background, the bricks,
// whatever has not changed for a while), kept whole in a surface of the output's size and
// format. A changed region whose first draws are the layer's own copies it in and draws only the
// rest, instead of drawing everything under it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/pixel_rect.h"

struct SDL_Surface;

namespace br {

class StillLayer {
 public:
  /// What the frame does with the layer once its regions are known.
  enum class Plan {
    AsItIs,  ///< use it where it reaches, draw the rest
    Remake,  ///< draw the frame whole and keep its still draws as the new layer
    LetGo,   ///< nothing lasts long enough to be worth a layer (yet): drop it
  };

  StillLayer() = default;
  ~StillLayer();
  StillLayer(const StillLayer&) = delete;
  StillLayer& operator=(const StillLayer&) = delete;

  /// Counts, after a frame's comparison, how many frames in a row each of its `count` draws has
  /// been drawn the same; also counts the frame (remakes are timed in frames).
  void Age(size_t count, const FrameDiff& diff);
  /// Lets the layer go when it no longer fits `target` (none, or of another size or format).
  void FitTo(const SDL_Surface* target);
  /// How many of the frame's first draws could make the layer: each the same for a while and
  /// not resampled, the first an opaque one over the whole output (`whole`).
  size_t Prefix(const std::vector<DrawCmd>& list, const PixelRect& whole) const;
  /// Where the region's draws start once the layer is copied in: the index in `list` of the
  /// first draw not in the layer, or -1 when what the layer holds there is not what `list`
  /// draws there first.
  long Reaches(const PixelRect& region, const std::vector<DrawCmd>& list) const;
  /// What to do this frame, given how many draws could make the layer and whether a changed
  /// region found it out of date.
  Plan Decide(size_t still, bool miss) const;

  /// Starts a remake for `target`, making the layer's surface when there is none. \returns
  /// false when there is no surface to keep the frame in.
  bool Prepare(const SDL_Surface* target);
  /// Keeps what `target` shows now as the layer, holding the first `count` draws of `list`
  /// (after `Prepare` returned true).
  void Keep(const SDL_Surface* target, const std::vector<DrawCmd>& list, size_t count);
  /// Copies the layer's pixels of `region` into `target` (a region it reaches).
  void CopyInto(SDL_Surface* target, const PixelRect& region);
  /// Lets the layer go.
  void Drop();

  /// Draws the layer holds (0 when there is none).
  size_t Draws() const { return surface_ ? draws_.size() : 0; }
  /// How many times it has been made.
  uint64_t Builds() const { return builds_; }
  /// How many changed regions it has served.
  uint64_t Uses() const { return uses_; }

 private:
  SDL_Surface* surface_ = nullptr;
  // The draws the layer holds, compared with each frame's (never drawn again: their pictures
  // may be gone).
  std::vector<DrawCmd> draws_;
  std::vector<uint32_t> age_, lastAge_;  // frames in a row each draw has been the same
  uint64_t builds_ = 0, uses_ = 0, builtAt_ = 0, frames_ = 0;
};

}  // namespace br
