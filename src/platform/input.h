// Raw input read every frame: touches (the mouse is one touch on the desktop; a touch screen gives
// one per finger) and the keyboard. Presses on the UI are routed to widgets and pointer handlers
// (ui.h) before behaviours run.
//
// Thread safety: main loop only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace br {

/// Where a touch is in its life this frame: the one phase of every pointer in the engine. A finger
/// lifted ends `Ended`; one the system takes away (the window lost the focus) ends `Cancelled`.
enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

/// The touch identifier of the mouse while its left button is held.
inline constexpr long long kMouseTouch = -1;

/// One finger (or the mouse) on the screen.
struct Touch {
  /// Stays the same from the press to the release; the mouse is -1.
  long long id = 0;
  TouchPhase phase = TouchPhase::Began;
  /// Screen position: pixels of the view, origin bottom-left, y up.
  Vec2 position;
  /// Movement since the previous frame, in screen pixels.
  Vec2 delta;
  /// Where it went down.
  Vec2 startPosition;
};

/// The frame's input state, updated at the start of every frame.
namespace Input {
/// Every touch of this frame: new ones (Began), held ones (Moved or Stationary) and those lifted
/// since the last frame (Ended or Cancelled, reported for one frame).
const std::vector<Touch>& Touches();
/// Number of touches of this frame.
inline int TouchCount() {
  return static_cast<int>(Touches().size());
}
/// The touch with this identifier this frame, or null.
const Touch* FindTouch(long long id);
/// The mouse moved over the window this frame with its left button up (a desktop's pointer; with
/// the button held it is the touch `kMouseTouch` instead): true, and its last screen point in
/// `at`. Never on a touch screen.
bool MouseHovered(Vec2& at);

/// A key by its name, matched without regard to case: the key's place on the keyboard in the
/// engine's one vocabulary ("escape", "enter", "space", "a", "leftArrow", "f11", "numpadEnter"),
/// the same names as the action layer's "<Keyboard>/…" controls.
bool KeyHeld(std::string_view keyName);
/// The key went down this frame (key repeats excluded).
bool KeyPressed(std::string_view keyName);
/// The key was released this frame.
bool KeyReleased(std::string_view keyName);
/// UTF-8 text typed this frame (already given to the focused text input, if any).
const std::string& TypedText();
}  // namespace Input

}  // namespace br
