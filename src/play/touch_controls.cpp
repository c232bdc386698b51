/*
 * Turns presses and drags into paddle movement and ball launches. The pad's pointer handlers store
 * a target and a moving flag, and OnFrame glides `obj` toward that target at a limited speed. Pad
 * and action button share LaunchBalls, which returns early once the game is playing, so a press
 * made to steer launches nothing.
 */
#include "play/touch_controls.h"

#include <cmath>

#include "names/animator_params.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/time.h"
#include "play/ball_behaviour.h"
#include "play/game_rules.h"
#include "play/player_behaviour.h"

namespace br {

void LaunchBalls() {
  GameRules* game = GameRules::Instance.Get();
  if (!game || game->IsPlaying()) return;
  game->BallsLaunched();
  PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get();
  // With a lean of 100 and three resting balls the sideways forces are 100, 100.2 and 100.4. Balls
  // skipped in the loop do not use up a step.
  float x = paddle ? paddle->LaunchLean() : 0;
  for (SceneObject* ball : FindAllWithTag(Tags::kBall)) {
    BallBehaviour* b = ball->Get<BallBehaviour>();
    if (!b || b->isInPlay || ball->IsDestroying()) continue;
    if (Body* body = ball->Get<Body>()) body->AddForce({x, 200});
    b->isInPlay = true;
    x += 0.2f;
  }
}

namespace {
Vec2 ScreenToWorld(Vec2 screen) {
  Camera* cam = Camera::Main();
  return cam ? cam->ScreenToWorld(screen) : screen;
}
void SetMoving(bool moving) {
  PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get();
  if (paddle && paddle->animator) paddle->animator->SetBool(AnimatorParams::kMoving, moving);
}
}  // namespace

void TouchpadBehaviour::OnPointerDown(const PointerEvent& e) {
  m_PointerDownPos = ScreenToWorld({e.position.x, 0});
  newPos = {m_PointerDownPos.x, 0};
  isMoving = true;
  if (PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get()) paddle->StartMotor();
  LaunchBalls();
}

void TouchpadBehaviour::OnPointerDrag(const PointerEvent& e) {
  float wx = ScreenToWorld(e.position).x;
  // The value follows the finger's distance from world x 0, not how fast it moves: -2 and 2 both
  // give 70.
  Audio::SetParameter(SoundParameters::kMotorSpeed, std::fabs(wx) * 30 + 10);
  newPos = {wx, 0};
  isMoving = true;
  SetMoving(true);
}

void TouchpadBehaviour::OnPointerUp(const PointerEvent&) {
  isMoving = false;
  Audio::SetParameter(SoundParameters::kMotorSpeed, 10);
  SetMoving(false);
}

void TouchpadBehaviour::OnFrame() {
  if (!isMoving || !obj) return;
  Vec2 p = obj->transform.Position();
  Vec2 target{newPos.x, p.y};
  float step = speed * Time::Delta();
  Vec2 to = target - p;
  float distance = to.Length();
  // At speed 12 and a frame of 1/60 s the step is 0.2: a target 1 unit away is approached by 0.2,
  // one 0.1 away is reached exactly, with no overshoot.
  Vec2 next = (distance <= step && step >= 0) || distance == 0 ? target : p + to * (step / distance);
  obj->transform.SetPosition(next);
}

void ActionButtonBehaviour::OnPointerDown(const PointerEvent&) { LaunchBalls(); }

}  // namespace br
