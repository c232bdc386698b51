// Which engine systems a run gets. Each subsystem adds its own line here.
#include "app/runner.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_world.h"

namespace br {

void InstallSystems(Engine& engine, const RunSettings& settings) {
  (void)settings;
  engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
}

}  // namespace br
