// What the action layer costs: reading the game's action set (the paddle does it once per scene)
// and one key press and release through both enabled maps.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"
#include "engine/core/services.h"
#include "engine/input/actions/action_input.h"
#include "engine/input/input_system.h"
#include "input/input_controls.h"

namespace br {
namespace {

void ReadTheGamesActionSet(benchmark::State& state) {
  for (auto _ : state) {
    InputControls controls;
    benchmark::DoNotOptimize(&controls);
  }
}
BENCHMARK(ReadTheGamesActionSet)->Unit(benchmark::kMicrosecond);

void KeyPressAndReleaseThroughEnabledMaps(benchmark::State& state) {
  SetLogToStderr(false);
  Engine::Options o;
  o.dataRoot = BR_DATA_ROOT;
  Engine engine(o);
  auto& input = engine.AddSystem(std::make_unique<InputSystem>());
  engine.AddSystem(std::make_unique<ActionInputSystem>(input));
  InputControls controls;
  int notes = 0;
  struct Count {
    int* n;
    void On(const ActionSignal&) { ++*n; }
  } count{&notes};
  for (Action* a : controls.Actions()) {
    a->onStarted.Subscribe(&count, &Count::On);
    a->onCanceled.Subscribe(&count, &Count::On);
  }
  controls.Enable();
  SDL_Event down{}, up{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.scancode = SDL_SCANCODE_W;
  up = down;
  up.type = SDL_KEYUP;
  for (auto _ : state) {
    input.Translate(down);
    input.Translate(up);
  }
  state.SetItemsProcessed(state.iterations() * 2);
  benchmark::DoNotOptimize(notes);
}
BENCHMARK(KeyPressAndReleaseThroughEnabledMaps)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace br
