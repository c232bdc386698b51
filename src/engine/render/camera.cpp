// The camera: the view of the world, and the conversions between world and screen points.
#include "engine/render/render_system.h"
#include "platform/render.h"


namespace br {

namespace {
// Falls back to 1080 x 1920 when no render system is current, so the conversions below still have
// a size to work with.
Vec2 ViewSizeNow() {
  if (RenderSystem* rs = RenderSystem::Current()) return rs->ViewSize();
  return {1080, 1920};
}
}  // namespace

// A tagged camera wins over an earlier untagged one; null when there are no cameras.
Camera* Camera::Main() {
  Camera* first = nullptr;
  for (Camera* c : FindAllComponents<Camera>()) {
    if (c->Object().HasTag("MainCamera")) return c;
    if (!first) first = c;
  }
  return first;
}

float Camera::PixelsPerUnit() const {
  // The view is 2 * halfHeight units tall, so halfHeight must not be zero: 1920 pixels at 5 gives
  // 192.
  return ViewSizeNow().y / (2 * halfHeight);
}
Vec2 Camera::ScreenSize() const {
  return ViewSizeNow();
}

Vec2 Camera::WorldToScreen(Vec2 world) const {
  Vec2 size = ViewSizeNow();
  float ppu = size.y / (2 * halfHeight);
  Vec2 d = world - Object().transform.Position();
  // One scale serves both axes and y is not flipped; the camera's position lands mid-screen.
  return {d.x * ppu + size.x * 0.5f, d.y * ppu + size.y * 0.5f};
}

Vec2 Camera::ScreenToWorld(Vec2 screen) const {
  Vec2 size = ViewSizeNow();
  float ppu = size.y / (2 * halfHeight);
  // Inverts WorldToScreen, so change both together.
  return Object().transform.Position() + Vec2((screen.x - size.x * 0.5f) / ppu, (screen.y - size.y * 0.5f) / ppu);
}

Rect Camera::WorldRect() const {
  Vec2 c = Object().transform.Position(), h = HalfExtents();
  return {c - h, c + h};
}

}  // namespace br
