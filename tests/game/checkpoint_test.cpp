// A single-player game left unfinished and continued from the opening menu, on the real engine and
// scene data: what the checkpoint keeps, when it is written and removed, and what becomes of a
// checkpoint that does not read as one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/checkpoint.h"
#include "game/game_manager.h"
#include "menus/menu_options.h"
#include "menus/menu_script.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "play/ball_behaviour.h"
#include "support/game_setup.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

/// A checkpoint of a game on `level` (counted from 0) with that score and those lives.
Checkpoint Kept(int level, int score, int lives) {
  Checkpoint c;
  c.level = level;
  c.score = score;
  c.lives = lives;
  return c;
}

class CheckpointTest : public ::testing::Test {
 public:  // the cases' steps use it too
  /// A fresh run of `sceneName` whose data directory holds `checkpoint` (none when empty) and the
  /// preferences `records` writes; one frame run.
  void Start(const std::string& sceneName, const std::string& checkpoint = "",
             const std::function<void()>& records = {}) {
    scene.reset();
    Time::SetScale(1);
    scene = std::make_unique<TestScene>();
    if (!checkpoint.empty()) std::ofstream(File()) << checkpoint;
    Prefs::SetInt("Instructions", 1);
    if (records) records();
    scene->Load(sceneName);
    scene->Frames(1);
  }
  void TearDown() override { Time::SetScale(1); }

  fs::path DataDir() const { return fs::path(scene->TempDir()) / "data"; }
  fs::path File() const { return DataDir() / kCheckpointFile; }
  /// The game quits as it does when its window is closed; the checkpoint's text, "" for none.
  std::string Quit() {
    scene->engine().Shutdown();
    return ReadText(File());
  }
  /// The files set aside in the data directory.
  std::vector<std::string> KeptAside() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(DataDir()))
      if (e.path().filename().string().starts_with(std::string(kCheckpointFile) + ".unreadable-"))
        found.push_back(e.path().filename().string());
    return found;
  }
  GameManager& gm() { return *GameManager::Instance; }
  void Press(const std::string& path) {
    ASSERT_TRUE(PressWidget(*scene, path)) << path;
    scene->Frames(1);
  }
  Button& ContinueButton() { return *scene->Find("SelectGame/Card/Continue")->Get<Button>(); }
  std::string Text(const std::string& path) { return scene->Find(path)->Get<Label>()->Text(); }
  SceneObject* Level() {
    auto levels = FindAllWithTag("Levels");
    return levels.empty() ? nullptr : levels.front();
  }
  /// Drops the first ball into the bottom: the last ball lost.
  void LoseBall() {
    SceneObject& ball = *FindWithTag("Ball");
    gm().BallsLaunched();
    ball.Get<BallBehaviour>()->isInPlay = true;
    ball.transform.SetPosition({0, -5.2f});
    ball.Get<Body>()->SetVelocity({0, -4});
    scene->Frames(3);
  }

  std::unique_ptr<TestScene> scene;
};

// Quit on the fifth level with four lives, start again, Continue: the fifth level, with the score
// and the lives the level began with and the spiked ball carried into it. Losing that game removes
// the checkpoint, and the menu offers no more.
TEST_F(CheckpointTest, AGameQuitOnTheFifthLevelGoesOnFromItWithItsScoreAndLives) {
  Start("GameScene", "", [] { Prefs::SetInt("StartLvl", 3); });
  GameSetup::Lives(gm(), 4);
  GameSetup::Score(gm(), 12300);
  FindWithTag("Ball")->Get<BallBehaviour>()->isSpiked = true;
  for (SceneObject* b : FindAllWithTag("Bricks")) Destroy(b);  // the fourth level cleared
  scene->Seconds(1);
  ASSERT_EQ(gm().currentLevel, 4);
  ASSERT_NE(Level(), nullptr);
  // Within the level a life goes, points come: the checkpoint keeps what the level began with.
  LoseBall();
  gm().AddScore(450);
  ASSERT_EQ(gm().CurrentLives(), 3);
  const std::string text = Quit();
  ASSERT_FALSE(text.empty()) << "no checkpoint written at quit";
  Checkpoint kept = ParseCheckpoint(text);
  EXPECT_EQ(kept.level, 4);
  EXPECT_EQ(kept.score, 12300);
  EXPECT_EQ(kept.lives, 4);
  EXPECT_EQ(kept.balls, (std::vector<Checkpoint::Ball>{{true, false, false}}));

  Start("OpeningScene", text);
  Press("Buttons/Play");
  EXPECT_TRUE(ContinueButton().interactable);
  EXPECT_EQ(Text("SelectGame/Card/Continue/Note"), "Level 5 \u00b7 12300");
  Press("SelectGame/Card/Continue");
  scene->Frames(2);
  ASSERT_NE(GameManager::Instance.Get(), nullptr);
  EXPECT_TRUE(gm().Continued());
  EXPECT_EQ(gm().currentLevel, 4);
  EXPECT_EQ(gm().Score(), 12300);
  EXPECT_EQ(gm().CurrentLives(), 4);
  EXPECT_EQ(Text("HUD/Level"), "Level 5");
  EXPECT_EQ(Text("HUD/Score"), "12300");
  EXPECT_TRUE(FindWithTag("Ball")->Get<BallBehaviour>()->isSpiked);
  EXPECT_EQ(Level()->Name(), gm().Level[4]->Name());

  GameSetup::Lives(gm(), 1);
  LoseBall();
  ASSERT_TRUE(gm().IsOver());
  EXPECT_FALSE(fs::exists(File())) << "the continued game ended and kept its checkpoint";
  EXPECT_EQ(Quit(), "") << "a game that is over keeps none";
  Start("OpeningScene");
  EXPECT_FALSE(ContinueButton().interactable);
  EXPECT_EQ(Text("SelectGame/Card/Continue/Note"), "No game to continue");
}

struct LeaveCase {
  const char* what;
  std::function<void(CheckpointTest&)> leave;  // what the player does before the game quits
  bool kept;
  int level, lives;
};

// When the game is left, and what the checkpoint holds then: within a level, the level with what it
// began with; between two levels, the next one; at the try-again stop, the same level with the life
// it cost; from the pause menu to the opening menu, the same as a quit; at the game-over card,
// nothing.
TEST_F(CheckpointTest, WhatAGameLeftAtEachMomentKeeps) {
  const LeaveCase cases[] = {
      {"quit within a level", [](CheckpointTest&) {}, true, 2, 3},
      {"quit between two levels",
       [](CheckpointTest& t) {
         for (SceneObject* b : FindAllWithTag("Bricks")) Destroy(b);
         t.scene->Frames(3);
         ASSERT_EQ(t.Level(), nullptr);
       },
       true, 3, 3},
      {"quit at the try-again stop",
       [](CheckpointTest& t) {
         t.gm().CatCrushed(t.Level()->Get<br::Level>());
         t.scene->Frames(1);
       },
       true, 2, 2},
      {"back to the opening menu",
       [](CheckpointTest& t) {
         MenuScript::Instance->BackToMenu();
         t.scene->Frames(2);
         EXPECT_TRUE(fs::exists(t.File())) << "written as the game was left";
       },
       true, 2, 3},
      {"quit at the game-over card",
       [](CheckpointTest& t) {
         t.gm().EndGame();
         t.scene->Frames(1);
       },
       false, 0, 0},
  };
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start("GameScene", "", [] { Prefs::SetInt("StartLvl", 2); });
    c.leave(*this);
    std::string text = Quit();
    ASSERT_EQ(!text.empty(), c.kept) << text;
    if (!c.kept) continue;
    Checkpoint kept = ParseCheckpoint(text);
    EXPECT_EQ(kept.level, c.level);
    EXPECT_EQ(kept.lives, c.lives);
  }
}

// Only the game that went on from the checkpoint removes it: a new game ended meanwhile leaves the
// game kept for later as it was.
TEST_F(CheckpointTest, ANewGameEndingLeavesTheKeptOneAlone) {
  const std::string text = CheckpointText(Kept(6, 5000, 2));
  Start("GameScene", text);
  EXPECT_FALSE(gm().Continued());
  EXPECT_EQ(gm().currentLevel, 0);
  gm().EndGame();
  scene->Frames(1);
  EXPECT_EQ(ReadText(File()), text);
}

struct BrokenCase {
  const char* what;
  std::function<void(const fs::path&)> make;  // writes the broken checkpoint at the path
  const char* why;                             // in the one log line
};

// A checkpoint that does not read as one (cut short by hand, damaged, edited into nonsense, too
// big, no file at all) is set aside with one log line naming it and why, and the menu offers no
// game to continue; nothing crashes and a new game plays.
TEST_F(CheckpointTest, ABrokenCheckpointIsSetAsideWithOneLine) {
  const std::string text = CheckpointText(Kept(4, 900, 4));
  auto write = [](const std::string& t) { return [t](const fs::path& p) { std::ofstream(p) << t; }; };
  const BrokenCase cases[] = {
      {"cut short by hand", write(text.substr(0, text.size() / 2)), "not valid JSON"},
      {"emptied", write(""), "not valid JSON"},
      {"not an object", write("[1, 2, 3]"), "not a JSON object"},
      {"no lives", write(R"({"format": 1, "set": "", "level": 4, "score": 9, "lives": 0, "balls": [{"spiked": false, "sticky": false, "ghost": false}], "gunStreams": 0})"), "\"lives\""},
      {"a negative score", write(R"({"format": 1, "set": "", "level": 4, "score": -9, "lives": 2, "balls": [{"spiked": false, "sticky": false, "ghost": false}], "gunStreams": 0})"), "\"score\""},
      {"a level as text", write(R"({"format": 1, "set": "", "level": "4", "score": 9, "lives": 2, "balls": [{"spiked": false, "sticky": false, "ghost": false}], "gunStreams": 0})"), "\"level\""},
      {"no balls", write(R"({"format": 1, "set": "", "level": 4, "score": 9, "lives": 2, "balls": [], "gunStreams": 0})"), "\"balls\""},
      {"a ball's flag as a number", write(R"({"format": 1, "set": "", "level": 4, "score": 9, "lives": 2, "balls": [{"spiked": 1, "sticky": false, "ghost": false}], "gunStreams": 0})"), "balls[0].\"spiked\""},
      {"a field of another game", write(R"({"format": 1, "set": "", "level": 4, "score": 9, "lives": 2, "balls": [{"spiked": false, "sticky": false, "ghost": false}], "gunStreams": 0, "coins": 5})"), "\"coins\""},
      {"another format", write(R"({"format": 2, "set": "", "level": 4, "score": 9, "lives": 2, "balls": [{"spiked": false, "sticky": false, "ghost": false}], "gunStreams": 0})"), "\"format\""},
      {"too big", write(text + std::string(kCheckpointMaxBytes, ' ')), "larger than 64 KiB"},
      {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, "a folder"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    scene.reset();
    scene = std::make_unique<TestScene>();
    c.make(File());
    Prefs::SetInt("Instructions", 1);
    scene->Load("OpeningScene");
    scene->Frames(1);
    EXPECT_FALSE(ContinueButton().interactable);
    EXPECT_EQ(scene->LogCount("Checkpoint: "), 1);
    std::vector<std::string> log = scene->Log();
    for (const std::string& line : log)
      if (line.starts_with("Checkpoint: ")) {
        EXPECT_NE(line.find(File().string()), std::string::npos) << line;
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
        EXPECT_NE(line.find("kept as"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
      }
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_EQ(KeptAside().size(), 1u);
    // The way into a new game still works.
    Press("Buttons/Play");
    Press("SelectGame/Card/OnePlayer");
    scene->Frames(2);
    ASSERT_NE(GameManager::Instance.Get(), nullptr);
    EXPECT_FALSE(gm().Continued());
  }
}

// A checkpoint of a level the list does not have (written with other scene data) continues no
// game: one line says so, it is removed, and a new game starts at its usual level.
TEST_F(CheckpointTest, ACheckpointBeyondTheLevelListStartsANewGame) {
  Start("OpeningScene", CheckpointText(Kept(500, 0, 3)));
  Press("Buttons/Play");
  ASSERT_TRUE(ContinueButton().interactable);
  Press("SelectGame/Card/Continue");
  scene->Frames(2);
  ASSERT_NE(GameManager::Instance.Get(), nullptr);
  EXPECT_FALSE(gm().Continued());
  EXPECT_EQ(gm().currentLevel, 0);
  EXPECT_EQ(scene->LogCount("Checkpoint: level 500 is outside the"), 1);
  EXPECT_FALSE(fs::exists(File()));
}

// A checkpoint kept by a game of another level set is that set's: the shipped levels offer no
// game to continue from it, and leave it for that set.
TEST_F(CheckpointTest, ACheckpointOfAnotherLevelSetIsLeftForIt) {
  Checkpoint other = Kept(2, 800, 3);
  other.set = "Rooftops";
  const std::string text = CheckpointText(other);
  Start("OpeningScene", text);
  EXPECT_FALSE(ContinueButton().interactable);
  Press("Buttons/Play");
  Press("SelectGame/Card/OnePlayer");
  scene->Frames(2);
  ASSERT_NE(GameManager::Instance.Get(), nullptr);
  EXPECT_FALSE(gm().Continued());
  gm().EndGame();
  scene->Frames(1);
  EXPECT_EQ(ReadText(File()), text);
}

// A kill while the checkpoint is being written leaves its temporary file beside the last whole
// one: that one is read, and the piece is cleared away.
TEST_F(CheckpointTest, AWriteCutShortLosesOnlyTheNewestCheckpoint) {
  scene = std::make_unique<TestScene>();
  std::string newer = CheckpointText(Checkpoint{});
  std::ofstream(File()) << CheckpointText(Kept(3, 700, 2));
  std::ofstream(File().string() + ".tmp") << newer.substr(0, newer.size() / 3);
  Prefs::SetInt("Instructions", 1);
  scene->Load("OpeningScene");
  scene->Frames(1);
  EXPECT_TRUE(ContinueButton().interactable);
  EXPECT_EQ(Text("SelectGame/Card/Continue/Note"), "Level 4 \u00b7 00700");
  EXPECT_FALSE(fs::exists(File().string() + ".tmp"));
  EXPECT_EQ(scene->LogCount("Checkpoint: "), 0);
}

// What the file holds reads back as the same checkpoint.
TEST(CheckpointText, ReadsBackAsWritten) {
  Checkpoint c = Kept(23, 2147483647, 12);
  c.balls = {{true, false, false}, {false, true, false}, {false, false, true}};
  c.gunStreams = 2;
  EXPECT_EQ(ParseCheckpoint(CheckpointText(c)), c);
}

}  // namespace
}  // namespace br::test
