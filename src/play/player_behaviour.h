// The single-player paddle: steers each ball by where it hits, catches sticky balls, arms its two
// guns when it catches a gun bonus and fires projectiles while they are on. `Bullet` is the
// projectile.
#pragma once

#include "input/input_controls.h"
#include "platform/scene.h"

namespace br {

class Animator;

class PlayerBehaviour : public Behaviour {
 public:
  /// The live paddle.
  static Ref<PlayerBehaviour> Instance;

  /// The input action set, enabled while the paddle is active.
  InputControls controls;
  /// Speed of the last ball steered, the upward part of the steering force.
  float thrust = 0;
  /// Bool parameters "Shrunk" and "Moving".
  Ref<Animator> animator;
  /// The ball template the game manager makes the first ball from.
  Ref<SceneObject> ballPrefab;
  /// The first ball, afterwards whatever touched the paddle last.
  Ref<SceneObject> selectedBall;
  /// Sideways force (same units as the launch's 200 upward) that a launch from a paddle held
  /// against a side wall adds away from that wall.
  float wallLaunchLean = 100;

  /// The sideways force a launch from here adds: `wallLaunchLean` away from a side wall that the
  /// paddle is held against (as far as its clamp lets it go), else 0.
  float LaunchLean() const;

  void OnCreate() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnContact(const Contact& c) override;
  /// Plays out the paddle's squash after a launch or a rebound (its look only).
  void OnFrame() override;

  /// How far into a squash the paddle is drawn: 1 just after a launch or a rebound, 0 at rest.
  float Squash() const { return squash_; }

  /// The motor sound starts (the touch pad calls it on a press).
  void StartMotor();
  /// The motor sound stops.
  void StopMotor();
  /// Brings the screen clamp in line with the paddle's current size.
  void ResizeBounds();
  /// Fires one projectile (a repeating delayed call while the guns are on).
  void Shoot();
  /// The guns come out and fire one more stream of shots (what a caught gun bonus does).
  void ArmGuns();

 private:
  float squash_ = 0;
  bool wasPlaying_ = false;
};

/// The paddle motor's sound on `paddle`, started ("Move_Paddle") or stopped ("Stop_Paddle"); the
/// duel's paddles run the same motor.
void PaddleMotor(SceneObject& paddle, bool running);

class Bullet : public Behaviour {
 public:
  void OnContact(const Contact& c) override;
};

}  // namespace br
