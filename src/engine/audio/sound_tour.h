// A walk through every sound of the bank, for listening to and measuring the sound design:
// `brick-rescue --scene SoundTour --headless --audio-out tour.wav` renders it and quits.
#pragma once

#include "platform/scene.h"
#include "platform/schema.h"
#include "platform/time.h"

namespace br {

/// Posts every event of the game in turn (every material, the super state, the parameter sweeps,
/// each music with its stop), logs when each step starts, and quits at the end when `quitAtEnd`.
class SoundTour : public Behaviour {
 public:
  /// Quit the game when the tour is over.
  bool quitAtEnd = true;
  /// Seconds of silence before the first sound.
  float leadIn = 0.5f;

  void OnBegin() override;

 private:
  Routine Run();
};

}  // namespace br
