/*
 * Decides how a crusher level ends for its cat: pressed under the block, or freed. Area entries
 * and a check on every step both lead to one landing routine, which shakes the picture, plays the
 * sounds and raises the event with the level. The freeing paths destroy the waiting cat, count a
 * rescue and spawn a falling cat in its place. The two that also remove the crusher cancel the
 * level's "MoveCrush" calls first.
 */
#include "hazards/crusher.h"

#include "hazards/rescue_report.h"
#include "names/animator_params.h"
#include "names/object_names.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "play/brick_properties.h"
#include "play/screen_shake.h"

namespace br {

namespace {

// The burst takes the colour of what blew up; the template keeps it for later copies.
void TintBurst(SceneObject& burstTemplate, const SceneObject& source) {
  Particles* burst = burstTemplate.Get<Particles>();
  SpriteView* view = source.Get<SpriteView>();
  if (burst && view) burst->startColor = view->color;
}

}  // namespace

void Crusher::OnBegin() {
  Level* level = Object().FindInAncestors<Level>();
  if (!level) return;
  girder_ = level->Object().FindChild(ChildNames::kPlatform);
  hadGirder_ = static_cast<bool>(girder_);
  level->levelCleared.Subscribe(this, &Crusher::LevelCleared);
}

void Crusher::OnAreaEnter(Collider& other) {
  SceneObject& obj = other.Object();
  if (obj.HasTag(Tags::kCat)) {
    if (Animator* anim = obj.Get<Animator>()) anim->SetBool(AnimatorParams::kSquish, true);
    pressed_ = &obj;
    // With the girder still whole the cat is only squeezed; OnStep takes over from here through
    // pressed_.
    if (GirderGone()) Land(obj);
    return;
  }
  if (obj.HasTag(Tags::kBricks)) Land(obj);
}

// The girder may break under a cat the crusher already presses.
void Crusher::OnStep() {
  // This stays true on later steps as long as the cat exists, so it relies on Land to ignore
  // repeated landings on the cat.
  if (pressed_ && !pressed_->IsDestroying() && GirderGone()) Land(*pressed_);
}

// An empty reference alone proves nothing, as a level without the child gives one too; hadGirder_
// tells a broken girder from one that never existed.
bool Crusher::GirderGone() const { return hadGirder_ && (!girder_ || girder_->IsDestroying()); }

// A landing on the cat passes once, but each brick that enters shakes, sounds and raises again.
// Two bricks and then the cat give three raises and one lost cat.
void Crusher::Land(SceneObject& on) {
  bool onCat = on.HasTag(Tags::kCat);
  if (onCat && landedOnCat_) return;
  landedOnCat_ = landedOnCat_ || onCat;
  ShakeThePicture(Shakes::kCrusherLanding);
  Audio::Post(Sounds::kStopCrusher, &Object());
  Audio::Post(Sounds::kPlayCatSqueals, &Object());
  Audio::Post(Sounds::kTryAgain, &Object());
  // Without a subscriber nothing is counted, so counted_ stays false and LevelCleared can still
  // free the cat.
  if (!LevelCrush.HasSubscribers()) return;
  if (!counted_) CountCatLost(on);
  counted_ = true;
  LevelCrush.Raise(on.FindInAncestors<Level>());
}

void Crusher::LevelCleared(Level* level) {
  if (!level || level->catSaved || counted_) return;
  SceneObject* cat = level->Object().FindChild(ChildNames::kCat);
  if (!cat) return;
  Vec2 at = cat->transform.Position();
  CountCatRescued(*cat);
  Destroy(cat);  // it goes with its level in any case; the falling cat takes its place
  if (fallingCatPrefab) Spawn(*fallingCatPrefab, at, 0);
}

void CrusherCogs::OnBegin() {
  cog1 = Object().FindChild(ChildNames::kCogRight);
  cog2 = Object().FindChild(ChildNames::kCog1);
  SceneObject* p = Object().FindChild(ChildNames::kPlatform);
  platform = p ? p->Get<Body>() : nullptr;
  // The falling cat will appear where the cat stood at the start, wherever it is when the cogs
  // break.
  if (cat) catPosition = cat->transform.Position();
}

void CrusherCogs::OnFrame() {
  // One remaining cog holds everything back; a cog child not found in OnBegin counts as gone.
  if (cog1 || cog2 || crusherGone) return;
  if (Level* level = Get<Level>()) level->CancelCalls("MoveCrush");
  if (platform) {
    platform->SetType(BodyType::Dynamic);
    if (BrickProperties* props = platform->Object().FindInAncestors<BrickProperties>()) props->maxDamage = 1;
  }
  // A cat already set free in this frame (its level cleared) goes once.
  if (cat && !cat->IsDestroying()) {
    Destroy(cat.Get());
    // The emptied reference keeps a rerun of this sequence from counting the same cat twice.
    cat.Reset();
    CountCatRescued(Object());
    if (fallingCatPrefab) Spawn(*fallingCatPrefab, catPosition, 0);
  }
  SceneObject* crusher = Object().FindChild(ChildNames::kCrusher);
  if (!crusher) return;  // without a crusher the sequence would rerun every frame; see the level data
  Audio::Post(Sounds::kStopCrusher, &Object());
  Audio::SetParameter(SoundParameters::kTimerSpeed, 1.5f);
  if (explosion) {
    // The tint goes into the template, so it must come before the spawn for this copy to show it.
    TintBurst(*explosion, *crusher);
    Spawn(*explosion, transform().Position(), transform().Rotation());
  }
  Destroy(crusher);
  crusherGone = true;
}

void RemoveCrusher::OnBegin() {
  brick = Get<BrickProperties>();
  if (brick) brick->blasted.Subscribe(this, &RemoveCrusher::Blasted);
}

void RemoveCrusher::OnContact(const Contact& c) {
  if (!c.other->HasTag(Tags::kBall)) return;
  // hitpoints rises towards maxDamage: with maxDamage 3, a hit that leaves it at 2 returns here
  // and one that leaves it at 3 releases.
  if (!brick || brick->hitpoints < brick->maxDamage) return;
  Release(c.other->transform.Position());
}

void RemoveCrusher::Blasted() { Release(transform().Position()); }

// The cat guards the whole release: with none waiting beside the brick, the crusher stays as well.
void RemoveCrusher::Release(Vec2 burstAt) {
  SceneObject* parent = Object().ParentObject();
  if (!parent) return;
  SceneObject* cat = parent->FindChild(ChildNames::kCat);
  // Two contacts of one frame both see the broken brick; the cat goes once.
  if (!cat || cat->IsDestroying()) return;
  Vec2 at = cat->transform.Position();
  Destroy(cat);
  CountCatRescued(Object());
  if (fallingCatPrefab) Spawn(*fallingCatPrefab, at, 0);
  if (Level* level = Object().FindInAncestors<Level>()) level->CancelCalls("MoveCrush");
  SceneObject* crusher = parent->FindChild(ChildNames::kCrusher);
  if (!crusher) return;
  if (explosion) {
    TintBurst(*explosion, Object());
    Spawn(*explosion, burstAt, 0);
  }
  Destroy(crusher);
}

}  // namespace br
