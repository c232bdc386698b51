// A duel ball: held on its owner's paddle until launched, kept between a speed floor and cap in
// flight, sounding by what it meets, pulsing while a ghost; lost past either paddle, it is removed
// when its owner has other balls, otherwise it costs the owner 300 points and goes back.
#pragma once

#include <vector>

#include "play/ball_flight.h"
#include "two_player/game_manager_mp.h"

namespace br {

class Body;
class Collider;
class Player1BehaviourMP;

class BallBehaviourMP : public BallFlight {
 public:
  BallBehaviourMP() { minVelocity = 3.5f; }
  Body* rb = nullptr;
  /// The owner paddle's behaviour; the paddle (`player`) and it are found from the ball's record
  /// before the first frame.
  Ref<Player1BehaviourMP> player1BehaviourMP;
  /// The owner's ball records as found at the last loss.
  std::vector<BallStore> balls;
  Collider* ballCollider = nullptr;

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
