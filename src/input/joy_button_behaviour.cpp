#include "input/joy_button_behaviour.h"

#include <cstdio>
#include <stdexcept>

#include "platform/log.h"
#include "platform/schema.h"

namespace br {

namespace {

void NeedEventData(const PointerEvent* eventData) {
  if (!eventData) throw std::invalid_argument("eventData");
}

// "(x.xx, y.yy)"; adding zero turns a negative zero into a plain one.
std::string Pair(Vec2 v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", v.x + 0.f, v.y + 0.f);
  return buf;
}

}  // namespace

void JoyButtonBehaviour::OnBegin() {
  if (auto* rect = Get<UiRect>()) m_StartPos = rect->AnchoredPosition();
}

void JoyButtonBehaviour::OnDeactivate() {
  // A knob hidden mid-drag must not leave its stick pushed.
  control_.Release();
}

Vec2 JoyButtonBehaviour::LocalPoint(const PointerEvent& e) const {
  // The nearest rectangle from the parent upward; the UI lives in screen space, so the press
  // camera plays no part in the conversion.
  SceneObject* parent = Object().ParentObject();
  UiRect* area = parent ? parent->FindInAncestors<UiRect>() : nullptr;
  return area ? area->ScreenToLocal(e.position) : e.position;
}

void JoyButtonBehaviour::OnPointerDown(const PointerEvent* eventData) {
  NeedEventData(eventData);
  m_PointerDownPos = LocalPoint(*eventData);
}

void JoyButtonBehaviour::OnPointerDrag(const PointerEvent* eventData) {
  NeedEventData(eventData);
  Vec2 position = LocalPoint(*eventData);
  newPos = position - m_PointerDownPos;
  control_.Send(m_ControlPath, newPos);
}

void JoyButtonBehaviour::OnPointerUp(const PointerEvent* eventData) {
  if (auto* rect = Get<UiRect>()) rect->SetAnchoredPosition(m_StartPos);
  control_.Send(m_ControlPath, Vec2{0, 0});
  NeedEventData(eventData);
  Log(" Delta:" + Pair(eventData->delta) + " Position:" + Pair(eventData->position));
}

void JoyButtonBehaviour::Validate(const std::function<void(std::string_view, std::string_view)>& fail) const {
  if (m_ControlPath.empty()) {
    fail("m_ControlPath", "the knob needs a control path to feed, like \"<Gamepad>/leftStick\"");
    return;
  }
  std::string why = CheckScreenControlPath(m_ControlPath);
  if (!why.empty()) fail("m_ControlPath", why);
}

}  // namespace br
