/*
 * Moves a ball between two states, held and in flight, told apart by isInPlay and the owner's
 * isPlaying. OnBegin finds the owner once through the manager's ball record, and the other methods
 * work from that result. OnAreaEnter settles what a loss costs and, through ResetBall, returns the
 * ball to the held state that OnFrame acts on.
 */
#include "two_player/ball_behaviour_mp.h"

#include <cmath>

#include "names/animator_params.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "two_player/paddles_mp.h"

namespace br {

void BallBehaviourMP::OnBegin() {
  rb = Get<Body>();
  ballCollider = Get<Collider>();
  GameManagerMP* gm = GameManagerMP::Instance.Get();
  BallStore* record = gm ? gm->BallRecordOf(&Object()) : nullptr;
  if (!record) {
    // A ball nobody registered has no owner to hold it, score for it or pay for it: it flies on.
    Log("Ball " + Object().Name() + " has no BallStore record; it has no owner");
    warned_ = true;
    return;
  }
  player = record->Paddle;
  player1BehaviourMP = player ? player->Get<Player1BehaviourMP>() : nullptr;
}

bool BallBehaviourMP::OwnerPlaying() const {
  Player1BehaviourMP* p = player1BehaviourMP.Get();
  return p && p->isPlaying;
}

// For a ball 0.2 high the offset is 1.5 * 0.2 = 0.3 above the paddle; for the top paddle 0.3 -
// 0.59 = -0.29 puts it below instead.
Vec2 BallBehaviourMP::HeldPosition() const {
  Vec2 paddle = player ? player->transform.Position() : transform().Position();
  float height = ballCollider ? ballCollider->Bounds().Size().y : 0.2f;
  float y = paddle.y + 1.5f * height;
  if (GameManagerMP::IsTop(player.Get())) y -= 0.59f;
  return {paddle.x, y};
}

void BallBehaviourMP::OnFrame() {
  // isInPlay is tested too, so that an extra ball released by a brick keeps flying while its owner
  // is not playing.
  if (player1BehaviourMP && !OwnerPlaying() && !isInPlay) transform().SetPosition(HeldPosition());
  ShowTrail(OwnerPlaying() && isInPlay);
  if (isGhost) {
    float p = Pulse(Time::Now());
    if (SpriteView* sprite = Get<SpriteView>()) sprite->SetColor({1 - p, 1 - p, 1 - p, 1});
  }
}

void BallBehaviourMP::OnStep() {
  if (!OwnerPlaying() || !isInPlay || !rb) return;
  KeepSpeedBand(*rb);
}

void BallBehaviourMP::OnContact(const Contact& c) {
  SoundBounce(c);
}

void BallBehaviourMP::OnAreaEnter(Collider& other) {
  if (!other.Object().HasTag(Tags::kBottom)) return;
  Audio::Post(Sounds::kPlayLoseBall, &Object());
  GameManagerMP* gm = GameManagerMP::Instance.Get();
  if (!gm) return;
  balls.clear();
  for (const BallStore& b : gm->selectedBalls)
    if (b.Paddle == player && player) balls.push_back(b);
  if (balls.size() >= 2) {
    // The record goes before the object, so the manager's list keeps no entry for a destroyed
    // ball.
    for (auto it = gm->selectedBalls.begin(); it != gm->selectedBalls.end(); ++it)
      if (it->Ball.Get() == &Object()) {
        gm->selectedBalls.erase(it);
        break;
      }
    Destroy(&Object());
    return;
  }
  isGhost = false;
  isSpiked = false;
  if (SpriteView* sprite = Get<SpriteView>()) sprite->SetColor(Color::White());
  Audio::SetState(SoundStates::kBallState, BallState::kRegular);
  PlayerStore* record = player ? gm->RecordNamed(player->Name()) : nullptr;
  if (!record) {
    // Without an owner there is nobody to charge and no paddle to go back to.
    Log("Lost ball " + Object().Name() + " has no owner with a PlayerStore; the loss is ignored");
    return;
  }
  // The score stops at zero: 1000 becomes 700, 200 becomes 0.
  record->Score = std::max(0, record->Score - 300);
  gm->UpdateScore(record->Player.Get(), record->Score);
  if (player1BehaviourMP && player1BehaviourMP->animator) player1BehaviourMP->animator->SetBool(AnimatorParams::kShrunk, false);
  ResetBall();
}

void BallBehaviourMP::ResetBall() {
  // Both flags must drop, since OnFrame puts the ball back on the paddle only when neither is set.
  isInPlay = false;
  if (Player1BehaviourMP* p = player1BehaviourMP.Get()) p->isPlaying = false;
  if (rb) rb->SetVelocity({0, 0});
}

}  // namespace br
