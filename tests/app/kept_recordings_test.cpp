// The recordings kept of the last runs: the folder stays within its count and size, the oldest go
// first, and neither this run's file nor one another running game writes is ever removed.
#include "app/kept_recordings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/core/services.h"
#include "platform/config.h"
#include "support/test_dir.h"

namespace br {
namespace {

namespace fs = std::filesystem;

class KeptRecordingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::FreshTestDir("br-kept");
    fs::create_directories(dir / "replays");
    folder = (dir / "replays").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  // An earlier run's recording of `bytes` bytes, started on the day `day` of December.
  fs::path Old(int day, size_t bytes = 10) {
    char name[64];
    std::snprintf(name, sizeof name, "run-202612%02dT120000Z-%d.brrec", day, 100 + day);
    fs::path p = dir / "replays" / name;
    std::ofstream(p) << std::string(bytes, 'x');
    return p;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir / "replays")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir;
  std::string folder;
};

TEST_F(KeptRecordingsTest, KeepsTheNewestWithinTheCountAndLeavesOtherFilesAlone) {
  for (int day = 1; day <= 12; ++day) Old(day);
  std::ofstream(dir / "replays" / "my-best-run.brrec") << "shared by a friend";
  std::string error;
  auto kept = KeptRecording::Start(folder, {5, 1 << 20}, error);
  ASSERT_TRUE(kept) << error;
  EXPECT_TRUE(fs::exists(kept->Path()));
  EXPECT_EQ(fs::path(kept->Path()).parent_path(), fs::path(folder));
  // Four of the old ones (days 9 to 12) and this run's file; the player's own file stays.
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 6u) << ::testing::PrintToString(names);
  EXPECT_EQ(names[0], "my-best-run.brrec");
  EXPECT_EQ(names[1], "run-20261209T120000Z-109.brrec");
  EXPECT_EQ(names[4], "run-20261212T120000Z-112.brrec");
  EXPECT_EQ(names[5], fs::path(kept->Path()).filename().string());
}

TEST_F(KeptRecordingsTest, KeepsWithinTheSizeAndNeverRemovesThisRunsFile) {
  for (int day = 1; day <= 4; ++day) Old(day, 1000);
  std::string error;
  auto kept = KeptRecording::Start(folder, {10, 2500}, error);
  ASSERT_TRUE(kept) << error;
  EXPECT_EQ(Names().size(), 3u);  // days 3 and 4 and the new file: 2,000 bytes
  EXPECT_FALSE(fs::exists(dir / "replays/run-20261202T120000Z-102.brrec"));

  // The run recorded more than the whole allowance: at its end only its own file is left.
  std::ofstream(kept->Path()) << std::string(3000, 'y');
  kept->Trim();
  EXPECT_EQ(Names(), std::vector<std::string>{fs::path(kept->Path()).filename().string()});
}

TEST_F(KeptRecordingsTest, LeavesTheFileOfAGameStillRunning) {
  fs::path running = Old(1);
  Old(2);
  Old(3);
  std::string error;
  auto other = KeptRecording::Start(folder, {10, 1 << 20}, error);  // stands for another game
  ASSERT_TRUE(other) << error;
  int fd = ::open(running.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);  // the oldest is still being written

  auto kept = KeptRecording::Start(folder, {2, 1 << 20}, error);
  ASSERT_TRUE(kept) << error;
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(other->Path()));
  EXPECT_TRUE(fs::exists(kept->Path()));
  EXPECT_NE(kept->Path(), other->Path());  // two runs in one second of one process
  EXPECT_FALSE(fs::exists(dir / "replays/run-20261202T120000Z-102.brrec"));
  ::close(fd);
}

TEST_F(KeptRecordingsTest, NoRecordingWhereTheFolderCannotBeMadeOrNoneIsKept) {
  std::ofstream(dir / "file") << "not a folder";
  std::string error;
  EXPECT_FALSE(KeptRecording::Start((dir / "file" / "replays").string(), {}, error));
  EXPECT_NE(error.find("file/replays"), std::string::npos) << error;

  Old(1);
  EXPECT_FALSE(KeptRecording::Start(folder, {0, 1 << 20}, error));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(Names().empty());
}

TEST_F(KeptRecordingsTest, BadLimitsInTheConfigurationAreOneLineEachAndKeepTheDefaults) {
  fs::path user = dir / "config.json";
  std::ofstream(user) << R"({"replays": {"keep": 5000, "keepMegabytes": 0}})";
  LoadConfig("", user.string(), "");
  ClearLogHistory();
  KeptRecordingLimits l = KeptRecordingLimitsFromConfig();
  EXPECT_EQ(l.count, 10);
  EXPECT_EQ(l.bytes, 50ull << 20);
  std::vector<std::string> lines = LogHistory();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], user.string() +
                          ": replays.keep must be a whole number from 0 to 1000, not \"5000\"; 10 "
                          "recordings kept");
  EXPECT_NE(lines[1].find(user.string() + ": replays.keepMegabytes must be"), std::string::npos) << lines[1];

  std::ofstream(user) << R"({"replays": {"keep": 3, "keepMegabytes": 7}})";
  LoadConfig("", user.string(), "");
  l = KeptRecordingLimitsFromConfig();
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(l.bytes, 7ull << 20);
  LoadConfig("", "", "");
}

}  // namespace
}  // namespace br
