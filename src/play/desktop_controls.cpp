#include "play/desktop_controls.h"

#include <algorithm>
#include <cmath>

#include "names/animator_params.h"
#include "names/pref_keys.h"
#include "names/sounds.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/input_actions.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/schema.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "play/field_bounds.h"
#include "play/player_behaviour.h"
#include "play/touch_controls.h"

namespace br {

namespace {
// Space, Up (W beside it, as in the movement keys) and the pad's south button.
constexpr std::string_view kActions = R"json({
  "name": "DesktopControls",
  "maps": [
    {
      "name": "Play", "id": "desktop-play",
      "actions": [{"name": "Launch", "id": "desktop-launch", "kind": "Button", "control": "Button"}],
      "bindings": [
        {"id": "desktop-launch-space", "action": "Launch", "path": "<Keyboard>/space"},
        {"id": "desktop-launch-up", "action": "Launch", "path": "<Keyboard>/upArrow"},
        {"id": "desktop-launch-w", "action": "Launch", "path": "<Keyboard>/w"},
        {"id": "desktop-launch-south", "action": "Launch", "path": "<Gamepad>/buttonSouth"}
      ]
    }
  ]
})json";
}  // namespace

void DesktopControls::OnCreate() {
  actions_ = ActionSet::FromJson(kActions);
  actions_->FindAction("Play/Launch", true)->onPerformed.Subscribe(this, &DesktopControls::OnLaunch);
}

void DesktopControls::OnActivate() {
  actions_->Enable();
}

void DesktopControls::OnDeactivate() {
  actions_->Disable();
}

void DesktopControls::OnBegin() {
  pad_ = Get<TouchpadBehaviour>();
}

float DesktopControls::Push() const {
  PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get();
  if (!paddle) return 0;
  // Move carries the arrows, A and D and the left stick; Navigate adds the pad's cross.
  float x = paddle->controls.Player().Move().ReadVec2().x;
  if (std::fabs(x) < deadZone) x = paddle->controls.UI().Navigate().ReadVec2().x;
  // Asked last: whether a menu has the keys is a search of the open panel, and most frames
  // nothing pushes.
  if (std::fabs(x) < deadZone || Ui::KeysTaken()) return 0;
  return std::fmax(-1.f, std::fmin(1.f, x));
}

void DesktopControls::OnLaunch(const ActionSignal&) {
  // Space on a focused menu button is the menu's, not a launch.
  if (!Ui::KeysTaken()) LaunchBalls();
}

void DesktopControls::SetGliding(bool& state, bool on) {
  if (state == on) return;
  state = on;
  PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get();
  if (on && paddle) paddle->StartMotor();
  if (!on) Audio::SetParameter(SoundParameters::kMotorSpeed, 10);
  if (paddle && paddle->animator) paddle->animator->SetBool(AnimatorParams::kMoving, on);
}

void DesktopControls::FollowMouse() {
  PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get();
  if (!pad_ || !paddle) return;
  // Dragging, the mouse is one finger on the pad, as it always was.
  if (Prefs::GetInt(PrefKeys::kMouseMode) != 0) {
    if (following_) pad_->isMoving = false;
    SetGliding(following_, false);
    return;
  }
  // A click on the field that no control takes launches; one on the pad is the pad's own (its
  // press launches and its drag steers, as a finger's).
  if (const Touch* m = Input::FindTouch(kMouseTouch); m && m->phase == TouchPhase::Began) {
    SetGliding(following_, false);
    if (!Ui::HitTest(m->position)) LaunchBalls();
  }
  float x = paddle->Object().transform.Position().x;
  Vec2 at;
  if (Input::MouseHovered(at)) {
    // The pointer's x is the target, as a finger's on the pad: the paddle glides there at the
    // pad's speed and its screen clamp keeps it inside the field.
    Camera* cam = Camera::Main();
    float wx = cam ? cam->ScreenToWorld(at).x : at.x;
    // Only as far as the paddle can go: a pointer past the field's edge (over the bars beside a
    // full-screen picture) brings the paddle to the wall, where the glide ends.
    if (auto* clamp = paddle->Get<ClampToScreen>(); clamp && clamp->screenBounds.x > clamp->objectWidth)
      wx = std::clamp(wx, clamp->objectWidth - clamp->screenBounds.x, clamp->screenBounds.x - clamp->objectWidth);
    pad_->newPos = {wx, 0};
    pad_->isMoving = true;
    SetGliding(following_, true);
    Audio::SetParameter(SoundParameters::kMotorSpeed, std::fabs(wx) * 30 + 10);
  } else if (following_ && (x == pad_->newPos.x || x == followedX_)) {
    // There, or held where it is (a pause): the glide ends as a lifted finger's does.
    pad_->isMoving = false;
    SetGliding(following_, false);
  }
  followedX_ = x;
}

void DesktopControls::OnFrame() {
  FollowMouse();
  float push = Push();
  PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get();
  if (push != 0 && following_) {
    // The keys take over from the pointer: the last thing the player touched steers.
    pad_->isMoving = false;
    SetGliding(following_, false);
  }
  SetGliding(gliding_, push != 0 && paddle);
  if (!gliding_ || !paddle) return;
  // The touch pad's top speed, scaled by how far a stick leans (keys lean all the way).
  float speed = pad_ ? pad_->speed : 12.f;
  SceneObject& o = paddle->Object();
  Vec2 p = o.transform.Position();
  o.transform.SetPosition({p.x + push * speed * Time::Delta(), p.y});
  // The motor's pitch follows the paddle as it follows a finger.
  Audio::SetParameter(SoundParameters::kMotorSpeed, std::fabs(o.transform.Position().x) * 30 + 10);
}

}  // namespace br
