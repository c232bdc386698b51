// The menus without a pointer, on the real scenes: keys and pad buttons fed into the input stream
// move the focus ring over the top-most panel in reading order, press the focused control, and go
// Back; a card's controls alone answer while it is up; the name entry takes the keys.
#include <gtest/gtest.h>

#include <memory>

#include "game/game_manager.h"
#include "menus/menu_script.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"
#include "support/game_setup.h"

namespace br::test {
namespace {

class MenuKeys : public ::testing::Test {
 protected:
  void Start(const std::string& sceneName) {
    scene.reset();
    Time::SetScale(1);
    scene = std::make_unique<TestScene>();
    Prefs::SetInt("Instructions", 1);  // no introduction over the game
    Prefs::SetInt("DuelIntro", 1);     // nor the how-to card over the duel
    scene->Load(sceneName);
    scene->Frames(2);
  }
  void TearDown() override { Time::SetScale(1); }

  void Key(const std::string& name) { PressKey(*scene, name); }
  void ShiftTab() {
    SetKey("leftShift", true);
    Key("tab");
    SetKey("leftShift", false);
    scene->Frames(1);
  }
  bool Shown(const char* path) { return scene->Find(path) && scene->Find(path)->IsActive(); }
  /// The path of the focused control's object, or "" when nothing has the focus.
  std::string Focused() {
    Component* c = Ui::FocusedControl();
    return c ? c->Object().Path() : "";
  }
  GameManager& gm() { return *GameManager::Instance; }
  /// A game of the single-player scene ends with a new best score: the name entry comes up over
  /// the game-over card.
  void EndWithANewBest() {
    Start("GameScene");
    GameSetup::Score(gm(), 500);
    GameSetup::Lives(gm(), 1);
    gm().EndGame();
    scene->Frames(1);
    ASSERT_TRUE(Shown("HighScore"));
  }
  /// Every toggle's and drop-down's value under a card, as one text.
  std::string Choices(const std::string& card) {
    std::string out;
    scene->Find(card)->ForEachInTree([&](SceneObject& o) {
      if (auto* t = o.Get<Toggle>()) out += o.Name() + (t->isOn ? "=on " : "=off ");
      if (auto* d = o.Get<Dropdown>()) out += o.Name() + "=" + std::to_string(d->value) + " ";
    }, true);
    return out;
  }

  std::unique_ptr<TestScene> scene;
};

TEST_F(MenuKeys, EscapePausesAndTheRingWalksThePanelInReadingOrderAndWraps) {
  Start("GameScene");
  Key("escape");
  ASSERT_TRUE(Shown("Pause"));
  EXPECT_EQ(Time::Scale(), 0);
  EXPECT_EQ(Focused(), "Pause/Card/Continue") << "the first control has the focus when a panel opens";
  const char* order[] = {"Pause/Card/Restart", "Pause/Card/Options",     "Pause/Card/Credits", "Pause/Card/MainMenu",
                         "Pause/Card/Quit",    "Pause/Card/Leaderboard", "Pause/Card/Continue"};
  for (const char* next : order) {
    Key("tab");
    EXPECT_EQ(Focused(), next);
  }
  ShiftTab();
  ShiftTab();
  EXPECT_EQ(Focused(), "Pause/Card/Quit") << "back round from the first";
  Key("upArrow");
  EXPECT_EQ(Focused(), "Pause/Card/MainMenu");
  Key("rightArrow");
  EXPECT_EQ(Focused(), "Pause/Card/Quit") << "the Menu and Quit row, left to right";
  for (int i = 0; i < 3; ++i) Key("downArrow");  // past the board button in the title row
  EXPECT_EQ(Focused(), "Pause/Card/Restart");
  // Nothing outside the top-most panel takes the focus: not the HUD's pause button under it.
  for (int i = 0; i < 8; ++i) {
    Key("tab");
    EXPECT_EQ(Focused().rfind("Pause/Card/", 0), 0u) << Focused();
  }
  // Escape on the pause panel continues.
  Key("escape");
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_EQ(Time::Scale(), 1);
}

TEST_F(MenuKeys, ReturnPressesTheFocusedButtonAndEscapeClosesOnlyTheTopMostPanel) {
  Start("GameScene");
  Key("escape");
  Key("tab");
  Key("tab");
  ASSERT_EQ(Focused(), "Pause/Card/Options");
  Key("enter");
  ASSERT_TRUE(Shown("Options"));
  EXPECT_EQ(Focused(), "Options/Card/Save") << "a panel opens on its main button";
  Key("escape");  // Back on the options is their Save
  EXPECT_FALSE(Shown("Options"));
  EXPECT_TRUE(Shown("Pause"));
  EXPECT_EQ(Time::Scale(), 0);
  // Space presses too, and presses only: the paddle's launch does not see it.
  EXPECT_EQ(Focused(), "Pause/Card/Continue");
  Key("space");
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_FALSE(gm().IsPlaying());
}

TEST_F(MenuKeys, QuitAsksFirstAndTheMenuButtonGoesBackToTheOpeningMenuRunning) {
  Start("GameScene");
  Key("escape");
  ShiftTab();
  ShiftTab();
  ASSERT_EQ(Focused(), "Pause/Card/Quit");
  Key("enter");
  EXPECT_TRUE(Shown("QuitConfirm"));
  EXPECT_FALSE(scene->engine().QuitRequested());
  EXPECT_EQ(Focused(), "QuitConfirm/Card/Stay") << "the safe answer comes first";
  Key("escape");
  EXPECT_FALSE(Shown("QuitConfirm"));
  EXPECT_TRUE(Shown("Pause"));
  EXPECT_EQ(Focused(), "Pause/Card/Continue");
  ShiftTab();
  ShiftTab();
  Key("enter");
  Key("tab");
  EXPECT_EQ(Focused(), "QuitConfirm/Card/Quit");
  Key("enter");
  EXPECT_TRUE(scene->engine().QuitRequested());

  Start("GameScene");
  Key("escape");
  ShiftTab();
  ShiftTab();
  ShiftTab();
  ASSERT_EQ(Focused(), "Pause/Card/MainMenu");
  Key("enter");
  scene->Frames(1);
  EXPECT_EQ(scene->engine().SceneName(), "OpeningScene");
  EXPECT_EQ(Time::Scale(), 1);
}

TEST_F(MenuKeys, APadsStartButtonPausesAndContinues) {
  Start("GameScene");
  PlugPad();
  PressPad(*scene, "start");
  ASSERT_TRUE(Shown("Pause"));
  EXPECT_EQ(Time::Scale(), 0);
  PressPad(*scene, "start");
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_EQ(Time::Scale(), 1);
}

TEST_F(MenuKeys, TheBoardOpenedFromThePauseMenuTakesTheKeysAndEscapeLeadsBackToIt) {
  Start("GameScene");
  Key("escape");
  ASSERT_TRUE(PressWidget(*scene, "Pause/Card/Leaderboard"));
  scene->Frames(1);
  ASSERT_TRUE(Shown("Leaderboard"));
  ASSERT_FALSE(Shown("Pause"));
  EXPECT_EQ(Focused(), "Leaderboard/Card/Close") << "the board's own button has the ring";
  Key("escape");
  EXPECT_FALSE(Shown("Leaderboard")) << "Back left the board on screen";
  EXPECT_TRUE(Shown("Pause"));
  Key("escape");
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_FALSE(Shown("Leaderboard"));
  EXPECT_EQ(Time::Scale(), 1);
}

TEST_F(MenuKeys, UnderTheGameOverCardThePauseButtonAndEscapeDoNothing) {
  Start("GameScene");
  GameSetup::Lives(gm(), 1);
  Prefs::SetInt("HS", 1000000);  // no name entry this time
  gm().EndGame();
  scene->Frames(1);
  ASSERT_TRUE(Shown("GameOver"));
  ASSERT_FALSE(Shown("HighScore"));
  ASSERT_TRUE(PressWidget(*scene, "HUD/Pause"));
  EXPECT_FALSE(Shown("Pause"));
  Key("escape");
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_EQ(Focused(), "GameOver/Card/MainMenu");
  Key("tab");
  EXPECT_EQ(Focused(), "GameOver/Card/NewGame");
}

TEST_F(MenuKeys, TheNameFieldHasTheKeysWhenTheEntryOpensAndReturnSaves) {
  EndWithANewBest();
  EXPECT_EQ(Focused(), "HighScore/Card/NameInput");
  auto* name = scene->Find("HighScore/Card/NameInput")->Get<TextInput>();
  EXPECT_TRUE(name->IsFocused());
  TypeText(*scene, "Ada w");  // letters and the space are the field's, not the menu's
  Key("space");
  Key("a");
  EXPECT_EQ(name->text, "Ada w");
  EXPECT_EQ(Focused(), "HighScore/Card/NameInput");
  Key("enter");
  EXPECT_EQ(Prefs::GetString("HSName"), "Ada w");
  EXPECT_FALSE(name->interactable);
  EXPECT_EQ(scene->Find("HighScore/Card/Body")->Get<Label>()->text, "Saved as Ada w.");
  // The board that lists the saved name takes the entry's place, and the ring moves on to it.
  EXPECT_NE(Focused(), "");
  EXPECT_NE(Focused(), "HighScore/Card/NameInput");
}

TEST_F(MenuKeys, EscapeClosesTheBoardBesideTheGameOverCardAsItDoesOverThePausePanel) {
  EndWithANewBest();
  TypeText(*scene, "Ada");
  Key("enter");
  scene->Frames(2);
  ASSERT_TRUE(Shown("Leaderboard")) << "the saved name's board comes up beside the game-over card";
  ASSERT_TRUE(Shown("GameOver"));
  Key("escape");
  EXPECT_FALSE(Shown("Leaderboard")) << "Back left the board over the game-over card";
  EXPECT_TRUE(Shown("GameOver"));
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_EQ(Focused().rfind("GameOver/Card/", 0), 0u) << Focused();
  // With the board gone the game-over card has no way back, as before.
  Key("escape");
  EXPECT_TRUE(Shown("GameOver"));
  EXPECT_FALSE(Shown("Pause"));
}

TEST_F(MenuKeys, EscapeOnAnOpenDropDownClosesItsListAndLeavesThePanelOpen) {
  for (const char* sceneName : {"GameScene", "OpeningScene", "MultiPlayer"}) {
    SCOPED_TRACE(sceneName);
    Start(sceneName);
    if (std::string(sceneName) == "OpeningScene") {
      ASSERT_TRUE(PressWidget(*scene, "Buttons/Options"));
    } else {
      Key("escape");
      ASSERT_TRUE(PressWidget(*scene, "Pause/Card/Options"));
    }
    scene->Frames(1);
    ASSERT_TRUE(Shown("Options"));
    auto* music = scene->Find("Options/Card/Music")->Get<Dropdown>();
    int before = music->value;
    ASSERT_TRUE(PressWidget(*scene, "Options/Card/Music"));
    ASSERT_TRUE(music->IsOpen());
    Key("escape");
    EXPECT_FALSE(music->IsOpen()) << "Back left the list open";
    EXPECT_TRUE(Shown("Options")) << "Back on the list closed the whole panel";
    EXPECT_EQ(music->value, before) << "closing the list picks nothing";
    Key("escape");
    EXPECT_FALSE(Shown("Options")) << "with the list closed, Back is the panel's again";
  }
}

// Return on a card just opened presses its main button: it never changes a choice of the card's
// (a toggle, a drop-down) that happened to come first in reading order.
TEST_F(MenuKeys, ReturnOnAFreshCardPressesItsMainButtonAndChangesNoChoice) {
  struct Case {
    const char* scene;
    int instructions;  // "Instructions", or the duel's "DuelIntro"; -1: never stored (a new installation)
    int startLevel;
    const char* opens;  // pressed to open the card; null: it opens by itself
    const char* card;
    const char* mainButton;
  };
  const Case cases[] = {
      {"GameScene", -1, 0, nullptr, "Intro", "Intro/Card/Close"},
      {"GameScene", 0, 3, nullptr, "Hints", "Hints/Card/Close"},
      {"GameScene", 1, 0, "Pause/Card/Options", "Options", "Options/Card/Save"},
      {"OpeningScene", 1, 0, "Buttons/Options", "Options", "Options/Card/Save"},
      {"MultiPlayer", 1, 0, "Pause/Card/Options", "Options", "Options/Card/Save"},
      {"MultiPlayer", 1, 0, "Pause/Card/HowTo", "Intro", "Intro/Card/Close"},
      {"MultiPlayer", -1, 0, nullptr, "Intro", "Intro/Card/Close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " " + c.card);
    scene.reset();
    Time::SetScale(1);
    scene = std::make_unique<TestScene>();
    const char* key = std::string(c.scene) == "MultiPlayer" ? "DuelIntro" : "Instructions";
    if (c.instructions >= 0) Prefs::SetInt(key, c.instructions);
    Prefs::SetInt("StartLvl", c.startLevel);
    scene->Load(c.scene);
    scene->Frames(2);
    if (c.opens) {
      if (std::string(c.opens).rfind("Pause/", 0) == 0) Key("escape");
      ASSERT_TRUE(PressWidget(*scene, c.opens));
      scene->Frames(1);
    }
    ASSERT_TRUE(Shown(c.card));
    EXPECT_EQ(Focused(), c.mainButton);
    const std::string before = Choices(c.card);
    int stored = Prefs::HasKey(key) ? Prefs::GetInt(key) : -1;
    Key("enter");
    EXPECT_FALSE(Shown(c.card)) << "Return did not press the card's main button";
    EXPECT_EQ(Choices(c.card), before) << "Return changed a toggle or a drop-down";
    if (std::string(c.card) != "Options") {
      // A card that opens by itself has its "do not show again" on (the duel's) or off (the
      // single-player introduction's): closing it stores just that.
      int expected = stored >= 0 ? stored : (std::string(c.scene) == "MultiPlayer" ? 1 : 0);
      EXPECT_EQ(Prefs::GetInt(key), expected) << "closing the card stored another choice";
    }
  }
}

TEST_F(MenuKeys, TheOpeningMenuToARunningGameByKeysAndByPad) {
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "keys");
    Start("OpeningScene");
    if (pad) PlugPad();
    auto down = [&] { pad ? PressPad(*scene, "dpad/down") : Key("downArrow"); };
    auto press = [&] { pad ? PressPad(*scene, "buttonSouth") : Key("enter"); };
    auto back = [&] { pad ? PressPad(*scene, "buttonEast") : Key("escape"); };
    EXPECT_EQ(Focused(), "Buttons/Play");
    down();  // the first key only shows the ring
    down();
    EXPECT_EQ(Focused(), "Buttons/LevelSets");  // the row of the level sets and the editor, in reading order
    down();
    EXPECT_EQ(Focused(), "Buttons/Editor");
    down();
    EXPECT_EQ(Focused(), "Buttons/Options");
    press();
    EXPECT_TRUE(Shown("Options"));
    EXPECT_EQ(scene->Find("Options/Card/StartLevelNote")->Get<Label>()->text, "Reach further levels to start there")
        << "a new profile is told why the start level goes no further";
    back();
    EXPECT_FALSE(Shown("Options"));
    EXPECT_EQ(Focused(), "Buttons/Play");
    press();
    ASSERT_TRUE(Shown("SelectGame"));
    EXPECT_EQ(Focused(), "SelectGame/Card/OnePlayer");
    press();
    scene->Frames(1);
    EXPECT_EQ(scene->engine().SceneName(), "GameScene");
  }
}

}  // namespace
}  // namespace br::test
