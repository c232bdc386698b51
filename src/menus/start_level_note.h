// The line under the start-level slider that says why it goes no further: on a new profile, and
// whenever the slider stands at the highest level reached so far.
#pragma once

#include <string>

#include "platform/scene.h"

namespace br {

class Slider;

/// Sits on a label's object and fills the label while the slider is held back.
class StartLevelNote : public Behaviour {
 public:
  Ref<Slider> slider;
  std::string text = "Reach further levels to start there";

  void OnFrame() override;
};

}  // namespace br
