// The opening menu's level sets card with the real scene: the sets listed as they read, a set
// chosen by a press and remembered, a broken one shown and not chosen, a set imported from a
// typed path; and the game scene playing the set chosen, with its records apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "game/game_manager.h"
#include "game/level_set_library.h"
#include "menus/level_set_chooser.h"
#include "platform/level_sets.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "support/game_setup.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds a whole set in memory from the project's own level files. The names go into "order" and
// the parsed contents into "levels" in step, so index i of both is the same level. A name with no
// file makes json::parse throw.
json SetOf(const std::string& name, const std::vector<std::string>& levels) {
  json set = {{"levelSet", {{"name", name}, {"author", "Ann"}, {"order", json::array()}}}, {"levels", json::array()}};
  for (const std::string& l : levels) {
    std::ifstream in(ProjectRoot() + "/scenes/levels/" + l + ".json");
    set["levelSet"]["order"].push_back(l);
    set["levels"].push_back(json::parse(in));
  }
  return set;
}

// Each test starts with one readable set (Rooftops) and one that parses as JSON but fails as a set
// (Cellar), both on disk before a scene is loaded.
class LevelSetsMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Time::SetScale(1);
    scene = std::make_unique<TestScene>();
    // Keep writes under the scene's temporary directory, so the TestScene has to exist by now.
    Keep("Rooftops", SetOf("Rooftops", {"Level03", "Fire01"}));
    json broken = SetOf("Cellar", {"Level01"});
    // The legend now names a template that does not exist, so the failure comes from reading the
    // level, not from the JSON syntax.
    broken["levels"][0]["grid"]["legend"] = {{"R", "BrickOfGlass"}};
    Keep("Cellar", broken);
  }
  void TearDown() override { Time::SetScale(1); }
  void Keep(const std::string& stem, const json& set) {
    fs::create_directories(Data() + "/levelsets");
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the file
    // is complete before a scene reads it.
    std::ofstream(Data() + "/levelsets/" + stem + ".json") << set.dump();
  }
  std::string Data() const { return scene->TempDir() + "/data"; }
  void Open() {
    scene->Load("OpeningScene");
    scene->Frames(1);
    ASSERT_TRUE(PressWidget(*scene, "Buttons/LevelSets"));
    scene->Frames(1);
  }
  // The rows of the card, by set name.
  SceneObject* Row(const std::string& name) {
    // Matches on the text shown and skips switched-off rows, so null means that no visible row
    // bears the name.
    SceneObject* rows = scene->Find("LevelSets/Card/List/Rows");
    for (int i = 0; i < rows->ChildCount(); ++i)
      if (rows->Child(i)->ActiveSelf() && rows->Child(i)->FindChild("Name")->Get<Label>()->text == name) return rows->Child(i);
    return nullptr;
  }
  // The row must be listed: a null from Row is not caught here, so tests check Row first where
  // that is in question.
  std::string Detail(const std::string& name) { return Row(name)->FindChild("Detail")->Get<Label>()->text; }
  std::unique_ptr<TestScene> scene;
};

TEST_F(LevelSetsMenuTest, TheCardListsEverySetAndAPressPlaysOneFromThenOn) {
  Open();
  ASSERT_TRUE(scene->Find("LevelSets")->IsActive());
  ASSERT_NE(Row("Brick Rescue"), nullptr);
  ASSERT_NE(Row("Rooftops"), nullptr);
  EXPECT_EQ(Detail("Rooftops"), "by Ann \u00b7 2 levels \u00b7 best 00000");
  // A set that does not read says why, and takes no press.
  ASSERT_NE(Row("Cellar"), nullptr);
  EXPECT_NE(Detail("Cellar").find("template \"BrickOfGlass\" not found"), std::string::npos) << Detail("Cellar");
  // Rows are found by their label and not by a path, so the press goes to the centre of the row's
  // screen rectangle.
  PressAt(*scene, Row("Cellar")->Get<UiRect>()->ScreenRect().Center());
  // An empty set in play stands for the shipped levels, and the missing key shows that the press
  // stored nothing.
  EXPECT_TRUE(LevelSets::InPlay().set.Empty());
  EXPECT_FALSE(Prefs::HasKey("LevelSet"));

  PressAt(*scene, Row("Rooftops")->Get<UiRect>()->ScreenRect().Center());
  EXPECT_FALSE(scene->Find("LevelSets")->IsActive());
  EXPECT_EQ(Prefs::GetString("LevelSet"), "Rooftops");
  EXPECT_EQ(scene->Find("Buttons/LevelSetName")->Get<Label>()->text, "Rooftops");

  // The game plays its levels, in its order, and keeps its records apart from the shipped set's.
  scene->Load("GameScene");
  scene->Frames(1);
  GameManager& gm = *GameManager::Instance;
  // Two levels in the order given to SetOf: Level03, then Fire01.
  ASSERT_EQ(gm.Level.size(), 2u);
  EXPECT_EQ(gm.Level[0]->Name(), "Level03");
  EXPECT_EQ(gm.Level[1]->Name(), "Fire01");
  GameSetup::Score(gm, 4200);
  gm.EndGame();
  // Records of a chosen set carry the prefix "Set.<name>.", while the shipped set uses the bare
  // keys, which must stay absent here.
  EXPECT_EQ(Prefs::GetInt("Set.Rooftops.HS"), 4200);
  EXPECT_FALSE(Prefs::HasKey("HS"));
  EXPECT_TRUE(Prefs::HasKey("Set.Rooftops.StartLvl"));
  EXPECT_FALSE(Prefs::HasKey("StartLvl"));
  // The same TestScene goes on, so the stored score is still there: 4200 is shown padded to five
  // digits as 04200, and the shipped set stays at 00000.
  Open();
  EXPECT_EQ(Detail("Rooftops"), "by Ann \u00b7 2 levels \u00b7 best 04200");
  EXPECT_EQ(Detail("Brick Rescue"), "The game's own levels \u00b7 best 00000");
}

TEST_F(LevelSetsMenuTest, TheStoredChoiceIsPlayedByTheNextRunAndABrokenOneFallsBackWithALogLine) {
  // Stored before the load, so the game scene has to find the choice without the menu having run.
  Prefs::SetString("LevelSet", "Rooftops");
  scene->Load("GameScene");
  scene->Frames(1);
  EXPECT_EQ(LevelSetLibrary::PlayingName(), "Rooftops");
  EXPECT_EQ(GameManager::Instance->Level.size(), 2u);

  // A later run, whose chosen set has since broken.
  scene.reset();
  // The old scene is destroyed before the new one is made, and the broken file and the choice are
  // then written for the new one.
  scene = std::make_unique<TestScene>();
  json broken = SetOf("Cellar", {"Level01"});
  broken["levels"][0]["grid"]["legend"] = {{"R", "BrickOfGlass"}};
  Keep("Cellar", broken);
  Prefs::SetString("LevelSet", "Cellar");
  scene->Load("GameScene");
  scene->Frames(1);
  EXPECT_TRUE(LevelSetLibrary::PlayingShipped());
  // The shipped set's 24 levels, where Cellar would have given one.
  EXPECT_EQ(GameManager::Instance->Level.size(), 24u);
  EXPECT_TRUE(scene->LogContains("Level sets: the chosen set does not read (levelsets/Cellar.json: level 0"));

  // A stored choice edited to climb out of levelsets/ names no set.
  scene.reset();
  scene = std::make_unique<TestScene>();
  Prefs::SetString("LevelSet", "../prefs");
  scene->Load("GameScene");
  scene->Frames(1);
  EXPECT_TRUE(LevelSetLibrary::PlayingShipped());
  EXPECT_TRUE(scene->LogContains("\"../prefs\" names no set of levelsets/"));
}

TEST_F(LevelSetsMenuTest, ASetImportedFromATypedPathIsListedAndABadOneChangesNothing) {
  // Both files lie outside data/levelsets, so only an import can put them on the card.
  const std::string incoming = scene->TempDir() + "/incoming.json";
  std::ofstream(incoming) << SetOf("Attic", {"Level05"}).dump();
  const std::string bad = scene->TempDir() + "/bad.json";
  json b = SetOf("Attic Two", {"Level05"});
  b["levels"][0]["components"][0]["isCat"] = true;  // an ocean level with no ocean
  std::ofstream(bad) << b.dump();
  Open();
  // Goes the player's way: focus the field, type the path, confirm with Return, then one frame
  // before the results are looked at.
  auto import = [&](const std::string& path) {
    ASSERT_TRUE(PressWidget(*scene, "LevelSets/Card/ImportPath"));
    TypeText(*scene, path);
    PressKey(*scene, "enter");
    scene->Frames(1);
  };
  import(bad);
  Label& result = *scene->Find("LevelSets/Card/ImportResult")->Get<Label>();
  EXPECT_NE(result.text.find(bad + ": level 0 (\"Level05\"): object \"Level05\": Level with \"isCat\" set needs its ocean"),
            std::string::npos)
      << result.text;
  // The file name checked is the set's name with its space as an underscore.
  EXPECT_FALSE(fs::exists(Data() + "/levelsets/Attic_Two.json"));
  EXPECT_EQ(Row("Attic Two"), nullptr);

  // Typing adds to what the field holds, so it is emptied first, or a path left from the failed
  // import would run into the new one.
  scene->Find("LevelSets/Card/ImportPath")->Get<TextInput>()->SetText("");
  import(incoming);
  // SetOf writes no version, and the set is reported as version 1. The label reference taken after
  // the first import shows the new text.
  EXPECT_EQ(result.text, "Imported \"Attic\" (version 1, 1 level) as levelsets/Attic.json");
  EXPECT_TRUE(fs::exists(Data() + "/levelsets/Attic.json"));
  EXPECT_NE(Row("Attic"), nullptr);
}

}  // namespace
}  // namespace br::test
