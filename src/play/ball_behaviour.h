// A single-player ball: waits above the paddle until launched, keeps its speed in a band while in
// flight, sets the audio material of each bounce, pulses red when spiked and dark as a ghost, and
// costs a life when the last ball falls out at the bottom.
#pragma once

#include "play/ball_flight.h"
#include "platform/math.h"

namespace br {

class Body;
class Collider;
class SpriteView;

class BallBehaviour : public BallFlight {
 public:
  void OnBegin() override;
  void OnFrame() override;
  void OnStep() override;
  void OnContact(const Contact& c) override;
  void OnAreaEnter(Collider& other) override;

  /// Where a waiting ball sits: over the paddle's x, 1.5 ball heights above it.
  Vec2 HeldPosition() const;
  Body* Rigidbody() const { return rb; }

 private:
  void ResetBall();
  Body* rb = nullptr;
  Collider* collider = nullptr;
};

}  // namespace br
