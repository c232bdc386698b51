// The crusher of a crusher level: a sensor on the descending block that reports the landing, and
// the two ways of stopping it before then (two cog bricks, or one release brick hit by a ball).
#pragma once

#include "game/level.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace br {

class Body;
class BrickProperties;

/// The crusher's trigger area: squeezes the cat it meets and reports the landing on a brick, or on
/// the cat itself once the girder it stood on is gone. Whatever breaks first, its cat ends saved or
/// lost: a level cleared while the cat still waits has nothing left to crush it on, and frees it.
class Crusher : public Behaviour {
 public:
  /// Raised for every brick that enters the area, with the brick's level; raised once when the
  /// crusher comes down on a cat left without its girder.
  LevelCrushHandler LevelCrush;
  /// The falling cat shown when the level is cleared with its cat still waiting (none: the cat
  /// goes with the level).
  Ref<SceneObject> fallingCatPrefab;

  void OnBegin() override;
  void OnAreaEnter(Collider& other) override;
  void OnStep() override;

 private:
  /// The landing: the crusher stops on `on` (a brick, or the cat), and the cat is lost.
  void Land(SceneObject& on);
  void LevelCleared(Level* level);
  /// The level's girder ("Platform") was there at the start and has been broken since.
  bool GirderGone() const;

  bool counted_ = false;  // the run report counts one lost cat per crusher
  bool hadGirder_ = false;
  Ref<SceneObject> girder_;
  Ref<SceneObject> pressed_;  // the cat under the crusher
  bool landedOnCat_ = false;
};

/// On the level root: once both cog bricks are gone, the crusher stops and explodes, the cat's
/// platform drops and the cat falls free.
class CrusherCogs : public Behaviour {
 public:
  /// Burst shown where the crusher is removed (a template with `Particles`).
  Ref<SceneObject> explosion;
  /// The falling cat that replaces the cat on the platform.
  Ref<SceneObject> fallingCatPrefab;
  /// The cat on the platform.
  Ref<SceneObject> cat;
  /// Not read by any behaviour; kept for the level data.
  int type = 1;
  float value = 0;

  void OnBegin() override;
  void OnFrame() override;

 private:
  Ref<SceneObject> cog1;  // child "Cog Right"
  Ref<SceneObject> cog2;  // child "Cog1"
  Ref<Body> platform;     // body of the child "Platform"
  Vec2 catPosition{};
  bool crusherGone = false;
};

/// On a brick beside the cat and the crusher: breaking it with a ball removes the crusher.
class RemoveCrusher : public Behaviour {
 public:
  /// Burst shown at the breaking ball (a template with `Particles`).
  Ref<SceneObject> explosion;
  /// The falling cat.
  Ref<SceneObject> fallingCatPrefab;

  void OnBegin() override;
  void OnContact(const Contact& c) override;

 private:
  /// Frees the cat and removes the crusher, with the burst at `burstAt`.
  void Release(Vec2 burstAt);
  /// A blast that removes the brick releases the crusher as its breaking hit would.
  void Blasted();
  Ref<BrickProperties> brick;
};

}  // namespace br
