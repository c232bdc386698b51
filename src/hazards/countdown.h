// Reading the whole number a countdown label shows.
#pragma once

#include <optional>
#include <string_view>

namespace br {
/// The whole number in `text` (surrounding spaces allowed, optional sign); empty when it is not one
/// or does not fit an int.
std::optional<int> ParseWholeNumber(std::string_view text);
}  // namespace br

#include "platform/render.h"
#include "platform/scene.h"

namespace br {

class Label;

/// On a countdown label over a hazard: in its last seconds the number beats once a second,
/// swelling and flushing `alarm`, so the end is felt before it comes. Only the look changes.
class CountdownPulse : public Behaviour {
 public:
  /// The beat starts when the label shows this number or less (and not below 0).
  int from = 5;
  /// The colour at the height of each beat.
  Color alarm{1, 0.25f, 0.2f, 1};
  /// How much bigger the number is at the height of each beat (0.3: 30 %).
  float swell = 0.3f;

  void OnBegin() override;
  void OnFrame() override;

 private:
  Ref<Label> label;
  float baseSize = 0;
  Color baseColor{};
};

}  // namespace br
