// Devices as the action layer sees them: a layout ("Gamepad", "Touchscreen", …) with a tree of named
// controls, and the control paths that bindings use to pick controls out of those trees.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_actions.h"

namespace br::actions {

enum class ControlType { Button, Axis, Vector2, Vector3, Rotation, Integer, Group };

/// How a control's value follows from its parent's (a stick's "up" is its positive y).
enum class Derive { None, X, Y, Up, Down, Left, Right };

struct Control {
  std::string name;  ///< the path segment
  std::string path;  ///< from the device: "leftStick/up"
  ControlType type = ControlType::Button;
  std::vector<std::string> usages;
  int parent = -1;
  Derive derive = Derive::None;
  /// Movement controls (deltas, scrolling) return to rest at the end of every frame.
  bool accumulates = false;
  ActionValue stored;
  /// What the hardware last reported before it was shaped (a stick before its dead zone, which of
  /// the pad's four buttons are held).
  ActionValue raw;
};

struct Device {
  int id = 0;
  std::string layout;              ///< concrete layout name
  std::vector<std::string> kinds;  ///< the layout and the layouts it counts as ("Mouse", "Pointer")
  std::string name;
  bool isVirtual = false;
  std::vector<Control> controls;

  /// Index of the control at a path below the device ("touch0/position"), or -1.
  int Find(std::string_view path) const;
  ActionValue Read(int index) const;
  /// The control and every control whose value is derived from it (worked out once per device:
  /// the tree is fixed once built).
  const std::vector<int>& Affected(int index) const;
  /// The controls that return to rest at the end of every frame (worked out once, like `Affected`).
  const std::vector<int>& Accumulating() const;
  /// "<Gamepad>/leftStick/up".
  std::string PathOf(int index) const { return "<" + layout + ">/" + controls[index].path; }
  bool IsA(std::string_view kind) const;

 private:
  mutable std::vector<std::vector<int>> affected_;  // per control, filled on first use
  mutable std::vector<int> accumulating_;
  mutable size_t accumulatingOf_ = 0;  // the number of controls `accumulating_` was found among
};

/// A device of a known concrete layout with every control at rest; null for an unknown layout.
std::unique_ptr<Device> MakeDevice(std::string_view layout);
/// Concrete layouts the layer can build.
const std::vector<std::string>& ConcreteLayouts();
/// A layout name that paths may use: a concrete one or one they count as ("Pointer").
bool IsKnownLayout(std::string_view name);
/// The concrete spelling of a layout name, matched without regard to case; empty when unknown.
std::string CanonicalLayout(std::string_view name);

/// A parsed control path: "<Layout>/a/b*", "*/{Usage}".
struct PathPattern {
  struct Segment {
    std::string name;   ///< may hold '*' wildcards; empty when `usage` is set
    std::string usage;  ///< "{Submit}": any control below this point with that usage
  };
  std::string layout;  ///< empty: any device
  std::vector<Segment> segments;
  bool HasWildcards() const;
};

/// Parses a path; throws `ActionSetError` describing the fault.
PathPattern ParsePath(std::string_view path);
/// The controls of a device that a path picks, in device order.
std::vector<int> MatchControls(const PathPattern& pattern, const Device& device);
/// Throws `ActionSetError` when no device of any known layout has a control the path picks.
void CheckPathResolvable(std::string_view path);

/// Case-insensitive equality and '*' wildcard matching, as paths compare names.
bool SameName(std::string_view a, std::string_view b);
bool GlobMatch(std::string_view pattern, std::string_view name);

}  // namespace br::actions
