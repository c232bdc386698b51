// The paddle by keyboard, gamepad and mouse, beside the touch controls: the "Player" map's Move (the
// arrows, A and D, the left stick) and the pad's cross glide the paddle at the touch pad's speed
// with the same motor and sound; Space, Up (or W) and the pad's south button launch as the action
// button does. Keys that a menu has taken (a panel is open) do not move the paddle. The mouse,
// unless the player chose to drag it as a finger, steers with no button held: the paddle follows
// the pointer's x and a click on the field launches.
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
  /// Starts or ends a glide (`state`: the keys' or the mouse's): the motor, its sound, the
  /// paddle's "Moving".
  void SetGliding(bool& state, bool on);
  /// The mouse on a desktop, unless the player chose to drag it ("MouseMode" 1): the paddle
  /// follows the pointer's x with no button held, and a click on the field launches.
  void FollowMouse();

  TouchpadBehaviour* pad_ = nullptr;
  bool gliding_ = false;
  bool following_ = false;  // gliding after the pointer
  float followedX_ = 0;     // the paddle's x when the last frame's follow was done
  // Launch is an action of its own, so that a tap shorter than a frame still counts.
  std::unique_ptr<ActionSet> actions_;
};


}  // namespace br
