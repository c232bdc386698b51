// Ten simulated minutes of the built-in player on one level, as `--headless --autoplay --level N
// --seed 5 --frames 36000` plays them: the same systems, the panels, the game overs and the scene
// loads they bring, drawing off. What a soak run or a long headless check spends per frame.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/autoplay.h"
#include "bench_support.h"
#include "engine/core/engine.h"
#include "engine/core/services.h"
#include "platform/random.h"

namespace br {
namespace {

// Arguments: the start level (7, the slowest of the list to play through; 0, the first).
void AutoplayTenMinutes(benchmark::State& state) {
  const auto level = std::to_string(state.range(0));
  const auto dataDir = std::filesystem::temp_directory_path() / "br-bench-autoplay";
  constexpr int kFrames = 36000;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    SetConfigValue("game.level", level);
    Random::Seed(5);
    ClearReport();
    auto engine = bench::HeadlessEngine(dataDir.string());
    engine->AddSystem(std::make_unique<AutoplaySystem>(5));
    engine->LoadSceneNow("GameScene");
    state.ResumeTiming();
    for (int i = 0; i < kFrames; ++i) engine->RunFrame(1.0 / 60);
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  SetConfigValue("game.level", "");
  std::filesystem::remove_all(dataDir);
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(AutoplayTenMinutes)->Arg(7)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace br
