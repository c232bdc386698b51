// What the player sees of their progress: the level number in the HUD ("Level 7"), the level's
// goal in one short line over the field for its first seconds ("Break the sprinkler brick"), a
// "Cat saved!" banner when the level's cat is set free, and a short "Level cleared" banner with its
// sound while the next level comes in. It only watches the game: the game's timing and rules are
// the same with or without it.
#pragma once

#include <string>

#include "platform/scene.h"

namespace br {

class Label;
class Level;

/// What a level asks of the player, said in one short line as each attempt at it begins. Level
/// data: it sits on the level's root beside `Level`.
class LevelGoal : public Component {
 public:
  std::string text;
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;
};

class LevelProgress : public Behaviour {
 public:
  /// Shows "Level N", counted from 1.
  Ref<Label> levelLabel;
  /// Shown for `bannerSeconds` (real time) after a level is cleared; none: no banner.
  Ref<SceneObject> banner;
  float bannerSeconds = 1.6f;
  /// Posted on this object when the banner comes up.
  std::string clearedSound = "Play_Level_Cleared";
  /// The goal line: shown with the level's `LevelGoal` text in `goalText` for `goalSeconds` of
  /// play from the start of each attempt at a level that has one; none: no goal line.
  Ref<SceneObject> goalLine;
  Ref<Label> goalText;
  float goalSeconds = 5;
  /// Shown for `bannerSeconds` (real time) when the level's cat is saved (the fanfare sounds
  /// with it); it takes the goal line's place. None: no banner.
  Ref<SceneObject> catSavedBanner;

  void OnFrame() override;

 private:
  void FollowLevel();

  int shownLevel_ = -1;
  double bannerUntil_ = -1;
  // The level object of the attempt in play, and what has been shown for it.
  Ref<SceneObject> attempt_;
  double goalUntil_ = -1;  // game time
  bool catShown_ = false;
  double catBannerUntil_ = -1;
};

}  // namespace br
