// The single-player touch controls: the touch pad (press to launch, drag to glide the paddle
// toward the finger with a motor sound that follows it) and the action button (launch only).
#pragma once

#include "platform/scene.h"
#include "platform/ui.h"

namespace br {

/// Sets the game playing and pushes every resting ball up: (0, 200), then 0.2 more to the right
/// for each further resting ball, all leaning away from a side wall the paddle is held against
/// (`PlayerBehaviour::LaunchLean`). Does nothing while the balls are already in flight.
void LaunchBalls();

class TouchpadBehaviour : public Behaviour, public PointerHandler {
 public:
  /// What the pad moves: the paddle.
  Ref<SceneObject> obj;
  /// World point of the last press (its screen x, screen y 0).
  Vec2 m_PointerDownPos;
  /// The target; only x is used.
  Vec2 newPos;
  /// The paddle follows the target while set.
  bool isMoving = false;
  /// Top speed toward the target, world units per second.
  float speed = 12;

  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void OnFrame() override;
};

class ActionButtonBehaviour : public Behaviour, public PointerHandler {
 public:
  void OnPointerDown(const PointerEvent& e) override;
};

}  // namespace br
