// The input stream: every input of a run as one ordered list of samples, produced by the input
// system alone (from SDL's events, or queued by the autoplay driver, tests and replays) and handed,
// in order, to every subscriber (widgets, the action maps, the drawing system, a recorder).
//
// One space, one phase, one vocabulary:
// - Positions are screen points: pixels of the letterboxed view, origin bottom-left, y up (the
//   camera turns them into world points; `ScreenView` holds the window-to-screen mapping).
// - Pointers (fingers and the mouse's left button) go through `TouchPhase` (platform/input.h);
//   a lifted finger ends `Ended`, one taken away by the system (focus lost) ends `Cancelled`.
// - Keys are named by their place on the keyboard, in the vocabulary of `KeyNames()`
//   ("a", "digit1", "enter", "escape", "space", "leftArrow", "leftShift", "f11", "numpadEnter").
// - Pad controls are named as on the action layer's gamepad and joystick layouts
//   ("buttonSouth", "dpad/up", "leftStick/x", "rightTrigger"; "stick/y", "hat/x", "trigger").
//
// Samples are plain values: a recorder may store them as they leave the input system and a
// player may feed them back (`InputSystem::Feed`) to get the same run.
#pragma once

#include <string>
#include <variant>

#include "platform/input.h"
#include "platform/math.h"

namespace br {

/// The pointer identifier of the mouse; fingers have any other identifier.
inline constexpr long long kMousePointer = kMouseTouch;

/// One step of one pointer: a finger (or the mouse's left button) going down, moving while down,
/// or coming up. A move or end of a pointer that is not down is dropped before delivery.
struct PointerSample {
  /// Stays the same from the press to the release: `kMousePointer` or a finger's identifier.
  long long id = 0;
  /// `Began`, `Moved`, `Ended` or `Cancelled` (never `Stationary`).
  TouchPhase phase = TouchPhase::Began;
  /// Screen point.
  Vec2 position;
};

/// What the mouse does besides its left button held as a pointer: moving with the left button up,
/// its other buttons, and its wheel.
struct MouseSample {
  enum class What { Move, Button, Wheel };
  /// Buttons by their usual numbering. The left button is the pointer `kMousePointer`, never a
  /// `MouseSample`.
  enum class Button { None = 0, Middle = 2, Right = 3, Back = 4, Forward = 5 };
  What what = What::Move;
  /// Screen point of the mouse (also given with buttons).
  Vec2 position;
  Button button = Button::None;
  bool down = false;
  /// Wheel movement in notches; positive y is away from the player, positive x to the right.
  Vec2 wheel;
};

/// A key going down (also repeated while held) or up.
struct KeySample {
  /// The key's name in the `KeyNames()` vocabulary.
  std::string name;
  bool down = true;
  /// A repeat the system sends while the key stays down (only with `down`).
  bool repeat = false;
};

/// Text typed (already composed by the system's text input), UTF-8.
struct TextSample {
  std::string utf8;
};

/// A gamepad or joystick: plugged in, unplugged, or one of its controls changed.
struct PadSample {
  enum class What { Added, Removed, Control };
  /// "Gamepad" (a game controller with a known button layout) or "Joystick" (any other stick).
  enum class Kind { Gamepad, Joystick };
  What what = What::Control;
  Kind kind = Kind::Gamepad;
  /// Stays the same while the device is plugged in; another device never shares it meanwhile.
  int device = 0;
  /// `Control`: the control's name (see above).
  std::string control;
  /// `Control`: buttons 0 or 1; stick axes -1 to 1 with y up; triggers 0 to 1. No dead zone.
  float value = 0;
  /// `Added`: the product name, when the system knows it.
  std::string name;
};

/// The window: its size changed, it gained or lost the keyboard focus, or the user closed it.
struct WindowSample {
  enum class What { Resized, FocusGained, FocusLost, CloseRequested };
  What what = What::Resized;
  /// `Resized`: the new size in window units.
  Vec2 size;
};

/// One sample of the stream.
using InputSample = std::variant<PointerSample, MouseSample, KeySample, TextSample, PadSample, WindowSample>;

}  // namespace br
