// The on-screen drag knob: dragging it feeds the offset from the press point into an input control
// path, as if a stick produced it; letting go puts the knob back and the value to rest.
#pragma once

#include <string>

#include "platform/input_actions.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace br {

class Registry;

class JoyButtonBehaviour : public Behaviour, public PointerHandler {
 public:
  /// The control path that receives the value ("<Gamepad>/leftStick").
  std::string m_ControlPath;

  void OnBegin() override;
  void OnDeactivate() override;
  void OnPointerDown(const PointerEvent& e) override { OnPointerDown(&e); }
  void OnPointerDrag(const PointerEvent& e) override { OnPointerDrag(&e); }
  void OnPointerUp(const PointerEvent& e) override { OnPointerUp(&e); }
  /// The same notifications with their data possibly missing: a missing one throws
  /// `std::invalid_argument` naming "eventData" (a release still lets go of the value first).
  void OnPointerDown(const PointerEvent* eventData);
  void OnPointerDrag(const PointerEvent* eventData);
  void OnPointerUp(const PointerEvent* eventData);
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;

  /// The press point in the enclosing rectangle's local units.
  Vec2 PointerDownPos() const { return m_PointerDownPos; }
  /// The last value sent.
  Vec2 NewPos() const { return newPos; }
  /// Where the knob sat when the scene started.
  Vec2 StartPos() const { return m_StartPos; }

 private:
  Vec2 LocalPoint(const PointerEvent& e) const;

  Vec2 m_PointerDownPos;
  Vec2 newPos;
  Vec2 m_StartPos;
  ScreenControl control_;
};

}  // namespace br
