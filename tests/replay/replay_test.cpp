// Recorded runs played back: the real game records autoplayed runs and plays each recording
// headless, and the two reports must agree figure for figure (the wall clock aside). Then the
// recordings that must not play, or play only in part.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "replay/recording.h"
#include "support/game_run.h"
#include "support/test_dir.h"

namespace br {
namespace {

namespace fs = std::filesystem;
using test::GameRun;
using test::RunGame;

// The report line of a run's output, without its wall-clock figures.
nlohmann::json ReportOf(const GameRun& r) {
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("{\"frames\"")) {
      nlohmann::json j = nlohmann::json::parse(line);
      j.erase("wall_seconds");
      j.erase("replay");  // names the file, which is the point; checked on its own
      return j;
    }
  return nullptr;
}

// Lines of the game's own (not the game's log) in the output.
std::vector<std::string> GameLines(const GameRun& r) {
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("brick-rescue: ")) lines.push_back(line);
  return lines;
}

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::FreshTestDir("br-replay"); }
  void TearDown() override { fs::remove_all(dir); }
  std::string File(const std::string& name) const { return (dir / name).string(); }
  // Records `args` into `file` (a fresh data directory unless `data` names one).
  GameRun Record(const std::string& args, const std::string& file, const std::string& data = "rec-data") {
    return RunGame("--headless --report --data-dir " + File(data) + " " + args + " --record " + File(file));
  }
  GameRun Replay(const std::string& file, const std::string& more = "") {
    return RunGame("--headless --report --data-dir " + File("play-data") + " --replay " + File(file) + " " + more);
  }
  fs::path dir;
};

struct Case {
  const char* name;
  const char* args;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ReplayOfRun : public ReplayTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ReplayOfRun, PlaysBackToTheSameReport) {
  GameRun rec = Record(GetParam().args, "run.rec");
  ASSERT_EQ(rec.code, 0) << rec.out;
  nlohmann::json recorded = ReportOf(rec);
  ASSERT_TRUE(recorded.is_object()) << rec.out;
  // The run played: something was scored (a replay that fed nothing would score nothing too).
  int64_t scored = recorded.value("score", int64_t{0}) + recorded.value("p1_score", int64_t{0}) +
                   recorded.value("p2_score", int64_t{0});
  EXPECT_GT(scored, 0) << recorded.dump();

  GameRun play = Replay("run.rec");
  ASSERT_EQ(play.code, 0) << play.out;
  EXPECT_EQ(ReportOf(play), recorded) << play.out;
  EXPECT_NE(play.out.find("\"replay\":\"" + File("run.rec") + "\""), std::string::npos) << play.out;
  EXPECT_TRUE(GameLines(play).empty()) << play.out;
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplayOfRun,
                         ::testing::Values(
                             // From the opening menu: the options, the duel, back, then the single-player game.
                             Case{"OpeningMenu", "--autoplay --seed 11 --frames 9000"},
                             Case{"Crusher01", "--autoplay --seed 12 --level 7 --frames 3600"},
                             Case{"Fire01", "--autoplay --seed 13 --level 9 --frames 3600"},
                             Case{"Ocean01", "--autoplay --seed 14 --level 11 --frames 3600"},
                             Case{"Spawner01", "--autoplay --seed 15 --level 13 --frames 3600"},
                             Case{"CrusherRelease01", "--autoplay --seed 16 --level 15 --frames 3600"},
                             Case{"Fire02", "--autoplay --seed 17 --level 17 --frames 3600"},
                             Case{"Ocean02", "--autoplay --seed 18 --level 19 --frames 3600"},
                             Case{"Crusher02", "--autoplay --seed 19 --level 21 --frames 3600"},
                             Case{"Duel", "--autoplay --seed 20 --scene MultiPlayer --frames 6000"},
                             // A step of its own, and games long enough for a game over and a name saved.
                             Case{"LongSteps",
                                  "--autoplay --seed 22 --scene GameScene --fixed-dt 0.025 --frames 12000"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A replay starts from the preferences its run found (best score, start level, hints seen), not
// from the ones where it is played.
TEST_F(ReplayTest, StartsFromTheStoredRecordsOfItsRun) {
  ASSERT_EQ(Record("--autoplay --seed 31 --scene GameScene --frames 12000", "first.rec", "player").code, 0);
  GameRun rec = Record("--autoplay --seed 32 --scene GameScene --frames 6000", "second.rec", "player");
  ASSERT_EQ(rec.code, 0) << rec.out;
  std::string prefsBefore;
  {
    std::ifstream in(dir / "player/prefs.json");
    prefsBefore.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_NE(prefsBefore.find("\"HS\""), std::string::npos);
  // Played where the other run's records are: the same game all the same, and those records untouched.
  GameRun play = RunGame("--headless --report --data-dir " + File("player") + " --replay " + File("second.rec"));
  ASSERT_EQ(play.code, 0) << play.out;
  EXPECT_EQ(ReportOf(play), ReportOf(rec));
  std::ifstream in(dir / "player/prefs.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), prefsBefore);
}

// A run that goes on from a game left unfinished ("Continue", pressed as a player would) plays back
// to the same report: the checkpoint it went on from is in the recording. Played back where the
// player's own checkpoint lies, or anywhere else, the replay neither reads nor writes one.
TEST_F(ReplayTest, AContinuedGameReplaysToTheSameReportAndTouchesNoCheckpoint) {
  auto read = [](const fs::path& p) {
    std::ifstream in(p);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
  };
  // Left unfinished on the seventh level: the run ends mid-game, as a closed window does.
  ASSERT_EQ(Record("--autoplay --seed 41 --scene GameScene --level 6 --frames 2400", "first.rec", "player").code, 0);
  const std::string left = read(dir / "player/checkpoint.json");
  ASSERT_NE(left.find("\"level\": 6"), std::string::npos) << left;
  GameRun rec = Record("--autoplay --seed 42 --frames 12000", "second.rec", "player");
  ASSERT_EQ(rec.code, 0) << rec.out;
  EXPECT_NE(read(dir / "player/brick-rescue.log").find("autoplay: press SelectGame/Card/Continue"), std::string::npos)
      << "the run did not go on from the checkpoint";
  const std::string after = read(dir / "player/checkpoint.json");
  ASSERT_FALSE(after.empty());

  GameRun mine = RunGame("--headless --report --data-dir " + File("player") + " --replay " + File("second.rec"));
  ASSERT_EQ(mine.code, 0) << mine.out;
  EXPECT_EQ(ReportOf(mine), ReportOf(rec));
  EXPECT_EQ(read(dir / "player/checkpoint.json"), after) << "the replay wrote the player's checkpoint";
  GameRun elsewhere = Replay("second.rec");
  ASSERT_EQ(elsewhere.code, 0) << elsewhere.out;
  EXPECT_EQ(ReportOf(elsewhere), ReportOf(rec));
  EXPECT_FALSE(fs::exists(dir / "play-data/checkpoint.json"));
}

TEST_F(ReplayTest, RefusesChangedSceneDataUnlessAskedToPlayAnyway) {
  fs::copy(BR_SOURCE_DIR "/scenes", dir / "scenes", fs::copy_options::recursive);
  ASSERT_EQ(Record("--autoplay --seed 41 --level 9 --frames 600 --scenes-dir " + File("scenes"), "run.rec").code, 0);
  fs::path ball = dir / "scenes/templates/Ball.json";
  std::string text;
  {
    std::ifstream in(ball);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  size_t at = text.find("\"maxVelocity\": 9");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 16, "\"maxVelocity\": 8");
  std::ofstream(ball) << text;

  GameRun refused = Replay("run.rec", "--scenes-dir " + File("scenes"));
  EXPECT_NE(refused.code, 0);
  EXPECT_EQ(GameLines(refused),
            std::vector<std::string>{"brick-rescue: will not play \"" + File("run.rec") +
                                     "\": it was recorded with other scene data: scenes/templates/Ball.json differs "
                                     "(--replay-anyway plays it all the same)"});
  EXPECT_TRUE(ReportOf(refused).is_null()) << "it must not start";

  GameRun anyway = Replay("run.rec", "--scenes-dir " + File("scenes") + " --replay-anyway");
  EXPECT_EQ(anyway.code, 0) << anyway.out;
  EXPECT_EQ(GameLines(anyway), std::vector<std::string>{"brick-rescue: playing \"" + File("run.rec") +
                                                        "\" anyway: it was recorded with other scene data: "
                                                        "scenes/templates/Ball.json differs"});
  EXPECT_EQ(ReportOf(anyway).value("frames", 0), 600);
}

TEST_F(ReplayTest, RefusesARecordingOfAnotherVersionUnlessAskedToPlayAnyway) {
  GameRun rec = Record("--autoplay --seed 42 --level 11 --frames 900", "run.rec");
  ASSERT_EQ(rec.code, 0) << rec.out;
  // The same run, as another version of the game would have written it.
  Recording r;
  std::string error;
  ASSERT_TRUE(ReadRecording(File("run.rec"), r, error)) << error;
  std::string ours = r.header.version;
  r.header.version = "0.0.1";
  {
    RecordingWriter w;
    ASSERT_TRUE(w.Open(File("old.rec"), r.header)) << w.Error();
    for (const RecordedFrame& f : r.frames) ASSERT_TRUE(w.WriteFrame(f));
  }
  GameRun refused = Replay("old.rec");
  EXPECT_NE(refused.code, 0);
  EXPECT_EQ(GameLines(refused), std::vector<std::string>{"brick-rescue: will not play \"" + File("old.rec") +
                                                         "\": it was recorded by version 0.0.1 of the game, this "
                                                         "is version " +
                                                         ours + " (--replay-anyway plays it all the same)"});
  GameRun anyway = Replay("old.rec", "--replay-anyway");
  EXPECT_EQ(anyway.code, 0) << anyway.out;
  EXPECT_EQ(GameLines(anyway).size(), 1u) << anyway.out;
  // Nothing else changed: the run is the same.
  EXPECT_EQ(ReportOf(anyway), ReportOf(rec));
}

TEST_F(ReplayTest, CutShortPlaysToItsLastWholeFrame) {
  const std::string args = "--autoplay --seed 51 --scene GameScene --frames 3000";
  ASSERT_EQ(Record(args, "run.rec").code, 0);
  std::string bytes;
  {
    std::ifstream in(File("run.rec"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Cut inside the frames: past the header, short of the end, one byte into a frame or more. Where
  // the cut falls depends on the header's size (it lists the scene and asset files); one that lands
  // between two frames is the unclosed file tested below, so the cut moves on a byte.
  GameRun play{0, ""};
  std::vector<std::string> lines;
  for (size_t cut = bytes.size() * 2 / 3 + 1, tries = 0; tries < 4; ++cut, ++tries) {
    std::ofstream(File("cut.rec"), std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
    play = Replay("cut.rec");
    ASSERT_EQ(play.code, 0) << play.out;
    lines = GameLines(play);
    ASSERT_EQ(lines.size(), 1u) << play.out;
    if (lines[0].find("without its closing mark") == std::string::npos) break;
  }
  int64_t last = ReportOf(play).value("frames", int64_t{-1});
  ASSERT_GT(last, 100);
  ASSERT_LT(last, 3000);
  EXPECT_NE(lines[0].find("is cut short at byte "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("in frame " + std::to_string(last + 1) + ": it plays to frame " + std::to_string(last)),
            std::string::npos)
      << lines[0];
  // What it played is the recorded run up to that frame.
  GameRun shorter =
      Record(args.substr(0, args.find("--frames")) + "--frames " + std::to_string(last), "short.rec", "short-data");
  EXPECT_EQ(ReportOf(play), ReportOf(shorter));

  // Without its closing mark (a run that crashed between frames), a file says so and plays whole.
  std::ofstream(File("unclosed.rec"), std::ios::binary) << bytes.substr(0, bytes.size() - 2);
  GameRun unclosed = Replay("unclosed.rec");
  EXPECT_EQ(unclosed.code, 0);
  ASSERT_EQ(GameLines(unclosed).size(), 1u) << unclosed.out;
  EXPECT_NE(GameLines(unclosed)[0].find("after frame 3000, without its closing mark"), std::string::npos)
      << unclosed.out;
}

TEST_F(ReplayTest, RefusesWhatIsNoPlayableRecordingInOneLine) {
  ASSERT_EQ(Record("--scene GameScene --frames 30", "run.rec").code, 0);
  std::string bytes;
  {
    std::ifstream in(File("run.rec"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string damaged = bytes;
  damaged[40] ^= 0x10;  // inside the header's text
  std::ofstream(File("damaged.rec"), std::ios::binary) << damaged;
  std::ofstream(File("short.rec"), std::ios::binary) << bytes.substr(0, 12);
  std::ofstream(File("empty.rec"), std::ios::binary);
  std::ofstream(File("text.rec")) << "{\"frames\": 30}\n";
  fs::create_directories(dir / "folder.rec");

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"damaged.rec", "is a recording whose header is damaged"},
      {"short.rec", "is a recording whose header is cut short or missing"},
      {"empty.rec", "is not a recording of this game"},
      {"text.rec", "is not a recording of this game"},
      {"folder.rec", "cannot read the recording \"" + File("folder.rec") + "\": not a regular file"},
      {"missing.rec", "cannot read the recording \"" + File("missing.rec") + "\": No such file or directory"},
  };
  for (auto& [file, expected] : cases) {
    GameRun r = Replay(file);
    EXPECT_EQ(r.code, 1) << file << ": " << r.out;
    std::vector<std::string> lines = GameLines(r);
    ASSERT_EQ(lines.size(), 1u) << file << ": " << r.out;
    EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
    EXPECT_TRUE(ReportOf(r).is_null()) << file;
  }
  // A recording that cannot be made stops the run before it starts.
  GameRun r = RunGame("--headless --frames 10 --data-dir " + File("d") + " --record " + File("folder.rec"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(GameLines(r), std::vector<std::string>{"brick-rescue: cannot write the recording \"" + File("folder.rec") +
                                                   "\": not a regular file"});
}

}  // namespace
}  // namespace br
