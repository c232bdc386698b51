// Behaviours: components with hooks the engine calls through the frame, delayed calls by name
// and timed routines.
//
// Thread safety: main loop only.
#pragma once

#include <string_view>

#include "platform/object.h"

namespace br {

class Collider;
struct Contact;
class Routine;

/// A component with lifecycle hooks, delayed calls by name and timed routines.
///
/// The engine calls the hooks of active, enabled behaviours on the main loop, in this order within
/// a frame: (1) input is read (platform/input.h); (2) `OnBegin` of every behaviour not begun yet;
/// (3) for each fixed physics step (1/60 s of game time; none or several in a frame): `OnStep` of
/// every behaviour, the step itself, then `OnContact`, `OnContactEnd` and `OnAreaEnter` for what
/// that step found; (4) `OnFrame`; (5) delayed calls, then routines; (6) animators, `OnFrameEnd`,
/// particles; (7) drawing; (8) the end of the frame, where destruction takes effect (`OnDeactivate`,
/// `OnDestroy`) and a scene asked for with `LoadScene` replaces this one.
///
/// What a hook may do: anything the platform headers offer, in every hook. The contact hooks run
/// after the physics step, never inside it, so they too may move objects, set velocities, switch
/// colliders, objects and components on and off, add components and spawn objects; that takes
/// effect at once and the physics world works with it from its next step. Two things are deferred
/// to the end of the frame: `Destroy` (until then the object stays in the scene, its hooks still
/// run, `IsDestroying()` reads true and every `Ref` to it stays valid) and `LoadScene`.
///
/// An exception thrown by a hook is caught, logged with the behaviour and the hook, and the frame
/// goes on.
class Behaviour : public Component {
 public:
  /// When the object enters the scene (or, when created inactive, when it is first activated);
  /// for an object spawned inside a hook, at once.
  virtual void OnCreate() {}
  /// The object became active (or the behaviour enabled), and when it stops being so.
  virtual void OnActivate() {}
  virtual void OnDeactivate() {}
  /// Once, before its first frame or physics step.
  virtual void OnBegin() {}
  /// Once a frame; `Time::Delta()` is the frame's game time.
  virtual void OnFrame() {}
  /// Every fixed physics step, before the step; `Time::Delta()` is the step.
  virtual void OnStep() {}
  /// After every frame's updates and animators (screen clamps).
  virtual void OnFrameEnd() {}
  /// A collider of this object, or one on another object attached to this object's body, began
  /// or ended touching another; see `Contact` in platform/physics.h for the points, normal and velocities.
  virtual void OnContact(const Contact&) {}
  virtual void OnContactEnd(const Contact&) {}
  /// Another collider entered this object's trigger area, or this object entered one.
  virtual void OnAreaEnter(Collider& other) { (void)other; }
  /// At the end of the frame in which it (or its object) was destroyed, or when the scene goes.
  virtual void OnDestroy() {}
  /// The game is quitting.
  virtual void OnQuit() {}

  /// Calls the schema method `name` once after `delay` seconds of game time (a delay of 0 calls
  /// it in this frame's delayed-call pass, or in the next frame's when that pass has run).
  void CallLater(std::string_view name, float delay);
  /// Calls `name` after `first` seconds, then every `period` seconds (game time).
  void CallRepeating(std::string_view name, float first, float period);
  void CancelCalls(std::string_view name);
  void CancelCalls();
  /// A delayed call of this name is waiting.
  bool IsCallPending(std::string_view name) const;
  /// How many delayed calls of this name are waiting (a repeating call counts once).
  int PendingCalls(std::string_view name) const;

  /// Runs a routine on the main loop until it ends or this object is destroyed.
  void StartRoutine(Routine routine);
  void StopRoutines();

  bool HasBegun() const { return begun_; }

 private:
  friend class Engine;
  bool created_ = false;
  bool begun_ = false;
  bool activated_ = false;  // OnActivate delivered and not yet matched by OnDeactivate
};

}  // namespace br
