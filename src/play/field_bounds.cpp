/*
 * Holds an object's sprite inside the camera's view and pushes up balls that rebound almost
 * straight off a wall. OnBegin takes the view's corner and FitToSprite the half extents;
 * OnFrameEnd uses both, so after a resize FitToSprite has to run again.
 */
#include "play/field_bounds.h"

#include <algorithm>
#include <cmath>

#include "platform/physics.h"
#include "platform/render.h"

namespace br {

void ClampToScreen::OnBegin() {
  // A ball whose creator forgot the camera is still kept on screen by the main one.
  Camera* cam = mainCam ? mainCam.Get() : Camera::Main();
  if (cam) screenBounds = cam->ScreenToWorld(cam->ScreenSize());
  FitToSprite();
}

void ClampToScreen::FitToSprite() {
  SpriteView* sprite = Get<SpriteView>();
  if (!sprite) return;
  Vec2 size = sprite->Bounds().Size();
  objectWidth = size.x / 2;
  objectHeight = size.y / 2;
}

void ClampToScreen::OnFrameEnd() {
  Vec2 p = transform().Position();
  float x = p.x, y = p.y;
  // The lower limit mirrors the upper one, which fits a view centred on the world origin: with
  // screenBounds.x 9 and objectWidth 1, x stays within -8 to 8.
  if (x < objectWidth - screenBounds.x) x = objectWidth - screenBounds.x;
  else if (x > screenBounds.x - objectWidth) x = screenBounds.x - objectWidth;
  if (y < objectHeight - screenBounds.y) y = objectHeight - screenBounds.y;
  else if (y > screenBounds.y - objectHeight) y = screenBounds.y - objectHeight;
  if (x != p.x || y != p.y) transform().SetPosition({x, y});
}

float WallBehaviour::ReboundAngle(Vec2 n, Vec2 v) {
  double denom = std::sqrt(static_cast<double>(n.LengthSquared()) * v.LengthSquared());
  if (denom < 1e-15) return 0;
  // Rounding can carry the quotient just past 1, where acos would give NaN.
  double cosine = std::clamp(Vec2::Dot(-n, v) / denom, -1.0, 1.0);
  return static_cast<float>(std::acos(cosine) * 57.29578);
}

void WallBehaviour::OnContact(const Contact& c) {
  if (ReboundAngle(c.normal, c.otherVelocity) >= 10) return;
  if (Body* body = c.otherCollider ? c.otherCollider->AttachedBody() : c.other->Get<Body>()) body->AddForce({0, 100});
}

}  // namespace br
