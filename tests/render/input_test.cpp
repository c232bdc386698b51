// Raw touches and keys as behaviours read them each frame.
#include "platform/input.h"

#include <gtest/gtest.h>

#include "support/input_hooks.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

// A missing touch is recorded as a failure and then answered with Cancelled, so the caller's
// comparison goes on without a null pointer. A test expecting Cancelled still fails when the touch
// is gone.
TouchPhase PhaseOf(long long id) {
  const Touch* t = Input::FindTouch(id);
  EXPECT_NE(t, nullptr) << "no touch " << id;
  return t ? t->phase : TouchPhase::Cancelled;
}

TEST(Touches, TwoFingersKeepTheirOwnPhases) {
  test::TestScene scene;
  test::InjectTouch(1, TouchPhase::Began, {100, 100});
  scene.Frames(1);
  EXPECT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(PhaseOf(1), TouchPhase::Began);

  // Events of different fingers queued together are all applied in the same frame. Two events of
  // one finger are spread over frames instead, as the tap test below shows.
  test::InjectTouch(2, TouchPhase::Began, {500, 900});
  test::InjectTouch(1, TouchPhase::Moved, {130, 90});
  scene.Frames(1);
  EXPECT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(PhaseOf(1), TouchPhase::Moved);
  EXPECT_EQ(PhaseOf(2), TouchPhase::Began);
  // The delta is the step since the last position, (130 - 100, 90 - 100), while the start position
  // stays where the finger came down.
  EXPECT_EQ(Input::FindTouch(1)->delta, Vec2(30, -10));
  EXPECT_EQ(Input::FindTouch(1)->startPosition, Vec2(100, 100));

  test::InjectTouch(1, TouchPhase::Ended, {130, 90});
  scene.Frames(1);
  EXPECT_EQ(PhaseOf(1), TouchPhase::Ended);
  // Finger 2 had no event this frame, so its Began turns into Stationary and its position is kept.
  EXPECT_EQ(PhaseOf(2), TouchPhase::Stationary);
  EXPECT_EQ(Input::FindTouch(2)->position, Vec2(500, 900));

  test::InjectTouch(2, TouchPhase::Cancelled, {510, 900});
  scene.Frames(1);
  EXPECT_EQ(Input::FindTouch(1), nullptr) << "an ended touch is reported for one frame";
  EXPECT_EQ(PhaseOf(2), TouchPhase::Cancelled);
  scene.Frames(1);
  EXPECT_EQ(Input::TouchCount(), 0);
}

TEST(Touches, ATapWithinOneFrameIsSeenBeganThenEnded) {
  test::TestScene scene;
  test::InjectTouch(-1, TouchPhase::Began, {10, 20});
  // Queued before any frame has run, the end waits for the second frame, so a behaviour that polls
  // once a frame cannot miss the press.
  test::InjectTouch(-1, TouchPhase::Ended, {12, 20});
  scene.Frames(1);
  EXPECT_EQ(PhaseOf(-1), TouchPhase::Began);
  scene.Frames(1);
  EXPECT_EQ(PhaseOf(-1), TouchPhase::Ended);
  EXPECT_EQ(Input::FindTouch(-1)->position, Vec2(12, 20));
  scene.Frames(1);
  EXPECT_EQ(Input::TouchCount(), 0);
}

TEST(Keys, PressedAndReleasedForOneFrameHeldBetween) {
  test::TestScene scene;
  test::PressKey(scene, "Escape");  // down one frame, up the next; any case names the key
  EXPECT_TRUE(Input::KeyReleased("escape"));
  EXPECT_FALSE(Input::KeyHeld("Escape"));
  scene.Frames(1);
  EXPECT_FALSE(Input::KeyReleased("Escape"));
  test::TypeText(scene, "hé");
  EXPECT_EQ(Input::TypedText(), "hé");
  scene.Frames(1);
  EXPECT_EQ(Input::TypedText(), "");
}

}  // namespace
}  // namespace br
