/*
 * Registers the on-screen drag knob with its control path as a field and UiRect as a requirement.
 */
#include "input/register.h"

#include "input/joy_button_behaviour.h"
#include "platform/schema.h"

namespace br {

void RegisterInput(Registry& registry) {
  registry.Add<JoyButtonBehaviour>("JoyButtonBehaviour")
      .Field("m_ControlPath", &JoyButtonBehaviour::m_ControlPath)
      .Requires("UiRect");
}

}  // namespace br
