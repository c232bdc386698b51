#include "play/collectible.h"

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "play/ball_behaviour.h"
#include "play/game_rules.h"

namespace br {

void Collectible::OnBegin() { Audio::Post("Collect_Item", &Object()); }

void Collectible::OnAreaEnter(Collider& other) {
  if (other.Object().HasTag("Bottom")) Destroy(&Object());
}

void Collectible::OnContact(const Contact& c) {
  if (!c.other->HasTag("Player")) return;
  Audio::Post("Stop_Collect", &Object());
  GameRules* game = GameRules::Instance.Get();
  if (isLife && game) {
    game->LifeBonusCaught();
    Log("Increased life!");
  }
  if (isBomb && game) {
    Audio::Post("Play_Lose_Ball", &Object());
    game->BombCaught();
  }
  if (isSpike) {
    for (SceneObject* ball : FindAllWithTag("Ball"))
      if (BallBehaviour* b = ball->Get<BallBehaviour>()) b->isSpiked = true;
    Audio::SetState("Ball_State", "Super");
  }
  Destroy(&Object());
}

}  // namespace br
