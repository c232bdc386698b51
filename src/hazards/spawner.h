// Two brick-level helpers: a spawner that keeps adding copies of a brick at its spot, and the
// damage effect that makes a brick's particles stronger as it takes hits.
#pragma once

#include "platform/math.h"
#include "platform/render.h"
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

/// Beside a `SpawnBricks`: the machine's lamp flashes `flash` as each copy appears, fading back to
/// `idle` over `flashTime` seconds of game time, and stays `spent` once the last copy is made; the
/// particles of `burst` play with each copy. Only the look changes.
class SpawnerLamp : public Behaviour {
 public:
  /// The lamp: its `SpriteView` takes the colours.
  Ref<SceneObject> lamp;
  /// Its particles play as each copy appears (a glow in the bay); optional.
  Ref<SceneObject> burst;
  Color idle{0.8f, 0.55f, 0.2f, 1};
  Color flash{0.7f, 1, 0.95f, 1};
  Color spent{0.4f, 0.12f, 0.1f, 1};
  float flashTime = 0.6f;

  void OnBegin() override;
  void OnFrameEnd() override;

 private:
  Ref<SpawnBricks> spawner;
  int seen = 0;
  float left = 0;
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
