// What a ball is in either game, the single-player one and the duel: a speed band it is kept in
// while it flies, its flags and damage, the paddle it belongs to, the sound of its bounces (by the
// material of what it met) and the pulse of its tint. Each game's ball behaviour builds on it.
#pragma once

#include "platform/audio.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace br {

class Body;

class BallFlight : public Behaviour {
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

  /// Rises from 0 to 1 and back once every 2 s of game time.
  static float Pulse(double t);

 protected:
  /// A ball faster than `maxVelocity` is slowed to it; one slower than `minVelocity` is pushed up.
  void KeepSpeedBand(Body& rb) const;
  /// In flight, a contact sets the "Material" switch by what the ball met and posts the collision
  /// sound.
  void SoundBounce(const Contact& c);
  /// The trail (the ball's Particles, when it has one) emits only while the ball `flying`, tinted
  /// while it is spiked or ghost and in its own colours otherwise. Only the look changes.
  void ShowTrail(bool flying);

 private:
  // The trail's own colours from the scene data, kept while a spiked or ghost tint is on it.
  bool trailTinted_ = false;
  Color trailStart_, trailEnd_;
};

}  // namespace br
