/*
 * Builds a real engine over the project's data, steps it frame by frame and searches the log it
 * leaves. Construction makes a scratch folder, then the engine, then the optional systems;
 * teardown ends the engine before deleting the folder. The log history is shared by the process,
 * so each new fixture clears it.
 */
#include "support/scene_fixture.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/runner.h"
#include "engine/core/services.h"
#include "platform/schema.h"
#include "support/scratch_dir.h"

namespace br::test {

namespace fs = std::filesystem;

std::string ProjectRoot() { return FindDataRoot(); }

TestScene::TestScene() : TestScene(Options{}) {}

TestScene::TestScene(Options options) {
  static std::once_flag once;
  // The component registry outlives any one fixture, so the types are registered once per process.
  std::call_once(once, [] {
    RegisterAllComponents(ComponentRegistry());
    SetLogToStderr(false);
  });
  // Made outside the try: if this throws, there is no folder to remove.
  tempDir_ = MakeScratchDir("br-test").string();
  // A constructor that throws (bad project data, a system that cannot start) runs no destructor:
  // the folder goes here.
  try {
    // "<own>" is a marker, because OwnScenes() cannot know the scratch path before this
    // constructor has made it.
    if (options.scenesDir == "<own>") {
      options.scenesDir = tempDir_ + "/scenes";
      fs::create_directories(options.scenesDir + "/templates");
      fs::create_directories(options.scenesDir + "/levels");
    }
    // Cleared before the engine is built, so start-up messages stay readable through Log().
    ClearLogHistory();
    Engine::Options eo;
    eo.dataRoot = ProjectRoot();
    eo.scenesDir = options.scenesDir;
    engine_ = std::make_unique<Engine>(eo);
    if (options.installSystems) {
      RunSettings rs;
      rs.cli.headless = true;
      rs.dataRoot = eo.dataRoot;
      rs.dataDir = tempDir_ + "/data";
      fs::create_directories(rs.dataDir);
      InstallSystems(*engine_, rs);
    }
  } catch (...) {
    engine_.reset();
    // The error-code overload does not throw on a failed removal, so the first exception is the
    // one passed on.
    std::error_code ec;
    fs::remove_all(tempDir_, ec);
    throw;
  }
}

TestScene::~TestScene() {
  // Members would be destroyed only after this body, so without the reset the folder would go
  // while the engine still ran.
  engine_.reset();
  std::error_code ec;
  fs::remove_all(tempDir_, ec);
}

TestScene::Options TestScene::OwnScenes() {
  Options o;
  o.scenesDir = "<own>";
  return o;
}

void TestScene::Load(const std::string& sceneName) { engine_->LoadSceneNow(sceneName); }

void TestScene::WriteSceneFile(const std::string& relativeName, const std::string& json) {
  fs::path p = fs::path(engine_->ScenesDir()) / (relativeName + ".json");
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // Load.
  std::ofstream(p) << json;
}

SceneObject& TestScene::Create(const std::string& name, Transform* parent) { return engine_->CreateObject(name, parent); }

void TestScene::Frames(int n, double dt) {
  for (int i = 0; i < n; ++i) engine_->RunFrame(dt);
}

bool TestScene::FramesUntil(const std::function<bool()>& done, int maxFrames, double dt) {
  // The condition is first checked after a frame, so one runs even when it already holds.
  for (int i = 0; i < maxFrames; ++i) {
    engine_->RunFrame(dt);
    if (done()) return true;
  }
  return false;
}

void TestScene::Seconds(double seconds) {
  // The tolerance absorbs rounding: 0.5 s is 30 frames, but a sum just short of it would run a
  // 31st.
  double end = engine_->UnscaledTime() + seconds - 1e-9;
  while (engine_->UnscaledTime() < end) engine_->RunFrame(1.0 / 60);
}

std::vector<std::string> TestScene::Log() const { return LogHistory(); }

bool TestScene::LogContains(const std::string& text) const { return LogCount(text) > 0; }

// Counts log entries, not occurrences: an entry holding the text twice adds one.
int TestScene::LogCount(const std::string& text) const {
  int n = 0;
  for (auto& l : LogHistory())
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

void TestScene::ClearLog() { ClearLogHistory(); }

}  // namespace br::test
