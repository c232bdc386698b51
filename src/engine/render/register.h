// Registers the drawing components (Camera, SpriteView, Particles, Animator).
#pragma once

namespace br {
class Registry;
void RegisterRender(Registry& registry);
}  // namespace br
