// Level sets from the command line, as a player runs the game: a set played headless with the
// built-in player, its records kept apart from the shipped set's, its run recorded and replayed;
// a set imported into the data folder, and every broken or hostile one refused in one line with
// nothing in the data folder changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/game_run.h"
#include "support/test_dir.h"

namespace br {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::GameRun;
using test::RunGame;

// Reads a level the game ships straight from the source tree, so these tests follow changes to the
// real scenes. A name with no file behind it makes json::parse throw, which fails the test at once
// instead of passing on an empty level.
json ShippedLevel(const std::string& name) {
  std::ifstream in(std::string(BR_SOURCE_DIR) + "/scenes/levels/" + name + ".json");
  return json::parse(in);
}

// Fills the order and the levels in one loop, so entry i of "order" names entry i of "levels"; the
// tests that damage a set count on levels[0] being the first name given. The same arguments give
// the same dump() text each time, since the JSON library sorts the keys, and the import test
// compares such dumps.
json SetOf(const std::string& name, int version, const std::vector<std::string>& levels) {
  // Both lists are made with json::array() so that they are arrays from the start: a set given no
  // levels would be written with [] and not null.
  json set = {{"levelSet", {{"name", name}, {"author", "Ann"}, {"version", version}, {"order", json::array()}}},
              {"levels", json::array()}};
  for (const std::string& l : levels) {
    set["levelSet"]["order"].push_back(l);
    set["levels"].push_back(ShippedLevel(l));
  }
  return set;
}

// Takes the first output line that begins with the "frames" key, so it depends on that key being
// printed first. Without such a line the result is null, which is why callers assert is_object()
// before they read fields.
json ReportOf(const GameRun& r) {
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("{\"frames\"")) {
      json j = json::parse(line);
      // The wall time differs from run to run, and "replay" is dropped with it, so a played run
      // and its replay can be compared as whole reports. Erasing a key that is absent does
      // nothing.
      j.erase("wall_seconds");
      j.erase("replay");
      return j;
    }
  return nullptr;
}

// Blank lines are dropped, so a check for exactly one line counts only lines that say something.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Every file under `dir` and its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // A data folder that was never made counts as one without files, since the directory iterator
  // would throw on it.
  if (!fs::exists(dir)) return files;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    // Only regular files are noted: an empty folder left behind would not show as a difference
    // between two snapshots.
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // Keys are relative to `dir`, so a file can be looked up as "levelsets/Rooftops.json", and
    // comparing two maps finds added, removed and changed files alike.
    files[fs::relative(e.path(), dir).string()] = s.str();
  }
  return files;
}

// No file gives an empty object, so contains() answers false instead of the parse throwing.
json Prefs(const fs::path& data) {
  std::ifstream in(data / "prefs.json");
  return in ? json::parse(in) : json::object();
}

// Each test works in a folder of its own, and the data folders handed to the game lie inside it,
// so no run sees the player's files or those of another test.
class LevelSetCliTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::FreshTestDir("br-levelsets"); }
  void TearDown() override { fs::remove_all(dir); }
  std::string File(const std::string& name) const { return (dir / name).string(); }
  // The temporary stream closes at the end of its statement, so the text is on disk before a game
  // is started on it. A second call with the same name replaces the file.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(File(name), std::ios::binary) << text;
    return File(name);
  }
  fs::path dir;
};

// One recorded run is checked from three sides: its report, the keys it leaves in prefs.json, and
// its replay. The order matters, as the shipped game runs on the same data folder afterwards to
// show that neither set of records disturbs the other.
TEST_F(LevelSetCliTest, ASetPlaysHeadlessKeepsItsOwnRecordsAndReplays) {
  std::string set = Write("walls.json", SetOf("Test Walls", 1, {"Level01", "Crusher01"}).dump(2));
  const std::string data = File("data");
  GameRun played = RunGame("--headless --levelset " + set + " --autoplay --seed 3 --frames 20000 --report --data-dir " +
                           data + " --record " + File("walls.rec"));
  ASSERT_EQ(played.code, 0) << played.out;
  json report = ReportOf(played);
  ASSERT_TRUE(report.is_object()) << played.out;
  EXPECT_EQ(report["levelset"], "Test Walls");
  EXPECT_EQ(report["scene"], "GameScene");
  EXPECT_GT(report["levels_cleared"].get<int>(), 0);
  EXPECT_TRUE(report.contains("first_clear_seconds"));
  EXPECT_EQ(report["levels_played"], "0 1");  // the set's two levels, not the shipped 24

  // The set's records are its own; the shipped set's keys are not touched.
  json prefs = Prefs(data);
  // The space of "Test Walls" becomes an underscore in the key, as it does in the file names under
  // levelsets/.
  EXPECT_TRUE(prefs.contains("Set.Test_Walls.HS")) << prefs.dump();
  EXPECT_TRUE(prefs.contains("Set.Test_Walls.StartLvl")) << prefs.dump();
  for (const char* shipped : {"HS", "HSName", "HLVL", "StartLvl"}) EXPECT_FALSE(prefs.contains(shipped)) << shipped;
  // Nor the online board's records: those are the shipped set's alone.
  EXPECT_FALSE(fs::exists(fs::path(data) / "leaderboard-records.json"));

  // A shipped game on the same data folder keeps the shipped keys and leaves the set's alone.
  GameRun shipped = RunGame("--headless --scene GameScene --autoplay --seed 3 --frames 20000 --data-dir " + data);
  ASSERT_EQ(shipped.code, 0) << shipped.out;
  // Read into a second object so that the set's keys can be compared with their values before the
  // shipped game ran. A key missing from both reads as null on each side and counts as unchanged.
  json after = Prefs(data);
  EXPECT_TRUE(after.contains("HS"));
  EXPECT_TRUE(after.contains("StartLvl"));
  for (const char* key : {"Set.Test_Walls.HS", "Set.Test_Walls.HSName", "Set.Test_Walls.HLVL", "Set.Test_Walls.StartLvl"})
    EXPECT_EQ(after[key], prefs[key]) << key;

  // The recording carries the set: it replays to the same report though the file has changed.
  Write("walls.json", "{}");
  // No --levelset is given here and the data folder is a new one, so the levels can come only from
  // the recording.
  GameRun replayed = RunGame("--headless --report --data-dir " + File("play") + " --replay " + File("walls.rec"));
  ASSERT_EQ(replayed.code, 0) << replayed.out;
  EXPECT_EQ(ReportOf(replayed), report);
}

// Here the set is chosen by the preferences and not by an option: "LevelSet" holds the file's name
// without its extension, while the report gives the name written inside the set.
TEST_F(LevelSetCliTest, ARunOfTheChosenSetReplaysWithoutThePlayersFiles) {
  const fs::path data = dir / "data";
  fs::create_directories(data / "levelsets");
  std::ofstream(data / "levelsets" / "Test_Walls.json") << SetOf("Test Walls", 1, {"Level02", "Ocean01"}).dump();
  std::ofstream(data / "prefs.json") << R"({"LevelSet": "Test_Walls"})";
  // From the opening menu, as a player starts: the built-in player goes into the game of the set chosen.
  GameRun played = RunGame("--headless --autoplay --seed 2 --frames 12000 --report --data-dir " + data.string() +
                           " --record " + File("chosen.rec"));
  ASSERT_EQ(played.code, 0) << played.out;
  json report = ReportOf(played);
  ASSERT_TRUE(report.is_object()) << played.out;
  EXPECT_EQ(report["levelset"], "Test Walls");
  // With the set deleted and the replay given another data folder, neither the set's file nor the
  // preference that chose it is within the replay's reach.
  fs::remove_all(data / "levelsets");
  GameRun replayed = RunGame("--headless --report --data-dir " + File("play") + " --replay " + File("chosen.rec"));
  ASSERT_EQ(replayed.code, 0) << replayed.out;
  EXPECT_EQ(ReportOf(replayed), report);
}

// With a single level each clear leads back to level 0, so three clears must count as three wraps.
TEST_F(LevelSetCliTest, EachClearOfAOneLevelSetIsARoundOfTheSet) {
  std::string set = Write("one.json", SetOf("Test Wall", 1, {"Level01"}).dump());
  GameRun played = RunGame("--headless --levelset " + set + " --autoplay --seed 4 --frames 10800 --report --data-dir " +
                           File("data"));
  ASSERT_EQ(played.code, 0) << played.out;
  json report = ReportOf(played);
  ASSERT_TRUE(report.is_object()) << played.out;
  // More than one clear is required first: otherwise a run that cleared nothing would pass the
  // next check with 0 equal to 0.
  ASSERT_GT(report["levels_cleared"].get<int>(), 1);
  EXPECT_EQ(report["level_wraps"], report["levels_cleared"]);
}

TEST_F(LevelSetCliTest, ABrokenSetIsNotPlayed) {
  json doc = SetOf("Test Walls", 1, {"Level01"});
  // The doubled braces make an object with the one entry "R", which replaces the whole legend of
  // the level.
  doc["levels"][0]["grid"]["legend"] = {{"R", "BrickOfGlass"}};
  std::string set = Write("broken.json", doc.dump());
  GameRun r = RunGame("--headless --levelset " + set + " --frames 10 --data-dir " + File("data"));
  EXPECT_EQ(r.code, 1);
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_NE(lines[0].find(set + ": level 0 (\"Level01\")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("template \"BrickOfGlass\" not found"), std::string::npos) << lines[0];
}

// The three imports build on each other: version 1 is taken, version 1 again is refused since an
// equal version is not newer, and version 2 replaces what is kept.
TEST_F(LevelSetCliTest, AnImportedSetIsCopiedInWholeAndReplacedOnlyByANewerVersion) {
  const fs::path data = dir / "data";
  std::string v1 = Write("rooftops.json", SetOf("Rooftops", 1, {"Level02", "Fire01"}).dump(2));
  GameRun first = RunGame("--import-levelset " + v1 + " --data-dir " + data.string());
  ASSERT_EQ(first.code, 0) << first.out;
  EXPECT_EQ(Lines(first.out), std::vector<std::string>{"Imported \"Rooftops\" (version 1, 2 levels) as levelsets/Rooftops.json"});
  std::map<std::string, std::string> kept = Snapshot(data);
  ASSERT_EQ(kept.size(), 1u);  // the set, and nothing else: no log, no recording
  std::ifstream in(v1, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The source was written with an indent of 2, so a copy that had been parsed and written out
  // again in compact form would fail here.
  EXPECT_EQ(kept["levelsets/Rooftops.json"], bytes.str());

  GameRun again = RunGame("--import-levelset " + v1 + " --data-dir " + data.string());
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.out.find("field \"levelSet.version\": 1 is not newer than the \"Rooftops\" already kept"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(Snapshot(data), kept);

  // The second file has another name and other levels, yet it lands in the same place: the kept
  // file is named after the set, not after the file imported.
  std::string v2 = Write("rooftops2.json", SetOf("Rooftops", 2, {"Level03"}).dump());
  GameRun newer = RunGame("--import-levelset " + v2 + " --data-dir " + data.string());
  ASSERT_EQ(newer.code, 0) << newer.out;
  EXPECT_EQ(Snapshot(data)["levelsets/Rooftops.json"], SetOf("Rooftops", 2, {"Level03"}).dump());
}

// One way for an import to go wrong. `make` gets a valid set of two levels and either damages it
// and returns its dump, or ignores it and returns a text of its own; `expected` is a part of the
// line the game must print.
struct ImportFault {
  const char* what;
  std::function<std::string(json&)> make;  // the file's text
  const char* expected;
};
// GoogleTest finds this by the type's namespace and prints the case's name; without it a failure
// would show the struct's raw bytes.
void PrintTo(const ImportFault& f, std::ostream* os) { *os << f.what; }

class ImportFaultTest : public LevelSetCliTest, public ::testing::WithParamInterface<ImportFault> {};

// Each case starts from a data folder already in use, so a partial write, a stray log or a damaged
// preference would show in the last comparison.
TEST_P(ImportFaultTest, IsRefusedInOneLineAndChangesNothing) {
  const fs::path data = dir / "data";
  // A data folder with a game's worth of files in it already.
  GameRun seeded = RunGame("--headless --scene GameScene --autoplay --seed 2 --frames 1200 --data-dir " + data.string());
  ASSERT_EQ(seeded.code, 0) << seeded.out;
  // This set also serves the case of "K'ept", which needs a "Kept" to collide with.
  std::string good = Write("good.json", SetOf("Kept", 1, {"Level01"}).dump());
  ASSERT_EQ(RunGame("--import-levelset " + good + " --data-dir " + data.string()).code, 0);
  std::map<std::string, std::string> before = Snapshot(data);

  json doc = SetOf("Rooftops", 1, {"Level01", "Crusher01"});
  std::string path = Write("incoming.json", GetParam().make(doc));
  // `make` can return only text, so this case is picked out by its name and the file is swapped
  // for a folder. Renaming the case means changing this string too.
  if (std::string(GetParam().what) == "a folder") {
    fs::remove(path);
    fs::create_directory(path);
  }
  GameRun r = RunGame("--import-levelset " + path + " --data-dir " + data.string());
  EXPECT_EQ(r.code, 1);
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  // Searching backwards from position 0 can match only at the start, so the line must open with
  // the program's name and the path.
  EXPECT_EQ(lines[0].rfind("brick-rescue: " + path, 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().expected), std::string::npos) << lines[0];
  EXPECT_EQ(Snapshot(data), before);
}

// The huge file is 5 << 20 bytes, which is 5120 KiB against the limit of 4096.
INSTANTIATE_TEST_SUITE_P(
    Faults, ImportFaultTest,
    ::testing::Values(
        ImportFault{"a bad brick",
                    [](json& d) {
                      d["levels"][0]["grid"]["legend"] = {{"R", {{"template", "Brick"}, {"fields", {{"BrickProperties", {{"points", -5}}}}}}}};
                      return d.dump();
                    },
                    "field \"points\" of BrickProperties"},
        ImportFault{"a missing template",
                    [](json& d) {
                      d["levels"][0]["grid"]["legend"] = {{"R", "BrickOfGlass"}};
                      return d.dump();
                    },
                    "template \"BrickOfGlass\" not found"},
        ImportFault{"a hazard without its parts",
                    [](json& d) {
                      // levels[1] is Crusher01, the second name given to SetOf.
                      d["levels"][1]["components"][0]["isFire"] = true;
                      return d.dump();
                    },
                    "Level with \"isFire\" set needs its fire"},
        ImportFault{"a huge file", [](json&) { return std::string(5u << 20, ' '); }, "larger than 4096 KiB"},
        ImportFault{"a name that climbs out of levelsets/",
                    [](json& d) {
                      // Used unchecked as a file name under levelsets/, this would lead to the
                      // player's own prefs.json.
                      d["levelSet"]["name"] = "../prefs";
                      return d.dump();
                    },
                    "field \"levelSet.name\""},
        ImportFault{"the shipped set's name",
                    [](json& d) {
                      d["levelSet"]["name"] = "Brick Rescue";
                      return d.dump();
                    },
                    "is the name of the game's own set"},
        ImportFault{"a name that takes the file of another set",
                    [](json& d) {
                      d["levelSet"]["name"] = "K'ept";  // kept as levelsets/Kept.json, as "Kept" is
                      // Newer than the kept version 1, so the refusal must come from the name and
                      // not from the version.
                      d["levelSet"]["version"] = 2;
                      return d.dump();
                    },
                    "field \"levelSet.name\": \"K'ept\" would take the place of \"Kept\" (levelsets/Kept.json)"},
        ImportFault{"a version of the wrong kind",
                    [](json& d) {
                      d["levelSet"]["version"] = "2";
                      return d.dump();
                    },
                    "field \"levelSet.version\": expected a whole number from 1 to 1000000, found \"2\""},
        ImportFault{"a level given for a set", [](json&) { return ShippedLevel("Level01").dump(); },
                    "field \"levelSet\": missing"},
        ImportFault{"a template named by a path",
                    [](json& d) {
                      d["levels"][0]["grid"]["legend"] = {{"R", "../templates/Brick"}};
                      return d.dump();
                    },
                    "legend \"R\": template name \"../templates/Brick\" must be a plain name"},
        ImportFault{"a palette named by a path",
                    [](json& d) {
                      d["levels"][0]["grid"]["palette"] = "../../scenes/OpeningScene";
                      return d.dump();
                    },
                    "palette name \"../../scenes/OpeningScene\" must be a plain name"},
        ImportFault{"values nested without end",
                    [](json& d) {
                      // The member goes in just before the closing brace. Its 100,000 brackets are
                      // balanced and the text is well-formed JSON, so the depth alone is at fault.
                      std::string text = d.dump();
                      return text.insert(text.size() - 1, ", \"comment\": " + std::string(100000, '[') +
                                                              std::string(100000, ']'));
                    },
                    "values nest deeper than"},
        ImportFault{"a folder", [](json&) { return std::string(); }, "is a folder, not a file"},
        ImportFault{"no JSON", [](json&) { return std::string("{\"levelSet\": [1, 2"); }, ":1:"}));

}  // namespace
}  // namespace br
