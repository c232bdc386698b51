// The duel's paddles and input. `Player1BehaviourMP` steers balls off a paddle, stops sticky
// balls and carries the paddle's animator and launch flag. `TouchInputManager` binds each finger
// that lands on a paddle to it for the finger's life: the touch-down launches that paddle's held
// balls, and the paddle follows the finger sideways. Beside touch, the keyboard moves the paddles
// (arrows the bottom one, A and D the top one; Up and W launch) through the action maps.
#pragma once

#include <memory>
#include <vector>

#include "platform/scene.h"

namespace br {

class Animator;
class ActionSet;
class Action;

class Player1BehaviourMP : public Behaviour {
 public:
  /// Speed of the last ball steered by this paddle.
  float thrust = 0;
  Ref<Animator> animator;
  /// The paddle's balls are launched.
  bool isPlaying = false;
  /// The object that last touched the paddle.
  Ref<SceneObject> selectedBall;

  void OnCreate() override;
  void OnContact(const Contact& c) override;
  /// Brings the screen clamp in line with the paddle's current size.
  void ResizeBounds();
  void StartMotor();
  void StopMotor();
};

/// One finger bound to the paddle it landed on.
struct TouchStore {
  int TouchId = 0;
  Ref<SceneObject> Player;
};

class TouchInputManager : public Behaviour {
 public:
  TouchInputManager();
  ~TouchInputManager() override;

  std::vector<TouchStore> touches;
  /// World units per second a paddle moves while its key is held.
  float keySpeed = 7;

  void OnCreate() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnFrame() override;

  /// Launches the paddle's held balls (once until they are held again).
  void LaunchBall(SceneObject* player);
  /// The duel's key bindings: maps "Bottom" and "Top", each with "Move" and "Launch".
  ActionSet& Keys() { return *keys_; }

 private:
  void KeyboardFrame();
  std::unique_ptr<ActionSet> keys_;
};

}  // namespace br
