// What every benchmark needs: the engine of a headless run with every component type and system.
#pragma once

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

}  // namespace br::bench
