// Registration of the hazard component types, and the hook that ties each new level's hazard to
// the game manager's `CatCrushed`.
#pragma once

namespace br {
class Registry;
/// Crusher, fire, ocean and rescue, spawner and damage effect.
void RegisterHazards(Registry& registry);
}  // namespace br
