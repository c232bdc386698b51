// The ocean level: water whose surface sinks with a countdown, two cogs that steer the cat's
// floating platform when balls hit them, and the landing platform where the cat is rescued.
#pragma once

#include "game/level.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace br {

class Animator;
class Label;
class WaterArea;

/// The landing platform reached: takes nothing.
using OnRescueHandler = Event<>;

/// On the water: after 10 calm seconds, lowers the surface and the countdown every second, and
/// reports the cat lost each second once the countdown is below zero.
class OceanHandler : public Behaviour {
 public:
  /// Seconds left; the level data starts it at a whole number.
  Ref<Label> countdown;
  /// Raised when the countdown runs out, with the level.
  LevelCrushHandler levelCrush;

  /// How far the surface sinks each second.
  static constexpr float kSinkStep = 0.015f;

  void OnBegin() override;

 private:
  Routine DropCatPlatform();
  Ref<WaterArea> ocean;
  bool counted_ = false;
};

/// On each of the two cog wheels: a ball hit turns it and moves the cat's platform ("Left" in the
/// object name: 0.2 left, always; "Right": 0.1 right while the platform is at x 2.56 or less).
class OceanCogs : public Behaviour {
 public:
  /// The cat's floating platform.
  Ref<SceneObject> catPlatform;

  /// Right-cog hits stop moving the platform past this x.
  static constexpr float kRightLimit = 2.56f;

  void OnContact(const Contact& c) override;
};

/// On the landing platform, with a trigger area: reports each arrival of a "Cat" collider.
class RescueCatPlatform : public Behaviour {
 public:
  OnRescueHandler OnRescue;
  void OnAreaEnter(Collider& other) override;
};

/// Carries out the rescue: the cat becomes a falling cat, 3000 points, and 2 seconds later the
/// placeholder brick goes so that the level can clear.
class CatRescue : public Behaviour {
 public:
  /// The falling cat that replaces the rescued cat.
  Ref<SceneObject> fallingCat;
  /// The cat on the floating platform.
  Ref<SceneObject> cat;
  /// The landing platform to listen to.
  Ref<RescueCatPlatform> script;
  /// The hidden brick that keeps the level from clearing until the rescue.
  Ref<SceneObject> fakeBrick;

  /// Points a rescue is worth.
  static constexpr int kRescuePoints = 3000;

  void OnCreate() override;

 private:
  void Escape();
  Routine EndLevel();
};

/// On a cat with an animator: "Hit" is held while something touches it.
class RescueCatBehaviour : public Behaviour {
 public:
  Ref<Animator> anim;
  void OnContact(const Contact& c) override;
  void OnContactEnd(const Contact& c) override;
};

/// Sounds the cat's animation clips call through their events.
class AnimController : public Behaviour {
 public:
  /// Posts "Ball_Hit".
  void PlayHit();
  /// Posts "Play_Cat_Squeals".
  void PlayCat();
  /// Posts "Play_Squeak".
  void PlaySqueak();
};

}  // namespace br
