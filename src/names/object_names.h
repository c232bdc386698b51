// The object names the game looks for: children found by name, parts of names that tell objects
// apart, and names compared whole. The scene data names its objects so; tests check that it does.
#pragma once

namespace br {

namespace ChildNames {
/// The paddle's two guns.
inline constexpr const char* kGunLeft = "Gun Left";
inline constexpr const char* kGunRight = "Gun Right";
/// A crusher level's descending crusher.
inline constexpr const char* kCrusher = "Crusher";
/// A fire level's fire.
inline constexpr const char* kFire = "Fire";
/// The cat of a crusher level.
inline constexpr const char* kCat = "Cat";
/// The girder a crusher level's cat sits on.
inline constexpr const char* kPlatform = "Platform";
/// The two cog bricks that hold a crusher level's girder.
inline constexpr const char* kCogRight = "Cog Right";
inline constexpr const char* kCog1 = "Cog1";
/// A leaderboard row's name and score labels.
inline constexpr const char* kHSName = "HSName";
inline constexpr const char* kHSScore = "HSScore";
/// A duel brick's kind icon.
inline constexpr const char* kIcon = "icon";
/// A ball's ring of spikes.
inline constexpr const char* kSpikes = "Spikes";
/// An ocean's drawn surface.
inline constexpr const char* kSurface = "Surface";
/// A fire's smoke.
inline constexpr const char* kSmoke = "Smoke";
/// The shade behind the leaderboard when it is shown alone.
inline constexpr const char* kBackdrop = "Backdrop";

/// A level set row's name and detail labels.
inline constexpr const char* kRowName = "Name";
inline constexpr const char* kRowDetail = "Detail";

/// Every child name above.
inline constexpr const char* kAll[] = {kGunLeft, kGunRight, kCrusher, kFire,    kCat,    kPlatform, kCogRight,
                                       kCog1,    kHSName,   kHSScore, kIcon,    kSpikes, kSurface,  kSmoke,
                                       kBackdrop, kRowName, kRowDetail};
}  // namespace ChildNames

namespace NameParts {
/// In the name of every life icon (copies of the template carry its name).
inline constexpr const char* kLifeIcon = "lifePrefab";
/// In the name of a cog brick.
inline constexpr const char* kCog = "Cog";
/// In the names of an ocean level's left and right cogs.
inline constexpr const char* kLeft = "Left";
inline constexpr const char* kRight = "Right";
/// In the names of the top player's paddle and level.
inline constexpr const char* kTop = "Top";

/// Every name part above.
inline constexpr const char* kAll[] = {kLifeIcon, kCog, kLeft, kRight, kTop};
}  // namespace NameParts

namespace BrickNames {
/// A brick of exactly this name takes a spiked ball without a blast.
inline constexpr const char* kNoSpikedBlast = "PLatform";
}  // namespace BrickNames

}  // namespace br
