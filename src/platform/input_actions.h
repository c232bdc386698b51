// Input actions: named actions grouped in maps and bound to device controls by path
// ("<Keyboard>/w", "<Gamepad>/leftStick", "<Touchscreen>/touch*/position", "*/{Submit}"), read from a
// JSON action set. An enabled action reports started, performed and canceled notifications as its
// controls change. Game code reads actions through this header; SDL stays inside the engine.
//
// Thread safety: main loop only.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/enum_names.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace br {

class Action;
class ActionMap;
class ActionSet;

/// A malformed action set or control path; the message names the map, action or binding at fault.
class ActionSetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// How an action turns control changes into notifications.
enum class ActionKind {
  Value,       ///< the most actuated binding drives it: started, performed on each change, canceled at rest
  Button,      ///< started and performed on a press, canceled on the release
  PassThrough  ///< performed on every change of any bound control, with that control's value
};
template <>
struct EnumNames<ActionKind> {
  static constexpr std::string_view names[] = {"Value", "Button", "PassThrough"};
};

/// Where an action stands between notifications.
enum class ActionPhase { Waiting, Started, Performed, Canceled };

/// A control's value: a button or axis uses x; a two-axis vector x, y; a three-axis vector x, y, z;
/// a rotation is a quaternion (x, y, z, w).
struct ActionValue {
  float x = 0;
  float y = 0;
  float z = 0;
  float w = 0;
  constexpr bool operator==(const ActionValue&) const = default;
  /// The two-axis part.
  constexpr Vec2 AsVec2() const { return {x, y}; }
  /// How far the control is pushed: the length of the vector (a button's or an axis' absolute value).
  float Magnitude() const;
};

/// What one notification carries, handed to the action's subscribers.
struct ActionSignal {
  /// The action that changed.
  Action* action = nullptr;
  /// Started, Performed or Canceled.
  ActionPhase phase = ActionPhase::Waiting;
  /// The action's value at this moment (zero on a cancel at rest).
  ActionValue value;
  /// The control that drove the change, as a concrete path ("<Keyboard>/w"); empty when none did.
  std::string control;
  /// Unscaled seconds of this notification, and of the start of the current actuation.
  double time = 0;
  double startTime = 0;

  /// The value as a two-axis vector.
  Vec2 ReadVec2() const { return value.AsVec2(); }
  /// The value as one axis.
  float ReadFloat() const { return value.x; }
  /// Pushed at least half way.
  bool IsPressed() const { return value.Magnitude() >= 0.5f; }
};

/// One binding of an action map: a control path, or a composite followed by its parts, with the
/// control-scheme groups it belongs to. Used as a mask, every field that is set must match.
struct ActionBinding {
  /// Fixed identifier from the set.
  std::string id;
  /// A composite's own name ("WASD") or a part's role ("up", "down", "left", "right").
  std::string name;
  /// The control path; for a composite, its kind ("Dpad", "2DVector").
  std::string path;
  /// Interactions, comma-separated ("Hold", "Hold(duration=0.6)").
  std::string interactions;
  /// Processors, comma-separated (none are implemented; kept as written).
  std::string processors;
  /// Control-scheme groups exactly as written, entries separated by ';'.
  std::string groups;
  /// Name of the bound action within its map.
  std::string action;
  /// The binding opens a composite; its parts follow it.
  bool opensComposite = false;
  /// The binding is one path of the composite before it.
  bool isCompositePart = false;

  /// The non-empty entries of `groups`.
  std::vector<std::string> GroupList() const;
  /// True when every field this mask sets matches `binding` (groups: any shared entry).
  bool MatchesAsMask(const ActionBinding& binding) const;
};

/// A device a control scheme needs.
struct DeviceRequirement {
  /// Device layout path ("<Keyboard>").
  std::string path;
  /// The scheme works without it.
  bool optional = false;
  /// It may stand in for the requirement before it.
  bool alternative = false;
};

/// A named set of devices; bindings join it through the binding group of the same name.
struct ControlScheme {
  /// Its name, as control-scheme accessors look it up.
  std::string name;
  /// The group that bindings list to belong to this scheme.
  std::string group;
  /// The devices it needs, in order.
  std::vector<DeviceRequirement> devices;
};

/// A device known to the input layer (connected, or made up by on-screen controls).
struct InputDeviceInfo {
  /// Unique for the run.
  int id = 0;
  /// "Keyboard", "Mouse", "Touchscreen", "Gamepad", "Joystick", …
  std::string layout;
  /// Human-readable name.
  std::string name;
  /// Created by an on-screen control rather than by hardware.
  bool isVirtual = false;
};

/// The devices the input layer knows now, in the order they appeared.
std::vector<InputDeviceInfo> InputDevices();

/// A named action of a map: its kind, expected control, bindings and notifications.
class Action : public Tracked {
 public:
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;
  ~Action() override;

  /// Its name within its map ("Move").
  const std::string& Name() const { return name_; }
  /// Its fixed identifier from the set.
  const std::string& Id() const { return id_; }
  /// "Map/Action".
  std::string FullName() const;
  /// How control changes become notifications.
  ActionKind Kind() const { return kind_; }
  /// The control type its bindings should yield: "Vector2", "Button", "Vector3", "Rotation", "Any".
  const std::string& ExpectedControl() const { return expectedControl_; }
  /// Whether enabling it picks up controls already held, rather than waiting for their next change.
  bool ChecksInitialState() const { return checksInitialState_; }
  /// The map it belongs to.
  ActionMap& Map() const { return *map_; }
  /// Its bindings, in the map's order (composites followed by their parts).
  std::vector<const ActionBinding*> Bindings() const;
  /// Its map is enabled.
  bool Enabled() const;
  /// Where it stands now: waiting, started (a hold running) or performed.
  ActionPhase Phase() const { return phase_; }
  /// The current value (zero while waiting).
  ActionValue Value() const { return value_; }
  /// The current value as a two-axis vector.
  Vec2 ReadVec2() const { return value_.AsVec2(); }

  /// Raised when an actuation begins.
  Event<const ActionSignal&> onStarted;
  /// Raised when the action happens (and, for a value, whenever it changes while it lasts).
  Event<const ActionSignal&> onPerformed;
  /// Raised when the actuation ends or the action is disabled while actuated.
  Event<const ActionSignal&> onCanceled;

 private:
  friend class ActionMap;
  friend class ActionSet;
  friend struct ActionEngine;
  Action() = default;
  ActionMap* map_ = nullptr;
  std::string name_, id_, expectedControl_;
  ActionKind kind_ = ActionKind::Value;
  bool checksInitialState_ = false;
  ActionPhase phase_ = ActionPhase::Waiting;
  ActionValue value_;
  struct Runtime;
  std::unique_ptr<Runtime> rt_;
};

/// A group of actions enabled and disabled together, with their bindings.
class ActionMap : public Tracked {
 public:
  ActionMap(const ActionMap&) = delete;
  ActionMap& operator=(const ActionMap&) = delete;
  ~ActionMap() override;

  /// Its name within the set ("Player").
  const std::string& Name() const { return name_; }
  /// Its fixed identifier from the set.
  const std::string& Id() const { return id_; }
  /// The set it belongs to.
  ActionSet& Set() const { return *set_; }
  /// Its actions in the set's order.
  std::vector<Action*> Actions() const;
  /// Its bindings in the set's order.
  const std::vector<ActionBinding>& Bindings() const { return bindings_; }
  /// An action by name or identifier; null (or `ActionSetError` when asked to throw) when absent.
  Action* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const;

  /// Starts listening to its controls; actions with an initial state check pick up held controls
  /// at the next input phase.
  void Enable();
  /// Stops listening; actions in progress are canceled.
  void Disable();
  /// It is listening.
  bool Enabled() const { return enabled_; }

 private:
  friend class ActionSet;
  friend class Action;
  friend struct ActionEngine;
  ActionMap() = default;
  ActionSet* set_ = nullptr;
  std::string name_, id_;
  std::vector<std::unique_ptr<Action>> actions_;
  std::vector<ActionBinding> bindings_;
  bool enabled_ = false;
  struct Runtime;
  std::unique_ptr<Runtime> rt_;
};

/// A whole action set read from JSON: maps, their actions and bindings, and control schemes.
class ActionSet {
 public:
  /// Parses a set; throws `ActionSetError` naming what is wrong (not JSON, an action outside a
  /// map, a binding to an unknown action, an unknown layout or control, …).
  static std::unique_ptr<ActionSet> FromJson(std::string_view text);
  ActionSet(const ActionSet&) = delete;
  ActionSet& operator=(const ActionSet&) = delete;
  ~ActionSet();

  /// The set's name, for messages.
  const std::string& Name() const { return name_; }
  /// Its maps, in order.
  std::vector<ActionMap*> Maps() const;
  /// A map by name or identifier; null (or `ActionSetError` when asked to throw) when absent.
  ActionMap* FindMap(std::string_view nameOrId, bool throwIfNotFound = false) const;
  /// An action by "Map/Action", by a bare name (first map that has it) or by identifier.
  Action* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const;
  /// The action belongs to this set.
  bool Contains(const Action* action) const;
  /// Every action of every map, in order.
  std::vector<Action*> AllActions() const;
  /// Every binding of every map, in order.
  std::vector<ActionBinding> Bindings() const;
  /// The first binding the mask matches: its index among its action's bindings, with the action;
  /// -1 and a null action when none matches.
  int FindBinding(const ActionBinding& mask, Action*& action) const;

  /// Enables or disables every map.
  void Enable();
  void Disable();
  /// Some map is enabled.
  bool Enabled() const;

  /// Its control schemes, in order.
  const std::vector<ControlScheme>& ControlSchemes() const { return schemes_; }
  /// Index of the scheme with this name, or -1. Every call is a lookup (counted, so callers can
  /// check that they cache the answer).
  int FindControlSchemeIndex(std::string_view name) const;
  /// Lookups by scheme name made so far.
  int SchemeLookups() const { return schemeLookups_; }

  /// Only bindings this mask matches take part; none set means all do.
  const std::optional<ActionBinding>& BindingMask() const { return bindingMask_; }
  void SetBindingMask(std::optional<ActionBinding> mask);
  /// Only controls of these devices take part; none set means every device does.
  const std::optional<std::vector<InputDeviceInfo>>& Devices() const { return devices_; }
  void SetDevices(std::optional<std::vector<InputDeviceInfo>> devices);

 private:
  struct Reading;  // the steps of FromJson
  friend class ActionMap;
  friend struct ActionEngine;
  ActionSet() = default;
  std::string name_;
  std::vector<std::unique_ptr<ActionMap>> maps_;
  std::vector<ControlScheme> schemes_;
  std::optional<ActionBinding> bindingMask_;
  std::optional<std::vector<InputDeviceInfo>> devices_;
  mutable int schemeLookups_ = 0;
  int revision_ = 0;  // bumped when the mask or device list changes, so maps re-resolve
};

/// Feeds values into one device control named by a path, as if that device produced them; the
/// device is made up for on-screen controls ("<Gamepad>/leftStick" gets an on-screen gamepad).
/// Releasing (or destroying) it puts the control back at rest.
class ScreenControl {
 public:
  ScreenControl() = default;
  ScreenControl(const ScreenControl&) = delete;
  ScreenControl& operator=(const ScreenControl&) = delete;
  ~ScreenControl();

  /// Sends a two-axis value to the control at `path` (a previous, different path is released
  /// first). Throws `ActionSetError` when the path names no single control of a known layout.
  void Send(std::string_view path, Vec2 value);
  /// Puts the control back at rest and gives up the made-up device when nothing else uses it.
  void Release();
  /// The path last sent to; empty when released.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int deviceId_ = 0;
};

/// Checks that `path` names exactly one control of a known layout that a `ScreenControl` can send
/// to; returns an empty text when it does, otherwise what is wrong.
std::string CheckScreenControlPath(std::string_view path);

/// The current value of the control a concrete path names on the first device that has it
/// ("<Gamepad>/leftStick"); zero when no device has it.
ActionValue ReadControl(std::string_view path);

}  // namespace br
