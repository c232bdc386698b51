// The physics layers the game names (assets/config/layers.json declares them).
#pragma once

namespace br::LayerNames {

/// The bricks' layer, which the blasts search.
inline constexpr const char* kBricks = "Bricks";

/// Every layer above.
inline constexpr const char* kAll[] = {kBricks};

}  // namespace br::LayerNames
