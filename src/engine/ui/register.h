// Registers the UI components (UiRect and the widgets).
#pragma once

namespace br {
class Registry;
void RegisterUi(Registry& registry);
}  // namespace br
