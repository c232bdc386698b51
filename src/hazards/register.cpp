/*
 * Makes the hazard components known to the engine, each under a string name with its fields, its
 * callable methods and the components it requires. It also gives the game manager a hook that
 * subscribes CatCrushed to the loss events of a level's crusher, fire and ocean. That hook has to
 * run before a hazard reports a loss: all three check for subscribers first, and without one they
 * neither raise the event nor count a lost cat.
 */
#include "hazards/register.h"

#include "game/game_manager.h"
#include "hazards/countdown.h"
#include "hazards/crusher.h"
#include "hazards/fire.h"
#include "hazards/ocean.h"
#include "hazards/rescue_report.h"
#include "hazards/spawner.h"
#include "names/object_names.h"
#include "platform/schema.h"
#include "platform/ui.h"

namespace br {

namespace {

// What LoadLevel does for hazards: the crusher below the level, the fire on its child "Fire", and
// the ocean below an ocean level all report to `CatCrushed`.
void SubscribeHazards(SceneObject& level, GameManager& manager) {
  // Stands before the early return below, so it runs even for an object without a Level.
  ShowCatFigures();
  // The crusher is found by its component at any depth and needs no level flag, unlike the fire
  // and the ocean.
  if (Crusher* crusher = level.FindInDescendants<Crusher>()) crusher->LevelCrush.Subscribe(&manager, &GameManager::CatCrushed);
  Level* flags = level.Get<Level>();
  if (!flags) return;
  // Both the flag and the child's name must match. Otherwise the fire still grows and counts down,
  // but TimerEnd finds no subscriber and the level is not lost.
  if (flags->isFire)
    if (SceneObject* fire = level.FindChild(ChildNames::kFire))
      if (FireBehaviour* f = fire->Get<FireBehaviour>()) f->LevelCrush.Subscribe(&manager, &GameManager::CatCrushed);
  // isCat is the flag that selects the ocean here. In a level without it, an OceanHandler's label
  // simply runs on below zero.
  if (flags->isCat)
    if (OceanHandler* ocean = level.FindInDescendants<OceanHandler>())
      ocean->levelCrush.Subscribe(&manager, &GameManager::CatCrushed);
}

}  // namespace

void RegisterHazards(Registry& r) {
  r.Add<Crusher>("Crusher").Field("fallingCatPrefab", &Crusher::fallingCatPrefab).Takes({"a falling cat", {"Body", "SpriteView"}});
  // Level is required on the same object because OnFrame looks there, not among the ancestors, to
  // cancel "MoveCrush".
  r.Add<CrusherCogs>("CrusherCogs")
      .Field("explosion", &CrusherCogs::explosion).Takes({"an explosion", {"Particles"}})
      .Field("fallingCatPrefab", &CrusherCogs::fallingCatPrefab).Takes({"a falling cat", {"Body", "SpriteView"}})
      .Field("cat", &CrusherCogs::cat)
      .Field("type", &CrusherCogs::type)
      .Field("value", &CrusherCogs::value)
      .Requires("Level");
  // Without BrickProperties neither a ball hit nor a blast could release the cat, as both paths
  // start from it.
  r.Add<RemoveCrusher>("RemoveCrusher")
      .Field("explosion", &RemoveCrusher::explosion).Takes({"an explosion", {"Particles"}})
      .Field("fallingCatPrefab", &RemoveCrusher::fallingCatPrefab).Takes({"a falling cat", {"Body", "SpriteView"}})
      .Requires("BrickProperties");
  // FireBehaviour schedules and cancels its own calls by these two method names, so the strings
  // must match those in fire.cpp.
  r.Add<FireBehaviour>("FireBehaviour")
      .Field("countDown", &FireBehaviour::countDown)
      .Method("IncreaseFire", &FireBehaviour::IncreaseFire)
      .Method("TimerEnd", &FireBehaviour::TimerEnd)
      .Requires("Particles");
  // The brick's properties supply the hit count that ends the fire and the blast event that does
  // the same.
  r.Add<Fire>("Fire")
      .Field("cat", &Fire::cat).Takes({"a cat", {"RescueCatBehaviour"}})
      .Field("fallingCat", &Fire::fallingCat).Takes({"a falling cat", {"Body", "SpriteView"}})
      .Field("sprinkler", &Fire::sprinkler)
      .Field("FireParticles", &Fire::FireParticles)
      .Field("bricks", &Fire::bricks)
      .Field("fireBehaviour", &Fire::fireBehaviour)
      .Method("BlowCat", &Fire::BlowCat)
      .Requires("BrickProperties");
  // The handler sinks the physical water through this WaterArea; the label would count down
  // without it.
  r.Add<OceanHandler>("OceanHandler").Field("countdown", &OceanHandler::countdown).Requires("WaterArea");
  // No field sets the steering direction: it comes from the object's name, so renaming a wheel in
  // the level data can change or disable it.
  r.Add<OceanCogs>("OceanCogs").Field("catPlatform", &OceanCogs::catPlatform).Takes({"a raft", {"Body"}});
  r.Add<RescueCatPlatform>("RescueCatPlatform");
  r.Add<CatRescue>("CatRescue")
      .Field("fallingCat", &CatRescue::fallingCat).Takes({"a falling cat", {"Body", "SpriteView"}})
      .Field("cat", &CatRescue::cat).Takes({"a cat", {"RescueCatBehaviour"}})
      .Field("script", &CatRescue::script).Takes({"a landing", {"RescueCatPlatform"}})
      .Field("fakeBrick", &CatRescue::fakeBrick).Takes({"a placeholder brick", {"BrickProperties"}});
  r.Add<RescueCatBehaviour>("RescueCatBehaviour").Field("anim", &RescueCatBehaviour::anim).InField();
  // Animation events call these by name, so the strings must stay in step with the clips.
  r.Add<AnimController>("AnimController")
      .Method("PlayHit", &AnimController::PlayHit)
      .Method("PlayCat", &AnimController::PlayCat)
      .Method("PlaySqueak", &AnimController::PlaySqueak);
  r.Add<SpawnBricks>("SpawnBricks")
      .Field("brick", &SpawnBricks::brick).Takes({"a brick", {"BrickProperties"}})
      .Field("maxBricks", &SpawnBricks::maxBricks)
      .Field("delay", &SpawnBricks::delay)
      .Field("randomColour", &SpawnBricks::randomColour)
      .Method("SpawnBrick", &SpawnBricks::SpawnBrick);
  r.Add<SpawnerLamp>("SpawnerLamp")
      .Field("lamp", &SpawnerLamp::lamp)
      .Field("burst", &SpawnerLamp::burst)
      .Field("idle", &SpawnerLamp::idle)
      .Field("flash", &SpawnerLamp::flash)
      .Field("spent", &SpawnerLamp::spent)
      .Field("flashTime", &SpawnerLamp::flashTime).Range(0, 60)
      .Requires("SpawnBricks");
  r.Add<Damage>("Damage").Requires("BrickProperties").Requires("Particles");
  // The label supplies the resting size and colour that each beat starts from. With from at 5, a
  // label showing 6 stays plain and 5 down to 0 beat; a swell of 0.3 peaks at 1.3 times the size.
  r.Add<CountdownPulse>("CountdownPulse")
      .Field("from", &CountdownPulse::from)
      .Field("alarm", &CountdownPulse::alarm)
      .Field("swell", &CountdownPulse::swell)
      .Requires("Label");

  // Tests build many engines in one process; the manager needs the hook only once.
  static bool hooked = false;
  // The list is reached through GameManager and not through r, so a second entry would run
  // SubscribeHazards twice for the same level.
  if (!hooked) {
    GameManager::HazardSubscribers().push_back(&SubscribeHazards);
    hooked = true;
  }
}

}  // namespace br
