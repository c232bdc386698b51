/*
 * Turns test actions into events queued on the current input system, and runs frames where a
 * gesture needs its steps seen apart. World and widget presses are converted to a screen point and
 * end in PressAt, so they share its timing. Helpers that queue input without taking a scene leave
 * the next frame to the caller.
 */
#include "support/input_hooks.h"

#include <stdexcept>

#include "engine/input/input_system.h"
#include "engine/render/render_system.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace br::test {

namespace {
// Looked up on every call, since each fixture builds its own engine and a kept pointer could
// outlive it.
InputSystem& In() {
  InputSystem* s = InputSystem::Current();
  if (!s) throw std::logic_error("the test scene has no input system");
  return *s;
}
}  // namespace

Vec2 WorldToScreen(Vec2 world) {
  Camera* cam = Camera::Main();
  if (!cam) throw std::logic_error("the scene has no camera");
  return cam->WorldToScreen(world);
}

void InjectTouch(long long id, TouchPhase phase, Vec2 screen) {
  In().InjectPointer(id, phase, screen);
}

void PressAt(TestScene& scene, Vec2 screen, long long id) {
  In().InjectPointer(id, TouchPhase::Began, screen);
  // Without this frame, down and up would reach the same input phase.
  scene.Frames(1);
  In().InjectPointer(id, TouchPhase::Ended, screen);
  scene.Frames(1);
}

void PressAtWorld(TestScene& scene, Vec2 world, long long id) {
  PressAt(scene, WorldToScreen(world), id);
}

bool PressWidget(TestScene& scene, const std::string& path) {
  SceneObject* o = scene.Find(path);
  // A missing object and a missing rectangle both end as null here, and then no frame runs.
  UiRect* r = o ? o->Get<UiRect>() : nullptr;
  if (!r) return false;
  PressAt(scene, r->ScreenRect().Center());
  return true;
}

void Drag(TestScene& scene, Vec2 from, Vec2 to, int steps, long long id) {
  In().InjectPointer(id, TouchPhase::Began, from);
  scene.Frames(1);
  for (int i = 1; i <= steps; ++i) {
    // The cast keeps the division fractional: 4 steps give 0.25, 0.5, 0.75 and 1, where integer
    // division would give 0 until the last. The whole drag takes steps + 2 frames.
    In().InjectPointer(id, TouchPhase::Moved, from + (to - from) * (static_cast<float>(i) / steps));
    scene.Frames(1);
  }
  In().InjectPointer(id, TouchPhase::Ended, to);
  scene.Frames(1);
}

void TypeText(TestScene& scene, const std::string& utf8) {
  In().InjectText(utf8);
  scene.Frames(1);
}

void PressKey(TestScene& scene, const std::string& name) {
  In().InjectKey(name, true);
  scene.Frames(1);
  In().InjectKey(name, false);
  scene.Frames(1);
}

void SetKey(const std::string& name, bool down) {
  In().InjectKey(name, down);
}

void PlugPad(int device) {
  PadSample s;
  s.what = PadSample::What::Added;
  s.device = device;
  s.name = "test pad";
  In().Feed(s);
}

void SetPad(const std::string& control, float value, int device) {
  PadSample s;
  s.device = device;
  s.control = control;
  s.value = value;
  In().Feed(s);
}

// The release must name the same device as the press, so both calls pass it on.
void PressPad(TestScene& scene, const std::string& button, int device) {
  SetPad(button, 1, device);
  scene.Frames(1);
  SetPad(button, 0, device);
  scene.Frames(1);
}

void DrawOffscreen(int width, int height) {
  RenderSystem* rs = RenderSystem::Current();
  if (!rs) throw std::logic_error("the test scene has no drawing system");
  rs->SetOutputSize(width, height);
  rs->EnableOffscreen();
}

// A missing render system gives false here, while DrawOffscreen throws.
bool Screenshot(const std::string& path) {
  RenderSystem* rs = RenderSystem::Current();
  return rs && rs->SaveScreenshot(path);
}

}  // namespace br::test
