// The one input stream: SDL's events become samples in screen points, every subscriber (the
// widgets, the action layer, the game's frame state) sees the same samples once, and a window
// losing the focus takes back what it held.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/actions/action_input.h"
#include "engine/input/input_system.h"
#include "input/input_controls.h"
#include "platform/input.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

class InputStreamTest : public ::testing::Test {
 protected:
  InputStreamTest() {
    in().Subscribe([this](const InputSample& s) { seen.push_back(s); });
  }
  InputSystem& in() { return *scene.engine().System<InputSystem>(); }
  template <class T>
  std::vector<T> Seen() const {
    std::vector<T> out;
    for (auto& s : seen)
      if (auto* t = std::get_if<T>(&s)) out.push_back(*t);
    return out;
  }
  test::TestScene scene;
  std::vector<InputSample> seen;
};

SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event Key(Uint32 type, SDL_Scancode code) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  return e;
}

TEST_F(InputStreamTest, MouseAndFingersArriveInScreenPointsOfTheViewTheDrawingSystemHandedOver) {
  // A 1200 x 1920 output letterboxes the 9:16 view with 60 pixels each side; the drawing system
  // hands the input system that view when the size changes, and nothing else is asked.
  test::DrawOffscreen(1200, 1920);
  EXPECT_EQ(in().View().view.min, Vec2(60, 0));

  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.x = 160;
  click.button.y = 1920 - 200;
  in().Translate(click);
  in().Translate(Finger(SDL_FINGERDOWN, 5, 0.5f, 0.25f));
  in().Translate(Finger(SDL_FINGERDOWN, 6, 0.25f, 0.5f));
  in().Translate(Finger(SDL_FINGERMOTION, 5, 0.5f, 0.5f));
  in().Translate(Finger(SDL_FINGERUP, 6, 0.25f, 0.5f));

  auto pointers = Seen<PointerSample>();
  ASSERT_EQ(pointers.size(), 5u);
  EXPECT_EQ(pointers[0].id, kMousePointer);
  EXPECT_EQ(pointers[0].position, Vec2(100, 200));
  EXPECT_EQ(pointers[1].position, Vec2(540, 1440));
  EXPECT_EQ(pointers[2].position, Vec2(240, 960));
  EXPECT_NE(pointers[1].id, pointers[2].id);
  EXPECT_EQ(pointers[3].id, pointers[1].id);
  EXPECT_EQ(pointers[3].phase, TouchPhase::Moved);
  EXPECT_EQ(pointers[4].id, pointers[2].id);
  EXPECT_EQ(pointers[4].phase, TouchPhase::Ended);
  // The game's frame state holds all three pointers at the same points.
  EXPECT_EQ(Input::TouchCount(), 3);
  EXPECT_EQ(Input::FindTouch(pointers[1].id)->position, Vec2(540, 960));
  // The action layer reads the screen as a pointer through its primary (first) finger, and the
  // mouse as one.
  EXPECT_EQ(ReadControl("<Touchscreen>/position").AsVec2(), Vec2(540, 960));
  EXPECT_EQ(ReadControl("<Touchscreen>/delta").AsVec2(), Vec2(0, -480));
  EXPECT_EQ(ReadControl("<Touchscreen>/press").x, 1.f);
  EXPECT_EQ(ReadControl("<Mouse>/position").AsVec2(), Vec2(100, 200));

  // A finger move or lift that continues no pointer reaches nobody.
  seen.clear();
  in().Translate(Finger(SDL_FINGERMOTION, 99, 0.5f, 0.5f));
  in().Translate(Finger(SDL_FINGERUP, 98, 0.5f, 0.5f));
  EXPECT_TRUE(seen.empty());
}

TEST_F(InputStreamTest, KeysHaveOneVocabularyWhateverTheirSource) {
  in().Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
  in().Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT));
  in().Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER));
  in().Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_APPLICATION));  // outside the vocabulary
  in().InjectKey("Escape", true);
  in().InjectKey("Banana", true);
  scene.Frames(1);
  std::vector<std::string> names;
  for (auto& k : Seen<KeySample>()) names.push_back(k.name);
  EXPECT_EQ(names, (std::vector<std::string>{"enter", "leftArrow", "numpadEnter", "escape"}));
  EXPECT_TRUE(Input::KeyHeld("Escape"));
  EXPECT_TRUE(Input::KeyPressed("escape"));
  // The action layer's keyboard reads the same names.
  for (std::string_view n : {"enter", "leftArrow", "numpadEnter", "escape"})
    EXPECT_EQ(ReadControl("<Keyboard>/" + std::string(n)).x, 1.f) << n;
}

TEST_F(InputStreamTest, LosingTheFocusReleasesKeysAndCancelsPointersForEverySubscriber) {
  InputControls controls;
  controls.Enable();
  test::InjectTouch(3, TouchPhase::Began, {300, 300});
  in().InjectKey("w", true);
  scene.Frames(2);
  EXPECT_TRUE(Input::KeyHeld("w"));
  EXPECT_GT(controls.Player().Move().ReadVec2().y, 0.5f);
  seen.clear();

  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  in().Translate(lost);
  auto keys = Seen<KeySample>();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].name, "w");
  EXPECT_FALSE(keys[0].down);
  auto pointers = Seen<PointerSample>();
  ASSERT_EQ(pointers.size(), 1u);
  EXPECT_EQ(pointers[0].id, 3);
  EXPECT_EQ(pointers[0].phase, TouchPhase::Cancelled);
  EXPECT_FALSE(Input::KeyHeld("w"));
  EXPECT_EQ(Input::FindTouch(3)->phase, TouchPhase::Cancelled);
  EXPECT_EQ(controls.Player().Move().ReadVec2(), Vec2(0, 0));
}

// SDL announces some pads twice; each is one device, closed again when it goes, whether it reads
// as a gamepad or as a plain joystick. Virtual pads stand in for real ones.
TEST_F(InputStreamTest, APadPluggedInAndOutIsOneDeviceAndIsClosedWhenItGoes) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  struct Case {
    SDL_JoystickType type;
    PadSample::Kind kind;
    Uint32 added, removed;
  };
  for (Case c :
       {Case{SDL_JOYSTICK_TYPE_GAMECONTROLLER, PadSample::Kind::Gamepad, SDL_CONTROLLERDEVICEADDED,
             SDL_CONTROLLERDEVICEREMOVED},
        Case{SDL_JOYSTICK_TYPE_UNKNOWN, PadSample::Kind::Joystick, SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED}}) {
    seen.clear();
    int index = SDL_JoystickAttachVirtual(c.type, 6, 15, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    SDL_Event added{};
    added.type = c.added;
    added.jdevice.which = index;  // a device index when added, its instance id afterwards
    in().Translate(added);
    in().Translate(added);
    bool open = SDL_JoystickFromInstanceID(id) != nullptr;
    SDL_Event removed{};
    removed.type = c.removed;
    removed.jdevice.which = id;
    in().Translate(removed);
    bool closed = SDL_JoystickFromInstanceID(id) == nullptr;
    SDL_JoystickDetachVirtual(index);

    auto pads = Seen<PadSample>();
    ASSERT_EQ(pads.size(), 2u) << static_cast<int>(c.kind);
    EXPECT_EQ(pads[0].what, PadSample::What::Added);
    EXPECT_EQ(pads[1].what, PadSample::What::Removed);
    for (const PadSample& p : pads) {
      EXPECT_EQ(p.kind, c.kind);
      EXPECT_EQ(p.device, id);
    }
    EXPECT_FALSE(pads[0].name.empty());
    EXPECT_TRUE(open);
    EXPECT_TRUE(closed) << "one reference kept, and let go";
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST_F(InputStreamTest, DivertedDevicesReachOnlyTheirTapWhileTheFedStreamGoesOn) {
  // A replay in a window: the game hears the fed stream, the player's devices steer the playback.
  std::vector<InputSample> tapped;
  in().DivertDevices([&](const InputSample& s) { tapped.push_back(s); });
  test::InjectTouch(3, TouchPhase::Began, {300, 300});
  in().InjectKey("w", true);
  scene.Frames(1);
  seen.clear();
  in().Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  in().Translate(click);
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  in().Translate(lost);
  SDL_Event resized{};
  resized.type = SDL_WINDOWEVENT;
  resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  resized.window.data1 = 600;
  resized.window.data2 = 900;
  in().Translate(resized);
  scene.Frames(1);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  in().Translate(quit);

  ASSERT_EQ(tapped.size(), 5u);
  EXPECT_EQ(std::get<KeySample>(tapped[0]).name, "space");
  EXPECT_TRUE(std::holds_alternative<PointerSample>(tapped[1]));
  EXPECT_EQ(std::get<WindowSample>(tapped[3]).what, WindowSample::What::Resized);
  // Only the close enters the stream (and ends the run); the fed key and finger are not taken
  // back, and the view stays the fed stream's.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<WindowSample>(seen[0]).what, WindowSample::What::CloseRequested);
  EXPECT_TRUE(scene.engine().QuitRequested());
  EXPECT_FALSE(Input::KeyHeld("space"));
  EXPECT_TRUE(Input::KeyHeld("w"));
  ASSERT_NE(Input::FindTouch(3), nullptr);
  EXPECT_EQ(Input::FindTouch(3)->phase, TouchPhase::Stationary);

  in().DivertDevices(nullptr);
  in().Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
  EXPECT_EQ(tapped.size(), 5u);
  EXPECT_TRUE(Input::KeyHeld("space"));
}

}  // namespace
}  // namespace br
