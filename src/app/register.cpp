// Every component type the scene data may name: each library registers its own, through the one
// function its register.h declares.
#include "app/runner.h"
#include "engine/audio/register.h"
#include "engine/physics/register.h"
#include "engine/render/register.h"
#include "editor/register.h"
#include "engine/ui/register.h"
#include "game/register.h"
#include "hazards/register.h"
#include "input/register.h"
#include "leaderboard/register.h"
#include "menus/register.h"
#include "platform/schema.h"
#include "play/register.h"
#include "two_player/register.h"

namespace br {

void RegisterAllComponents(Registry& registry) {
  RegisterPhysics(registry);
  RegisterRender(registry);
  RegisterUi(registry);
  RegisterAudio(registry);
  RegisterInput(registry);
  RegisterGame(registry);
  RegisterPlay(registry);
  RegisterHazards(registry);
  RegisterMenus(registry);
  RegisterTwoPlayer(registry);
  RegisterLeaderboard(registry);
  RegisterEditor(registry);
}

}  // namespace br
