// Registration of the gameplay library's component types (game/ and play/) with the engine.
#pragma once

namespace br {
class Registry;
/// Game manager, level and limit line; ball, paddle and shots, bricks, bonuses, field bounds; the
/// touch pad, the action button and the keyboard and pad controls.
void RegisterGameplay(Registry& registry);
}  // namespace br
