// Every component type the scene data may name: each library registers its own, through the one
// function its register.h declares.
#include "app/runner.h"
#include "engine/audio/register.h"
#include "engine/physics/register.h"
#include "engine/render/register.h"
#include "engine/ui/register.h"
#include "game/register.h"
#include "hazards/register.h"
#include "input/register.h"
#include "menus/register.h"
#include "game/register_game.h"
#include "hazards/register_hazards.h"
#include "input/joy_button_behaviour.h"
#include "leaderboard/register_leaderboard.h"
#include "menus/register_menus.h"
#include "platform/physics.h"
#include "platform/schema.h"
#include "two_player/register.h"

namespace br {

void RegisterAllComponents(Registry& registry) {
  RegisterPhysics(registry);
  RegisterRender(registry);
  RegisterUi(registry);
  RegisterAudio(registry);
  RegisterInput(registry);
  RegisterGameplay(registry);
  RegisterHazards(registry);
  RegisterMenus(registry);
  RegisterTwoPlayer(registry);
  RegisterLeaderboard(registry);
}

}  // namespace br
