// One frame of a busy duel: both levels full, six balls in flight (three a side) and two bombs
// falling, drawing off.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_support.h"
#include "engine/core/engine.h"
#include "platform/physics.h"
#include "play/field_bounds.h"
#include "two_player/ball_behaviour_mp.h"
#include "two_player/game_manager_mp.h"
#include "two_player/paddles_mp.h"

namespace br {
namespace {

struct Duel : bench::ScratchEngine {
  Duel() : ScratchEngine("br-bench-duel") {}
  void Setup() {
    engine->LoadSceneNow("MultiPlayer");
    engine->RunFrame(1.0 / 60);
    GameManagerMP& gm = *GameManagerMP::Instance;
    for (int side = 0; side < 2; ++side) {
      SceneObject& paddle = *gm.Paddles[side];
      paddle.Get<Player1BehaviourMP>()->isPlaying = true;
      float dir = side == 0 ? 1.f : -1.f;
      for (int i = 0; i < 3; ++i) {
        SceneObject& b = Spawn(*gm.ballPrefab, Vec2{-1.5f + 1.5f * i, dir * -2.5f}, 0);
        b.Get<ClampToScreen>()->mainCam = gm.mainCam;
        b.Get<BallBehaviourMP>()->isInPlay = true;
        b.Get<Body>()->SetVelocity({-3.f + 3.f * i, dir * 6.f});
        gm.selectedBalls.push_back({&paddle, &b});
      }
    }
    Spawn(*gm.collectible, Vec2{1, -1.6f}, 0);
    Spawn(*gm.collectibleTop, Vec2{-1, 1.6f}, 0);
    for (int i = 0; i < 5; ++i) engine->RunFrame(1.0 / 60);
  }
};

void BusyDuelFrame(benchmark::State& state) {
  Duel duel;
  duel.Setup();
  int frames = 0;
  for (auto _ : state) {
    duel.engine->RunFrame(1.0 / 60);
    if (++frames % 120 == 0) {
      // Start over while both levels are still full and the bombs still falling.
      state.PauseTiming();
      duel.Setup();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BusyDuelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace br
