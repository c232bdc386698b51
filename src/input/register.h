// Registration of the game's input component types (the on-screen joystick) with the engine.
#pragma once

namespace br {
class Registry;
void RegisterInput(Registry& registry);
}  // namespace br
