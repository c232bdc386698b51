// The UI layer: rectangles laid out in reference units of a 1080 × 1920 portrait screen
// (origin bottom-left), scaled to the letterboxed view and drawn above the world; widgets, and
// pointer handlers that a behaviour on a rectangle inherits to receive press, drag and release.
//
// Thread safety: main loop only.
#pragma once

#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/schema.h"

namespace br {

class Camera;

/// Size of the reference screen the UI is laid out on.
inline constexpr Vec2 kUiReference{1080, 1920};

/// A rectangle of the UI. Its `anchor` is a point of the parent rectangle (fractions of its size;
/// the whole reference screen when no ancestor has a `UiRect`); `position` goes from that point to
/// the rectangle's `pivot` (fractions of its own size). Later objects in the tree draw on top.
class UiRect : public Component {
 public:
  /// Offset of the pivot from the anchor point, in reference units.
  Vec2 position{0, 0};
  /// Width and height in reference units.
  Vec2 size{100, 100};
  /// The rectangle's own reference point, (0, 0) bottom-left to (1, 1) top-right.
  Vec2 pivot{0.5f, 0.5f};
  /// The point of the parent rectangle that `position` is measured from.
  Vec2 anchor{0.5f, 0.5f};

  /// The position measured from the anchor (what a layout or a drag knob moves).
  Vec2 AnchoredPosition() const { return position; }
  void SetAnchoredPosition(Vec2 p) { position = p; }
  /// The rectangle in reference units of the whole screen. A rectangle whose object is turned
  /// half a turn (local rotation 180°) is turned about its pivot with everything below it, so
  /// that it reads upright from the far side of the screen (the top player of the duel).
  Rect ReferenceRect() const;
  /// The pivot point in reference units of the whole screen, turns included.
  Vec2 ReferencePivot() const;
  /// Moves the rectangle so that its pivot lands on a reference point of the whole screen.
  void MovePivotTo(Vec2 reference);
  /// It is drawn turned half a turn: an odd number of turned rectangles from it up to the screen.
  bool IsTurned() const;
  /// The rectangle in screen pixels of the view (origin bottom-left).
  Rect ScreenRect() const;
  /// A screen point in the rectangle's local reference units, measured from its pivot.
  Vec2 ScreenToLocal(Vec2 screen) const;
  /// A local point (from the pivot, reference units) to a screen point.
  Vec2 LocalToScreen(Vec2 local) const;
  /// The screen point is inside the rectangle.
  bool ContainsScreen(Vec2 screen) const { return ScreenRect().Contains(screen); }
  /// The nearest ancestor's rectangle, or null for a rectangle on the screen itself.
  UiRect* ParentRect() const;
};

/// Screen pixels per reference unit in the current view.
float UiScale();

/// One pointer notification to a handler.
struct PointerEvent {
  /// The pointer (touch identifier; the mouse is -1).
  long long pointerId = 0;
  /// Screen position (pixels of the view, origin bottom-left).
  Vec2 position;
  /// Movement since the last notification to this handler, in screen pixels.
  Vec2 delta;
  /// Where the press happened.
  Vec2 pressPosition;
  /// The view's camera (may be null in a scene without one).
  Camera* camera = nullptr;
};

/// Mix into a behaviour (or widget) on a `UiRect` to receive the pointer. The topmost handler
/// under a press receives it and keeps the pointer (drags and release) until release, even when
/// the pointer leaves its rectangle.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  /// The pointer went down on this rectangle.
  virtual void OnPointerDown(const PointerEvent& e) { (void)e; }
  /// The pressed pointer moved.
  virtual void OnPointerDrag(const PointerEvent& e) { (void)e; }
  /// The pressed pointer was lifted (or cancelled).
  virtual void OnPointerUp(const PointerEvent& e) { (void)e; }
  /// Handlers that say no are skipped by routing (a disabled widget lets nothing through).
  virtual bool AcceptsPointer() const { return true; }
};

/// A filled rectangle with rounded corners; by default it also stops presses reaching what is
/// under it.
class Panel : public Component {
 public:
  Color color{0.12f, 0.14f, 0.22f, 0.96f};
  /// Corner radius in reference units.
  float radius = 32;
  /// Optional outline colour and width (reference units; 0 draws none).
  Color outlineColor{1, 1, 1, 0.08f};
  float outlineWidth = 0;
  /// A press on it stops here instead of reaching what lies beneath.
  bool blocksPointer = true;
};

enum class TextAlign { Left, Center, Right };
template <>
struct EnumNames<TextAlign> {
  static constexpr std::string_view names[] = {"Left", "Center", "Right"};
};

/// Text in the one UI font. On a `UiRect` it is laid out in the rectangle (sizes in reference
/// units); on an object without one it is drawn in the world at the object's position (sizes in
/// world units), like a countdown over a hazard.
class Label : public Component {
 public:
  std::string text;
  /// Letter height (font size) in reference units on a UiRect, world units otherwise.
  float size = 48;
  Color color = Color::White();
  TextAlign align = TextAlign::Center;
  bool bold = false;
  /// Breaks lines to fit the rectangle's width (UI only).
  bool wrap = false;
  /// A one-line text wider than its rectangle is cut to fit and ends in "…" (UI only, not with
  /// `wrap`): a name of any length keeps to its column.
  bool ellipsis = false;
  /// Draw order among world labels.
  int order = 0;
  /// A world label's dark rim, so it reads over busy art (flames, water): drawn round the letters
  /// `outlineWidth` world units thick (0 draws none).
  Color outlineColor{0, 0, 0, 0.85f};
  float outlineWidth = 0;

  void SetText(std::string t) { text = std::move(t); }
  const std::string& Text() const { return text; }
};

/// Calls its bound method when pressed and released over it.
class Button : public Component, public PointerHandler {
 public:
  MethodBinding onClick;
  /// A button that is not interactable is drawn dimmed and takes no presses.
  bool interactable = true;
  /// Raised with the bound method, for code that listens.
  Event<> clicked;

  bool IsPressed() const { return pressed_; }
  /// Clicks it as a player would (the keyboard's Return on the focused button); nothing when it
  /// is not interactable.
  void Press();
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  bool AcceptsPointer() const override { return interactable; }

 private:
  bool pressed_ = false;
  bool over_ = false;
};

/// An on/off switch; a press anywhere on its rectangle flips it.
class Toggle : public Component, public PointerHandler {
 public:
  bool isOn = false;
  MethodBinding onChanged;
  bool interactable = true;
  Event<bool> changed;

  /// Sets the value without raising its event.
  void SetIsOn(bool on) { isOn = on; }
  /// Flips it as a player would (raises its event); nothing when it is not interactable.
  void Press();
  void OnPointerUp(const PointerEvent& e) override;
  bool AcceptsPointer() const override { return interactable; }
};

/// A horizontal slider; pressing or dragging moves the value to the pointer.
class Slider : public Component, public PointerHandler {
 public:
  float minValue = 0;
  float maxValue = 1;
  /// Values snap to whole numbers.
  bool wholeNumbers = false;
  float value = 0;
  MethodBinding onChanged;
  bool interactable = true;
  Event<float> changed;

  /// Sets the value (clamped, snapped) without raising its event.
  void SetValue(float v);
  /// The value as a fraction of the range.
  float NormalizedValue() const;
  /// Moves the value one step (a whole number, or a tenth of the range) up or down as a player
  /// would, raising its event when it changed.
  void Step(int direction);
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerDrag(const PointerEvent& e) override;
  bool AcceptsPointer() const override { return interactable; }
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;

 private:
  void MoveTo(Vec2 screen);
};

/// A box showing one of its options; a press opens the list above everything, a press on an
/// option picks it.
class Dropdown : public Component, public PointerHandler {
 public:
  std::vector<std::string> options;
  /// Index of the chosen option.
  int value = 0;
  MethodBinding onChanged;
  bool interactable = true;
  Event<int> changed;

  /// Sets the chosen index (clamped) without raising its event.
  void SetValue(int index);
  /// Text of the chosen option (empty with no options).
  std::string SelectedText() const;
  bool IsOpen() const { return open_; }
  void Open();
  void Close() { open_ = false; }
  /// Screen rectangle of option `i` while the list is open.
  Rect OptionScreenRect(int i) const;
  void OnPointerUp(const PointerEvent& e) override;
  bool AcceptsPointer() const override { return interactable; }
  /// Picks an option as a player would (raises the event when it changes).
  void Pick(int index);

 private:
  bool open_ = false;
};

/// A single line of typed text. A press focuses it and starts text input (showing the on-screen
/// keyboard where the platform has one); Enter or a press elsewhere ends editing.
class TextInput : public Component, public PointerHandler {
 public:
  std::string text;
  /// Shown dimmed while the text is empty.
  std::string placeholder;
  /// Most characters (code points) it takes; 0 for no limit.
  int characterLimit = 0;
  /// A text input that is not interactable takes no focus and no typing.
  bool interactable = true;
  /// Letter height in reference units.
  float size = 48;
  MethodBinding onChanged;
  MethodBinding onEndEdit;
  /// Called when the player presses Return in it (the form's own Save, for instance).
  MethodBinding onSubmit;
  Event<const std::string&> changed;

  void SetText(std::string t) { text = std::move(t); }
  bool IsFocused() const;
  void Focus();
  void Unfocus();
  /// Types text as a player would (limit applied, event raised); ignored unless focused.
  void Type(const std::string& utf8);
  /// Deletes the last character as a player would.
  void Backspace();
  void OnPointerUp(const PointerEvent& e) override;
  bool AcceptsPointer() const override { return interactable; }
};

/// Lays out the child rectangles of its object as rows from the top, in child order; inactive
/// children take no row.
class ListLayout : public Component {
 public:
  /// Reference units between rows.
  float spacing = 16;
  /// Reference units kept free at the top and on the sides.
  float padding = 24;
  /// Height of each row; 0 keeps each child's own height.
  float rowHeight = 0;
  /// Rows take the container's width less the padding.
  bool stretchWidth = true;
  /// Grows the container to fit its rows.
  bool fitHeight = false;

  /// Positions the rows now (the engine also does it every frame before drawing).
  void Arrange();
};

/// Marks a UI subtree as one place for keyboard and gamepad navigation. The top-most active root
/// that carries one, or a panel that blocks the pointer, holds the focus ring: its controls (and
/// those of roots drawn over it that are no such place themselves) take focus in reading order,
/// and Back (Escape, the pad's east button) presses its `back` button.
class FocusScope : public Component {
 public:
  /// Pressed by Back; none: Back does nothing here.
  Ref<Button> back;
  /// On: the subtree is no place of its own but part of the place it is drawn over (the board shown
  /// beside the game-over card): its controls join that place's ring, and Back presses this
  /// `back` first, so the card drawn on top is the one Back closes.
  bool joinsPlaceBelow = false;
  /// The control that has the focus when the place opens; none: its text field, else its first
  /// button in reading order (the card's main button), else its first control.
  Ref<SceneObject> first;
  /// The ring moves over its controls; off for a place where the keys mean play (the HUD), which
  /// only answers Back.
  bool navigable = true;
};

/// A window onto a taller content rectangle, its first child with a `UiRect`: what the content
/// draws is clipped to this rectangle, presses outside it do not reach the content, and a drag
/// moves the content up and down within its height. The content is kept top-aligned; give it a
/// `ListLayout` with `fitHeight` for a list of rows.
class ScrollView : public Component, public PointerHandler {
 public:
  /// How far the content is moved up from its top-aligned place, in reference units (0: the top
  /// of the content shows).
  float offset = 0;

  /// Scrolls by reference units (positive: further down the content), kept in range.
  void ScrollBy(float units);
  /// The furthest offset: the content's height less this rectangle's, or 0 when it fits.
  float MaxOffset() const;
  /// Places the content for the current offset (the engine does it every frame after layouts).
  void Apply();
  void OnPointerDrag(const PointerEvent& e) override;
};

/// A sprite drawn in its rectangle (icons, life counters), fitted inside it with its own aspect
/// unless told to stretch.
class UiImage : public Component {
 public:
  Sprite sprite;
  Color color = Color::White();
  bool preserveAspect = true;
};

/// Presses and widget clicks go through here too, for code that drives the UI like a player.
namespace Ui {
/// The rectangle topmost under a screen point that takes presses (widget, handler or blocking
/// panel), or null.
UiRect* HitTest(Vec2 screen);
/// The text input being typed into, or null.
TextInput* FocusedInput();
/// Width and height a one-line text takes at letter height `size`, in the same units as `size`
/// (reference units for a label on a UiRect); for checking that a layout leaves room for its text.
Vec2 TextSize(const std::string& text, float size, bool bold);
/// The text a label shows on a UiRect: its text, or with `ellipsis` the part that fits its
/// rectangle at the current view's scale followed by "…".
std::string ShownText(const Label& label);
/// The control holding the keyboard focus ring, or null (no navigable place is open).
Component* FocusedControl();
/// A navigable place (a menu, a card) is open, so keys are the menu's rather than play's; also
/// true in a frame in which a key already went to the menu.
bool KeysTaken();
}  // namespace Ui

}  // namespace br
