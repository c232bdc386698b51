// The level editor with its real scene, driven as a player drives it: presses on the palette and
// the field, drags, keys, typing in its cards. What it saves is read by the game's loader and
// reads back into the editor as it was; what the loader refuses is shown on the brick or hazard it
// concerns; a level is played and the editor comes back as it was left; the built-in player tries
// a level and says whether it was cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>

#include "editor/editor_model.h"
#include "editor/level_editor.h"
#include "editor/verdict.h"
#include "game/game_manager.h"
#include "game/level_set_library.h"
#include "menus/menu_script.h"
#include "platform/built_in_player.h"
#include "platform/level_sets.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "play/brick_properties.h"
#include "game/level.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

namespace fs = std::filesystem;
using editor::CellCentre;
using editor::CellIndex;

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Time::SetScale(1);
    scene = std::make_unique<TestScene>();
    scene->Load("LevelEditor");
    scene->Frames(2);
  }
  void TearDown() override { Time::SetScale(1); }
  LevelEditor& ed() { return *LevelEditor::Instance; }
  void Press(const std::string& path) { ASSERT_TRUE(PressWidget(*scene, path)) << path; }
  void TapCell(int col, int row) { PressAtWorld(*scene, CellCentre(col, row)); }
  void Type(const std::string& field, const std::string& text) {
    Press(field);
    TextInput* in = scene->Find(field)->Get<TextInput>();
    while (!in->text.empty()) PressKey(*scene, "backspace");
    TypeText(*scene, text);
    PressKey(*scene, "enter");
  }
  std::string DataDir() const { return scene->TempDir() + "/data"; }
  std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  nlohmann::json Level(int index = 0) { return nlohmann::json::parse(ed().SetText())["levels"][index]; }
  // The cells the field shows framed as refused, where the frames stand.
  std::vector<int> FramedCells() {
    std::vector<int> cells;
    for (const auto& o : scene->engine().Objects())
      if (o->Name() == "EditorError" && o->IsActive() && !o->IsDestroying())
        for (int c = 0; c < editor::kCells; ++c) {
          Vec2 at = CellCentre(c % editor::kColumns, c / editor::kColumns);
          Vec2 p = o->transform.Position();
          if (std::abs(p.x - at.x) < 0.01f && std::abs(p.y - at.y) < 0.01f) cells.push_back(c);
        }
    std::sort(cells.begin(), cells.end());
    return cells;
  }
  void OpenCard(int col, int row) {
    if (!scene->Find("BrickCard")->IsActive()) TapCell(col, row);  // selects it
    if (!scene->Find("BrickCard")->IsActive()) TapCell(col, row);  // a tap on the selected one opens its card
    ASSERT_TRUE(scene->Find("BrickCard")->IsActive());
  }

  std::unique_ptr<TestScene> scene;
};

TEST_F(EditorTest, ALevelMadeByPressesAloneIsSavedLoadedAndReadBackAsItWas) {
  EXPECT_EQ(Time::Scale(), 0);  // nothing moves on the field while it is edited
  EXPECT_EQ(ed().StatusText(), "Pick a brick below and tap a cell: a level needs a brick a ball can break");
  Press("Palette/Bricks/Plain");
  for (int col = 0; col < 5; ++col) TapCell(col, 0);
  Press("Palette/Bricks/Steel");
  TapCell(0, 1);
  TapCell(4, 1);
  Press("Tabs/Hazards Tab");
  Press("Palette/Hazards/Crusher");
  TapCell(2, 6);
  // A brick dragged to another cell moves there.
  Drag(*scene, WorldToScreen(CellCentre(4, 1)), WorldToScreen(CellCentre(4, 9)), 6);
  scene->Frames(1);
  nlohmann::json level = Level();
  EXPECT_EQ(level["grid"]["rows"][0], "AAAAA");
  EXPECT_EQ(level["grid"]["rows"][1], "B....");
  EXPECT_EQ(level["grid"]["rows"][2], ".C.D.");  // the crusher's two cogs, each of its name
  EXPECT_EQ(level["grid"]["rows"][9], "....B");
  EXPECT_EQ(level["components"][0]["isCrush"], true);
  EXPECT_EQ(level["children"][0]["name"], "Crusher");
  EXPECT_EQ(ed().FaultyCells(), std::vector<int>{});
  EXPECT_EQ(ed().StatusText().find("levelsets/"), std::string::npos) << ed().StatusText();

  // Nothing is kept yet: the list of sets to open says where they will show.
  Press("Actions/Open");
  EXPECT_TRUE(scene->Find("OpenSet/Card/List/Empty")->IsActive());
  Press("OpenSet/Card/Close");

  // Named by typing in the names card, then saved.
  Press("Top/Level");
  Type("Names/Card/SetName", "Roof Tops");
  Type("Names/Card/LevelName", "Chimney");
  Press("Names/Card/Close");
  Press("Actions/Save");
  const std::string file = DataDir() + "/levelsets/Roof_Tops.json";
  ASSERT_TRUE(fs::exists(file)) << ed().StatusText();
  EXPECT_NE(ed().StatusText().find("Saved \"Roof Tops\""), std::string::npos) << ed().StatusText();
  std::string saved = Slurp(file);

  // The game's loader reads it as a set, and it plays in the game scene.
  LevelSet set = LevelSets::Parse(saved, file);
  EXPECT_EQ(set.Name(), "Roof Tops");
  EXPECT_EQ(set.Order(), std::vector<std::string>{"Chimney"});
  // Listed to open, with no word of an empty list.
  Press("Actions/Open");
  EXPECT_FALSE(scene->Find("OpenSet/Card/List/Empty")->IsActive());
  SceneObject* rows = scene->Find("OpenSet/Card/List/Rows");
  ASSERT_EQ(rows->ChildCount(), 1);
  EXPECT_EQ(rows->Child(0)->FindChild("Detail")->Get<Label>()->text, "1 level \u00b7 version 1");
  Press("OpenSet/Card/Close");
  // The editor reads back what it saved: written again it is the same file, byte for byte.
  ed().NewSet();
  EXPECT_NE(ed().SetText(), saved);
  ed().OpenSet("Roof_Tops");
  EXPECT_EQ(ed().SetText(), saved);
}

TEST_F(EditorTest, EveryHazardOfThePalettePlacesWholeAndReadsBack) {
  struct Case {
    const char* item;
    const char* flag;  // the Level flag it sets; empty for none
    int bricks;        // bricks it brings of its own
  };
  for (Case c : {Case{"Crusher", "isCrush", 2}, Case{"Fire", "isFire", 1}, Case{"Ocean, flag left", "isCat", 0},
                 Case{"Ocean, flag right", "isCat", 0}, Case{"Spawner", "", 0}}) {
    SCOPED_TRACE(c.item);
    ed().NewSet();
    Press("Tabs/Bricks Tab");
    Press("Palette/Bricks/Plain");
    TapCell(0, 0);
    TapCell(4, 0);
    Press("Tabs/Hazards Tab");
    Press(std::string("Palette/Hazards/") + c.item);
    TapCell(2, 6);
    ASSERT_EQ(ed().FaultyCells(), std::vector<int>{}) << ed().StatusText();
    std::string text = ed().SetText();
    LevelSet set = LevelSets::Parse(text, "hazard.json");
    std::vector<SceneObject*> built = LevelSets::BuildLevels(set);
    ASSERT_EQ(built.size(), 1u);
    br::Level* level = built[0]->Get<br::Level>();
    EXPECT_EQ(level->isCrush, std::string(c.flag) == "isCrush");
    EXPECT_EQ(level->isFire, std::string(c.flag) == "isFire");
    EXPECT_EQ(level->isCat, std::string(c.flag) == "isCat");
    EXPECT_EQ(built[0]->FindAllInDescendants<BrickProperties>(true).size() - (std::string(c.flag) == "isCat" ? 1 : 0) -
                  (std::string(c.flag) == "isCrush" ? 1 : 0),
              2u + c.bricks);  // the two placed, the hazard's own (not its girder or placeholder)
    // Saved, it opens again as it was.
    const std::string name = std::string("Hazard ") + c.item[0] + c.item[1] + std::to_string(std::string(c.item).size());
    Press("Top/Level");
    Type("Names/Card/SetName", name);
    Press("Names/Card/Close");
    Press("Actions/Save");
    text = ed().SetText();
    ed().NewSet();
    ed().OpenSet(LevelSets::StemOf(name));
    EXPECT_EQ(ed().SetText(), text) << ed().StatusText();
    // A hazard is one thing: it deletes whole.
    TapCell(2, 6);
    Press("Actions/Delete");
    EXPECT_EQ(nlohmann::json::parse(ed().SetText())["levels"][0].count("children"), 0u);
    Press("Actions/Undo");
    EXPECT_EQ(ed().SetText(), text);
  }
}

TEST_F(EditorTest, KeysPlaceMoveUndoAndRedo) {
  Press("Palette/Bricks/Hard");
  PressKey(*scene, "downArrow");
  PressKey(*scene, "rightArrow");
  PressKey(*scene, "enter");  // places the picked brick at the cursor: column 3, row 1
  EXPECT_EQ(Level()["grid"]["rows"][1], "...A.");
  SetKey("leftShift", true);
  PressKey(*scene, "downArrow");  // carries the selected brick down
  SetKey("leftShift", false);
  EXPECT_EQ(Level()["grid"]["rows"][2], "...A.");
  SetKey("leftCtrl", true);
  PressKey(*scene, "z");
  EXPECT_EQ(Level()["grid"]["rows"][1], "...A.");
  PressKey(*scene, "y");
  SetKey("leftCtrl", false);
  EXPECT_EQ(Level()["grid"]["rows"][2], "...A.");
  PressKey(*scene, "enter");  // selects the brick under the cursor
  PressKey(*scene, "delete");
  EXPECT_EQ(Level()["grid"]["rows"], nlohmann::json::array({"....."}));
  EXPECT_NE(ed().StatusText().find("needs a brick a ball can break"), std::string::npos) << ed().StatusText();
  // An empty level is not saved, and the loader's words say why.
  Press("Actions/Save");
  EXPECT_EQ(ed().StatusText().rfind("Not saved: levelsets/My_Levels.json: level 0", 0), 0u) << ed().StatusText();
  EXPECT_FALSE(fs::exists(DataDir() + "/levelsets/My_Levels.json"));
}

TEST_F(EditorTest, EachStepUndoesAndRedoesToExactlyWhatItWas) {
  struct Step {
    const char* what;
    std::function<void()> take;
  };
  const std::vector<Step> steps = {
      {"a brick placed", [&] { Press("Palette/Bricks/Plain"), TapCell(0, 0); }},
      {"another placed", [&] { TapCell(1, 0); }},
      {"one dragged away", [&] { Drag(*scene, WorldToScreen(CellCentre(1, 0)), WorldToScreen(CellCentre(3, 4)), 6); }},
      {"points typed for one brick", [&] { OpenCard(0, 0), Type("BrickCard/Card/Points", "300"), Press("BrickCard/Card/Close"); }},
      {"points typed for another", [&] { OpenCard(3, 4), Type("BrickCard/Card/Points", "700"); }},
      {"a flag set", [&] { Press("BrickCard/Card/dropGun"), Press("BrickCard/Card/Close"); }},
      {"a hazard placed", [&] { Press("Tabs/Hazards Tab"), Press("Palette/Hazards/Fire"), TapCell(2, 8); }},
      {"a brick deleted", [&] { TapCell(0, 0), Press("Actions/Delete"); }},
  };
  std::vector<std::string> states = {ed().SetText()};
  for (const Step& step : steps) {
    step.take();
    scene->Frames(1);
    ASSERT_NE(ed().SetText(), states.back()) << step.what << " changed nothing";
    states.push_back(ed().SetText());
  }
  for (size_t i = steps.size(); i-- > 0;) {
    Press("Actions/Undo");
    EXPECT_EQ(ed().SetText(), states[i]) << "undoing " << steps[i].what;
  }
  Press("Actions/Undo");
  EXPECT_EQ(ed().StatusText(), "Nothing to undo");
  EXPECT_EQ(ed().SetText(), states.front());
  for (size_t i = 0; i < steps.size(); ++i) {
    Press("Actions/Redo");
    EXPECT_EQ(ed().SetText(), states[i + 1]) << "redoing " << steps[i].what;
  }
  Press("Actions/Redo");
  EXPECT_EQ(ed().StatusText(), "Nothing to redo");
  // A change made after going back drops the steps that were undone.
  Press("Actions/Undo");
  Press("Tabs/Bricks Tab");
  Press("Palette/Bricks/Steel");
  TapCell(4, 11);
  const std::string branched = ed().SetText();
  Press("Actions/Redo");
  EXPECT_EQ(ed().StatusText(), "Nothing to redo");
  EXPECT_EQ(ed().SetText(), branched);
  Press("Actions/Undo");
  EXPECT_EQ(ed().SetText(), states[steps.size() - 1]);
}

TEST_F(EditorTest, WhatTheLoaderRefusesIsShownOnTheBrickAndNotSaved) {
  Press("Palette/Bricks/Plain");
  TapCell(1, 0);
  TapCell(2, 0);
  TapCell(2, 0);  // a second tap on the selected brick opens its card
  ASSERT_TRUE(scene->Find("BrickCard")->IsActive());
  Type("BrickCard/Card/Points", "250000");
  Press("BrickCard/Card/dropLife");
  Press("BrickCard/Card/Close");
  EXPECT_EQ(ed().FaultyCells(), std::vector<int>{CellIndex(2, 0)});
  EXPECT_EQ(FramedCells(), std::vector<int>{CellIndex(2, 0)});  // on that brick, not its neighbour
  EXPECT_NE(ed().StatusText().find("field \"points\" of BrickProperties: expected a number from 0 to 100000"),
            std::string::npos)
      << ed().StatusText();
  Press("Actions/Save");
  EXPECT_FALSE(fs::exists(DataDir() + "/levelsets/My_Levels.json"));
  EXPECT_EQ(ed().StatusText().rfind("Not saved: ", 0), 0u) << ed().StatusText();
  // Put right, it saves.
  TapCell(2, 0);
  Type("BrickCard/Card/Points", "250");
  Press("BrickCard/Card/Close");
  EXPECT_EQ(ed().FaultyCells(), std::vector<int>{});
  EXPECT_EQ(FramedCells(), std::vector<int>{});
  nlohmann::json legend = Level()["grid"]["legend"];
  EXPECT_EQ(legend["B"]["fields"]["BrickProperties"], (nlohmann::json{{"dropLife", true}, {"points", 250}}));
  Press("Actions/Save");
  EXPECT_TRUE(fs::exists(DataDir() + "/levelsets/My_Levels.json")) << ed().StatusText();
}

TEST_F(EditorTest, PlayItNowGoesIntoTheLevelAndBackToTheEditorAsItWas) {
  Press("Palette/Bricks/Tough");
  TapCell(0, 3);
  TapCell(4, 3);
  Press("Tabs/Hazards Tab");
  Press("Palette/Hazards/Fire");
  TapCell(1, 8);
  // A second level, the one in hand when Play is pressed.
  Press("Top/Add");
  Press("Tabs/Bricks Tab");
  Press("Palette/Bricks/Plain");
  TapCell(2, 2);
  Press("Tabs/Hazards Tab");
  Press("Palette/Hazards/Fire");
  TapCell(3, 8);
  const std::string oneStepBack = [&] {
    Press("Actions/Undo");
    std::string t = ed().SetText();
    Press("Actions/Redo");
    return t;
  }();
  const std::string before = ed().SetText();
  const std::string shown = scene->Find("Top/Level/Text")->Get<Label>()->text;
  EXPECT_EQ(shown, "Level 2/2 \u00b7 Level 2");
  Press("Actions/Play");
  scene->Frames(2);
  ASSERT_EQ(CurrentSceneName(), "GameScene");
  GameManager& gm = *GameManager::Instance;
  ASSERT_EQ(gm.Level.size(), 1u);
  EXPECT_EQ(gm.Level[0]->Name(), "Level 2");
  EXPECT_TRUE(gm.Level[0]->Get<br::Level>()->isFire);
  EXPECT_FALSE(LevelSets::InPlay().keepsRecords);
  // Leaving the game goes back to the editor, with the level as it was and the set played before.
  MenuScript::Instance->BackToMenu();
  scene->Frames(2);
  ASSERT_EQ(CurrentSceneName(), "LevelEditor");
  EXPECT_EQ(ed().SetText(), before);
  EXPECT_EQ(scene->Find("Top/Level/Text")->Get<Label>()->text, shown);
  EXPECT_TRUE(LevelSets::InPlay().set.Empty());
  // Its history came back with it: one undo is the step before Play.
  Press("Actions/Undo");
  EXPECT_EQ(ed().SetText(), oneStepBack);
  Press("Actions/Redo");
  EXPECT_EQ(ed().SetText(), before);
  // Tried levels keep no records.
  EXPECT_FALSE(Prefs::HasKey("HS"));
  EXPECT_FALSE(Prefs::HasKey("Set.My_Levels.HS"));
}

TEST(EditorModelTest, ABrickKindIsNamedAsAPlayerReadsIt) {
  for (auto [tmpl, shown] : std::vector<std::pair<std::string, std::string>>{
           {"Brick", "Brick"},
           {"BrickSteel", "Steel brick"},
           {"BrickReleaseCrusher", "Release crusher brick"},
           {"SpawnedBrick", "Spawned brick"},
           {"Bricks", "Bricks"}}) {
    EXPECT_EQ(editor::KindName(tmpl), shown);
  }
}

TEST(VerdictTest, SaysWhatTheRunsReportedAndNothingTheyDidNot) {
  auto played = [](const std::string& report) { return BuiltInPlayerRun{true, report, ""}; };
  auto failed = [](const std::string& why) { return BuiltInPlayerRun{false, "", why}; };
  const BuiltInPlayerRun quick = played(R"({"frames": 1, "levels_cleared": 2, "first_clear_seconds": 50, "lives_lost_before_clear": 1})");
  const BuiltInPlayerRun slow = played(R"({"frames": 1, "levels_cleared": 1, "first_clear_seconds": 130, "lives_lost_before_clear": 0})");
  const BuiltInPlayerRun stuck = played(R"({"frames": 1, "levels_cleared": 0, "lives_lost": 3, "cats_lost": 2})");
  struct Case {
    const char* what;
    std::vector<BuiltInPlayerRun> runs;
    bool hazard;
    std::string text;
    bool flagged;
  };
  for (const Case& c : std::vector<Case>{
           {"every run cleared", {quick, slow}, false,
            "Cleared in 2 of 2 runs of 3 minutes\nMedian time to clear: 1:30\nLives lost: 0.5 a run", false},
           {"one of three", {quick, stuck, stuck}, true,
            "Cleared in 1 of 3 runs of 3 minutes\nMedian time to clear: 0:50\nLives lost: 2.3 a run\nCat saved: 0 of 4 attempts",
            false},
           {"never", {stuck, stuck}, false, "Cleared in 0 of 2 runs of 3 minutes\nLives lost: 3.0 a run", true},
           {"one run failed", {slow, failed("the run ended on signal 9")}, false,
            "Cleared in 1 of 1 runs of 3 minutes\nMedian time to clear: 2:10\nLives lost: 0.0 a run\n1 run gave no report: the run ended on signal 9",
            false},
           // No run played: no figures and no verdict on the level, only why.
           {"no run played", {failed("cannot start"), failed("cannot start")}, true, "2 runs gave no report: cannot start", false},
       }) {
    SCOPED_TRACE(c.what);
    editor::Verdict v = editor::Summarise(c.runs, c.hazard, 3);
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(!v.flag.empty(), c.flagged) << v.flag;
    EXPECT_EQ(v.line.find("NEVER CLEARED") != std::string::npos, c.flagged) << v.line;
  }
}

class TrialTest : public EditorTest {
 protected:
  void SetUp() override {
    SetBuiltInPlayerProgram(BR_GAME_BINARY);
    EditorTest::SetUp();
    ed().trialRuns = 3;
    ed().trialMinutes = 1;
  }
  void TearDown() override {
    SetBuiltInPlayerProgram("");
    EditorTest::TearDown();
  }
  std::string Verdict() {
    Press("Actions/Try");
    EXPECT_TRUE(scene->Find("Verdict")->IsActive());
    Label* flag = scene->Find("Verdict/Card/Flag")->Get<Label>();
    Label* text = scene->Find("Verdict/Card/Text")->Get<Label>();
    // The runs take time on the wall clock: the frames go on meanwhile, as a player's would.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!text->text.starts_with("Cleared in ") && std::chrono::steady_clock::now() < until) {
      scene->Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(text->text.starts_with("Cleared in ")) << text->text;
    return text->text + "\n" + flag->text;
  }
};

TEST_F(TrialTest, TheBuiltInPlayerSaysHowALevelWentAndFlagsOneNeverCleared) {
  Press("Palette/Bricks/Plain");
  TapCell(1, 0);
  TapCell(3, 0);
  std::string easy = Verdict();
  EXPECT_NE(easy.find("Cleared in 3 of 3 runs of 1 minutes"), std::string::npos) << easy;
  EXPECT_NE(easy.find("Median time to clear: 0:"), std::string::npos) << easy;
  EXPECT_EQ(easy.find("Never cleared"), std::string::npos) << easy;
  Press("Verdict/Card/Close");

  // A brick that takes a million hits is never cleared in a minute.
  TapCell(1, 0);
  TapCell(1, 0);
  Type("BrickCard/Card/Hits", "1000000");
  Press("BrickCard/Card/Close");
  TapCell(3, 0);
  Press("Actions/Delete");
  std::string hopeless = Verdict();
  EXPECT_NE(hopeless.find("Cleared in 0 of 3 runs"), std::string::npos) << hopeless;
  EXPECT_NE(hopeless.find("Never cleared"), std::string::npos) << hopeless;
}

}  // namespace
}  // namespace br::test
