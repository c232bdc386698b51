// What every benchmark needs: the engine of a headless run with every component type and system.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/runner.h"
#include "engine/core/engine.h"
#include "engine/core/services.h"
#include "platform/schema.h"

namespace br::bench {

/// A headless engine like the game's own (`dataDir` empty: the player's data directory is not used).
inline std::unique_ptr<Engine> HeadlessEngine(const std::string& dataDir = {}) {
  static bool registered = (RegisterAllComponents(ComponentRegistry()), SetLogToStderr(false), true);
  (void)registered;
  Engine::Options o;
  o.dataRoot = FindDataRoot();
  auto engine = std::make_unique<Engine>(o);
  RunSettings rs;
  rs.cli.headless = true;
  rs.dataRoot = o.dataRoot;
  rs.dataDir = dataDir;
  InstallSystems(*engine, rs);
  return engine;
}

/// A headless engine with a data directory of its own, `name` under the temporary folder: made
/// empty for it, and removed once the engine is gone.
struct ScratchEngine {
  explicit ScratchEngine(const std::string& name) : dataDir((std::filesystem::temp_directory_path() / name).string()) {
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    engine = HeadlessEngine(dataDir);
  }
  ~ScratchEngine() {
    engine.reset();
    std::filesystem::remove_all(dataDir);
  }
  ScratchEngine(const ScratchEngine&) = delete;
  ScratchEngine& operator=(const ScratchEngine&) = delete;

  std::string dataDir;
  std::unique_ptr<Engine> engine;
};

}  // namespace br::bench
