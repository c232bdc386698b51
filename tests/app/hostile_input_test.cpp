// The program fed hostile data, as a player who edits levels, settings and the command line by hand
// would feed it: every bad value ends in one line naming the file and the field and a failed exit,
// never a crash, a hang or a game on silently wrong data; an output that cannot be written whole
// fails the run and leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/game_run.h"
#include "support/test_dir.h"

namespace br {
namespace {

namespace fs = std::filesystem;

using test::GameRun;
using test::RunGame;

size_t Lines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::FreshTestDir("br-hostile");
    // The project's templates, levels and palettes, so a test level can use the real bricks.
    fs::path real = fs::path(BR_SOURCE_DIR) / "scenes";
    for (const char* sub : {"templates", "levels", "palettes"}) {
      fs::create_directories(dir / "scenes" / sub);
      for (auto& e : fs::directory_iterator(real / sub)) fs::create_symlink(e.path(), dir / "scenes" / sub / e.path().filename());
    }
    fs::create_directories(dir / "data");
  }
  void TearDown() override { fs::remove_all(dir); }
  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / "scenes" / rel) << text; }
  std::string Args(const std::string& scene) {
    return "--headless --frames 30 --scenes-dir " + (dir / "scenes").string() + " --data-dir " + (dir / "data").string() +
           " --scene " + scene;
  }
  fs::path dir;
};

std::string Nest(const std::string& open, const std::string& inner, const std::string& close, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += open;
  s += inner;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

std::string Repeat(const std::string& item, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + item;
  return s;
}

const char* kCamera = R"({"name": "Camera", "components": [{"type": "Camera"}]})";

std::string SceneOf(const std::string& objects) { return std::string(R"({"objects": [)") + kCamera + ", " + objects + "]}"; }

// One case or a few for each class of fault: the files to write, and what the one line must hold
// (the file, then the object and field).
struct Case {
  const char* what;
  std::map<std::string, std::string> files;  // relative to scenes/; "S.json" is the scene run
  std::string file;                          // the file the line must name
  std::string field;                         // and the field or fault
};

std::vector<Case> Cases() {
  const std::string paletted = SceneOf(R"({"name": "L", "grid": {"palette": "Odd", "rows": ["A"]}})");
  std::string brickGrid = R"({"name": "L", "grid": {"step": STEP, "rows": ["AA"], "legend": {"A": "Brick"}}})";
  auto grid = [&](const std::string& step) {
    std::string s = brickGrid;
    return s.replace(s.find("STEP"), 4, step);
  };
  return {
      // Non-finite and out-of-range numbers.
      {"grid step 1e38", {{"S.json", SceneOf(grid("[1e38, 0.45]"))}}, "S.json", "object \"L\": grid: \"step\": expected a number above 0"},
      {"grid step 0", {{"S.json", SceneOf(grid("[0, 0.45]"))}}, "S.json", "\"step\": expected a number above 0"},
      {"collider 1e300",
       {{"S.json", SceneOf(R"({"name": "W", "components": [{"type": "BoxCollider", "size": [1e300, 1]}]})")}},
       "S.json",
       "object \"W\": field \"size\" of BoxCollider: expected a number above 0 up to 1000"},
      {"infinite mass",
       {{"S.json", SceneOf(R"({"name": "B", "components": [{"type": "Body", "mass": 1e39}, {"type": "CircleCollider"}]})")}},
       "S.json",
       "field \"mass\" of Body"},
      {"damage beyond 32 bits in a level",
       {{"S.json", SceneOf(R"({"name": "H", "grid": {"rows": ["V"], "legend": {"V": "Lv"}}})")},
        {"levels/Lv.json",
         R"({"name": "Lv", "grid": {"rows": ["A"], "legend": {"A": {"template": "Brick", "fields": {"BrickProperties": {"maxDamage": 1e10}}}}}})"}},
       "levels/Lv.json",
       "field \"maxDamage\" of BrickProperties: expected a whole number that fits 32 bits"},
      {"layer 32", {{"S.json", SceneOf(R"({"name": "A", "layer": 32})")}}, "S.json", "object \"A\": field \"layer\": expected a layer number from 0 to 31"},
      {"layer -1", {{"S.json", SceneOf(R"({"name": "A", "layer": -1})")}}, "S.json", "field \"layer\""},
      {"layer 2^63-1", {{"S.json", SceneOf(R"({"name": "A", "layer": 9223372036854775807})")}}, "S.json", "field \"layer\""},
      {"negative sprite size",
       {{"S.json", SceneOf(R"({"name": "A", "components": [{"type": "SpriteView", "sprite": "ball.svg", "size": [1, -1]}]})")}},
       "S.json",
       "field \"size\" of SpriteView"},
      {"position far off the field", {{"S.json", SceneOf(R"({"name": "A", "position": [5000, 0]})")}}, "S.json", "field \"position\""},
      {"scales stacked past float range",
       {{"S.json", SceneOf(Nest(R"({"name": "s", "scale": 1000, "children": [)", R"({"name": "leaf"})", "]}", 12))}},
       "S.json",
       "field \"scale\": with its parents' scales"},
      {"number too large for JSON", {{"S.json", SceneOf(R"({"name": "A", "position": [1e400, 0]})")}}, "S.json", "a number beyond the range"},
      // Depth.
      {"values nested 100,000 deep", {{"S.json", "{\"objects\": " + Nest("[", "", "]", 100000) + "}"}}, "S.json:1:", "values nest deeper than 256"},
      {"children 30,000 deep",
       {{"S.json", "{\"objects\": [" + Nest(R"({"name": "n", "children": [)", R"({"name": "leaf"})", "]}", 30000) + "]}"}},
       "S.json:1:",
       "values nest deeper than 256"},
      {"children 120 deep",
       {{"S.json", "{\"objects\": [" + Nest(R"({"name": "n", "children": [)", R"({"name": "leaf"})", "]}", 120) + "]}"}},
       "S.json",
       "objects nest deeper than 100 levels"},
      // Sizes.
      {"100,000 colliders", {{"S.json", SceneOf(Repeat(R"({"name": "c", "components": [{"type": "CircleCollider"}]})", 100000))}}, "S.json", "larger than 4096 KiB"},
      {"1,100 overlapping colliders", {{"S.json", SceneOf(Repeat(R"({"name": "c", "components": [{"type": "CircleCollider"}]})", 1100))}}, "S.json", "more than 1000 colliders in one file"},
      {"100 bodies in one level",
       {{"S.json", SceneOf(R"({"name": "H", "grid": {"rows": ["V"], "legend": {"V": "Lv"}}})")},
        {"levels/Lv.json", R"({"name": "Lv", "children": [)" + Repeat(R"({"name": "b", "components": [{"type": "Body"}, {"type": "CircleCollider"}]})", 100) + "]}"}},
       "levels/Lv.json",
       "more than 64 bodies in one file"},
      {"6,000 objects", {{"S.json", SceneOf(Repeat(R"({"name": "c"})", 6000))}}, "S.json", "more than 5000 objects"},
      {"components on one object", {{"S.json", SceneOf(R"({"name": "A", "components": [)" + Repeat(R"({"type": "Camera"})", 100) + "]}")}}, "S.json", "object \"A\": more than 32 components"},
      {"a grid of a million bricks", {{"S.json", SceneOf(R"({"name": "L", "grid": {"rows": [)" + Repeat("\"" + std::string(1000, 'A') + "\"", 1000) + R"(], "legend": {"A": "Brick"}}})")}}, "S.json", "more than 1000 bricks in one grid"},
      {"a file of 5 MB", {{"S.json", SceneOf(R"({"name": "A", "tag": ")" + std::string(5 << 20, 'x') + "\"}")}}, "S.json", "larger than 4096 KiB"},
      // Cycles.
      {"a template that includes itself",
       {{"S.json", SceneOf(R"({"name": "H", "grid": {"rows": ["T"], "legend": {"T": "Loop"}}})")},
        {"templates/Loop.json", R"({"name": "Loop", "grid": {"rows": ["T"], "legend": {"T": "Loop"}}})"}},
       "templates/Loop.json",
       "template \"Loop\" includes itself"},
      // Messages that named the wrong file or none.
      {"a name that is not a text", {{"S.json", SceneOf(R"({"name": 5})")}}, "S.json", "every object needs a \"name\" text"},
      {"a legend name that is not a text",
       {{"S.json", SceneOf(R"({"name": "L", "grid": {"rows": ["A"], "legend": {"A": {"template": "Brick", "name": [1]}}}})")}},
       "S.json",
       "legend \"A\": \"name\" must be a text"},
      {"a fault in a level file",
       {{"S.json", SceneOf(R"({"name": "H", "grid": {"rows": ["V"], "legend": {"V": "Lv"}}})")},
        {"levels/Lv.json", R"({"name": "Lv", "components": [{"type": "Level", "isCrsh": true}]})"}},
       "levels/Lv.json",
       "object \"Lv\": unknown field \"isCrsh\" of Level"},
      {"a palette that names no bricks",
       {{"S.json", SceneOf(R"({"name": "L", "grid": {"palette": "Odd", "rows": ["A"]}})")}, {"palettes/Odd.json", "[1]"}},
       "palettes/Odd.json",
       "a palette maps characters to bricks"},
      // A palette's entry is the palette's fault, not the level's that uses it.
      {"a palette entry that is no brick", {{"S.json", paletted}, {"palettes/Odd.json", R"({"A": 5})"}}, "palettes/Odd.json",
       "entry \"A\": expected a template name"},
      {"a palette entry naming no template",
       {{"S.json", paletted}, {"palettes/Odd.json", R"({"A": {"template": "Nope"}})"}},
       "palettes/Odd.json",
       "entry \"A\": template \"Nope\" not found"},
      {"a palette entry with a bad field",
       {{"S.json", paletted},
        {"palettes/Odd.json", R"({"A": {"template": "Brick", "fields": {"BrickProperties": {"maxDamage": "x"}}}})"}},
       "palettes/Odd.json",
       "entry \"A\": object \"L/Brick\": field \"maxDamage\" of BrickProperties"},
      {"a palette entry with a component its brick lacks",
       {{"S.json", paletted}, {"palettes/Odd.json", R"({"A": {"template": "Brick", "fields": {"Fire": {}}}})"}},
       "palettes/Odd.json",
       "entry \"A\": template \"Brick\" has no \"Fire\""},
      {"a palette entry with a misspelt key",
       {{"S.json", paletted}, {"palettes/Odd.json", R"({"A": {"template": "Brick", "feilds": {}}})"}},
       "palettes/Odd.json",
       "entry \"A\": unknown key \"feilds\""},
      {"a palette that is not there", {{"S.json", SceneOf(R"({"name": "L", "grid": {"palette": "Gone", "rows": ["A"]}})")}},
       "S.json", "object \"L\": grid: palette \"Gone\" not found"},
      {"a character neither the legend nor the palette has",
       {{"S.json", SceneOf(R"({"name": "L", "grid": {"palette": "Odd", "rows": ["AB"]}})")}, {"palettes/Odd.json", R"({"A": "Brick"})"}},
       "palettes/Odd.json", "character \"B\" is not in the legend nor in its palette"},
      {"a level's cell that is no brick",
       {{"S.json", SceneOf(R"({"name": "H", "grid": {"rows": ["V"], "legend": {"V": "Lv"}}})")},
        {"levels/Lv.json", R"({"name": "Lv", "components": [{"type": "Level"}], "grid": {"rows": ["AB"], "legend": {"A": "Brick", "B": "Ball"}}})"}},
       "levels/Lv.json",
       "legend \"B\": template \"Ball\" has no BrickProperties, and the grid of a Level takes a brick"},
      {"a level's cell from its palette that is a level",
       {{"S.json", SceneOf(R"({"name": "H", "grid": {"rows": ["V"], "legend": {"V": "Lv"}}})")},
        {"levels/Lv.json", R"({"name": "Lv", "components": [{"type": "Level"}], "grid": {"palette": "Odd", "rows": ["AB"]}})"},
        {"palettes/Odd.json", R"({"A": "Brick", "B": "Level01"})"}},
       "palettes/Odd.json",
       "entry \"B\": template \"Level01\" has no BrickProperties"},
      {"a NUL in a sprite name (one line, the name escaped)",
       {{"S.json", SceneOf(R"({"name": "A", "components": [{"type": "SpriteView", "sprite": "ball.svg\u0000.png"}]})")}},
       "S.json",
       "sprite name \"ball.svg\\u0000.png\" holds a control character"},
      // What the parser would let through: a member named twice (the last silently wins), and
      // anything after a whole document (after a NUL it would read nothing at all).
      {"a component's type given twice",
       {{"S.json", SceneOf(R"({"name": "A", "components": [{"type": "SpriteView", "type": "Camera"}]})")}},
       "S.json:1:",
       "member \"type\" is given twice in one object"},
      {"an object's name given twice, once escaped",
       {{"S.json", SceneOf(R"({"name": "A", "na\u006De": "B"})")}},
       "S.json:1:",
       "member \"name\" is given twice"},
      {"a second document", {{"S.json", SceneOf(R"({"name": "A"})") + " {\"objects\": []}"}}, "S.json:1:", "more after the end of the document"},
      {"a NUL and more after the document",
       {{"S.json", SceneOf(R"({"name": "A"})") + std::string(1, '\0') + "{\"objects\": 5}"}},
       "S.json:1:",
       "a NUL byte"},
  };
}

// Data of the wrong shape that every field accepts alone: a reference to the wrong kind of
// object, a hazard level without its parts, a cat off the field, a level no ball can clear, two
// game managers. Each is one line at load naming the file and the field, never a game that plays.
// The real scene and level files, edited as a person might.
std::string Edited(const std::string& rel, const std::function<void(nlohmann::json&)>& edit) {
  std::ifstream in(fs::path(BR_SOURCE_DIR) / "scenes" / rel);
  nlohmann::json j = nlohmann::json::parse(in);
  edit(j);
  return j.dump(1);
}
std::string Replaced(const std::string& rel, const std::string& from, const std::string& to) {
  std::ifstream in(fs::path(BR_SOURCE_DIR) / "scenes" / rel);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << rel << " holds no " << from;
  else text.replace(at, from.size(), to);
  return text;
}
// The child of `j` named `name` (a level's object entry), or a null value.
nlohmann::json& Child(nlohmann::json& j, const std::string& name) {
  for (auto& c : j["children"])
    if (c["name"] == name) return c;
  static nlohmann::json none;
  ADD_FAILURE() << "no child " << name;
  return none;
}
// Removes the entry of `list` whose `key` is `value` (a child by its name, a component by its type).
void DropEntry(nlohmann::json& list, const char* key, const std::string& value) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i][key] == value) {
      list.erase(i);
      return;
    }
  ADD_FAILURE() << "no entry with " << key << " " << value;
}
void DropChild(nlohmann::json& j, const std::string& name) { DropEntry(j["children"], "name", name); }
void DropComponent(nlohmann::json& o, const std::string& type) { DropEntry(o["components"], "type", type); }

std::vector<Case> WrongShapes() {
  const std::string level = SceneOf(R"({"name": "H", "grid": {"rows": ["V"], "legend": {"V": "Lv"}}})");
  auto game = [](const std::string& from, const std::string& to) { return Replaced("GameScene.json", from, to); };
  const std::string manager = R"({"name": "GM", "components": [{"type": "GameManager", "Level": [{"template": "Level01"}]}]})";
  return {
      {"a ball template that is a brick",
       {{"S.json", game(R"("ballPrefab": {"template": "Ball"})", R"("ballPrefab": {"template": "Brick"})")}}, "S.json",
       "field \"ballPrefab\" of PlayerBehaviour: takes a ball, and template \"Brick\""},
      {"a ball template that is a level",
       {{"S.json", game(R"("ballPrefab": {"template": "Ball"})", R"("ballPrefab": {"template": "Level01"})")}}, "S.json",
       "takes a ball, and template \"Level01\""},
      {"a ball template that is a bullet",
       {{"S.json", game(R"("ballPrefab": {"template": "Ball"})", R"("ballPrefab": {"template": "Bullet"})")}}, "S.json",
       "takes a ball, and template \"Bullet\""},
      {"a bullet that is a ball", {{"S.json", game(R"("Bullet": {"template": "Bullet"})", R"("Bullet": {"template": "Ball"})")}},
       "S.json", "field \"Bullet\" of GameManager: takes a projectile, and template \"Ball\""},
      {"a bonus that is a ball",
       {{"S.json", game(R"("collectible": {"template": "Bonus"})", R"("collectible": {"template": "Ball"})")}}, "S.json",
       "field \"collectible\" of GameManager: takes a bonus"},
      {"a life icon that is a level",
       {{"S.json", game(R"("lifePrefab": {"template": "LifeIcon"})", R"("lifePrefab": {"template": "Level01"})")}}, "S.json",
       "field \"lifePrefab\" of GameManager: takes a life icon"},
      {"no levels", {{"S.json", Edited("GameScene.json", [](nlohmann::json& j) {
         for (auto& o : j["objects"])
           for (auto& c : o["components"])
             if (c["type"] == "GameManager") c["Level"] = nlohmann::json::array();
       })}},
       "S.json", "field \"Level\" of GameManager: names nothing"},
      {"a ball used as a level", {{"S.json", game(R"({"template": "Level01"})", R"({"template": "Ball"})")}}, "S.json",
       "field \"Level\" of GameManager item 0: takes a level, and template \"Ball\""},
      {"two game managers", {{"S.json", SceneOf(manager + ", " + manager)}}, "S.json", "a second GameManager in one scene"},
      {"a crusher level without its crusher",
       {{"S.json", level}, {"levels/Lv.json", Edited("levels/Crusher01.json", [](nlohmann::json& j) { DropChild(j, "Crusher"); })}},
       "levels/Lv.json", "Level with \"isCrush\" set needs its crusher"},
      {"a fire level without its sprinkler",
       {{"S.json", level}, {"levels/Lv.json", Replaced("levels/Fire01.json", "\"Y.W.Y\"", "\"Y...Y\"")}}, "levels/Lv.json",
       "Level with \"isFire\" set needs its sprinkler"},
      {"an ocean level whose raft does not float",
       {{"S.json", level}, {"levels/Lv.json", Edited("levels/Ocean01.json", [](nlohmann::json& j) { DropComponent(Child(j, "Raft"), "Body"); })}},
       "levels/Lv.json", "takes a raft, and \"Ocean01/Raft\" has no Body"},
      {"an ocean level without its landing flag",
       {{"S.json", level}, {"levels/Lv.json", Edited("levels/Ocean01.json", [](nlohmann::json& j) {
          DropChild(j, "Landing");
          for (auto& c : j["components"])
            if (c["type"] == "CatRescue") c["script"] = nullptr;
        })}},
       "levels/Lv.json", "Level with \"isCat\" set needs its landing flag"},
      {"a cat beside the field",
       {{"S.json", level},
        {"levels/Lv.json", Edited("levels/Crusher01.json", [](nlohmann::json& j) { Child(j, "Cat")["position"] = {50, 0}; })}},
       "levels/Lv.json", "object \"Crusher01/Cat\": RescueCatBehaviour: lies outside the field at [50, 1]"},
      {"a cat below the field",
       {{"S.json", level},
        {"levels/Lv.json", Edited("levels/Crusher01.json", [](nlohmann::json& j) { Child(j, "Cat")["position"] = {0, -20}; })}},
       "levels/Lv.json", "lies outside the field at [0, -19]"},
      {"a level whose every brick a ball passes through",
       {{"S.json", level},
        {"levels/Lv.json", R"({"name": "Lv", "tag": "Levels", "components": [{"type": "Level"}], "grid": {"rows": ["AAA"],
           "legend": {"A": {"template": "Brick", "fields": {"BoxCollider": {"isTrigger": true}}}}}})"}},
       "levels/Lv.json", "Level needs a brick a ball can break"},
      {"a level with no bricks at all",
       {{"S.json", level}, {"levels/Lv.json", R"({"name": "Lv", "tag": "Levels", "components": [{"type": "Level"}]})"}},
       "levels/Lv.json", "Level needs a brick a ball can break"},
      // A template's shape fault names the template's file as well as the field that takes it.
      {"a board row without its name label",
       {{"S.json", game(R"("LeaderboardScorePrefab": {"template": "LeaderboardRow"})", R"("LeaderboardScorePrefab": {"template": "RowWithout"})")},
        {"templates/RowWithout.json", Edited("templates/LeaderboardRow.json", [](nlohmann::json& j) { DropChild(j, "HSName"); })}},
       "templates/RowWithout.json", "takes a board row, and template \"RowWithout\""},
  };
}

TEST_F(HostileInput, DataOfTheWrongShapeEndsInOneLineAtLoad) {
  for (const Case& c : WrongShapes()) {
    SCOPED_TRACE(c.what);
    for (auto& [rel, text] : c.files) {
      ASSERT_FALSE(fs::is_symlink(dir / "scenes" / rel)) << rel << " would write through to the project's own file";
      Write(rel, text);
    }
    GameRun r = RunGame(Args("S") + " --autoplay");
    EXPECT_EQ(r.code, 1) << r.out.substr(0, 400);
    EXPECT_EQ(Lines(r.out), 1u) << r.out.substr(0, 600);
    EXPECT_NE(r.out.find((dir / "scenes" / c.file).string()), std::string::npos) << r.out.substr(0, 400);
    EXPECT_NE(r.out.find(c.field), std::string::npos) << r.out.substr(0, 400);
    for (auto& [rel, text] : c.files) fs::remove(dir / "scenes" / rel);
  }
}

TEST_F(HostileInput, BadSceneDataEndsInOneLineNamingFileAndField) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    for (auto& [rel, text] : c.files) Write(rel, text);
    GameRun r = RunGame(Args("S"));
    EXPECT_EQ(r.code, 1) << r.out.substr(0, 400);
    EXPECT_EQ(Lines(r.out), 1u) << r.out.substr(0, 400);
    EXPECT_NE(r.out.find((dir / "scenes" / c.file).string()), std::string::npos) << r.out.substr(0, 400);
    EXPECT_NE(r.out.find(c.field), std::string::npos) << r.out.substr(0, 400);
    EXPECT_LT(r.out.size(), 600u) << "the line shows only a little of the bad value";
    for (auto& [rel, text] : c.files) fs::remove(dir / "scenes" / rel);
  }
}

TEST_F(HostileInput, TheCommandLineTakesPlainScenesAndSaneStepsAndNamesTheArgument) {
  struct CliCase {
    std::string args;
    int code;
    std::string expected;
  } cases[] = {
      {"--headless --scene ../../etc/passwd", 2, "--scene takes a scene name"},
      {"--headless --scene /etc/passwd", 2, "--scene takes a scene name"},
      {"--headless --frames 10 --fixed-dt 1e-300", 2, "--fixed-dt takes seconds from 0.001 to 1, not \"1e-300\""},
      {"--headless --frames 10 --fixed-dt nan", 2, "--fixed-dt takes seconds"},
      {"--headless --frames 10 --config " + dir.string(), 1, dir.string() + ": is a folder, not a file"},
      {"--headless --frames 10 --config " + (dir / "none.json").string(), 1, (dir / "none.json").string() + ": configuration file not found"},
      {"--headless --frames 10 --log " + (dir / "no/such/dir/x.log").string(), 1, "--log: cannot open the log file \"" + (dir / "no/such/dir/x.log").string()},
  };
  for (const CliCase& c : cases) {
    GameRun r = RunGame(c.args + " --data-dir " + (dir / "data").string());
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_EQ(r.out.find("brick-rescue:"), r.out.rfind("brick-rescue:")) << "one line: " << r.out;
  }
}

// The sound bank's samples are made while the scene loads: a bank that cannot be made still ends
// a headless run in one line naming the file and the sound, before any frame is played.
TEST_F(HostileInput, ABankWhoseSoundRendersToNothingEndsAHeadlessRunInOneLine) {
  fs::path root = dir / "root";
  fs::create_directories(root / "assets" / "audio");
  fs::create_symlink(fs::path(BR_SOURCE_DIR) / "scenes", root / "scenes");
  for (auto& e : fs::directory_iterator(fs::path(BR_SOURCE_DIR) / "assets"))
    if (e.path().filename() != "audio") fs::create_symlink(e.path(), root / "assets" / e.path().filename());
  // A tune of rests only: nothing is left of it once its silent end is trimmed.
  std::ofstream(root / "assets" / "audio" / "soundbank.json") << R"({"sounds": {"hush": {"sequence": {"bpm": 120,
      "stepsPerBeat": 1, "tracks": [{"name": "t", "instrument": [{"wave": "sine", "ratio": 1}], "notes": ". . . ."}]}}},
      "events": {"Play_Hush": [{"play": "hush"}]}})";
  GameRun r = RunGame("--headless --frames 30 --scene OpeningScene --report --data-dir " + (dir / "data").string(),
                      "BRICK_RESCUE_ROOT=" + root.string() + " ");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(Lines(r.out), 1u) << r.out;
  EXPECT_NE(r.out.find((root / "assets" / "audio" / "soundbank.json").string() + ": sound \"hush\": renders to nothing"),
            std::string::npos)
      << r.out;
}

// The configuration holds the leaderboard key: a fault in it names file, line and column only.
TEST_F(HostileInput, ABrokenConfigurationNeverPrintsTheKey) {
  const std::string key = "SECRETk3yABCDEFGHIJKLMNOPQRSTUVW";
  std::string cfg = (dir / "cfg.json").string();
  for (const std::string& text :
       {"{\n  \"leaderboard\": {\n    \"apiKey\": \"" + key + "\n  }\n}\n",        // the string never closes
        "{\"leaderboard\": {\"apiKey\": \"" + key + "\" \"baseUrl\": 1}}",         // a comma missing after it
        "{\"leaderboard\": {\"apiKey\": \"" + key + "\\q\"}}"}) {                   // a bad escape inside it
    std::ofstream(cfg) << text;
    GameRun r = RunGame("--headless --frames 10 --data-dir " + (dir / "data").string() + " --config " + cfg);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(Lines(r.out), 1u) << r.out;
    EXPECT_NE(r.out.find(cfg + ":"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SECRET"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(key.substr(10, 8)), std::string::npos) << r.out;
  }
}

// The log in the data directory keeps one previous file at its size limit instead of growing.
TEST_F(HostileInput, TheLogFileIsRotatedAtItsLimit) {
  fs::path log = dir / "data" / "brick-rescue.log";
  std::ofstream(log) << std::string(300 * 1024, 'x') << "\n";
  GameRun r = RunGame("--headless --frames 5 --scene OpeningScene --data-dir " + (dir / "data").string());
  EXPECT_EQ(r.code, 0) << r.out;
  ASSERT_TRUE(fs::exists(fs::path(log.string() + ".1")));
  EXPECT_EQ(fs::file_size(log.string() + ".1"), 300u * 1024 + 1);
  EXPECT_LT(fs::file_size(log), 300u * 1024);
  // A second rotation replaces the older file: never more than two.
  std::ofstream(log, std::ios::app) << std::string(300 * 1024, 'y') << "\n";
  RunGame("--headless --frames 5 --scene OpeningScene --data-dir " + (dir / "data").string());
  size_t logs = 0;
  for (auto& e : fs::directory_iterator(dir / "data")) logs += e.path().filename().string().starts_with("brick-rescue.log");
  EXPECT_EQ(logs, 2u);
}

// The data directory's log is the game's own file: a link put in its place is replaced by a plain
// file, and whatever it pointed at is left as it was.
TEST_F(HostileInput, ALinkInPlaceOfTheLogIsReplacedNotFollowed) {
  fs::path log = dir / "data" / "brick-rescue.log", target = dir / "elsewhere.txt";
  std::ofstream(target) << "someone else's file\n";
  fs::create_symlink(target, log);
  GameRun r = RunGame("--headless --frames 200 --autoplay --scene GameScene --data-dir " + (dir / "data").string());
  EXPECT_EQ(r.code, 0) << r.out;
  std::ifstream in(target);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "someone else's file\n");
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
  EXPECT_GT(fs::file_size(log), 0u);
}

// A full disk: a small tmpfs where the machine lets the test mount one, else a limit on the size
// of files the game may write (its writes then fail with EFBIG, as they would on a full disk).
class FullDisk : public HostileInput {
 protected:
  void SetUp() override {
    HostileInput::SetUp();
    full = dir / "full";
    fs::create_directories(full);
    mounted = ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted) prefix = "trap \"\" XFSZ; ulimit -f 32; exec ";
  }
  void TearDown() override {
    if (mounted) ::umount(full.c_str());
    HostileInput::TearDown();
  }
  fs::path full;
  bool mounted = false;
  std::string prefix;
};

TEST_F(FullDisk, AnOutputThatCannotBeWrittenWholeFailsTheRunAndLeavesNothing) {
  struct Output {
    std::string flag, name;
  } outputs[] = {{"--screenshot", "shot.png"}, {"--audio-out", "mix.wav"}};
  for (const Output& o : outputs) {
    fs::path target = full / o.name;
    GameRun r = RunGame("--headless --frames 300 --scene GameScene --data-dir " + (dir / "data").string() + " " + o.flag + " " +
                        target.string(),
                    prefix);
    EXPECT_EQ(r.code, 1) << o.flag << (mounted ? " on a tmpfs\n" : " under a file size limit\n") << r.out;
    EXPECT_NE(r.out.find("brick-rescue: cannot write \"" + target.string() + "\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("written"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("brick-rescue:"), r.out.rfind("brick-rescue:")) << "one line: " << r.out;
    EXPECT_TRUE(fs::is_empty(full)) << o.flag << ": a partial file was left";
  }
  // The same outputs on a disk with room are written whole.
  GameRun ok = RunGame("--headless --frames 60 --scene GameScene --data-dir " + (dir / "data").string() + " --screenshot " +
                   (dir / "shot.png").string() + " --audio-out " + (dir / "mix.wav").string());
  EXPECT_EQ(ok.code, 0) << ok.out;
  EXPECT_GT(fs::file_size(dir / "shot.png"), 1000u);
  EXPECT_EQ(fs::file_size(dir / "mix.wav"), 44u + 48000u * 4u);
}

// A recording onto a full disk fails the run in one line naming it. With no room for its header
// nothing is left; a recording that fills the disk part way keeps its whole frames, and plays.
TEST_F(FullDisk, ARecordingOntoAFullDiskFailsTheRunAndKeepsOnlyWholeFrames) {
  const std::string args = "--headless --autoplay --scene GameScene --data-dir " + (dir / "data").string();
  fs::path target = full / "run.rec";
  GameRun r = RunGame(args + " --frames 12000 --record " + target.string(), prefix);
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("brick-rescue: cannot write the recording \"" + target.string() + "\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the recording holds the frames before it"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("brick-rescue:"), r.out.rfind("brick-rescue:")) << "one line: " << r.out;
  ASSERT_TRUE(fs::exists(target));
  GameRun back = RunGame("--headless --replay " + target.string() + " --data-dir " + (dir / "data").string());
  EXPECT_EQ(back.code, 0) << back.out;
  EXPECT_NE(back.out.find("it plays to frame"), std::string::npos) << back.out;
  fs::remove(target);

  // Too little room for the header (some 15 KB): the file goes.
  std::string small = prefix;
  if (mounted)
    std::ofstream(full / "filler") << std::string(60 * 1024, 'x');
  else
    small = "trap \"\" XFSZ; ulimit -f 8; exec ";
  r = RunGame(args + " --frames 60 --record " + target.string(), small);
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("brick-rescue: cannot write the recording \"" + target.string() + "\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("brick-rescue:"), r.out.rfind("brick-rescue:")) << "one line: " << r.out;
  EXPECT_FALSE(fs::exists(target)) << "a recording without its header was left";
}

// A cache folder that cannot be made, or a disk too full for the sound bank, costs only time: one
// line says so, the game plays on, and no half-written cache file is left.
TEST_F(FullDisk, ACacheThatCannotBeWrittenIsOneLineAndTheGamePlaysOn) {
  std::ofstream(dir / "a-file") << "not a folder";
  const fs::path homes[] = {dir / "a-file", full};
  for (const fs::path& home : homes) {
    GameRun r = RunGame("--headless --frames 60 --report --scene GameScene --data-dir " + (dir / "data").string(),
                        "XDG_CACHE_HOME=" + home.string() + " " + prefix);
    EXPECT_EQ(r.code, 0) << home << "\n" << r.out;
    EXPECT_NE(r.out.find("{\"frames\":60,"), std::string::npos) << home << "\n" << r.out;
    size_t at = r.out.find("cache: cannot ");
    ASSERT_NE(at, std::string::npos) << home << "\n" << r.out;
    EXPECT_EQ(at, r.out.rfind("cache: ")) << "one line: " << r.out;
    EXPECT_NE(r.out.find(home.string(), at), std::string::npos) << r.out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(home / "brick-rescue", ec))
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << "left: " << e.path();
  }
}

// A report asked for on a closed stdout fails the run in one line on stderr, or in the log when
// stderr is closed too; the log, which would otherwise take the closed stream's number, never
// holds the report.
TEST_F(HostileInput, AReportOntoAClosedStdoutFailsTheRunAndNeverReachesTheLog) {
  const fs::path data = dir / "data", err = dir / "err.txt", log = data / "brick-rescue.log";
  const std::string run = std::string(BR_GAME_BINARY) + " --headless --frames 30 --scene OpeningScene --report --data-dir " +
                          data.string();
  const std::string line = "brick-rescue: cannot write the report: stdout is closed";
  auto read = [](const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  int status = std::system((run + " >&- 2>" + err.string()).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(count(read(err), line), 1u) << read(err);
  EXPECT_EQ(read(log).find("\"frames\""), std::string::npos) << read(log);

  fs::remove(log);
  status = std::system((run + " >&- 2>&-").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(count(read(log), line), 1u) << read(log);
  EXPECT_EQ(read(log).find("\"frames\""), std::string::npos) << read(log);
}

TEST_F(HostileInput, ALogThatCannotBeWrittenFailsTheRun) {
  GameRun r = RunGame("--headless --frames 600 --autoplay --scene GameScene --log /dev/full --data-dir " +
                  (dir / "data").string());
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("brick-rescue: cannot write the log file \"/dev/full\": No space left on device"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("brick-rescue:"), r.out.rfind("brick-rescue:")) << r.out;
}

}  // namespace
}  // namespace br
