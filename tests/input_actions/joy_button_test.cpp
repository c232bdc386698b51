// The drag knob, driven through the same pointer path as a finger: its drag feeds the raw offset
// to its control path, and its release puts the value and the knob back and writes its log line.
#include <gtest/gtest.h>

#include <cstdio>

#include "input/input_controls.h"
#include "input/joy_button_behaviour.h"
#include "platform/ui.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

// Loads a one-knob scene, drives the knob with injected touches and compares what comes out: the
// Move signals caught by a listener, the value read back by control path, the knob's position and
// the log. The fixture loads the scene, hooks up the listener, enables the controls and runs a
// frame before it looks the knob up. Two tests play whole gestures, one calls the handlers
// directly with null, and the last loads the same scene text with a damaged path.
const char* kPad = R"({"objects": [
  {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
  {"name": "Canvas", "components": [{"type": "UiRect", "size": [1080, 1920]}], "children": [
    {"name": "Pad", "components": [{"type": "UiRect", "position": [-250, -650], "size": [420, 420]}], "children": [
      {"name": "Knob", "components": [{"type": "UiRect", "position": [10, 20], "size": [160, 160]},
        {"type": "JoyButtonBehaviour", "m_ControlPath": "<Gamepad>/leftStick"}]}]}]}
]})";

// Stores the phase and value at the moment of the callback, so a test can still examine the drag's
// signal after the release has changed the stick.
class Moves : public InputControls::IPlayerActions {
 public:
  void OnMove(const ActionSignal& c) override { seen.push_back({c.phase, c.ReadVec2()}); }
  void OnLook(const ActionSignal&) override {}
  void OnFire(const ActionSignal&) override {}
  std::vector<std::pair<ActionPhase, Vec2>> seen;
};

std::string Pair(Vec2 v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", v.x, v.y);
  return buf;
}

class JoyButtonTest : public testing::Test {
 protected:
  JoyButtonTest() : scene(test::TestScene::OwnScenes()) {
    scene.WriteSceneFile("Pad", kPad);
    scene.Load("Pad");
    controls.Player().AddCallbacks(&moves);
    controls.Enable();
    scene.Frames(1);
    knob = scene.Find("Canvas/Pad/Knob")->Get<JoyButtonBehaviour>();
    rect = scene.Find("Canvas/Pad/Knob")->Get<UiRect>();
  }
  // Declared first, so the scene exists before the controls are built and outlives them.
  test::TestScene scene;
  InputControls controls;
  Moves moves;
  JoyButtonBehaviour* knob = nullptr;
  UiRect* rect = nullptr;
};

TEST_F(JoyButtonTest, ADragSendsTheRawOffsetAndTheReleaseSendsZeroAndLogs) {
  EXPECT_EQ(knob->StartPos(), Vec2(10, 20));
  // Touches are given in screen points, while the control value is expected in canvas units. The
  // drag is therefore multiplied by the scale and the expected 300 and -120 are not, which holds
  // for any screen size.
  float scale = UiScale();
  Vec2 press = rect->ScreenRect().Center();
  test::InjectTouch(4, TouchPhase::Began, press);
  scene.Frames(1);
  // Far past the knob's own rectangle: the offset is neither scaled to a stick nor clamped.
  Vec2 drag = press + Vec2{300, -120} * scale;
  test::InjectTouch(4, TouchPhase::Moved, drag);
  scene.Frames(1);
  // Stops the test here if the second signal is absent, since the next lines index it.
  ASSERT_EQ(moves.seen.size(), 2u);
  EXPECT_EQ(moves.seen[1].first, ActionPhase::Performed);
  EXPECT_NEAR(moves.seen[1].second.x, 300, 1e-3);
  EXPECT_NEAR(moves.seen[1].second.y, -120, 1e-3);
  EXPECT_NEAR(ReadControl("<Gamepad>/leftStick").x, 300, 1e-3);
  EXPECT_EQ(rect->AnchoredPosition(), Vec2(10, 20)) << "the knob does not follow the finger";

  rect->SetAnchoredPosition({99, 99});  // wherever it was put meanwhile, the release brings it home
  scene.ClearLog();
  // The lift lands (6, 8) from the last drag point, and the log must show that delta unscaled.
  Vec2 up = drag + Vec2{6, 8};
  test::InjectTouch(4, TouchPhase::Ended, up);
  scene.Frames(1);
  EXPECT_EQ(moves.seen.back().first, ActionPhase::Canceled);
  EXPECT_EQ(moves.seen.back().second, Vec2(0, 0));
  EXPECT_EQ(ReadControl("<Gamepad>/leftStick"), ActionValue{});
  EXPECT_EQ(rect->AnchoredPosition(), Vec2(10, 20));
  EXPECT_EQ(scene.Log(), std::vector<std::string>{" Delta:" + Pair({6, 8}) + " Position:" + Pair(up)});
}

TEST_F(JoyButtonTest, AReleaseWithoutADragStillSendsZero) {
  // Something else holds the same stick; the knob's release takes it back to rest.
  ScreenControl other;
  other.Send("<Gamepad>/leftStick", {0.5f, 0.5f});
  test::PressAt(scene, rect->ScreenRect().Center(), 2);
  EXPECT_EQ(ReadControl("<Gamepad>/leftStick"), ActionValue{});
  EXPECT_EQ(knob->NewPos(), Vec2(0, 0));
  EXPECT_EQ(scene.LogCount(" Delta:(0.00, 0.00) Position:"), 1);
}

TEST_F(JoyButtonTest, MissingEventDataIsAnArgumentErrorNamingIt) {
  // The unary plus turns each lambda into a plain function pointer, giving the three the single
  // type that the braced list needs.
  for (auto call : {+[](JoyButtonBehaviour& k) { k.OnPointerDown(nullptr); },
                    +[](JoyButtonBehaviour& k) { k.OnPointerDrag(nullptr); },
                    +[](JoyButtonBehaviour& k) { k.OnPointerUp(nullptr); }}) {
    try {
      call(*knob);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "eventData");
    }
  }
}

TEST_F(JoyButtonTest, SceneDataWithABadControlPathFailsToLoad) {
  std::string bad = kPad;
  // The 19 characters replaced are the whole path. The new text lacks one letter, so it keeps the
  // form of a path but names no stick.
  bad.replace(bad.find("<Gamepad>/leftStick"), 19, "<Gamepad>/leftStik");
  scene.WriteSceneFile("BadPad", bad);
  try {
    scene.Load("BadPad");
    ADD_FAILURE() << "loaded";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("m_ControlPath"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("<Gamepad>/leftStik"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace br
