// Which engine systems a run gets. Each subsystem adds its own line here.
#include "app/autoplay.h"
#include "app/runner.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_world.h"
#include "engine/input/input_system.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"
#include "engine/services/ads_service.h"
#include "engine/services/preferences.h"

namespace br {

void InstallSystems(Engine& engine, const RunSettings& settings) {
  (void)settings;
  engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
  // Drawing first (window or off-screen surface), then input, whose pointers the UI routes.
  RenderSystem::Options ro;
  ro.headless = settings.cli.headless;
  ro.screenshot = settings.cli.screenshot;
  if (ro.headless) {
    ro.width = 1080;
    ro.height = 1920;
  }
  engine.AddSystem(std::make_unique<RenderSystem>(ro));
  engine.AddSystem(std::make_unique<InputSystem>());
  engine.AddSystem(std::make_unique<UiSystem>());
  engine.AddSystem(std::make_unique<PrefsSystem>(settings.dataDir));
  engine.AddSystem(std::make_unique<AudioSystem>(AudioSystem::Options{
      engine.AssetPath("audio/soundbank.json"), !settings.cli.headless, settings.cli.audioOut}));
  engine.AddSystem(std::make_unique<AdsService>(AdsService::Options{!settings.cli.headless, 3.0}));
  if (settings.cli.autoplay) engine.AddSystem(std::make_unique<AutoplaySystem>(settings.cli.seed.value_or(1)));
}

}  // namespace br
