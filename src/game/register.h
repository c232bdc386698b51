// Registration of the game library's component types with the engine.
#pragma once

namespace br {
class Registry;
/// Game manager, level and limit line, the level's banner and the HUD's effect icons; the stored
/// preferences' keys and ranges.
void RegisterGame(Registry& registry);
}  // namespace br
