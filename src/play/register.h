// Registration of the play objects' component types with the engine.
#pragma once

namespace br {
class Registry;
/// Ball, paddle and shots, bricks, bonuses, field bounds; the touch pad, the action button and the
/// keyboard and pad controls.
void RegisterPlay(Registry& registry);
}  // namespace br
