// Which engine systems a run gets. Each subsystem adds its own line here.
#include "app/runner.h"
#include "engine/core/engine.h"
#include "engine/input/actions/action_input.h"
#include "engine/physics/physics_world.h"
#if __has_include("engine/input/input_system.h")
#include "engine/input/input_system.h"
#define BR_HAVE_INPUT_SYSTEM 1
#endif

namespace br {

void InstallSystems(Engine& engine, const RunSettings& settings) {
  (void)settings;
  engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
  auto& actions = engine.AddSystem(std::make_unique<ActionInputSystem>());
  (void)actions;
#ifdef BR_HAVE_INPUT_SYSTEM
  // The action layer hears what the input system hears: raw events for keys, mouse and pads, and
  // its pointer stream for touches (real or injected), which it already turned into screen points.
  // Hooked up at the start of the first frame, so the order of the lines here does not matter.
  engine.Post([&engine, &actions] {
    InputSystem* in = engine.System<InputSystem>();
    if (!in) return;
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
  });
#endif
}

}  // namespace br
