// The controls of a replay in a window: the player's keys pause, step and change the speed, never
// reach the game, and the sign in the corner shows the state.
#include "app/replay_controls.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/input_system.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

SDL_Event Key(SDL_Scancode code, bool down = true, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = code;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

class ReplayControlsTest : public ::testing::Test {
 protected:
  ReplayControlsTest() {
    test::DrawOffscreen(540, 960);
    controls = std::make_unique<ReplayControls>(scene.engine(), in(), *RenderSystem::Current());
  }
  InputSystem& in() { return *scene.engine().System<InputSystem>(); }
  void Press(SDL_Scancode code) {
    in().Translate(Key(code));
    in().Translate(Key(code, false));
  }
  test::TestScene scene;
  std::unique_ptr<ReplayControls> controls;
};

TEST_F(ReplayControlsTest, KeysPauseAndSetTheSpeedWithoutReachingTheGame) {
  using S = ReplayControls::Speed;
  struct Case {
    SDL_Scancode key;
    bool paused;
    S speed;
    double wall;  // for a recorded step of 0.02 s
  };
  const Case cases[] = {
      {SDL_SCANCODE_SPACE, true, S::Normal, 0.02}, {SDL_SCANCODE_SPACE, false, S::Normal, 0.02},
      {SDL_SCANCODE_4, false, S::Fast, 0.005},     {SDL_SCANCODE_SPACE, true, S::Fast, 0.005},
      {SDL_SCANCODE_KP_0, false, S::Fastest, 0},   {SDL_SCANCODE_1, false, S::Normal, 0.02},
      {SDL_SCANCODE_A, false, S::Normal, 0.02},
  };
  for (const Case& c : cases) {
    Press(c.key);
    EXPECT_EQ(controls->Paused(), c.paused) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(controls->CurrentSpeed(), c.speed) << SDL_GetScancodeName(c.key);
    EXPECT_DOUBLE_EQ(controls->WallSecondsFor(0.02), c.wall) << SDL_GetScancodeName(c.key);
  }
  // A held space repeats: it does not flicker the pause.
  in().Translate(Key(SDL_SCANCODE_SPACE));
  in().Translate(Key(SDL_SCANCODE_SPACE, true, true));
  EXPECT_TRUE(controls->Paused());
  scene.Frames(1);
  EXPECT_FALSE(Input::KeyHeld("space"));
  EXPECT_FALSE(Input::KeyHeld("a"));
}

TEST_F(ReplayControlsTest, WhilePausedEachStepLetsOneFrameRunAndClosingEndsTheWait) {
  Press(SDL_SCANCODE_SPACE);
  Press(SDL_SCANCODE_RIGHT);
  Press(SDL_SCANCODE_PERIOD);
  EXPECT_TRUE(controls->WaitWhilePaused());
  EXPECT_TRUE(controls->WaitWhilePaused());
  EXPECT_TRUE(controls->Paused());
  scene.engine().RequestQuit();
  EXPECT_FALSE(controls->WaitWhilePaused());
}

TEST_F(ReplayControlsTest, TheSignShowsThePauseAndTheSpeed) {
  RenderSystem& render = *RenderSystem::Current();
  scene.Frames(3);
  EXPECT_EQ(controls->SignText(), "1\u00d7  frame 3");
  Press(SDL_SCANCODE_SPACE);
  scene.Frames(1);
  EXPECT_EQ(controls->SignText(), "paused  frame 4");
  // The top of the pause sign's right bar, in the bottom-left corner, wears the accent colour.
  float k = UiScale();
  Vec2 bar = render.ScreenToOutput({24 * k + 50 * k + 10 * k, 24 * k + 42 * k + 15 * k});
  Color c = render.ReadPixel(static_cast<int>(bar.x), static_cast<int>(bar.y));
  EXPECT_NEAR(c.g, UiTheme::kAccent.g, 0.05f);
  EXPECT_NEAR(c.r, UiTheme::kAccent.r, 0.05f);
  Press(SDL_SCANCODE_0);
  scene.Frames(1);
  EXPECT_EQ(controls->SignText(), "max  frame 5");
  c = render.ReadPixel(static_cast<int>(bar.x), static_cast<int>(bar.y));
  EXPECT_GT(std::abs(c.g - UiTheme::kAccent.g), 0.2f);
}

}  // namespace
}  // namespace br
