// Widgets and pointer routing, driven the way a player drives them.
#include "platform/ui.h"

#include <gtest/gtest.h>

#include "platform/render.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

// A pointer handler that writes down what it was told.
class PointerProbe : public Behaviour, public PointerHandler {
 public:
  // Note appends to both vectors on each event, so calls[i] names the callback that received
  // events[i]. A test may use one index for both.
  std::vector<std::string> calls;
  std::vector<PointerEvent> events;
  void OnPointerDown(const PointerEvent& e) override { Note("down", e); }
  void OnPointerDrag(const PointerEvent& e) override { Note("drag", e); }
  void OnPointerUp(const PointerEvent& e) override { Note("up", e); }

 private:
  void Note(const char* what, const PointerEvent& e) {
    calls.push_back(what);
    events.push_back(e);
  }
};

// The target of widget bindings: remembers the value each call saw.
class MenuProbe : public Behaviour {
 public:
  // The scene text in kMenu fills these three references by object path. They have to be set
  // before a widget's binding fires, because the methods below follow them without a check.
  Ref<Slider> slider;
  Ref<Dropdown> dropdown;
  Ref<TextInput> input;
  std::vector<float> sliderValues;
  std::vector<int> picks;
  std::vector<std::string> texts;
  int clicks = 0;
  int ended = 0;
  // A bound method takes no arguments, so it reads the value back from the widget. That records
  // what the widget held during the call, and a widget that called before storing its new value
  // would show up here as one step behind.
  void SliderChanged() { sliderValues.push_back(slider->value); }
  void Picked() { picks.push_back(dropdown->value); }
  void Typed() { texts.push_back(input->text); }
  void EndEdit() { ++ended; }
  void Click() { ++clicks; }
};

// Both the fixture and the PointerRouting test call this. The function-local static runs the
// lambda on the first call only, so the types are added once per process however many tests run.
void Register() {
  static bool once = [] {
    ComponentRegistry().Add<PointerProbe>("PointerProbe").Requires("UiRect");
    ComponentRegistry()
        .Add<MenuProbe>("MenuProbe")
        .Field("slider", &MenuProbe::slider)
        .Field("dropdown", &MenuProbe::dropdown)
        .Field("input", &MenuProbe::input)
        .Method("SliderChanged", &MenuProbe::SliderChanged)
        .Method("Picked", &MenuProbe::Picked)
        .Method("Typed", &MenuProbe::Typed)
        .Method("EndEdit", &MenuProbe::EndEdit)
        .Method("Click", &MenuProbe::Click);
    return true;
  }();
  (void)once;
}

// The names here have to match Register: component types, field names and the strings under
// "method" are looked up as text. The figures are what the tests calculate with: the slider starts
// at 1 of 0 to 5, the input takes 5 characters, and Rows has padding 20, spacing 10 and row height
// 60. Changing one means changing the expected values below.
const char* kMenu = R"({"objects": [
  {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
  {"name": "Menu", "components": [{"type": "MenuProbe", "slider": {"object": "Canvas/Volume"},
     "dropdown": {"object": "Canvas/Level"}, "input": {"object": "Canvas/Name"}}]},
  {"name": "Canvas", "components": [{"type": "UiRect", "size": [1080, 1920]}], "children": [
    {"name": "Volume", "components": [{"type": "UiRect", "position": [0, 600], "size": [600, 120]},
      {"type": "Slider", "minValue": 0, "maxValue": 5, "wholeNumbers": true, "value": 1,
       "onChanged": {"object": "Menu", "component": "MenuProbe", "method": "SliderChanged"}}]},
    {"name": "Level", "components": [{"type": "UiRect", "position": [0, 300], "size": [600, 120]},
      {"type": "Dropdown", "options": ["Easy", "Normal", "Hard"], "value": 0,
       "onChanged": {"object": "Menu", "component": "MenuProbe", "method": "Picked"}}]},
    {"name": "Name", "components": [{"type": "UiRect", "position": [0, -100], "size": [600, 120]},
      {"type": "TextInput", "characterLimit": 5,
       "onChanged": {"object": "Menu", "component": "MenuProbe", "method": "Typed"},
       "onEndEdit": {"object": "Menu", "component": "MenuProbe", "method": "EndEdit"}}]},
    {"name": "Locked", "components": [{"type": "UiRect", "position": [0, -300], "size": [600, 120]},
      {"type": "TextInput", "interactable": false}]},
    {"name": "Go", "components": [{"type": "UiRect", "position": [0, -500], "size": [400, 140]},
      {"type": "Panel"}, {"type": "Button",
       "onClick": {"object": "Menu", "component": "MenuProbe", "method": "Click"}}]},
    {"name": "Rows", "components": [{"type": "UiRect", "position": [0, -700], "size": [800, 100]},
      {"type": "ListLayout", "spacing": 10, "padding": 20, "rowHeight": 60, "fitHeight": true}], "children": [
        {"name": "A", "components": [{"type": "UiRect"}]},
        {"name": "B", "active": false, "components": [{"type": "UiRect"}]},
        {"name": "C", "components": [{"type": "UiRect", "size": [10, 10]}]}]}
  ]}
]})";

class Menu : public testing::Test {
 protected:
  // The order matters: the probe types are registered before Load reads a scene that names them,
  // and the file is written before it is loaded. One frame runs before the probe is looked up. The
  // probe belongs to the scene, so the raw pointer is good only while the scene lives.
  Menu() : scene(test::TestScene::OwnScenes()) {
    Register();
    scene.WriteSceneFile("Menu", kMenu);
    scene.Load("Menu");
    scene.Frames(1);
    probe = scene.Find("Menu")->Get<MenuProbe>();
  }
  // The result is in screen pixels, while sizes in kMenu are in UI units, so comparisons with
  // those go through UiScale(). The path has to name an object with a UiRect, as neither lookup is
  // checked.
  Rect RectOf(const char* path) { return scene.Find(path)->Get<UiRect>()->ScreenRect(); }
  test::TestScene scene;
  MenuProbe* probe = nullptr;
};

TEST_F(Menu, ASliderDraggedToItsEndCallsOncePerChangeAndHoldsItsMaximum) {
  auto* s = scene.Find("Canvas/Volume")->Get<Slider>();
  Rect r = RectOf("Canvas/Volume");
  // A fifth of the way along a range of 0 to 5 is 1, the value the slider already has, so the drag
  // starts about where the slider stands.
  Vec2 from{Lerp(r.min.x, r.max.x, 0.2f), r.Center().y};
  // Far past the right end and out of the slider's rectangle: the drag still belongs to it.
  test::Drag(scene, from, {r.max.x + 300, r.max.y + 200}, 40);
  EXPECT_EQ(s->value, 5);
  ASSERT_FALSE(probe->sliderValues.empty());
  EXPECT_EQ(probe->sliderValues.back(), 5);
  // Neighbours are compared from index 1, so a single call passes. The first call has no
  // predecessor here and is not compared with the starting value.
  for (size_t i = 1; i < probe->sliderValues.size(); ++i)
    EXPECT_NE(probe->sliderValues[i], probe->sliderValues[i - 1]) << "a call without a change";
  for (float v : probe->sliderValues) EXPECT_EQ(v, std::round(v)) << "whole numbers only";
  size_t calls = probe->sliderValues.size();
  // Going from 1 to 5 in whole steps takes four changes (2, 3, 4, 5). The limit of five leaves
  // room for one more from the press itself, yet still fails if the 40 drag steps each raised a
  // call.
  EXPECT_LE(calls, 5u);

  // Setting it in code raises nothing.
  s->SetValue(2.6f);
  // The slider has wholeNumbers set, so 2.6 is rounded to 3 when set from code too, not cut to 2.
  EXPECT_EQ(s->value, 3);
  // The frames give a delayed callback time to arrive before the count is compared.
  scene.Frames(2);
  EXPECT_EQ(probe->sliderValues.size(), calls);
}

TEST_F(Menu, ADropdownOpensAListAndAPickCallsItsMethod) {
  auto* d = scene.Find("Canvas/Level")->Get<Dropdown>();
  // The option rectangle asked for below is only of use with the list open, so a failed press ends
  // the test here.
  ASSERT_TRUE(test::PressWidget(scene, "Canvas/Level"));
  EXPECT_TRUE(d->IsOpen());
  // The option lies over the slider: the open list takes the press, the slider does not.
  Rect hard = d->OptionScreenRect(2);
  test::PressAt(scene, hard.Center());
  EXPECT_FALSE(d->IsOpen());
  EXPECT_EQ(d->value, 2);
  EXPECT_EQ(d->SelectedText(), "Hard");
  // The braces make a list of one element with the value 2, not two elements, so this also checks
  // that the pick called exactly once.
  EXPECT_EQ(probe->picks, std::vector<int>{2});
  EXPECT_TRUE(probe->sliderValues.empty());

  // Picking the chosen option again, or a press beside the open list, changes nothing.
  test::PressWidget(scene, "Canvas/Level");
  test::PressAt(scene, d->OptionScreenRect(2).Center());
  test::PressWidget(scene, "Canvas/Level");
  test::PressAt(scene, {5, 5});
  EXPECT_FALSE(d->IsOpen());
  // This is a real change, from 2 back to 0, so the unchanged picks show that setting from code is
  // silent and not merely that nothing differed.
  d->SetValue(0);
  scene.Frames(1);
  EXPECT_EQ(probe->picks, std::vector<int>{2});
}

TEST_F(Menu, TypingGoesToTheFocusedInputUpToItsLimitAndNotIntoADisabledOne) {
  auto* name = scene.Find("Canvas/Name")->Get<TextInput>();
  auto* locked = scene.Find("Canvas/Locked")->Get<TextInput>();
  test::TypeText(scene, "abc");
  EXPECT_EQ(name->text, "") << "typing before any input has focus";

  // A disabled input must not take focus from a press. Checking the text alone would not tell a
  // refused focus from refused typing, so IsFocused is checked as well.
  test::PressWidget(scene, "Canvas/Locked");
  test::TypeText(scene, "abc");
  EXPECT_EQ(locked->text, "");
  EXPECT_FALSE(locked->IsFocused());

  test::PressWidget(scene, "Canvas/Name");
  EXPECT_TRUE(name->IsFocused());
  test::TypeText(scene, "Zoë");
  test::TypeText(scene, "Smith");
  // "Zoë" is three characters but four bytes in UTF-8. Two more characters reach the limit of
  // five, giving six bytes, whereas a byte limit would have stopped at "ZoëS".
  EXPECT_EQ(name->text, "ZoëSm") << "five characters, not five bytes";
  test::PressKey(scene, "backspace");
  EXPECT_EQ(name->text, "ZoëS");
  // The input calls once per change of its text with the whole result, not once per letter:
  // "Smith" adds two characters in one call. Backspace counts as a change too.
  EXPECT_EQ(probe->texts, (std::vector<std::string>{"Zoë", "ZoëSm", "ZoëS"}));
  test::PressKey(scene, "enter");
  EXPECT_FALSE(name->IsFocused());
  EXPECT_EQ(probe->ended, 1);
  test::TypeText(scene, "x");
  EXPECT_EQ(name->text, "ZoëS");

  // Focused, then disabled by the game: it lets go and takes nothing more.
  test::PressWidget(scene, "Canvas/Name");
  name->interactable = false;
  // The input is disabled through its plain field, so a frame is run for the widget to act on it
  // before the next typing.
  scene.Frames(1);
  test::TypeText(scene, "y");
  EXPECT_EQ(name->text, "ZoëS");
  // Text set from code raises no call, so the count stays at the three changes made by keyboard.
  name->SetText("Bo");
  EXPECT_EQ(probe->texts.size(), 3u);
}

TEST_F(Menu, AButtonClicksOnReleaseOverItAndNotWhenDisabled) {
  Rect r = RectOf("Canvas/Go");
  test::PressWidget(scene, "Canvas/Go");
  EXPECT_EQ(probe->clicks, 1);
  // Pressed, then the finger slides off before lifting: no click.
  test::Drag(scene, r.Center(), {r.max.x + 200, r.Center().y}, 3);
  EXPECT_EQ(probe->clicks, 1);
  // The earlier press shows that this same press does click while the button is enabled, so the
  // unchanged count comes from the flag.
  scene.Find("Canvas/Go")->Get<Button>()->interactable = false;
  test::PressWidget(scene, "Canvas/Go");
  EXPECT_EQ(probe->clicks, 1);
}

TEST_F(Menu, AListLayoutStacksItsActiveRowsFromTheTop) {
  Rect box = RectOf("Canvas/Rows");
  Rect a = RectOf("Canvas/Rows/A");
  Rect c = RectOf("Canvas/Rows/C");
  // k turns UI units into screen pixels. The tolerance of 0.5 below is half a pixel.
  float k = UiScale();
  EXPECT_NEAR(box.max.y - a.max.y, 20 * k, 0.5);
  EXPECT_NEAR(a.Size().y, 60 * k, 0.5);
  // The width is the box's 800 less the padding of 20 on both sides.
  EXPECT_NEAR(a.Size().x, 760 * k, 0.5);
  // Were the inactive B given a row, the gap between A and C would be 10 + 60 + 10 = 80 units
  // instead of 10.
  EXPECT_NEAR(a.min.y - c.max.y, 10 * k, 0.5) << "the inactive row takes no place";
  // fitHeight replaces the height of 100 from the scene text with 170: padding, row, spacing, row,
  // padding. C counts as 60 although it asks for a height of 10.
  EXPECT_NEAR(box.Size().y, (20 + 60 + 10 + 60 + 20) * k, 0.5);
}

TEST(PointerRouting, APressReachesTheTopHandlerOnlyWhichKeepsItsDragsOffItsRectangle) {
  Register();
  test::TestScene scene;
  SceneObject& cam = scene.Create("Camera");
  cam.Add<Camera>();
  // The rectangle is added before the probe, which is registered as requiring one. The returned
  // reference points into the scene.
  auto make = [&](const char* name, Vec2 pos) -> PointerProbe& {
    SceneObject& o = scene.Create(name);
    auto& r = o.Add<UiRect>();
    r.position = pos;
    r.size = {400, 400};
    return o.Add<PointerProbe>();
  };
  PointerProbe& under = make("Under", {0, 0});
  PointerProbe& over = make("Over", {200, 0});  // later in the tree: drawn on top
  scene.Frames(1);
  float k = UiScale();
  Vec2 centre = kUiReference * 0.5f * k;
  // Measured from the centre, Under spans -200 to 200 across and Over 0 to 400, so x = 100 lies in
  // both.
  Vec2 overlap = centre + Vec2(100 * k, 0);

  // A frame follows each touch phase, so each is handled on its own and gives one callback.
  test::InjectTouch(7, TouchPhase::Began, overlap);
  scene.Frames(1);
  test::InjectTouch(7, TouchPhase::Moved, overlap + Vec2(0, 900 * k));  // far outside both
  scene.Frames(1);
  test::InjectTouch(7, TouchPhase::Moved, overlap + Vec2(-700 * k, 900 * k));
  scene.Frames(1);
  test::InjectTouch(7, TouchPhase::Ended, overlap + Vec2(-700 * k, 900 * k));
  scene.Frames(1);

  EXPECT_TRUE(under.calls.empty());
  ASSERT_EQ(over.calls, (std::vector<std::string>{"down", "drag", "drag", "up"}));
  EXPECT_EQ(over.events[0].pointerId, 7);
  EXPECT_EQ(over.events[0].position, overlap);
  // A delta runs from the previous event, not from the press: the first drag is 900 up, the second
  // 700 to the left with no height change. The press position stays fixed through to the release.
  EXPECT_NEAR(over.events[1].delta.y, 900 * k, 1e-3);
  EXPECT_NEAR(over.events[2].delta.x, -700 * k, 1e-3);
  EXPECT_NEAR(over.events[2].delta.y, 0, 1e-3);
  EXPECT_EQ(over.events[3].pressPosition, overlap);
  EXPECT_NE(over.events[0].camera, nullptr);

  // Where only the lower one lies, it gets the press; a released pointer is nobody's.
  test::PressAt(scene, centre - Vec2(150 * k, 0), 8);
  EXPECT_EQ(under.calls, (std::vector<std::string>{"down", "up"}));
  // Pointer 8 was lifted by the press above, so this move has no press to belong to. Neither
  // handler may receive it, though it lies within their rectangles.
  test::InjectTouch(8, TouchPhase::Moved, centre);
  scene.Frames(1);
  EXPECT_EQ(under.calls.size(), 2u);
  EXPECT_EQ(over.calls.size(), 4u);
}

}  // namespace
}  // namespace br
