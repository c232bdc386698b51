// The fire of a fire level: flames that grow every second beside a countdown, and the sprinkler
// brick whose ball hits strengthen its spray until, broken, it puts the fire out.
#pragma once

#include <vector>

#include "game/level.h"
#include "platform/math.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace br {

class BrickProperties;
class Label;

/// On the level's child "Fire" with the flames: grows them, runs the countdown, and reports the
/// cat lost when 50 seconds pass with the fire still burning.
class FireBehaviour : public Behaviour {
 public:
  /// Raised when the fire wins, with the level.
  LevelFireHandler LevelCrush;
  /// Shows the seconds left.
  Ref<Label> countDown;

  void OnBegin() override;
  void OnDestroy() override;
  /// Every second: bigger flames, one second less on the label.
  void IncreaseFire();
  /// After 50 seconds: the fire has won.
  void TimerEnd();
};

/// On the sprinkler brick, after its `BrickProperties` (so a hit is counted before it is read).
class Fire : public Behaviour {
 public:
  /// The trapped cat.
  Ref<SceneObject> cat;
  /// The falling cat that replaces it.
  Ref<SceneObject> fallingCat;
  /// The water spray (an object with `Particles`).
  Ref<SceneObject> sprinkler;
  /// The flames (an object with `Particles`).
  Ref<SceneObject> FireParticles;
  /// The group whose bricks become one-hit bricks once the fire is out.
  Ref<SceneObject> bricks;
  /// The countdown to stop.
  Ref<FireBehaviour> fireBehaviour;

  /// Most bursts the spray is given; later hits grow the first one.
  static constexpr size_t kMaxBursts = 8;

  void OnBegin() override;
  void OnContact(const Contact& c) override;
  /// Kept for animation events; does nothing.
  void BlowCat() {}
  /// The bursts handed to the spray so far.
  const std::vector<ParticleBurst>& Bursts() const { return bursts; }

 private:
  void PutOut();
  Ref<BrickProperties> properties;
  Vec2 catPosition{};
  std::vector<ParticleBurst> bursts;
  bool out_ = false;
};

}  // namespace br
