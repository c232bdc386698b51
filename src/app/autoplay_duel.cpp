// The built-in player's duel: one finger for each end, each landing on its paddle (which launches
// that paddle's balls) and sliding it under the balls coming its way, each a little imperfect so
// that either side wins. It presses Restart on the game-over card, looks once a run at the pause
// menu, the options and the credits, and goes back to the opening menu when it came from there.
#include <algorithm>
#include <cmath>

#include "app/autoplay.h"
#include "app/autoplay_tracking.h"
#include "engine/input/input_system.h"
#include "names/tags.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/report.h"
#include "platform/ui.h"
#include "two_player/ball_behaviour_mp.h"
#include "two_player/game_manager_mp.h"
#include "two_player/menu_script_mp.h"
#include "two_player/paddles_mp.h"

namespace br {

namespace {
constexpr long long kDuelFinger[2] = {31, 32};
// How fast a finger slides, world units per second: a ball far off can be missed.
constexpr float kFingerSpeed = 7.5f;

using autoplay::Active;
using autoplay::ButtonFor;
using autoplay::ToScreen;

// Each end of the duel: as sharp as the single player, but looking away twice as often, so that
// balls are lost and matches swing.
constexpr autoplay::Temper kTemper{0.25f, 0.06f, 0.22f, 0.06f, 0.3f, 0.7f};
// A duel paddle gives a ball 4 units a second of sideways speed for each unit it meets it off
// centre (its push of 200 over one 0.02 s physics step).
constexpr float kPaddlePush = 4;
}  // namespace

struct AutoplaySystem::DuelState {
  struct Side {
    bool down = false;
    Vec2 screen;            // where the finger is
    double heldSince = -1;  // unscaled time at which this side's balls came to rest
    autoplay::Tracking follow;
  };
  Side side[2];
  double panelSince = -1;
  double playingSince = -1;
  bool pausedThisMatch = false;
  bool endCounted = false;
};

void AutoplaySystem::DuelReset() {
  duel_ = std::make_shared<DuelState>();
}

void AutoplaySystem::DuelLiftFingers() {
  InputSystem* input = InputSystem::Current();
  for (int i = 0; i < 2; ++i) {
    DuelState::Side& side = duel_->side[i];
    if (!side.down) continue;
    input->InjectPointer(kDuelFinger[i], TouchPhase::Ended, side.screen);
    side.down = false;
  }
}

// Panels that wait for a decision, answered with their own buttons. True while one is up.
bool AutoplaySystem::DuelPanels(GameManagerMP& gm) {
  DuelState& d = *duel_;
  MenuScriptMP* menu = MenuScriptMP::Instance.Get();
  bool over = Active(gm.gameOver);
  bool paused = menu && Active(menu->uiPanel);
  bool options = menu && Active(menu->optionsPanel);
  bool credits = menu && Active(menu->credits);
  bool intro = menu && Active(menu->intro);
  // A duel loaded while time stood still (from a paused menu) waits for Continue.
  bool still = Time::Scale() == 0 && !over;
  double now = Time::Unscaled();
  if (over && !d.endCounted) {
    d.endCounted = true;
    ++duelMatches_;
    std::string scores;
    for (const PlayerStore& r : gm.currentLives)
      if (r.Player) scores += " " + r.Player->Name() + " " + std::to_string(r.Score);
    Log("autoplay: match " + std::to_string(duelMatches_) + " over after " +
        std::to_string(static_cast<int>(now - d.playingSince)) + " s:" + scores);
  }
  PanelsUp(over || paused || options || credits || intro || still);
  if (!(over || paused || options || credits || intro || still)) return false;
  if (d.side[0].down || d.side[1].down) {
    DuelLiftFingers();
    return true;
  }
  if (d.panelSince < 0) d.panelSince = now;
  if (now - d.panelSince < 1.5) return true;
  d.panelSince = now;
  if (intro) {
    // The how-to card lies over everything else (it opens by itself before a first match).
    Tap(ButtonFor(menu->intro.Get(), "CloseIntroPanel"));
  } else if (over) {
    // Back to the opening menu once, when the run came through it; otherwise play on.
    bool leave = cameFromMenu_ && !leftDuel_ && duelMatches_ >= 1;
    if (leave) leftDuel_ = true;
    Tap(ButtonFor(gm.gameOver.Get(), leave ? "MainMenu" : "Restart"));
  } else if (options) {
    Tap(ButtonFor(menu->optionsPanel.Get(), "SaveOptions"));
    visitedDuelOptions_ = true;
  } else if (credits) {
    Tap(ButtonFor(menu->credits.Get(), "CloseCreditPanel"));
    visitedDuelCredits_ = true;
  } else if (paused && !visitedDuelOptions_) {
    Tap(ButtonFor(menu->uiPanel.Get(), "OpenOptions"));
  } else if (paused && !visitedDuelCredits_) {
    Tap(ButtonFor(menu->uiPanel.Get(), "OpenCreditPanel"));
  } else if (paused) {
    Tap(ButtonFor(menu->uiPanel.Get(), "Continue"));
  } else if (still) {
    Tap(ButtonFor(nullptr, "OpenMenu"));
  }
  return true;
}

void AutoplaySystem::DuelFrame(GameManagerMP& gm) {
  DuelState& d = *duel_;
  InputSystem* input = InputSystem::Current();
  if (DuelPanels(gm)) return;
  d.panelSince = -1;
  if (d.endCounted) {
    d.endCounted = false;
    d.playingSince = -1;
    d.pausedThisMatch = false;
  }
  double now = Time::Unscaled();
  float dt = Time::UnscaledDelta();
  if (d.playingSince < 0) d.playingSince = now;

  // Once a match, after a while, one of the players looks at the pause menu.
  if (!d.pausedThisMatch && now - d.playingSince > 25) {
    d.pausedThisMatch = true;
    std::vector<Button*> pauses;
    for (Button* b : FindAllComponents<Button>())
      if (b->IsActive() && (b->onClick.method == "OpenMenu" || b->onClick.method == "OpenMenuTop")) pauses.push_back(b);
    if (!pauses.empty() && Tap(&pauses[s_rng().Range(0, static_cast<int>(pauses.size()))]->Object())) return;
  }

  Camera* cam = Camera::Main();
  float halfWidth = cam ? cam->HalfExtents().x - 0.1f : 2.7f;
  for (int i = 0; i < 2 && i < static_cast<int>(gm.Paddles.size()); ++i) {
    SceneObject* paddle = gm.Paddles[i].Get();
    Player1BehaviourMP* pb = paddle ? paddle->Get<Player1BehaviourMP>() : nullptr;
    if (!pb) continue;
    DuelState::Side& side = d.side[i];
    bool top = GameManagerMP::IsTop(paddle);
    Vec2 at = paddle->transform.Position();
    long long finger = kDuelFinger[i];

    // Balls held on the paddle: lift the finger, and a moment later land it on the paddle.
    if (!pb->isPlaying) {
      if (side.heldSince < 0) side.heldSince = now;
      if (side.down) {
        input->InjectPointer(finger, TouchPhase::Ended, side.screen);
        side.down = false;
        continue;
      }
      if (now - side.heldSince > 0.5 + s_rng().Value() * 0.6) {
        side.screen = ToScreen(at);
        input->InjectPointer(finger, TouchPhase::Began, side.screen);
        side.down = true;
        side.heldSince = -1;
      }
      continue;
    }
    side.heldSince = -1;
    if (!side.down) {
      // In play without a finger (the keyboard launched, or a touch was lost): put one down.
      side.screen = ToScreen(at);
      input->InjectPointer(finger, TouchPhase::Began, side.screen);
      side.down = true;
      continue;
    }

    // The ball that reaches this end first, whoever owns it.
    float meetY = top ? at.y - 0.22f : at.y + 0.22f;
    std::vector<autoplay::BallSighting> balls;
    for (const BallStore& b : gm.selectedBalls) {
      SceneObject* ball = b.Ball.Get();
      Body* body = ball ? ball->Get<Body>() : nullptr;
      BallBehaviourMP* bb = ball ? ball->Get<BallBehaviourMP>() : nullptr;
      if (!body || !bb || !bb->isInPlay) continue;
      Vec2 p = ball->transform.Position(), v = body->Velocity();
      balls.push_back({ball, p, v, top ? v.y > 0 : v.y < 0, std::fabs(p.y - meetY)});
    }
    autoplay::Approach next = autoplay::FirstToArrive(balls, meetY, halfWidth, at.x);
    float bestTime = next.time, bestX = next.x;
    bool coming = next.Coming();
    side.follow.Follow(next, s_rng(), kTemper);
    side.follow.reaction -= dt;
    if (side.follow.reaction > 0) continue;
    // Meeting the ball right of the paddle's centre sends it right; aim it at a brick.
    float paddleHalf = autoplay::PaddleHalfWidth(*paddle);
    float target = autoplay::PaddleTarget(next, meetY, side.follow, paddleHalf, kPaddlePush, halfWidth);
    float within = autoplay::kAimWithin * paddleHalf;
    float reach = halfWidth + 0.1f - paddleHalf;
    if (std::fabs(target) > reach) target = 2 * bestX - target;
    // A bomb on its way to this paddle is dodged when there is time.
    for (SceneObject* bomb : FindAllWithTag(Tags::kCollectible)) {
      Vec2 p = bomb->transform.Position();
      float ahead = top ? meetY - p.y : p.y - meetY;
      if (ahead < -0.2f || ahead > 1.8f) continue;
      if (std::fabs(p.x - target) < 0.8f && (!coming || bestTime > 0.8f)) target += p.x < target ? 0.9f : -0.9f;
      if (coming && bestTime < 1.2f) target = std::clamp(target, bestX - within, bestX + within);
    }
    target = std::clamp(target, -halfWidth, halfWidth);
    float x = at.x + std::clamp(target - at.x, -kFingerSpeed * dt, kFingerSpeed * dt);
    side.screen = ToScreen({x, at.y});
    input->InjectPointer(finger, TouchPhase::Moved, side.screen);
  }
}

}  // namespace br
