/*
 * Declares the stored preference keys with the values they may hold, then the components with the
 * fields and methods exposed by name. The strings here are contracts with other code: the key
 * families must match what SetRecords::KeyOf builds, and method names must match the strings used
 * to schedule calls. Limits set here also bound what the components' own arithmetic has to cope
 * with, such as opacities and display times.
 */
#include "game/register.h"

#include <limits>

#include "game/effect_icons.h"
#include "game/final_scores.h"
#include "game/game_manager.h"
#include "game/gives_way.h"
#include "game/level_progress.h"
#include "game/records.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/schema.h"
#include "platform/ui.h"

namespace br {

void RegisterGame(Registry& r) {
  // What each stored key may hold; anything else in the file reads as absent.
  constexpr int kMaxInt = std::numeric_limits<int>::max();
  // The lower bound means a negative stored score reads as absent, even though FormatScore can
  // display one.
  Prefs::DeclareInt(PrefKeys::kHighScore, 0, kMaxInt);
  Prefs::DeclareText(PrefKeys::kHighScoreName);
  // A value outside this range counts as absent, so RecordLevelReached would take its first-game
  // branch and store 0 or 5.
  Prefs::DeclareInt(PrefKeys::kHighestLevel, 0, kMaxLevelIndex);
  Prefs::DeclareInt(PrefKeys::kStartLevel, 0, kMaxLevelIndex);
  Prefs::DeclareText(PrefKeys::kLevelSet);
  // Every other level set's records, as the shipped set's.
  const std::string dot = ".";
  // A family covers one key for any set: prefix, file stem, then the dot and the key, as in
  // "Set.mine.HLVL" for the stem "mine". The dot is a std::string because two C strings cannot be
  // joined with a plus. A record key added for the shipped set needs its family here too.
  Prefs::DeclareIntFamily(PrefKeys::kSetRecordsPrefix, dot + PrefKeys::kHighScore, 0, kMaxInt);
  Prefs::DeclareTextFamily(PrefKeys::kSetRecordsPrefix, dot + PrefKeys::kHighScoreName);
  Prefs::DeclareIntFamily(PrefKeys::kSetRecordsPrefix, dot + PrefKeys::kHighestLevel, 0, kMaxLevelIndex);
  Prefs::DeclareIntFamily(PrefKeys::kSetRecordsPrefix, dot + PrefKeys::kStartLevel, 0, kMaxLevelIndex);
  Prefs::DeclareInt(PrefKeys::kMusic, 0, 1);
  // 0 shows the instructions and 1 hides them, the inverse of the toggle's state.
  Prefs::DeclareInt(PrefKeys::kInstructions, 0, 1);
  Prefs::DeclareInt(PrefKeys::kMouseMode, 0, 1);

  // Range, Takes and NotEmpty qualify the Field just before them, so a new field must not be
  // inserted between a field and its qualifiers.
  r.Add<GameManager>("GameManager")
      .OnePerScene()
      .Field("MaxLives", &GameManager::MaxLives).Range(1, 99)
      .Field("scoreField", &GameManager::scoreField)
      .Field("highScoreField", &GameManager::highScoreField)
      .Field("highScoreName", &GameManager::highScoreName)
      .Field("mainCam", &GameManager::mainCam)
      .Field("Paddle", &GameManager::Paddle)
      .Field("lifePrefab", &GameManager::lifePrefab).Takes({"a life icon", {"UiImage"}})
      .Field("collectible", &GameManager::collectible).Takes({"a bonus", {"Collectible"}})
      .Field("Bullet", &GameManager::Bullet).Takes({"a projectile", {"Bullet"}})
      .Field("Level", &GameManager::Level).Takes({"a level", {"Level"}}).NotEmpty()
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
  // Level::OnBegin schedules "Move" and "MoveCrush" by these very strings, so a rename has to be
  // made in both places. The last argument of the NeedsInTree rules names the flag field that the
  // rule goes with; isTimed has none, as a timed level moves only itself. State that changes
  // during play, such as delay and catSaved, is not exposed.
  r.Add<Level>("Level")
      .Field("timer", &Level::timer)
      .Field("isTimed", &Level::isTimed)
      .Field("isCrush", &Level::isCrush)
      .Field("isCat", &Level::isCat)
      .Field("isFire", &Level::isFire)
      .Method("Move", &Level::Move)
      .Method("MoveCrush", &Level::MoveCrush)
      .CellsTake({"a brick", {"BrickProperties"}})
      .NeedsHittableInTree("BrickProperties", "a brick a ball can break")
      .NeedsInTree("Crusher", "its crusher", "isCrush")
      .NeedsInTree("FireBehaviour", "its fire", "isFire")
      .NeedsInTree("Fire", "its sprinkler (the brick whose break puts the fire out)", "isFire")
      .NeedsInTree("OceanHandler", "its ocean", "isCat")
      .NeedsInTree("CatRescue", "its rescue (the cat on the raft)", "isCat")
      .NeedsInTree("RescueCatPlatform", "its landing flag", "isCat");
  r.Add<LevelLimitScript>("LevelLimitScript");
  // Zero is a usable time for either duration: a goalSeconds of 0 never shows the goal line,
  // because its end time is not later than now, and a bannerSeconds of 0 ends the banner as soon
  // as it is due.
  r.Add<LevelProgress>("LevelProgress")
      .Field("levelLabel", &LevelProgress::levelLabel)
      .Field("banner", &LevelProgress::banner)
      .Field("bannerSeconds", &LevelProgress::bannerSeconds).Range(0, 10)
      .Field("clearedSound", &LevelProgress::clearedSound)
      .Field("goalLine", &LevelProgress::goalLine)
      .Field("goalText", &LevelProgress::goalText)
      .Field("goalSeconds", &LevelProgress::goalSeconds).Range(0, 60)
      .Field("catSavedBanner", &LevelProgress::catSavedBanner);
  r.Add<FinalScores>("FinalScores")
      .Field("score", &FinalScores::score)
      .Field("best", &FinalScores::best);
  // The bounds fit an opacity multiplier: 1 turns the fade off and 0 hides the piece completely.
  // UiRect is required because OnFrame takes the screen area from it, and without one the object
  // would never dim.
  r.Add<GivesWayToPlay>("GivesWayToPlay")
      .Field("dimmedAlpha", &GivesWayToPlay::dimmedAlpha).Range(0, 1)
      .Requires("UiRect");
  // LevelProgress looks up the goal and the Level on the same object, hence the requirement. An
  // empty text is refused by LevelGoal::Validate, so no rule for it appears here.
  r.Add<LevelGoal>("LevelGoal")
      .Field("text", &LevelGoal::text)
      .Requires("Level");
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

}  // namespace br
