// One frame of the busiest level in play: three balls in flight, the guns firing and an explosion
// in the air, drawing off.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/runner.h"
#include "bench_support.h"
#include "busy_level.h"
#include "engine/core/engine.h"
#include "engine/core/services.h"
#include "game/game_manager.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "play/ball_behaviour.h"
#include "play/field_bounds.h"
#include "play/player_behaviour.h"

namespace br {
namespace {

struct Game : bench::ScratchEngine {
  Game() : ScratchEngine("br-bench-game") {}
  // A fresh busiest level with three balls in flight, guns on and one explosion.
  void Setup(int level) {
    bench::BusyLevel(*engine, level);
    Spawn(*FindTemplate("Explosion"), Vec2{0, 2}, 0);
    for (int i = 0; i < 5; ++i) engine->RunFrame(1.0 / 60);
  }
};

// Arguments: the level index (23, the densest brick level; 9, a fire level in full blaze).
void BusiestLevelFrame(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  Game game;
  game.Setup(level);
  int frames = 0;
  for (auto _ : state) {
    game.engine->RunFrame(1.0 / 60);
    if (++frames % 240 == 0) {
      // Keep the field busy: start over before the level empties.
      state.PauseTiming();
      game.Setup(level);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BusiestLevelFrame)->Arg(23)->Arg(9)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace br
