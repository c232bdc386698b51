// A run that records itself (--record FILE) or plays a recording back (--replay FILE): the steps
// the runner takes around its own set-up and frame loop.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/runner.h"
#include "replay/session.h"

namespace br {

class Engine;

/// The game's version, as recordings name it.
const char* GameVersion();

/// The exit status of a replay that does not start because its recording was made by another
/// version of the game or with other play data: whoever replays recordings of many players (the
/// leaderboard service) tells it from a recording that is bad.
inline constexpr int kOtherGameExit = 3;

class RunRecording {
 public:
  /// Before the engine is made, after the configuration is read. For a replay: reads and checks
  /// the recording and makes the run's settings the recorded ones (scene, seed, level, steps, the
  /// picture's size; no files of the data directory, no leaderboard). False with `error` (one
  /// line) when the run must not start. Lines to print before the run starts (a replay played
  /// anyway, a recording that stops short) are added to `warnings`.
  bool Prepare(RunSettings& settings, std::string& error, std::vector<std::string>& warnings);
  /// After the engine's systems are in, before the first scene loads: a replay puts back the
  /// stored preferences and takes over the input; a recording (--record, else the kept one)
  /// writes its header. False with `error` when the --record file cannot be written.
  bool Attach(Engine& engine, const RunSettings& settings, std::string& error);

  bool Replaying() const { return player_ != nullptr; }
  /// `Prepare` refused a replay because it was recorded by another version of the game or with
  /// other play data (the run then exits with kOtherGameExit).
  bool RefusedOtherGame() const { return otherGame_; }
  /// The recording being written (empty when none).
  std::string RecordingPath() const { return recorder_ ? recorder_->Path() : std::string(); }
  /// The step of the frame about to run (a replay's recorded one, else `dt`).
  double Step(Engine& engine, double dt);
  /// A replay has played its last recorded frame.
  bool Done(const Engine& engine) const;
  /// After each frame.
  void EndFrame(const Engine& engine, double dt);
  /// At the end of the run: a recording that could not be written whole is an output failure.
  void Finish();

 private:
  std::string path_;
  std::unique_ptr<Player> player_;
  std::unique_ptr<Recorder> recorder_;
  bool keptOnly_ = false;
  bool otherGame_ = false;  // recording only into the data directory's kept file
  // The hashes of the play data for the header, read on a worker while the engine is made (some
  // three hundred files: a start should not wait for them), and the scenes folder they are of.
  std::future<std::map<std::string, std::string>> content_;
  std::string contentScenesDir_;
};

}  // namespace br
