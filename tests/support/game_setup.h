// Puts a running single-player game's figures where a test needs them, without playing there
// first: the game itself changes them only through the manager's operations.
#pragma once

#include "game/game_manager.h"

namespace br::test {

struct GameSetup {
  static void Lives(GameManager& gm, int lives) { gm.currentLives_ = lives; }
  static void Score(GameManager& gm, int score) { gm.score_ = score; }
  static void BallInstances(GameManager& gm, int balls) { gm.ballInstances_ = balls; }
  static void Playing(GameManager& gm, bool playing) { gm.isPlaying_ = playing; }
  static void Shooting(GameManager& gm, bool shooting) { gm.isShooting_ = shooting; }
};

}  // namespace br::test
