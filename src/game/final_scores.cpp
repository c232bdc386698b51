#include "game/final_scores.h"

#include "game/game_manager.h"
#include "game/records.h"
#include "platform/ui.h"

namespace br {

void FinalScores::OnActivate() {
  // The card comes up once the game has ended, and so once its score has been weighed against
  // the best: the best already counts this game.
  const GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  if (score) score->SetText(FormatScore(gm->Score()));
  if (best) best->SetText(FormatScore(gm->highScore));
}

}  // namespace br
