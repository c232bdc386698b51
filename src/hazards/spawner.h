// Two brick-level helpers: a spawner that keeps adding copies of a brick at its spot, and the
// damage effect that makes a brick's particles stronger as it takes hits.
#pragma once

#include "platform/math.h"
#include "platform/scene.h"

namespace br {

class BrickProperties;
class Particles;

/// Every `delay` seconds (the first at once) copies `brick` at its starting position, until it has
/// made `maxBricks` + 1 copies. Each copy is worth 50 or 100 points and, with `randomColour`, has
/// a random bright colour; both are written into the template, which keeps the last values.
class SpawnBricks : public Behaviour {
 public:
  /// The brick copied (with `BrickProperties` and a `SpriteView`).
  Ref<SceneObject> brick;
  /// The last copy is number `maxBricks` + 1.
  int maxBricks = 0;
  /// Seconds between copies.
  float delay = 1;
  /// Give each copy a random bright colour.
  bool randomColour = false;
  /// With random colours, one spawn in this many marks the template to release a life bonus.
  static constexpr int kLifeOdds = 20;

  void OnBegin() override;
  /// One copy; runs as the repeating delayed call "SpawnBrick".
  void SpawnBrick();
  /// Copies made so far.
  int Counter() const { return counter; }

 private:
  int counter = 0;
  Vec2 pos{};
};

/// On a brick, after its `BrickProperties`, beside a `Particles`: each ball hit sets the emission
/// rate from the share of damage taken (only between 20 % and 100 %, both excluded).
class Damage : public Behaviour {
 public:
  void OnBegin() override;
  void OnContact(const Contact& c) override;

 private:
  Ref<BrickProperties> properties;
  Ref<Particles> ps;
};

}  // namespace br
