// The scene fixture: a real engine with every component type and the headless systems, for
// loading real scene files or building objects in code, stepping frames, and reading the log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "platform/scene.h"

namespace br::test {

class TestScene {
 public:
  struct Options {
    bool installSystems = true;  ///< the headless systems of a real run (physics, drawing, …)
    std::string scenesDir;       ///< empty: the project's scenes/
  };
  TestScene();
  explicit TestScene(Options options);
  ~TestScene();

  Engine& engine() { return *engine_; }
  /// A scratch directory for this fixture (data dir, written scene files); removed afterwards.
  const std::string& TempDir() const { return tempDir_; }

  /// Loads a scene of the project (or of `scenesDir`) by name; throws DataError on bad data.
  void Load(const std::string& sceneName);
  /// Writes `json` as scenes file NAME.json (or templates/NAME.json, levels/NAME.json when the name
  /// has that folder) into the fixture's own scenes folder.
  void WriteSceneFile(const std::string& relativeName, const std::string& json);
  /// Loads a scene file written with WriteSceneFile (the fixture must use its own scenes folder:
  /// construct with `OwnScenes()`).
  static Options OwnScenes();

  SceneObject& Create(const std::string& name, Transform* parent = nullptr);
  SceneObject* Find(const std::string& path) { return engine_->FindByPath(path); }

  /// Runs frames of `dt` unscaled seconds.
  void Frames(int n, double dt = 1.0 / 60);
  /// Runs frames of `dt` until `done` holds (checked after each frame), at most `maxFrames`;
  /// false when it never did.
  bool FramesUntil(const std::function<bool()>& done, int maxFrames, double dt = 1.0 / 60);
  /// Runs frames of 1/60 s until `seconds` of unscaled time have passed.
  void Seconds(double seconds);

  std::vector<std::string> Log() const;
  bool LogContains(const std::string& text) const;
  int LogCount(const std::string& text) const;
  void ClearLog();

 private:
  std::string tempDir_;
  std::unique_ptr<Engine> engine_;
};

/// Path of the project's source root (scenes/, assets/).
std::string ProjectRoot();

}  // namespace br::test
