// Where the picture sits: the window, the output it is drawn into, and the letterboxed 9:16 view
// inside that output. The drawing system owns it and hands a copy to the input system whenever
// the size changes, so both convert window → screen → world the same way without asking each other.
#pragma once

#include "platform/math.h"

namespace br {

struct ScreenView {
  /// Window size in SDL window units (equal to the output without a window or high-DPI scaling).
  Vec2 windowSize{1080, 1920};
  /// The output (window drawable or off-screen surface) in pixels.
  Vec2 outputSize{1080, 1920};
  /// The letterboxed view inside the output: output pixels, y down.
  Rect view{{0, 0}, {1080, 1920}};

  /// Size of the view in pixels: the screen that screen points measure.
  Vec2 ScreenSize() const { return view.max - view.min; }

  /// A window coordinate (window units, y down) to a screen point (view pixels, y up).
  Vec2 WindowToScreen(Vec2 window) const {
    float sx = outputSize.x / (windowSize.x < 1 ? 1 : windowSize.x);
    float sy = outputSize.y / (windowSize.y < 1 ? 1 : windowSize.y);
    Vec2 out{window.x * sx, window.y * sy};
    return {out.x - view.min.x, view.max.y - out.y};
  }
  /// A touch position (fractions of the window, y down) to a screen point.
  Vec2 NormalizedToScreen(Vec2 fraction) const {
    Vec2 out{fraction.x * outputSize.x, fraction.y * outputSize.y};
    return {out.x - view.min.x, view.max.y - out.y};
  }
  /// A screen point to an output pixel (y down).
  Vec2 ScreenToOutput(Vec2 screen) const {
    return {view.min.x + screen.x, view.min.y + (view.max.y - view.min.y) - screen.y};
  }

  /// A world point to a screen point, for a camera at `centre` showing `halfHeight` world units
  /// above and below it.
  Vec2 WorldToScreen(Vec2 world, Vec2 centre, float halfHeight) const {
    Vec2 size = ScreenSize();
    float ppu = size.y / (2 * halfHeight);
    Vec2 d = world - centre;
    return {d.x * ppu + size.x * 0.5f, d.y * ppu + size.y * 0.5f};
  }
  /// A screen point to a world point on the z = 0 plane, for the same camera.
  Vec2 ScreenToWorld(Vec2 screen, Vec2 centre, float halfHeight) const {
    Vec2 size = ScreenSize();
    float ppu = size.y / (2 * halfHeight);
    return centre + Vec2((screen.x - size.x * 0.5f) / ppu, (screen.y - size.y * 0.5f) / ppu);
  }
};

}  // namespace br
