// A single-player ball: waits above the paddle until launched, keeps its speed in a band while in
// flight, sets the audio material of each bounce, pulses red when spiked and dark as a ghost, and
// costs a life when the last ball falls out at the bottom.
#pragma once

#include "platform/audio.h"
#include "platform/scene.h"

namespace br {

class Body;
class Collider;
class SpriteView;

class BallBehaviour : public Behaviour {
 public:
  float maxVelocity = 9;
  float minVelocity = 4;
  /// The paddle the ball waits on.
  Ref<SceneObject> player;
  /// The next paddle contact catches the ball.
  bool isSticky = false;
  /// In flight.
  bool isInPlay = false;
  /// Red pulse; bricks hit by it blow up their neighbours.
  bool isSpiked = false;
  /// Damage a brick takes from one hit.
  int damage = 1;
  /// Dark pulse (the extra ball of a ghost brick).
  bool isGhost = false;
  /// Posted on every collision in flight.
  AudioEvent collision_sound;

  void OnBegin() override;
  void OnFrame() override;
  void OnStep() override;
  void OnContact(const Contact& c) override;
  void OnAreaEnter(Collider& other) override;

  /// Where a waiting ball sits: over the paddle's x, 1.5 ball heights above it.
  Vec2 HeldPosition() const;
  Body* Rigidbody() const { return rb; }

  /// Rises from 0 to 1 and back once every 2 s of game time.
  static float Pulse(double t);

 private:
  void ResetBall();
  Body* rb = nullptr;
  Collider* collider = nullptr;
};

}  // namespace br
