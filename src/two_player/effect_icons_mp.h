// A player's active effects in their HUD of the duel: the shrunk paddle, shown while it lasts. It
// only reads the paddle's state every frame; nothing of the match depends on it.
#pragma once

#include "platform/scene.h"

namespace br {

class EffectIconsMP : public Behaviour {
 public:
  /// Whose effects: the top player's (the paddle whose name holds "Top") or the bottom player's,
  /// among the manager's `Paddles`.
  bool isTop = false;
  /// Shown while that paddle is in its small form.
  Ref<SceneObject> shrunk;

  void OnBegin() override { OnFrame(); }
  void OnFrame() override;
};

}  // namespace br
