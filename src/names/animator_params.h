// The animators' bool parameters the game sets and reads. The scene data's animators declare
// them; tests check that they do.
#pragma once

namespace br::AnimatorParams {

/// The paddle's small form (shrink and expand bricks; cleared at every level load).
inline constexpr const char* kShrunk = "Shrunk";
/// The paddle's motor is running (the touch pad, keys and pad).
inline constexpr const char* kMoving = "Moving";
/// A crusher level's cat under the crusher.
inline constexpr const char* kSquish = "Squish";
/// An ocean level's cat being hit.
inline constexpr const char* kHit = "Hit";

/// Every parameter above.
inline constexpr const char* kAll[] = {kShrunk, kMoving, kSquish, kHit};

}  // namespace br::AnimatorParams
