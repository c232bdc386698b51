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
/// The button bound to `method` under `root` (or anywhere in the scene when null) that a player
/// could press now; null when there is none.
SceneObject* ButtonFor(SceneObject* root, std::string_view method);
/// Where a ball moving in a straight line crosses height `y`, folding in the side walls at
/// ±`halfWidth`; none when it moves away from that height or hardly moves up or down.
std::optional<float> CrossingX(Vec2 p, Vec2 v, float y, float halfWidth);
/// Half the paddle's width as its screen clamp knows it (0.6 without one).
float PaddleHalfWidth(SceneObject& paddle);
/// The x of a brick picked at random, or `none` when no brick is left.
float RandomBrickX(Rng& rng, float none);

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
  bool Coming() const { return ball && time < 1e5f; }
};
Approach FirstToArrive(const std::vector<BallSighting>& balls, float meetY, float halfWidth, float restX);

/// How a player misjudges: the spread of the aim, how often a real blunder happens and how far
/// off it is, and the reaction time to a new approach (seconds).
struct Temper {
  float aimSpread;
  float blunderChance, blunderMin, blunderMax;
  float reactionMin, reactionMax;
};

/// One finger's hold on the ball it plays.
struct Tracking {
  Ref<SceneObject> tracked;  // the ball being played
  bool coming = false;       // and whether it was coming when last looked at
  float aimError = 0;        // this approach's misjudgement, world units
  float reaction = 0;        // seconds before the player reacts to a new approach
  float aimAt = 0;           // world x of the brick this approach is meant for

  /// Takes up `a`: a new ball, or the same one turning, is a new approach, misjudged afresh by
  /// `temper` and aimed at a brick picked at random.
  void Follow(const Approach& a, Rng& rng, const Temper& temper);
};

}  // namespace br::autoplay
