// The tags the game compares. The scene data sets them on its objects; tests check that it does.
#pragma once

namespace br::Tags {

/// Every ball.
inline constexpr const char* kBall = "Ball";
/// Every brick, the hidden placeholder of a rescue level's included.
inline constexpr const char* kBricks = "Bricks";
/// The root of a single-player level and of the bottom player's level.
inline constexpr const char* kLevels = "Levels";
/// The root of the top player's level.
inline constexpr const char* kLevelTop = "LevelTop";
/// Falling bonuses and bombs.
inline constexpr const char* kCollectible = "Collectible";
/// The paddles.
inline constexpr const char* kPlayer = "Player";
/// The paddle guns' projectiles.
inline constexpr const char* kProjectiles = "projectiles";
/// The trigger areas that take lost balls and falling objects.
inline constexpr const char* kBottom = "Bottom";
/// The ceiling.
inline constexpr const char* kTop = "Top";
/// The side walls.
inline constexpr const char* kWalls = "Walls";
/// Moving scenery that gives a bounce its own sound.
inline constexpr const char* kPropeller = "Propeller";
inline constexpr const char* kCogs = "Cogs";
inline constexpr const char* kBucket = "Bucket";
/// The cats of the hazard levels.
inline constexpr const char* kCat = "Cat";

/// Every tag above.
inline constexpr const char* kAll[] = {kBall,   kBricks, kLevels, kLevelTop,  kCollectible, kPlayer, kProjectiles,
                                       kBottom, kTop,    kWalls,  kPropeller, kCogs,        kBucket, kCat};

}  // namespace br::Tags
