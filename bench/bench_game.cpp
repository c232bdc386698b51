// One frame of the busiest level in play: three balls in flight, the guns firing and an explosion
// in the air, drawing off.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <filesystem>

#include "app/runner.h"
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

struct Game {
  Game() {
    dataDir = (std::filesystem::temp_directory_path() / "br-bench-game").string();
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    engine = bench::HeadlessEngine(dataDir);
  }
  ~Game() {
    engine.reset();
    std::filesystem::remove_all(dataDir);
  }
  // A fresh busiest level with three balls in flight, guns on and one explosion.
  void Setup(int level) {
    Prefs::SetInt("StartLvl", level);
    Prefs::SetInt("Instructions", 1);
    engine->LoadSceneNow("GameScene");
    engine->RunFrame(1.0 / 60);
    GameManager& gm = *GameManager::Instance;
    SceneObject& first = *FindWithTag("Ball");
    for (int i = 0; i < 2; ++i) {
      SceneObject& b = Spawn(first, Vec2{-1.0f + i * 2.0f, -1}, 0);
      b.Get<ClampToScreen>()->mainCam = gm.mainCam;
      gm.BallInstances++;
    }
    gm.IsPlaying = true;
    float vx = -3;
    for (SceneObject* b : FindAllWithTag("Ball")) {
      b->Get<BallBehaviour>()->isInPlay = true;
      b->Get<Body>()->SetVelocity({vx, 6});
      vx += 3;
    }
    for (const char* gun : {"Gun Left", "Gun Right"}) gm.Paddle->FindChild(gun)->SetActive(true);
    gm.isShooting = true;
    PlayerBehaviour::Instance->CallRepeating("Shoot", 0, 0.2f);
    Spawn(*FindTemplate("Explosion"), Vec2{0, 2}, 0);
    for (int i = 0; i < 5; ++i) engine->RunFrame(1.0 / 60);
  }
  std::string dataDir;
  std::unique_ptr<Engine> engine;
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
