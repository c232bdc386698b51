// Falling bonuses caught by the paddle or lost at the bottom.
#include "play/play_fixture.h"
#include "support/game_setup.h"

namespace br::test {
namespace {

// Drops a bonus onto the paddle or past it and checks what is left afterwards: lives, icons, log
// lines, sounds and spiked balls. A test sets the kind flags on the falling object, steps until
// its Ref goes empty, then reads the game manager and the posted sounds. Ids are taken while the
// bonus still exists, because sounds are looked up by id after it has gone.
struct CatchCase {
  const char* what;
  bool life, bomb, bolt;
  int livesBefore, livesAfter;
};

TEST_F(PlayField, CaughtBonusChangesTheLivesAndDisappears) {
  const CatchCase cases[] = {
      {"life", true, false, false, 3, 4},
      {"life without a ceiling", true, false, false, 12, 13},
      {"bomb on the last life: play goes on", false, true, false, 1, 0},
      {"bolt: sounds only", false, false, true, 3, 3},
  };
  for (const CatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    GameSetup::Lives(gm(), c.livesBefore);
    gm().InitLifeDisplay();
    Step();
    // The log and the posted sounds are emptied for each case, so the exact counts below belong to
    // this catch alone.
    scene->ClearLog();
    Audio().ClearPosted();
    SceneObject& bonus = Bonus({0, -3.6f}, {0, -3});
    auto* k = bonus.Get<Collectible>();
    k->isLife = c.life;
    k->isBomb = c.bomb;
    k->isBolt = c.bolt;
    uint64_t id = bonus.Id();
    Ref<SceneObject> alive(bonus);
    ASSERT_TRUE(StepUntil([&] { return !alive; }, 40));
    Step();
    EXPECT_EQ(gm().CurrentLives(), c.livesAfter);
    // Icons stand for spare lives: 13 lives show 12, and the max keeps 0 lives from asking for -1.
    EXPECT_EQ(LifeIcons(), std::max(0, c.livesAfter - 1));
    EXPECT_EQ(scene->LogCount("Increased life!"), c.life ? 1 : 0);
    EXPECT_EQ(Posted("Collect_Item", id), 1);
    EXPECT_EQ(Posted("Stop_Collect", id), 1);
    EXPECT_EQ(Posted("Play_Gain_Bonus", Paddle().Id()), 1);
    EXPECT_EQ(Posted("Play_Lose_Ball", id), c.bomb ? 1 : 0);
    EXPECT_EQ(Posted("Game_Over"), 0);
    EXPECT_FALSE(gm().gameOver->IsActive());
    EXPECT_FALSE(gm().isShooting());
  }
}

TEST_F(PlayField, SpikeBonusSpikesOnlyTheBallsThatExist) {
  gm().BallsLaunched();
  SceneObject& flying = Ball({-1.5f, 1}, {0, 0});
  SceneObject& resting = Ball({1.5f, 1}, {0, 0}, false);
  SceneObject& bonus = Bonus({0, -3.6f}, {0, -3});
  bonus.Get<Collectible>()->isSpike = true;
  Ref<SceneObject> alive(bonus);
  ASSERT_TRUE(StepUntil([&] { return !alive; }, 40));
  EXPECT_TRUE(B(flying).isSpiked);
  EXPECT_TRUE(B(resting).isSpiked);
  EXPECT_EQ(Audio().State("Ball_State"), "Super");
  // Made after the catch, so it shows that the effect is applied once and not to balls that come
  // later.
  SceneObject& later = Ball({0, 1}, {0, 0});
  Step(5);
  EXPECT_FALSE(B(later).isSpiked);
}

TEST_F(PlayField, BonusReachingTheBottomGoesWithoutEffect) {
  SceneObject& bonus = Bonus({2, -4.9f}, {0, -3});
  bonus.Get<Collectible>()->isLife = true;
  uint64_t id = bonus.Id();
  Ref<SceneObject> alive(bonus);
  ASSERT_TRUE(StepUntil([&] { return !alive; }, 40));
  EXPECT_EQ(gm().CurrentLives(), 3);
  EXPECT_EQ(Posted("Stop_Collect", id), 0);
  EXPECT_FALSE(scene->LogContains("Increased life!"));
}

}  // namespace
}  // namespace br::test
