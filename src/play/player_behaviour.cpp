#include "play/player_behaviour.h"

#include <algorithm>
#include <cmath>

#include "names/object_names.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/time.h"
#include "play/ball_behaviour.h"
#include "play/collectible.h"
#include "play/field_bounds.h"
#include "play/game_rules.h"

namespace br {

Ref<PlayerBehaviour> PlayerBehaviour::Instance;

void PlayerBehaviour::OnCreate() {
  animator = Get<Animator>();
  // A second paddle removes itself and leaves Instance on the first.
  if (Instance && Instance.Get() != this) {
    Destroy(&Object());
    return;
  }
  Instance = this;
}

// The paddle subscribes no handler of its own: the set is there for whoever reads it.
void PlayerBehaviour::OnActivate() { controls.Enable(); }
void PlayerBehaviour::OnDeactivate() { controls.Disable(); }

void PlayerBehaviour::OnContact(const Contact& c) {
  SceneObject& other = *c.other;
  GameRules* game = GameRules::Instance.Get();
  if (other.HasTag(Tags::kCollectible)) {
    Audio::Post(Sounds::kPlayGainBonus, &Object());
    Collectible* bonus = other.Get<Collectible>();
    if (bonus && bonus->isGun) ArmGuns();
  }
  selectedBall = &other;
  if (!other.HasTag(Tags::kBall)) return;
  BallBehaviour* ball = other.Get<BallBehaviour>();
  Body* body = other.Get<Body>();
  if (!ball || !body) return;
  if (ball->isSticky && game && !game->isShooting()) {
    body->SetVelocity({0, 0});
    game->BallHeld();
    ball->isInPlay = false;
    return;
  }
  if (!ball->isInPlay || c.points.empty()) return;
  squash_ = 1;
  float px = c.points.front().x;
  float centre = c.collider ? c.collider->Bounds().Center().x : transform().Position().x;
  thrust = body->Velocity().Length();
  float fx = 300 * std::fabs(centre - px);
  if (px < centre) fx = -fx;
  body->AddForce({fx, thrust});
}

void PlayerBehaviour::OnFrame() {
  GameRules* game = GameRules::Instance.Get();
  bool playing = game && game->IsPlaying();
  if (playing && !wasPlaying_) squash_ = 1;  // the launch
  wasPlaying_ = playing;
  squash_ = std::max(0.f, squash_ - Time::Delta() / 0.16f);
  if (SpriteView* sprite = Get<SpriteView>()) {
    // Flattened and widened at the push, springing back over a sixth of a second.
    float k = squash_ * squash_;
    sprite->drawScale = {1 + 0.08f * k, 1 - 0.22f * k};
  }
}

// A ball launched straight up from a paddle held against a side wall comes straight back down onto
// the paddle's centre; the paddle cannot get past it on the wall side, so every hit it can give
// pushes the ball wallward or straight up, and up and down it goes for good. Launched from there,
// the ball leans away from the wall and comes back into the field.
float PlayerBehaviour::LaunchLean() const {
  constexpr float kHeld = 0.01f;  // a paddle pushed at the wall sits where its clamp holds it
  const ClampToScreen* clamp = Get<ClampToScreen>();
  if (!clamp) return 0;
  float reach = clamp->screenBounds.x - clamp->objectWidth;
  float x = transform().Position().x;
  if (reach <= 0 || std::fabs(x) < reach - kHeld) return 0;
  return x > 0 ? -wallLaunchLean : wallLaunchLean;
}

void PaddleMotor(SceneObject& paddle, bool running) {
  Audio::Post(running ? Sounds::kMovePaddle : Sounds::kStopPaddle, &paddle);
}

void PlayerBehaviour::StartMotor() {
  PaddleMotor(Object(), true);
}

void PlayerBehaviour::StopMotor() {
  PaddleMotor(Object(), false);
}

void PlayerBehaviour::ResizeBounds() {
  if (ClampToScreen* clamp = Get<ClampToScreen>()) clamp->FitToSprite();
}

void PlayerBehaviour::ArmGuns() {
  for (const char* gun : {ChildNames::kGunLeft, ChildNames::kGunRight})
    if (SceneObject* g = Object().FindChild(gun)) g->SetActive(true);
  if (GameRules* game = GameRules::Instance.Get()) game->GunsArmed();
  CallRepeating("Shoot", 0, 0.2f);
}

void PlayerBehaviour::Shoot() {
  Audio::Post(Sounds::kFireGun, &Object());
  GameRules* game = GameRules::Instance.Get();
  SceneObject* gun = Object().FindChild(ChildNames::kGunLeft);
  if (!game || !game->Bullet || !gun) return;
  Vec2 at = gun->transform.Position();
  SceneObject& shot = Spawn(*game->Bullet, Vec2{at.x, at.y + 1}, 0);
  if (Body* body = shot.Get<Body>()) body->AddForce({0, 300});
}

void Bullet::OnContact(const Contact& c) {
  const SceneObject& other = *c.other;
  if (other.HasTag(Tags::kTop) || other.HasTag(Tags::kPropeller)) {
    Destroy(&Object());
  } else if (other.HasTag(Tags::kBricks)) {
    // The projectile's sound is a nicety; nothing may stop the hit because of it.
    try {
      Audio::SetSwitch(SoundSwitches::kMaterial, Material::kBrick, &Object());
      Audio::Post(Sounds::kBallHit, &Object());
    } catch (...) {
    }
  }
}

}  // namespace br
