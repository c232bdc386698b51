// The game-over card's figures: the score of the game just ended, with the best score beside it,
// filled in as the card comes up.
#pragma once

#include "platform/scene.h"

namespace br {

class Label;

class FinalScores : public Behaviour {
 public:
  /// The game's score and the best score, five-digit as in the HUD.
  Ref<Label> score;
  Ref<Label> best;

  void OnActivate() override;
};

}  // namespace br
