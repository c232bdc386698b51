#include "fuzz/targets.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/runner.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/services.h"
#include "engine/services/preferences.h"
#include "leaderboard/wire.h"
#include "platform/config.h"
#include "platform/schema.h"
#include "support/scratch_dir.h"

namespace br::fuzz {

namespace fs = std::filesystem;

// Writes straight to stderr, so the finding shows even though Setup() turns the log's stderr
// output off. Being noreturn, it can end a catch block without a return after it.
[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "FUZZ FINDING: %s\n", what.c_str());
  std::abort();
}

namespace {

// The scratch folders this process made, removed when it ends. Made on the first folder, so it
// goes after the worlds built in them (function statics end in the reverse order they were made).
struct ScratchDirs {
  std::vector<fs::path> dirs;
  // The error_code overload keeps a failed removal from throwing out of a destructor. abort() runs
  // no static destructors, so the folders stay behind after a finding.
  ~ScratchDirs() {
    std::error_code ec;
    for (const fs::path& d : dirs) fs::remove_all(d, ec);
  }
};

}  // namespace

// Callers keep the result in a static, so a folder is made once per process and not once per
// input.
fs::path ScratchDir(const std::string& what) {
  static ScratchDirs made;
  fs::path dir = test::MakeScratchDir("br-fuzz-" + what);
  made.dirs.push_back(dir);
  return dir;
}

// Binary mode and the explicit length keep zero bytes and line ends as they are; truncating means
// a short input leaves no tail of a longer one before it.
void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) Finding("cannot write the fuzz input to " + path.string());
}

namespace {

// A rejection must be one line that names the file holding the fault.
void CheckMessage(const std::string& msg) {
  if (msg.find(".json") == std::string::npos) Finding("a rejection names no file: " + msg);
  if (msg.find('\n') != std::string::npos) Finding("a rejection runs over more than one line: " + msg);
  if (msg.size() > 1000) Finding("a rejection of " + std::to_string(msg.size()) + " characters");
}

// Several targets can run in one process, as in the regression test, and the component registry is
// shared by all of them, so registration must happen once.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterAllComponents(ComponentRegistry());
  SetLogToStderr(false);
  SetLogFile("");
}

// The project's scene folder with the three fuzzed files added: every other template, level and
// palette is linked to the real one, so fuzzed data can refer to them.
struct SceneWorld {
  fs::path scenes;
  // One engine serves all inputs: each scene is loaded over whatever the input before it left
  // running.
  std::unique_ptr<Engine> engine;

  SceneWorld() {
    Setup();
    fs::path root = ScratchDir("scenes");
    scenes = root / "scenes";
    fs::path real = fs::path(FindDataRoot()) / "scenes";
    for (const char* sub : {"templates", "levels", "palettes"}) {
      fs::create_directories(scenes / sub);
      std::error_code ec;
      for (auto& e : fs::directory_iterator(real / sub, ec))
        if (!fs::exists(scenes / sub / e.path().filename()))
          fs::create_symlink(fs::absolute(e.path()), scenes / sub / e.path().filename());
    }
    Engine::Options eo;
    eo.dataRoot = FindDataRoot();
    eo.scenesDir = scenes.string();
    engine = std::make_unique<Engine>(eo);
    RunSettings rs;
    rs.cli.headless = true;
    // The built-in player presses what a person would, so that what loads is also played.
    rs.cli.autoplay = true;
    rs.dataRoot = eo.dataRoot;
    rs.dataDir = (root / "data").string();
    fs::create_directories(rs.dataDir);
    InstallSystems(*engine, rs);
    // The bank's samples are made on a worker and the first mix waits for them: they are waited
    // for here, so that a cold bank's making is not charged to the first input played.
    if (auto* audio = engine->System<AudioSystem>()) audio->WaitForSamples();
  }
};

SceneWorld& World() {
  static SceneWorld world;
  return world;
}

}  // namespace

// Four simulated seconds: long enough for a launched ball to reach the bricks and a hazard to
// start, short enough for an input's time limit under the sanitizers.
constexpr int kPlayedFrames = 240;

// Optional: SceneData() builds the same world itself if this was not called.
void SceneDataSetUp() { World(); }

int SceneData(const uint8_t* data, size_t size) {
  SceneWorld& world = World();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    size_t cut = i < 2 ? text.find("\n===\n") : std::string_view::npos;
    parts[i] = text.substr(0, cut);
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 5);
    if (cut == std::string_view::npos) {
      for (int j = i + 1; j < 3; ++j) parts[j] = {};
      break;
    }
  }
  WriteFile(world.scenes / "Fuzz.json", parts[0]);
  WriteFile(world.scenes / "templates/FuzzTemplate.json", parts[1]);
  WriteFile(world.scenes / "levels/FuzzLevel.json", parts[2]);
  try {
    world.engine->LoadSceneNow("Fuzz");
  } catch (const DataError& e) {
    CheckMessage(e.what());
    return 0;
  } catch (const std::exception& e) {
    Finding(std::string("an error that is not a data error: ") + e.what());
  }
  // A scene that loads must also play: its behaviours start, the built-in player launches and
  // steers, physics steps on it, for a few simulated seconds.
  try {
    for (int i = 0; i < kPlayedFrames && !world.engine->QuitRequested(); ++i) world.engine->RunFrame(1.0 / 60);
  } catch (const std::exception& e) {
    Finding(std::string("a loaded scene throws while it runs: ") + e.what());
  }
  return 0;
}

int Preferences(const uint8_t* data, size_t size) {
  Setup();
  static fs::path dir = ScratchDir("prefs");
  std::error_code ec;
  // Empties the folder, so nothing an earlier input's store wrote can affect this one.
  for (auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  WriteFile(dir / "prefs.json", std::string_view(reinterpret_cast<const char*>(data), size));
  // The qualifier is needed because this function hides the class of the same name.
  br::Preferences store(dir.string());
  for (const char* key : {"HS", "HSName", "HLVL", "StartLvl", "Music", "Instructions"}) {
    if (store.Has(key)) {
      (void)store.GetInt(key);
      (void)store.GetString(key);
    }
  }
  // Raising the score makes the write a real change, say 41 to 42; the largest int is kept, as
  // adding 1 would overflow.
  int best = store.GetInt("HS");
  store.SetInt("HS", best < std::numeric_limits<int>::max() ? best + 1 : best);
  store.SetString("HSName", "fuzz");
  // Must come before the second store is opened, which has only the folder to read from.
  store.Flush();
  // What was written reads back as the same store.
  br::Preferences again(dir.string());
  if (again.GetInt("HS") != store.GetInt("HS") || again.GetString("HSName") != "fuzz")
    Finding("the preference store does not read back what it wrote");
  return 0;
}

int Configuration(const uint8_t* data, size_t size) {
  Setup();
  static fs::path dir = ScratchDir("config");
  fs::path file = dir / "config.json";
  WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    // The lookups are inside the try as well, so a DataError from them has its message checked
    // too.
    LoadConfig((fs::path(FindDataRoot()) / "assets/config/default.json").string(), file.string(), "");
    (void)ConfigValue("leaderboard.apiKey", "");
    (void)ConfigValue("leaderboard.baseUrl", "");
    (void)ConfigValue("ads.gameId", "");
  } catch (const DataError& e) {
    CheckMessage(e.what());
  } catch (const std::exception& e) {
    Finding(std::string("an error that is not a data error: ") + e.what());
  }
  return 0;
}

int LeaderboardJson(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Compares the two written forms, not the input, so a date may be accepted in a form other than
  // the one it is written in.
  if (std::optional<LocalDateTime> d = ParseScoreDate(text)) {
    std::string written = FormatScoreDate(*d);
    std::optional<LocalDateTime> again = ParseScoreDate(written);
    if (!again || FormatScoreDate(*again) != written) Finding("a date does not read back: " + written);
  }
  std::optional<std::vector<LeaderboardScore>> list;
  try {
    list = ReadRecordsJson(text);
  } catch (const LeaderboardError& e) {
    if (std::string_view(e.what()).find('\n') != std::string_view::npos) Finding("a multi-line error");
    return 0;
  } catch (const std::exception& e) {
    Finding(std::string("an error that is not a leaderboard error: ") + e.what());
  }
  if (!list) return 0;
  for (const LeaderboardScore& r : *list) {
    // The writer gives a single record and the reader takes a list, hence the brackets. Whatever
    // was read once must survive this, so here even a LeaderboardError is a finding.
    std::string posted = WriteRecordJson(r);
    std::optional<std::vector<LeaderboardScore>> back;
    try {
      back = ReadRecordsJson("[" + posted + "]");
    } catch (const std::exception& e) {
      Finding("a written record does not read: " + posted);
    }
    if (!back || back->size() != 1 || (*back)[0].Score != r.Score || (*back)[0].Id != r.Id ||
        FormatScoreDate((*back)[0].ScoreDate) != FormatScoreDate(r.ScoreDate))
      Finding("a written record reads back otherwise: " + posted);
  }
  return 0;
}

}  // namespace br::fuzz
