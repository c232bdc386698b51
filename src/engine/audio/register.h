// Registration of the audio library's component types (the sound tour) with the engine.
#pragma once

namespace br {
class Registry;
void RegisterAudio(Registry& registry);
}  // namespace br
