// Between the control store and the action maps: what an enabled map is told as controls change.
#pragma once

#include <vector>

#include "engine/input/actions/controls.h"
#include "platform/input_actions.h"

namespace br {

class ActionInputSystem;
struct ActionPick;

struct ActionEngine {
  /// Controls of a device changed (the indices include derived controls): re-evaluate the actions
  /// bound to them.
  static void ControlsChanged(ActionMap& map, const actions::Device& device, const std::vector<int>& affected);
  /// Once per input phase: hold timers that ran out, initial state checks that are due.
  static void Tick(ActionMap& map);
  /// The system the map was attached to is going away.
  static void Detached(ActionMap& map);
  /// Cancels what is in progress and stops listening.
  static void Disable(ActionMap& map);

 private:
  static void EnsureResolved(ActionMap& m);
  static ActionPick BindingValue(ActionMap& m, int binding);
  static ActionPick Best(ActionMap& m, int action);
  static bool Emit(Action& a, ActionPhase phase, const ActionPick& p);
  static void Drive(ActionMap& m, Action& a, const ActionPick& p);
};

}  // namespace br
