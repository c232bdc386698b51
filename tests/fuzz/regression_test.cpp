// Replays every seed and every input that once made a fuzz target fail, through the same entry
// points the fuzzers call: a fault that comes back aborts this test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets.h"
#include "support/scratch_dir.h"
#include "support/test_dir.h"

namespace br {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs(const std::string& target) {
  std::vector<fs::path> out;
  for (const char* kind : {"corpus", "regressions"}) {
    fs::path dir = fs::path(BR_FUZZ_DIR) / kind / target;
    if (!fs::is_directory(dir)) continue;
    for (auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void Replay(const std::string& target, int (*entry)(const uint8_t*, size_t)) {
  auto inputs = Inputs(target);
  ASSERT_FALSE(inputs.empty()) << "no inputs for " << target;
  for (const fs::path& p : inputs) {
    SCOPED_TRACE(p.string());
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  }
}

TEST(FuzzRegressions, SceneData) { Replay("scene_data", &fuzz::SceneData); }
TEST(FuzzRegressions, Preferences) { Replay("preferences", &fuzz::Preferences); }
TEST(FuzzRegressions, Configuration) { Replay("configuration", &fuzz::Configuration); }
TEST(FuzzRegressions, LeaderboardJson) { Replay("leaderboard_json", &fuzz::LeaderboardJson); }
TEST(FuzzRegressions, LeaderboardPost) { Replay("leaderboard_post", &fuzz::LeaderboardPost); }
TEST(FuzzRegressions, Recording) { Replay("recording", &fuzz::RecordingFile); }
TEST(FuzzRegressions, Records) { Replay("records", &fuzz::RecordsFile); }
TEST(FuzzRegressions, SoundBank) { Replay("sound_bank", &fuzz::SoundBankFile); }
TEST(FuzzRegressions, LayerTable) { Replay("layer_table", &fuzz::LayerTableFile); }
TEST(FuzzRegressions, InputMap) { Replay("input_map", &fuzz::InputMapFile); }

// The targets' scratch folders go when the process ends: this program, run again for three of
// the targets with a temporary folder of this test's own, leaves that folder empty.
TEST(FuzzScratch, ATargetsProcessLeavesNoFolderBehind) {
  fs::path tmp = test::FreshTestDir("br-fuzz-scratch");
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string cmd = "TMPDIR=" + tmp.string() + " " + self +
                    " --gtest_filter=FuzzRegressions.Preferences:FuzzRegressions.Configuration:"
                    "FuzzRegressions.Recording >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << left.front();
  fs::remove_all(tmp);
}

// A process that died cannot remove its scratch folders; the next one of that kind does, and only
// those of processes that are gone.
TEST(FuzzScratch, TheFoldersOfAProcessThatIsGoneAreRemovedByTheNext) {
  fs::path base = test::FreshTestDir("br-fuzz-scratch");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child), alive = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {"br-x-" + gone + "-0", true},      {"br-x-" + gone + "-7", true},
      {"br-x-" + alive + "-0", false},    // this process is running
      {"br-x-1-0", false},                // so is the first process
      {"br-x-" + gone, false},            // not a scratch folder's name
      {"br-x-" + gone + "x-0", false},    //
      {"br-xy-" + gone + "-0", false},    // another kind of scratch folder
      {"br-y-" + gone + "-0", false},     //
  };
  for (const Case& c : cases) fs::create_directories(base / c.name / "data");
  test::RemoveScratchOfGoneProcesses(base, "br-x");
  for (const Case& c : cases) EXPECT_EQ(!fs::exists(base / c.name), c.removed) << c.name;
  fs::remove_all(base);
}

}  // namespace
}  // namespace br
