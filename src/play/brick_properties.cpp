/*
 * Turns hits by balls and projectiles into damage, bonuses, extra balls and blasts. A contact
 * first applies the brick's effects, then adds the damage and changes the sprite, and at the
 * damage limit it bursts, destroys the brick and scores. Blasts remove neighbours directly through
 * BlastAt, past the damage count, and raise an event instead. Score, ball count and the bonus
 * template come from the shared GameRules instance; without one, no bonus or ball is released.
 */
#include "play/brick_properties.h"

#include "names/animator_params.h"
#include "names/layer_names.h"
#include "names/object_names.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/render.h"
#include "play/ball_behaviour.h"
#include "play/collectible.h"
#include "play/field_bounds.h"
#include "play/game_rules.h"
#include "play/player_behaviour.h"
#include "play/screen_shake.h"

namespace br {

namespace {
// The burst template takes the colour of the brick it is spawned for (its pieces and sparks).
void TintBurst(SceneObject& burst, Color color) {
  if (Particles* p = burst.Get<Particles>()) p->startColor = color;
  // Descendants opt in by takesBrickColor and keep their own alpha, so a faded part stays faded.
  for (Particles* p : burst.FindAllInDescendants<Particles>(true))
    if (p->takesBrickColor) p->startColor = {color.r, color.g, color.b, p->startColor.a};
}
}  // namespace

void BrickProperties::Validate(const std::function<void(std::string_view, std::string_view)>& fail) const {
  if (sprites.size() < 3) fail("sprites", "a brick needs three damage stages (intact, damaged, nearly broken)");
  if (collectibles.size() < 4) fail("collectibles", "a brick needs four bonus looks (life, bomb, gun, spike)");
  if (!explosion) fail("explosion", "a brick needs an explosion template");
  else if (!explosion->Get<Particles>()) fail("explosion", "the explosion template needs a Particles component");
  // The ball template is demanded only of bricks that release balls; ReleaseBall does nothing
  // without it.
  if ((isDouble || dropGhost) && !ballPrefab) fail("ballPrefab", "a brick that releases balls needs a ball template");
}

void AddBrickChecks(Registry& registry) {
  registry.AddObjectCheck([](const SceneObject& obj, const auto& fail) {
    if (!obj.HasTag(Tags::kBricks) || obj.Get<BrickProperties>()) return;
    // The duel's bricks carry their own kind (checked by the duel's manager).
    for (const auto& c : obj.Components())
      if (c->TypeName() == "BrickPropertiesMP") return;
    fail("", "an object tagged \"Bricks\" needs BrickProperties");
  });
}

// The effects and drops run on every accepted hit, not just the breaking one, so a brick with
// maxDamage 3 and dropLife can release up to three bonuses.
void BrickProperties::OnContact(const Contact& c) {
  SceneObject& other = *c.other;
  bool isBall = other.HasTag(Tags::kBall);
  if (!isBall && !other.HasTag(Tags::kProjectiles)) return;
  BallBehaviour* ball = isBall ? other.Get<BallBehaviour>() : nullptr;
  GameRules* game = GameRules::Instance.Get();

  if (ball && isSticky) ball->isSticky = true;
  if (ball && isEntry) Teleport(other);
  // Runs before this hit's damage is counted, so points the blast adds are already in the score if
  // the brick breaks below and refreshes the label.
  if (ball && ball->isSpiked && Object().Name() != BrickNames::kNoSpikedBlast) ExplodeSpiked();
  PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get();
  if (isShrink && paddle && paddle->animator) paddle->animator->SetBool(AnimatorParams::kShrunk, true);
  if (isExpand && paddle && paddle->animator) paddle->animator->SetBool(AnimatorParams::kShrunk, false);
  if (dropGun) ReleaseBonus(BonusKind::Gun);
  if (dropLife) ReleaseBonus(BonusKind::Life);
  if (dropBomb) ReleaseBonus(BonusKind::Bomb);
  if (dropSpike) ReleaseBonus(BonusKind::Spike);
  if (dropRandom) {
    static constexpr BonusKind kDraw[] = {BonusKind::Life, BonusKind::Bomb, BonusKind::Gun, BonusKind::Spike};
    // The bounds go with the four entries of kDraw; change both together.
    ReleaseBonus(kDraw[Random::Fresh().Range(0, 4)]);
  }
  if (dropGhost) ReleaseBall(true);

  // A projectile counts as 1. With maxDamage 3, the first such hit leaves 2 and shows sprites[1],
  // the second leaves 1 and shows sprites[2]; a ball with damage 2 goes straight to sprites[2].
  hitpoints += ball ? ball->damage : 1;
  if (SpriteView* view = Get<SpriteView>(); view && sprites.size() >= 3)
    view->SetSprite(maxDamage - hitpoints == 1 ? sprites[2] : sprites[1]);
  if (isDouble) ReleaseBall(false);

  if (hitpoints >= maxDamage) {
    if (explosion) {
      SpriteView* view = Get<SpriteView>();
      // The template keeps the colour: later copies (blasts included) start with the last broken brick's.
      if (view) TintBurst(*explosion, view->color);
      SceneObject& fx = Spawn(*explosion, other.transform.Position(), other.transform.Rotation());
      if (isBomb)
        for (Particles* p : fx.FindAllInDescendants<Particles>(true)) p->Amplify(2.0f);
    }
    // The code below still uses this object, so it relies on Destroy not removing it at once.
    Destroy(&Object());
    // Breaking an ordinary brick takes away stickiness the ball picked up earlier; a hit that
    // leaves the brick standing does not.
    if (ball && !isSticky) ball->isSticky = false;
    if (isBomb) Explode();
    if (game) {
      game->AddScore(points);
      game->UpdateScore();
    }
  }
  if (other.HasTag(Tags::kProjectiles)) Destroy(&other);
}

// Puts the ball 0.3 above the exit, and the push adds to the velocity it already has. The loop
// does not stop at the first exit: with several, the last one found decides the position.
void BrickProperties::Teleport(SceneObject& ball) {
  Body* body = ball.Get<Body>();
  for (SceneObject* brick : FindAllWithTag(Tags::kBricks)) {
    BrickProperties* props = brick->Get<BrickProperties>();
    if (!props || !props->isExit) continue;
    Vec2 exit = brick->transform.Position();
    ball.transform.SetPosition({exit.x, exit.y + 0.3f});
    if (body) body->AddForce({-20, 20});
  }
}

void BrickProperties::BlastAt(SceneObject& target) {
  // Must be read before the Destroy below, which would mark the target; it keeps blasted from
  // being raised twice for one brick.
  bool first = !target.IsDestroying();  // two blasts of one frame may reach the same brick
  if (explosion) {
    // A blast breaks harder than a ball: more pieces, flung further, in the blasted brick's colour.
    if (SpriteView* view = target.Get<SpriteView>()) TintBurst(*explosion, view->color);
    SceneObject& fx = Spawn(*explosion, target.transform.Position(), target.transform.Rotation());
    for (Particles* p : fx.FindAllInDescendants<Particles>(true)) p->Amplify(1.6f);
  }
  Destroy(&target);
  if (BrickProperties* props = target.Get<BrickProperties>(); props && first) props->blasted.Raise();
}

// The score uses this brick's points, not those of the bricks hit: three colliders in range at 100
// points add 300.
void BrickProperties::ExplodeSpiked() {
  Audio::Post(Sounds::kPlayExplosion, &Object());
  ShakeThePicture(Shakes::kSpikedBlast);
  GameRules* game = GameRules::Instance.Get();
  for (Collider* hit : OverlapCircle(transform().Position(), 0.5f, LayerBit(LayerNumber(LayerNames::kBricks)))) {
    BlastAt(hit->Object());
    if (game) game->AddScore(points);  // the label catches up at the next UpdateScore
  }
}

// BlastAt does not call Explode on its targets, so a bomb brick caught in this blast sets off no
// further blast from here.
void BrickProperties::Explode() {
  Audio::Post(Sounds::kPlayExplosion, &Object());
  ShakeThePicture(Shakes::kBombBlast);
  for (Collider* hit : OverlapCircle(transform().Position(), 0.8f, LayerBit(LayerNumber(LayerNames::kBricks)))) BlastAt(hit->Object());
}

// The index follows the order of collectibles (life, bomb, gun, spike), so reordering that list
// would give bonuses the wrong look. A missing sprite leaves the template's own.
void BrickProperties::ReleaseBonus(BonusKind kind) {
  GameRules* game = GameRules::Instance.Get();
  if (!game || !game->collectible) return;
  Vec2 at = transform().Position();
  SceneObject& bonus = Spawn(*game->collectible, Vec2{at.x, at.y - 1.0f}, 0);
  int index = 0;
  if (Collectible* c = bonus.Get<Collectible>()) {
    switch (kind) {
      case BonusKind::Life: c->isLife = true, index = 0; break;
      case BonusKind::Bomb: c->isBomb = true, index = 1; break;
      case BonusKind::Gun: c->isGun = true, index = 2; break;
      case BonusKind::Spike: c->isSpike = true, index = 3; break;
    }
  }
  if (SpriteView* view = bonus.Get<SpriteView>(); view && index < static_cast<int>(collectibles.size()))
    view->SetSprite(collectibles[index]);
}

// Refuses while more than one ball is counted. A brick with both dropGhost and isDouble tries the
// ghost first, and once that is counted as the second ball, the plain one is refused.
void BrickProperties::ReleaseBall(bool ghost) {
  GameRules* game = GameRules::Instance.Get();
  if (!game || game->BallInstances() > 1 || !ballPrefab) return;
  game->ExtraBallReleased();
  Vec2 at = transform().Position();
  SceneObject& extra = Spawn(*ballPrefab, Vec2{at.x, at.y - 1.0f}, 0);
  BallBehaviour* b = extra.Get<BallBehaviour>();
  if (b) b->player = game->Paddle;
  if (ClampToScreen* clamp = extra.Get<ClampToScreen>()) clamp->mainCam = game->mainCam;
  // The paddle only returns a ball marked as in play, and bounces are silent without the mark.
  if (b) b->isInPlay = true;
  if (Body* body = extra.Get<Body>()) body->AddRelativeForce({0, -200});
  if (b && ghost) b->isGhost = true;
}

// Only the sound is played; the brick is not removed here.
void DroppedBrick::OnAreaEnter(Collider& other) {
  if (other.Object().HasTag(Tags::kBottom)) Audio::Post(Sounds::kPlayLoseBall, &Object());
}

}  // namespace br
