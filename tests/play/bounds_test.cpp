// The field's edges: the walls' upward push, the screen clamp, the paddle's bounds after a shrink.
#include <cmath>

#include "play/play_fixture.h"

namespace br::test {
namespace {

constexpr float kLeftWallFace = -2.8125f;

struct WallCase {
  float degrees;  // rebound angle from the wall's perpendicular; < 0: the ball rests on the wall
  bool pushed;
};

TEST_F(PlayField, SideWallPushesNearlyPerpendicularReboundsUp) {
  gm().BallsLaunched();  // the balls fly without the speed band and are not held on the paddle
  for (WallCase c : {WallCase{0, true}, WallCase{5, true}, WallCase{30, false}, WallCase{-1, true}}) {
    SCOPED_TRACE(c.degrees);
    float rad = c.degrees * 3.14159265f / 180;
    bool resting = c.degrees < 0;
    Vec2 at = resting ? Vec2{kLeftWallFace + 0.1f - 0.002f, 0} : Vec2{-2.3f, 0};
    Vec2 v = resting ? Vec2{0, 0} : Vec2{-6 * std::cos(rad), -6 * std::sin(rad)};
    SceneObject& ball = Ball(at, v, false);
    auto& probe = ball.Add<ContactProbe>();
    ASSERT_TRUE(StepUntil([&] { return probe.Touched("Left Wall"); }, 10));
    Vec2 v0 = V(ball);
    if (!resting) {
      EXPECT_GT(v0.x, 0);  // the wall hears of the contact after the rebound
    }
    Step();
    ExpectNear(V(ball) - v0, c.pushed ? Vec2{0, 2} : Vec2{0, 0}, 1e-4f);  // (0, 100) for 0.02 s
    Destroy(&ball);
    Step();
  }
}

struct LaunchCase {
  const char* what;
  const char* key;  // held until the paddle rests against that wall; none: it stays in the middle
  float away;       // the way back into the field (-1 left, 1 right), 0 for none
};

// A ball launched straight up from a paddle held against a side wall would come straight back onto
// the paddle's centre, and the paddle, unable to get past it on the wall side, could never send it
// back: up and down it would go for good. From against a wall it leaves leaning into the field; from
// anywhere else it goes straight up.
TEST_F(PlayField, ALaunchFromAgainstASideWallLeansBackIntoTheField) {
  for (const LaunchCase& c : {LaunchCase{"right wall", "rightArrow", -1}, LaunchCase{"left wall", "leftArrow", 1},
                              LaunchCase{"middle", nullptr, 0}}) {
    SCOPED_TRACE(c.what);
    Paddle().transform.SetPosition({0, P(Paddle()).y});
    gm().BallHeld();
    SceneObject& ball = Ball({0, 0}, {0, 0}, false);
    if (c.key) {
      SetKey(c.key, true);
      Step(40);  // there and held there by the clamp
      SetKey(c.key, false);
    }
    Step(2);
    Vec2 from = P(ball);
    SetKey("space", true);
    SetKey("space", false);
    StepUntil([&] { return P(ball).y > 3.5f; }, 200);  // the field is empty up to the ceiling
    float moved = P(ball).x - from.x;
    if (c.away == 0) {
      EXPECT_NEAR(moved, 0, 1e-4f);
    } else {
      EXPECT_GT(moved * c.away, 1.0f) << "it went up beside the wall";
      EXPECT_GT(V(ball).x * c.away, 0);
    }
    Destroy(&ball);
    Step();
  }
}

struct ClampCase {
  Vec2 at, v, after;
};

TEST_F(PlayField, ScreenClampPutsAnOutsideBallBackOnTheEdgeKeepingItsVelocity) {
  gm().BallsLaunched();
  // The view is 5.625 x 10 around the origin; the ball's half-size is 0.1.
  for (ClampCase c : {ClampCase{{0, 6}, {1, 0.5f}, {0.02f, 4.9f}}, ClampCase{{-4, 0}, {0.5f, 1}, {-2.7125f, 0.02f}}}) {
    SCOPED_TRACE(c.at.x);
    SceneObject& ball = Ball(c.at, c.v, false);
    Step();
    ExpectNear(P(ball), c.after, 1e-4f);
    ExpectNear(V(ball), c.v, 1e-6f);
    Destroy(&ball);
    Step();
  }
}

TEST_F(PlayField, ShrunkPaddleGetsCloserToTheEdgeOnceItsBoundsAreResized) {
  auto pushRight = [&] {
    Vec2 p = P(Paddle());
    Paddle().transform.SetPosition({5, p.y});
    Step();
    return P(Paddle()).x;
  };
  EXPECT_NEAR(pushRight(), 2.8125f - 0.6f, 1e-4);
  Player().animator->SetBool("Shrunk", true);
  Step(15);  // the shrink plays for 0.2 s and resizes the bounds at its end
  auto* clamp = Paddle().Get<ClampToScreen>();
  EXPECT_NEAR(clamp->objectWidth, 0.39f, 1e-3);
  EXPECT_NEAR(pushRight(), 2.8125f - 0.39f, 1e-3);
  Player().animator->SetBool("Shrunk", false);
  Step(15);
  EXPECT_NEAR(pushRight(), 2.8125f - 0.6f, 1e-3);
}

}  // namespace
}  // namespace br::test
