// The command line of the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace br {

struct CliOptions {
  std::string scene = "OpeningScene";
  bool headless = false;
  int64_t frames = -1;       ///< stop after this many frames; -1 runs until quit
  double fixedDt = 1.0 / 60; ///< frame step of headless runs
  bool fixedDtGiven = false;
  std::optional<uint64_t> seed;
  bool autoplay = false;
  std::string screenshot;
  std::string dataDir;
  std::string configFile;
  std::string logFile;
  bool report = false;
  std::string scenesDir;
  std::string audioOut;
  int level = -1;            ///< start level for this run (the duel's pair in MultiPlayer); -1 keeps the stored one;
                             ///< given without `--scene` it opens GameScene
  std::string record;        ///< write the run's recording here
  std::string replay;        ///< play this recording instead of reading the devices
  bool replayAnyway = false; ///< play a recording made with other scene data or another version
  std::string levelSet;      ///< play this level set file (given without `--scene` it opens GameScene)
  std::string importLevelSet;  ///< keep this level set file in the data folder's levelsets/, then stop
};

/// Parses argv; on a bad command line returns nothing and sets `error`. `--help` sets `help`.
std::optional<CliOptions> ParseCommandLine(const std::vector<std::string>& args, std::string& error, bool& help);

/// The usage text.
std::string UsageText();

}  // namespace br
