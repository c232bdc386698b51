// The built-in player of `--autoplay`: it plays through the same input path as a person
// (synthesised touches on the touch pad, presses on buttons, typed text), so soak runs and
// demos exercise the real game.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "platform/random.h"

namespace br {

class GameManager;
class GameManagerMP;
class MenuOptions;

class AutoplaySystem : public EngineSystem {
 public:
  explicit AutoplaySystem(uint64_t seed);
  ~AutoplaySystem() override;
  void AfterFrameEnd(float dt) override;
  void SceneLoaded() override;
  /// Told the key of every run report figure the built-in player sets after it was made. A
  /// recording keeps them, since a replay runs without the player.
  void SetFigureSink(std::function<void(std::string_view)> sink) { figureSink_ = std::move(sink); }

 private:
  bool Tap(SceneObject* target);
  void OpeningMenu(MenuOptions& menu);
  bool AnswerPanels(GameManager& gm);
  // The duel (autoplay_duel.cpp).
  void DuelReset();
  void DuelFrame(GameManagerMP& gm);
  bool DuelPanels(GameManagerMP& gm);
  void DuelLiftFingers();
  Rng& s_rng();
  void Noted(std::string_view key);
  /// Told each frame whether a card holds play up; one that has held it a minute is a stuck game
  /// (counted once in "stuck_panels" until play goes on).
  void PanelsUp(bool up);
  double panelsUpSince_ = -1;
  bool panelsStuck_ = false;
  std::function<void(std::string_view)> figureSink_;
  struct DuelState;
  std::shared_ptr<DuelState> duel_;  // shared: its type is complete only in autoplay_duel.cpp
  int duelMatches_ = 0;         // duel matches seen ended this run
  bool cameFromMenu_ = false;   // the run went through the opening menu
  bool leftDuel_ = false;       // and came back to it from the duel
  bool visitedDuelOptions_ = false;
  bool visitedDuelCredits_ = false;

  struct State;
  std::unique_ptr<State> s_;
  bool visitedOptions_ = false;      // the opening options are looked at once a run,
  bool visitedGameOptions_ = false;  // and the in-game ones and the credits
  bool visitedCredits_ = false;
  int64_t recordsSeen_ = 0;  // level clears and game ends seen so far
  int bestRecorded_ = 0;     // the best score at one of them
  std::string gameOvers_;    // "level:score" of every game's end, in order
  // The level indices played (a ball launched on them) this run, and how often play went on from
  // the last level of the list to the first.
  void NoteLevel(const GameManager& gm);
  std::vector<bool> levelsPlayed_;
  int levelSeen_ = -1;
  int64_t clearsAtLevel_ = 0;
};

}  // namespace br
