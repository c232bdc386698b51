// Pieces of the HUD drawn over the field (the effect icons, the goal line, the banners) give way
// to play: while a ball or a falling bonus passes behind one, it fades so that it never hides them.
#pragma once

#include <utility>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"

namespace br {

class Label;
class Panel;
class UiImage;

/// True when a ball or a falling bonus (what is drawn of it, with a little room) is behind any of
/// these screen rectangles.
bool PlayBehind(const std::vector<Rect>& screenRects);

/// The fade of one piece of the HUD: the images, panels and labels under a root, each kept at its
/// scene-data opacity times the piece's own, which eases in real time (a paused game's HUD still
/// clears the way).
class PlayFade {
 public:
  /// Takes every image, panel and label under `root` (itself included) with its opacity now.
  void Collect(SceneObject& root);
  /// Eases towards `dimmedAlpha` while `behind`, back to 1 otherwise, and applies it.
  void Follow(bool behind, float dimmedAlpha);
  /// The opacity the piece is drawn with now (1, or towards the dimmed one).
  float Alpha() const { return alpha_; }

 private:
  std::vector<std::pair<Ref<UiImage>, float>> images_;
  std::vector<std::pair<Ref<Panel>, std::pair<float, float>>> panels_;  // fill, outline
  std::vector<std::pair<Ref<Label>, float>> labels_;
  float alpha_ = 1;
};

/// Fades its object (a banner, a line over the field) while play passes behind its rectangle.
class GivesWayToPlay : public Behaviour {
 public:
  /// Opacity while a ball or a bonus is behind it.
  float dimmedAlpha = 0.25f;

  void OnBegin() override;
  void OnFrame() override;
  float Alpha() const { return fade_.Alpha(); }

 private:
  PlayFade fade_;
};

}  // namespace br
