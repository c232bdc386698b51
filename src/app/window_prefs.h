// The desktop window's size and full-screen choice, kept in the preference store between runs:
// read before the window opens, written whenever the player changes them.
#pragma once

#include "engine/core/engine.h"
#include "engine/render/render_system.h"
#include "engine/services/preferences.h"

namespace br {

/// Preference keys of the window (beside the game's own keys in the same store).
inline constexpr const char* kWindowWidthKey = "WindowWidth";
inline constexpr const char* kWindowHeightKey = "WindowHeight";
inline constexpr const char* kWindowFullscreenKey = "WindowFullscreen";

/// Declares what the window's keys may hold, so a bad stored value reads as absent (with a log
/// line naming the file and the key); before the store is read.
void DeclareWindowPrefs();

/// Fills the window's size and full-screen choice from the store (a side stored without the
/// other is ignored).
void ApplyWindowPrefs(const Preferences& prefs, RenderSystem::Options& options);

/// Writes the window's size (while it is not full screen) and its full-screen choice into the
/// store at the end of every frame in which they changed.
class WindowPrefsSystem : public EngineSystem {
 public:
  WindowPrefsSystem(Preferences& prefs, RenderSystem& render) : prefs_(prefs), render_(render) {}
  void AfterFrameEnd(float) override;

 private:
  Preferences& prefs_;
  RenderSystem& render_;
};

}  // namespace br
