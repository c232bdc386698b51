// The built-in player goes through the menus with the buttons a person presses: from the opening
// menu into the duel and back, into a game, out of the try-again stop, the name entry at game over and a new game.
#include <gtest/gtest.h>

#include "app/autoplay.h"
#include "game/game_manager.h"
#include "menus/menu_script.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "play/ball_behaviour.h"
#include "play/brick_properties.h"
#include "platform/ui.h"
#include "two_player/game_manager_mp.h"
#include "support/scene_fixture.h"
#include "support/game_setup.h"

namespace br::test {
namespace {

class AutoplayMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Time::SetScale(1);
    scene.engine().AddSystem(std::make_unique<AutoplaySystem>(5));
  }
  void TearDown() override { Time::SetScale(1); }
  // Runs until `done` holds, at most `seconds`; false when it never did.
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds; t += 0.5) {
      if (done()) return true;
      scene.Seconds(0.5);
    }
    return done();
  }
  TestScene scene;
};

TEST_F(AutoplayMenusTest, PlaysFromTheOpeningMenuThroughTheDuelTheTryAgainStopAndAGameOver) {
  scene.Load("OpeningScene");
  // The duel first, by the two-player button; one match ended, it goes back by the card's button.
  ASSERT_TRUE(RunUntil([] { return GameManagerMP::Instance && CurrentSceneName() == "MultiPlayer"; }, 10));
  EXPECT_TRUE(scene.LogContains("autoplay: press SelectGame/Card/TwoPlayers"));
  ASSERT_TRUE(RunUntil([] { return GameManagerMP::Instance && GameManagerMP::Instance->currentLives.size() == 2; }, 2));
  GameManagerMP::Instance->EndGame();
  ASSERT_TRUE(RunUntil([] { return CurrentSceneName() == "OpeningScene"; }, 10));
  EXPECT_TRUE(scene.LogContains("autoplay: press GameOver/Card/"));
  EXPECT_TRUE(scene.LogContains("/MainMenu at frame"));

  ASSERT_TRUE(RunUntil([] { return GameManager::Instance && CurrentSceneName() == "GameScene"; }, 10));
  // It looked at the options on the way, and got there by the buttons.
  EXPECT_TRUE(scene.LogContains("autoplay: press Buttons/Options"));
  EXPECT_TRUE(scene.LogContains("autoplay: press Options/Card/Save"));
  EXPECT_TRUE(scene.LogContains("autoplay: press SelectGame/Card/OnePlayer"));
  EXPECT_TRUE(Prefs::HasKey("Music"));
  ASSERT_TRUE(RunUntil([] { return !GameManager::Instance->intro->IsActive(); }, 5));

  GameManager& gm = *GameManager::Instance;
  gm.CatCrushed(FindWithTag("Levels")->Get<Level>());
  ASSERT_TRUE(RunUntil([&] { return !gm.startAgain->IsActive(); }, 5));
  EXPECT_EQ(Time::Scale(), 1);
  EXPECT_TRUE(scene.LogContains("autoplay: press TryAgain/Card/Continue"));

  GameSetup::Score(gm, 4321);
  GameSetup::Lives(gm, 1);
  gm.EndGame();
  ASSERT_TRUE(gm.HSPanel->IsActive());
  ASSERT_TRUE(RunUntil([&] { return !gm.highScoreName->interactable; }, 10));
  EXPECT_EQ(Prefs::GetInt("HS"), 4321);
  EXPECT_FALSE(Prefs::GetString("HSName").empty());
  EXPECT_EQ(Prefs::GetString("HSName"), gm.highScoreName->text);

  GameManager* old = &gm;
  ASSERT_TRUE(RunUntil([&] { return GameManager::Instance && GameManager::Instance.Get() != old; }, 5));
  EXPECT_TRUE(scene.LogContains("autoplay: press GameOver/Card/NewGame"));
  EXPECT_EQ(GameManager::Instance->Score(), 0);
}

// A sticky ball goes back up the column it came down. With one brick left far to the side, the
// built-in player must move the paddle under it before launching, as a person would, rather than
// catch and launch the ball in an empty column until the game counts as stuck.
TEST_F(AutoplayMenusTest, MovesUnderABrickBeforeLaunchingACaughtStickyBall) {
  Prefs::SetInt("Instructions", 1);
  scene.Load("GameScene");
  scene.Frames(1);
  GameManager::DestroyLevels();
  scene.Frames(1);
  SceneObject& brick = Spawn(*FindTemplate("Brick"), Vec2{-2.1f, 3.5f}, 0);
  brick.Get<BrickProperties>()->maxDamage = 1000;  // it stays, and counts every hit
  Ref<BrickProperties> props = brick.Get<BrickProperties>();
  SceneObject& ball = *FindWithTag("Ball");
  ball.Get<BallBehaviour>()->isSticky = true;
  GameManager::Instance->Paddle->transform.SetPosition({1.2f, GameManager::Instance->Paddle->transform.Position().y});
  ASSERT_TRUE(RunUntil([&] { return props->hitpoints > 0; }, 40)) << "the ball never went up the brick's column";
  EXPECT_TRUE(ball.Get<BallBehaviour>()->isSticky);
  // It keeps finding the brick: a hit every few catches, never a long run of empty launches.
  int hits = props->hitpoints;
  scene.Seconds(40);
  EXPECT_GE(props->hitpoints, hits + 4);
}

}  // namespace
}  // namespace br::test
