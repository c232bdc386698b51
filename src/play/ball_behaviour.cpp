/*
 * Holds a ball above the paddle until play starts, passes its moving body to the speed check each
 * physics step, and handles its fall into the bottom area. The isInPlay flag separates held from
 * flying, and OnBegin must run first to fetch the body and collider.
 */
#include "play/ball_behaviour.h"

#include <algorithm>
#include <cmath>

#include "names/object_names.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/time.h"
#include "play/game_rules.h"

namespace br {

void BallBehaviour::OnBegin() {
  rb = Get<Body>();
  collider = Get<Collider>();
}

// Centres the ball 1.5 ball heights above the paddle's position; without a collider the height
// counts as 0.2, giving 0.3 world units.
Vec2 BallBehaviour::HeldPosition() const {
  Vec2 paddle = player ? player->transform.Position() : transform().Position();
  float height = collider ? collider->Bounds().Size().y : 0.2f;
  return {paddle.x, paddle.y + 1.5f * height};
}

void BallBehaviour::OnFrame() {
  GameRules* game = GameRules::Instance.Get();
  if (game && !game->IsPlaying() && !isInPlay) transform().SetPosition(HeldPosition());
  ShowTrail(game && game->IsPlaying() && isInPlay);
  // The ring of spikes (when the ball has one) is out while it is spiked.
  if (SceneObject* spikes = Object().FindChild(ChildNames::kSpikes); spikes && spikes->ActiveSelf() != isSpiked)
    spikes->SetActive(isSpiked);
  if (!isSpiked && !isGhost) return;
  SpriteView* sprite = Get<SpriteView>();
  if (!sprite) return;
  float p = Pulse(Time::Now());
  if (isSpiked) sprite->SetColor({1, 1 - p, 1 - p, 1});
  // Runs after the spiked tint, so grey wins when both flags are set.
  if (isGhost) sprite->SetColor({1 - p, 1 - p, 1 - p, 1});
}

void BallBehaviour::OnStep() {
  GameRules* game = GameRules::Instance.Get();
  if (!game || !game->IsPlaying() || !isInPlay || !rb) return;
  KeepSpeedBand(*rb);
}

void BallBehaviour::OnContact(const Contact& c) {
  SoundBounce(c);
}

void BallBehaviour::OnAreaEnter(Collider& other) {
  if (!other.Object().HasTag(Tags::kBottom)) return;
  Audio::Post(Sounds::kPlayLoseBall, &Object());
  GameRules* game = GameRules::Instance.Get();
  if (!game) return;
  // The count still includes this ball: at 1 it is reset and reused, at 2 it is destroyed.
  if (game->BallInstances() < 2) {  // the last ball counted
    game->CancelGuns();
    isGhost = false;
    isSpiked = false;
    // OnFrame stops tinting once both flags are off, so the last pulse colour would otherwise
    // stay.
    if (SpriteView* sprite = Get<SpriteView>()) sprite->SetColor(Color::White());
    Audio::SetState(SoundStates::kBallState, BallState::kRegular);
    game->LastBallLost();
    ResetBall();
  } else {
    Destroy(&Object());
    game->ExtraBallLost();
  }
}

void BallBehaviour::ResetBall() {
  // Lets OnFrame put the ball back over the paddle once the game is not playing.
  isInPlay = false;
  if (GameRules* game = GameRules::Instance.Get()) game->BallHeld();
  if (rb) rb->SetVelocity({0, 0});
}

}  // namespace br
