/*
 * Enters the play components in the engine's registry, each under a string name with the fields
 * and methods listed for it. RegisterPlay is the entry point and runs two helpers over the same
 * Registry, the field's objects first and the controls second. Components refer to one another by
 * those strings, so a name changed in one place has to change in the others too.
 */
#include "play/register.h"

#include "platform/schema.h"
#include "play/ball_behaviour.h"
#include "play/brick_properties.h"
#include "play/collectible.h"
#include "play/desktop_controls.h"
#include "play/field_bounds.h"
#include "play/player_behaviour.h"
#include "play/touch_controls.h"

namespace br {

namespace {

// The ball, the paddle and its shots, bricks, bonuses, the field's bounds (play/).
void AddPlay(Registry& r) {
  // ClampToScreen is added further down in this function. The requirement is a plain string, so
  // the compiler does not catch a misspelled or renamed component. "BallBehaviour" is such a
  // string as well: Takes names it for both ballPrefab fields below.
  r.Add<BallBehaviour>("BallBehaviour")
      .Field("maxVelocity", &BallBehaviour::maxVelocity)
      .Field("minVelocity", &BallBehaviour::minVelocity)
      .Field("player", &BallBehaviour::player)
      .Field("isSticky", &BallBehaviour::isSticky)
      .Field("isInPlay", &BallBehaviour::isInPlay)
      .Field("isSpiked", &BallBehaviour::isSpiked)
      .Field("damage", &BallBehaviour::damage).Range(0, 1000)
      .Field("isGhost", &BallBehaviour::isGhost)
      .Field("collision_sound", &BallBehaviour::collision_sound)
      .Requires("Body")
      .Requires("ClampToScreen");
  // The lean is a magnitude and LaunchLean picks the side, so its range starts at 0, which means
  // no lean. Against the launch's 200 upward, the default 100 tilts the force about 27 degrees
  // from vertical and the top value 400 about 63.
  r.Add<PlayerBehaviour>("PlayerBehaviour")
      .Field("ballPrefab", &PlayerBehaviour::ballPrefab).Takes({"a ball", {"BallBehaviour"}})
      .Field("wallLaunchLean", &PlayerBehaviour::wallLaunchLean).Range(0, 400)
      .Method("Shoot", &PlayerBehaviour::Shoot)
      .Method("StartMotor", &PlayerBehaviour::StartMotor)
      .Method("StopMotor", &PlayerBehaviour::StopMotor)
      .Method("ResizeBounds", &PlayerBehaviour::ResizeBounds);
  r.Add<Bullet>("Bullet").Requires("Body");
  // The lower bounds differ: hitpoints may be 0, maxDamage may not.
  r.Add<BrickProperties>("BrickProperties")
      .Field("maxDamage", &BrickProperties::maxDamage).Range(1, 1000000)
      .Field("hitpoints", &BrickProperties::hitpoints).Range(0, 1000000)
      .Field("explosion", &BrickProperties::explosion).Takes({"an explosion", {"Particles"}})
      .Field("isSticky", &BrickProperties::isSticky)
      .Field("isDouble", &BrickProperties::isDouble)
      .Field("isBomb", &BrickProperties::isBomb)
      .Field("isShrink", &BrickProperties::isShrink)
      .Field("isExpand", &BrickProperties::isExpand)
      .Field("isExit", &BrickProperties::isExit)
      .Field("isEntry", &BrickProperties::isEntry)
      .Field("dropGun", &BrickProperties::dropGun)
      .Field("dropLife", &BrickProperties::dropLife)
      .Field("dropBomb", &BrickProperties::dropBomb)
      .Field("dropSpike", &BrickProperties::dropSpike)
      .Field("dropGhost", &BrickProperties::dropGhost)
      .Field("dropRandom", &BrickProperties::dropRandom)
      .Field("ballPrefab", &BrickProperties::ballPrefab).Takes({"a ball", {"BallBehaviour"}})
      .Field("sprites", &BrickProperties::sprites)
      .Field("collectibles", &BrickProperties::collectibles)
      .Field("points", &BrickProperties::points).Range(0, 100000);
  r.Add<DroppedBrick>("DroppedBrick");
  r.Add<Collectible>("Collectible")
      .Field("isGun", &Collectible::isGun)
      .Field("isLife", &Collectible::isLife)
      .Field("isBomb", &Collectible::isBomb)
      .Field("isSpike", &Collectible::isSpike)
      .Field("isBolt", &Collectible::isBolt);
  r.Add<ClampToScreen>("ClampToScreen")
      .Field("mainCam", &ClampToScreen::mainCam)
      .Field("objectWidth", &ClampToScreen::objectWidth)
      .Field("objectHeight", &ClampToScreen::objectHeight);
  r.Add<WallBehaviour>("WallBehaviour");
  r.Add<CameraBehaviour>("CameraBehaviour");
  // Comes after the Add calls, so BrickProperties and DroppedBrick are already in the registry at
  // this point.
  AddBrickChecks(r);
}


// The touch pad and action button, and the keyboard and pad controls beside them (play/).
void AddControls(Registry& r) {
  // newPos, isMoving and m_PointerDownPos are not listed: the pointer handlers overwrite them
  // during play. obj states no required component, since OnFrame touches just its transform.
  r.Add<TouchpadBehaviour>("TouchpadBehaviour")
      .Field("obj", &TouchpadBehaviour::obj)
      .Field("speed", &TouchpadBehaviour::speed)
      .Requires("UiRect");
  r.Add<ActionButtonBehaviour>("ActionButtonBehaviour").Requires("UiRect");
  // Unlike the two touch components above, this one needs no UiRect.
  r.Add<DesktopControls>("DesktopControls").Field("deadZone", &DesktopControls::deadZone);
}

}  // namespace

void RegisterPlay(Registry& registry) {
  AddPlay(registry);
  AddControls(registry);
}

}  // namespace br
