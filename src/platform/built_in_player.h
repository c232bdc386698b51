// The built-in player (`--autoplay`) put to a level set in a run of the game of its own: headless,
// in a scratch data folder that holds the set and nothing of the player's, for as many frames as
// asked, and what that run reported. It is how a level's author learns whether the level can be
// cleared before anyone plays it.
//
// Thread safety: safe from any thread (it is meant for a worker: a run takes a fraction of a
// second to a few seconds).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace br {

/// What one run of the built-in player gave.
struct BuiltInPlayerRun {
  /// The run ended by itself and printed its report.
  bool ok = false;
  /// The run's report: one line of JSON (see `--report`).
  std::string report;
  /// Why there is no report (one line): the run could not start, failed, took too long or was
  /// stopped.
  std::string error;
};

/// The program the runs start: this game's own (its file, as the system tells it), unless a test
/// that is not the game sets the game's program here. Not read from any configuration.
void SetBuiltInPlayerProgram(std::string path);

/// Plays the level set `setText` with the built-in player from `seed` for `frames` frames of 1/60
/// s, in this game's own program started again (no shell: its arguments are the game's own), and
/// waits for it. `stop` set from elsewhere ends the run at once (the engine's quit). The run may
/// take at most `wallSeconds`; its memory, processor time and output are bounded. Where the game
/// cannot start a program of its own (the browser) it returns no report, and says so.
BuiltInPlayerRun PlayWithBuiltInPlayer(const std::string& setText, uint64_t seed, int64_t frames,
                                       const std::atomic<bool>& stop, double wallSeconds = 60);

}  // namespace br
