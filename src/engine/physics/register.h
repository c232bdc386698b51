// Registration of the physics component types (Body and the colliders) with the engine.
#pragma once

namespace br {
class Registry;
void RegisterPhysics(Registry& registry);
}  // namespace br
