// Both players on one screen: fingers bound to the paddle they land on, the launch of a paddle's
// held balls, steering off a paddle, and the keyboard for two people at one desk.
#include "duel_fixture.h"
#include "engine/input/input_system.h"

namespace br::test {
namespace {

class DuelTouch : public Duel {
 protected:
  Vec2 Screen(Vec2 world) { return WorldToScreen(world); }
  void Finger(long long id, TouchPhase phase, Vec2 world) { InjectTouch(id, phase, Screen(world)); }
  float X(SceneObject& paddle) { return P(paddle).x; }
};

TEST_F(DuelTouch, EachFingerMovesThePaddleItLandedOnWhereverItGoes) {
  float yb = P(Bottom()).y, yt = P(Top()).y;
  // Fingers on each paddle, sliding across into the other half of the screen.
  Finger(1, TouchPhase::Began, {0, yb});
  Finger(2, TouchPhase::Began, {0, yt});
  Step();
  Finger(1, TouchPhase::Moved, {-1.5f, 2});
  Finger(2, TouchPhase::Moved, {1.2f, -2});
  Step();
  EXPECT_NEAR(X(Bottom()), -1.5f, 1e-3f);
  EXPECT_NEAR(X(Top()), 1.2f, 1e-3f);
  EXPECT_NEAR(P(Bottom()).y, yb, 1e-5f);
  EXPECT_NEAR(P(Top()).y, yt, 1e-5f);
  // Off both paddles: moves nothing, even when it slides over one later.
  Finger(3, TouchPhase::Began, {0, 0});
  Step();
  Finger(3, TouchPhase::Moved, {-1.5f, yb});
  Step();
  Finger(3, TouchPhase::Moved, {0.5f, yb});
  Step();
  EXPECT_NEAR(X(Bottom()), -1.5f, 1e-3f);
  EXPECT_EQ(gm().Paddles.size(), 2u);
  // A second finger on the same paddle moves it too; the last one handled decides.
  Finger(4, TouchPhase::Began, {-1.5f, yb});
  Step();
  Finger(4, TouchPhase::Moved, {1.f, yb});
  Step();
  EXPECT_NEAR(X(Bottom()), 1.f, 1e-3f);
  TouchInputManager& input = *FindAllComponents<TouchInputManager>().front();
  EXPECT_EQ(input.touches.size(), 3u);
  // Ended frees its binding; cancelled keeps it.
  Finger(4, TouchPhase::Ended, {1.f, yb});
  Finger(2, TouchPhase::Cancelled, {1.2f, -2});
  Step();
  ASSERT_EQ(input.touches.size(), 2u);
  EXPECT_EQ(input.touches[0].TouchId, 1);
  EXPECT_EQ(input.touches[1].TouchId, 2);
  // Paddles follow while the match stands still.
  Time::SetScale(0);
  Finger(1, TouchPhase::Moved, {-0.5f, 0});
  scene->Frames(1, 1.0 / 60);
  EXPECT_NEAR(X(Bottom()), -0.5f, 1e-3f);
}

TEST_F(DuelTouch, ATouchDownLaunchesThatPaddlesHeldBallsOnceEvenTheOpponents) {
  EmptyField();
  // Three held balls on the bottom paddle, one on the top paddle.
  std::vector<SceneObject*> held;
  for (int i = 0; i < 3; ++i) {
    SceneObject& b = Copy("BallMP", {P(Bottom()).x, 0});
    gm().selectedBalls.push_back({&Bottom(), &b});
    held.push_back(&b);
  }
  SceneObject& topBall = Copy("BallMP", {P(Top()).x, 0});
  gm().selectedBalls.push_back({&Top(), &topBall});
  Step();
  for (SceneObject* b : held) EXPECT_FALSE(b->Get<BallBehaviourMP>()->isInPlay);
  // The top player reaches over and touches the bottom paddle: the bottom player's balls go.
  Finger(9, TouchPhase::Began, P(Bottom()));
  Step();  // the touch is read after this frame's physics; the push acts in the next step
  EXPECT_TRUE(Pad(Bottom()).isPlaying);
  EXPECT_FALSE(Pad(Top()).isPlaying);
  EXPECT_FALSE(topBall.Get<BallBehaviourMP>()->isInPlay);
  for (SceneObject* b : held) b->Get<Body>()->SetVelocity({0, 0});  // the held balls overlap
  Step();
  // (0, 200), (0.2, 200), (0.4, 200) for one step of 0.02 s on bodies of mass 1, with the speed
  // floor's (0, 100) on balls at rest. The three overlap where they were held, so their contacts
  // share the momentum out: the sums tell the forces.
  Vec2 sum;
  for (SceneObject* b : held) {
    EXPECT_TRUE(b->Get<BallBehaviourMP>()->isInPlay);
    sum = sum + V(*b);
  }
  EXPECT_NEAR(sum.x, 0.012f, 1e-4f);
  EXPECT_NEAR(sum.y, 3 * 6.f, 1e-3f);
  Finger(9, TouchPhase::Ended, P(Bottom()));
  Step(3);
  // Balls in flight: a new touch-down launches nothing.
  Vec2 v = V(*held[0]);
  Finger(10, TouchPhase::Began, P(Bottom()));
  Step(2);
  EXPECT_NEAR(V(*held[0]).y, v.y, 1e-3f);
  // The top paddle's held ball goes with a touch on the top paddle: (0, 200), toward that paddle.
  Finger(11, TouchPhase::Began, P(Top()));
  Step();
  topBall.Get<Body>()->SetVelocity({0, 0});
  Step();
  EXPECT_TRUE(topBall.Get<BallBehaviourMP>()->isInPlay);
  EXPECT_TRUE(Pad(Top()).isPlaying);
  // Pushed at 6 up into the paddle, 0.29 above it: it is already on its way back.
  ExpectNear(V(topBall), {0, -6}, 1e-3f);
}

TEST_F(DuelTouch, APaddleSteersABallByWhereItMeetsAndStopsAStickyOne) {
  EmptyField();
  Vec2 c = P(Bottom());
  SceneObject& ball = Ball(Bottom(), {c.x - 0.1f, c.y + 0.5f}, {0, -5});
  ASSERT_TRUE(StepUntil([&] { return V(ball).y > 0; }, 20));
  Step();
  // Rebound (0, 5), then the force (-20, 5) over one step: (-0.4, +0.1).
  EXPECT_NEAR(V(ball).x, -0.4f, 0.02f);
  EXPECT_NEAR(V(ball).y, 5.1f, 0.02f);
  EXPECT_NEAR(Pad(Bottom()).thrust, 5.f, 0.05f);
  Destroy(&ball);
  gm().selectedBalls.clear();
  Step();

  // A sticky ball stops on whichever paddle it touches; that paddle's balls count as held.
  SceneObject& sticky = Ball(Bottom(), {P(Top()).x, P(Top()).y - 0.5f}, {0, 5});
  sticky.Get<BallBehaviourMP>()->isSticky = true;
  Pad(Top()).isPlaying = true;
  ASSERT_TRUE(StepUntil([&] { return !sticky.Get<BallBehaviourMP>()->isInPlay; }, 20));
  ExpectNear(V(sticky), {0, 0}, 1e-3f);
  EXPECT_FALSE(Pad(Top()).isPlaying);
  EXPECT_EQ(Pad(Top()).selectedBall.Get(), &sticky);
}

TEST_F(DuelTouch, KeysMoveAndLaunchEachPaddle) {
  float b0 = X(Bottom()), t0 = X(Top());
  InputSystem& input = *InputSystem::Current();
  input.InjectKey("leftArrow", true);
  input.InjectKey("d", true);
  scene->Frames(30, 1.0 / 60);
  input.InjectKey("leftArrow", false);
  input.InjectKey("d", false);
  scene->Frames(1, 1.0 / 60);
  EXPECT_LT(X(Bottom()), b0 - 1.f);
  EXPECT_GT(X(Top()), t0 + 1.f);
  EXPECT_FALSE(Pad(Top()).isPlaying);
  PressKey(*scene, "w");
  EXPECT_TRUE(Pad(Top()).isPlaying);
  EXPECT_FALSE(Pad(Bottom()).isPlaying);
  PressKey(*scene, "upArrow");
  EXPECT_TRUE(Pad(Bottom()).isPlaying);
}

}  // namespace
}  // namespace br::test
