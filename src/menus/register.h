// Registration of the menus' component types with the engine.
#pragma once

namespace br {
class Registry;
/// The opening menu, the in-game menu and the hints.
void RegisterMenus(Registry& registry);
}  // namespace br
