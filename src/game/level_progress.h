// What the player sees of their progress: the level number in the HUD ("Level 7"), and a short
// "Level cleared" banner with its sound while the next level comes in. It only watches the game
// manager: the game's timing and rules are the same with or without it.
#pragma once

#include <string>

#include "platform/scene.h"

namespace br {

class Label;

class LevelProgress : public Behaviour {
 public:
  /// Shows "Level N", counted from 1.
  Ref<Label> levelLabel;
  /// Shown for `bannerSeconds` (real time) after a level is cleared; none: no banner.
  Ref<SceneObject> banner;
  float bannerSeconds = 1.6f;
  /// Posted on this object when the banner comes up.
  std::string clearedSound = "Play_Level_Cleared";

  void OnFrame() override;

 private:
  int shownLevel_ = -1;
  double bannerUntil_ = -1;
};

}  // namespace br
