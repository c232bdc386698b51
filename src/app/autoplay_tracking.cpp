/*
 * Turns ball positions and velocities into one approach for a finger to follow, and finds the
 * buttons and screen points it presses. FirstToArrive runs the coming balls through CrossingX and
 * keeps the earliest, then Tracking::Follow compares that with the approach it holds. Only
 * Tracking carries state between calls.
 */
#include "app/autoplay_tracking.h"

#include <cmath>

#include "platform/render.h"
#include "platform/ui.h"
#include "play/field_bounds.h"

namespace br::autoplay {

Vec2 ToScreen(Vec2 world) {
  Camera* cam = Camera::Main();
  return cam ? cam->WorldToScreen(world) : world;
}

bool Active(const Ref<SceneObject>& panel) {
  return panel && panel->IsActive();
}

SceneObject* ButtonFor(SceneObject* root, std::string_view method) {
  std::vector<Button*> buttons = root ? root->FindAllInDescendants<Button>() : FindAllComponents<Button>();
  for (Button* b : buttons)
    if (b->IsActive() && b->interactable && b->onClick.method == method) return &b->Object();
  return nullptr;
}

std::optional<float> CrossingX(Vec2 p, Vec2 v, float y, float halfWidth) {
  if (std::fabs(v.y) < 1e-3f) return std::nullopt;
  float t = (y - p.y) / v.y;
  if (t < 0) return std::nullopt;
  float x = p.x + v.x * t;
  float span = 2 * halfWidth;
  // Side walls mirror the path, so it repeats every two spans. With halfWidth 2.7 and x 3.7, u is
  // 6.4, past the 5.4 span, and folds to 4.4, giving 1.7: one unit back from the wall.
  float u = std::fmod(x + halfWidth, 2 * span);
  // fmod keeps the sign of its dividend, so paths past the left wall need shifting into range.
  if (u < 0) u += 2 * span;
  return (u <= span ? u : 2 * span - u) - halfWidth;
}

float PaddleHalfWidth(SceneObject& paddle) {
  auto* clamp = paddle.Get<ClampToScreen>();
  return clamp ? clamp->objectWidth : 0.6f;
}

float RandomBrickX(Rng& rng, float none) {
  std::vector<SceneObject*> bricks = FindAllWithTag("Bricks");
  return bricks.empty() ? none : bricks[rng.Range(0, static_cast<int>(bricks.size()))]->transform.Position().x;
}

Approach FirstToArrive(const std::vector<BallSighting>& balls, float meetY, float halfWidth, float restX) {
  Approach best;
  best.x = restX;
  for (const BallSighting& b : balls) {
    Vec2 p = b.position, v = b.velocity;
    auto x = b.coming ? CrossingX(p, v, meetY, halfWidth) : std::nullopt;
    // The 1e6 offset ranks these balls behind realistic arrival times, yet above the 1e5 limit in
    // Coming() and below the initial 1e9.
    float t = x ? (meetY - p.y) / v.y : 1e6f + b.farness;
    if (t < best.time) {
      best.time = t;
      best.ball = b.ball;
      best.x = x ? *x : p.x;
    }
  }
  return best;
}

void Tracking::Follow(const Approach& a, Rng& rng, const Temper& temper) {
  bool nowComing = a.Coming();
  // An unchanged approach keeps its draws; redrawing on every call would make the aim jitter and
  // restart the reaction countdown.
  if (a.ball == tracked.Get() && nowComing == coming) return;
  tracked = a.ball;
  coming = nowComing;
  aimError = rng.Range(-temper.aimSpread, temper.aimSpread);
  // Now and then a real blunder, so that balls are lost, games end and matches swing.
  if (rng.Value() < temper.blunderChance)
    aimError = (rng.Value() < 0.5f ? -1 : 1) * rng.Range(temper.blunderMin, temper.blunderMax);
  reaction = rng.Range(temper.reactionMin, temper.reactionMax);
  // A brick to aim for this time: where the paddle meets the ball steers it sideways.
  aimAt = RandomBrickX(rng, 0);
}

}  // namespace br::autoplay
