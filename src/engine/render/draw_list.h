// A frame's drawing as a list of draws, and what tells two frames' lists apart: the regions of
// the output where they differ, so that only those are drawn again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/render/pixel_rect.h"
#include "platform/math.h"

namespace br {

struct Picture;

/// One noted draw, in output pixels (y down).
struct DrawCmd {
  /// An opaque fill, the view's gradient, a picture copied, or a picture turned.
  enum Kind : uint8_t { Fill, Gradient, Copy, Quad } kind = Copy;
  Picture* tex = nullptr;  ///< the picture drawn (Copy, Quad; Gradient through a renderer)
  uint64_t serial = 0;     ///< pictures are told apart by serial: a freed one's address comes back
  struct {
    float x, y, w, h;
  } dst{};                       ///< where it goes
  uint32_t color = 0xffffffffu;  ///< tint (Copy, Quad) or colour (Fill), RGBA
  Color top{}, bottom{};         ///< Gradient
  float degrees = 0;             ///< turn, counter-clockwise as seen
  int flip = 0;                  ///< SDL flip bits
  bool hasClip = false;          ///< drawn only inside `clip`
  bool resampled = false;        ///< scaled or turned: its pixels depend on where its clip starts
  PixelRect clip{};              ///< the clip, when `hasClip`
  PixelRect bounds{};            ///< what it may touch, clipped to the output
  /// Same picture, place, colours, turn, flip and clip: draws the same pixels.
  bool operator==(const DrawCmd& o) const;
};

/// A hash of what `DrawCmd::operator==` compares (equal draws hash alike).
struct DrawCmdHash {
  size_t operator()(const DrawCmd& c) const;
};

/// Compares a frame's draws with the last frame's: pairs equal draws in order and finds the
/// output rectangles that changed. Its working lists are kept, so a frame allocates nothing to
/// compare.
class FrameDiff {
 public:
  /// The rectangles of the output (`whole`) where `now` draws other pixels than `before`: none
  /// when the two are the same, all of it when `outputLost` (it no longer shows the last frame)
  /// or when one pass over everything costs less than many small ones. `alsoChanged` are
  /// rectangles whose pixels changed besides (what a picture drawn there holds), taken in as the
  /// draws' own are.
  std::vector<PixelRect> Changed(const std::vector<DrawCmd>& now, const std::vector<DrawCmd>& before, bool outputLost,
                                 const PixelRect& whole, const std::vector<PixelRect>& alsoChanged = {});
  /// Per draw of the last `Changed` call's `now`: the index of its pair in `before`, or -1.
  const std::vector<int>& Match() const { return match_; }
  /// Per draw of `now`: whether its pair keeps its order (its pixels are unchanged where only
  /// kept draws cover them).
  const std::vector<char>& Kept() const { return kept_; }
  /// On: many small changed regions (a burst of pieces) are joined, the pair that adds the least
  /// area first, into a few that still leave most of the picture alone, rather than taken as the
  /// whole output. For an output where a pass over the draws costs little beside the pixels it
  /// fills (a GPU), not for drawing on the CPU, where each region's pass is most of its cost.
  void JoinManyRegions(bool on) { join_ = on; }

 private:
  /// Pairs `now`'s draws with `before`'s (match_, pairedBefore_) and flags those whose pairs keep
  /// their order (kept_).
  void Pair(const std::vector<DrawCmd>& now, const std::vector<DrawCmd>& before);

  std::vector<std::pair<size_t, int>> before_;  // (hash, index) of the last frame's draws
  std::vector<int> match_, tails_, tailAt_, parent_;
  std::vector<char> pairedBefore_, kept_;
  bool join_ = false;
};

}  // namespace br
