/*
 * Describes the gameplay components to the registry: the name of each type, the fields that data
 * may fill, the ranges those values must keep, the methods reachable by name and the components a
 * type needs beside it. RegisterGameplay passes one registry through three private helpers,
 * grouped as game, play and controls. The stored preference keys are declared in the first of
 * them. The quoted names are separate from the C++ names, so renaming a member does not rename its
 * string.
 */
#include "game/register.h"

#include <limits>

#include "game/effect_icons.h"
#include "game/game_manager.h"
#include "game/level_progress.h"
#include "game/records.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/schema.h"
#include "platform/ui.h"
#include "play/ball_behaviour.h"
#include "play/brick_properties.h"
#include "play/collectible.h"
#include "play/desktop_controls.h"
#include "play/field_bounds.h"
#include "play/player_behaviour.h"
#include "play/touch_controls.h"

namespace br {

namespace {

// The game manager, levels and the limit line (game/).
void AddGame(Registry& r) {
  // What each stored key may hold; anything else in the file reads as absent.
  constexpr int kMaxInt = std::numeric_limits<int>::max();
  // Zero is a sufficient lower bound because SaveHighScore writes only a score above the stored
  // one, and an absent key reads 0; a negative score is therefore never saved.
  Prefs::DeclareInt(PrefKeys::kHighScore, 0, kMaxInt);
  Prefs::DeclareText(PrefKeys::kHighScoreName);
  Prefs::DeclareInt(PrefKeys::kHighestLevel, 0, kMaxLevelIndex);
  // This bound is far wider than a real level list, so passing it does not make an index usable.
  // With 40 levels a stored 300 is accepted here, and GameManager::Init then puts it back to 0.
  Prefs::DeclareInt(PrefKeys::kStartLevel, 0, kMaxLevelIndex);
  // A stored 7 counts as absent and so reads 0, which leaves the music on; an out-of-range
  // instructions value likewise shows the introduction.
  Prefs::DeclareInt(PrefKeys::kMusic, 0, 1);
  Prefs::DeclareInt(PrefKeys::kInstructions, 0, 1);

  // MaxLives starts at 1 because Init copies it into CurrentLives, and a game needs one life to
  // play. State such as currentLevel, CurrentLives, highScore and gameId is left out: OnCreate and
  // Init fill it from preferences and configuration. The methods listed take no arguments, unlike
  // the level event handlers, which are connected in code through Subscribe.
  r.Add<GameManager>("GameManager")
      .Field("MaxLives", &GameManager::MaxLives).Range(1, 99)
      .Field("scoreField", &GameManager::scoreField)
      .Field("highScoreField", &GameManager::highScoreField)
      .Field("highScoreName", &GameManager::highScoreName)
      .Field("mainCam", &GameManager::mainCam)
      .Field("Paddle", &GameManager::Paddle)
      .Field("lifePrefab", &GameManager::lifePrefab)
      .Field("collectible", &GameManager::collectible)
      .Field("Bullet", &GameManager::Bullet)
      .Field("Level", &GameManager::Level)
      .Field("levelLimiter", &GameManager::levelLimiter)
      .Field("startAgain", &GameManager::startAgain)
      .Field("gameOver", &GameManager::gameOver)
      .Field("HSPanel", &GameManager::HSPanel)
      .Field("intro", &GameManager::intro)
      .Field("lifeCounterDisplay", &GameManager::lifeCounterDisplay)
      .Field("lifeIconRoom", &GameManager::lifeIconRoom)
      .Field("lifeCount", &GameManager::lifeCount)
      .Method("InitLifeDisplay", &GameManager::InitLifeDisplay)
      .Method("UpdateLife", &GameManager::UpdateLife)
      .Method("IncreaseLife", &GameManager::IncreaseLife)
      .Method("UpdateScore", &GameManager::UpdateScore)
      .Method("CancelGuns", &GameManager::CancelGuns)
      .Method("EndGame", &GameManager::EndGame)
      .Method("ShowAd", &GameManager::ShowAd)
      .Method("LoadAd", &GameManager::LoadAd);
  // "Move" and "MoveCrush" are the very strings Level::OnBegin hands to CallRepeating, so a change
  // to one must be made in both places. `crusher` and `timerSpeed` are not offered as fields
  // because OnBegin sets them itself, and `catSaved` is set during play.
  r.Add<Level>("Level")
      .Field("timer", &Level::timer)
      .Field("isTimed", &Level::isTimed)
      .Field("isCrush", &Level::isCrush)
      .Field("isCat", &Level::isCat)
      .Field("isFire", &Level::isFire)
      .Method("Move", &Level::Move)
      .Method("MoveCrush", &Level::MoveCrush);
  // Nothing to fill in: its only member is the event that GameManager::Init subscribes to.
  r.Add<LevelLimitScript>("LevelLimitScript");
  // A bannerSeconds of 0 is allowed: LevelProgress::OnFrame then shows the banner and hides it
  // again in the same call, while the sound is still posted.
  r.Add<LevelProgress>("LevelProgress")
      .Field("levelLabel", &LevelProgress::levelLabel)
      .Field("banner", &LevelProgress::banner)
      .Field("bannerSeconds", &LevelProgress::bannerSeconds).Range(0, 10)
      .Field("clearedSound", &LevelProgress::clearedSound);
  // The row itself needs a UiRect, while the icons and the count label are optional links. The
  // dimmed opacity is kept within 0 to 1, from invisible to fully opaque.
  r.Add<EffectIcons>("EffectIcons")
      .Field("guns", &EffectIcons::guns)
      .Field("sticky", &EffectIcons::sticky)
      .Field("spiked", &EffectIcons::spiked)
      .Field("shrunk", &EffectIcons::shrunk)
      .Field("gunsCount", &EffectIcons::gunsCount)
      .Field("spacing", &EffectIcons::spacing).Range(0, 200)
      .Field("dimmedAlpha", &EffectIcons::dimmedAlpha).Range(0, 1)
      .Requires("UiRect");
}


// The ball, the paddle and its shots, bricks, bonuses, the field's bounds (play/).
void AddPlay(Registry& r) {
  // GameManager works with both required components: StopAllBalls zeroes the Body's velocity, and
  // CreateFirstBall gives ClampToScreen its camera. For that first ball, CreateFirstBall also
  // replaces whatever `player` held with the manager's paddle.
  r.Add<BallBehaviour>("BallBehaviour")
      .Field("maxVelocity", &BallBehaviour::maxVelocity)
      .Field("minVelocity", &BallBehaviour::minVelocity)
      .Field("player", &BallBehaviour::player)
      .Field("isSticky", &BallBehaviour::isSticky)
      .Field("isInPlay", &BallBehaviour::isInPlay)
      .Field("isSpiked", &BallBehaviour::isSpiked)
      .Field("damage", &BallBehaviour::damage).Range(0, 1000)
      .Field("isGhost", &BallBehaviour::isGhost)
      .Field("collision_sound", &BallBehaviour::collision_sound)
      .Requires("Body")
      .Requires("ClampToScreen");
  // If `ballPrefab` is left empty, GameManager::CreateFirstBall returns without making a ball.
  r.Add<PlayerBehaviour>("PlayerBehaviour")
      .Field("ballPrefab", &PlayerBehaviour::ballPrefab)
      .Method("Shoot", &PlayerBehaviour::Shoot)
      .Method("StartMotor", &PlayerBehaviour::StartMotor)
      .Method("StopMotor", &PlayerBehaviour::StopMotor)
      .Method("ResizeBounds", &PlayerBehaviour::ResizeBounds);
  r.Add<Bullet>("Bullet").Requires("Body");
  // maxDamage must be at least 1, whereas hitpoints and points may be 0.
  r.Add<BrickProperties>("BrickProperties")
      .Field("maxDamage", &BrickProperties::maxDamage).Range(1, 1000000)
      .Field("hitpoints", &BrickProperties::hitpoints).Range(0, 1000000)
      .Field("explosion", &BrickProperties::explosion)
      .Field("isSticky", &BrickProperties::isSticky)
      .Field("isDouble", &BrickProperties::isDouble)
      .Field("isBomb", &BrickProperties::isBomb)
      .Field("isShrink", &BrickProperties::isShrink)
      .Field("isExpand", &BrickProperties::isExpand)
      .Field("isExit", &BrickProperties::isExit)
      .Field("isEntry", &BrickProperties::isEntry)
      .Field("dropGun", &BrickProperties::dropGun)
      .Field("dropLife", &BrickProperties::dropLife)
      .Field("dropBomb", &BrickProperties::dropBomb)
      .Field("dropSpike", &BrickProperties::dropSpike)
      .Field("dropGhost", &BrickProperties::dropGhost)
      .Field("dropRandom", &BrickProperties::dropRandom)
      .Field("ballPrefab", &BrickProperties::ballPrefab)
      .Field("sprites", &BrickProperties::sprites)
      .Field("collectibles", &BrickProperties::collectibles)
      .Field("points", &BrickProperties::points).Range(0, 100000);
  r.Add<DroppedBrick>("DroppedBrick");
  r.Add<Collectible>("Collectible")
      .Field("isGun", &Collectible::isGun)
      .Field("isLife", &Collectible::isLife)
      .Field("isBomb", &Collectible::isBomb)
      .Field("isSpike", &Collectible::isSpike)
      .Field("isBolt", &Collectible::isBolt);
  r.Add<ClampToScreen>("ClampToScreen")
      .Field("mainCam", &ClampToScreen::mainCam)
      .Field("objectWidth", &ClampToScreen::objectWidth)
      .Field("objectHeight", &ClampToScreen::objectHeight);
  r.Add<WallBehaviour>("WallBehaviour");
  r.Add<CameraBehaviour>("CameraBehaviour");
  // Runs once the types of this group, BrickProperties among them, are in the registry.
  AddBrickChecks(r);
}


// The touch pad and action button, and the keyboard and pad controls beside them (play/).
void AddControls(Registry& r) {
  r.Add<TouchpadBehaviour>("TouchpadBehaviour")
      .Field("obj", &TouchpadBehaviour::obj)
      .Field("speed", &TouchpadBehaviour::speed)
      .Requires("UiRect");
  r.Add<ActionButtonBehaviour>("ActionButtonBehaviour").Requires("UiRect");
  r.Add<DesktopControls>("DesktopControls").Field("deadZone", &DesktopControls::deadZone);
}

}  // namespace

// The single entry point: the helpers sit in an unnamed namespace, so a new gameplay type has to
// be added to one of them or called from here.
void RegisterGameplay(Registry& registry) {
  AddGame(registry);
  AddPlay(registry);
  AddControls(registry);
}

}  // namespace br
