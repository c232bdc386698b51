// The command line and the program as a whole: flags, the run report, and clear failures.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/cli.h"
#include "support/game_run.h"
#include "support/test_dir.h"

namespace br {
namespace {

namespace fs = std::filesystem;

using test::GameRun;
using test::RunGame;

// The values all differ, so one stored in the wrong option shows up as a mismatch.
TEST(CliTest, ParsesEveryFlag) {
  std::string error;
  bool help = false;
  auto o = ParseCommandLine({"--scene", "GameScene", "--headless", "--frames", "120", "--fixed-dt", "0.02", "--seed",
                             "7", "--autoplay", "--screenshot", "s.png", "--data-dir", "d", "--config", "c.json",
                             "--log", "l.txt", "--report", "--scenes-dir", "sd", "--audio-out", "a.wav", "--level", "3"},
                            error, help);
  // An assertion rather than an expectation, because the lines below dereference the result.
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->scene, "GameScene");
  // `fixedDtGiven` is kept apart from the step itself: it tells a step that was asked for from the
  // default one.
  EXPECT_TRUE(o->headless && o->autoplay && o->report && o->fixedDtGiven);
  EXPECT_EQ(o->frames, 120);
  EXPECT_DOUBLE_EQ(o->fixedDt, 0.02);
  EXPECT_EQ(*o->seed, 7u);
  EXPECT_EQ(o->screenshot, "s.png");
  EXPECT_EQ(o->dataDir, "d");
  EXPECT_EQ(o->configFile, "c.json");
  EXPECT_EQ(o->logFile, "l.txt");
  EXPECT_EQ(o->scenesDir, "sd");
  EXPECT_EQ(o->audioOut, "a.wav");
  EXPECT_EQ(o->level, 3);
}

// The opening menu has no level choice: `--level` alone opens the single-player game there, while
// a named scene keeps it (the duel takes the level as its pair of walls).
TEST(CliTest, ALevelWithoutASceneOpensTheSinglePlayerGame) {
  // Arguments first, then the scene expected. The last two cases put `--level` before and after
  // `--scene`, so a named scene must win in either order.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "OpeningScene"},
      {{"--level", "7"}, "GameScene"},
      {{"--level", "3", "--scene", "MultiPlayer"}, "MultiPlayer"},
      {{"--scene", "OpeningScene", "--level", "3"}, "OpeningScene"},
  };
  for (auto& [args, scene] : cases) {
    std::string error;
    bool help = false;
    auto o = ParseCommandLine(args, error, help);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->scene, scene) << testing::PrintToString(args);
  }
}

TEST(CliTest, RejectsBadCommandLines) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "ten"}, "--frames takes a whole number"},
      {{"--frames", "-3"}, "--frames takes a whole number"},
      {{"--fixed-dt", "0"}, "--fixed-dt takes seconds"},
      {{"--seed", "x1"}, "--seed takes a whole number"},
      {{"--level", "-1"}, "--level takes a level index"},
      {{"--replay", "r.rec", "--seed", "3"}, "--seed cannot go with it"},
      {{"--autoplay", "--replay", "r.rec"}, "--autoplay cannot go with it"},
      {{"--replay", "r.rec", "--record", "s.rec"}, "--replay and --record cannot go together"},
      {{"--replay-anyway"}, "--replay-anyway goes with --replay FILE"},
      {{"--record", ""}, "--record takes a file name"},
      {{"--data-dir", ""}, "--data-dir takes a folder name"},
      {{"--scenes-dir", ""}, "--scenes-dir takes a folder name"},
      {{"--config", ""}, "--config takes a file name"},
  };
  for (auto& [args, expected] : cases) {
    std::string error;
    bool help = false;
    EXPECT_FALSE(ParseCommandLine(args, error, help)) << args[0];
    EXPECT_NE(error.find(expected), std::string::npos) << error;
  }
}

// Runs the real program through `RunGame` on small scenes written for the test, with scenes and
// data under a fresh folder that is removed afterwards.
class GameBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::FreshTestDir("br-cli");
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes/Plain.json") << R"({"objects": [{"name": "Thing", "position": [1, 2]}]})";
    // Well-formed JSON whose fault shows only when the component type is looked up.
    std::ofstream(dir / "scenes/Broken.json") << R"({"objects": [{"name": "Thing", "components": [{"type": "NoSuchType"}]}]})";
    std::ofstream(dir / "scenes/NotJson.json") << "{ objects: ";
  }
  void TearDown() override { fs::remove_all(dir); }
  // Both folders are passed on each run, so the project's scenes and the user's saved data stay
  // out of the test.
  std::string Args(const std::string& scene) {
    return "--headless --scenes-dir " + (dir / "scenes").string() + " --data-dir " + (dir / "data").string() +
           " --scene " + scene;
  }
  fs::path dir;
};

TEST_F(GameBinaryTest, ReportsOneJsonLine) {
  GameRun r = RunGame(Args("Plain") + " --frames 120 --report");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("{\"frames\":120,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"scene\":\"Plain\""), std::string::npos) << r.out;
  // No step is given, so this pins the default one: 120 frames of 1/60 s make 2 seconds.
  EXPECT_NE(r.out.find("\"sim_seconds\":2"), std::string::npos) << r.out;
}

TEST_F(GameBinaryTest, BadDataFailsWithOneLineNamingFileAndProblem) {
  // `SetUp` writes no file for "Missing", which covers a scene that does not exist.
  for (auto [scene, expected] : {std::pair{"Broken", "Broken.json: object \"Thing\": unknown component type \"NoSuchType\""},
                                 std::pair{"NotJson", "NotJson.json:1:3: not valid JSON"},
                                 std::pair{"Missing", "Missing.json: no such scene file"}}) {
    GameRun r = RunGame(Args(scene) + " --frames 10");
    EXPECT_NE(r.code, 0) << scene;
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
  }
  GameRun r = RunGame("--frames x");
  // A bad command line has its own exit code, 2, and prints the usage. Faulty scene data above
  // need only fail.
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("usage:"), std::string::npos);
}

// A window with no display to open it on: the run ends at once with the one line that says so and
// exit code 1, printing no report, whether the video layer cannot start at all (the X driver asked
// for by name, no server named) or starts only with a driver that draws nowhere. With an empty
// cache the sound bank is still being made when the run ends (it used to wait for it for ever).
TEST_F(GameBinaryTest, AWindowWithNoDisplayEndsTheRunWithOneLine) {
  const std::string args = "--scenes-dir " + (dir / "scenes").string() + " --data-dir " + (dir / "data").string() +
                           " --scene Plain --frames 10 --report";
  int run = 0;
  for (auto [unset, set] : {std::pair{"", "SDL_VIDEODRIVER=x11"}, std::pair{"-u SDL_VIDEODRIVER", ""}}) {
    const std::string env = std::string("timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY ") + unset +
                            " XDG_CACHE_HOME=" + (dir / ("cache" + std::to_string(run++))).string() + " " + set + " ";
    GameRun r = RunGame(args, env);
    EXPECT_EQ(r.code, 1) << env << r.out;
    EXPECT_NE(r.out.find("brick-rescue: cannot open a window ("), std::string::npos) << env << r.out;
    EXPECT_NE(r.out.find("run with --headless to play without one"), std::string::npos) << env << r.out;
    EXPECT_EQ(r.out.find("\"frames\""), std::string::npos) << env << r.out;
  }
}

}  // namespace
}  // namespace br
