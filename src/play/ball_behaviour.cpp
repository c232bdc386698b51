#include "play/ball_behaviour.h"

#include <algorithm>
#include <cmath>

#include "game/game_manager.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace br {

void BallBehaviour::OnBegin() {
  rb = Get<Body>();
  collider = Get<Collider>();
}

Vec2 BallBehaviour::HeldPosition() const {
  Vec2 paddle = player ? player->transform.Position() : transform().Position();
  float height = collider ? collider->Bounds().Size().y : 0.2f;
  return {paddle.x, paddle.y + 1.5f * height};
}

void BallBehaviour::OnFrame() {
  GameManager* gm = GameManager::Instance.Get();
  if (gm && !gm->IsPlaying() && !isInPlay) transform().SetPosition(HeldPosition());
  ShowTrail(gm && gm->IsPlaying() && isInPlay);
  // The ring of spikes (when the ball has one) is out while it is spiked.
  if (SceneObject* spikes = Object().FindChild("Spikes"); spikes && spikes->ActiveSelf() != isSpiked)
    spikes->SetActive(isSpiked);
  if (!isSpiked && !isGhost) return;
  SpriteView* sprite = Get<SpriteView>();
  if (!sprite) return;
  float p = Pulse(Time::Now());
  if (isSpiked) sprite->SetColor({1, 1 - p, 1 - p, 1});
  if (isGhost) sprite->SetColor({1 - p, 1 - p, 1 - p, 1});
}

void BallBehaviour::OnStep() {
  GameManager* gm = GameManager::Instance.Get();
  if (!gm || !gm->IsPlaying() || !isInPlay || !rb) return;
  KeepSpeedBand(*rb);
}

void BallBehaviour::OnContact(const Contact& c) {
  SoundBounce(c);
}

void BallBehaviour::OnAreaEnter(Collider& other) {
  if (!other.Object().HasTag("Bottom")) return;
  Audio::Post("Play_Lose_Ball", &Object());
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  if (gm->BallInstances() < 2) {  // the last ball counted
    gm->CancelGuns();
    isGhost = false;
    isSpiked = false;
    if (SpriteView* sprite = Get<SpriteView>()) sprite->SetColor(Color::White());
    Audio::SetState("Ball_State", "Regular");
    gm->LastBallLost();
    ResetBall();
  } else {
    Destroy(&Object());
    gm->ExtraBallLost();
  }
}

void BallBehaviour::ResetBall() {
  isInPlay = false;
  if (GameManager* gm = GameManager::Instance.Get()) gm->BallHeld();
  if (rb) rb->SetVelocity({0, 0});
}

}  // namespace br
