// Replays every seed and every input that once made a fuzz target fail, through the same entry
// points the fuzzers call: a fault that comes back aborts this test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets.h"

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

}  // namespace
}  // namespace br
