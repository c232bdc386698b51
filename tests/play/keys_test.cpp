// The paddle by keyboard and gamepad: key and pad samples fed into the input stream reach the
// paddle through the action layer, glide it at the touch pad's speed with its motor, and launch.
#include "play/desktop_controls.h"
#include "play/play_fixture.h"

namespace br::test {
namespace {

struct Device {
  const char* what;
  std::function<void(bool right, bool down)> push;
};

void Key(const char* name, bool down) {
  SetKey(name, down);
}

const Device kDevices[] = {
    {"arrows", [](bool right, bool down) { Key(right ? "rightArrow" : "leftArrow", down); }},
    {"A and D", [](bool right, bool down) { Key(right ? "d" : "a", down); }},
    {"left stick", [](bool right, bool down) { SetPad("leftStick/x", down ? (right ? 1.f : -1.f) : 0.f); }},
    {"pad cross", [](bool right, bool down) { SetPad(right ? "dpad/right" : "dpad/left", down ? 1.f : 0.f); }},
};

TEST_F(PlayField, HeldKeysAndPadGlideThePaddleAtThePadsSpeedWithItsMotor) {
  PlugPad();
  float speed = FindByName("TouchPad")->Get<TouchpadBehaviour>()->speed;
  for (const Device& d : kDevices) {
    SCOPED_TRACE(d.what);
    Paddle().transform.SetPosition({0, P(Paddle()).y});
    Audio().ClearPosted();
    for (bool right : {true, false}) {
      float from = P(Paddle()).x;
      d.push(right, true);
      Step(5);  // well inside the walls
      EXPECT_NEAR(P(Paddle()).x - from, (right ? 1 : -1) * speed * 5 * kStep, 1e-3f);
      EXPECT_TRUE(Player().animator->GetBool("Moving"));
      d.push(right, false);
      Step(2);
      float stopped = P(Paddle()).x;
      Step(5);
      EXPECT_NEAR(P(Paddle()).x, stopped, 1e-6) << "it stops when let go";
      EXPECT_FALSE(Player().animator->GetBool("Moving"));
      EXPECT_NEAR(Audio().Parameter("Motor_Speed"), 10, 1e-6);
    }
    EXPECT_EQ(Posted("Move_Paddle", Paddle().Id()), 2);
  }
  // Paused, the keys move nothing (the pause panel has them, and time stands still).
  Time::SetScale(0);
  float at = P(Paddle()).x;
  Key("rightArrow", true);
  Step(10);
  EXPECT_NEAR(P(Paddle()).x, at, 1e-6);
  Key("rightArrow", false);
  Step();
}

TEST_F(PlayField, SpaceUpAndTheSouthButtonLaunchAsTheActionButtonDoes) {
  PlugPad();
  struct Case {
    const char* what;
    std::function<void(bool)> press;
  };
  for (const Case& c : {Case{"space", [](bool down) { Key("space", down); }},
                        Case{"up", [](bool down) { Key("upArrow", down); }},
                        Case{"south", [](bool down) { SetPad("buttonSouth", down ? 1.f : 0.f); }}}) {
    SCOPED_TRACE(c.what);
    gm().BallHeld();
    SceneObject& ball = Ball({0, 0}, {0, 0}, false);
    Step();
    // Down and up within one frame still counts: the press is an action of its own.
    c.press(true);
    c.press(false);
    Step();
    EXPECT_TRUE(gm().IsPlaying());
    EXPECT_TRUE(B(ball).isInPlay);
    EXPECT_GT(V(ball).y, 0);
    Destroy(&ball);
    Step();
  }
}

}  // namespace
}  // namespace br::test
