// The play field's edges: `ClampToScreen` keeps balls and the paddle inside the camera's view,
// `WallBehaviour` nudges nearly perpendicular rebounds upward so no ball bounces flat forever,
// `CameraBehaviour` marks the game camera.
#pragma once

#include "platform/scene.h"

namespace br {

class Camera;

class ClampToScreen : public Behaviour {
 public:
  /// The camera whose view bounds the object (the creator of a ball sets it).
  Ref<Camera> mainCam;
  /// World x and y of the view's top-right corner, taken before the first frame.
  Vec2 screenBounds;
  /// Half the sprite's width and height.
  float objectWidth = 0;
  float objectHeight = 0;

  void OnBegin() override;
  void OnFrameEnd() override;
  /// Takes `objectWidth` and `objectHeight` from the sprite's current bounds on this object; without
  /// a sprite they stay as they are. A paddle calls it when it is resized.
  void FitToSprite();
};

class WallBehaviour : public Behaviour {
 public:
  void OnContact(const Contact& c) override;
  /// Degrees between the wall's outward normal and the rebound velocity (0 when either is zero).
  static float ReboundAngle(Vec2 normalIntoWall, Vec2 velocity);
};

class CameraBehaviour : public Behaviour {};

}  // namespace br
