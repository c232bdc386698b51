/*
 * Steers, holds and launches the duel's balls at the paddles, and turns fingers and keys into
 * paddle movement. Fingers are handled first in a frame, then the keyboard, and both end in the
 * same launch routine. The paddle's launch flag and the ball's in-play flag tie the halves
 * together: a sticky contact clears both, and the next launch sets them again. The manager
 * supplies the paddles and the list pairing balls with them, so without one the keys do nothing
 * and no ball is pushed.
 */
#include "two_player/paddles_mp.h"

#include <cmath>

#include "names/sounds.h"
#include "names/tags.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/input_actions.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "play/field_bounds.h"
#include "play/player_behaviour.h"
#include "two_player/ball_behaviour_mp.h"
#include "two_player/bricks_mp.h"
#include "two_player/game_manager_mp.h"

namespace br {

// ---- Paddle -------------------------------------------------------------------------------------

void Player1BehaviourMP::OnCreate() {
  animator = Get<Animator>();
}

// Leaves early for anything that isn't a ball, but a collectible has sounded and the object has
// been recorded by then. A ball is then either held or steered, never both in one contact.
void Player1BehaviourMP::OnContact(const Contact& c) {
  SceneObject& other = *c.other;
  if (other.HasTag(Tags::kCollectible)) Audio::Post(Sounds::kPlayGainBonus, &Object());
  selectedBall = &other;
  if (!other.HasTag(Tags::kBall)) return;
  BallBehaviourMP* ball = other.Get<BallBehaviourMP>();
  Body* body = other.Get<Body>();
  if (!ball || !body) return;
  GameManagerMP* gm = GameManagerMP::Instance.Get();
  // Shooting overrides stickiness: while the manager's flag is up, a sticky ball bounces like any
  // other. Clearing the paddle's flag as well as the ball's matters, since a launch is refused
  // while the paddle's is still set.
  if (ball->isSticky && !(gm && gm->isShooting)) {
    body->SetVelocity({0, 0});
    isPlaying = false;
    ball->isInPlay = false;
    return;
  }
  // A held ball must not be pushed by the paddle it rests on, and the first contact point is read
  // below, so an empty list has to stop here.
  if (!ball->isInPlay || c.points.empty()) return;
  float px = c.points.front().x;
  float cx = c.collider ? c.collider->Bounds().Center().x : transform().Position().x;
  thrust = body->Velocity().Length();
  // The sideways push grows with the distance from the middle and points to the side that was hit:
  // a contact 0.5 left of centre gives -100, one 0.25 right gives 50, and a dead-centre hit gives
  // none.
  float fx = 200 * std::fabs(cx - px);
  if (px < cx) fx = -fx;
  body->AddForce({fx, thrust});
}

// Does nothing on a paddle without a clamp. Call it after the sprite's size changes, or the clamp
// keeps its earlier fit.
void Player1BehaviourMP::ResizeBounds() {
  if (ClampToScreen* clamp = Get<ClampToScreen>()) clamp->FitToSprite();
}

void Player1BehaviourMP::StartMotor() {
  PaddleMotor(Object(), true);
}
void Player1BehaviourMP::StopMotor() {
  PaddleMotor(Object(), false);
}

// ---- Touch input --------------------------------------------------------------------------------

namespace {
// Fixed identifiers keep saved rebindings and logs pointing at the same entries.
constexpr std::string_view kDuelKeys = R"json({
  "name": "DuelKeys",
  "maps": [
    {
      "name": "Bottom", "id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c301",
      "actions": [
        {"name": "Move", "id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c302", "kind": "Value", "control": "Vector2", "checkInitialState": true},
        {"name": "Launch", "id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c303", "kind": "Button", "control": "Button"}
      ],
      "bindings": [
        {"id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c310", "action": "Move", "name": "Arrows", "composite": "2DVector"},
        {"id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c311", "action": "Move", "part": "left", "path": "<Keyboard>/leftArrow", "groups": ";Keyboard&Mouse"},
        {"id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c312", "action": "Move", "part": "right", "path": "<Keyboard>/rightArrow", "groups": ";Keyboard&Mouse"},
        {"id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c313", "action": "Launch", "path": "<Keyboard>/upArrow", "groups": ";Keyboard&Mouse"}
      ]
    },
    {
      "name": "Top", "id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c401",
      "actions": [
        {"name": "Move", "id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c402", "kind": "Value", "control": "Vector2", "checkInitialState": true},
        {"name": "Launch", "id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c403", "kind": "Button", "control": "Button"}
      ],
      "bindings": [
        {"id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c410", "action": "Move", "name": "AD", "composite": "2DVector"},
        {"id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c411", "action": "Move", "part": "left", "path": "<Keyboard>/a", "groups": ";Keyboard&Mouse"},
        {"id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c412", "action": "Move", "part": "right", "path": "<Keyboard>/d", "groups": ";Keyboard&Mouse"},
        {"id": "5e0c1d2a-7b1f-4c55-9d0e-2f6b8a41c413", "action": "Launch", "path": "<Keyboard>/w", "groups": ";Keyboard&Mouse"}
      ]
    }
  ],
  "schemes": [
    {"name": "Keyboard&Mouse", "group": "Keyboard&Mouse", "devices": [{"path": "<Keyboard>", "optional": false, "alternative": false}]}
  ]
})json";
}  // namespace

// The bindings are parsed once here, so the key maps exist before activation enables them.
TouchInputManager::TouchInputManager() : keys_(ActionSet::FromJson(kDuelKeys)) {}
// Defined here because the header only forward-declares the action set, and the owning pointer
// needs the full type to delete it.
TouchInputManager::~TouchInputManager() = default;

// Multi-touch tracking is always on in this engine: every finger reaches `Input::Touches()`.
void TouchInputManager::OnCreate() {}
void TouchInputManager::OnActivate() {
  keys_->Enable();
}
void TouchInputManager::OnDeactivate() {
  keys_->Disable();
}

// Each finger is matched by its id, so several can drive different paddles at once. A finger that
// lands off the paddles gets no binding, and its later moves and release find nothing to act on.
void TouchInputManager::OnFrame() {
  Camera* cam = Camera::Main();
  for (const Touch& t : Input::Touches()) {
    // With no main camera the screen position is used unconverted.
    Vec2 p = cam ? cam->ScreenToWorld(t.position) : t.position;
    int id = static_cast<int>(t.id);
    if (t.phase == TouchPhase::Began) {
      Collider* hit = ColliderAt(p);
      if (hit && hit->Object().HasTag(Tags::kPlayer)) {
        touches.push_back({id, &hit->Object()});
        LaunchBall(&hit->Object());
      }
    } else if (t.phase == TouchPhase::Ended) {
      for (auto it = touches.begin(); it != touches.end(); ++it)
        if (it->TouchId == id) {
          // Erasing invalidates the iterator, so the loop has to end right here.
          touches.erase(it);
          break;
        }
    } else if (t.phase == TouchPhase::Moved) {
      for (TouchStore& binding : touches)
        if (binding.TouchId == id) {
          // Only x follows the finger; the paddle keeps its own height, however far the finger
          // strays from it.
          if (binding.Player) binding.Player->transform.SetPosition({p.x, binding.Player->transform.Position().y});
          break;
        }
    }
  }
  KeyboardFrame();
}

void TouchInputManager::KeyboardFrame() {
  GameManagerMP* gm = GameManagerMP::Instance.Get();
  // While a menu is up the arrows and Up walk its controls: they are not play.
  if (!gm || Ui::KeysTaken()) return;
  // The paddle's end picks its key map, not its place in the list, so the order of the list
  // doesn't matter.
  for (const Ref<SceneObject>& paddle : gm->Paddles) {
    if (!paddle) continue;
    ActionMap* map = keys_->FindMap(GameManagerMP::IsTop(paddle.Get()) ? "Top" : "Bottom");
    if (!map) continue;
    Action* move = map->FindAction("Move");
    Action* launch = map->FindAction("Launch");
    // Real time, so the paddles follow the keys while the match stands still, as with touch.
    if (move) {
      float x = move->ReadVec2().x;
      // Scaling by the frame's time makes the speed independent of frame rate: at the default 7, a
      // held key moves the paddle 0.14 units in a 0.02-second frame.
      if (x != 0) paddle->transform.Translate({x * keySpeed * Time::UnscaledDelta(), 0});
    }
    if (launch && launch->Phase() == ActionPhase::Performed) LaunchBall(paddle.Get());
  }
}

void TouchInputManager::LaunchBall(SceneObject* player) {
  Player1BehaviourMP* paddle = player ? player->Get<Player1BehaviourMP>() : nullptr;
  GameManagerMP* gm = GameManagerMP::Instance.Get();
  // A second tap or key press while the flag is up stops here, so balls already in flight aren't
  // pushed again.
  if (!paddle || paddle->isPlaying) return;
  paddle->isPlaying = true;
  if (!gm) return;
  // Entries are copied out by owner, which leaves the other paddle's balls held.
  std::vector<BallStore> mine;
  for (const BallStore& b : gm->selectedBalls)
    if (b.Paddle.Get() == player) mine.push_back(b);
  float offset = 0;
  for (const BallStore& b : mine) {
    if (!b.Ball) continue;
    BallBehaviourMP* ball = b.Ball->Get<BallBehaviourMP>();
    if (!ball || ball->isInPlay) continue;
    if (Body* body = b.Ball->Get<Body>()) body->AddForce({offset, 200});
    ball->isInPlay = true;
    // Balls launched together get slightly different sideways forces, 0, 0.2 and 0.4 for three, so
    // they don't all leave on one path. Skipped balls don't use up a step.
    offset += 0.2f;
  }
}

}  // namespace br
