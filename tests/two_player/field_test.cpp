// The duel's field with the real templates and physics: a ball's loss past either paddle, the
// speed band, the bricks' damage stages and effects, the bombs, and the walls.
#include "duel_fixture.h"

namespace br::test {
namespace {

TEST_F(Duel, ALostBallCostsItsOwnerOnlyWhenItWasTheLastFromEitherTrigger) {
  struct Case {
    bool topOwner, intoTopTrigger;
    int balls, score, after;
  } cases[] = {{false, false, 1, 1000, 700}, {false, true, 1, 200, 0},      {true, true, 1, 1000, 700},
               {true, false, 1, 300, 0},     {false, false, 2, 1000, 1000}, {true, false, 2, 1000, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.topOwner) + std::to_string(c.intoTopTrigger) + std::to_string(c.balls));
    SetUp();
    EmptyField();
    SceneObject& owner = c.topOwner ? Top() : Bottom();
    Rec(owner).Score = c.score;
    Pad(owner).animator->SetBool("Shrunk", true);
    float y = c.intoTopTrigger ? 4.9f : -4.9f;
    SceneObject& lost = Ball(owner, {2.5f, y}, {0, c.intoTopTrigger ? 6.f : -6.f});
    lost.Get<BallBehaviourMP>()->isGhost = true;
    if (c.balls == 2) Ball(owner, {-1, 0}, {3, 0.5f});
    Ref<SceneObject> watch(&lost);
    ASSERT_TRUE(
        StepUntil([&] { return !watch || watch->IsDestroying() || !lost.Get<BallBehaviourMP>()->isInPlay; }, 20));
    EXPECT_EQ(Rec(owner).Score, c.after);
    EXPECT_EQ(Posted("Play_Lose_Ball"), 1);
    if (c.balls == 2) {
      EXPECT_TRUE(Gone(watch));
      EXPECT_EQ(gm().selectedBalls.size(), 1u);
      EXPECT_TRUE(Pad(owner).isPlaying);
      continue;
    }
    // Back to its paddle, white, no longer a ghost, and held there.
    BallBehaviourMP& b = *lost.Get<BallBehaviourMP>();
    EXPECT_FALSE(b.isGhost);
    EXPECT_FALSE(Pad(owner).isPlaying);
    EXPECT_FALSE(Pad(owner).animator->GetBool("Shrunk"));
    Step(20);
    EXPECT_FALSE(scene->Find(c.topOwner ? "HUD Top/Effects/Shrunk" : "HUD/Effects/Shrunk")->IsActive());
    EXPECT_EQ(lost.Get<SpriteView>()->color.r, 1);
    ExpectNear(P(lost), b.HeldPosition(), 1e-4f);
    ExpectNear(V(lost), {0, 0}, 1e-4f);
    EXPECT_EQ((c.topOwner ? gm().scoreFieldTop : gm().scoreField)->text,
              c.after == 0 ? "00000" : "00" + std::to_string(c.after));
  }
}

TEST_F(Duel, FlyingBallsKeepToTheSpeedBandAndHeldOnesFollowThePaddleAtTimeScaleZero) {
  EmptyField();
  BallBehaviourMP& band = *FindTemplate("BallMP")->Get<BallBehaviourMP>();
  const Color plainTrail = FindTemplate("BallMP")->Get<Particles>()->startColor;
  SceneObject& fast = Ball(Bottom(), {-1, 0}, {30, 0});
  SceneObject& slow = Ball(Top(), {1, 0}, {0.5f, 0});
  fast.Get<BallBehaviourMP>()->isGhost = true;
  Step();
  // A flying ball leaves a trail, a ghost's tinted.
  Particles& trail = *fast.Get<Particles>();
  EXPECT_TRUE(trail.IsEmitting());
  EXPECT_NE(trail.startColor, plainTrail);
  EXPECT_TRUE(slow.Get<Particles>()->IsEmitting());
  EXPECT_EQ(slow.Get<Particles>()->startColor, plainTrail);
  EXPECT_NEAR(V(fast).Length(), band.maxVelocity, 1e-3f);
  EXPECT_NEAR(V(fast).y, 0, 1e-4f);
  // Too slow: (0, 100) for a step, toward +y for either owner.
  EXPECT_NEAR(V(slow).x, 0.5f, 1e-3f);
  EXPECT_NEAR(V(slow).y, 2.f, 1e-3f);
  Step();
  EXPECT_NEAR(V(slow).y, 2.f, 1e-3f);

  Pad(Bottom()).isPlaying = false;
  fast.Get<BallBehaviourMP>()->isInPlay = false;
  Time::SetScale(0);
  Bottom().transform.SetPosition({-1.5f, P(Bottom()).y});
  fast.Get<BallBehaviourMP>()->isGhost = false;
  scene->Frames(2, 1.0 / 60);
  ExpectNear(P(fast), {-1.5f, P(Bottom()).y + 0.3f}, 1e-4f);
  // Held and plain again: no trail, and its own colours back.
  EXPECT_FALSE(trail.IsEmitting());
  EXPECT_EQ(trail.startColor, plainTrail);
}

TEST_F(Duel, DamageStagesShowAndTheBreakingHitPaysTheBallsOwnerWhicheverLevel) {
  EmptyField();
  auto* props = FindTemplate("BrickMP")->Get<BrickPropertiesMP>();
  struct Case {
    int maxDamage;
    std::vector<int> stages;  // sprite index after each hit
  } cases[] = {{2, {2, 1}}, {3, {1, 2, 1}}};
  SceneObject& level = LevelRoot(true, {0, 1});
  Copy("BrickMP", {2.1f, 2}, 0, &level.transform);  // keeps the level from being empty
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxDamage);
    SceneObject& brick = Copy("BrickMP", {0, 1}, 0, &level.transform);
    brick.Get<BrickPropertiesMP>()->maxDamage = c.maxDamage;
    auto looks = brick.Add<LookProbe>().looks;
    Ref<SceneObject> alive(&brick);
    int before = Rec(Bottom()).Score;
    for (size_t i = 0; i < c.stages.size(); ++i) {
      ASSERT_TRUE(alive);
      ASSERT_TRUE(Hit(brick, Bottom()));
      ASSERT_EQ(looks->size(), i + 1);
      EXPECT_EQ(looks->back(), props->sprites[c.stages[i]].Name()) << "hit " << i + 1;
      Destroy(lastBall.Get());
      Step();
    }
    EXPECT_FALSE(alive);
    EXPECT_EQ(Rec(Bottom()).Score, before + 100);  // the bottom player's ball, in the top level
    Step();
  }
  EXPECT_EQ(Rec(Top()).Score, 0);
}

TEST_F(Duel, BrickEffectsActOnTheHittersBallAndPaddle) {
  EmptyField();
  SceneObject& lower = LevelRoot(false, {0, -1});
  SceneObject& upper = LevelRoot(true, {0, 1});
  Copy("BrickMP", {2.1f, -2}, 0, &lower.transform);
  Copy("BrickMP", {2.1f, 2}, 0, &upper.transform);
  // Shrink: the hitter's own paddle, in the opponent's level too.
  ASSERT_TRUE(Hit(Copy("BrickMPShrink", {-2.1f, 1}, 0, &upper.transform), Bottom()));
  EXPECT_TRUE(Pad(Bottom()).animator->GetBool("Shrunk"));
  EXPECT_FALSE(Pad(Top()).animator->GetBool("Shrunk"));
  // Each player's HUD shows their own paddle's small form.
  Step();
  EXPECT_TRUE(scene->Find("HUD/Effects/Shrunk")->IsActive());
  EXPECT_FALSE(scene->Find("HUD Top/Effects/Shrunk")->IsActive());
  // Ghost: the hitting ball pulses, white to black and back over two seconds of game time.
  ASSERT_TRUE(Hit(Copy("BrickMPGhost", {-1.05f, -1}, 0, &lower.transform), Top()));
  SceneObject& ghost = *lastBall;
  EXPECT_TRUE(ghost.Get<BallBehaviourMP>()->isGhost);
  Step();
  double t = Time::Now();
  float k = static_cast<float>(1 - std::fabs(std::fmod(t, 2.0) - 1));
  EXPECT_NEAR(ghost.Get<SpriteView>()->color.r, 1 - k, 1e-3f);

  // Double: one unit from the brick toward the hitter's end, moving that way, the hitter's ball.
  for (bool top : {false, true}) {
    SCOPED_TRACE(top ? "top hitter" : "bottom hitter");
    SceneObject& brick = Copy("BrickMPDouble", {0, top ? -1.f : 1.f}, 0, &(top ? lower : upper).transform);
    Vec2 at = P(brick);
    size_t before = gm().selectedBalls.size();
    ASSERT_TRUE(Hit(brick, top ? Top() : Bottom()));
    ASSERT_EQ(gm().selectedBalls.size(), before + 2);  // the hitting ball and the new one
    BallStore& added = gm().selectedBalls.back();
    EXPECT_EQ(added.Paddle.Get(), top ? &Top() : &Bottom());
    SceneObject& extra = *added.Ball;
    EXPECT_TRUE(extra.Get<BallBehaviourMP>()->isInPlay);
    Step();
    EXPECT_NEAR(P(extra).x, at.x, 1e-3f);
    // (0, +-200) in the ball's own frame; the speed floor's (0, 100) acts in the same first step.
    EXPECT_NEAR(V(extra).y, top ? 6.f : -2.f, 1e-3f);
    EXPECT_NEAR(P(extra).y, at.y + (top ? 1.f : -1.f), 0.2f);
    Destroy(&extra);
    Destroy(lastBall.Get());
    Step();
  }
}

TEST_F(Duel, BombsFallTowardTheirLevelsPlayerAndCostFiveHundredOnAPaddle) {
  EmptyField();
  SceneObject& lower = LevelRoot(false, {0, -1});
  SceneObject& upper = LevelRoot(true, {0, 1});
  Copy("BrickMP", {2.1f, -2}, 0, &lower.transform);
  Copy("BrickMP", {2.1f, 2}, 0, &upper.transform);
  // A bomb brick of the top level, hit by the bottom player: the bomb goes up, to the top player.
  SceneObject& brick = Copy("BrickMPBomb", {0, 1.5f}, 0, &upper.transform);
  ASSERT_TRUE(Hit(brick, Bottom()));
  std::vector<SceneObject*> bombs = FindAllWithTag("Collectible");
  ASSERT_EQ(bombs.size(), 1u);
  SceneObject& bomb = *bombs[0];
  EXPECT_NE(bomb.Name().find("BombMPTop"), std::string::npos);
  EXPECT_TRUE(bomb.Get<CollectibleMP>()->isBomb);
  ExpectNear(P(bomb), {0, 2.5f}, 1e-3f);
  Top().transform.SetPosition({0, P(Top()).y});
  Rec(Top()).Score = 300;
  Ref<SceneObject> bombRef(&bomb);
  ASSERT_TRUE(StepUntil([&] { return Gone(bombRef); }, 400));
  EXPECT_EQ(Rec(Top()).Score, 0);
  EXPECT_EQ(gm().scoreFieldTop->text, "00000");
  EXPECT_EQ(Posted("Play_Gain_Bonus", &Top()), 1);
  EXPECT_EQ(Posted("Stop_Collect"), 1);

  // A bomb of the bottom level that misses the paddle falls into the trigger: it costs nothing.
  Rec(Bottom()).Score = 900;
  Bottom().transform.SetPosition({2.2f, P(Bottom()).y});
  ASSERT_TRUE(Hit(Copy("BrickMPBomb", {-2.1f, -1.5f}, 0, &lower.transform), Top()));
  bombs = FindAllWithTag("Collectible");
  ASSERT_EQ(bombs.size(), 1u);
  EXPECT_NE(bombs[0]->Name().find("BombMP"), std::string::npos);
  EXPECT_LT(P(*bombs[0]).y, -2.4f);
  Ref<SceneObject> second(bombs[0]);
  ASSERT_TRUE(StepUntil([&] { return Gone(second); }, 600));
  EXPECT_EQ(Rec(Bottom()).Score, 900);
}

TEST_F(Duel, TheRedConversionHardensTheBricksAroundAndTheAddBrickGoes) {
  EmptyField();
  SceneObject& level = LevelRoot(false, {0, -1});
  SceneObject& add = Copy("BrickMPAdd", {0, -1}, 0, &level.transform);
  Ref<SceneObject> addRef(&add);
  SceneObject& near = Copy("BrickMP", {0, -0.8f}, 0, &level.transform);
  SceneObject& far = Copy("BrickMP", {2.1f, -1}, 0, &level.transform);
  ASSERT_TRUE(Hit(add, Bottom()));
  EXPECT_EQ(Posted("Play_Explosion"), 1);
  // One hit of damage 1 against the raised limit: removed without a burst, points or count.
  EXPECT_TRUE(Gone(addRef));
  EXPECT_EQ(Rec(Bottom()).Score, 0);
  EXPECT_EQ(Rec(Bottom()).BrickCounter, 0);
  auto* n = near.Get<BrickPropertiesMP>();
  EXPECT_EQ(n->maxDamage, 2);
  EXPECT_EQ(n->points, 0);
  EXPECT_EQ(near.Get<SpriteView>()->color.g, 0);
  EXPECT_EQ(far.Get<BrickPropertiesMP>()->maxDamage, 1);
  // With damage 2 the add brick bursts and counts, still for nothing.
  SceneObject& add2 = Copy("BrickMPAdd", {-2.1f, -1}, 0, &level.transform);
  ASSERT_TRUE(Hit(add2, Bottom(), 2));
  EXPECT_EQ(Rec(Bottom()).Score, 0);
  EXPECT_EQ(Rec(Bottom()).BrickCounter, 1);
}

TEST_F(Duel, TheLowerWallsPushAFlatReboundDownAndLetASlantedOneGo) {
  EmptyField();
  struct Case {
    float degrees;
    bool pushed;
  } cases[] = {{0, true}, {15, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    float r = c.degrees * 3.14159265f / 180;
    SceneObject& ball = Ball(Bottom(), {2.3f, -2}, {6 * std::cos(r), 6 * std::sin(r)});
    ASSERT_TRUE(StepUntil([&] { return V(ball).x < 0; }, 20));
    float vy = V(ball).y;
    Step();
    EXPECT_NEAR(V(ball).y, vy - (c.pushed ? 2.f : 0.f), 1e-3f);
    Destroy(&ball);
    gm().selectedBalls.clear();
    Step();
  }
}

}  // namespace
}  // namespace br::test
