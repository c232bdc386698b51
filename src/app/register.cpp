// Every component type the scene data may name. Each subsystem adds its Register call here.
#include "app/runner.h"
#include "game/register_game.h"
#include "menus/register_menus.h"
#include "platform/physics.h"
#include "engine/render/register.h"
#include "engine/ui/register.h"
#include "platform/schema.h"
#if __has_include("platform/ui.h")  // the knob is a pointer handler of the UI layer
#include "input/joy_button_behaviour.h"
#define BR_HAVE_JOY_BUTTON 1
#endif

namespace br {

void RegisterAllComponents(Registry& registry) {
  RegisterGame(registry);
  RegisterPlay(registry);
  RegisterTouchControls(registry);
  RegisterMenus(registry);
  RegisterPhysics(registry);
  RegisterRender(registry);
  RegisterUi(registry);
  (void)registry;
#ifdef BR_HAVE_JOY_BUTTON
  RegisterJoyButton(registry);
#endif
}

}  // namespace br
