// The built-in player of `--autoplay`: it plays through the same input path as a person
// (synthesised touches on the touch pad, presses on buttons, typed text), so soak runs and
// demos exercise the real game.
#pragma once

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "platform/random.h"

namespace br {

class GameManager;
class MenuOptions;

class AutoplaySystem : public EngineSystem {
 public:
  explicit AutoplaySystem(uint64_t seed);
  ~AutoplaySystem() override;
  void AfterFrameEnd(float dt) override;
  void SceneLoaded() override;

 private:
  bool Tap(SceneObject* target);
  void OpeningMenu(MenuOptions& menu);
  bool AnswerPanels(GameManager& gm);

  struct State;
  std::unique_ptr<State> s_;
  bool visitedOptions_ = false;      // the opening options are looked at once a run,
  bool visitedGameOptions_ = false;  // and the in-game ones and the credits
  bool visitedCredits_ = false;
  int64_t recordsSeen_ = 0;  // level clears and game ends seen so far
  int bestRecorded_ = 0;     // the best score at one of them
  std::string gameOvers_;    // "level:score" of every game's end, in order
};

}  // namespace br
