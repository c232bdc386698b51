/*
 * Tells the engine the duel's component types under the names scene data uses, with the fields
 * that can be set, the methods that can be called by name and what some references must hold. A
 * type left out here is unknown to a scene that names it. The strings are separate from the member
 * pointers beside them: renaming a C++ member breaks the build at the pointer, while the string
 * stays as it was and data keeps matching it.
 */
#include "two_player/register.h"

#include "names/pref_keys.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/schema.h"
#include "platform/ui.h"
#include "two_player/ball_behaviour_mp.h"
#include "two_player/bricks_mp.h"
#include "two_player/effect_icons_mp.h"
#include "two_player/game_manager_mp.h"
#include "two_player/menu_script_mp.h"
#include "two_player/paddles_mp.h"

namespace br {

void RegisterTwoPlayer(Registry& r) {
  // The menu keeps its how-to card's choice under this key: 0 lets the card open before a match, 1
  // keeps it shut.
  Prefs::DeclareInt(PrefKeys::kDuelIntro, 0, 1);
  r.Add<EffectIconsMP>("EffectIconsMP").Field("isTop", &EffectIconsMP::isTop).Field("shrunk", &EffectIconsMP::shrunk);
  // One per scene because the paddles and the input reach the manager through a single static
  // instance. The component names given to `Takes` are plain strings, so they must match
  // registered names exactly: those for bombs, levels, balls and bricks are the ones added further
  // down. Both level lists are also declared not empty, one for each end.
  r.Add<GameManagerMP>("GameManagerMP")
      .OnePerScene()
      .Field("sprites", &GameManagerMP::sprites)
      .Field("isShooting", &GameManagerMP::isShooting)
      .Field("MaxLives", &GameManagerMP::MaxLives)
      .Field("scoreField", &GameManagerMP::scoreField)
      .Field("scoreFieldTop", &GameManagerMP::scoreFieldTop)
      .Field("mainCam", &GameManagerMP::mainCam)
      .Field("Paddles", &GameManagerMP::Paddles)
      .Field("lifePrefab", &GameManagerMP::lifePrefab).Takes({"a life icon", {"UiImage"}})
      .Field("collectible", &GameManagerMP::collectible).Takes({"a bomb", {"CollectibleMP"}})
      .Field("collectibleTop", &GameManagerMP::collectibleTop).Takes({"a bomb", {"CollectibleMP"}})
      .Field("Level", &GameManagerMP::Level).Takes({"a duel level", {"LevelMP"}}).NotEmpty()
      .Field("LevelTop", &GameManagerMP::LevelTop).Takes({"a duel level", {"LevelMP"}}).NotEmpty()
      .Field("levelLimiter", &GameManagerMP::levelLimiter)
      .Field("levelLimiterTop", &GameManagerMP::levelLimiterTop)
      .Field("gameOver", &GameManagerMP::gameOver)
      .Field("currentLevel", &GameManagerMP::currentLevel)
      .Field("ballPrefab", &GameManagerMP::ballPrefab).Takes({"a duel ball", {"BallBehaviourMP"}})
      .Field("BrickPrefab", &GameManagerMP::BrickPrefab).Takes({"an added brick", {"BrickPropertiesMP"}, {"icon:SpriteView"}})
      .Field("p1Score", &GameManagerMP::p1Score)
      .Field("p2Score", &GameManagerMP::p2Score)
      .Field("winner", &GameManagerMP::winner)
      .Field("winnerTop", &GameManagerMP::winnerTop)
      .Field("lifeCounterDisplay", &GameManagerMP::lifeCounterDisplay)
      .Field("lifeCounterTopDisplay", &GameManagerMP::lifeCounterTopDisplay)
      .Method("InitLifeDisplay", &GameManagerMP::InitLifeDisplay)
      .Method("EndGame", &GameManagerMP::EndGame)
      .Method("ShowAd", &GameManagerMP::ShowAd)
      .Method("LoadAd", &GameManagerMP::LoadAd);
  // The paddle code stops, steers and launches a ball through its body and skips a ball that has
  // none, hence the requirement. Stickiness and the in-play flag are fields too, so a ball's data
  // can set the state that the paddle's contact and launch code reads.
  r.Add<BallBehaviourMP>("BallBehaviourMP")
      .Field("maxVelocity", &BallBehaviourMP::maxVelocity)
      .Field("minVelocity", &BallBehaviourMP::minVelocity)
      .Field("isSticky", &BallBehaviourMP::isSticky)
      .Field("isInPlay", &BallBehaviourMP::isInPlay)
      .Field("damage", &BallBehaviourMP::damage)
      .Field("collision_sound", &BallBehaviourMP::collision_sound)
      .Requires("Body")
      .Requires("ClampToScreen");
  // The ball reference carries the same demand as the manager's: whatever is put there must have
  // the duel's ball component, or the paddles would not treat it as a ball to hold or steer.
  r.Add<BrickPropertiesMP>("BrickPropertiesMP")
      .Field("maxDamage", &BrickPropertiesMP::maxDamage)
      .Field("hitpoints", &BrickPropertiesMP::hitpoints)
      .Field("explosion", &BrickPropertiesMP::explosion).Takes({"an explosion", {"Particles"}})
      .Field("isAddBricks", &BrickPropertiesMP::isAddBricks)
      .Field("isShrink", &BrickPropertiesMP::isShrink)
      .Field("dropBomb", &BrickPropertiesMP::dropBomb)
      .Field("isGhost", &BrickPropertiesMP::isGhost)
      .Field("isDouble", &BrickPropertiesMP::isDouble)
      .Field("ballPrefab", &BrickPropertiesMP::ballPrefab).Takes({"a duel ball", {"BallBehaviourMP"}})
      .Field("sprites", &BrickPropertiesMP::sprites)
      .Field("collectibles", &BrickPropertiesMP::collectibles)
      .Field("points", &BrickPropertiesMP::points);
  r.Add<CollectibleMP>("CollectibleMP").Field("isBomb", &CollectibleMP::isBomb);
  // The level has no named fields here; its rule is on the cells, which take objects carrying the
  // brick component registered above.
  r.Add<LevelMP>("LevelMP").CellsTake({"a duel brick", {"BrickPropertiesMP"}});
  // This type and the next have nothing to set, but still need their entries so that a scene can
  // name them.
  r.Add<LevelMPLimit>("LevelMPLimit");
  r.Add<WallBehaviourRightMP>("WallBehaviourRightMP");
  // The launch flag, the last object touched and the animator are left out: they are working
  // state, and the animator is looked up on the paddle itself when it is created.
  r.Add<Player1BehaviourMP>("Player1BehaviourMP")
      .Field("thrust", &Player1BehaviourMP::thrust)
      .Method("ResizeBounds", &Player1BehaviourMP::ResizeBounds)
      .Method("StartMotor", &Player1BehaviourMP::StartMotor)
      .Method("StopMotor", &Player1BehaviourMP::StopMotor);
  // Data that leaves the speed out gets the class's default of 7 units per second. The finger
  // bindings are per-touch state and stay unregistered, and the key layout comes from the text
  // built into the input code.
  r.Add<TouchInputManager>("TouchInputManager").Field("keySpeed", &TouchInputManager::keySpeed);
  // The registered methods take no arguments, which is why opening the menu has two names: the
  // name alone tells which player's end it should face. The lifecycle overrides and the private
  // helper that turns panels are not listed, nor are the flags for the facing and the held match,
  // which the menu keeps for itself.
  r.Add<MenuScriptMP>("MenuScriptMP")
      .Field("uiPanel", &MenuScriptMP::uiPanel)
      .Field("optionsPanel", &MenuScriptMP::optionsPanel)
      .Field("intro", &MenuScriptMP::intro)
      .Field("credits", &MenuScriptMP::credits)
      .Field("music", &MenuScriptMP::music)
      .Field("instructions", &MenuScriptMP::instructions)
      .Field("quitConfirm", &MenuScriptMP::quitConfirm)
      .Method("NewGame", &MenuScriptMP::NewGame)
      .Method("Restart", &MenuScriptMP::Restart)
      .Method("MainMenu", &MenuScriptMP::MainMenu)
      .Method("OpenMenu", &MenuScriptMP::OpenMenu)
      .Method("OpenMenuTop", &MenuScriptMP::OpenMenuTop)
      .Method("Continue", &MenuScriptMP::Continue)
      .Method("QuitGame", &MenuScriptMP::QuitGame)
      .Method("ConfirmQuit", &MenuScriptMP::ConfirmQuit)
      .Method("CancelQuit", &MenuScriptMP::CancelQuit)
      .Method("OpenOptions", &MenuScriptMP::OpenOptions)
      .Method("SaveOptions", &MenuScriptMP::SaveOptions)
      .Method("OnMusicOptionChanged", &MenuScriptMP::OnMusicOptionChanged)
      .Method("OpenCreditPanel", &MenuScriptMP::OpenCreditPanel)
      .Method("CloseCreditPanel", &MenuScriptMP::CloseCreditPanel)
      .Method("CloseIntroPanel", &MenuScriptMP::CloseIntroPanel)
      .Method("OpenIntroPanel", &MenuScriptMP::OpenIntroPanel);
}

}  // namespace br
