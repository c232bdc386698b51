// Registration of the single-player game's component types with the engine.
#pragma once

namespace br {
class Registry;
/// Game manager, level and limit line.
void RegisterGame(Registry& registry);
/// Ball, paddle and projectile, bricks, bonuses, field bounds.
void RegisterPlay(Registry& registry);
/// The touch pad, the action button, and the keyboard and gamepad controls beside them.
void RegisterTouchControls(Registry& registry);
}  // namespace br
