// The duel's field besides balls and paddles: bricks with their effects and points, the falling
// bomb, the level root that reports an empty level, the limit line that reports a brick reaching
// it, and the wall that nudges flat rebounds toward the bottom player.
#pragma once

#include <vector>

#include "platform/render.h"
#include "platform/scene.h"

namespace br {

class LevelMP;

/// The callback list raised with the level that has no bricks left.
using LevelMPClearedHandler = Event<LevelMP*>;
/// The callback list raised with the level of a brick that reached a limit line (null when the
/// brick has no level above it).
using LevelMPCollideHandler = Event<LevelMP*>;

class BrickPropertiesMP : public Behaviour {
 public:
  int maxDamage = 1;
  int hitpoints = 0;
  /// The burst shown when the brick breaks (a template with `Particles`).
  Ref<SceneObject> explosion;
  bool isAddBricks = false;
  bool isShrink = false;
  bool dropBomb = false;
  bool isGhost = false;
  bool isDouble = false;
  Ref<SceneObject> ballPrefab;
  /// Damage stages: [1] damaged, [2] one hit from breaking.
  std::vector<Sprite> sprites;
  /// Bonus looks; [1] is the bomb.
  std::vector<Sprite> collectibles;
  int points = 100;

  void OnContact(const Contact& c) override;
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;

  /// Hardens the bricks within 0.8 (this one included): red, no points, one more hit.
  void ConvertBricks();
  /// Bursts the bricks within 0.8, without points.
  void Explode();

 private:
  void ReleaseBall(SceneObject* owner);
  void ReleaseBomb();
};

class CollectibleMP : public Behaviour {
 public:
  bool isBomb = false;
  void OnBegin() override;
  void OnAreaEnter(Collider& other) override;
  void OnContact(const Contact& c) override;
};

class LevelMP : public Behaviour {
 public:
  LevelMPClearedHandler levelMPCleared;
  void OnFrame() override;
};

class LevelMPLimit : public Behaviour {
 public:
  LevelMPCollideHandler levelMPCollide;
  void OnAreaEnter(Collider& other) override;
};

class WallBehaviourRightMP : public Behaviour {
 public:
  void OnContact(const Contact& c) override;
};

}  // namespace br
