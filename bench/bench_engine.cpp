// Frame overhead of the engine's own work: 1,000 objects with one behaviour each, no systems.
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"
#include "engine/core/services.h"
#include "platform/schema.h"

namespace br {
namespace {

class Spinner : public Behaviour {
 public:
  void OnFrame() override { transform().SetLocalRotation(transform().LocalRotation() + 1.f); }
  void OnStep() override { ++steps; }
  int steps = 0;
};

void FrameWith1000Behaviours(benchmark::State& state) {
  static bool registered = [] {
    ComponentRegistry().Add<Spinner>("BenchSpinner");
    SetLogToStderr(false);
    return true;
  }();
  (void)registered;
  Engine::Options o;
  o.dataRoot = BR_DATA_ROOT;
  Engine engine(o);
  for (int i = 0; i < 1000; ++i) engine.CreateObject("obj", nullptr).Add<Spinner>();
  for (auto _ : state) engine.RunFrame(1.0 / 60);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(FrameWith1000Behaviours)->Unit(benchmark::kMicrosecond);

// Copying a template tree of 30 objects with references, then destroying it at the frame's end.
void SpawnAndDestroyTree(benchmark::State& state) {
  Engine::Options o;
  o.dataRoot = BR_DATA_ROOT;
  Engine engine(o);
  SceneObject& root = engine.CreateObject("level", nullptr);
  for (int i = 0; i < 30; ++i) engine.CreateObject("brick", &root.transform);
  for (auto _ : state) {
    SceneObject& copy = engine.SpawnCopy(root, nullptr, nullptr, nullptr);
    engine.Destroy(&copy);
    engine.RunFrame(1.0 / 60);
  }
}
BENCHMARK(SpawnAndDestroyTree)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace br
