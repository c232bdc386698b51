// A game that dies says so in one line naming its recording, and still dies as it would have: the
// same signal, the same exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/game_run.h"
#include "support/test_dir.h"

namespace br {
namespace {

namespace fs = std::filesystem;

using test::GameRun;
using test::RunGame;

// Gives each test an empty folder, so the recordings and logs found in it come from that test's
// runs alone.
class CrashLineTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::FreshTestDir("br-crash"); }
  void TearDown() override { fs::remove_all(dir); }
  // The lines of `text` that start with `prefix`.
  static std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(prefix)) out.push_back(line);
    return out;
  }
  fs::path dir;
};

TEST_F(CrashLineTest, AFatalSignalOrAnUncaughtErrorWritesOneLineNamingTheRunsRecording) {
  // `kind` is both the crash asked for and the name of the run's data folder.
  struct Case {
    std::string kind;
    int code;
    std::string what;
  };
  // A process killed by a signal is reported as 128 plus its number: 139 for SIGSEGV (11), 134 for
  // SIGABRT (6). An uncaught exception ends in `abort`, so "throw" shares the code 134, but its
  // line must give the error's text instead of the signal.
  const Case cases[] = {
      {"segv", 128 + SIGSEGV, "crash: signal 11 (SIGSEGV); this run's recording: "},
      {"abort", 128 + SIGABRT, "crash: signal 6 (SIGABRT); this run's recording: "},
      {"throw", 128 + SIGABRT,
       "crash: uncaught error: a crash asked for by BRICK_RESCUE_TEST_CRASH; this run's recording: "},
  };
  for (const Case& c : cases) {
    fs::path data = dir / c.kind;
    // The crash is set for frame 30, well before the 600 asked for. The variable goes in front of
    // the command, so its trailing space is needed.
    GameRun r = RunGame("--headless --scene GameScene --frames 600 --data-dir " + data.string(),
                        "BRICK_RESCUE_TEST_CRASH=" + c.kind + "@30 ");
    EXPECT_EQ(r.code, c.code) << c.kind << "\n" << r.out;
    std::vector<std::string> lines = LinesStarting(r.out, "crash:");
    // Exactly one: an uncaught error that was reported again as SIGABRT would fail here.
    ASSERT_EQ(lines.size(), 1u) << c.kind << "\n" << r.out;
    ASSERT_TRUE(lines[0].starts_with(c.what)) << lines[0];
    // What follows the fixed text is the path. The assertion above guarantees that the line is
    // long enough to cut.
    fs::path recording = lines[0].substr(c.what.size());
    EXPECT_EQ(recording.parent_path(), data / "replays");
    EXPECT_TRUE(fs::is_regular_file(recording)) << recording;
    std::ifstream log(data / "brick-rescue.log");
    std::string logText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The log must hold the very same line as the output, and only once.
    EXPECT_EQ(LinesStarting(logText, "crash:"), lines) << c.kind;
  }
}

// The report's line, without the figures of the wall clock and the file's name.
std::string Figures(const std::string& out) {
  size_t at = out.rfind("{\"frames\"");
  // Returns a readable note, so a missing report shows up in the failed comparison.
  if (at == std::string::npos) return "no report in: " + out;
  std::string line = out.substr(at, out.find('\n', at) - at);
  // Each field goes with the comma after it. If it was the last one, the comma before it remains:
  // {"frames":700,"replay":"a"} becomes {"frames":700,}, which the next step closes up.
  line = std::regex_replace(line, std::regex("\"(wall_seconds|replay)\":(\"[^\"]*\"|[^,}]*),?"), "");
  return std::regex_replace(line, std::regex(",\\}"), "}");
}

// Compares the replay of a run that crashed at frame 700 with an uncrashed run of 700 frames.
// Equal figures mean that the recording lost nothing before the crash.
TEST_F(CrashLineTest, TheRecordingOfACrashedRunPlaysToItsLastFrame) {
  // Shared by both played runs: the same seed and autoplay make them comparable, leaving only the
  // frame limit, the folder and the crash to differ.
  const std::string game = "--headless --autoplay --scene GameScene --seed 4 --report ";
  GameRun crashed =
      RunGame(game + "--frames 5000 --data-dir " + (dir / "crashed").string(), "BRICK_RESCUE_TEST_CRASH=segv@700 ");
  ASSERT_EQ(crashed.code, 128 + SIGSEGV) << crashed.out;
  const std::string what = "crash: signal 11 (SIGSEGV); this run's recording: ";
  std::vector<std::string> lines = LinesStarting(crashed.out, what);
  ASSERT_EQ(lines.size(), 1u) << crashed.out;

  GameRun replay = RunGame("--headless --report --replay " + lines[0].substr(what.size()));
  // The replay runs without the crash variable, so it must end normally.
  EXPECT_EQ(replay.code, 0) << replay.out;
  EXPECT_NE(replay.out.find("it plays to frame 700"), std::string::npos) << replay.out;
  // Where the same run without a crash stopped at that frame.
  GameRun whole = RunGame(game + "--frames 700 --data-dir " + (dir / "whole").string());
  // Makes sure that a real report is compared below, not two notes about missing ones.
  EXPECT_NE(Figures(whole.out).find("\"frames\":700,"), std::string::npos) << whole.out;
  EXPECT_EQ(Figures(replay.out), Figures(whole.out));
}

TEST_F(CrashLineTest, ARunWithItsOwnFileOrAReplayKeepsNoRecordingAndTheLineNamesItsFile) {
  const fs::path data = dir / "data", own = dir / "own.brrec";
  // Must run first: the file it leaves on crashing at frame 200 is what the second run replays.
  GameRun recorded =
      RunGame("--headless --scene GameScene --frames 300 --data-dir " + data.string() + " --record " + own.string(),
              "BRICK_RESCUE_TEST_CRASH=segv@200 ");
  EXPECT_EQ(LinesStarting(recorded.out, "crash:"),
            std::vector<std::string>{"crash: signal 11 (SIGSEGV); this run's recording: " + own.string()})
      << recorded.out;
  // Crashes at frame 100, while the recording still has frames left. The line then says "this run
  // replays" in place of "this run's recording".
  GameRun replayed = RunGame("--headless --data-dir " + data.string() + " --replay " + own.string(),
                             "BRICK_RESCUE_TEST_CRASH=abort@100 ");
  EXPECT_EQ(replayed.code, 128 + SIGABRT) << replayed.out;
  EXPECT_EQ(LinesStarting(replayed.out, "crash:"),
            std::vector<std::string>{"crash: signal 6 (SIGABRT); this run replays: " + own.string()})
      << replayed.out;
  // Neither run may add a recording of its own. The folder may be absent or empty.
  EXPECT_TRUE(!fs::exists(data / "replays") || fs::is_empty(data / "replays"));
}

TEST_F(CrashLineTest, ARunThatEndsWellWritesNoCrashLine) {
  // The crash is set for frame 31 of a run that ends after 30, so the crash setting is present but
  // never reached.
  GameRun r = RunGame("--headless --scene GameScene --frames 30 --data-dir " + (dir / "data").string(),
                      "BRICK_RESCUE_TEST_CRASH=segv@31 ");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(LinesStarting(r.out, "crash:").empty()) << r.out;
}

}  // namespace
}  // namespace br
