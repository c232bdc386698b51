// The row of active-effect icons under the HUD: the paddle's guns (with the number of streams of
// fire when a second gun bonus doubled them), a sticky ball, a spiked ball and a shrunk paddle,
// each shown while it lasts. It only reads the game's state every frame; nothing of the game's
// timing or rules depends on it.
#pragma once

#include <utility>
#include <vector>

#include "game/gives_way.h"
#include "platform/scene.h"

namespace br {

class Label;
class Panel;
class UiImage;

class EffectIcons : public Behaviour {
 public:
  /// One icon each (children of the row, shown while their effect lasts); any may be left out.
  Ref<SceneObject> guns;
  Ref<SceneObject> sticky;
  Ref<SceneObject> spiked;
  Ref<SceneObject> shrunk;
  /// Shows "×N" beside the gun icon while N > 1 streams of shots are firing; hidden otherwise.
  Ref<Label> gunsCount;
  /// Reference units between two icons; they line up from the row's left edge in the order above.
  float spacing = 10;
  /// Opacity of the row while a ball or a falling bonus passes behind it, so it never hides them.
  float dimmedAlpha = 0.25f;

  void OnBegin() override;
  void OnFrame() override;

  /// Opacity the row is drawn with now (1, or towards `dimmedAlpha` while something is behind).
  float Alpha() const { return fade_.Alpha(); }

 private:
  void Arrange();
  bool SomethingBehind() const;

  PlayFade fade_;
};

}  // namespace br
