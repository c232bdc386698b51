/*
 * Applies a falling bonus when the paddle touches it, then removes it; one that reaches the bottom
 * is removed without effect. Lives change through GameRules, while spiking acts on the balls
 * directly.
 */
#include "play/collectible.h"

#include "names/sounds.h"
#include "names/tags.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "play/ball_behaviour.h"
#include "play/game_rules.h"
#include "play/screen_shake.h"

namespace br {

void Collectible::OnBegin() { Audio::Post(Sounds::kCollectItem, &Object()); }

void Collectible::OnAreaEnter(Collider& other) {
  if (other.Object().HasTag(Tags::kBottom)) Destroy(&Object());
}

void Collectible::OnContact(const Contact& c) {
  // The gun kind has no branch below: the paddle's own contact handler reads isGun and arms the
  // guns.
  if (!c.other->HasTag(Tags::kPlayer)) return;
  Audio::Post(Sounds::kStopCollect, &Object());
  GameRules* game = GameRules::Instance.Get();
  if (isLife && game) {
    game->LifeBonusCaught();
    Log("Increased life!");
  }
  if (isBomb && game) {
    Audio::Post(Sounds::kPlayLoseBall, &Object());
    ShakeThePicture(Shakes::kBombCaught);
    game->BombCaught();
  }
  if (isSpike) {
    // Reaches only balls that exist now; one released later does not get the flag here.
    for (SceneObject* ball : FindAllWithTag(Tags::kBall))
      if (BallBehaviour* b = ball->Get<BallBehaviour>()) b->isSpiked = true;
    Audio::SetState(SoundStates::kBallState, BallState::kSuper);
  }
  Destroy(&Object());
}

}  // namespace br
