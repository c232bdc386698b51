// A brick: counts damage, shows its damage stage, releases bonuses and extra balls, applies its
// special effect (sticky, shrink, expand, teleport, spiked blast), and when it breaks bursts into
// an explosion in its colour, scores its points and disappears; a bomb brick also destroys the
// bricks around it. `DroppedBrick` only sounds when a falling brick reaches the bottom.
#pragma once

#include <vector>

#include "platform/render.h"
#include "platform/scene.h"

namespace br {

class BrickProperties : public Behaviour {
 public:
  /// Damage at which the brick breaks.
  int maxDamage = 1;
  /// Damage taken so far (counts up).
  int hitpoints = 0;
  /// The burst shown when bricks break (a template with `Particles`).
  Ref<SceneObject> explosion;
  bool isSticky = false;
  bool isDouble = false;
  bool isBomb = false;
  bool isShrink = false;
  bool isExpand = false;
  bool isExit = false;
  bool isEntry = false;
  bool dropGun = false;
  bool dropLife = false;
  bool dropBomb = false;
  bool dropSpike = false;
  bool dropGhost = false;
  bool dropRandom = false;
  /// The ball that `isDouble` and `dropGhost` release.
  Ref<SceneObject> ballPrefab;
  /// Damage stages: intact, damaged, one hit from breaking.
  std::vector<Sprite> sprites;
  /// Looks of released bonuses: life, bomb, gun, spike.
  std::vector<Sprite> collectibles;
  int points = 100;
  /// Raised when a blast (a bomb's or a spiked ball's) removes this brick without its breaking hit,
  /// so that a brick whose break does more than score (a sprinkler, a release) still does it.
  Event<> blasted;

  void OnContact(const Contact& c) override;
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;

  /// Moves a ball to the exit brick(s).
  void Teleport(SceneObject& ball);
  /// The bomb blast: bricks within 0.8 go, no points.
  void Explode();
  /// The spiked-ball blast: bricks within 0.5 go, each scoring this brick's points.
  void ExplodeSpiked();

 private:
  enum class BonusKind { Life, Bomb, Gun, Spike };
  void ReleaseBonus(BonusKind kind);
  void ReleaseBall(bool ghost);
  void BlastAt(SceneObject& target);
};

class DroppedBrick : public Behaviour {
 public:
  void OnAreaEnter(Collider& other) override;
};

/// Checks run on every object scene data builds: a "Bricks" object must carry BrickProperties.
void AddBrickChecks(Registry& registry);

}  // namespace br
