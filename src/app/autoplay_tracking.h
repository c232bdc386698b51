// What the built-in player's single-player game and duel play alike: finding screen points and
// buttons, and a finger following the balls, picking the one that arrives first and misjudging
// each approach a little.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/random.h"
#include "platform/scene.h"

namespace br::autoplay {

/// The screen point over a world point (the world point itself without a camera).
Vec2 ToScreen(Vec2 world);
/// The panel is there and shown.
bool Active(const Ref<SceneObject>& panel);
/// The object, when a finger on the centre of its rectangle would reach it now (nothing drawn over
/// it takes the press first: another card, an advertisement, an open list); null otherwise.
SceneObject* Reachable(SceneObject* object);
/// The button bound to `method` under `root` (or anywhere in the scene when null) that a player
/// could press now: shown, enabled, and what a finger on its centre would reach (not under
/// another card, an advertisement or an open list); null when there is none.
SceneObject* ButtonFor(SceneObject* root, std::string_view method);
/// Where a ball moving in a straight line crosses height `y`, folding in the side walls at
/// ±`halfWidth`, and its sideways speed there (turned by each wall it meets on the way); none
/// when it moves away from that height or hardly moves up or down.
struct Crossing {
  float x = 0, vx = 0;
};
std::optional<Crossing> CrossingAt(Vec2 p, Vec2 v, float y, float halfWidth);
/// Half the paddle's width as its screen clamp knows it (0.6 without one).
float PaddleHalfWidth(SceneObject& paddle);
/// The x of a brick picked at random, or `none` when no brick is left.
float RandomBrickX(Rng& rng, float none);
/// Where a ball is meant to go next: a brick picked at random, or, on a level whose raft must be
/// steered to its landing, the ocean cog that moves the raft that way. `none` when there is
/// nothing to aim at.
Vec2 AimPoint(Rng& rng, Vec2 none);

/// How far from the paddle's centre a ball meeting it at `meet` must strike it (positive: right of
/// the centre) to leave towards `aim`, straight or off one of the side walls at ±`wallX` (the
/// ball's centre there), given the ball's velocity `v` as it arrives and `push`, the sideways speed
/// (units a second) the paddle gives a ball for each unit it strikes off centre.
float StrikeOffset(Vec2 meet, Vec2 v, Vec2 aim, float push, float wallX);

/// A ball in play as the finger sees it.
struct BallSighting {
  SceneObject* ball = nullptr;
  Vec2 position, velocity;
  /// It moves towards the paddle's height.
  bool coming = false;
  /// Ranks the balls that are not coming, after all that are: the smallest is followed.
  float farness = 0;
};

/// The ball that meets height `meetY` first (or, when none is coming, the nearest by `farness`)
/// and where it meets it; `x` is `restX` when there is no ball at all.
struct Approach {
  SceneObject* ball = nullptr;
  float time = 1e9f;  // seconds until it meets the height; 1e6 and more when it is not coming
  float x = 0;
  Vec2 velocity;  // the ball's velocity as it meets the height (when coming)
  bool Coming() const { return ball && time < 1e5f; }
};
Approach FirstToArrive(const std::vector<BallSighting>& balls, float meetY, float halfWidth, float restX);

/// How a player misjudges: the spread of the aim (a fraction of the paddle's half-width, so a
/// misjudged ball still meets the paddle), the reaction time to a new approach, and how often the
/// player looks away for a moment and reacts that much later (seconds). A fair player's misses
/// come from being late, never from aiming beside the paddle.
struct Temper {
  float aimSpread;
  float reactionMin, reactionMax;
  float distractionChance, distractionMin, distractionMax;
};

/// The farthest off its centre a player means to meet the ball, as a fraction of the paddle's
/// half-width: the whole ball lands on the paddle.
constexpr float kAimWithin = 0.8f;

/// One finger's hold on the ball it plays.
struct Tracking {
  Ref<SceneObject> tracked;  // the ball being played
  bool coming = false;       // and whether it was coming when last looked at
  float aimError = 0;        // this approach's misjudgement, a fraction of the paddle's half-width
  float reaction = 0;        // seconds before the player reacts to a new approach
  Vec2 aimAt;                // world point this approach is meant to send the ball to

  /// Takes up `a`: a new ball, or the same one turning, is a new approach, misjudged afresh by
  /// `temper` and aimed at `AimPoint`.
  void Follow(const Approach& a, Rng& rng, const Temper& temper);
};

/// Where the paddle's centre should meet the approach `a` (at height `meetY`) to send its ball
/// towards `hold.aimAt`, misjudged by `hold.aimError`, the ball never farther off the centre than
/// `kAimWithin` of `halfWidth`. `push` and `wallX` as for `StrikeOffset`.
float PaddleTarget(const Approach& a, float meetY, const Tracking& hold, float halfWidth, float push, float wallX);

}  // namespace br::autoplay
