// The picture shakes where the game has weight: a blast, a bomb caught on the paddle, a lost life,
// the crusher landing. A plain hit never shakes it. Only the drawing moves (never the camera, the
// pointer or a rule), and the player's "ScreenShake" choice switches it off.
#pragma once

namespace br {

/// How hard each kind of blow shakes the picture: world units at its start, dying away to still
/// over `seconds`. A stronger shake takes over one in progress; a weaker one changes nothing.
struct Shake {
  float amplitude;
  float seconds;
};
namespace Shakes {
/// A spiked ball's blast round the brick it hits.
inline constexpr Shake kSpikedBlast{0.05f, 0.3f};
/// A bomb brick going off.
inline constexpr Shake kBombBlast{0.09f, 0.3f};
/// A life lost (the last ball gone, a brick at the line, a hazard run out).
inline constexpr Shake kLifeLost{0.07f, 0.35f};
/// A falling bomb caught on the paddle.
inline constexpr Shake kBombCaught{0.12f, 0.4f};
/// The crusher coming down on the bricks.
inline constexpr Shake kCrusherLanding{0.16f, 0.5f};
}  // namespace Shakes

/// Shakes the drawn world by `shake`, unless the stored "ScreenShake" choice is 1 (off; absent
/// shakes).
void ShakeThePicture(Shake shake);

}  // namespace br
