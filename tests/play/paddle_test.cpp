// The paddle: steering by the hit point, the sticky catch, the guns and their projectiles.
#include <cmath>

#include "play/play_fixture.h"
#include "support/game_setup.h"

namespace br::test {
namespace {

// The paddle sits at y -4.2 with a 1.2 x 0.25 collider. A ball starting here at 5 units/s
// downwards meets it inside the second step (no contact starts a step early).
constexpr float kAbovePaddle = -4.075f + 0.1f + 0.15f;

struct SteerCase {
  float offset;  // hit point relative to the collider centre
  float fx;
};

TEST_F(PlayField, BounceOffThePaddleIsSteeredByWhereItHits) {
  gm().BallsLaunched();
  for (SteerCase c : {SteerCase{-0.5f, -150}, SteerCase{0, 0}, SteerCase{0.3f, 90}}) {
    SCOPED_TRACE(c.offset);
    Player().thrust = 0;
    SceneObject& ball = Ball({c.offset, kAbovePaddle}, {0, -5});
    ASSERT_TRUE(StepUntil([&] { return Player().thrust != 0; }, 5));
    Vec2 v0 = V(ball);
    EXPECT_GT(v0.y, 0);  // reported after the rebound
    EXPECT_NEAR(Player().thrust, v0.Length(), 1e-5);
    EXPECT_EQ(Player().selectedBall.Get(), &ball);
    Step();
    // A continuous force (fx, s) for one 0.02 s step on a mass of 1.
    ExpectNear(V(ball) - v0, Vec2{c.fx, Player().thrust} * 0.02f, 1e-4f);
    Destroy(&ball);
    Step();
  }
}

TEST_F(PlayField, PaddleIsDrawnSquashedAfterALaunchAndARebound) {
  SpriteView& sprite = *Paddle().Get<SpriteView>();
  Rect bounds = sprite.Bounds();
  Step(20);
  EXPECT_EQ(Player().Squash(), 0);
  gm().BallsLaunched();  // the launch
  Step();
  EXPECT_GT(Player().Squash(), 0.5f);
  EXPECT_LT(sprite.drawScale.y, 1);
  EXPECT_GT(sprite.drawScale.x, 1);
  EXPECT_EQ(sprite.Bounds().Size(), bounds.Size());  // the look alone: the catch width stays
  Step(20);
  EXPECT_EQ(Player().Squash(), 0);
  EXPECT_EQ(sprite.drawScale, (Vec2{1, 1}));
  Ball({0, kAbovePaddle}, {0, -5});
  ASSERT_TRUE(StepUntil([&] { return Player().Squash() > 0; }, 5));  // the rebound
}

struct CatchCase {
  const char* what;
  bool sticky, inPlay, shooting;
  bool caught, steered;
};

TEST_F(PlayField, StickyBallsAreCaughtUnlessTheGunsAreOn) {
  const CatchCase cases[] = {
      {"sticky in flight", true, true, false, true, false},
      {"sticky, not in play", true, false, false, true, false},
      {"sticky while shooting", true, true, true, false, true},
      {"neither sticky nor in play", false, false, false, false, false},
  };
  for (const CatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    gm().BallsLaunched();
    GameSetup::Shooting(gm(), c.shooting);
    Player().thrust = 0;
    SceneObject& ball = Ball({-0.5f, kAbovePaddle}, {0, -5}, c.inPlay);
    B(ball).isSticky = c.sticky;
    auto& probe = ball.Add<ContactProbe>();
    ASSERT_TRUE(StepUntil([&] { return probe.Touched("Paddle"); }, 5));
    EXPECT_EQ(!gm().IsPlaying(), c.caught);
    EXPECT_EQ(Player().thrust != 0, c.steered);
    if (c.caught) {
      EXPECT_FALSE(B(ball).isInPlay);
      ExpectNear(V(ball), {0, 0}, 1e-6f);
      Step();
      Vec2 paddle = P(Paddle());
      ExpectNear(P(ball), {paddle.x, paddle.y + 0.3f}, 1e-4f);
    } else {
      EXPECT_EQ(B(ball).isInPlay, c.inPlay);
      EXPECT_GT(V(ball).y, 0);
    }
    Destroy(&ball);
    Step();
  }
}

TEST_F(PlayField, EachGunBonusAddsAStreamOfShotsUntilTheGunsAreCancelled) {
  auto catchGun = [&] {
    SceneObject& bonus = Bonus({0, -3.6f}, {0, -3});
    bonus.Get<Collectible>()->isGun = true;
    int caught = Posted("Play_Gain_Bonus") + 1;
    ASSERT_TRUE(StepUntil([&] { return Posted("Play_Gain_Bonus") == caught; }, 30));
  };
  auto shotsOver = [&](int steps) {
    int before = Posted("Fire_Gun");
    Step(steps);
    return Posted("Fire_Gun") - before;
  };

  catchGun();
  EXPECT_TRUE(gm().isShooting());
  EXPECT_TRUE(Paddle().FindChild("Gun Left")->IsActive());
  EXPECT_TRUE(Paddle().FindChild("Gun Right")->IsActive());
  // The first shot goes at once, from above the left gun, pushed up by (0, 300).
  EXPECT_EQ(Posted("Fire_Gun"), 1);
  auto shots = FindAllWithTag("projectiles");
  ASSERT_EQ(shots.size(), 1u);
  Vec2 gun = P(*Paddle().FindChild("Gun Left"));
  ExpectNear(P(*shots[0]), {gun.x, gun.y + 1}, 1e-4f);
  SceneObject& shot = *shots[0];
  Step();
  ExpectNear(V(shot), {0, 6}, 1e-4f);

  EXPECT_EQ(shotsOver(50), 5);  // one every 0.2 s
  catchGun();
  EXPECT_EQ(shotsOver(50), 10);  // a second stream beside the first
  EXPECT_EQ(shotsOver(50), 10);

  gm().CancelGuns();
  EXPECT_EQ(shotsOver(50), 0);
  EXPECT_FALSE(gm().isShooting());
  EXPECT_FALSE(Paddle().FindChild("Gun Left")->IsActive());
  EXPECT_FALSE(Paddle().FindChild("Gun Right")->IsActive());
}

struct ShotCase {
  const char* target;
  Vec2 at, v;
  bool ends;
};

TEST_F(PlayField, ProjectilesEndAtTheTopAndAtPropellersButNotAtTheWalls) {
  Box("Fan", "Propeller", {1.5f, 0}, {0.4f, 0.4f});
  const ShotCase cases[] = {
      {"Left Wall", {-2.5f, 0}, {-6, 0}, false},
      {"Ceiling", {0, 3.8f}, {0, 6}, true},
      {"Fan", {1.5f, -0.5f}, {0, 6}, true},
  };
  for (const ShotCase& c : cases) {
    SCOPED_TRACE(c.target);
    SceneObject& shot = Copy("Bullet", c.at);
    shot.Get<Body>()->SetVelocity(c.v);
    auto hits = shot.Add<ContactProbe>().hits;
    Ref<SceneObject> alive(shot);
    ASSERT_TRUE(StepUntil(
        [&] {
          for (auto& h : *hits)
            if (h.other == c.target) return true;
          return false;
        },
        20));
    Step(3);
    EXPECT_EQ(!alive, c.ends);
    if (alive) Destroy(&shot);
    Step();
  }
}

// A shot fired under a ball, a cat or the raft goes on past it to the ceiling, leaving what it
// passed as it was; the end of a level takes any shot still in flight.
TEST_F(PlayField, ShotsPassBallsAndSceneryAndGoWithTheLevel) {
  SceneObject& ball = Ball({0.3f, 0}, {0, -4});
  SceneObject& cat = Box("Cat", "Cat", {-1, 1}, {0.42f, 0.42f});
  cat.SetLayer(LayerNumber("Scenery"));
  for (float x : {0.3f, -1.f}) {
    SCOPED_TRACE(x);
    SceneObject& shot = Copy("Bullet", {x, -1.5f});
    shot.Get<Body>()->AddForce({0, 300});
    Ref<SceneObject> alive(shot);
    Vec2 ballBefore = V(ball);
    Step(25);
    ASSERT_TRUE(alive);
    EXPECT_GT(P(shot).y, 0.6f) << "the shot went on";
    EXPECT_GT(V(shot).y, 5.f);
    ExpectNear(V(ball), ballBefore, 1e-4f, "the ball's flight");
    EXPECT_TRUE(StepUntil([&] { return !alive; }, 100)) << "the shot ends at the ceiling";
    ball.transform.SetPosition({0.3f, 0});
  }
  SceneObject& shot = Copy("Bullet", {0, 0});
  Ref<SceneObject> alive(shot);
  gm().ClearedLevel(nullptr);
  Step();
  EXPECT_FALSE(alive);
}

}  // namespace
}  // namespace br::test

namespace br::test {
namespace {

TEST_F(PlayField, ThePaddlesInputSetIsOnWhileThePaddleIsActive) {
  EXPECT_TRUE(Player().controls.Player().enabled());
  EXPECT_TRUE(Player().controls.UI().enabled());
  Paddle().SetActive(false);
  EXPECT_FALSE(Player().controls.Player().enabled());
  EXPECT_FALSE(Player().controls.UI().enabled());
  Paddle().SetActive(true);
  EXPECT_TRUE(Player().controls.Player().enabled());
}

}  // namespace
}  // namespace br::test
