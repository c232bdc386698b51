// A falling bonus: caught by the paddle it gives or takes a life, spikes the balls (the gun kind
// is handled by the paddle); it disappears at the bottom sensor.
#pragma once

#include "platform/scene.h"

namespace br {

class Collectible : public Behaviour {
 public:
  bool isGun = false;
  bool isLife = false;
  bool isBomb = false;
  bool isSpike = false;
  /// Read by nothing; the catch only sounds and removes it.
  bool isBolt = false;

  void OnBegin() override;
  void OnAreaEnter(Collider& other) override;
  void OnContact(const Contact& c) override;
};

}  // namespace br
