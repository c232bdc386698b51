// Registration of the two-player duel's component types with the engine.
#pragma once

namespace br {
class Registry;
/// Manager, ball, bricks, bombs, levels and limit lines, paddles and touch input, menu.
void RegisterTwoPlayer(Registry& registry);
}  // namespace br
