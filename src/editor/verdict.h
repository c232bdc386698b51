// The built-in player's verdict on a level: what its runs reported, summed up for the level's
// author.
#pragma once

#include <string>
#include <vector>

#include "platform/built_in_player.h"

namespace br::editor {

struct Verdict {
  /// Runs that reported, and those of them that cleared the level at least once.
  int runs = 0;
  int cleared = 0;
  /// Median simulated seconds to the first clear, over the runs that cleared it (-1: none did).
  double medianSeconds = -1;
  /// Lives lost a run before its first clear (the whole run's when it never cleared).
  double livesLost = 0;
  /// Cats saved and lost, over every attempt of every run (a hazard level).
  int catsSaved = 0;
  int catsLost = 0;
  /// Runs that gave no report, and why the first one did not.
  int failed = 0;
  std::string failure;
  /// For the card: the lines, and a warning when the level was never cleared (empty otherwise).
  std::string text;
  std::string flag;
  /// The whole verdict on one line (the log, a report).
  std::string line;
};

/// Sums up the runs of a trial of `minutes` simulated minutes each; `hazard` says whether the level
/// has a cat to save.
Verdict Summarise(const std::vector<BuiltInPlayerRun>& runs, bool hazard, float minutes);

}  // namespace br::editor
