/*
 * Carries the window's size and full-screen choice between the preference store and the renderer.
 * Stored values go into the render options before the window is made; after each frame the live
 * window is compared with the store and differences are written back.
 */
#include "app/window_prefs.h"

#include <cmath>

#include "platform/prefs.h"

namespace br {

namespace {
// Smaller cannot show the menus' text; larger than any display.
constexpr int kMinSide = 240;
constexpr int kMaxSide = 16384;
}  // namespace

void DeclareWindowPrefs() {
  Prefs::DeclareInt(kWindowWidthKey, kMinSide, kMaxSide);
  Prefs::DeclareInt(kWindowHeightKey, kMinSide, kMaxSide);
  Prefs::DeclareInt(kWindowFullscreenKey, 0, 1);
}

void ApplyWindowPrefs(const Preferences& prefs, RenderSystem::Options& options) {
  if (prefs.Has(kWindowWidthKey) && prefs.Has(kWindowHeightKey)) {
    options.width = prefs.GetInt(kWindowWidthKey);
    options.height = prefs.GetInt(kWindowHeightKey);
  }
  if (prefs.Has(kWindowFullscreenKey)) options.fullscreen = prefs.GetInt(kWindowFullscreenKey) == 1;
}

void WindowPrefsSystem::AfterFrameEnd(float) {
  if (!render_.HasWindow()) return;
  int full = render_.IsFullscreen() ? 1 : 0;
  Vec2 size = render_.WindowedSize();
  int w = static_cast<int>(std::lround(size.x)), h = static_cast<int>(std::lround(size.y));
  // Writes a missing or different value only, so an unchanged window leaves the store alone.
  auto keep = [this](const char* key, int v) {
    if (!prefs_.Has(key) || prefs_.GetInt(key) != v) prefs_.SetInt(key, v);
  };
  keep(kWindowFullscreenKey, full);
  // A smaller size would fall outside the declared range, so the last stored one stays.
  if (w >= kMinSide && h >= kMinSide) {
    keep(kWindowWidthKey, w);
    keep(kWindowHeightKey, h);
  }
}

}  // namespace br
