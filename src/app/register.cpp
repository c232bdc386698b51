// Every component type the scene data may name. Each subsystem adds its Register call here.
#include "engine/render/register.h"

#include "app/runner.h"
#include "engine/ui/register.h"
#include "platform/schema.h"

namespace br {

void RegisterAllComponents(Registry& registry) {
  RegisterRender(registry);
  RegisterUi(registry);
}

}  // namespace br
