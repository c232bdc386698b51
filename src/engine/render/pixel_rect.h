// Rectangles of output pixels, and the little geometry the canvas does with them.
#pragma once

#include <algorithm>

namespace br {

/// A rectangle of output pixels: its top-left corner (y down) and its size.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

/// Whether two non-empty rectangles share a pixel.
inline bool Overlaps(const PixelRect& a, const PixelRect& b) {
  return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
         b.y < a.y + a.h;
}

/// The overlap of two rectangles; false (and `out` untouched) when they do not overlap.
inline bool Intersect(const PixelRect& a, const PixelRect& b, PixelRect& out) {
  if (!Overlaps(a, b)) return false;
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  out = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

/// The smallest rectangle holding both.
inline PixelRect Union(const PixelRect& a, const PixelRect& b) {
  int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

/// Whether two rectangles overlap or lie within `slack` pixels of each other.
inline bool Touches(const PixelRect& a, const PixelRect& b, int slack) {
  return a.x - slack < b.x + b.w && b.x - slack < a.x + a.w && a.y - slack < b.y + b.h && b.y - slack < a.y + a.h;
}

}  // namespace br
