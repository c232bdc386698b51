// The touch pad with real touches through the input system: launching, steering the paddle, the
// motor sound's parameter.
#include "play/play_fixture.h"

namespace br::test {
namespace {

// World points on the pad (the bottom 40 % of the view), clear of the action button.
Vec2 OnPad(float worldX) {
  return WorldToScreen({worldX, -2});
}

TouchpadBehaviour& Pad() {
  return *FindByName("TouchPad")->Get<TouchpadBehaviour>();
}

TEST_F(PlayField, PressLaunchesTheRestingBallsFanningOutToTheRight) {
  SceneObject& a = Ball({0, 0}, {0, 0}, false);
  SceneObject& flying = Ball({-2, 2}, {3, 3}, true);  // still in flight after a sticky catch
  SceneObject& b = Ball({0, 0}, {0, 0}, false);
  SceneObject& c = Ball({0, 0}, {0, 0}, false);
  Step();  // the resting three sit on the paddle
  // Spread them out so they do not push each other while they are measured.
  float x = -1.5f;
  for (SceneObject* ball : {&a, &b, &c}) {
    ball->transform.SetPosition({x, -1});
    x += 1.5f;
  }
  InjectTouch(1, TouchPhase::Began, OnPad(0));
  Step();
  EXPECT_TRUE(gm().IsPlaying());
  // (x, 200) from the launch and the speed floor's (0, 100) of the same step, for 0.02 s.
  float expectedX[] = {0, 0.2f, 0.4f};
  int i = 0;
  for (SceneObject* ball : {&a, &b, &c}) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(B(*ball).isInPlay);
    ExpectNear(V(*ball), Vec2{expectedX[i++], 300} * 0.02f, 1e-5f);
  }
  ExpectNear(V(flying), {3, 3}, 1e-5f);
  EXPECT_EQ(Posted("Move_Paddle", Paddle().Id()), 1);
  InjectTouch(1, TouchPhase::Ended, OnPad(0));
  Step();
}

TEST_F(PlayField, PressWhilePlayingStartsTheMotorAndMovesThePaddleButLaunchesNothing) {
  gm().BallsLaunched();
  SceneObject& resting = Ball({1, 0}, {0, 0}, false);
  InjectTouch(1, TouchPhase::Began, OnPad(-1.5f));
  Step(3);
  EXPECT_FALSE(B(resting).isInPlay);
  ExpectNear(V(resting), {0, 0}, 1e-6f);
  EXPECT_EQ(Posted("Move_Paddle", Paddle().Id()), 1);
  EXPECT_TRUE(Pad().isMoving);
  EXPECT_LT(P(Paddle()).x, -0.5f);  // 14 units/s towards the finger
  EXPECT_GT(P(Paddle()).x, -1.5f);
  Step(20);
  EXPECT_NEAR(P(Paddle()).x, -1.5f, 1e-3);  // there, without overshooting
  EXPECT_NEAR(P(Paddle()).y, -4.2f, 1e-5);
  InjectTouch(1, TouchPhase::Ended, OnPad(-1.5f));
  Step();
}

TEST_F(PlayField, DraggingSetsTheMotorSpeedByTheFingersDistanceFromTheMiddle) {
  InjectTouch(1, TouchPhase::Began, OnPad(0));
  Step();
  for (float wx : {-2.0f, 2.0f, 0.5f}) {
    InjectTouch(1, TouchPhase::Moved, OnPad(wx));
    Step();
    EXPECT_NEAR(Audio().Parameter("Motor_Speed"), std::fabs(wx) * 30 + 10, 0.01) << wx;
    EXPECT_TRUE(Player().animator->GetBool("Moving"));
    EXPECT_NEAR(Pad().newPos.x, wx, 1e-3);
  }
  InjectTouch(1, TouchPhase::Ended, OnPad(0.5f));
  Step();
  EXPECT_NEAR(Audio().Parameter("Motor_Speed"), 10, 1e-6);
  EXPECT_FALSE(Player().animator->GetBool("Moving"));
  EXPECT_FALSE(Pad().isMoving);
  EXPECT_EQ(Posted("Stop_Paddle"), 0);
}

TEST_F(PlayField, PausedPaddleStandsStillWhileTheTargetFollowsTheFinger) {
  Time::SetScale(0);
  InjectTouch(1, TouchPhase::Began, OnPad(0));
  Step();
  InjectTouch(1, TouchPhase::Moved, OnPad(-1.8f));
  Step(10);
  EXPECT_NEAR(Pad().newPos.x, -1.8f, 1e-3);
  EXPECT_NEAR(P(Paddle()).x, 0, 1e-6);
  Time::SetScale(1);
  Step(30);
  EXPECT_NEAR(P(Paddle()).x, -1.8f, 1e-3);
  InjectTouch(1, TouchPhase::Ended, OnPad(-1.8f));
  Step();
}

TEST_F(PlayField, PressWithNoBallStillStartsPlay) {
  ASSERT_EQ(FindWithTag("Ball"), nullptr);
  InjectTouch(1, TouchPhase::Began, OnPad(0.5f));
  Step();
  EXPECT_TRUE(gm().IsPlaying());
  InjectTouch(1, TouchPhase::Ended, OnPad(0.5f));
  Step();
}

TEST_F(PlayField, ActionButtonOnlyLaunches) {
  SceneObject& ball = Ball({0, 0}, {0, 0}, false);
  Step();
  ASSERT_TRUE(PressWidget(*scene, "ActionButton"));
  EXPECT_TRUE(gm().IsPlaying());
  EXPECT_TRUE(B(ball).isInPlay);
  EXPECT_GT(V(ball).y, 0);
  EXPECT_EQ(Posted("Move_Paddle"), 0);
  EXPECT_FALSE(Pad().isMoving);
}

// A thumb on the paddle, wherever the paddle is, reaches the pad; no other control sits over the
// paddle's lane or over the ball's way up from it to the limit line.
TEST_F(PlayField, NoControlCoversThePaddleLaneOrTheBallAboveIt) {
  Vec2 half = Paddle().Get<BoxCollider>()->size * 0.5f;
  Rect paddle{P(Paddle()) - half, P(Paddle()) + half};
  float limitY = FindByName("Limit Line")->transform.Position().y;
  Rect view = gm().mainCam->Get<Camera>()->WorldRect();
  // The band in screen points: the whole field's width, from the paddle's underside up to the line.
  Rect band{WorldToScreen({view.min.x, paddle.min.y}), WorldToScreen({view.max.x, limitY})};

  detail::ForEachLiveObject([&](SceneObject& o) {
    UiRect* rect = o.Get<UiRect>();
    if (!rect || !o.IsActive() || o.Get<TouchpadBehaviour>()) return;
    Rect r = rect->ScreenRect();
    bool overlaps = r.min.x < band.max.x && r.max.x > band.min.x && r.min.y < band.max.y && r.max.y > band.min.y;
    EXPECT_FALSE(overlaps) << o.Name() << " covers the paddle's lane";
  });

  // Presses on the paddle at both edges and in the middle, and on a ball held above it, go to the pad.
  float edge = view.max.x - half.x;  // where the screen clamp stops the paddle
  for (float x : {-edge, 0.f, edge}) {
    for (float y : {paddle.Center().y, paddle.Center().y + 0.3f}) {
      UiRect* hit = Ui::HitTest(WorldToScreen({x, y}));
      ASSERT_NE(hit, nullptr) << x << ", " << y;
      EXPECT_EQ(hit->Object().Name(), "TouchPad") << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace br::test
