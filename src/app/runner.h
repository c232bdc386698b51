// Runs the game for a command line: sets up the services, the engine and its systems, loads the
// first scene and drives frames until quit or the frame budget.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/cli.h"

namespace br {

class Engine;
class Registry;

/// What the systems need to know of this run.
struct RunSettings {
  CliOptions cli;
  std::string dataRoot;  ///< holds assets/ and scenes/
  std::string dataDir;   ///< the player's files: preferences, log, config.json
  uint64_t seed = 0;     ///< the shared random source's seed (--seed, else the clock)
  bool adCards = false;  ///< a shown advertisement is a card that takes presses
  /// The picture's size when a recording says it (0 when not): the off-screen output of a
  /// headless run, the window's size otherwise.
  int outputW = 0, outputH = 0, windowW = 0, windowH = 0;
  /// Where this run keeps its recording when no --record is given (empty: none). Unlike --record,
  /// a kept recording that cannot be written is a log line and the run goes on.
  std::string keptRecording;
};

/// Registers every component type of the engine and the game (once per process).
void RegisterAllComponents(Registry& registry);

/// Adds the engine systems this run needs (physics, drawing, input, audio, services).
void InstallSystems(Engine& engine, const RunSettings& settings);

/// Whether a shown advertisement appears as a card in a window ("ads.showCard": true or false,
/// off when unset; any other value is logged and reads as off).
bool AdCardsWanted();

/// Where scenes/ and assets/ are: $BRICK_RESCUE_ROOT, else the data installed beside the executable
/// (../share/brick-rescue from its folder, as installed), else the source tree the game was built
/// from, else the current directory.
std::string FindDataRoot();

/// The player's data directory: --data-dir, else $XDG_DATA_HOME/brick-rescue, else
/// ~/.local/share/brick-rescue. Created when missing.
std::string ResolveDataDir(const std::string& given);

/// One run of the game, driven a frame at a time by whoever owns the loop: `RunGame` on the
/// desktop, the browser's frame callback in the web build.
class GameSession {
 public:
  explicit GameSession(const CliOptions& options);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  /// Sets up the services, the engine and the first scene; false when the run cannot start (it
  /// said why on stderr, and `Finish` returns its exit code).
  bool Start();
  /// Runs one frame; false once the run is over (quit, the frame budget, the end of a replay).
  bool Frame();
  /// Waits out the rest of a frame where nothing else holds the rate: a window without vertical
  /// sync, a replay shown at its recorded speed. The browser paces its own frames.
  void Pace();
  /// Whether frames take a fixed step as fast as the machine goes (`--headless`).
  bool Headless() const;
  /// Ends the run: shuts the engine down, writes the report and the recording; returns the exit
  /// code. Called once, after `Start`.
  int Finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

/// Runs the game; returns the process exit code.
int RunGame(const CliOptions& options);

}  // namespace br
