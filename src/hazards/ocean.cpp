/*
 * Runs an ocean level's countdown, its steering and its rescue. A routine lowers the water and the
 * label once a second and raises the loss event when the number falls below zero. Ball hits on the
 * cogs shift the cat's platform sideways until the cat enters the landing area, whose event makes
 * the rescue swap the cat for a falling one, add the points and later destroy the placeholder
 * brick.
 */
#include "hazards/ocean.h"

#include <string>

#include "game/game_manager.h"
#include "hazards/countdown.h"
#include "hazards/rescue_report.h"
#include "names/animator_params.h"
#include "names/object_names.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace br {

void OceanHandler::OnBegin() {
  ocean = Get<WaterArea>();
  StartRoutine(DropCatPlatform());
}

Routine OceanHandler::DropCatPlatform() {
  co_await Wait(10);
  // The loop has no exit of its own: the water goes on sinking after the countdown stops, 0.015 a
  // pass, or 0.3 over 20 passes.
  for (;;) {
    if (ocean) ocean->surfaceLevel -= kSinkStep;
    // The drawn surface (the child "Surface", with the water under it) follows the physical one.
    if (SceneObject* surface = Object().FindChild(ChildNames::kSurface)) surface->transform.Translate({0, -kSinkStep});
    // Once the cat is saved the countdown stops: the level clears two seconds later, and a rescue
    // in the last seconds must not be counted lost as well.
    Level* level = Object().FindInAncestors<Level>();
    bool saved = level && level->catSaved;
    std::optional<int> n = countdown && !saved ? ParseWholeNumber(countdown->Text()) : std::nullopt;
    if (n) {
      int v = *n - 1;
      // Reaching 0 is not yet a loss: a label at 1 becomes 0 quietly, and the next pass gets -1
      // and raises. Later passes raise again at -2, -3 and so on, while counted_ holds the report
      // to one lost cat.
      if (v < 0 && levelCrush.HasSubscribers()) {
        Audio::Post(Sounds::kGameOver, &Object());
        if (!counted_) CountCatLost(Object());
        counted_ = true;
        levelCrush.Raise(Object().FindInAncestors<Level>());
      }
      countdown->SetText(std::to_string(v));
    }
    co_await Wait(1);
  }
}

void OceanCogs::OnContact(const Contact& c) {
  if (!c.other->HasTag(Tags::kBall) || !catPlatform) return;
  Vec2 p = catPlatform->transform.Position();
  const std::string& name = Object().Name();
  if (name.find(NameParts::kLeft) != std::string::npos) {
    transform().SetLocalRotation(transform().LocalRotation() + 25);
    catPlatform->transform.SetPosition({p.x - 0.2f, p.y});
  } else if (p.x <= kRightLimit && name.find(NameParts::kRight) != std::string::npos) {
    transform().SetLocalRotation(transform().LocalRotation() - 25);
    catPlatform->transform.SetPosition({p.x + 0.1f, p.y});
  }
}

void RescueCatPlatform::OnAreaEnter(Collider& other) {
  if (other.Object().HasTag(Tags::kCat) && OnRescue.HasSubscribers()) OnRescue.Raise();
}

void CatRescue::OnCreate() {
  if (script) script->OnRescue.Subscribe(this, &CatRescue::Escape);
}

void CatRescue::Escape() {
  if (!cat) return;
  // Read before the cat is switched off, so the falling cat starts exactly where it was.
  Vec2 at = cat->transform.Position();
  cat->SetActive(false);
  if (fallingCat) Spawn(*fallingCat, at, 0);
  CountCatRescued(Object());
  if (GameManager* gm = GameManager::Instance.Get()) {
    gm->AddScore(kRescuePoints);
    gm->UpdateScore();
  }
  StartRoutine(EndLevel());
}

Routine CatRescue::EndLevel() {
  co_await Wait(2);
  // Checked after the wait, since the brick may have gone in those two seconds.
  if (fakeBrick) Destroy(fakeBrick.Get());
}

void RescueCatBehaviour::OnContact(const Contact&) {
  if (anim) anim->SetBool(AnimatorParams::kHit, true);
}

void RescueCatBehaviour::OnContactEnd(const Contact&) {
  if (anim) anim->SetBool(AnimatorParams::kHit, false);
}

void AnimController::PlayHit() { Audio::Post(Sounds::kBallHit, &Object()); }
void AnimController::PlayCat() { Audio::Post(Sounds::kPlayCatSqueals, &Object()); }
void AnimController::PlaySqueak() { Audio::Post(Sounds::kPlaySqueak, &Object()); }

}  // namespace br
