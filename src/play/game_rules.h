// What the play objects (ball, paddle and its shots, bricks, bonuses, the launch controls) see of
// the single-player game they are part of: the figures they read, the objects and templates they
// use, and the events through which they change the score, the lives and the balls. The game
// manager (game/) is the one implementation; it owns every figure here, so a play object reports
// what happened and the manager applies it.
#pragma once

#include "platform/scene.h"

namespace br {

class Camera;

class GameRules : public Behaviour {
 public:
  /// The live single-player game, the game manager; empty outside the game scene. The manager
  /// sets and clears it together with its own `Instance`.
  static Ref<GameRules> Instance;

  /// The main camera, given to each new ball's screen clamp.
  Ref<Camera> mainCam;
  /// The paddle.
  Ref<SceneObject> Paddle;
  /// Template of a falling bonus, copied by the bricks.
  Ref<SceneObject> collectible;
  /// Template of a gun projectile, copied by the paddle.
  Ref<SceneObject> Bullet;

  /// Balls are in flight (false while they wait above the paddle).
  virtual bool IsPlaying() const = 0;
  /// The paddle guns are on.
  virtual bool isShooting() const = 0;
  /// Balls counted as in play.
  virtual int BallInstances() const = 0;

  /// `points` more on the score (saturating); the label shows it at the next `UpdateScore`.
  virtual void AddScore(int points) = 0;
  /// Shows the score in its label.
  virtual void UpdateScore() = 0;
  /// The launch controls pushed the waiting balls off: they are in flight.
  virtual void BallsLaunched() = 0;
  /// A ball waits on the paddle again (reset after a loss, or caught by a sticky paddle): the game
  /// is no longer in flight.
  virtual void BallHeld() = 0;
  /// A brick released an extra ball: one more counted in play.
  virtual void ExtraBallReleased() = 0;
  /// A ball fell out while another was counted: it is gone, and no life with it.
  virtual void ExtraBallLost() = 0;
  /// The last ball counted fell out: a life less and its icon gone; the last life ends the game.
  virtual void LastBallLost() = 0;
  /// The paddle caught a life bonus: a life more (no upper limit).
  virtual void LifeBonusCaught() = 0;
  /// The paddle caught a bomb: a life less; even the last one does not end the game, the next
  /// lost ball does.
  virtual void BombCaught() = 0;
  /// The paddle caught a gun bonus: the guns are on until `CancelGuns`.
  virtual void GunsArmed() = 0;
  /// Switches the paddle guns off and stops their shooting.
  virtual void CancelGuns() = 0;
};

}  // namespace br
