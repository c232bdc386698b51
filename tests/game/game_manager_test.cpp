// The game manager with the real scene: start-up, level progression, the ways a level ends, the
// end of a game and the records it stores.
#include <algorithm>
#include <string>
#include <vector>

#include "game/game_fixture.h"
#include "game/records.h"
#include "platform/report.h"
#include "platform/ui.h"
#include "support/game_setup.h"

namespace br::test {
namespace {

TEST_F(GameSceneTest, FreshStoreStartsAtLevelZeroWithMusicIntroAndAHeldBall) {
  Start();
  EXPECT_EQ(gm().CurrentLives(), 3);
  EXPECT_EQ(gm().currentLevel, 0);
  EXPECT_EQ(gm().BallInstances(), 1);
  EXPECT_EQ(LifeIcons(), 2);  // the life in use has no icon
  EXPECT_EQ(gm().highScoreField->text, "00000");
  ASSERT_NE(CurrentLevel(), nullptr);
  EXPECT_EQ(CurrentLevel()->Name(), "Level01");
  EXPECT_TRUE(gm().intro->IsActive());
  auto posted = PostedNames(*scene);
  ASSERT_GE(posted.size(), 3u);
  EXPECT_EQ(posted[0], "Music_Stop");
  EXPECT_EQ(posted[1], "Stop_Themes");
  EXPECT_EQ(PostCount(*scene, "Play_Themes"), 1);

  scene->Frames(1);
  Vec2 paddle = gm().Paddle->transform.Position();
  Vec2 ball = FirstBall().transform.Position();
  EXPECT_NEAR(ball.x, paddle.x, 1e-4);
  EXPECT_NEAR(ball.y, paddle.y + 0.3f, 1e-3);  // 1.5 ball heights
}

TEST_F(GameSceneTest, StoredChoicesSilenceTheMusicAndSkipTheIntro) {
  Start([] {
    Prefs::SetInt("Music", 1);
    Prefs::SetInt("Instructions", 1);
    Prefs::SetInt("HS", 4321);
    Prefs::SetInt("StartLvl", 2);
  });
  EXPECT_EQ(PostCount(*scene, "Play_Themes"), 0);
  EXPECT_FALSE(gm().intro->IsActive());
  EXPECT_EQ(gm().highScoreField->text, "04321");
  EXPECT_EQ(CurrentLevel()->Name(), "Level03");
}

// A stored start level outside the list (a hand-edited file, a highest level past the list) starts
// at level 0 with a log line, and what is stored is the level used: the next game starts there
// without the line, also after a game end has written the start level again.
TEST_F(GameSceneTest, StartLevelOutsideTheListStartsAtZeroAndIsStoredSo) {
  for (int highest : {-1, 3, 99}) {  // -1: no "HLVL" yet
    SCOPED_TRACE(highest);
    Start([&] {
      Prefs::SetInt("StartLvl", 99);
      if (highest >= 0) Prefs::SetInt("HLVL", highest);
    });
    EXPECT_EQ(gm().currentLevel, 0);
    EXPECT_EQ(CurrentLevel()->Name(), "Level01");
    EXPECT_TRUE(scene->LogContains("Stored start level 99 is outside"));
    EXPECT_EQ(Prefs::GetInt("StartLvl"), 0);
    gm().EndGame();
    int next = highest == 3 ? 3 : 0;
    EXPECT_EQ(Prefs::GetInt("StartLvl"), next);
    scene->ClearLog();
    scene->Load("GameScene");
    scene->Frames(1);
    EXPECT_EQ(gm().currentLevel, next);
    EXPECT_FALSE(scene->LogContains("Stored start level"));
  }
}

struct Progression {
  int start, next;
  bool advert;
};

TEST_F(GameSceneTest, ClearedLevelsAdvanceWrapAndAdvertiseBeforeIndexFive) {
  for (Progression p : {Progression{4, 5, true}, Progression{23, 0, false}, Progression{0, 1, false}}) {
    SCOPED_TRACE(p.start);
    Start([&] { Prefs::SetInt("StartLvl", p.start); });
    GameSetup::Score(gm(), 1234);
    GameSetup::Lives(gm(), 2);
    scene->ClearLog();
    RemoveBricks();
    scene->Frames(2);
    EXPECT_EQ(gm().currentLevel, p.next);
    EXPECT_EQ(scene->LogCount("Showing Ad: "), p.advert ? 1 : 0);
    EXPECT_EQ(CurrentLevel(), nullptr);  // the next level comes half a second later
    EXPECT_EQ(Prefs::GetInt("HS"), 1234);
    scene->Seconds(0.55);
    ASSERT_NE(CurrentLevel(), nullptr);
    char name[32];
    std::snprintf(name, sizeof name, "Level%02d", p.next + 1);
    EXPECT_EQ(CurrentLevel()->Name(), name);
    EXPECT_EQ(gm().Score(), 1234);
    EXPECT_EQ(gm().CurrentLives(), 2);
    EXPECT_FALSE(gm().IsPlaying());
    // What the player sees meanwhile: the new number in the HUD, a banner with its sound that
    // goes again on its own.
    EXPECT_EQ(scene->Find("HUD/Level")->Get<Label>()->text, "Level " + std::to_string(p.next + 1));
    EXPECT_TRUE(scene->Find("LevelBanner")->IsActive());
    EXPECT_EQ(PostCount(*scene, "Play_Level_Cleared"), 1);
    scene->Seconds(1.2);
    EXPECT_FALSE(scene->Find("LevelBanner")->IsActive());
  }
}

TEST_F(GameSceneTest, EveryBrickReachingTheLimitLineCostsALifeAndReloadsAtOnce) {
  Start();
  SceneObject* level = CurrentLevel();
  // Keep two bricks of the bottom row, then lower the level so both enter the line in one step.
  auto bricks = FindAllWithTag("Bricks");
  for (size_t i = 0; i + 2 < bricks.size(); ++i) Destroy(bricks[i]);
  scene->Frames(1);
  float bottom = bricks.back()->transform.Position().y;
  level->transform.Translate({0, -2.9f - bottom});
  scene->ClearLog();
  scene->Frames(3);
  EXPECT_EQ(gm().CurrentLives(), 1);
  EXPECT_TRUE(scene->LogContains("Current lives from Level collide 2"));
  EXPECT_TRUE(scene->LogContains("Current lives from Level collide 1"));
  EXPECT_EQ(scene->LogCount("Showing Ad: "), 0);
  ASSERT_EQ(FindAllWithTag("Levels").size(), 1u);
  EXPECT_EQ(FindAllWithTag("Bricks").size(), 15u);  // the same level again, whole
  EXPECT_EQ(LifeIcons(), 0);
  EXPECT_FALSE(gm().gameOver->IsActive());
}

struct EndCase {
  int storedHighest;  // -1: no "HLVL" yet
  int level;
  int highest, start;
};

TEST_F(GameSceneTest, LosingTheLastBallEndsTheGameAndRecordsTheLevel) {
  for (EndCase c : {EndCase{-1, 7, 5, 5}, EndCase{5, 10, 5, 5}, EndCase{5, 11, 11, 11}, EndCase{-1, 3, 0, 0}}) {
    SCOPED_TRACE(c.level);
    Start([&] {
      Prefs::SetInt("StartLvl", c.level);
      if (c.storedHighest >= 0) Prefs::SetInt("HLVL", c.storedHighest);
    });
    GameSetup::Lives(gm(), 1);
    scene->ClearLog();
    DropBall(FirstBall());
    scene->Frames(3);
    EXPECT_EQ(gm().CurrentLives(), 0);
    EXPECT_EQ(PostCount(*scene, "Game_Over"), 1);
    EXPECT_TRUE(gm().gameOver->IsActive());
    EXPECT_TRUE(gm().HSPanel->IsActive());  // 0 ties the empty store
    EXPECT_EQ(FindWithTag("Ball"), nullptr);
    EXPECT_EQ(CurrentLevel(), nullptr);
    EXPECT_EQ(Prefs::GetInt("HLVL"), c.highest);
    EXPECT_EQ(Prefs::GetInt("StartLvl"), c.start);
    EXPECT_EQ(scene->LogCount("Showing Ad: "), 1);
  }
}

struct BestCase {
  int score;
  bool entry;
  int storedAfter;
};

TEST_F(GameSceneTest, OnlyAGameEndAtOrAboveTheStoredBestOpensTheNameEntry) {
  for (BestCase c : {BestCase{300, false, 500}, BestCase{500, true, 500}, BestCase{800, true, 800}}) {
    SCOPED_TRACE(c.score);
    Start([] { Prefs::SetInt("HS", 500); });
    GameSetup::Score(gm(), c.score);
    gm().highScoreName->SetText("Ada");
    gm().EndGame();
    scene->Frames(1);
    EXPECT_EQ(gm().HSPanel->IsActive(), c.entry);
    EXPECT_EQ(Prefs::GetInt("HS"), c.storedAfter);
    EXPECT_EQ(Prefs::GetString("HSName"), c.score > 500 ? "Ada" : "");
  }
}

struct FinalCase {
  int storedBest;  // -1: none stored
  int score;
  const char* shownScore;
  const char* shownBest;
};

// The game-over card shows the score of the game just ended with the best score beside it; a game
// that beats the best is the best.
TEST_F(GameSceneTest, TheGameOverCardShowsTheScoreAndTheBest) {
  for (FinalCase c : {FinalCase{-1, 1200, "01200", "01200"}, FinalCase{5000, 1200, "01200", "05000"},
                      FinalCase{800, 1200, "01200", "01200"}, FinalCase{-1, 0, "00000", "00000"},
                      FinalCase{90, 123456, "123456", "123456"}}) {
    SCOPED_TRACE(c.score);
    Start([&] {
      if (c.storedBest >= 0) Prefs::SetInt("HS", c.storedBest);
    });
    GameSetup::Score(gm(), c.score);
    GameSetup::Lives(gm(), 1);
    DropBall(FirstBall());
    scene->Frames(3);
    ASSERT_TRUE(gm().gameOver->IsActive());
    EXPECT_EQ(scene->Find("GameOver/Card/Score")->Get<Label>()->Text(), c.shownScore);
    EXPECT_EQ(scene->Find("GameOver/Card/Best")->Get<Label>()->Text(), c.shownBest);
  }
}

struct LastFrameCase {
  const char* what;
  int lives;
  bool ballFalls;  // the last ball enters the bottom in the step the row reaches the line
};

// A row of five reaching the limit line in one step raises the line's event five times: each
// costs a life while the game lasts, and the game ends once, with one sound and one advertisement,
// whatever else ends in that step.
TEST_F(GameSceneTest, ARowReachingTheLineInOneStepEndsTheGameOnce) {
  for (LastFrameCase c : {LastFrameCase{"three lives", 3, false}, LastFrameCase{"last life and last ball", 1, true}}) {
    SCOPED_TRACE(c.what);
    Start();
    GameSetup::Lives(gm(), c.lives);
    auto bricks = FindAllWithTag("Bricks");
    float bottom = 1e9f;
    for (SceneObject* b : bricks) bottom = std::min(bottom, b->transform.Position().y);
    for (SceneObject* b : bricks)
      if (b->transform.Position().y > bottom + 0.01f) Destroy(b);
    scene->Frames(1);
    ASSERT_EQ(FindAllWithTag("Bricks").size(), 5u);
    int64_t gamesOver = Report::GetInt("games_over");
    scene->ClearLog();
    CurrentLevel()->transform.Translate({0, -2.9f - bottom});
    if (c.ballFalls) DropBall(FirstBall());
    scene->Frames(1, 0.02);  // one physics step
    EXPECT_EQ(gm().CurrentLives(), 0);
    EXPECT_TRUE(gm().IsOver());
    EXPECT_TRUE(gm().gameOver->IsActive());
    EXPECT_EQ(Report::GetInt("games_over") - gamesOver, 1);
    EXPECT_EQ(PostCount(*scene, "Game_Over"), 1);
    EXPECT_EQ(scene->LogCount("Showing Ad: "), 1);
    EXPECT_LE(scene->LogCount("Current lives from Level collide "), c.lives);  // the ball may come first
    EXPECT_FALSE(scene->LogContains("Current lives from Level collide -"));
    scene->Seconds(1);
    EXPECT_EQ(CurrentLevel(), nullptr);
    EXPECT_EQ(FindWithTag("Ball"), nullptr);
    EXPECT_EQ(PostCount(*scene, "Game_Over"), 1);
  }
}

TEST_F(GameSceneTest, LifeIconsAreOneFewerThanTheLives) {
  Start();
  for (int lives : {1, 2, 5, 3}) {
    GameSetup::Lives(gm(), lives);
    gm().InitLifeDisplay();
    scene->Frames(1);
    EXPECT_EQ(LifeIcons(), lives - 1) << lives;
  }
  gm().UpdateLife();
  scene->Frames(1);
  EXPECT_EQ(LifeIcons(), 1);
  // Icons sit in a row: the k-th at D.x + k (D.x + 44) in reference units.
  auto* box = gm().lifeCounterDisplay->Get<UiRect>();
  float dx = box->ReferenceRect().Center().x;
  EXPECT_NEAR(gm().lifeCounterDisplay->Child(0)->Get<UiRect>()->ReferenceRect().Center().x, dx + (dx + 44), 0.01);
}

/// What the HUD shows of an element, in reference units: a label's text where its alignment puts
/// it, an image's or panel's rectangle.
struct HudInk {
  SceneObject* object;
  Rect ink;
};

std::vector<HudInk> VisibleHud(SceneObject& hud) {
  std::vector<HudInk> out;
  hud.ForEachInTree([&](SceneObject& o) {
    UiRect* rect = o.Get<UiRect>();
    if (&o == &hud || !rect || !o.IsActive()) return;
    Rect r = rect->ReferenceRect();
    if (Label* l = o.Get<Label>(); l && l->Enabled() && !l->text.empty()) {
      Vec2 size = Ui::TextSize(l->text, l->size, l->bold);
      EXPECT_LE(size.x, r.Size().x + 0.5f) << o.Name() << " cuts \"" << l->text << "\"";
      float x0 = l->align == TextAlign::Left    ? r.min.x
                 : l->align == TextAlign::Right ? r.max.x - size.x
                                                : r.Center().x - size.x / 2;
      out.push_back({&o, {{x0, r.Center().y - size.y / 2}, {x0 + size.x, r.Center().y + size.y / 2}}});
    } else if ((o.Get<UiImage>() && o.Get<UiImage>()->Enabled()) || (o.Get<Panel>() && o.Get<Panel>()->Enabled())) {
      out.push_back({&o, r});
    }
  });
  return out;
}

bool Contains(const SceneObject& outer, const SceneObject& inner) {
  for (const SceneObject* o = &inner; o; o = o->ParentObject())
    if (o == &outer) return true;
  return false;
}

TEST_F(GameSceneTest, HudKeepsEveryLabelReadableAtAnyNumberOfLives) {
  Start();
  SceneObject& hud = *scene->Find("HUD");
  GameSetup::Score(gm(), 123456);  // six digits: the widest score a long game shows
  gm().UpdateScore();
  gm().highScoreField->SetText(FormatScore(654321));
  size_t ink0 = VisibleHud(hud).size();  // three lives: two hearts
  for (int lives : {1, 2, 3, 4, 5, 8, 20}) {
    SCOPED_TRACE(lives);
    GameSetup::Lives(gm(), lives);
    gm().InitLifeDisplay();
    scene->Frames(1);
    EXPECT_EQ(LifeIcons(), lives - 1);
    std::vector<HudInk> ink = VisibleHud(hud);
    int hearts = 0;
    for (const HudInk& a : ink) {
      if (a.object->Name().find("lifePrefab") != std::string::npos) ++hearts;
      for (const HudInk& b : ink) {
        if (&a >= &b || Contains(*a.object, *b.object) || Contains(*b.object, *a.object)) continue;
        Rect x{{std::max(a.ink.min.x, b.ink.min.x), std::max(a.ink.min.y, b.ink.min.y)},
               {std::min(a.ink.max.x, b.ink.max.x), std::min(a.ink.max.y, b.ink.max.y)}};
        EXPECT_FALSE(x.Size().x > 0.5f && x.Size().y > 0.5f) << a.object->Name() << " overlaps " << b.object->Name();
      }
    }
    // Every spare life is told: as hearts, or as one heart and a count.
    const Label* count = gm().lifeCount.Get();
    bool counted = count && count->Object().IsActive();
    if (counted) {
      EXPECT_EQ(hearts, 1);
      EXPECT_EQ(count->text, "\u00d7" + std::to_string(lives - 1));
    } else {
      EXPECT_EQ(hearts, lives - 1);
    }
  }
  // A ball lost from four lives (one heart and "×3") goes back to two plain hearts.
  GameSetup::Lives(gm(), 4);
  gm().InitLifeDisplay();
  scene->Frames(1);
  ASSERT_TRUE(gm().lifeCount->Object().IsActive());
  GameSetup::Lives(gm(), 3);
  gm().UpdateLife();
  scene->Frames(1);
  EXPECT_FALSE(gm().lifeCount->Object().IsActive());
  EXPECT_EQ(LifeIcons(), 2);
  EXPECT_EQ(VisibleHud(hud).size(), ink0);
}

TEST_F(GameSceneTest, HazardLossPausesOnTryAgainAndReloadsAfterContinue) {
  Start();
  gm().GunsArmed();
  scene->ClearLog();
  gm().CatCrushed(CurrentLevel()->Get<Level>());
  scene->Frames(1);
  EXPECT_EQ(gm().CurrentLives(), 2);
  EXPECT_EQ(Time::Scale(), 0);
  EXPECT_TRUE(gm().startAgain->IsActive());
  EXPECT_EQ(scene->LogCount("Showing Ad: "), 1);
  EXPECT_TRUE(gm().isShooting());  // the guns carry on into the restarted level
  scene->Seconds(2);
  EXPECT_EQ(CurrentLevel(), nullptr);  // paused: the reload waits for the player
  Time::SetScale(1);
  gm().startAgain->SetActive(false);
  scene->Seconds(0.4);
  EXPECT_EQ(CurrentLevel(), nullptr);
  scene->Seconds(0.2);
  ASSERT_NE(CurrentLevel(), nullptr);
  EXPECT_EQ(CurrentLevel()->Name(), "Level01");

  GameSetup::Lives(gm(), 1);
  scene->ClearLog();
  gm().CatCrushed(CurrentLevel()->Get<Level>());
  EXPECT_TRUE(gm().gameOver->IsActive());
  EXPECT_EQ(Time::Scale(), 1);  // the last life ends the game without pausing
  EXPECT_EQ(scene->LogCount("Showing Ad: "), 1);
}

// A hazard running out and then the last ball falling, both reported in one physics step: the
// try-again stop gives way to the game-over card, time runs again, and no level comes back.
TEST_F(GameSceneTest, TheGameOverCardWinsOverATryAgainStopOfTheSameStep) {
  Start();
  GameSetup::Lives(gm(), 2);
  gm().CatCrushed(CurrentLevel()->Get<Level>());
  ASSERT_TRUE(gm().startAgain->IsActive());
  gm().LastBallLost();
  scene->Frames(1);
  EXPECT_TRUE(gm().IsOver());
  EXPECT_EQ(gm().CurrentLives(), 0);
  EXPECT_FALSE(gm().startAgain->IsActive());
  EXPECT_TRUE(gm().gameOver->IsActive());
  EXPECT_EQ(Time::Scale(), 1);
  scene->Seconds(1);
  EXPECT_EQ(CurrentLevel(), nullptr);
}

TEST(RecordsTest, ScoresShowAtLeastFiveDigits) {
  EXPECT_EQ(FormatScore(0), "00000");
  EXPECT_EQ(FormatScore(7), "00007");
  EXPECT_EQ(FormatScore(12345), "12345");
  EXPECT_EQ(FormatScore(123456), "123456");
  EXPECT_EQ(FormatScore(-5), "-0005");
}

}  // namespace
}  // namespace br::test

namespace br::test {
namespace {

// A scene replaced by a newer one (a test makes the new engine before the old one goes) quits into
// its own store: the best score the old game writes as it quits never turns up in the new one.
TEST(SceneLifetime, AnOldGameQuittingAfterANewOneStartedWritesOnlyItsOwnStore) {
  auto old = std::make_unique<TestScene>();
  old->Load("GameScene");
  old->Frames(1);
  GameManager::Instance->highScore = 777;
  auto fresh = std::make_unique<TestScene>();
  old.reset();
  EXPECT_FALSE(Prefs::HasKey("HS")) << "the old game's quit wrote into the new store";
  fresh->Load("GameScene");
  fresh->Frames(1);
  EXPECT_EQ(GameManager::Instance->highScore, 0);
}

}  // namespace
}  // namespace br::test
