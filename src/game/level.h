// A level: the root of a group of bricks (and hazards) made from a level template. It tells the
// game manager when it is cleared, lowers itself step by step on timed levels to a speeding
// clock, and lowers its crusher on crusher levels. The limit line reports bricks that reach it.
#pragma once

#include "platform/scene.h"
#include "platform/time.h"

namespace br {

class Level;
class Collider;

/// The level has no bricks left.
using LevelClearedHandler = Event<Level*>;
/// A brick of the level reached the limit line (the level may be null when none was found).
using LevelCollideHandler = Event<Level*>;
/// The crusher reached the bricks, or the ocean countdown ran out.
using LevelCrushHandler = Event<Level*>;
/// The fire countdown ran out.
using LevelFireHandler = Event<Level*>;

class Level : public Behaviour {
 public:
  LevelClearedHandler levelCleared;
  /// Seconds between two downward steps of a timed level.
  int timer = 5;
  /// Moves down step by step with a tick-tock sound.
  bool isTimed = false;
  /// Has a crusher child ("Crusher") that moves down.
  bool isCrush = false;
  /// Ocean level: the game manager listens to the ocean below it.
  bool isCat = false;
  /// Fire level: the game manager listens to the fire on the child "Fire".
  bool isFire = false;
  /// The child named "Crusher", found before the first frame of a crusher level.
  Ref<SceneObject> crusher;
  /// Sent to the audio engine as "Timer_Speed".
  float timerSpeed = 1.5f;
  /// Which clock sound comes next.
  bool tick = true;
  /// Seconds between two clock sounds.
  float delay = 1.0f;
  /// This attempt's cat has been saved: no hazard may count it lost any more (the ocean's countdown
  /// stops), and the run report checks it. Set by play, not level data.
  bool catSaved = false;

  void OnBegin() override;
  void OnFrame() override;
  void OnDestroy() override;

  /// One downward step of a timed level.
  void Move();
  /// One downward step of the crusher.
  void MoveCrush();
  /// The clock: tock, tick, … faster and faster.
  Routine TickTock();
};

/// The line the bricks must not reach: a trigger area that reports entering bricks.
class LevelLimitScript : public Behaviour {
 public:
  LevelCollideHandler levelCollide;
  void OnAreaEnter(Collider& other) override;
};

}  // namespace br
