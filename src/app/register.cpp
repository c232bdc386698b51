// Every component type the scene data may name. Each subsystem adds its Register call here.
#include "engine/render/register.h"

#include "app/runner.h"
#include "platform/physics.h"
#include "engine/ui/register.h"
#include "platform/schema.h"
#include "engine/audio/sound_tour.h"

namespace br {

void RegisterAllComponents(Registry& registry) {
  RegisterPhysics(registry);
  (void)registry;
  RegisterAudioComponents(registry);
  RegisterRender(registry);
  RegisterUi(registry);
}

}  // namespace br
