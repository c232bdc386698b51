// The paddle by keyboard and gamepad, beside the touch controls: the "Player" map's Move (the
// arrows, A and D, the left stick) and the pad's cross glide the paddle at the touch pad's speed
// with the same motor and sound; Space, Up (or W) and the pad's south button launch as the action
// button does. Keys that a menu has taken (a panel is open) do not move the paddle.
#pragma once

#include <memory>

#include "platform/input_actions.h"
#include "platform/scene.h"

namespace br {

class Registry;
class TouchpadBehaviour;

class DesktopControls : public Behaviour {
 public:
  /// How far a stick must lean before the paddle moves (a fraction of its travel).
  float deadZone = 0.25f;

  void OnCreate() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnBegin() override;
  void OnFrame() override;

 private:
  /// The horizontal push of the keys and sticks now, -1 to 1; 0 while a menu has the keys.
  float Push() const;
  void OnLaunch(const ActionSignal& signal);
  void SetGliding(bool on);

  TouchpadBehaviour* pad_ = nullptr;
  bool gliding_ = false;
  // Launch is an action of its own, so that a tap shorter than a frame still counts.
  std::unique_ptr<ActionSet> actions_;
};


}  // namespace br
