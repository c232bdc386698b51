// Every hazard level of the real level list, with the real scene data and physics: the hazard
// running out costs a life, shakes the picture and pauses on the try-again panel until the player
// continues, and removing the hazard by play frees the cat and lets the level clear.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/render_system.h"
#include "game/game_fixture.h"
#include "game/level_progress.h"
#include "game/records.h"
#include "hazards/fire.h"
#include "hazards/ocean.h"
#include "hazards/spawner.h"
#include "platform/render.h"
#include "platform/report.h"
#include "platform/ui.h"
#include "play/brick_properties.h"
#include "play/screen_shake.h"

namespace br::test {
namespace {

enum class Kind { CrusherCogs, CrusherRelease, Fire, Ocean, Spawner };

struct HazardLevel {
  int index;
  const char* name;
  Kind kind;
  /// Game seconds after which the hazard must have run out (and before which it must not).
  double runsOutBy;
};

const HazardLevel kHazardLevels[] = {
    {7, "Crusher01", Kind::CrusherCogs, 46.5},   {9, "Fire01", Kind::Fire, 50.5},
    {11, "Ocean01", Kind::Ocean, 50.5},        {13, "Spawner01", Kind::Spawner, 0},
    {15, "CrusherRelease01", Kind::CrusherRelease, 46.5}, {17, "Fire02", Kind::Fire, 50.5},
    {19, "Ocean02", Kind::Ocean, 50.5},        {21, "Crusher02", Kind::CrusherCogs, 46.5},
};

/// The levels whose hazard runs out on its own: crushers, fires, oceans.
std::vector<HazardLevel> RunningOut() {
  std::vector<HazardLevel> out;
  for (const HazardLevel& h : kHazardLevels)
    if (h.kind != Kind::Spawner) out.push_back(h);
  return out;
}

class HazardLevelTest : public GameSceneTest, public ::testing::WithParamInterface<HazardLevel> {
 protected:
  void StartAt(int index) {
    Start([&] {
      Prefs::SetInt("StartLvl", index);
      Prefs::SetInt("Instructions", 1);
    });
  }
  SceneObject& Level() { return *CurrentLevel(); }
  SceneObject* Child(const char* name) { return CurrentLevel() ? CurrentLevel()->FindChild(name) : nullptr; }
  int Count(const std::string& name) {
    int n = 0;
    detail::ForEachLiveObject([&](SceneObject& o) {
      if (o.Name() == name && o.IsActive() && !o.IsDestroying()) ++n;
    });
    return n;
  }
  /// Game seconds in frames of 1/30 s (the physics keeps its own fixed step).
  void GameSeconds(double s) { scene->Frames(static_cast<int>(s * 30 + 0.5), 1.0 / 30); }

  /// Sends the first ball straight up into `target` from just below it (or down from above), as many times as it takes
  /// to break it (at most `hits`), resting the ball again after each hit.
  void BreakWithBall(SceneObject& target, int hits = 8, bool fromAbove = false) {
    Ref<SceneObject> t = &target;
    SceneObject& ball = FirstBall();
    for (int i = 0; i < hits && t && !t->IsDestroying(); ++i) Bounce(ball, target, {}, fromAbove);
    ASSERT_TRUE(!t || t->IsDestroying()) << target.Name() << " did not break";
    scene->Frames(1);
  }
  void Bounce(SceneObject& ball, SceneObject& target, const std::function<bool()>& done = {}, bool fromAbove = false) {
    gm().BallsLaunched();
    ball.Get<BallBehaviour>()->isInPlay = true;
    Vec2 at = target.transform.Position();
    ball.transform.SetPosition({at.x, at.y + (fromAbove ? 0.45f : -0.45f)});
    ball.Get<Body>()->SetVelocity({0, fromAbove ? -6.f : 6.f});
    Ref<SceneObject> t = &target;
    int before = t->Get<BrickProperties>() ? t->Get<BrickProperties>()->hitpoints : 0;
    for (int f = 0; f < 30 && t && !t->IsDestroying(); ++f) {
      scene->Frames(1);
      if (t && t->Get<BrickProperties>() && t->Get<BrickProperties>()->hitpoints != before) break;
      if (done && done()) break;
    }
    // Rest the ball on the paddle again so that nothing else is hit.
    ball.Get<BallBehaviour>()->isInPlay = false;
    ball.Get<Body>()->SetVelocity({0, 0});
    gm().BallHeld();
    scene->Frames(2);
  }
  /// The HUD's line or banner of that name is up.
  bool Up(const char* name) { return scene->Find(name)->ActiveSelf(); }
  /// Breaks whatever bricks are left by removing them; the level reports itself cleared.
  void ExpectClearsWhenBricksGo(int index) {
    RemoveBricks();
    scene->Frames(2);
    EXPECT_EQ(gm().currentLevel, index + 1);
    EXPECT_EQ(CurrentLevel(), nullptr);
  }
};

using HazardRunOutTest = HazardLevelTest;

TEST_P(HazardRunOutTest, CostsALifeAndPausesUntilContinueThenReloadsTheSameLevel) {
  const HazardLevel& h = GetParam();
  StartAt(h.index);
  ASSERT_EQ(Level().Name(), h.name);
  int64_t lostBefore = Report::GetInt("cats_lost");

  GameSeconds(h.runsOutBy - 2.5);
  ASSERT_NE(CurrentLevel(), nullptr) << "ran out too early";
  EXPECT_EQ(gm().CurrentLives(), 3);
  if (h.kind == Kind::CrusherCogs || h.kind == Kind::CrusherRelease) {
    EXPECT_TRUE(Child("Cat")->Get<Animator>()->GetBool("Squish")) << "the crusher is on the cat by now";
  }
  if (h.kind == Kind::Fire || h.kind == Kind::Ocean) {
    EXPECT_EQ(Child("Countdown")->Get<Label>()->Text(), "1");
  }

  // The blow shakes the picture: the crusher's landing harder than a countdown's end.
  float peak = 0;
  for (int f = 0; f < 90; ++f) {
    scene->Frames(1, 1.0 / 30);
    peak = std::max(peak, RenderSystem::Current()->ShakeAmplitude());
  }
  bool crusher = h.kind == Kind::CrusherCogs || h.kind == Kind::CrusherRelease;
  EXPECT_GT(peak, 0.8f * (crusher ? Shakes::kCrusherLanding : Shakes::kLifeLost).amplitude);
  EXPECT_EQ(gm().CurrentLives(), 2);
  EXPECT_EQ(LifeIcons(), 1);
  EXPECT_EQ(Time::Scale(), 0.f);
  EXPECT_TRUE(gm().startAgain->IsActive());
  EXPECT_FALSE(Up("CatSavedBanner")) << "a lost cat has its own card";
  EXPECT_EQ(CurrentLevel(), nullptr);
  EXPECT_EQ(Report::GetInt("cats_lost"), lostBefore + 1);

  scene->Seconds(3);  // paused: nothing comes back while the panel waits
  EXPECT_EQ(CurrentLevel(), nullptr);
  EXPECT_EQ(RenderSystem::Current()->ShakeAmplitude(), 0) << "the picture still shakes behind the card";
  EXPECT_EQ(gm().CurrentLives(), 2);

  Time::SetScale(1);  // what the menu's continue does
  gm().startAgain->SetActive(false);
  scene->Seconds(0.4);
  EXPECT_EQ(CurrentLevel(), nullptr);
  scene->Seconds(0.2);
  ASSERT_NE(CurrentLevel(), nullptr);
  EXPECT_EQ(Level().Name(), h.name);
  EXPECT_EQ(gm().currentLevel, h.index);
  EXPECT_EQ(gm().CurrentLives(), 2);
}

TEST_P(HazardLevelTest, RemovingTheHazardByPlayFreesTheCatAndTheLevelClears) {
  const HazardLevel& h = GetParam();
  StartAt(h.index);
  ASSERT_EQ(Level().Name(), h.name);
  int64_t rescuedBefore = Report::GetInt("cats_rescued");
  SceneObject* level = CurrentLevel();

  switch (h.kind) {
    case Kind::CrusherCogs: {
      GameSeconds(12);  // descending
      BreakWithBall(*level->FindChild("Cog1"));
      ASSERT_NE(Child("Crusher"), nullptr) << "one cog holds the crusher";
      EXPECT_NE(Child("Cat"), nullptr);
      BreakWithBall(*level->FindChild("Cog Right"));
      scene->Frames(2);
      EXPECT_EQ(Child("Crusher"), nullptr);
      EXPECT_EQ(Child("Cat"), nullptr);
      EXPECT_EQ(Count("FallingCat"), 1);
      EXPECT_TRUE(Up("CatSavedBanner"));
      EXPECT_EQ(Child("Platform")->Get<Body>()->Type(), BodyType::Dynamic);
      EXPECT_EQ(Child("Platform")->Get<BrickProperties>()->maxDamage, 1);
      GameSeconds(1);
      EXPECT_LT(Child("Platform")->transform.Position().y, -0.1f) << "the dropped girder sinks";
      BreakWithBall(*Child("Platform"), 1, true);  // and breaks at its next hit
      break;
    }
    case Kind::CrusherRelease: {
      GameSeconds(12);
      BreakWithBall(*level->FindChild("Release"));
      scene->Frames(1);
      EXPECT_EQ(Child("Crusher"), nullptr);
      EXPECT_EQ(Child("Cat"), nullptr);
      EXPECT_EQ(Count("FallingCat"), 1);
      EXPECT_TRUE(Up("CatSavedBanner"));
      EXPECT_FALSE(level->Get<br::Level>()->IsCallPending("MoveCrush"));
      break;
    }
    case Kind::Fire: {
      GameSeconds(5);
      SceneObject& sprinkler = *level->FindChild("Sprinkler");
      BreakWithBall(sprinkler, 12);
      SceneObject* fire = Child("Fire");
      EXPECT_FALSE(fire->Get<Particles>()->IsEmitting());
      EXPECT_FALSE(fire->Get<FireBehaviour>()->IsCallPending("TimerEnd"));
      EXPECT_EQ(Child("Cat"), nullptr);
      EXPECT_EQ(Count("FallingCat"), 1);
      EXPECT_TRUE(Up("CatSavedBanner"));
      for (BrickProperties* b : level->FindAllInDescendants<BrickProperties>()) EXPECT_EQ(b->maxDamage, 1);
      break;
    }
    case Kind::Ocean: {
      GameSeconds(3);
      bool left = std::string(h.name) == "Ocean01";
      SceneObject& cog = *level->FindChild(left ? "Cog Left" : "Cog Right");
      SceneObject& cat = *level->FindChild("Raft")->FindChild("Cat");
      int score = gm().Score();
      for (int i = 0; i < 20 && cat.ActiveSelf(); ++i) {
        float turned = cog.transform.LocalRotation();
        Bounce(FirstBall(), cog, [&] { return cog.transform.LocalRotation() != turned || !cat.ActiveSelf(); });
      }
      ASSERT_FALSE(cat.ActiveSelf()) << "the raft never reached the landing";
      EXPECT_TRUE(Up("CatSavedBanner"));
      EXPECT_EQ(gm().Score(), score + 3000);
      EXPECT_EQ(gm().scoreField->Text(), FormatScore(score + 3000));
      EXPECT_EQ(Count("FallingCat"), 1);
      // The bricks the ball never reached are still up: the placeholder holds the level for two
      // seconds, and then the level clears with them, well before the countdown runs out.
      ASSERT_GT(FindAllWithTag("Bricks").size(), 1u);
      int64_t lostBefore = Report::GetInt("cats_lost");
      int64_t bothBefore = Report::GetInt("cats_rescued_and_lost");
      scene->Seconds(1.8);
      EXPECT_EQ(gm().currentLevel, h.index);
      scene->Seconds(0.4);
      EXPECT_EQ(gm().currentLevel, h.index + 1);
      EXPECT_EQ(Report::GetInt("cats_rescued"), rescuedBefore + 1);
      EXPECT_EQ(PostCount(*scene, "Play_Cat_Saved"), 1) << "one fanfare for the saved cat";
      GameSeconds(h.runsOutBy);  // past the old deadline
      EXPECT_EQ(gm().CurrentLives(), 3);
      EXPECT_FALSE(gm().startAgain->IsActive());
      EXPECT_EQ(Report::GetInt("cats_lost"), lostBefore);
      EXPECT_EQ(Report::GetInt("cats_rescued_and_lost"), bothBefore);
      EXPECT_EQ(gm().currentLevel, h.index + 1);
      return;
    }
    case Kind::Spawner: {
      GameSeconds(33);  // the eighth and last copy comes at 28 s
      EXPECT_EQ(Count("SpawnedBrick"), 8);
      EXPECT_FALSE(Up("CatSavedBanner"));
      ExpectClearsWhenBricksGo(h.index);
      return;
    }
  }
  EXPECT_EQ(Report::GetInt("cats_rescued"), rescuedBefore + 1);
  EXPECT_EQ(PostCount(*scene, "Play_Cat_Saved"), 1) << "one fanfare for the saved cat";
  // The hazard is gone for good: nothing costs a life once the deadline has passed.
  GameSeconds(52);
  EXPECT_EQ(gm().CurrentLives(), 3);
  EXPECT_FALSE(gm().startAgain->IsActive());
  ASSERT_NE(CurrentLevel(), nullptr);
  ExpectClearsWhenBricksGo(h.index);
}

// Each hazard level says what to do in one line over the field for its first seconds, from its own
// level data, and says it again when the level comes back after a lost life; a plain level says
// nothing. What each line must speak of, by the kind of hazard:
TEST_F(HazardLevelTest, EachHazardLevelSaysItsGoalForItsFirstSeconds) {
  auto says = [](Kind k) -> std::vector<std::string> {
    switch (k) {
      case Kind::CrusherCogs: return {"cogs", "crusher"};
      case Kind::CrusherRelease: return {"red brick", "crusher"};
      case Kind::Fire: return {"sprinkler"};
      case Kind::Ocean: return {"raft", "flag", "cogs"};
      case Kind::Spawner: return {"box", "bricks"};
    }
    return {};
  };
  for (const HazardLevel& h : kHazardLevels) {
    SCOPED_TRACE(h.name);
    StartAt(h.index);
    const std::string line = scene->Find("GoalLine/Text")->Get<Label>()->Text();
    EXPECT_TRUE(Up("GoalLine"));
    for (const std::string& word : says(h.kind)) EXPECT_NE(line.find(word), std::string::npos) << line;
    GameSeconds(4.5);
    EXPECT_TRUE(Up("GoalLine"));
    GameSeconds(1);
    EXPECT_FALSE(Up("GoalLine")) << "the line stays past the level's first seconds";
    if (h.kind == Kind::Spawner) continue;
    gm().CatCrushed(Level().Get<br::Level>());  // a lost life: the same level once more
    EXPECT_FALSE(Up("GoalLine"));
    Time::SetScale(1);
    gm().startAgain->SetActive(false);
    scene->Seconds(0.6);
    ASSERT_NE(CurrentLevel(), nullptr);
    EXPECT_TRUE(Up("GoalLine")) << "the new attempt says its goal again";
    EXPECT_EQ(scene->Find("GoalLine/Text")->Get<Label>()->Text(), line);
  }
  for (int plain : {0, 8}) {
    SCOPED_TRACE(plain);
    StartAt(plain);
    EXPECT_FALSE(Up("GoalLine"));
  }
}

// The goal is level data: every level of the list with a hazard (a crusher, a fire, an ocean, a
// brick spawner) carries its line, and no other level does.
TEST_F(HazardLevelTest, EveryHazardLevelOfTheListCarriesItsGoal) {
  StartAt(0);
  int withGoal = 0;
  for (const Ref<SceneObject>& t : gm().Level) {
    SCOPED_TRACE(t->Name());
    const br::Level* l = t->Get<br::Level>();
    bool hazard = l->isCrush || l->isFire || l->isCat || !t->FindAllInDescendants<SpawnBricks>(true).empty();
    const LevelGoal* goal = t->Get<LevelGoal>();
    EXPECT_EQ(goal != nullptr, hazard);
    if (goal) ++withGoal;
  }
  EXPECT_EQ(withGoal, static_cast<int>(std::size(kHazardLevels)));
}

// Once the cogs are gone the cat is saved: the girder it sat on falls free and, left alone,
// sinks through the limit line. That must cost nothing, and the level still clears.
TEST_F(HazardLevelTest, ADroppedGirderLeftToFallCostsNothing) {
  for (const HazardLevel& h : kHazardLevels) {
    if (h.kind != Kind::CrusherCogs) continue;
    SCOPED_TRACE(h.name);
    StartAt(h.index);
    int64_t lostBefore = Report::GetInt("cats_lost");
    GameSeconds(12);
    BreakWithBall(*CurrentLevel()->FindChild("Cog1"));
    BreakWithBall(*CurrentLevel()->FindChild("Cog Right"));
    scene->Frames(2);
    Ref<SceneObject> girder = Child("Platform");
    ASSERT_TRUE(girder);
    ASSERT_EQ(girder->Get<Body>()->Type(), BodyType::Dynamic);
    for (SceneObject* b : FindAllWithTag("Bricks"))  // nothing left under it
      if (b != girder.Get()) Destroy(b);
    scene->Frames(1);
    ASSERT_NE(CurrentLevel(), nullptr) << "the girder still holds the level";
    GameSeconds(30);  // well past the girder reaching the limit line
    EXPECT_FALSE(girder) << "the girder drops out of play at the limit line";
    EXPECT_EQ(gm().CurrentLives(), 3);
    EXPECT_FALSE(gm().startAgain->IsActive());
    EXPECT_EQ(Report::GetInt("cats_lost"), lostBefore);
    EXPECT_EQ(gm().currentLevel, h.index + 1) << "with the girder gone the level is cleared";
  }
}

// Whatever breaks first, the cat ends saved or lost. Its girder broken (by hits, or by a blast) with
// nothing left below the cat, the crusher comes down on the cat itself, long before it would have
// reached the girder; a level cleared while the cat still waits has nothing left to crush it on,
// and sets it free.
TEST_F(HazardLevelTest, ACatLeftWithoutItsGirderEndsSavedOrLost) {
  struct Case {
    int index;
    bool clearFirst;
    bool pressed;  // the girder breaks under a cat the crusher already presses
  };
  for (Case c : {Case{15, false, false}, Case{15, true, false}, Case{15, false, true}, Case{7, false, false},
                 Case{7, true, false}}) {
    SCOPED_TRACE(std::to_string(c.index) + (c.clearFirst ? ": cleared first" : ": crusher first") +
                 (c.pressed ? ", pressed" : ""));
    StartAt(c.index);
    int64_t lostBefore = Report::GetInt("cats_lost"), rescuedBefore = Report::GetInt("cats_rescued");
    Ref<SceneObject> girder = Child("Platform");
    ASSERT_TRUE(girder);
    // Only the girder, the cogs and the far column stay: no release brick, nothing under the cat.
    for (SceneObject* b : FindAllWithTag("Bricks"))
      if (b != girder.Get() && b->transform.Position().x < 1.5f && !b->Name().starts_with("Cog")) Destroy(b);
    scene->Frames(1);
    if (c.pressed) {
      GameSeconds(24);
      ASSERT_TRUE(Child("Cat")->Get<Animator>()->GetBool("Squish"));
      ASSERT_EQ(Report::GetInt("cats_lost"), lostBefore);
    }
    if (girder->Get<BrickProperties>()->maxDamage <= 8) {
      BreakWithBall(*girder);
    } else {
      Destroy(girder.Get());  // too strong for hits: a blast takes it
      scene->Frames(1);
    }
    ASSERT_FALSE(girder);
    if (!c.pressed) {
      ASSERT_NE(Child("Cat"), nullptr);
    }
    if (c.clearFirst) {
      RemoveBricks();
      scene->Frames(2);
      EXPECT_EQ(gm().currentLevel, c.index + 1);
      EXPECT_EQ(Report::GetInt("cats_rescued"), rescuedBefore + 1);
      EXPECT_EQ(Count("FallingCat"), 1);
    } else {
      GameSeconds(c.pressed ? 0.5 : 30);  // the crusher reaches the cat at about 21 s, the girder's height at 46 s
      EXPECT_EQ(Report::GetInt("cats_lost"), lostBefore + 1);
      EXPECT_EQ(gm().CurrentLives(), 2);
      EXPECT_TRUE(gm().startAgain->IsActive());
      EXPECT_EQ(Report::GetInt("cats_rescued"), rescuedBefore);
    }
    EXPECT_EQ(Report::GetInt("cats_rescued") + Report::GetInt("cats_lost"), rescuedBefore + lostBefore + 1);
  }
}

// A spiked ball's blast may take the sprinkler or the release brick with the brick it hits; the
// cat must then go free as if that brick had broken by its own hits.
TEST_F(HazardLevelTest, ABlastThatTakesTheSprinklerOrTheReleaseFreesTheCat) {
  struct Case {
    int index;
    const char* hazardBrick;
    Vec2 hit;  // the brick the spiked ball hits, next to the hazard brick (level coordinates)
    bool fromAbove;
  };
  const Case cases[] = {
      {9, "Sprinkler", {0, 3.1f}, true},        // Fire01: the brick above the sprinkler
      {17, "Sprinkler", {1.05f, 3.1f}, true},   // Fire02: the brick above the sprinkler
      {15, "Release", {0, 2.1f}, true},    // CrusherRelease01: the brick above the release
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.hazardBrick + std::string(" on level ") + std::to_string(k.index));
    StartAt(k.index);
    int64_t rescuedBefore = Report::GetInt("cats_rescued");
    SceneObject& level = Level();
    GameSeconds(5);
    Vec2 at = level.transform.Position() + k.hit;
    SceneObject* target = nullptr;
    for (SceneObject* b : FindAllWithTag("Bricks"))
      if ((b->transform.Position() - at).Length() < 0.05f) target = b;
    ASSERT_NE(target, nullptr);
    if (k.fromAbove)  // clear the way in from above
      for (SceneObject* b : FindAllWithTag("Bricks"))
        if ((b->transform.Position() - (at + Vec2{0, 0.45f})).Length() < 0.05f) Destroy(b);
    scene->Frames(1);
    Ref<SceneObject> hazard = level.FindChild(k.hazardBrick);
    ASSERT_TRUE(hazard);
    FirstBall().Get<BallBehaviour>()->isSpiked = true;
    BreakWithBall(*target, 1, k.fromAbove);
    scene->Frames(2);
    EXPECT_FALSE(hazard) << "the blast took it";
    EXPECT_EQ(Child("Cat"), nullptr);
    EXPECT_EQ(Count("FallingCat"), 1);
    EXPECT_EQ(Report::GetInt("cats_rescued"), rescuedBefore + 1);
    if (SceneObject* fire = Child("Fire")) {
      EXPECT_FALSE(fire->Get<Particles>()->IsEmitting());
      EXPECT_FALSE(fire->Get<FireBehaviour>()->IsCallPending("TimerEnd"));
    } else {
      EXPECT_EQ(Child("Crusher"), nullptr);
      EXPECT_FALSE(level.Get<br::Level>()->IsCallPending("MoveCrush"));
    }
    GameSeconds(52);  // past every deadline
    EXPECT_EQ(gm().CurrentLives(), 3);
    EXPECT_FALSE(gm().startAgain->IsActive());
  }
}

// The water lifts the raft, not the balls: a ball that dives into it goes on down to the paddle
// rather than turning back up under the raft, where the two could keep it for good.
TEST_F(HazardLevelTest, BallsSinkThroughTheOceanToThePaddle) {
  for (const HazardLevel& h : kHazardLevels) {
    if (h.kind != Kind::Ocean) continue;
    SCOPED_TRACE(h.name);
    StartAt(h.index);
    SceneObject& ball = FirstBall();
    gm().BallsLaunched();
    ball.Get<BallBehaviour>()->isInPlay = true;
    Vec2 raft = Child("Raft")->transform.Position();
    ball.transform.SetPosition({raft.x, raft.y - 0.5f});
    ball.Get<Body>()->SetVelocity({0, -4.2f});
    scene->Frames(18, 1.0 / 30);  // 0.6 s, before it reaches the paddle
    EXPECT_LT(ball.transform.Position().y, raft.y - 2.5f) << "the ball went on down";
    EXPECT_LT(ball.Get<Body>()->Velocity().y, 0);
  }
}

// A ball that meets the raft from below nudges it and goes on; it does not carry it. One
// rising at an angle, as a ball coming off the paddle does, used to meet the raft again and
// again as its speed floor sped it back up, and lifted raft and cat out of the water into the
// bricks; and one knock moved the raft further than a cog hit does, so that the ball, not the
// cogs, steered the cat.
TEST_F(HazardLevelTest, ABallUnderTheRaftNudgesItButDoesNotLiftItOutOfTheWater) {
  for (const HazardLevel& h : kHazardLevels) {
    if (h.kind != Kind::Ocean) continue;
    for (float vx : {-2.05f, 0.f, 2.05f}) {
      SCOPED_TRACE(std::string(h.name) + " vx " + std::to_string(vx));
      StartAt(h.index);
      SceneObject& raft = *Child("Raft");
      SceneObject& ball = FirstBall();
      GameSeconds(2);  // the raft settles on the water
      Vec2 start = raft.transform.Position();
      gm().BallsLaunched();
      ball.Get<BallBehaviour>()->isInPlay = true;
      ball.transform.SetPosition({start.x - vx * 0.12f, start.y - 0.55f});
      ball.Get<Body>()->SetVelocity({vx, 4.2f});
      float highest = start.y, furthest = 0;
      for (int f = 0; f < 45; ++f) {  // 1.5 s
        scene->Frames(1, 1.0 / 30);
        highest = std::max(highest, raft.transform.Position().y);
        furthest = std::max(furthest, std::fabs(raft.transform.Position().x - start.x));
      }
      EXPECT_LT(highest, start.y + 0.15f) << "the raft was lifted out of the water";
      EXPECT_LT(furthest, 0.1f) << "one knock moved the raft further than a right-cog hit";
    }
  }
}

// Nor does it hold up the bonuses: one released above the water falls on through it, where the
// paddle can still catch it, instead of floating at the surface out of its reach for good.
TEST_F(HazardLevelTest, BonusesFallThroughTheOceanToThePaddle) {
  for (const HazardLevel& h : kHazardLevels) {
    if (h.kind != Kind::Ocean) continue;
    SCOPED_TRACE(h.name);
    StartAt(h.index);
    SceneObject& water = *Child("Ocean");
    float waterBottom = water.Get<BoxCollider>()->Bounds().min.y;
    // Over open water: on the side away from the landing platform, clear of the raft.
    float x = Child("Landing")->transform.Position().x < 0 ? 1.8f : -1.8f;
    Ref<SceneObject> bonus = &Spawn(*gm().collectible, {x, water.transform.Position().y + 1.5f}, 0);
    bool through = scene->FramesUntil([&] { return !bonus || bonus->transform.Position().y < waterBottom - 0.3f; },
                                      8 * 30, 1.0 / 30);
    EXPECT_TRUE(through) << "the bonus floats at y " << (bonus ? bonus->transform.Position().y : 0);
  }
}

// A rescue in the countdown's last second: the countdown stops with the cat saved, and the level
// clears two seconds later without the cat also being counted lost.
TEST_F(HazardLevelTest, ARescueInTheLastSecondIsNotAlsoALoss) {
  for (const HazardLevel& h : kHazardLevels) {
    if (h.kind != Kind::Ocean) continue;
    SCOPED_TRACE(h.name);
    StartAt(h.index);
    int64_t lost = Report::GetInt("cats_lost"), both = Report::GetInt("cats_rescued_and_lost");
    GameSeconds(h.runsOutBy - 1.3);  // it runs out at the next step
    ASSERT_EQ(Child("Countdown")->Get<Label>()->Text(), "0");
    // The raft reaches the landing: the cat's collider enters its trigger.
    SceneObject& raft = *Child("Raft");
    Vec2 landing = Child("Landing")->transform.Position();
    raft.transform.SetPosition({landing.x, raft.transform.Position().y});
    scene->Frames(2);
    ASSERT_EQ(Count("FallingCat"), 1) << "rescued";
    GameSeconds(2.5);
    EXPECT_EQ(gm().currentLevel, h.index + 1) << "cleared";
    EXPECT_EQ(gm().CurrentLives(), 3);
    EXPECT_FALSE(gm().startAgain->IsActive());
    EXPECT_EQ(Report::GetInt("cats_lost"), lost);
    EXPECT_EQ(Report::GetInt("cats_rescued_and_lost"), both);
  }
}

auto LevelName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Levels, HazardRunOutTest, ::testing::ValuesIn(RunningOut()), LevelName);
INSTANTIATE_TEST_SUITE_P(Levels, HazardLevelTest, ::testing::ValuesIn(kHazardLevels), LevelName);

}  // namespace
}  // namespace br::test
