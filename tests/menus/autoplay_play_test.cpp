// The built-in player plays fair: it meets the ball with the paddle (a shrunk one too) while it
// steers it, steers the ocean raft with the cogs, answers the card on top rather than one under
// it, and tells in the report which levels it played and when play went round the level list.
#include <gtest/gtest.h>

#include <cmath>

#include "app/autoplay.h"
#include "engine/core/services.h"
#include "game/game_manager.h"
#include "menus/menu_script.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/report.h"
#include "play/ball_behaviour.h"
#include "play/brick_properties.h"
#include "play/field_bounds.h"
#include "play/player_behaviour.h"
#include "support/game_setup.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

class AutoplayPlayTest : public ::testing::TestWithParam<uint64_t> {
 protected:
  void SetUp() override {
    Time::SetScale(1);
    Prefs::SetInt("Instructions", 1);  // no introduction card
    scene.engine().AddSystem(std::make_unique<AutoplaySystem>(GetParam()));
  }
  void TearDown() override { Time::SetScale(1); }
  // Loads the game on level `index` of the list.
  GameManager& StartOn(int index) {
    Prefs::SetInt("StartLvl", index);
    Prefs::SetInt("HLVL", index);
    scene.Load("GameScene");
    scene.Frames(1);
    return *GameManager::Instance;
  }
  TestScene scene;
};

std::string TextFigure(std::string_view key) {
  for (auto& [k, v] : ReportFigures())
    if (k == key)
      if (auto* text = std::get_if<std::string>(&v)) return *text;
  return {};
}

// Where a ball falling on the paddle is met, as a fraction of the paddle's half-width off its
// centre, and how many balls fell past it.
struct Meetings {
  float farthest = 0;
  int met = 0, missed = 0;
};

// With the paddle shrunk and the only brick far to one side, steering a ball there asks for a
// meeting far off the paddle's centre: a fair player still meets every ball on the paddle.
TEST_P(AutoplayPlayTest, MeetsTheBallOnAShrunkPaddleWhileSteeringItToAFarBrick) {
  GameManager& gm = StartOn(0);
  GameManager::DestroyLevels();
  scene.Frames(1);
  for (float x : {-2.45f, 2.45f}) {
    SceneObject& brick = Spawn(*FindTemplate("Brick"), Vec2{x, 4.2f}, 0);
    brick.Get<BrickProperties>()->maxDamage = 100000;  // it stays: the level never clears
  }
  GameSetup::Lives(gm, 1000);
  PlayerBehaviour& paddle = *PlayerBehaviour::Instance;
  paddle.animator->SetBool("Shrunk", true);
  scene.Seconds(0.5);  // the shrink plays and resizes the paddle's bounds
  const float half = paddle.Get<ClampToScreen>()->objectWidth;
  ASSERT_LT(half, 0.45f) << "the paddle did not shrink";

  Meetings m;
  float lastVy = 0;
  int lives = gm.CurrentLives();
  // Under a minute: with no brick breaking, the player would then restart the game as stuck.
  for (int frame = 0; frame < 60 * 55; ++frame) {
    scene.Frames(1);
    SceneObject* ball = FindWithTag("Ball");
    Body* body = ball ? ball->Get<Body>() : nullptr;
    if (!body) continue;
    float vy = body->Velocity().y;
    Vec2 at = ball->transform.Position(), p = paddle.transform().Position();
    if (lastVy < -0.5f && vy > 0.5f && at.y < p.y + 0.6f) {
      ++m.met;
      m.farthest = std::max(m.farthest, std::fabs(at.x - p.x) / half);
    }
    lastVy = vy;
    if (gm.CurrentLives() < lives) ++m.missed;
    lives = gm.CurrentLives();
  }
  ASSERT_EQ(GameManager::Instance.Get(), &gm) << "the game was started again";
  ASSERT_GE(m.met, 12) << "too few balls came down to tell";
  // The ball's own radius lets it touch a little past the paddle's end; a fair aim never asks that.
  EXPECT_LE(m.farthest, 1.0f) << "met " << m.met << " balls, the farthest this far off the centre";
  // A late reaction now and then may cost a ball; aiming beside the paddle costs most of them.
  EXPECT_LE(m.missed * 5, m.met) << m.missed << " balls lost against " << m.met << " met";
}

// On the ocean level the raft goes only where the cogs send it: the player aims at the cog that
// moves it towards the landing, and saves the cat before the water sinks.
TEST_P(AutoplayPlayTest, SteersTheRaftToTheLandingWithTheCogs) {
  int index = -1;
  GameManager& gm = StartOn(0);
  for (int i = 0; i < static_cast<int>(gm.Level.size()); ++i)
    if (gm.Level[i] && gm.Level[i]->Name() == "Ocean01") index = i;
  ASSERT_GE(index, 0);
  GameManager& ocean = StartOn(index);
  GameSetup::Lives(ocean, 1000);
  int64_t rescued = Report::GetInt("cats_rescued"), lost = Report::GetInt("cats_lost");
  // The water takes fifty seconds to sink; a saved cat ends the level two seconds later.
  for (int s = 0; s < 55 && Report::GetInt("cats_rescued") == rescued; ++s) scene.Seconds(1);
  EXPECT_EQ(Report::GetInt("cats_rescued"), rescued + 1) << "the cat was not saved on the first raft";
  EXPECT_EQ(Report::GetInt("cats_lost"), lost);
}

// A card opened over another is the one a finger reaches: the pause card over the game-over card is
// answered first, and the game-over card's button is pressed only once it is on top. (The game no
// longer opens the pause card once it is over; shown here by hand, it stands for any card on top.)
TEST_P(AutoplayPlayTest, AnswersTheCardOnTopAndNotTheOneUnderIt) {
  Prefs::SetInt("HS", 1000000);  // no name to enter
  GameManager& gm = StartOn(0);
  GameSetup::Lives(gm, 1);
  gm.EndGame();
  scene.Frames(1);
  ASSERT_TRUE(gm.gameOver->IsActive());
  MenuScript::Instance->uiPanel->SetActive(true);
  scene.Frames(1);
  ASSERT_TRUE(MenuScript::Instance->uiPanel->IsActive());
  ASSERT_TRUE(scene.FramesUntil([&] { return scene.LogContains("autoplay: press "); }, 60 * 5));
  EXPECT_FALSE(scene.LogContains("autoplay: press GameOver/")) << "pressed a button under the pause card";
  EXPECT_TRUE(scene.LogContains("autoplay: press Pause/Card/"));
}

// The report says which level indices were played, and how often play went on from the last level
// to the first.
TEST_P(AutoplayPlayTest, ReportsTheLevelsPlayedAndEachRoundOfTheList) {
  GameManager& probe = StartOn(0);
  const int last = static_cast<int>(probe.Level.size()) - 1;
  GameManager& gm = StartOn(last);
  ASSERT_TRUE(scene.FramesUntil([&] { return gm.IsPlaying(); }, 60 * 5));
  scene.Frames(1);
  const int64_t wraps = Report::GetInt("level_wraps");
  gm.ClearedLevel(FindWithTag("Levels")->Get<Level>());
  ASSERT_TRUE(scene.FramesUntil([&] { return gm.currentLevel == 0 && gm.IsPlaying(); }, 60 * 10));
  scene.Frames(1);
  EXPECT_EQ(Report::GetInt("level_wraps"), wraps + 1);
  EXPECT_EQ(TextFigure("levels_played"), "0 " + std::to_string(last));

  // A game that ends and starts again on the first level is no round of the list.
  GameSetup::Lives(gm, 1);
  gm.EndGame();
  ASSERT_TRUE(scene.FramesUntil([] { return GameManager::Instance && GameManager::Instance->IsPlaying(); }, 60 * 20));
  scene.Frames(1);
  EXPECT_EQ(Report::GetInt("level_wraps"), wraps + 1);
}

// A hazard asks something of the player: the built-in player aims at no brick in particular, so on
// the release level it saves the cat only when its ball finds the release brick before the crusher
// comes down, and across a few seeds the cat is both saved and lost.
TEST(AutoplayHazardTest, TheReleaseLevelIsBothWonAndLostByAPlayerWhoAimsAtNoBrickInParticular) {
  int saved = 0, lost = 0;
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    Time::SetScale(1);
    TestScene scene;
    Prefs::SetInt("Instructions", 1);
    scene.engine().AddSystem(std::make_unique<AutoplaySystem>(seed));
    scene.Load("GameScene");
    scene.Frames(1);
    int index = -1;
    for (int i = 0; i < static_cast<int>(GameManager::Instance->Level.size()); ++i)
      if (GameManager::Instance->Level[i]->Name() == "CrusherRelease01") index = i;
    ASSERT_GE(index, 0);
    Prefs::SetInt("StartLvl", index);
    Prefs::SetInt("HLVL", index);
    scene.Load("GameScene");
    scene.Frames(1);
    int64_t rescued = Report::GetInt("cats_rescued"), crushed = Report::GetInt("cats_lost");
    // The crusher lands within fifty seconds; the first attempt's outcome is the one counted.
    for (int s = 0; s < 60 && Report::GetInt("cats_rescued") == rescued && Report::GetInt("cats_lost") == crushed; ++s)
      scene.Seconds(1);
    saved += static_cast<int>(Report::GetInt("cats_rescued") - rescued);
    lost += static_cast<int>(Report::GetInt("cats_lost") - crushed);
  }
  EXPECT_GE(saved, 1) << "never saved: the release brick cannot be reached";
  EXPECT_GE(lost, 1) << "never lost: the release brick breaks whatever the player does";
}

INSTANTIATE_TEST_SUITE_P(Seeds, AutoplayPlayTest, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace br::test
