// Every component type the scene data may name. Each subsystem adds its Register call here.
#include "app/runner.h"
#include "game/register_game.h"
#include "platform/physics.h"
#include "engine/render/register.h"
#include "engine/ui/register.h"
#include "platform/schema.h"

namespace br {

void RegisterAllComponents(Registry& registry) {
  RegisterGame(registry);
  RegisterPlay(registry);
  RegisterTouchControls(registry);
  RegisterPhysics(registry);
  RegisterRender(registry);
  RegisterUi(registry);
}

}  // namespace br
