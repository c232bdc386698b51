// The mouse on a desktop, through the input stream as SDL's events become it: moving with no
// button held steers the paddle and a click on the field launches, unless the player chose to
// drag it as a finger ("MouseMode" 1). Fingers, and the duel's binding of a pointer to the paddle
// it presses, stay as they were.
#include "engine/input/input_system.h"
#include "play/play_fixture.h"

namespace br::test {
namespace {

/// The mouse moves to a world point with its buttons up.
void Hover(Vec2 world) {
  MouseSample m;
  m.what = MouseSample::What::Move;
  m.position = WorldToScreen(world);
  InputSystem::Current()->Feed(m);
}

// Over the field, far above the touch pad: only the follow rule can move the paddle from here.
constexpr float kFieldY = 2;

// Frames as a window gives them, each a little longer or shorter than the last.
void UnevenFrames(TestScene& scene, int n) {
  for (int i = 0; i < n; ++i) scene.Frames(1, i % 2 ? 1.0 / 70 : 1.0 / 50);
}

TEST_F(PlayField, TheMouseWithNoButtonHeldSteersThePaddleAndAClickOnTheFieldLaunches) {
  gm().BallHeld();
  SceneObject& ball = Ball({0, 0}, {0, 0}, false);
  Step();
  Hover({-1.5f, kFieldY});
  Step(3);
  EXPECT_LT(P(Paddle()).x, -0.3f) << "the paddle does not follow the pointer";
  EXPECT_TRUE(Player().animator->GetBool("Moving"));
  EXPECT_EQ(Posted("Move_Paddle", Paddle().Id()), 1);
  Step(20);
  EXPECT_NEAR(P(Paddle()).x, -1.5f, 1e-3) << "it glides to the pointer's x and stops there";
  EXPECT_NEAR(P(Paddle()).y, -4.2f, 1e-5);
  EXPECT_FALSE(Player().animator->GetBool("Moving")) << "the glide ends where the pointer stopped";
  EXPECT_NEAR(Audio().Parameter("Motor_Speed"), 10, 1e-6);
  // Past the wall the field's edge holds it, and the glide still ends, in frames of any length;
  // the waiting ball sits on the paddle there.
  Hover({9, kFieldY});
  UnevenFrames(*scene, 40);
  float atWall = P(Paddle()).x;
  EXPECT_GT(atWall, 2);
  EXPECT_LT(atWall, 2.8125f);
  EXPECT_FALSE(Player().animator->GetBool("Moving")) << "the paddle keeps pushing at the wall";
  UnevenFrames(*scene, 3);
  EXPECT_NEAR(P(ball).x, P(Paddle()).x, 1e-5) << "the waiting ball is left beside the paddle";
  EXPECT_FALSE(gm().IsPlaying()) << "moving the mouse launched";
  EXPECT_FALSE(B(ball).isInPlay);

  // A click that a control takes is the control's: the pause button pauses, nothing launches.
  ASSERT_TRUE(PressWidget(*scene, "HUD/Pause"));
  EXPECT_FALSE(B(ball).isInPlay);
  ASSERT_TRUE(PressWidget(*scene, "Pause/Card/Continue"));
  Step();
  EXPECT_FALSE(B(ball).isInPlay);
  // A click on the field launches the resting ball, once.
  PressAtWorld(*scene, {0.5f, kFieldY});
  EXPECT_TRUE(gm().IsPlaying());
  EXPECT_TRUE(B(ball).isInPlay);
  EXPECT_GT(V(ball).y, 0);
}

TEST_F(PlayField, TheKeysTakeOverFromThePointerTheyInterrupt) {
  Hover({-2.5f, kFieldY});
  Step(2);  // still on its way
  ASSERT_LT(P(Paddle()).x, -0.2f);
  SetKey("rightArrow", true);
  UnevenFrames(*scene, 18);
  SetKey("rightArrow", false);
  Step();
  EXPECT_GT(P(Paddle()).x, 1) << "the paddle was held between the keys and the pointer";
  float stopped = P(Paddle()).x;
  Step(20);
  EXPECT_NEAR(P(Paddle()).x, stopped, 1e-6) << "the pointer took the paddle back without moving";
}

TEST_F(PlayField, DraggingTheMouseIsTheChosenWayAndFingersNeverFollowWithoutTouching) {
  struct Case {
    const char* what;
    int mouseMode;   // -1: nothing stored (follow)
    long long id;    // who presses on the field: the mouse, or a finger
  };
  for (const Case c : {Case{"drag chosen, the mouse", 1, kMouseTouch}, Case{"follow, a finger", -1, 5}}) {
    SCOPED_TRACE(c.what);
    if (c.mouseMode >= 0) Prefs::SetInt("MouseMode", c.mouseMode);
    Paddle().transform.SetPosition({0, P(Paddle()).y});
    gm().BallHeld();
    SceneObject& ball = Ball({0, 0}, {0, 0}, false);
    Step();
    if (c.id == kMouseTouch) {
      Hover({-1.5f, kFieldY});
      Step(20);
      EXPECT_NEAR(P(Paddle()).x, 0, 1e-6) << "the paddle followed a mouse the player drags";
    }
    PressAtWorld(*scene, {-1, kFieldY}, c.id);
    EXPECT_FALSE(B(ball).isInPlay) << "a press over the field launched";
    EXPECT_NEAR(P(Paddle()).x, 0, 1e-6);
    // On the pad it is a finger, as it always was: the press launches and the drag steers.
    Drag(*scene, WorldToScreen({0, -2}), WorldToScreen({1.5f, -2}), 20, c.id);
    EXPECT_TRUE(B(ball).isInPlay);
    EXPECT_NEAR(P(Paddle()).x, 1.5f, 0.05f);
    Destroy(&ball);
    Step();
    Prefs::DeleteKey("MouseMode");
  }
}

TEST(DuelMouse, APointerWithNoButtonHeldMovesNoPaddle) {
  TestScene scene;
  Prefs::SetInt("Instructions", 1);
  scene.Load("MultiPlayer");
  scene.Frames(2);
  std::vector<Vec2> before;
  for (SceneObject* p : FindAllWithTag("Player")) before.push_back(p->transform.Position());
  ASSERT_EQ(before.size(), 2u);
  for (float x : {-2.f, 2.f}) {
    Hover({x, -4});
    scene.Frames(20);
    Hover({x, 4});
    scene.Frames(20);
  }
  std::vector<Vec2> after;
  for (SceneObject* p : FindAllWithTag("Player")) after.push_back(p->transform.Position());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_NEAR(after[i].x, before[i].x, 1e-6) << "a hovering pointer moved a duel paddle";
  }
}

}  // namespace
}  // namespace br::test
