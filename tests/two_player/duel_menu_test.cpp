// The duel's menu through the scene's own buttons: the time scale through every operation, the
// stored preferences, the music events.
#include "duel_fixture.h"
#include "menus/menu_options.h"

namespace br::test {
namespace {

class DuelMenu : public Duel {
 protected:
  void Press(const char* path) {
    ASSERT_TRUE(PressWidget(*scene, path)) << path;
    scene->Frames(1, 1.0 / 60);
  }
  bool Shown(const char* path) { return scene->Find(path) && scene->Find(path)->IsActive(); }
};

TEST_F(DuelMenu, PauseContinueRestartNewGameAndMainMenuWithTheTimeScale) {
  // Either end's pause button opens the menu; the top one is turned, and presses still find it.
  for (const char* pause : {"HUD/Pause", "HUD Top/Pause"}) {
    SCOPED_TRACE(pause);
    Press(pause);
    EXPECT_TRUE(Shown("Pause"));
    EXPECT_EQ(Time::Scale(), 0);
    Press("Pause/Card/Continue");
    EXPECT_FALSE(Shown("Pause"));
    EXPECT_EQ(Time::Scale(), 1);
  }
  // A new game from a paused match stands still; Restart runs.
  MenuScriptMP* old = MenuScriptMP::Instance.Get();
  Press("HUD/Pause");
  MenuScriptMP::Instance->NewGame();
  Step(2);
  EXPECT_NE(MenuScriptMP::Instance.Get(), old);
  EXPECT_EQ(Time::Scale(), 0);
  Press("HUD/Pause");
  Press("Pause/Card/Restart");
  Step();
  EXPECT_EQ(Time::Scale(), 1);
  EXPECT_TRUE(GameManagerMP::Instance);
  // Main menu from the pause menu: the opening scene, still paused.
  Press("HUD Top/Pause");
  Press("Pause/Card/MainMenu");
  Step();
  EXPECT_EQ(CurrentSceneName(), "OpeningScene");
  EXPECT_EQ(Time::Scale(), 0);
  EXPECT_FALSE(GameManagerMP::Instance);
}

TEST_F(DuelMenu, TheGameOverCardRestartsOrGoesBackFromEitherHalf) {
  for (const char* half : {"Bottom Half", "Top Half"}) {
    SCOPED_TRACE(half);
    SetUp();
    gm().EndGame();
    Step();
    Press((std::string("GameOver/Card/") + half + "/Restart").c_str());
    Step();
    EXPECT_EQ(Time::Scale(), 1);
    EXPECT_FALSE(GameManagerMP::Instance->gameOver->IsActive());
  }
  gm().EndGame();
  Step();
  Press("GameOver/Card/Top Half/MainMenu");
  Step();
  EXPECT_EQ(CurrentSceneName(), "OpeningScene");
}

TEST_F(DuelMenu, OptionsReadAndStoreTheMusicAndTheInstructions) {
  Prefs::SetInt("Music", 1);
  Prefs::SetInt("Instructions", 1);
  Press("HUD/Pause");
  Press("Pause/Card/Options");
  EXPECT_TRUE(Shown("Options"));
  auto& music = *scene->Find("Options/Card/Music")->Get<Dropdown>();
  auto& toggle = *scene->Find("Options/Card/Instructions")->Get<Toggle>();
  EXPECT_EQ(music.value, 1);
  EXPECT_FALSE(toggle.isOn);  // instructions stored as "do not show"
  int themes = Posted("Play_Themes");
  Press("Options/Card/Instructions");
  EXPECT_TRUE(toggle.isOn);
  Press("Options/Card/Save");
  EXPECT_FALSE(Shown("Options"));
  EXPECT_EQ(Prefs::GetInt("Instructions"), 0);
  EXPECT_EQ(Prefs::GetInt("Music"), 1);
  EXPECT_EQ(Posted("Play_Themes"), themes);  // saving starts no music
  toggle.SetIsOn(false);
  MenuScriptMP::Instance->SaveOptions();
  EXPECT_EQ(Prefs::GetInt("Instructions"), 1);

  // The drop-down: 1 stops the music; anything else plays it.
  struct Case {
    int value;
    const char* event;
  } cases[] = {{1, "Music_Stop"}, {0, "Play_Themes"}, {2, "Play_Themes"}};
  for (const Case& c : cases) {
    int before = Posted(c.event, &MenuScriptMP::Instance->Object());
    music.value = c.value;
    MenuScriptMP::Instance->OnMusicOptionChanged();
    EXPECT_EQ(Posted(c.event, &MenuScriptMP::Instance->Object()), before + 1) << c.value;
  }
}

TEST_F(DuelMenu, CreditsAndTheIntroductionFromThePauseMenu) {
  Press("HUD/Pause");
  Press("Pause/Card/Credits");
  EXPECT_TRUE(Shown("Credits"));
  std::vector<std::string> names = PostedNames(*scene);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "Stop_Themes");
  EXPECT_EQ(names.back(), "Play_Credit");
  Press("Credits/Card/Close");
  EXPECT_FALSE(Shown("Credits"));
  names = PostedNames(*scene);
  EXPECT_EQ(names[names.size() - 2], "Stop_Credit");
  EXPECT_EQ(names.back(), "Play_Themes");

  Press("Pause/Card/HowTo");
  EXPECT_TRUE(Shown("Intro"));
  Press("Intro/Card/Toggle");
  Press("Intro/Card/Close");
  EXPECT_FALSE(Shown("Intro"));
  EXPECT_EQ(Prefs::GetInt("Instructions"), 1);
}

// The how-to card writes the single-player game's "Instructions" too: opened from the pause menu
// in a fresh match, its toggle shows what is stored, so reading it and closing it changes nothing.
TEST_F(DuelMenu, TheHowToCardShowsTheStoredChoiceAndClosingItUntouchedKeepsIt) {
  for (int stored : {1, 0, 1}) {
    SCOPED_TRACE(stored);
    Prefs::SetInt("Instructions", stored);
    Press("HUD/Pause");
    Press("Pause/Card/Restart");
    Step();
    Press("HUD/Pause");
    Press("Pause/Card/HowTo");
    ASSERT_TRUE(Shown("Intro"));
    EXPECT_EQ(MenuScriptMP::Instance->instructions->isOn, stored == 1);
    Press("Intro/Card/Close");
    EXPECT_EQ(Prefs::GetInt("Instructions"), stored);
    Press("Pause/Card/Continue");
  }
}

TEST_F(DuelMenu, EscapeAndThePadsBackButtonPauseAndCloseEachPanelAsInTheSinglePlayerGame) {
  auto key = [&](const char* name) { PressKey(*scene, name); };
  key("escape");
  ASSERT_TRUE(Shown("Pause"));
  EXPECT_EQ(Time::Scale(), 0);
  // While the menu is up the arrows walk its buttons and leave both paddles where they are.
  float bottomX = P(Bottom()).x;
  key("upArrow");
  SetKey("leftArrow", true);
  Step(10);
  SetKey("leftArrow", false);
  Step();
  EXPECT_FALSE(Pad(Bottom()).isPlaying) << "Up on the menu launched the bottom ball";
  EXPECT_FLOAT_EQ(P(Bottom()).x, bottomX);
  key("escape");
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_EQ(Time::Scale(), 1);

  PlugPad();
  PressPad(*scene, "buttonEast");
  ASSERT_TRUE(Shown("Pause"));
  struct Case {
    const char* button;
    const char* panel;
  } cases[] = {{"Pause/Card/Options", "Options"}, {"Pause/Card/Credits", "Credits"}, {"Pause/Card/HowTo", "Intro"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    Press(c.button);
    ASSERT_TRUE(Shown(c.panel));
    PressPad(*scene, "buttonEast");
    EXPECT_FALSE(Shown(c.panel));
    EXPECT_TRUE(Shown("Pause")) << "Back closes only the top-most panel";
  }
  key("escape");
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_EQ(Time::Scale(), 1);

  // The match is over: Escape opens no pause menu over the result.
  gm().EndGame();
  Step();
  key("escape");
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_TRUE(gm().gameOver->IsActive());
}

TEST_F(DuelMenu, QuitAsksFirstAndStayGoesBackToThePauseMenu) {
  Press("HUD/Pause");
  Press("Pause/Card/Quit");
  ASSERT_TRUE(Shown("QuitConfirm"));
  EXPECT_FALSE(scene->engine().QuitRequested());
  EXPECT_EQ(Ui::FocusedControl(), scene->Find("QuitConfirm/Card/Stay")->Get<Button>()) << "the safe answer first";
  PressKey(*scene, "escape");
  EXPECT_FALSE(Shown("QuitConfirm"));
  EXPECT_TRUE(Shown("Pause"));
  EXPECT_FALSE(scene->engine().QuitRequested());
  Press("Pause/Card/Quit");
  Press("QuitConfirm/Card/Quit");
  EXPECT_TRUE(scene->engine().QuitRequested());
}

}  // namespace
}  // namespace br::test
