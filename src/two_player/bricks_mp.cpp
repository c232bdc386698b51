/*
 * Settles what a hit on a duel brick does and who is paid for it. A ball or projectile is traced
 * to its owner paddle through the manager's ball records; the brick's special effects run first,
 * then damage, look, breaking and score. A released bomb is a separate object that charges the
 * paddle it touches. The level raises an event when no brick is left under it, and the limit line
 * raises one when a brick reaches it.
 */
#include "two_player/bricks_mp.h"

#include "names/animator_params.h"
#include "names/layer_names.h"
#include "names/object_names.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "play/field_bounds.h"
#include "two_player/ball_behaviour_mp.h"
#include "two_player/game_manager_mp.h"
#include "two_player/paddles_mp.h"

namespace br {

// Each broken rule is reported through the callback and checking goes on, so one brick can report
// several. The sizes match the highest indexes used below: sprites[2] and collectibles[1].
void BrickPropertiesMP::Validate(const std::function<void(std::string_view, std::string_view)>& fail) const {
  if (sprites.size() < 3) fail("sprites", "a brick needs three damage stages (intact, damaged, nearly broken)");
  if (collectibles.size() < 2) fail("collectibles", "a brick needs two bonus looks ([1] is the bomb)");
  if (!explosion)
    fail("explosion", "a brick needs an explosion template");
  else if (!explosion->Get<Particles>())
    fail("explosion", "the explosion template needs a Particles component");
  if (isDouble && !ballPrefab) fail("ballPrefab", "a double brick needs a ball template");
  if (maxDamage < 1) fail("maxDamage", "must be at least 1");
}

void BrickPropertiesMP::OnContact(const Contact& c) {
  SceneObject& other = *c.other;
  bool isBall = other.HasTag(Tags::kBall);
  if (isBall || other.HasTag(Tags::kProjectiles)) {
    GameManagerMP* gm = GameManagerMP::Instance.Get();
    // A projectile goes through the same lookup. Without a record the brick still takes damage,
    // but nobody is paid and no extra ball is released.
    BallStore* record = gm ? gm->BallRecordOf(&other) : nullptr;
    SceneObject* owner = record ? record->Paddle.Get() : nullptr;
    if (isBall && !owner) Log("Ball " + other.Name() + " hit brick " + Object().Name() + " without a BallStore record");
    Player1BehaviourMP* paddle = owner ? owner->Get<Player1BehaviourMP>() : nullptr;
    BallBehaviourMP* ball = isBall ? other.Get<BallBehaviourMP>() : nullptr;

    // The hitter's own paddle shrinks, and stays so until a loss that sends its ball back clears
    // the flag.
    if (isShrink && paddle && paddle->animator) paddle->animator->SetBool(AnimatorParams::kShrunk, true);
    if (isDouble && isBall && owner) ReleaseBall(owner);
    if (dropBomb) ReleaseBomb();
    if (isGhost && ball) ball->isGhost = true;
    // A ball counts for its own damage value, a projectile always for 1.
    hitpoints += isBall ? (ball ? ball->damage : 1) : 1;
    if (isAddBricks) {
      ConvertBricks();
      Destroy(&Object());
    }
    // With maxDamage 3 and hits of 1, the first leaves 2 and shows sprites[1], the second leaves 1
    // and shows sprites[2], the third breaks the brick.
    if (SpriteView* view = Get<SpriteView>(); view && sprites.size() >= 3)
      view->SetSprite(maxDamage - hitpoints == 1 ? sprites[2] : sprites[1]);
    if (hitpoints >= maxDamage) {
      SpriteView* view = Get<SpriteView>();
      if (explosion) {
        // The template keeps the colour: later bursts start with the last broken brick's.
        if (Particles* burst = explosion->Get<Particles>(); burst && view) burst->startColor = view->color;
        Spawn(*explosion, other.transform.Position(), other.transform.Rotation());
      }
      Destroy(&Object());
      PlayerStore* scorer = gm && owner ? gm->RecordOf(owner) : nullptr;
      if (scorer) {
        scorer->Score += points;
        gm->UpdateScore(owner, scorer->Score);
        scorer->BrickCounter += 1;
        // Every second brick a paddle breaks calls AddBrick, then the count starts again.
        if (scorer->BrickCounter >= 2) {
          gm->AddBrick(scorer->Player.Get());
          scorer->BrickCounter = 0;
        }
      } else if (gm && owner) {
        Log("Paddle " + owner->Name() + " has no PlayerStore record; the brick's points go to nobody");
      }
    }
  }
  if (other.HasTag(Tags::kProjectiles)) Destroy(&other);
}

void BrickPropertiesMP::ReleaseBall(SceneObject* owner) {
  GameManagerMP* gm = GameManagerMP::Instance.Get();
  if (!gm || !ballPrefab) return;
  bool top = GameManagerMP::IsTop(owner);
  Vec2 at = transform().Position();
  SceneObject& extra = Spawn(*ballPrefab, Vec2{at.x, top ? at.y + 1 : at.y - 1}, 0);
  if (auto* clamp = extra.Get<ClampToScreen>()) clamp->mainCam = gm->mainCam;
  // Marked as in play at once, or OnFrame would pull it to the paddle whenever the owner is not
  // playing.
  if (auto* b = extra.Get<BallBehaviourMP>()) b->isInPlay = true;
  if (auto* body = extra.Get<Body>()) body->AddRelativeForce({0, top ? 200.f : -200.f});
  // This record ties the extra ball to its owner: its hits score for that paddle, and it counts
  // among the owner's balls when one is lost.
  gm->selectedBalls.push_back({owner, &extra});
}

void BrickPropertiesMP::ReleaseBomb() {
  GameManagerMP* gm = GameManagerMP::Instance.Get();
  if (!gm) return;
  SceneObject* parent = Object().ParentObject();
  // The side comes from the name of the brick's parent, not from who hit it.
  bool top = parent && parent->Name().find(NameParts::kTop) != std::string::npos;
  const Ref<SceneObject>& tmpl = top ? gm->collectibleTop : gm->collectible;
  if (!tmpl) return;
  Vec2 at = transform().Position();
  SceneObject& bomb = Spawn(*tmpl, Vec2{at.x, at.y + (top ? 1.f : -1.f)}, 0);
  if (auto* c = bomb.Get<CollectibleMP>()) c->isBomb = true;
  if (auto* view = bomb.Get<SpriteView>(); view && collectibles.size() > 1) view->SetSprite(collectibles[1]);
}

// Bricks within 0.8 turn red, pay nothing and take one more point of damage: with maxDamage 2 and
// one hit taken, 2 more are needed instead of 1.
void BrickPropertiesMP::ConvertBricks() {
  Audio::Post(Sounds::kPlayExplosion, &Object());
  for (Collider* hit : OverlapCircle(transform().Position(), 0.8f, LayerBit(LayerNumber(LayerNames::kBricks)))) {
    SceneObject& o = hit->Object();
    if (auto* view = o.Get<SpriteView>()) view->SetColor({1, 0, 0, 1});
    if (auto* props = o.Get<BrickPropertiesMP>()) {
      props->points = 0;
      props->maxDamage += 1;
    }
  }
}

// Bricks within 0.8 are destroyed directly, without passing through OnContact, so they add neither
// points nor to a BrickCounter.
void BrickPropertiesMP::Explode() {
  Audio::Post(Sounds::kPlayExplosion, &Object());
  for (Collider* hit : OverlapCircle(transform().Position(), 0.8f, LayerBit(LayerNumber(LayerNames::kBricks)))) {
    SceneObject& o = hit->Object();
    if (explosion) Spawn(*explosion, o.transform.Position(), o.transform.Rotation());
    Destroy(&o);
  }
}

// ---- Falling bomb -------------------------------------------------------------------------------

void CollectibleMP::OnBegin() {
  Audio::Post(Sounds::kCollectItem, &Object());
}

void CollectibleMP::OnAreaEnter(Collider& other) {
  // A bomb that gets past the paddle costs nothing.
  if (other.Object().HasTag(Tags::kBottom)) Destroy(&Object());
}

void CollectibleMP::OnContact(const Contact& c) {
  if (!c.other->HasTag(Tags::kPlayer)) return;
  Audio::Post(Sounds::kStopCollect, &Object());
  if (isBomb) {
    Audio::Post(Sounds::kPlayLoseBall, &Object());
    GameManagerMP* gm = GameManagerMP::Instance.Get();
    PlayerStore* record = gm ? gm->RecordNamed(c.other->Name()) : nullptr;
    if (record) {
      // 1200 becomes 700, 300 becomes 0.
      record->Score = std::max(0, record->Score - 500);
      gm->UpdateScore(record->Player.Get(), record->Score);
    } else if (gm) {
      Log("Paddle " + c.other->Name() + " has no PlayerStore record; the bomb costs nobody");
    }
  }
  Destroy(&Object());
}

// ---- Level and limit line -----------------------------------------------------------------------

void LevelMP::OnFrame() {
  // Whether any brick is left is all that counts: the first one found answers it.
  if (!levelMPCleared.HasSubscribers()) return;
  // The child count spares the search when the level is empty. Nothing remembers that the event
  // was raised, so it is raised again each frame while no brick is left and someone subscribes.
  if (Object().ChildCount() == 0 || !Object().FindInDescendants<BrickPropertiesMP>()) levelMPCleared.Raise(this);
}

void LevelMPLimit::OnAreaEnter(Collider& other) {
  if (!levelMPCollide.HasSubscribers() || !other.Object().HasTag(Tags::kBricks)) return;
  Audio::Post(Sounds::kPlayLoseBall, &Object());
  // The event carries the level the brick belongs to, found by walking up from the brick.
  levelMPCollide.Raise(other.Object().FindInAncestors<LevelMP>());
}

// ---- Right wall ---------------------------------------------------------------------------------

void WallBehaviourRightMP::OnContact(const Contact& c) {
  // An angle of 9 gets the downward push, 10 or more gets none.
  if (WallBehaviour::ReboundAngle(c.normal, c.otherVelocity) >= 10) return;
  if (Body* body = c.otherCollider ? c.otherCollider->AttachedBody() : c.other->Get<Body>()) body->AddForce({0, -100});
}

}  // namespace br
