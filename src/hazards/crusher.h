// The crusher of a crusher level: a sensor on the descending block that reports the landing, and
// the two ways of stopping it before then (two cog bricks, or one release brick hit by a ball).
#pragma once

#include "game/level.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace br {

class Body;
class BrickProperties;

/// The crusher's trigger area: squeezes the cat it meets and reports the landing on a brick.
class Crusher : public Behaviour {
 public:
  /// Raised for every brick that enters the area, with the brick's level.
  LevelCrushHandler LevelCrush;

  void OnAreaEnter(Collider& other) override;

 private:
  bool counted_ = false;  // the run report counts one lost cat per crusher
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
