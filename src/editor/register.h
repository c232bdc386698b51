// The level editor's component types.
#pragma once

namespace br {

class Registry;

void RegisterEditor(Registry& registry);

}  // namespace br
