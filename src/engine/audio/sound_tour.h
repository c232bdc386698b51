// A walk through sounds of the bank, for listening to and measuring the sound design:
// `brick-rescue --scene SoundTour --headless --audio-out tour.wav` renders it and quits. The steps
// (which events, switches, states and parameters, and the pauses between them) are scene data.
#pragma once

#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/schema.h"
#include "platform/time.h"

namespace br {

/// One step of the tour, written in scene data as one of
/// `{"post": "Ball_Collision"}`, `{"switch": "Material", "value": "Wall"}`,
/// `{"state": "Ball_State", "value": "Super"}`, `{"parameter": "Motor_Speed", "value": 40}`,
/// each with an optional `"after"`: seconds to wait before the next step (0 to 60, 0 by default).
struct TourStep {
  enum class Kind { Post, Switch, State, Parameter };
  Kind kind = Kind::Post;
  /// The event, switch group, state group or parameter.
  std::string name;
  /// The switch or state value.
  std::string value;
  /// The parameter value.
  float number = 0;
  float after = 0;
};

template <>
struct FieldTraits<TourStep> {
  static void Load(const DataNode& n, TourStep& step);
  static void Remap(TourStep&, const RefRemap&) {}
};

/// Plays its steps in turn, logs when each starts, and quits at the end when `quitAtEnd`.
class SoundTour : public Behaviour {
 public:
  /// Quit the game when the tour is over.
  bool quitAtEnd = true;
  /// Seconds of silence before the first sound.
  float leadIn = 0.5f;
  std::vector<TourStep> steps;

  void OnBegin() override;

 private:
  Routine Run();
};

}  // namespace br
