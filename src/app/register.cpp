// Every component type the scene data may name, subsystem by subsystem.
#include "app/runner.h"
#include "engine/audio/sound_tour.h"
#include "engine/render/register.h"
#include "engine/ui/register.h"
#include "game/register_game.h"
#include "hazards/register_hazards.h"
#include "input/joy_button_behaviour.h"
#include "menus/register_menus.h"
#include "platform/physics.h"
#include "platform/schema.h"
#include "two_player/register.h"

namespace br {

void RegisterAllComponents(Registry& registry) {
  RegisterPhysics(registry);
  RegisterRender(registry);
  RegisterUi(registry);
  RegisterAudioComponents(registry);
  RegisterJoyButton(registry);
  RegisterGame(registry);
  RegisterPlay(registry);
  RegisterHazards(registry);
  RegisterTouchControls(registry);
  RegisterMenus(registry);
  RegisterTwoPlayer(registry);
}

}  // namespace br
