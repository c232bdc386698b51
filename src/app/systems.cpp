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
#include "engine/input/actions/action_input.h"
#if __has_include("engine/input/input_system.h")
#include "engine/input/input_system.h"
#define BR_HAVE_INPUT_SYSTEM 1
#endif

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
  // After the input system, whose hooks it listens to.
  auto& actions = engine.AddSystem(std::make_unique<ActionInputSystem>());
  (void)actions;
#ifdef BR_HAVE_INPUT_SYSTEM
  // The action layer hears what the input system hears: raw events for keys, mouse and pads, and
  // its pointer stream for touches (real or injected), which it already turned into screen points.
  if (auto* in = engine.System<InputSystem>()) {
    actions.SetFingerEventsIgnored(true);
    in->AddEventListener([&actions](const SDL_Event& e) { actions.Feed(e); });
    in->AddPointerListener([&actions](const PointerSample& s) {
      if (s.id == -1) return;  // the mouse, which the action layer reads as a mouse
      using P = ActionInputSystem::TouchPhase;
      P phase = P::Moved;
      if (s.phase == TouchPhase::Began) phase = P::Began;
      if (s.phase == TouchPhase::Ended) phase = P::Ended;
      if (s.phase == TouchPhase::Cancelled) phase = P::Canceled;
      actions.FeedTouch(s.id, phase, s.position);
    });
  }
#endif
}

}  // namespace br
