#include "app/autoplay.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/input/input_system.h"
#include "game/game_manager.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "play/ball_behaviour.h"
#include "play/collectible.h"
#include "play/player_behaviour.h"

namespace br {

namespace {
constexpr long long kPadFinger = 7;
constexpr long long kTapFinger = 8;
// Height of the finger on the touch pad: above the action button, which would take the press.
constexpr float kFingerY = -3.3f;
}  // namespace

struct AutoplaySystem::State {
  explicit State(uint64_t seed) : rng(seed) {}
  Rng rng;
  bool padDown = false;
  float aimError = 0;         // this approach's misjudgement, world units
  float reaction = 0;         // seconds before the player reacts to a new approach
  float aimAt = 0;            // world x of the brick this approach is meant for
  Ref<SceneObject> tracked;   // the ball being played
  bool trackedFalling = false;
  double idleSince = -1;      // unscaled time at which the balls came to rest
  double panelSince = -1;     // unscaled time at which a panel asked for a decision
  int tapStage = 0;           // 0 none, 1 pressed (release next frame)
  Vec2 tapAt;
};

AutoplaySystem::AutoplaySystem(uint64_t seed) : s_(std::make_unique<State>(seed)) {}
AutoplaySystem::~AutoplaySystem() = default;

void AutoplaySystem::SceneLoaded() {
  uint64_t seed = s_->rng.Next();
  s_ = std::make_unique<State>(seed);
}

namespace {

Vec2 ToScreen(Vec2 world) {
  Camera* cam = Camera::Main();
  return cam ? cam->WorldToScreen(world) : world;
}

// Where a ball moving in a straight line crosses height `y`, folding in the side walls.
std::optional<float> LandingX(Vec2 p, Vec2 v, float y, float halfWidth) {
  if (v.y >= -1e-3f) return std::nullopt;
  float t = (y - p.y) / v.y;
  if (t < 0) return std::nullopt;
  float x = p.x + v.x * t;
  float span = 2 * halfWidth;
  float u = std::fmod(x + halfWidth, 2 * span);
  if (u < 0) u += 2 * span;
  return (u <= span ? u : 2 * span - u) - halfWidth;
}

}  // namespace

// Reads the field after the frame's updates and queues the next frame's touches.
void AutoplaySystem::AfterFrameEnd(float) {
  State& s = *s_;
  InputSystem* input = InputSystem::Current();
  if (!input) return;
  if (s.tapStage == 1) {
    input->InjectPointer(kTapFinger, TouchPhase::Ended, s.tapAt);
    s.tapStage = 0;
    return;
  }
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  double now = Time::Unscaled();

  // Panels that wait for the player: pause a moment as a person would, then answer them.
  SceneObject* panel = nullptr;
  for (Ref<SceneObject>* p : {&gm->startAgain, &gm->HSPanel, &gm->gameOver, &gm->intro})
    if (*p && (*p)->IsActive()) {
      panel = p->Get();
      break;
    }
  if (panel) {
    if (s.padDown) {
      input->InjectPointer(kPadFinger, TouchPhase::Ended, ToScreen(gm->Paddle->transform.Position()));
      s.padDown = false;
      return;
    }
    if (s.panelSince < 0) s.panelSince = now;
    if (now - s.panelSince < 1.5) return;
    s.panelSince = -1;
    if (panel == gm->gameOver.Get() || panel == gm->HSPanel.Get()) {
      // Until the menus wire the new-game button, a new game is a fresh scene.
      LoadScene("GameScene");
    } else if (panel == gm->startAgain.Get()) {
      Time::SetScale(1);
      panel->SetActive(false);
    } else {
      panel->SetActive(false);
    }
    return;
  }
  s.panelSince = -1;
  if (!gm->Paddle) return;

  Camera* cam = Camera::Main();
  float halfWidth = cam ? cam->HalfExtents().x - 0.1f : 2.7f;
  Vec2 paddle = gm->Paddle->transform.Position();
  float paddleY = paddle.y + 0.22f;

  // Resting balls: lift the finger and tap the pad again to launch.
  if (!gm->IsPlaying) {
    if (s.idleSince < 0) s.idleSince = now;
    if (s.padDown && now - s.idleSince > 0.3) {
      input->InjectPointer(kPadFinger, TouchPhase::Ended, ToScreen(paddle));
      s.padDown = false;
      return;
    }
    if (!s.padDown && now - s.idleSince > 0.6 + s.rng.Value() * 0.4) {
      // Launch a little off centre so the first bounce is not the same every time.
      Vec2 at = ToScreen({paddle.x + s.rng.Range(-0.4f, 0.4f), kFingerY});
      input->InjectPointer(kPadFinger, TouchPhase::Began, at);
      s.padDown = true;
      s.idleSince = -1;
    }
    return;
  }
  s.idleSince = -1;

  // Pick the ball that will reach the paddle first.
  SceneObject* best = nullptr;
  float bestTime = 1e9f, bestX = paddle.x;
  for (SceneObject* ball : FindAllWithTag("Ball")) {
    Body* body = ball->Get<Body>();
    BallBehaviour* b = ball->Get<BallBehaviour>();
    if (!body || !b || !b->isInPlay) continue;
    Vec2 p = ball->transform.Position(), v = body->Velocity();
    auto x = LandingX(p, v, paddleY, halfWidth);
    float t = x ? (paddleY - p.y) / v.y : 1e6f + std::fabs(p.x - paddle.x);
    if (t < bestTime) {
      bestTime = t;
      best = ball;
      bestX = x ? *x : p.x;
    }
  }
  bool falling = best && bestTime < 1e5f;
  if (best != s.tracked.Get() || falling != s.trackedFalling) {
    // A new approach: misjudge it a little, and react a little late.
    s.tracked = best;
    s.trackedFalling = falling;
    s.aimError = s.rng.Range(-0.35f, 0.35f);
    s.reaction = s.rng.Range(0.05f, 0.2f);
    // Pick a brick to aim for this time: where the paddle meets the ball steers it sideways.
    auto bricks = FindAllWithTag("Bricks");
    s.aimAt = bricks.empty() ? 0 : bricks[s.rng.Range(0, static_cast<int>(bricks.size()))]->transform.Position().x;
  }
  s.reaction -= Time::UnscaledDelta();
  // Meeting the ball right of the paddle's centre sends it left, and the other way round.
  float steer = std::clamp((bestX - s.aimAt) * 0.22f, -0.42f, 0.42f);
  float target = bestX + (falling ? steer + s.aimError : 0);

  // A good bonus close to the paddle is worth a detour when the ball is far away; bombs are not.
  for (SceneObject* bonus : FindAllWithTag("Collectible")) {
    Collectible* c = bonus->Get<Collectible>();
    if (!c) continue;
    Vec2 p = bonus->transform.Position();
    if (p.y > paddleY + 2.2f || p.y < paddleY - 0.2f) continue;
    if (c->isBomb) {
      if (std::fabs(p.x - target) < 0.75f) target += (p.x < target ? 0.8f : -0.8f);
    } else if (bestTime > 1.4f) {
      target = p.x;
    }
  }
  if (s.reaction > 0 && s.padDown) return;
  target = std::clamp(target, -halfWidth, halfWidth);

  Vec2 at = ToScreen({target, kFingerY});
  input->InjectPointer(kPadFinger, s.padDown ? TouchPhase::Moved : TouchPhase::Began, at);
  s.padDown = true;
}

}  // namespace br
