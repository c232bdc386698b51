// A duel ball: held on its owner's paddle until launched, kept between a speed floor and cap in
// flight, sounding by what it meets, pulsing while a ghost; lost past either paddle, it is removed
// when its owner has other balls, otherwise it costs the owner 300 points and goes back.
#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/scene.h"
#include "two_player/game_manager_mp.h"

namespace br {

class Body;
class Collider;
class Player1BehaviourMP;

class BallBehaviourMP : public Behaviour {
 public:
  float maxVelocity = 9;
  float minVelocity = 3.5f;
  Body* rb = nullptr;
  /// The owner paddle and its behaviour, found from the ball's record before the first frame.
  Ref<SceneObject> player;
  Ref<Player1BehaviourMP> player1BehaviourMP;
  bool isSticky = false;
  bool isInPlay = false;
  bool isSpiked = false;
  int damage = 1;
  bool isGhost = false;
  /// The owner's ball records as found at the last loss.
  std::vector<BallStore> balls;
  Collider* ballCollider = nullptr;
  AudioEvent collision_sound;

  void OnBegin() override;
  void OnFrame() override;
  void OnStep() override;
  void OnContact(const Contact& c) override;
  void OnAreaEnter(Collider& other) override;

  /// Where a held ball sits on its owner paddle.
  Vec2 HeldPosition() const;

 private:
  void ResetBall();
  bool OwnerPlaying() const;
  bool warned_ = false;  // the missing record has been logged
};

}  // namespace br
