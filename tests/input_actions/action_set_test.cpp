// The action layer on its own: what the reader refuses, how control paths pick controls from real
// platform events, binding masks, and values sent by on-screen controls.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/actions/action_input.h"
#include "engine/input/input_system.h"
#include "input/input_controls.h"
#include "platform/input_actions.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

// A set with one map "M" and the given actions and bindings (JSON list bodies).
std::string SetWith(const std::string& actions, const std::string& bindings) {
  // Both arguments are pasted in unescaped as the insides of JSON arrays, so several objects must
  // come with their own commas and an empty string gives an empty array. Nothing is checked here,
  // which lets the reader test pass in faulty entries.
  return R"({"name": "Test", "maps": [{"name": "M", "actions": [)" + actions + R"(], "bindings": [)" + bindings +
         "]}]}";
}

// Turns each notification into one line of text, so a test can check order, phase, value and
// source control with a single vector comparison. Watch hands out this object's address, so a Log
// has to stay in place while notifications can still arrive.
struct Log {
  std::vector<std::string> lines;
  void Watch(Action& a) {
    // All three phases lead to the same method, so the lines stay in the order they were raised,
    // even when several actions are watched.
    a.onStarted.Subscribe(this, &Log::Note);
    a.onPerformed.Subscribe(this, &Log::Note);
    a.onCanceled.Subscribe(this, &Log::Note);
  }
  void Note(const ActionSignal& s) {
    // The last branch takes whatever is neither Started nor Performed, so a signal in the Waiting
    // phase would also be written as "canceled".
    const char* p = s.phase == ActionPhase::Started     ? "started"
                    : s.phase == ActionPhase::Performed ? "performed"
                                                        : "canceled";
    char buf[160];
    // %g drops trailing zeros, so 250.0 is written as "250", and the expected strings rely on
    // that. Text beyond 159 characters is cut off rather than written past the buffer.
    std::snprintf(buf, sizeof buf, "%s %s (%g,%g) %s", s.action->Name().c_str(), p, s.value.x, s.value.y,
                  s.control.c_str());
    lines.push_back(buf);
  }
};

// Only the groups are filled in; the other fields keep their defaults, so the mask selects by
// group alone.
ActionBinding GroupMask(const char* groups) {
  ActionBinding b;
  b.groups = groups;
  return b;
}
ActionBinding PathMask(const char* path) {
  ActionBinding b;
  b.path = path;
  return b;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own scene and
// engine.
class ActionSetTest : public ::testing::Test {
 protected:
  // Platform events go in where the devices' events do: the input system, the only reader.
  InputSystem& input() { return *scene.engine().System<InputSystem>(); }
  test::TestScene scene;
};

// A plain TEST without the scene, because reading a set needs no running engine. The well-formed
// "Move" text is reused in most rows so that the refusal comes from the one faulty piece. Only
// fragments of the message are compared, and "binding 1" for the first entry shows that bindings
// are counted from one.
TEST(ActionSetReader, RejectsAMalformedSetWithAClearMessage) {
  const std::string move = R"({"name": "Move", "kind": "Value", "control": "Vector2"})";
  struct Case {
    std::string text;
    std::vector<std::string> says;
  } cases[] = {
      {"{\"name\": \"Test\", \"maps\": [", {"not valid JSON"}},
      {"[1, 2]", {"expected a JSON object"}},
      {R"({"name": "Test", "actions": [{"name": "Jump", "kind": "Button"}], "maps": []})",
       {"action \"Jump\"", "not inside any map"}},
      {SetWith(move, R"({"action": "Jump", "path": "<Keyboard>/space"})"),
       {"map \"M\"", "binding 1", "<Keyboard>/space", "unknown action \"Jump\""}},
      {SetWith(move, R"({"action": "Move", "path": "<Keybord>/w"})"), {"binding 1", "unknown device layout <Keybord>"}},
      {SetWith(move, R"({"action": "Move", "path": "<Keyboard>/upArow"})"), {"binding 1", "matches no control"}},
      {SetWith(move, R"({"action": "Move", "part": "up", "path": "<Keyboard>/w"})"), {"does not follow a composite"}},
      {SetWith(move, R"({"action": "Move", "composite": "Dpad"})"), {"composite has no parts"}},
      {SetWith(move, R"({"action": "Move", "path": "<Keyboard>/w", "interactions": "Tap"})"),
       {"unknown interaction \"Tap\""}},
      {SetWith(R"({"name": "Move", "kind": "Wobble"})", ""), {"action \"Move\"", "unknown kind \"Wobble\""}},
      {SetWith(move + "," + move, ""), {"action \"Move\"", "comes earlier"}},
      {SetWith(R"({"name": "Move", "kind": "Value", "contol": "Vector2"})", ""), {"unknown key \"contol\""}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // Getting past this call means the set was accepted. ADD_FAILURE records that and lets the
      // loop go on to the next case, while an exception of another type would leave the loop and
      // end the test.
      ActionSet::FromJson(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const ActionSetError& e) {
      // Every fragment has to be present, so a message that names the problem but not its place,
      // such as the map or the binding, still fails.
      for (auto& s : c.says) EXPECT_NE(std::string(e.what()).find(s), std::string::npos) << e.what();
    }
  }
}

TEST_F(ActionSetTest, PathsPickControlsByLayoutWildcardAndUsage) {
  auto set = ActionSet::FromJson(SetWith(
      R"({"name": "Point", "kind": "PassThrough", "control": "Vector2"},
         {"name": "Submit", "kind": "Button", "control": "Button"},
         {"name": "Look", "kind": "Value", "control": "Vector2"})",
      R"({"action": "Point", "path": "<Touchscreen>/touch*/position"},
         {"action": "Submit", "path": "*/{Submit}"},
         {"action": "Look", "path": "<Pointer>/delta"})"));
  Log log;
  for (Action* a : set->AllActions()) log.Watch(*a);
  set->Enable();
  // A 1000 x 2000 window whose view fills it.
  ScreenView view;
  // Window, output and view share one size, so no scaling or offset enters the expected positions.
  // The view is set before the first finger event because finger positions are converted to pixels
  // with it.
  view.windowSize = view.outputSize = {1000, 2000};
  view.view = {{0, 0}, {1000, 2000}};
  input().SetView(view);

  // Two fingers: each lands in its own touch slot, in pixels from the bottom left.
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 11;
  // SDL gives finger positions as fractions measured from the top left. Here x is 0.25 * 1000 =
  // 250 and y is (1 - 0.75) * 2000 = 500. The second finger at (0.5, 0.5) gives (500, 1000). A
  // PassThrough action reports only "performed", so there is one line for each finger.
  f.tfinger.x = 0.25f;
  f.tfinger.y = 0.75f;
  input().Translate(f);
  f.tfinger.fingerId = 12;
  f.tfinger.x = 0.5f;
  f.tfinger.y = 0.5f;
  input().Translate(f);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Point performed (250,500) <Touchscreen>/touch0/position",
                                                 "Point performed (500,1000) <Touchscreen>/touch1/position"}));

  // The enter key and the gamepad's south button both carry the Submit usage.
  log.lines.clear();
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.scancode = SDL_SCANCODE_RETURN;
  input().Translate(k);
  // The event keeps its scancode from the press, so the release reaches the same key and cancels
  // Submit before the gamepad presses it again.
  k.type = SDL_KEYUP;
  input().Translate(k);
  SDL_Event b{};
  // No event announces the controller beforehand; the button event from instance 3 is enough for
  // its <Gamepad> controls to be matched.
  b.type = SDL_CONTROLLERBUTTONDOWN;
  b.cbutton.which = 3;
  b.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  input().Translate(b);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "Submit started (1,0) <Keyboard>/enter", "Submit performed (1,0) <Keyboard>/enter",
                           "Submit canceled (0,0) <Keyboard>/enter", "Submit started (1,0) <Gamepad>/buttonSouth",
                           "Submit performed (1,0) <Gamepad>/buttonSouth"}));

  // A mouse is a pointer: its movement drives Look for the frame and rests after it.
  log.lines.clear();
  // xrel and yrel stay zero, so the movement comes from the difference between positions. The
  // first event only places the mouse and logs nothing. The second goes from (10, 1990) to (13,
  // 1986), which is 3 right and 4 up once y is flipped, hence (3,4).
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.x = 10;
  m.motion.y = 1990;  // 10 up from the bottom
  input().Translate(m);
  m.motion.x = 13;
  m.motion.y = 1986;
  input().Translate(m);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"Look started (3,4) <Mouse>/delta", "Look performed (3,4) <Mouse>/delta"}));
  scene.Frames(1);
  EXPECT_EQ(log.lines.back(), "Look canceled (0,0) <Mouse>/delta");
}

TEST_F(ActionSetTest, ABindingMaskKeepsOnlyBindingsOfItsGroups) {
  InputControls controls;
  Log log;
  log.Watch(controls.Player().Fire());
  // The mask is in place before the set is enabled, so the mouse binding of Fire never gets to
  // listen.
  controls.SetBindingMask(GroupMask("Gamepad"));
  controls.Enable();

  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  input().Translate(click);
  EXPECT_TRUE(log.lines.empty());  // the mouse binding is in "Keyboard&Mouse" only

  SDL_Event trigger{};
  trigger.type = SDL_CONTROLLERAXISMOTION;
  trigger.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  // 32767 is the top of SDL's axis range and reads as 1, a fully pulled trigger.
  trigger.caxis.value = 32767;
  input().Translate(trigger);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Fire started (1,0) <Gamepad>/rightTrigger",
                                                 "Fire performed (1,0) <Gamepad>/rightTrigger"}));

  Action* found = nullptr;
  // The index counts within the action's own bindings: Fire has the gamepad trigger at 0 and the
  // mouse button at 1. The "Gamepad" mask is still set here, so the search also finds bindings
  // that the mask keeps from listening.
  EXPECT_EQ(controls.FindBinding(PathMask("<Mouse>/leftButton"), found), 1);
  EXPECT_EQ(found, &controls.Player().Fire());
  // A miss gives -1 and also clears the output pointer, which still held Fire from the search
  // before.
  EXPECT_EQ(controls.FindBinding(PathMask("<Mouse>/nothing"), found), -1);
  EXPECT_EQ(found, nullptr);
}

// A subscriber that widens the mask and presses another key from inside the notification: the
// bindings are matched again at once, and the binding it let in hears the same change.
TEST_F(ActionSetTest, ABindingLetInByTheMaskFromASubscriberHearsTheSameChange) {
  auto set = ActionSet::FromJson(
      SetWith(R"({"name": "First", "kind": "PassThrough"}, {"name": "Second", "kind": "PassThrough"})",
              R"({"action": "First", "path": "<Keyboard>/a", "groups": "One"},
                 {"action": "Second", "path": "<Keyboard>/a", "groups": "Two"},
                 {"action": "First", "path": "<Keyboard>/b", "groups": "One"})"));
  Log log;
  log.Watch(*set->FindAction("Second"));
  // Key B is bound to First as well, so the nested press calls On again. The flag is set before
  // anything else happens; without it each call would send another press and the recursion would
  // not end.
  struct Widen {
    ActionSet* set;
    InputSystem* input;
    bool done = false;
    void On(const ActionSignal&) {
      if (done) return;
      done = true;
      // Taking the mask away lets Second's binding in while the press of A is still being
      // delivered, and the press of B then arrives inside that same delivery.
      set->SetBindingMask(std::nullopt);
      SDL_Event b{};
      b.type = SDL_KEYDOWN;
      b.key.keysym.scancode = SDL_SCANCODE_B;
      input->Translate(b);
    }
  } widen{set.get(), &input()};
  set->FindAction("First")->onPerformed.Subscribe(&widen, &Widen::On);
  // Under group "One" Second has no active binding when A goes down, so a line from it can only
  // come from the widening.
  set->SetBindingMask(GroupMask("One"));
  set->Enable();
  SDL_Event a{};
  a.type = SDL_KEYDOWN;
  a.key.keysym.scancode = SDL_SCANCODE_A;
  input().Translate(a);
  ASSERT_TRUE(widen.done);
  // One line exactly: Second hears A once, not again after the bindings are matched anew, and it
  // has no binding for B.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Second performed (1,0) <Keyboard>/a"}));
}

TEST_F(ActionSetTest, AScreenControlFeedsItsPathLikeAStickAndRestsWhenReleased) {
  InputControls controls;
  Log log;
  log.Watch(controls.Player().Move());
  controls.Enable();
  {
    ScreenControl knob;
    knob.Send("<Gamepad>/leftStick", {30, -12});  // raw, not clamped to a stick's unit circle
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Move started (30,-12) <Gamepad>/leftStick",
                                                   "Move performed (30,-12) <Gamepad>/leftStick"}));
    // A direction is one half of an axis and never negative: with x at 30, "left" reads 0 and
    // "right" reads 30.
    EXPECT_EQ(ReadControl("<Gamepad>/leftStick/left"), ActionValue{0});
    EXPECT_EQ(ReadControl("<Gamepad>/leftStick/right"), ActionValue{30});
    auto devices = InputDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].isVirtual);
    EXPECT_EQ(devices[0].layout, "Gamepad");
  }  // the knob goes away
  EXPECT_EQ(log.lines.back(), "Move canceled (0,0) <Gamepad>/leftStick");
  EXPECT_TRUE(InputDevices().empty());

  ScreenControl bad;
  // Send needs a path that names one existing control, so both a misspelled name and a wildcard
  // that could mean several touches throw.
  EXPECT_THROW(bad.Send("<Gamepad>/leftStik", {1, 1}), ActionSetError);
  EXPECT_THROW(bad.Send("<Touchscreen>/touch*/position", {1, 1}), ActionSetError);
  // This check reports instead of throwing: a whole stick draws no complaint, a single direction
  // of it does.
  EXPECT_EQ(CheckScreenControlPath("<Gamepad>/rightStick"), "");
  EXPECT_NE(CheckScreenControlPath("<Gamepad>/rightStick/up"), "");
}

// A subscriber that lets go of the on-screen control that drives it, from inside the notification.
struct LetGo {
  // Not owned; the control must still exist whenever On runs.
  ScreenControl* control;
  std::vector<ActionPhase> phases;
  void On(const ActionSignal& s) {
    // The phase is noted before Release, because releasing can raise Canceled from inside this
    // call and the list would otherwise be out of order.
    phases.push_back(s.phase);
    if (s.phase == ActionPhase::Performed) control->Release();
  }
};

TEST_F(ActionSetTest, ASubscriberRemovingTheDeviceThatDrivesItIsSafe) {
  InputControls controls;
  auto knob = std::make_unique<ScreenControl>();
  LetGo letGo{knob.get(), {}};
  // The left stick drives both actions, Move directly and Navigate through "leftStick/up", so the
  // device disappears while one change concerns two actions.
  for (Action* a : {&controls.Player().Move(), &controls.UI().Navigate()}) {
    a->onStarted.Subscribe(&letGo, &LetGo::On);
    a->onPerformed.Subscribe(&letGo, &LetGo::On);
    a->onCanceled.Subscribe(&letGo, &LetGo::On);
  }
  controls.Enable();
  knob->Send("<Gamepad>/leftStick", {0, 1});
  // Move performs and its subscriber removes the on-screen pad: both actions end at rest.
  EXPECT_TRUE(InputDevices().empty());
  EXPECT_EQ(controls.Player().Move().Phase(), ActionPhase::Waiting);
  EXPECT_EQ(controls.UI().Navigate().Phase(), ActionPhase::Waiting);
  // Move alone accounts for started, performed and canceled. How much Navigate reports before the
  // device goes is left open, so only a minimum is required.
  ASSERT_GE(letGo.phases.size(), 3u);
  EXPECT_EQ(letGo.phases.back(), ActionPhase::Canceled);
  // Further frames run with the device gone, so that anything still referring to it would show up
  // here.
  scene.Frames(2);
}

TEST_F(ActionSetTest, APadUnpluggedWhileHeldCancelsWhatItDrove) {
  InputControls controls;
  Log log;
  log.Watch(controls.UI().Navigate());
  controls.Enable();
  SDL_Event d{};
  d.type = SDL_CONTROLLERBUTTONDOWN;
  d.cbutton.which = 5;
  d.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
  // Left alone gives "started" and "performed" at (-1,0). Adding up changes the value of an action
  // already in progress, so only a third line follows, with the diagonal as (-1,1), not scaled to
  // length one.
  input().Translate(d);
  d.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_UP;
  input().Translate(d);
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[2], "Navigate performed (-1,1) <Gamepad>/dpad");

  // No button release is sent. The removal by itself has to bring the action to rest, and its id
  // must match the 5 used for the presses.
  SDL_Event gone{};
  gone.type = SDL_CONTROLLERDEVICEREMOVED;
  gone.cdevice.which = 5;
  input().Translate(gone);
  EXPECT_EQ(log.lines.back(), "Navigate canceled (0,0) <Gamepad>/dpad");
  EXPECT_EQ(controls.UI().Navigate().Phase(), ActionPhase::Waiting);
  EXPECT_TRUE(InputDevices().empty());
}

}  // namespace
}  // namespace br
