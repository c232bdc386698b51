// A single-player level made as busy as play gets, for the benchmarks of a whole frame.
#pragma once

#include "engine/core/engine.h"
#include "game/game_manager.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "play/ball_behaviour.h"
#include "play/field_bounds.h"
#include "play/player_behaviour.h"

namespace br::bench {

/// Loads "GameScene" at `level` with the instructions off, puts three balls in flight (the first
/// and two copies, spread sideways, rising at 6 units/s; each spiked and sticky when asked) and
/// arms the guns, firing every 0.2 s.
inline GameManager& BusyLevel(Engine& engine, int level, bool spikedAndSticky = false) {
  Prefs::SetInt("StartLvl", level);
  Prefs::SetInt("Instructions", 1);
  engine.LoadSceneNow("GameScene");
  engine.RunFrame(1.0 / 60);
  GameManager& gm = *GameManager::Instance;
  SceneObject& first = *FindWithTag("Ball");
  for (int i = 0; i < 2; ++i) {
    SceneObject& b = Spawn(first, Vec2{-1.0f + i * 2.0f, -1}, 0);
    b.Get<ClampToScreen>()->mainCam = gm.mainCam;
    gm.ExtraBallReleased();
  }
  gm.BallsLaunched();
  float vx = -3;
  for (SceneObject* b : FindAllWithTag("Ball")) {
    BallBehaviour& ball = *b->Get<BallBehaviour>();
    ball.isInPlay = true;
    if (spikedAndSticky) ball.isSpiked = ball.isSticky = true;
    b->Get<Body>()->SetVelocity({vx, 6});
    vx += 3;
  }
  for (const char* gun : {"Gun Left", "Gun Right"}) gm.Paddle->FindChild(gun)->SetActive(true);
  gm.GunsArmed();
  PlayerBehaviour::Instance->CallRepeating("Shoot", 0, 0.2f);
  return gm;
}

}  // namespace br::bench
