#include "app/autoplay_tracking.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/ui_system.h"
#include "game/level.h"
#include "hazards/ocean.h"
#include "names/object_names.h"
#include "names/tags.h"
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

SceneObject* Reachable(SceneObject* object) {
  UiRect* rect = object ? object->Get<UiRect>() : nullptr;
  UiSystem* ui = UiSystem::Current();
  if (!rect || !ui) return nullptr;
  // A finger lands on what is on top: a button under another card is no button to press.
  UiRect* reached = ui->PressTarget(rect->ScreenRect().Center());
  return reached && &reached->Object() == object ? object : nullptr;
}

SceneObject* ButtonFor(SceneObject* root, std::string_view method) {
  std::vector<Button*> buttons = root ? root->FindAllInDescendants<Button>() : FindAllComponents<Button>();
  for (Button* b : buttons)
    if (b->IsActive() && b->interactable && b->onClick.method == method && Reachable(&b->Object()))
      return &b->Object();
  return nullptr;
}

std::optional<Crossing> CrossingAt(Vec2 p, Vec2 v, float y, float halfWidth) {
  if (std::fabs(v.y) < 1e-3f) return std::nullopt;
  float t = (y - p.y) / v.y;
  if (t < 0) return std::nullopt;
  float x = p.x + v.x * t;
  float span = 2 * halfWidth;
  float u = std::fmod(x + halfWidth, 2 * span);
  if (u < 0) u += 2 * span;
  // Unfolded, the path runs straight; every other span is a mirror image, where it moves back.
  bool mirrored = u > span;
  return Crossing{(mirrored ? 2 * span - u : u) - halfWidth, mirrored ? -v.x : v.x};
}

float PaddleHalfWidth(SceneObject& paddle) {
  auto* clamp = paddle.Get<ClampToScreen>();
  return clamp ? clamp->objectWidth : 0.6f;
}

float RandomBrickX(Rng& rng, float none) {
  std::vector<SceneObject*> bricks = FindAllWithTag(Tags::kBricks);
  return bricks.empty() ? none : bricks[rng.Range(0, static_cast<int>(bricks.size()))]->transform.Position().x;
}

namespace {
// How far outside a cog's centre to aim (world units; its radius is 0.33, the ball's 0.1).
constexpr float kCogOuterSide = 0.25f;

// On a raft level whose cat is still afloat, the cog whose hits move the raft towards its landing.
SceneObject* CogTowardsLanding() {
  std::vector<RescueCatPlatform*> landings = FindAllComponents<RescueCatPlatform>();
  if (landings.empty()) return nullptr;
  for (OceanCogs* cog : FindAllComponents<OceanCogs>()) {
    SceneObject* raft = cog->catPlatform.Get();
    if (!raft) continue;
    Level* level = cog->Object().FindInAncestors<Level>();
    if (level && level->catSaved) return nullptr;
    float way = landings.front()->transform().Position().x - raft->transform.Position().x;
    const std::string& name = cog->Object().Name();
    bool left = name.find(NameParts::kLeft) != std::string::npos, right = name.find(NameParts::kRight) != std::string::npos;
    if ((way < 0 && left) || (way > 0 && right && raft->transform.Position().x <= OceanCogs::kRightLimit))
      return &cog->Object();
  }
  return nullptr;
}
}  // namespace

Vec2 AimPoint(Rng& rng, Vec2 none) {
  if (SceneObject* cog = CogTowardsLanding()) {
    // Its outer side: a ball struck there flies on towards the wall, away from the other cog,
    // whose hits would undo this one's.
    Vec2 at = cog->transform.Position();
    return {at.x + std::copysign(kCogOuterSide, at.x), at.y};
  }
  std::vector<SceneObject*> bricks = FindAllWithTag(Tags::kBricks);
  if (bricks.empty()) return none;
  return bricks[rng.Range(0, static_cast<int>(bricks.size()))]->transform.Position();
}

float StrikeOffset(Vec2 meet, Vec2 v, Vec2 aim, float push, float wallX) {
  float rise = aim.y - meet.y;
  if (std::fabs(rise) < 0.3f || push <= 0) return 0;
  // The bounce turns the ball's vertical speed round; the strike adds to its sideways speed. The
  // aim is reached straight or off one side wall (its mirror image behind that wall): whichever
  // asks the smallest strike.
  float vyOut = -v.y;
  float best = 0;
  bool any = false;
  for (float x : {aim.x, 2 * wallX - aim.x, -2 * wallX - aim.x}) {
    float strike = (vyOut * (x - meet.x) / rise - v.x) / push;
    if (!any || std::fabs(strike) < std::fabs(best)) best = strike;
    any = true;
  }
  return best;
}

float PaddleTarget(const Approach& a, float meetY, const Tracking& hold, float halfWidth, float push, float wallX) {
  if (!a.Coming()) return a.x;
  float within = kAimWithin * halfWidth;
  float strike = StrikeOffset({a.x, meetY}, a.velocity, hold.aimAt, push, wallX) + hold.aimError * halfWidth;
  // The ball strikes `strike` right of the centre: the centre goes that far left of it.
  return a.x - std::clamp(strike, -within, within);
}

Approach FirstToArrive(const std::vector<BallSighting>& balls, float meetY, float halfWidth, float restX) {
  Approach best;
  best.x = restX;
  for (const BallSighting& b : balls) {
    Vec2 p = b.position, v = b.velocity;
    auto x = b.coming ? CrossingAt(p, v, meetY, halfWidth) : std::nullopt;
    float t = x ? (meetY - p.y) / v.y : 1e6f + b.farness;
    if (t < best.time) {
      best.time = t;
      best.ball = b.ball;
      best.x = x ? x->x : p.x;
      best.velocity = x ? Vec2{x->vx, v.y} : v;
    }
  }
  return best;
}

void Tracking::Follow(const Approach& a, Rng& rng, const Temper& temper) {
  bool nowComing = a.Coming();
  if (a.ball == tracked.Get() && nowComing == coming) return;
  tracked = a.ball;
  coming = nowComing;
  aimError = rng.Range(-temper.aimSpread, temper.aimSpread);
  reaction = rng.Range(temper.reactionMin, temper.reactionMax);
  // Now and then the player looks away and reacts late, so that balls are lost, games end and
  // matches swing.
  if (rng.Value() < temper.distractionChance) reaction += rng.Range(temper.distractionMin, temper.distractionMax);
  // Where to send the ball this time: where the paddle meets it steers it sideways.
  aimAt = AimPoint(rng, {0, 0});
}

}  // namespace br::autoplay
