// This run's own recording, as the game may ask for it: a saved high score sends the run from its
// start to the frame its name was saved in, the proof that the leaderboard service replays.
//
// Thread safety: main loop only.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace br::RunRecord {

/// Once the frame now running is in the run's recording, calls `done` on the main loop (in a
/// later frame) with the recording's bytes from its start to the end of that frame; with nothing
/// when this run is not recorded (a replay, kept recordings off, a file that could not be written
/// or read back).
void ThroughThisFrame(std::function<void(std::optional<std::string>)> done);

}  // namespace br::RunRecord
