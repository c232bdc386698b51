// Menus without a pointer: the focus ring over the controls of the top-most open place (a panel
// that blocks the pointer, or a subtree marked with `FocusScope`), moved in reading order by the
// keyboard or a gamepad, pressing, changing and going Back as a player would with the pointer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/enum_names.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace br {

class Canvas;

class FocusRing {
 public:
  /// What a key or pad button asks of the menu.
  enum class Nav { Next, Previous, Up, Down, Left, Right, Submit, Back };

  /// One command; true when the menu took it (a navigable place answered it, or Back pressed a
  /// button), so that play does not act on the same key.
  bool Navigate(Nav nav);
  /// Once a frame after every behaviour ran: a place that opened gets its main control focused
  /// (its scope's `first`, else its text field, else its first button in reading order), a text
  /// field that came up takes the focus, and a focused control that went away hands the focus to
  /// its neighbour.
  void Refresh();
  /// Draws the ring (only once the keyboard or pad has been used since the last pointer press).
  void Draw(Canvas& c) const;
  /// A pointer press: the ring hides until the next navigation key.
  void PointerPressed() { shown_ = false; }
  /// The scene is going: nothing stays focused.
  void Clear();

  Component* Focused() const { return focused_.Get(); }
  /// Moves the ring onto a control of the open place (ignored for anything else).
  void SetFocus(Component* control);
  /// The ring is drawn.
  bool Shown() const { return shown_; }
  /// Keys belong to the menu now: a navigable place is open, or a key went to it this frame.
  bool KeysTaken() const;
  /// The root of the open place when it is a card: navigable, with controls to focus; else null.
  SceneObject* OpenCard() const;
  /// Marks this frame's keys as the menu's (play then ignores them).
  void Took();
  /// The focusable controls of the open place in reading order (tests, drawing).
  std::vector<Component*> Controls() const;

 private:
  struct Place {
    SceneObject* root = nullptr;
    FocusScope* scope = nullptr;
    /// What Back presses: the place's own `back`, or that of a subtree joined over it.
    Button* back = nullptr;
    bool navigable = false;
    std::vector<Component*> controls;
  };
  Place Current() const;
  void Move(const Place& p, int by);
  void FocusControl(Component* c);

  Ref<SceneObject> placeRoot_;
  Ref<Component> focused_;
  Ref<TextInput> lastField_;
  bool shown_ = false;
  uint64_t tookFrame_ = ~uint64_t{0};
};

/// The menu actions' names ("Menus" action set) as the commands they ask for.
template <>
struct EnumNames<FocusRing::Nav> {
  static constexpr std::string_view names[] = {"Next", "Previous", "Up",     "Down",
                                               "Left", "Right",    "Submit", "Back"};
};

}  // namespace br
