/*
 * Runs a level's hazards on two independent schedules, the whole level's descent and its
 * crusher's, and raises events when the bricks are gone or one touches the limit line. Both
 * schedules lower the same timerSpeed, which is sent to the audio engine after each step. The
 * clock routine reads delay afresh on every beat, so each downward step also quickens the ticking.
 */
#include "game/level.h"

#include "names/object_names.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "platform/audio.h"
#include "platform/physics.h"

namespace br {

void Level::OnBegin() {
  timerSpeed = 1.5f;
  if (isTimed) {
    CallRepeating("Move", 10.f, static_cast<float>(timer));
    StartRoutine(TickTock());
  }
  if (isCrush) {
    timerSpeed = 1.3f;
    crusher = Object().FindChild(ChildNames::kCrusher);
    CallRepeating("MoveCrush", 10.f, 0.5f);
    Audio::Post(Sounds::kPlayCrusher, &Object());
  }
}

void Level::OnFrame() {
  // Without a subscriber the brick search is skipped. With one, the event is raised again on every
  // frame that finds no bricks, until the subscriber leaves or the level goes.
  if (!levelCleared.HasSubscribers()) return;
  if (Object().ChildCount() == 0 || FindAllWithTag(Tags::kBricks).empty()) levelCleared.Raise(this);
}

void Level::Move() {
  Vec2 p = transform().Position();
  transform().SetPosition({p.x, p.y - 0.25f});
  timerSpeed -= 0.05f;
  Audio::SetParameter(SoundParameters::kTimerSpeed, timerSpeed);
  // From 1.0 this takes 26 steps: 0.125 still passes the test and becomes about 0.09, where the
  // delay stays.
  if (delay > 0.1f) delay -= 0.035f;
}

void Level::MoveCrush() {
  if (crusher) {
    Vec2 p = crusher->transform.Position();
    crusher->transform.SetPosition({p.x, p.y - 0.01f});
  }
  timerSpeed -= 0.005f;
  Audio::SetParameter(SoundParameters::kTimerSpeed, timerSpeed);
}

Routine Level::TickTock() {
  co_await Wait(10);
  for (;;) {
    Audio::Post(tick ? Sounds::kPlayTock : Sounds::kPlayTick, &Object());
    tick = !tick;
    co_await Wait(delay);
  }
}

void Level::OnDestroy() {
  if (isCrush) {
    // Puts back the value a crusher level starts with, as MoveCrush has been lowering it.
    Audio::SetParameter(SoundParameters::kTimerSpeed, 1.3f);
    Audio::Post(Sounds::kStopCrusher, &Object());
  }
  CancelCalls();
}

void LevelLimitScript::OnAreaEnter(Collider& other) {
  if (!levelCollide.HasSubscribers() || !other.Object().HasTag(Tags::kBricks)) return;
  // Only the level's wall coming down ends the attempt. A brick falling free (the girder a crusher
  // drops once its cat is saved) has left that wall: it drops out of play and costs nothing.
  if (Body* body = other.Object().Get<Body>(); body && body->Type() == BodyType::Dynamic) {
    Destroy(&other.Object());
    return;
  }
  Audio::Post(Sounds::kPlayLoseBall, &Object());
  levelCollide.Raise(other.Object().FindInAncestors<Level>());
}

}  // namespace br
