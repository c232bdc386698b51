// Which engine systems a run gets. Each subsystem adds its own line here.
#include "app/runner.h"
#include "engine/core/engine.h"

namespace br {

void InstallSystems(Engine& engine, const RunSettings& settings) {
  (void)engine;
  (void)settings;
}

}  // namespace br
