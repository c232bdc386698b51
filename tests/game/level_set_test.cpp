// Level sets: a set file is read by the scene loader as a level file is, and every fault it can
// hold ends in one line naming the file and the field.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "game/level.h"
#include "play/brick_properties.h"
#include "platform/level_sets.h"
#include "platform/scene.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

using nlohmann::json;

// Opens the level under the project root. A name without a file leaves the stream failed, and
// json::parse then throws, so the test stops there instead of going on with an empty level.
json ShippedLevel(const std::string& name) {
  std::ifstream in(ProjectRoot() + "/scenes/levels/" + name + ".json");
  return json::parse(in);
}

// A set of shipped levels, in the given order.
json SetOf(const std::vector<std::string>& levels) {
  // json::array() keeps "order" and "levels" arrays even before anything is pushed; a bare {}
  // would make them null.
  json set = {{"levelSet", {{"name", "Rooftops"}, {"author", "Ann"}, {"version", 3}, {"order", json::array()}}},
              {"levels", json::array()}};
  for (const std::string& l : levels) {
    // The file stem doubles as the level's name in the order, so a level file whose own "name"
    // differs from its stem would make the set refuse itself.
    set["levelSet"]["order"].push_back(l);
    set["levels"].push_back(ShippedLevel(l));
  }
  return set;
}

TEST(LevelSetTest, AGoodSetReadsWithItsHeaderAndBuildsItsLevelsInOrder) {
  TestScene scene;
  scene.Load("GameScene");
  json doc = SetOf({"Crusher01", "Level02", "Ocean01"});
  // Play order is the header's, not the file's.
  doc["levelSet"]["order"] = {"Ocean01", "Level02", "Crusher01"};
  LevelSet set = LevelSets::Parse(doc.dump(2), "Rooftops.json");
  EXPECT_EQ(set.Name(), "Rooftops");
  EXPECT_EQ(set.Author(), "Ann");
  EXPECT_EQ(set.Version(), 3);
  EXPECT_EQ(set.Order(), (std::vector<std::string>{"Ocean01", "Level02", "Crusher01"}));
  // The set keeps the text it was given, indentation included. Dumping twice gives the same string
  // because json holds its keys sorted.
  EXPECT_EQ(set.Text(), doc.dump(2));

  std::vector<SceneObject*> levels = LevelSets::BuildLevels(set);
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[0]->Name(), "Ocean01");
  EXPECT_EQ(levels[2]->Name(), "Crusher01");
  // What BuildLevels returns are templates, not levels in play; the test has to Spawn one before
  // it looks at components and children.
  for (SceneObject* l : levels) EXPECT_TRUE(l->IsTemplate());
  // A copy plays as the shipped level does: its bricks and its hazard are there.
  SceneObject& crusher = Spawn(*levels[2]);
  EXPECT_NE(crusher.Get<Level>(), nullptr);
  EXPECT_NE(crusher.FindChild("Crusher"), nullptr);
  // A lower bound only, so the exact brick layout of Crusher01 is not fixed here.
  EXPECT_GT(crusher.FindAllInDescendants<BrickProperties>().size(), 10u);
}

// One way to break a valid set. `spoil` edits the document in place, or replaces it with a string
// when the fault lies in the raw text and no json value could hold it.
struct Fault {
  const char* what;
  std::function<void(json&)> spoil;
  const char* expected;  // part of the one line
};
// GoogleTest finds this through the namespace of Fault and prints the description for a failing
// case instead of the struct's bytes.
void PrintTo(const Fault& f, std::ostream* os) { *os << f.what; }

class LevelSetFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(LevelSetFaultTest, IsRefusedInOneLineNamingFileAndField) {
  TestScene scene;
  json doc = SetOf({"Level01", "Crusher01"});
  GetParam().spoil(doc);
  // A string document is passed on as it stands; dump() would put it in quotes and escape it, and
  // the parser would see a different fault.
  std::string text = doc.is_string() ? doc.get<std::string>() : doc.dump();
  try {
    LevelSets::Parse(text, "levelsets/Rooftops.json");
    // Reached only if Parse accepts the set. An exception of another type is not caught below, so
    // it fails the test as well.
    FAIL() << "read a set with " << GetParam().what;
  } catch (const LevelSetError& e) {
    std::string msg = e.what();
    // rfind from position 0 can match only at the start, so this asks for the path as a prefix.
    EXPECT_EQ(msg.rfind("levelsets/Rooftops.json", 0), 0u) << msg;
    EXPECT_NE(msg.find(GetParam().expected), std::string::npos) << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    // The bound keeps a message from quoting a large part of the file it refuses.
    EXPECT_LT(msg.size(), 420u) << msg;
  }
}

// Returns a reference, so assigning to an entry changes `doc`. operator[] adds a missing key
// instead of failing, so a misspelt path would leave the set unspoilt.
json& Legend(json& doc, size_t level) { return doc["levels"][level]["grid"]["legend"]; }

// Each case starts from the same good set, Level01 at index 0 and Crusher01 at index 1, and the
// indices in the expected texts count from 0 too. The oversized file is one byte past the limit
// and all blanks, which is no JSON either, so the expected text also shows that size is checked
// before parsing.
INSTANTIATE_TEST_SUITE_P(
    Faults, LevelSetFaultTest,
    ::testing::Values(
        Fault{"a brick that breaks at no damage",
              [](json& d) { Legend(d, 0)["R"] = {{"template", "Brick"}, {"fields", {{"BrickProperties", {{"maxDamage", 0}}}}}}; },
              "level 0 (\"Level01\"): legend \"R\": object \"Level01/Brick\": field \"maxDamage\" of BrickProperties: expected a number from 1"},
        Fault{"a brick of no template", [](json& d) { Legend(d, 0)["R"] = "BrickOfGlass"; },
              "level 0 (\"Level01\"): object \"Level01\": grid: legend \"R\": template \"BrickOfGlass\" not found"},
        Fault{"a crusher level without its crusher",
              [](json& d) {
                json& kids = d["levels"][1]["children"];
                // Only the child goes; the level's "isCrush" stays set, and that mismatch is the
                // fault. The lookup on a const json needs every child to have a "name".
                kids.erase(std::remove_if(kids.begin(), kids.end(), [](const json& k) { return k["name"] == "Crusher"; }),
                           kids.end());
              },
              "level 1 (\"Crusher01\"): object \"Crusher01\": Level with \"isCrush\" set needs its crusher"},
        Fault{"a level with no brick a ball can break",
              [](json& d) { d["levels"][0]["grid"]["rows"] = json::array({"....."}); },
              "needs a brick a ball can break"},
        Fault{"a file too large to read",
              [](json& d) { d = std::string(LevelSets::kMaxFileBytes + 1, ' '); }, "larger than 4096 KiB"},
        Fault{"a name that climbs out of its folder", [](json& d) { d["levelSet"]["name"] = "../../prefs"; },
              "field \"levelSet.name\": \"../../prefs\" holds a character other than"},
        Fault{"a hidden name", [](json& d) { d["levelSet"]["name"] = ".secret"; }, "field \"levelSet.name\""},
        Fault{"no name", [](json& d) { d["levelSet"].erase("name"); }, "field \"levelSet.name\": missing"},
        Fault{"an order naming no level", [](json& d) { d["levelSet"]["order"][1] = "Nowhere"; },
              "field \"levelSet.order item 1\": no level named \"Nowhere\""},
        Fault{"a level played twice", [](json& d) { d["levelSet"]["order"][1] = "Level01"; },
              "field \"levelSet.order item 1\": \"Level01\" is played twice"},
        Fault{"a level left out of the order", [](json& d) { d["levelSet"]["order"].erase(1); },
              "field \"levelSet.order\": does not name the level \"Crusher01\""},
        Fault{"two levels of one name", [](json& d) { d["levels"][1]["name"] = "Level01"; },
              "levels item 1: a second level named \"Level01\""},
        Fault{"a version of no number", [](json& d) { d["levelSet"]["version"] = "two"; }, "field \"levelSet.version\""},
        Fault{"an unknown header key", [](json& d) { d["levelSet"]["colour"] = "red"; }, "field \"levelSet.colour\": unknown key"},
        Fault{"a level that is no level",
              [](json& d) { d["levels"][0]["components"] = json::array(); },
              "level 0 (\"Level01\"): field \"components\": a level carries a Level component"},
        Fault{"a level of another tag", [](json& d) { d["levels"][0]["tag"] = "Player"; },
              "field \"tag\": a level is tagged \"Levels\""},
        Fault{"a member given twice",
              [](json& d) {
                // A json object holds a key once, so the duplicate has to be written into the
                // dumped text, giving "author":"Bo","author":"Ann". A plain parse would quietly
                // keep the last one.
                std::string t = d.dump();
                t.insert(t.find("\"author\""), "\"author\":\"Bo\",");
                d = t;
              },
              "member \"author\" is given twice"},
        Fault{"text that is no JSON", [](json& d) { d = std::string("{\"levelSet\": "); }, "levelsets/Rooftops.json:1:"}));

// A stem drops the apostrophe and turns the space into an underscore. NameProblem answers with an
// empty string for a usable name and a text otherwise.
TEST(LevelSetTest, NamesBecomePlainFileStems) {
  EXPECT_EQ(LevelSets::StemOf("Ann's Rooftops"), "Anns_Rooftops");
  EXPECT_EQ(LevelSets::NameProblem("Ann's Rooftops 2"), "");
  // Covers the empty name, path separators, the parent folder, blanks at either end, a control
  // character, punctuation and, last, a name of 44 characters.
  for (const char* bad : {"", "a/b", "..", "x\\y", " lead", "trail ", "tab\there", "semi;colon",
                          "a-name-that-is-far-too-long-for-any-menu-row"})
    EXPECT_NE(LevelSets::NameProblem(bad), "") << bad;
}

}  // namespace
}  // namespace br::test
