// The names of level sets the game knows: the set it ships and where the player's own are kept.
#pragma once

namespace br {

namespace LevelSetNames {
/// The set the game ships: the game scene's own level list, with the records and the online board
/// the game has always kept.
inline constexpr const char* kShipped = "Brick Rescue";
/// The data folder's folder of the player's sets, one file each ("levelsets/Rooftops.json").
inline constexpr const char* kFolder = "levelsets";
inline constexpr const char* kSuffix = ".json";
}  // namespace LevelSetNames

}  // namespace br
