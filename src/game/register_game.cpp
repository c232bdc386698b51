/*
 * Gives the engine's registry the string names under which fields and methods of the game manager
 * and the level can be reached, and makes the limit line known as a type without members. Each
 * entry pairs a string with a member pointer, so renaming a member in C++ does not change the name
 * it is registered under. Nothing here creates an object or runs game logic.
 */
#include "game/register_game.h"

#include "game/game_manager.h"
#include "platform/render.h"
#include "platform/schema.h"
#include "platform/ui.h"

namespace br {

void RegisterGame(Registry& r) {
  r.Add<GameManager>("GameManager")
      .Field("MaxLives", &GameManager::MaxLives)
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
  // The crusher code passes the string "MoveCrush" to CancelCalls on the level, so that spelling
  // and this one must agree. catSaved is left out of the list: the rescue report sets it during
  // play.
  r.Add<Level>("Level")
      .Field("timer", &Level::timer)
      .Field("isTimed", &Level::isTimed)
      .Field("isCrush", &Level::isCrush)
      .Field("isCat", &Level::isCat)
      .Field("isFire", &Level::isFire)
      .Method("Move", &Level::Move)
      .Method("MoveCrush", &Level::MoveCrush);
  r.Add<LevelLimitScript>("LevelLimitScript");
}

}  // namespace br
