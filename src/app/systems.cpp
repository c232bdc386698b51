// Which engine systems a run gets. Each subsystem adds its own line here.
#include "app/runner.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_world.h"
#include "engine/audio/audio_system.h"
#include "engine/services/ads_service.h"
#include "engine/services/preferences.h"

namespace br {

void InstallSystems(Engine& engine, const RunSettings& settings) {
  (void)settings;
  engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
  engine.AddSystem(std::make_unique<PrefsSystem>(settings.dataDir));
  engine.AddSystem(std::make_unique<AudioSystem>(AudioSystem::Options{
      engine.AssetPath("audio/soundbank.json"), !settings.cli.headless, settings.cli.audioOut}));
  engine.AddSystem(std::make_unique<AdsService>(AdsService::Options{!settings.cli.headless, 3.0}));
}

}  // namespace br
