// The built-in player of `--autoplay`: it plays through the same input path as a person
// (synthesised touches on the touch pad, presses on buttons, typed text), so soak runs and
// demos exercise the real game.
#pragma once

#include <memory>

#include "engine/core/engine.h"
#include "platform/random.h"

namespace br {

class AutoplaySystem : public EngineSystem {
 public:
  explicit AutoplaySystem(uint64_t seed);
  ~AutoplaySystem() override;
  void AfterFrameEnd(float dt) override;
  void SceneLoaded() override;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace br
