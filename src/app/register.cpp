// Every component type the scene data may name. Each subsystem adds its Register call here.
#include "app/runner.h"
#include "engine/audio/sound_tour.h"
#include "platform/schema.h"

namespace br {

void RegisterAllComponents(Registry& registry) {
  RegisterAudioComponents(registry);
}

}  // namespace br
