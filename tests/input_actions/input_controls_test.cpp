// The game's action set and its wrapper: what the set holds, the callback lists, the cached
// schemes, and real platform events turning into the notifications of "Player/Move".
#include "input/input_controls.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "engine/input/actions/action_input.h"
#include "engine/input/input_system.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty one is found at every
// position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

SDL_Event Key(SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  return e;
}

// Every event carries the same controller id, so pushing a stick and centering it later concern
// one pad. SDL's vertical axis grows downward, so a negative LEFTY value means up.
SDL_Event PadAxis(SDL_GameControllerAxis axis, int16_t value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = 7;
  e.caxis.axis = static_cast<uint8_t>(axis);
  e.caxis.value = value;
  return e;
}

// Writes down every notification it gets, as "Move:started(0,1)".
class Recorder : public InputControls::IPlayerActions {
 public:
  // Each override passes its own name along, so the text shows which callback was called rather
  // than which action the signal claims to come from.
  void OnMove(const ActionSignal& c) override { Note("Move", c); }
  void OnLook(const ActionSignal& c) override { Note("Look", c); }
  void OnFire(const ActionSignal& c) override { Note("Fire", c); }
  std::vector<std::string> calls;

 private:
  void Note(const char* what, const ActionSignal& c) {
    // Whatever is neither Started nor Performed is written as "canceled".
    const char* phase = c.phase == ActionPhase::Started     ? "started"
                        : c.phase == ActionPhase::Performed ? "performed"
                                                            : "canceled";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s:%s(%g,%g)", what, phase, c.value.x, c.value.y);
    calls.push_back(buf);
  }
};

class InputControlsTest : public ::testing::Test {
 protected:
  // The event is handled before this returns, so tests can check the recorded calls right after
  // it. Only what depends on time or on the input phase needs frames to run first.
  void Feed(const SDL_Event& e) { scene.engine().System<InputSystem>()->Translate(e); }
  ActionInputSystem& input() { return *scene.engine().System<ActionInputSystem>(); }
  test::TestScene scene;
};

TEST_F(InputControlsTest, FindsEveryMapAndActionOfTheSet) {
  InputControls controls;
  // The action is held by reference, so the loop can compare addresses and prove that the
  // accessors, the list and the lookups all lead to the same object, not just to equal ones.
  struct Row {
    Action& action;
    const char* name;
    ActionKind kind;
    const char* control;
    bool initialCheck;
  };
  auto player = controls.Player();
  auto ui = controls.UI();
  const Row rows[] = {
      {player.Move(), "Player/Move", ActionKind::Value, "Vector2", true},
      {player.Look(), "Player/Look", ActionKind::Value, "Vector2", true},
      {player.Fire(), "Player/Fire", ActionKind::Button, "Button", false},
      {ui.Navigate(), "UI/Navigate", ActionKind::Value, "Vector2", true},
      {ui.Submit(), "UI/Submit", ActionKind::Button, "Button", false},
      {ui.Cancel(), "UI/Cancel", ActionKind::Button, "Button", false},
      {ui.Point(), "UI/Point", ActionKind::PassThrough, "Vector2", false},
      {ui.Click(), "UI/Click", ActionKind::PassThrough, "Button", false},
      {ui.ScrollWheel(), "UI/ScrollWheel", ActionKind::PassThrough, "Vector2", false},
      {ui.MiddleClick(), "UI/MiddleClick", ActionKind::PassThrough, "Any", false},
      {ui.RightClick(), "UI/RightClick", ActionKind::PassThrough, "Any", false},
      {ui.TrackedDevicePosition(), "UI/TrackedDevicePosition", ActionKind::PassThrough, "Vector3", false},
      {ui.TrackedDeviceOrientation(), "UI/TrackedDeviceOrientation", ActionKind::PassThrough, "Rotation", false},
  };
  std::vector<Action*> all = controls.Actions();
  // Stops the test on a mismatch, because the loop below uses the row index on both lists.
  ASSERT_EQ(all.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    // The rows stand in the set's own order, the Player map before the UI map, so this checks the
    // order of the actions too.
    EXPECT_EQ(all[i], &rows[i].action);
    EXPECT_EQ(rows[i].action.FullName(), rows[i].name);
    EXPECT_EQ(rows[i].action.Kind(), rows[i].kind);
    EXPECT_EQ(rows[i].action.ExpectedControl(), rows[i].control);
    // In this set the Value actions look at controls already held when they are enabled; the
    // Button and PassThrough ones wait for a change.
    EXPECT_EQ(rows[i].action.ChecksInitialState(), rows[i].initialCheck);
    EXPECT_FALSE(rows[i].action.Id().empty());
    EXPECT_TRUE(controls.Contains(&rows[i].action));
    // One lookup takes either "Map/Action" or the action's identifier and must end at the same
    // object.
    EXPECT_EQ(controls.FindAction(rows[i].name), &rows[i].action);
    EXPECT_EQ(controls.FindAction(rows[i].action.Id()), &rows[i].action);
  }
  EXPECT_EQ(&player.Get(), controls.asset().FindMap("Player"));
  EXPECT_EQ(&static_cast<ActionMap&>(ui), controls.asset().FindMap("UI"));
  // A failed lookup gives null by default and throws only when the second argument asks for it.
  EXPECT_EQ(controls.FindAction("Player/Jump"), nullptr);
  EXPECT_THROW(controls.FindAction("Player/Jump", true), ActionSetError);

  // After this the wrapper refuses access to its set. The player view was taken earlier, yet it
  // fails as well, since it still depends on the wrapper instead of keeping the actions itself.
  controls.Dispose();
  EXPECT_THROW(controls.asset(), std::logic_error);
  EXPECT_THROW(player.Move(), std::logic_error);
}

TEST_F(InputControlsTest, TheSetHoldsEveryBindingInOrderWithItsGroups) {
  InputControls controls;
  // (action, composite or part role, path, groups) in asset order.
  const std::vector<std::string> expected = {
      "Move||<Gamepad>/leftStick|;Gamepad",
      "Move|WASD|Dpad|",
      "Move|up|<Keyboard>/w|;Keyboard&Mouse",
      "Move|up|<Keyboard>/upArrow|;Keyboard&Mouse",
      "Move|down|<Keyboard>/s|;Keyboard&Mouse",
      "Move|down|<Keyboard>/downArrow|;Keyboard&Mouse",
      "Move|left|<Keyboard>/a|;Keyboard&Mouse",
      "Move|left|<Keyboard>/leftArrow|;Keyboard&Mouse",
      "Move|right|<Keyboard>/d|;Keyboard&Mouse",
      "Move|right|<Keyboard>/rightArrow|;Keyboard&Mouse",
      "Look||<Gamepad>/rightStick|;Gamepad",
      "Look||<Pointer>/delta|;Keyboard&Mouse;Touch",
      "Fire||<Gamepad>/rightTrigger|;Gamepad",
      "Fire||<Mouse>/leftButton|;Keyboard&Mouse",
      "Fire||<Touchscreen>/primaryTouch/tap|;Touch",
      "Navigate|Gamepad|2DVector|",
      "Navigate|up|<Gamepad>/leftStick/up|;Gamepad",
      "Navigate|up|<Gamepad>/rightStick/up|;Gamepad",
      "Navigate|down|<Gamepad>/leftStick/down|;Gamepad",
      "Navigate|down|<Gamepad>/rightStick/down|;Gamepad",
      "Navigate|left|<Gamepad>/leftStick/left|;Gamepad",
      "Navigate|left|<Gamepad>/rightStick/left|;Gamepad",
      "Navigate|right|<Gamepad>/leftStick/right|;Gamepad",
      "Navigate|right|<Gamepad>/rightStick/right|;Gamepad",
      "Navigate||<Gamepad>/dpad|;Gamepad",
      "Navigate|Joystick|2DVector|",
      "Navigate|up|<Joystick>/stick/up|Joystick",
      "Navigate|down|<Joystick>/stick/down|Joystick",
      "Navigate|left|<Joystick>/stick/left|Joystick",
      "Navigate|right|<Joystick>/stick/right|Joystick",
      "Navigate|Keyboard|2DVector|",
      "Navigate|up|<Keyboard>/w|Keyboard&Mouse",
      "Navigate|up|<Keyboard>/upArrow|Keyboard&Mouse",
      "Navigate|down|<Keyboard>/s|Keyboard&Mouse",
      "Navigate|down|<Keyboard>/downArrow|Keyboard&Mouse",
      "Navigate|left|<Keyboard>/a|Keyboard&Mouse",
      "Navigate|left|<Keyboard>/leftArrow|Keyboard&Mouse",
      "Navigate|right|<Keyboard>/d|Keyboard&Mouse",
      "Navigate|right|<Keyboard>/rightArrow|Keyboard&Mouse",
      "Submit||*/{Submit}|",
      "Cancel||*/{Cancel}|",
      "Point||<Mouse>/position|Keyboard&Mouse",
      "Point||<Pen>/position|Keyboard&Mouse",
      "Point||<Touchscreen>/touch*/position|Touch",
      "Click||<Mouse>/leftButton|;Keyboard&Mouse",
      "Click||<Pen>/tip|;Keyboard&Mouse",
      "Click||<Touchscreen>/touch*/press|Touch",
      "Click||<XRController>/trigger|XR",
      "ScrollWheel||<Mouse>/scroll|;Keyboard&Mouse",
      "MiddleClick||<Mouse>/middleButton|;Keyboard&Mouse",
      "RightClick||<Mouse>/rightButton|;Keyboard&Mouse",
      "TrackedDevicePosition||<XRController>/devicePosition|XR",
      "TrackedDeviceOrientation||<XRController>/deviceRotation|XR",
  };
  std::vector<std::string> actual;
  std::set<std::string> ids;
  // Order matters as much as content: a composite's parts are the entries that follow it, so
  // moving one would attach it to another composite. Moving "up" above "WASD", for instance, would
  // leave it with no composite before it.
  for (const ActionBinding& b : controls.bindings()) {
    // For a composite the path column holds its kind, as in "Move|WASD|Dpad|", and its groups are
    // empty because the parts carry them. Groups are compared as stored, so ";Gamepad" and
    // "Gamepad" count as different text here.
    actual.push_back(b.action + "|" + b.name + "|" + b.path + "|" + b.groups);
    EXPECT_TRUE(b.processors.empty());
    // The hold on "WASD" is the only interaction in the set. It is why Move performs at once from
    // a stick but only after a delay from the keyboard.
    EXPECT_EQ(b.interactions, b.name == "WASD" ? "Hold" : "") << b.path;
    EXPECT_EQ(b.opensComposite, b.path == "Dpad" || b.path == "2DVector");
    // A set keeps one copy of equal identifiers, so two bindings sharing one would make it smaller
    // than the list.
    ids.insert(b.id);
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(ids.size(), expected.size());  // every binding has its own identifier

  std::vector<std::string> schemes;
  for (const ControlScheme& s : controls.controlSchemes()) {
    std::string row = s.name + "=" + s.group + ":";
    // A question mark marks a device that is optional or an alternative. None of the expected rows
    // has one, so each scheme requires all the devices it lists, the keyboard and the mouse
    // together in the first.
    for (auto& d : s.devices) row += d.path + (d.optional || d.alternative ? "?" : "");
    schemes.push_back(row);
  }
  EXPECT_EQ(schemes, (std::vector<std::string>{"Keyboard&Mouse=Keyboard&Mouse:<Keyboard><Mouse>",
                                               "Gamepad=Gamepad:<Gamepad>", "Touch=Touch:<Touchscreen>",
                                               "Joystick=Joystick:<Joystick>", "XR=XR:<XRController>"}));
}

TEST_F(InputControlsTest, AMissingMapOrActionFailsConstructionNamingIt) {
  const std::string text(InputControls::EmbeddedAsset());
  // Where an action is renamed, the bindings that refer to it are renamed too. Otherwise the
  // reader would refuse the set for an unknown action and the wrapper's own search for its actions
  // would never be reached.
  struct Case {
    std::string asset;
    std::string named;
  } cases[] = {
      {Replace(Replace(text, "\"name\": \"Fire\"", "\"name\": \"Shoot\""), "\"action\": \"Fire\"",
               "\"action\": \"Shoot\""),
       "\"Player/Fire\""},
      {Replace(text, "\"name\": \"UI\"", "\"name\": \"Menu\""), "\"UI\""},
      {Replace(Replace(text, "\"name\": \"TrackedDeviceOrientation\"", "\"name\": \"Turn\""),
               "\"action\": \"TrackedDeviceOrientation\"", "\"action\": \"Turn\""),
       "\"UI/TrackedDeviceOrientation\""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.named);
    // Replace returns the text unchanged when it finds nothing, for example after a change of
    // spacing in the asset. This catches that before the case is blamed on the constructor.
    ASSERT_NE(c.asset, text);
    try {
      InputControls controls(c.asset);
      ADD_FAILURE() << "constructed without " << c.named;
    } catch (const ActionSetError& e) {
      // The expected name includes its quotes, so "UI" has to be named as the map itself and a
      // mention of "UI/Submit" would not do.
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
}

TEST_F(InputControlsTest, AKeyPressOnWPerformsMoveUpAndItsReleaseCancelsIt) {
  InputControls controls;
  Recorder rec;
  controls.Player().AddCallbacks(&rec);
  controls.Enable();
  // Move checks its initial state at the first input phase after enabling. Running that frame with
  // nothing held gets the check out of the way before the key goes down.
  scene.Frames(1);

  Feed(Key(SDL_SCANCODE_W, true));
  // "WASD" holds before it performs.
  EXPECT_EQ(rec.calls, std::vector<std::string>{"Move:started(0,1)"});
  // The hold is bracketed, not measured: after 0.3 seconds nothing new has come, and after 0.3 +
  // 0.2 = 0.5 seconds the action has performed.
  scene.Seconds(0.3);
  EXPECT_EQ(rec.calls.size(), 1u);
  scene.Seconds(0.2);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"Move:started(0,1)", "Move:performed(0,1)"}));
  EXPECT_EQ(controls.Player().Move().ReadVec2(), Vec2(0, 1));

  // The release cancels within the event itself, so no frame is needed before the check.
  Feed(Key(SDL_SCANCODE_W, false));
  EXPECT_EQ(rec.calls.back(), "Move:canceled(0,0)");
  EXPECT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(controls.Player().Move().Phase(), ActionPhase::Waiting);

  // Let go before the hold is over: started, then canceled, never performed.
  rec.calls.clear();
  Feed(Key(SDL_SCANCODE_W, true));
  scene.Seconds(0.1);
  // 0.1 seconds is well short of the hold. The second press also starts its hold from zero; time
  // from the first press does not count toward it.
  Feed(Key(SDL_SCANCODE_W, false));
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"Move:started(0,1)", "Move:canceled(0,0)"}));
}

TEST_F(InputControlsTest, CallbacksAreAddedOnceAndRemovingAStrangerChangesNothing) {
  InputControls controls;
  Recorder a, stranger;
  auto player = controls.Player();
  player.AddCallbacks(&a);
  // Adding the same instance again must not subscribe it twice, or each notification would arrive
  // double. Null is ignored by both adding and removing.
  player.AddCallbacks(&a);
  player.AddCallbacks(nullptr);
  player.RemoveCallbacks(&stranger);
  player.RemoveCallbacks(nullptr);
  // Two signals of different actions are sampled: a second subscription would show as 2, and a
  // removal by the stranger as 0.
  EXPECT_EQ(player.Move().onStarted.Count(), 1);
  EXPECT_EQ(player.Fire().onCanceled.Count(), 1);

  player.Enable();
  Feed(PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767));
  // A stick has no hold to wait for, so started and performed both arrive from the single event.
  EXPECT_EQ(a.calls, (std::vector<std::string>{"Move:started(1,0)", "Move:performed(1,0)"}));
  EXPECT_TRUE(stranger.calls.empty());

  player.RemoveCallbacks(&a);
  // Centering the stick ends Move, which would add a third call if the instance were still
  // subscribed.
  Feed(PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 0));
  EXPECT_EQ(a.calls.size(), 2u);
  // Counts cannot be negative, so a sum of zero means that both lists are empty.
  EXPECT_EQ(player.Move().onStarted.Count() + player.Look().onPerformed.Count(), 0);
}

TEST_F(InputControlsTest, SetCallbacksReplacesEveryInstanceAndWithNoneLeavesNothing) {
  InputControls controls;
  Recorder a, b, c;
  auto player = controls.Player();
  player.AddCallbacks(&a);
  player.AddCallbacks(&b);
  // Both earlier instances are dropped and only the new one is subscribed, where AddCallbacks
  // would have kept all three.
  player.SetCallbacks(&c);
  player.Enable();
  Feed(PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -32767));  // stick pushed up
  EXPECT_TRUE(a.calls.empty());
  EXPECT_TRUE(b.calls.empty());
  EXPECT_EQ(c.calls, (std::vector<std::string>{"Move:started(0,1)", "Move:performed(0,1)"}));

  // Null clears the list without adding anything, even though the stick is still held and Move is
  // in progress.
  player.SetCallbacks(nullptr);
  // Looks at all three signals of all three Player actions, so a subscription left behind on an
  // action that this test never drives is found too.
  for (Action* action : {&player.Move(), &player.Look(), &player.Fire()})
    EXPECT_EQ(action->onStarted.Count() + action->onPerformed.Count() + action->onCanceled.Count(), 0)
        << action->Name();
  Feed(PadAxis(SDL_CONTROLLER_AXIS_LEFTY, 0));
  EXPECT_EQ(c.calls.size(), 2u);
  EXPECT_EQ(player.Move().Phase(), ActionPhase::Waiting);  // the map still ran, with nobody listening
}

TEST_F(InputControlsTest, EachSchemeIsLookedUpOnceAndThenReadByItsIndex) {
  InputControls controls;
  struct Case {
    // Pointers to member functions let one loop run the same check on each accessor.
    const ControlScheme& (InputControls::*accessor)();
    const char* name;
  } cases[] = {{&InputControls::KeyboardMouseScheme, "Keyboard&Mouse"},
               {&InputControls::GamepadScheme, "Gamepad"},
               {&InputControls::TouchScheme, "Touch"},
               {&InputControls::JoystickScheme, "Joystick"},
               {&InputControls::XRScheme, "XR"}};
  // Counting starts from the current value, since the construction before it may already have
  // looked up schemes.
  int lookups = controls.asset().SchemeLookups();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ControlScheme& first = (controls.*c.accessor)();
    EXPECT_EQ(first.name, c.name);
    // The expected count goes up by one here and stays for the check after the second call, so
    // each accessor is allowed exactly one search.
    EXPECT_EQ(controls.asset().SchemeLookups(), ++lookups);
    const ControlScheme& again = (controls.*c.accessor)();
    // Comparing addresses shows that the second call returns the set's own scheme again, not an
    // equal copy.
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(controls.asset().SchemeLookups(), lookups);
  }
}

TEST_F(InputControlsTest, TheMapsListenOnlyWhileEnabled) {
  InputControls controls;
  Recorder rec;
  controls.Player().AddCallbacks(&rec);
  // Nobody is notified while the maps are disabled, but the position of the stick is still
  // recorded, and the initial check further down depends on that.
  Feed(PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767));
  EXPECT_TRUE(rec.calls.empty());

  // Move checks its initial state: the stick already held is picked up at the next input phase.
  controls.Enable();
  EXPECT_TRUE(controls.Player().enabled());
  // Enabling raises nothing by itself; the stick that is already held is reported only when the
  // next frame runs.
  EXPECT_TRUE(rec.calls.empty());
  scene.Frames(1);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"Move:started(1,0)", "Move:performed(1,0)"}));

  // Disabling cancels what is in progress.
  controls.Disable();
  // The cancel comes from within Disable, with the stick still pushed over and no frame run in
  // between.
  EXPECT_EQ(rec.calls.back(), "Move:canceled(0,0)");
  EXPECT_FALSE(controls.UI().enabled());
  // Move was already canceled, so letting go of the stick now adds nothing and the count stays at
  // started, performed and canceled.
  Feed(PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 0));
  EXPECT_EQ(rec.calls.size(), 3u);
}

}  // namespace
}  // namespace br
