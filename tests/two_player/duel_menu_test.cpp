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
  // A new game from a paused match stands still, and says so: its pause card is up. Restart runs.
  MenuScriptMP* old = MenuScriptMP::Instance.Get();
  Press("HUD/Pause");
  MenuScriptMP::Instance->NewGame();
  Step(2);
  EXPECT_NE(MenuScriptMP::Instance.Get(), old);
  EXPECT_EQ(Time::Scale(), 0);
  EXPECT_TRUE(Shown("Pause"));
  Press("Pause/Card/Restart");
  Step();
  EXPECT_EQ(Time::Scale(), 1);
  EXPECT_TRUE(GameManagerMP::Instance);
  EXPECT_FALSE(Shown("Pause"));
  // Main menu from the pause menu: the opening scene, with the time running again.
  Press("HUD Top/Pause");
  Press("Pause/Card/MainMenu");
  Step();
  EXPECT_EQ(CurrentSceneName(), "OpeningScene");
  EXPECT_EQ(Time::Scale(), 1);
  EXPECT_FALSE(GameManagerMP::Instance);
}

// Pause, Main menu, Two players: the new match runs (its balls fly once launched), with no card
// over it. It stood frozen before, paddles moving and balls hanging in the air until Pause and
// Continue.
TEST_F(DuelMenu, AMatchStartedFromTheOpeningMenuAfterAPausedOneRuns) {
  Press("HUD/Pause");
  Press("Pause/Card/MainMenu");
  Step();
  ASSERT_EQ(CurrentSceneName(), "OpeningScene");
  Press("Buttons/Play");
  Press("SelectGame/Card/TwoPlayers");
  Step();
  ASSERT_EQ(CurrentSceneName(), "MultiPlayer");
  EXPECT_EQ(Time::Scale(), 1);
  EXPECT_FALSE(Shown("Pause"));
  SceneObject& ball = *gm().selectedBalls.front().Ball;
  float from = P(ball).y;
  PressKey(*scene, "upArrow");  // the bottom player's launch
  Step(10);
  EXPECT_GT(P(ball).y, from + 0.5f) << "the launched ball hangs in the air";
}

// A panel opened from an end faces that end: the pause menu from the top player's pause button,
// and what is opened from it, read upright from the far side (the title nearest that player's
// edge of the screen, turned half a turn), and its buttons and drop-down work where they are seen.
TEST_F(DuelMenu, APanelOpenedFromAnEndFacesThatEnd) {
  struct Panel {
    const char* opener;  // on the pause card
    const char* card;
    const char* closer;
  };
  const Panel panels[] = {{"Pause/Card/Options", "Options/Card", "Options/Card/Save"},
                          {"Pause/Card/Credits", "Credits/Card", "Credits/Card/Close"},
                          {"Pause/Card/HowTo", "Intro/Card", "Intro/Card/Close"},
                          {"Pause/Card/Quit", "QuitConfirm/Card", "QuitConfirm/Card/Stay"}};
  // The card reads upright for the player at `top`'s end: turned for the top one, and its title on
  // that player's far side of the card's centre.
  auto faces = [&](const std::string& card, bool top) {
    SCOPED_TRACE(card);
    UiRect& c = *scene->Find(card)->Get<UiRect>();
    UiRect& title = *scene->Find(card + "/Title")->Get<UiRect>();
    EXPECT_EQ(c.IsTurned(), top);
    EXPECT_EQ(title.IsTurned(), top);
    float up = title.ReferenceRect().Center().y - c.ReferenceRect().Center().y;
    EXPECT_GT(top ? -up : up, 100) << "the title is not at the top of the card for its reader";
  };
  for (bool top : {true, false}) {
    SCOPED_TRACE(top ? "from the top" : "from the bottom");
    Press(top ? "HUD Top/Pause" : "HUD/Pause");
    ASSERT_TRUE(Shown("Pause"));
    faces("Pause/Card", top);
    for (const Panel& p : panels) {
      Press(p.opener);
      ASSERT_TRUE(Shown(std::string(p.card).substr(0, std::string(p.card).find('/')).c_str())) << p.card;
      faces(p.card, top);
      if (std::string(p.card) == "Options/Card") {
        // The music list opens below the box as its reader sees it, and picks where it is seen.
        Dropdown& music = *scene->Find("Options/Card/Music")->Get<Dropdown>();
        int before = music.value;
        Press("Options/Card/Music");
        ASSERT_TRUE(music.IsOpen());
        Rect box = music.Get<UiRect>()->ScreenRect(), first = music.OptionScreenRect(0);
        if (top) {
          EXPECT_GE(first.min.y, box.max.y - 0.5f);
        } else {
          EXPECT_LE(first.max.y, box.min.y + 0.5f);
        }
        PressAt(*scene, music.OptionScreenRect(1 - before).Center());
        EXPECT_FALSE(music.IsOpen());
        EXPECT_EQ(music.value, 1 - before);
      }
      Press(p.closer);
      EXPECT_TRUE(Shown("Pause"));
    }
    Press("Pause/Card/Continue");
    EXPECT_FALSE(Shown("Pause"));
    EXPECT_EQ(Time::Scale(), 1);
  }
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

// The options' toggle is the duel's own how-to choice ("DuelIntro"): the single-player game's
// "Instructions" is never read or written here.
TEST_F(DuelMenu, OptionsReadAndStoreTheMusicAndTheHowToChoice) {
  Prefs::SetInt("Music", 1);
  Prefs::SetInt("Instructions", 0);
  Press("HUD/Pause");
  Press("Pause/Card/Options");
  EXPECT_TRUE(Shown("Options"));
  auto& music = *scene->Find("Options/Card/Music")->Get<Dropdown>();
  auto& toggle = *scene->Find("Options/Card/Instructions")->Get<Toggle>();
  EXPECT_EQ(music.value, 1);
  EXPECT_FALSE(toggle.isOn);  // the fixture stored "do not show"
  int themes = Posted("Play_Themes");
  Press("Options/Card/Instructions");
  EXPECT_TRUE(toggle.isOn);
  Press("Options/Card/Save");
  EXPECT_FALSE(Shown("Options"));
  EXPECT_EQ(Prefs::GetInt("DuelIntro"), 0);
  EXPECT_EQ(Prefs::GetInt("Music"), 1);
  EXPECT_EQ(Posted("Play_Themes"), themes);  // saving starts no music
  toggle.SetIsOn(false);
  MenuScriptMP::Instance->SaveOptions();
  EXPECT_EQ(Prefs::GetInt("DuelIntro"), 1);
  EXPECT_EQ(Prefs::GetInt("Instructions"), 0) << "the duel's options wrote the single-player choice";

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
  Press("Intro/Card/Toggle");  // on, as stored: now off
  Press("Intro/Card/Close");
  EXPECT_FALSE(Shown("Intro"));
  EXPECT_EQ(Prefs::GetInt("DuelIntro"), 0);
  EXPECT_FALSE(Prefs::HasKey("Instructions"));
  EXPECT_EQ(Time::Scale(), 0) << "the pause menu under the card keeps the match paused";
}

// Opened from the pause menu, the how-to card's toggle shows the duel's stored choice, so reading
// it and closing it changes nothing.
TEST_F(DuelMenu, TheHowToCardShowsTheStoredChoiceAndClosingItUntouchedKeepsIt) {
  for (int stored : {1, 0, 1}) {
    SCOPED_TRACE(stored);
    Prefs::SetInt("DuelIntro", stored);
    Press("HUD/Pause");
    Press("Pause/Card/Restart");
    Step();
    if (stored == 0) {  // asked for before each match: it is up by itself
      ASSERT_TRUE(Shown("Intro"));
      Press("Intro/Card/Close");
    }
    Press("HUD/Pause");
    Press("Pause/Card/HowTo");
    ASSERT_TRUE(Shown("Intro"));
    EXPECT_EQ(MenuScriptMP::Instance->instructions->isOn, stored == 1);
    Press("Intro/Card/Close");
    EXPECT_EQ(Prefs::GetInt("DuelIntro"), stored);
    Press("Pause/Card/Continue");
  }
}

struct FirstMatchCase {
  const char* what;
  int duelIntro;     // -1: never stored
  int instructions;  // the single-player game's choice; -1: never stored
  bool opens;
  bool untick;  // the player switches "Don't show again" off before closing
};

// "How to duel" opens by itself before the first match of an installation, the match held still
// behind it, with the red bricks and the hearts explained; closed as it comes, it does not open
// again (the pause menu still has it). It keeps its own choice: the single-player introduction's
// "Instructions" neither stops it nor is touched by it.
TEST_F(DuelMenu, HowToDuelOpensBeforeTheFirstMatchAndKeepsItsOwnChoice) {
  const FirstMatchCase cases[] = {
      {"a new installation", -1, -1, true, false},
      {"the single-player introduction switched off", -1, 1, true, false},
      {"asked for before, closed as it comes", 0, 1, true, false},
      {"asked for the first time", -1, -1, true, true},
      {"asked for before, then no more", 0, -1, true, true},
      {"seen", 1, 0, false, false},
  };
  for (const FirstMatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    scene.reset();
    Time::SetScale(1);
    scene = std::make_unique<TestScene>();
    if (c.duelIntro >= 0) Prefs::SetInt("DuelIntro", c.duelIntro);
    if (c.instructions >= 0) Prefs::SetInt("Instructions", c.instructions);
    scene->Load("MultiPlayer");
    Step();
    ASSERT_EQ(Shown("Intro"), c.opens);
    if (!c.opens) {
      EXPECT_EQ(Time::Scale(), 1);
      continue;
    }
    EXPECT_EQ(Time::Scale(), 0) << "the match runs behind the card";
    // "Don't show again" is on the first time, and as the player left it after that.
    const bool firstTime = c.duelIntro < 0;
    EXPECT_EQ(MenuScriptMP::Instance->instructions->isOn, firstTime);
    auto text = [&](const char* path) { return scene->Find(path)->Get<Label>()->Text(); };
    EXPECT_NE(text("Intro/Card/RedBricks/Text").find("Red bricks"), std::string::npos);
    EXPECT_NE(text("Intro/Card/Hearts/Text").find("hearts"), std::string::npos);
    if (c.untick) Press("Intro/Card/Toggle");
    Press("Intro/Card/Close");
    EXPECT_FALSE(Shown("Intro"));
    EXPECT_EQ(Time::Scale(), 1);
    const bool again = firstTime == c.untick;  // closed with "Don't show again" off
    EXPECT_EQ(Prefs::GetInt("DuelIntro"), again ? 0 : 1);
    EXPECT_EQ(Prefs::HasKey("Instructions") ? Prefs::GetInt("Instructions") : -1, c.instructions);
    // The next match: the card comes back only when asked to.
    MenuScriptMP::Instance->Restart();
    Step(2);
    EXPECT_EQ(Shown("Intro"), again);
  }
  // Switched off in the duel, the single-player introduction still opens on a first game.
  scene.reset();
  scene = std::make_unique<TestScene>();
  Prefs::SetInt("DuelIntro", 1);
  scene->Load("GameScene");
  Step();
  EXPECT_TRUE(Shown("Intro"));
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
