// A run's input system and the action layer together: touches the input system tracks (real or
// injected, as the autoplay driver does) reach the actions once each, in screen points.
#include <gtest/gtest.h>

#include <cstdio>

#include "input/input_controls.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

// Follows one injected finger through press, move and lift, and compares everything the Point and
// Click actions report. The listener turns each signal into a line of text with its action, value
// and control, so a single list comparison checks order, count and values together.
TEST(ActionWiring, TouchesOfTheInputSystemReachThePointActionOnce) {
  test::TestScene scene;
  InputControls controls;
  std::vector<std::string> seen;
  struct Ui : InputControls::IUIActions {
    std::vector<std::string>* out;
    void Note(const ActionSignal& s) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "%s (%g,%g) %s", s.action->Name().c_str(), s.value.x, s.value.y,
                    s.control.c_str());
      out->push_back(buf);
    }
    void OnNavigate(const ActionSignal&) override {}
    void OnSubmit(const ActionSignal&) override {}
    void OnCancel(const ActionSignal&) override {}
    void OnPoint(const ActionSignal& s) override { Note(s); }
    void OnClick(const ActionSignal& s) override { Note(s); }
    void OnScrollWheel(const ActionSignal&) override {}
    void OnMiddleClick(const ActionSignal&) override {}
    void OnRightClick(const ActionSignal&) override {}
    void OnTrackedDevicePosition(const ActionSignal&) override {}
    void OnTrackedDeviceOrientation(const ActionSignal&) override {}
  } ui;
  // Note writes through this pointer, which has no initial value, so it is set before the listener
  // is registered.
  ui.out = &seen;
  controls.UI().AddCallbacks(&ui);
  controls.Enable();

  test::InjectTouch(21, TouchPhase::Began, {100, 200});
  scene.Frames(1);
  test::InjectTouch(21, TouchPhase::Moved, {130, 260});
  // No frame runs between the move and the lift, yet both must be reported, position before press.
  test::InjectTouch(21, TouchPhase::Ended, {130, 260});
  scene.Frames(2);
  // The lift repeats (130,260), and the exact list allows no second Point line for it.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Point (100,200) <Touchscreen>/touch0/position", "Click (1,0) <Touchscreen>/touch0/press",
                      "Point (130,260) <Touchscreen>/touch0/position", "Click (0,0) <Touchscreen>/touch0/press"}));
}

}  // namespace
}  // namespace br
