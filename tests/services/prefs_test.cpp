// The preference store: what is written survives a restart and a crash mid-write, kinds are kept
// apart, and an unreadable file is kept aside rather than overwritten.
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "engine/services/data_files.h"
#include "engine/services/preferences.h"
#include "platform/files.h"
#include "game/records.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Prefs, AbsentKeysReadEmptyAndKindsStayApart) {
  TestScene scene;
  EXPECT_FALSE(Prefs::HasKey("HS"));
  EXPECT_EQ(Prefs::GetInt("HS"), 0);
  EXPECT_EQ(Prefs::GetString("HSName"), "");
  Prefs::SetString("HSName", "42");
  Prefs::SetInt("HS", 1200);
  EXPECT_TRUE(Prefs::HasKey("HSName"));
  EXPECT_EQ(Prefs::GetInt("HSName"), 0) << "a text is not read as a number";
  EXPECT_EQ(Prefs::GetString("HS"), "") << "a number is not read as a text";
  EXPECT_EQ(Prefs::GetInt("HS"), 1200);
  Prefs::SetInt("HSName", 7);  // a write of the other kind replaces the value
  EXPECT_EQ(Prefs::GetInt("HSName"), 7);
  EXPECT_EQ(Prefs::GetString("HSName"), "");
}

TEST(Prefs, WritesReachTheDiskAtTheEndOfTheFrameAndSurviveARestart) {
  TestScene scene;
  std::string file = scene.TempDir() + "/data/prefs.json";
  Prefs::SetInt("HS", 3150);
  Prefs::SetString("HSName", "Zoë \"Z\" O'Neil");
  Prefs::SetInt("Tries", -1);  // a key the game does not declare keeps any 32-bit value
  EXPECT_FALSE(fs::exists(file)) << "written before the frame ended";
  scene.Frames(1);
  ASSERT_TRUE(fs::exists(file));

  Preferences restarted(scene.TempDir() + "/data");
  EXPECT_EQ(restarted.GetInt("HS"), 3150);
  EXPECT_EQ(restarted.GetString("HSName"), "Zoë \"Z\" O'Neil");
  EXPECT_EQ(restarted.GetInt("Tries"), -1);
  EXPECT_FALSE(restarted.Has("Music"));
}

TEST(Prefs, WritesAtQuitAreKept) {
  TestScene::Options o;
  o.installSystems = false;
  TestScene scene(o);
  auto& prefs = scene.engine().AddSystem(std::make_unique<PrefsSystem>(scene.TempDir()));
  prefs.Store().SetInt("Music", 1);
  scene.engine().Shutdown();  // no frame ran after the write
  EXPECT_EQ(Preferences(scene.TempDir()).GetInt("Music"), 1);
}

// A process killed at any moment of a write leaves the old file or the new one, whole.
TEST(Prefs, AProcessKilledMidWriteNeverLeavesABrokenFile) {
  // No engine here: forking a process that runs other threads (audio, workers) could leave the
  // child stuck on a lock one of them held.
  std::string dir = (fs::temp_directory_path() / ("br-prefs-kill-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::mt19937 rng(12345);
  for (int round = 0; round < 120; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Big values make each write take long enough for the kill to land inside one.
      close(ready[0]);
      Preferences p(dir);
      for (int i = p.GetInt("n") + 1;; ++i) {
        p.SetInt("n", i);
        p.SetString("payload", std::string(200000, static_cast<char>('a' + i % 26)));
        p.Flush();
        if (ready[1] >= 0) {  // the parent starts its clock once a first write is done
          (void)!write(ready[1], "r", 1);
          close(ready[1]);
          ready[1] = -1;
        }
      }
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    ASSERT_TRUE(fs::exists(dir + "/prefs.json")) << "round " << round;
    Preferences after(dir);
    ASSERT_EQ(after.KeptAside(), "") << "round " << round << ": the file was broken";
    int n = after.GetInt("n");
    std::string payload = after.GetString("payload");
    ASSERT_EQ(payload.size(), 200000u) << "round " << round;
    ASSERT_EQ(payload.front(), static_cast<char>('a' + n % 26)) << "round " << round << ": a mix of two writes";
    ASSERT_EQ(payload.back(), payload.front());
  }
  for (auto& e : fs::directory_iterator(dir))
    EXPECT_TRUE(e.path().filename() == "prefs.json" || e.path().filename() == "prefs.json.tmp") << e.path();
  fs::remove_all(dir);
}

TEST(Prefs, UnreadableFileIsKeptAsideAndReported) {
  struct Case {
    const char* what;
    std::string content;
  };
  for (const Case& c : std::vector<Case>{{"cut off", "{\"HS\": 1200, \"HSNa"},
                                         {"not an object", "[1, 2, 3]"},
                                         {"a number beyond JSON's range", "{\"HS\": 1e400}"},
                                         {"empty", ""}}) {
    TestScene scene;
    std::string dir = scene.TempDir() + "/bad";
    fs::create_directories(dir);
    std::ofstream(dir + "/prefs.json") << c.content;
    scene.ClearLog();

    Preferences p(dir);
    EXPECT_FALSE(p.Has("HS")) << c.what;
    ASSERT_NE(p.KeptAside(), "") << c.what;
    EXPECT_EQ(ReadFile(p.KeptAside()), c.content) << c.what << ": the old file must be kept as it was";
    EXPECT_EQ(scene.LogCount("could not be read"), 1) << c.what;
    EXPECT_TRUE(scene.LogContains(p.KeptAside())) << c.what;

    p.SetInt("HS", 5);
    ASSERT_TRUE(p.Flush());
    EXPECT_EQ(Preferences(dir).GetInt("HS"), 5);
    EXPECT_EQ(ReadFile(p.KeptAside()), c.content) << c.what << ": the kept file was overwritten";
  }
}

// A stored value of the wrong kind or out of its key's range is one log line naming the file and
// the key; it reads as absent (each reader's default) and every other value is kept.
TEST(Prefs, AWrongValueReadsAsAbsentAndTheRestIsKept) {
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"HS", "12.5"},        {"HS", "\"lots\""},   {"HS", "-4"},          {"HLVL", "2147483647"},
               {"StartLvl", "-3"},    {"Music", "7"},       {"Instructions", "true"}, {"HSName", "12"},
               {"HLVL", "[5]"},       {"Other", "1.5"},     {"HS", "99999999999999999999"}};
  for (const Case& c : cases) {
    TestScene scene;
    std::string dir = scene.TempDir() + "/odd";
    fs::create_directories(dir);
    std::string text = std::string("{\"Keep\": 3, \"HSName\": \"Ann\", \"") + c.key + "\": " + c.value + "}";
    if (std::string(c.key) == "HSName") text = std::string("{\"Keep\": 3, \"HSName\": ") + c.value + "}";
    std::ofstream(dir + "/prefs.json") << text;
    scene.ClearLog();

    Preferences p(dir);
    EXPECT_FALSE(p.Has(c.key)) << text;
    EXPECT_EQ(p.GetInt("Keep"), 3) << text;
    if (std::string(c.key) != "HSName") {
      EXPECT_EQ(p.GetString("HSName"), "Ann") << text;
    }
    EXPECT_EQ(p.KeptAside(), "") << text;
    EXPECT_EQ(scene.LogCount(dir + "/prefs.json: \"" + c.key + "\""), 1) << text;
  }
}

// The highest-level rule holds at the integer limit instead of wrapping round; a level that far
// is in no list, so the next game starts at the first.
TEST(Prefs, TheLevelRuleSaturatesNearTheIntegerLimit) {
  TestScene scene;
  Prefs::SetInt(PrefKeys::kHighestLevel, std::numeric_limits<int>::max());
  RecordLevelReached(12, 5, 24);
  EXPECT_EQ(Prefs::GetInt(PrefKeys::kHighestLevel), std::numeric_limits<int>::max());
  EXPECT_EQ(Prefs::GetInt(PrefKeys::kStartLevel), 0);
}

TEST(Prefs, AFailingDiskIsLoggedOnceAndRetried) {
  TestScene scene;
  std::string dir = scene.TempDir() + "/gone";
  fs::create_directories(dir);
  Preferences p(dir);
  fs::remove_all(dir);  // the directory vanished under the game
  p.SetInt("HS", 9);
  EXPECT_FALSE(p.Flush());
  EXPECT_FALSE(p.Flush());
  EXPECT_EQ(scene.LogCount("Preferences: cannot"), 1);
  EXPECT_TRUE(p.Dirty());
  fs::create_directories(dir);
  EXPECT_TRUE(p.Flush());
  EXPECT_EQ(Preferences(dir).GetInt("HS"), 9);
}

}  // namespace
}  // namespace br::test

namespace br::test {
namespace {

// A run without a data directory (a replay) touches no file: the data files it reads and writes
// are its own copies in memory, started from what it is given, read by the rules of the files (a
// copy that does not read is dropped with one line) and removed as files are.
TEST(MemoryDataFiles, ARunWithoutADirectoryKeepsItsFilesInMemory) {
  TestScene::Options bare;
  bare.installSystems = false;
  TestScene scene(bare);
  auto& files = static_cast<DataDirSystem&>(scene.engine().AddSystem(std::make_unique<DataDirSystem>("")));
  auto read = [](std::string_view name) {
    std::string seen = "<none>";
    EXPECT_TRUE(DataFiles::ReadStore(
        name, 64, [&](const std::string& t) {
          if (t == "bad") throw std::runtime_error("not what a store holds");
          seen = t;
        },
        "Store", "nothing", "unsaved"));
    return seen;
  };
  EXPECT_EQ(DataFiles::PathOf("a.json"), "");
  EXPECT_EQ(read("a.json"), "<none>");
  files.MemoryFiles()["a.json"] = "given";  // a recording's copy
  EXPECT_EQ(read("a.json"), "given");
  EXPECT_TRUE(DataFiles::Write("a.json", "written"));
  EXPECT_EQ(read("a.json"), "written");
  EXPECT_TRUE(DataFiles::Remove("a.json"));
  EXPECT_EQ(read("a.json"), "<none>");
  for (const char* refused : {"bad", "far longer than the sixty-four bytes this store takes at the very most"}) {
    SCOPED_TRACE(refused);
    scene.ClearLog();
    files.MemoryFiles()["a.json"] = refused;
    EXPECT_EQ(read("a.json"), "<none>");
    EXPECT_EQ(scene.LogCount("Store: a.json (this run's copy) could not be read ("), 1);
    EXPECT_EQ(files.MemoryFiles().count("a.json"), 0u) << "a refused copy is dropped";
  }
  EXPECT_TRUE(fs::is_empty(scene.TempDir())) << "a file was written outside memory";
}

}  // namespace
}  // namespace br::test
