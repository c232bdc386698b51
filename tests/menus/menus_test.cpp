// The menus with the real scenes: what they read from and write to the preference store, the
// high-score entry, the hints, and the time scale through every menu operation. Buttons are
// pressed where a player would press them, so the scene data's wiring is tested too.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "engine/input/input_system.h"
#include "engine/render/render_system.h"
#include "game/game_manager.h"
#include "menus/menu_options.h"
#include "menus/menu_script.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "play/ball_behaviour.h"
#include "two_player/game_manager_mp.h"
#include "support/audio_probe.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"
#include "support/game_setup.h"

namespace br::test {
namespace {

class MenuTest : public ::testing::Test {
 protected:
  /// Loads `sceneName` after `records` has written the preference store, and runs one frame.
  void Start(const std::string& sceneName, const std::function<void()>& records = {}) {
    scene.reset();
    Time::SetScale(1);
    scene = std::make_unique<TestScene>();
    if (records) records();
    scene->Load(sceneName);
    scene->Frames(1);
  }
  void TearDown() override { Time::SetScale(1); }

  MenuOptions& opening() { return *FindAllComponents<MenuOptions>().front(); }
  MenuScript& menu() { return *MenuScript::Instance; }
  GameManager& gm() { return *GameManager::Instance; }
  bool Shown(const char* path) { return scene->Find(path) && scene->Find(path)->IsActive(); }
  Toggle& OptionsToggle() { return *scene->Find("Options/Card/Instructions")->Get<Toggle>(); }
  void Press(const char* path) { ASSERT_TRUE(PressWidget(*scene, path)) << path; }

  std::unique_ptr<TestScene> scene;
};

// ---- The scene data -----------------------------------------------------------------------------

TEST_F(MenuTest, EveryButtonOfBothScenesIsBoundToAnOperationOfItsTarget) {
  for (const char* name : {"OpeningScene", "GameScene", "MultiPlayer"}) {
    SCOPED_TRACE(name);
    Start(name);
    int buttons = 0;
    for (SceneObject* root : scene->engine().Roots())
      for (Button* b : root->FindAllInDescendants<Button>(true)) {
        ++buttons;
        ASSERT_TRUE(b->onClick.target) << b->Object().Path();
        EXPECT_NE(b->onClick.target->GetSchema().FindMethod(b->onClick.method), nullptr) << b->Object().Path();
        Rect r = b->Get<UiRect>()->ReferenceRect();
        EXPECT_GE(std::min(r.Size().x, r.Size().y), 120) << b->Object().Path() << " is too small to touch";
      }
    EXPECT_GE(buttons, 5);
  }
}

// ---- Opening menu ---------------------------------------------------------------------------------

TEST_F(MenuTest, OpeningMusicPlaysOnlyWhenTheStoredChoiceIsOn) {
  struct Case {
    const char* what;
    std::function<void()> records;
    bool music;
  };
  for (const Case& c : {Case{"fresh store", {}, false}, Case{"music on", [] { Prefs::SetInt("Music", 0); }, true},
                        Case{"music off", [] { Prefs::SetInt("Music", 1); }, false}}) {
    SCOPED_TRACE(c.what);
    Start("OpeningScene", c.records);
    EXPECT_EQ(PostCount(*scene, "Music_Start"), c.music ? 1 : 0);
    EXPECT_EQ(scene->LogCount("play music"), c.music ? 1 : 0);
  }
}

TEST_F(MenuTest, OpeningOptionsShowTheStoredChoicesAndSaveThemTruncated) {
  Start("OpeningScene");
  Press("Buttons/Options");
  ASSERT_TRUE(Shown("Options"));
  Slider& slider = *opening().startLevel;
  EXPECT_EQ(slider.maxValue, 1);  // no game has ended yet
  EXPECT_EQ(slider.value, 0);
  EXPECT_EQ(opening().lvl->text, "1");
  EXPECT_EQ(opening().music->value, 0);

  // Saving with music off stops the opening music at once and stores what was shown.
  opening().music->SetValue(1);
  Press("Options/Card/Save");
  EXPECT_FALSE(Shown("Options"));
  EXPECT_EQ(Prefs::GetInt("StartLvl"), 0);
  EXPECT_EQ(Prefs::GetInt("Music"), 1);
  EXPECT_EQ(PostCount(*scene, "Music_Stop"), 1);

  Prefs::SetInt("HLVL", 11);
  Prefs::SetInt("StartLvl", 3);
  opening().OpenOptions();
  EXPECT_EQ(slider.maxValue, 11);
  EXPECT_EQ(slider.value, 3);
  EXPECT_EQ(opening().lvl->text, "4");
  EXPECT_EQ(opening().music->value, 1);
  slider.wholeNumbers = false;
  slider.SetValue(2.7f);
  opening().OnSliderChange();
  EXPECT_EQ(opening().lvl->text, "3.7");
  opening().music->SetValue(0);
  opening().screenShake->SetIsOn(false);
  opening().SaveOptions();
  EXPECT_EQ(Prefs::GetInt("StartLvl"), 2);
  EXPECT_EQ(Prefs::GetInt("Music"), 0);
  EXPECT_EQ(Prefs::GetInt("ScreenShake"), 1);
  EXPECT_EQ(PostCount(*scene, "Music_Stop"), 1);  // music on posts nothing here
}

TEST_F(MenuTest, GameSelectionStartsEitherGameRunning) {
  Start("OpeningScene");
  Press("Buttons/Play");
  ASSERT_TRUE(Shown("SelectGame"));
  Press("SelectGame/Card/Close");
  EXPECT_FALSE(Shown("SelectGame"));

  // Two players: the duel runs, whatever pause an earlier game left behind.
  Press("Buttons/Play");
  Time::SetScale(0);
  Press("SelectGame/Card/TwoPlayers");
  EXPECT_EQ(CurrentSceneName(), "MultiPlayer");
  EXPECT_EQ(Time::Scale(), 1);
  EXPECT_TRUE(GameManagerMP::Instance);

  Start("OpeningScene");
  Time::SetScale(0);
  Press("Buttons/Play");
  Press("SelectGame/Card/OnePlayer");
  EXPECT_EQ(CurrentSceneName(), "GameScene");
  EXPECT_EQ(Time::Scale(), 1);
  EXPECT_TRUE(GameManager::Instance);
}

TEST_F(MenuTest, QuittingFromTheOpeningMenuStopsEverySound) {
  Start("OpeningScene");
  Press("Buttons/Quit");
  EXPECT_TRUE(scene->engine().QuitRequested());
  EXPECT_EQ(PostCount(*scene, "Stop_All"), 1);
}

// ---- In-game options and the instructions flag ------------------------------------------------------

// The mouse choice on both options panels: follow (nothing stored) shows first; the drag choice,
// picked as a player picks it, is stored and shown again, and the next game honours it.
TEST_F(MenuTest, TheMouseChoiceIsStoredFromEitherOptionsPanelAndTheNextGameHonoursIt) {
  for (const char* sceneName : {"OpeningScene", "GameScene"}) {
    SCOPED_TRACE(sceneName);
    Start(sceneName, [] { Prefs::SetInt("Instructions", 1); });
    bool fromOpening = std::string(sceneName) == "OpeningScene";
    auto openOptions = [&] {
      if (!fromOpening) Press("HUD/Pause");
      scene->Frames(1);
      Press(fromOpening ? "Buttons/Options" : "Pause/Card/Options");
      scene->Frames(1);
      ASSERT_TRUE(Shown("Options"));
    };
    openOptions();
    auto* mouse = scene->Find("Options/Card/Mouse")->Get<Dropdown>();
    ASSERT_EQ(mouse->options, (std::vector<std::string>{"Follow", "Drag"}));
    EXPECT_EQ(mouse->value, 0) << "follow is the default";
    Press("Options/Card/Mouse");
    ASSERT_TRUE(mouse->IsOpen());
    Rect drag = mouse->OptionScreenRect(1);
    PressAt(*scene, drag.Center());
    EXPECT_EQ(mouse->value, 1);
    EXPECT_FALSE(Prefs::HasKey("MouseMode")) << "stored before the options were saved";
    Press("Options/Card/Save");
    EXPECT_EQ(Prefs::GetInt("MouseMode"), 1);
    openOptions();
    EXPECT_EQ(mouse->value, 1) << "the options show the stored choice";
    Press("Options/Card/Save");

    // The next game: a pointer moving over the field leaves the paddle alone.
    if (fromOpening) {
      opening().NewGame();
    } else {
      menu().Continue();
      menu().Restart();
    }
    scene->Frames(2);
    ASSERT_EQ(scene->engine().SceneName(), "GameScene");
    float x = gm().Paddle->transform.Position().x;
    MouseSample m;
    m.what = MouseSample::What::Move;
    m.position = WorldToScreen({-2, 2});
    InputSystem::Current()->Feed(m);
    scene->Frames(30);
    EXPECT_NEAR(gm().Paddle->transform.Position().x, x, 1e-6) << "the paddle followed a mouse set to drag";
  }
}

TEST_F(MenuTest, InGameOptionsReadTheStoreWithItsDefaults) {
  struct Case {
    const char* what;
    std::function<void()> records;
    float max, value;
    const char* label;
    int music;
    bool showInstructions;
  };
  for (const Case& c : {
           Case{"fresh store", {}, 1, 0, "1", 0, true},
           Case{"stored choices",
                [] {
                  Prefs::SetInt("HLVL", 5);
                  Prefs::SetInt("StartLvl", 5);
                  Prefs::SetInt("Music", 1);
                  Prefs::SetInt("Instructions", 1);
                },
                5, 5, "6", 1, false},
           Case{"instructions on", [] { Prefs::SetInt("Instructions", 0); }, 1, 0, "1", 0, true},
       }) {
    SCOPED_TRACE(c.what);
    Start("GameScene", c.records);
    menu().OpenMenu();
    scene->Frames(1);
    Press("Pause/Card/Options");
    ASSERT_TRUE(Shown("Options"));
    EXPECT_EQ(menu().startLevel->maxValue, c.max);
    EXPECT_EQ(menu().startLevel->value, c.value);
    EXPECT_EQ(menu().lvl->text, c.label);
    EXPECT_EQ(menu().music->value, c.music);
    EXPECT_EQ(OptionsToggle().isOn, c.showInstructions);
  }
}

TEST_F(MenuTest, TheInstructionsFlagHasTwoSensesOnScreen) {
  // The introduction's and the hint panel's toggles mean "do not show again"; the options toggle
  // means "show them".
  struct Case {
    const char* where;
    bool toggleOn;
    int stored;
  };
  for (const Case& c : {Case{"intro", true, 1}, Case{"intro", false, 0}, Case{"hints", true, 1},
                        Case{"hints", false, 0}, Case{"options", true, 0}, Case{"options", false, 1}}) {
    SCOPED_TRACE(std::string(c.where) + (c.toggleOn ? " on" : " off"));
    std::string where = c.where;
    Start("GameScene", [&] {
      if (where == "hints") Prefs::SetInt("Instructions", 0);
    });
    if (where == "intro") {
      ASSERT_TRUE(Shown("Intro"));
      if (c.toggleOn) Press("Intro/Card/Toggle");
      Press("Intro/Card/Close");
      EXPECT_FALSE(Shown("Intro"));
    } else if (where == "hints") {
      Press("Intro/Card/Close");  // the introduction comes first on level 0
      Prefs::SetInt("Instructions", 0);
      ASSERT_TRUE(Shown("Hints"));
      if (c.toggleOn) Press("Hints/Card/Toggle");
      Press("Hints/Card/Close");
      EXPECT_FALSE(Shown("Hints"));
    } else {
      menu().OpenOptions();
      scene->Frames(1);
      ASSERT_TRUE(OptionsToggle().isOn);  // absent reads as "show"
      if (!c.toggleOn) Press("Options/Card/Instructions");
      Press("Options/Card/Save");
      EXPECT_FALSE(Shown("Options"));
    }
    EXPECT_EQ(Prefs::GetInt("Instructions"), c.stored);
  }
}

TEST_F(MenuTest, InGameSaveOptionsTruncatesTheLevelAndLeavesTheMusicAlone) {
  Start("GameScene", [] { Prefs::SetInt("HLVL", 11); });
  menu().OpenOptions();
  menu().startLevel->wholeNumbers = false;
  menu().startLevel->SetValue(2.7f);
  menu().music->SetValue(1);
  int stops = PostCount(*scene, "Music_Stop"), themes = PostCount(*scene, "Play_Themes");
  menu().SaveOptions();
  EXPECT_EQ(Prefs::GetInt("StartLvl"), 2);
  EXPECT_EQ(Prefs::GetInt("Music"), 1);
  EXPECT_EQ(Prefs::GetInt("Instructions"), 0);
  EXPECT_EQ(PostCount(*scene, "Music_Stop"), stops);
  EXPECT_EQ(PostCount(*scene, "Play_Themes"), themes);
  // Screen shake has its own key: on (absent) shows on, switched off stores 1 and reads back off.
  ASSERT_TRUE(menu().screenShake);
  EXPECT_TRUE(menu().screenShake->isOn);
  EXPECT_EQ(Prefs::GetInt("ScreenShake"), 0);
  menu().OpenOptions();
  menu().screenShake->SetIsOn(false);
  menu().SaveOptions();
  EXPECT_EQ(Prefs::GetInt("ScreenShake"), 1);
  EXPECT_EQ(Prefs::GetInt("Instructions"), 0);
  menu().OpenOptions();
  EXPECT_FALSE(menu().screenShake->isOn);
}

TEST_F(MenuTest, MusicChoiceAndCreditsPostTheirEventsOnTheMenu) {
  Start("GameScene");
  SceneObject* emitter = &menu().Object();
  Dropdown& music = *menu().music;
  music.options = {"On", "Off", "Quiet"};  // a third choice counts as music on
  for (int index : {1, 0, 2}) {
    music.value = index;
    menu().OnMusicOptionChanged();
  }
  EXPECT_EQ(PostCount(*scene, "Music_Stop", emitter), 1);
  EXPECT_EQ(PostCount(*scene, "Play_Themes", emitter), 2);

  menu().OpenMenu();
  scene->Frames(1);
  Press("Pause/Card/Credits");
  EXPECT_TRUE(Shown("Credits"));
  Press("Credits/Card/Close");
  EXPECT_FALSE(Shown("Credits"));
  std::vector<std::string> posted;
  for (const std::string& n : PostedNames(*scene))
    if (n.find("Credit") != std::string::npos || n.find("Themes") != std::string::npos) posted.push_back(n);
  std::vector<std::string> tail(posted.end() - 4, posted.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Stop_Themes", "Play_Credit", "Stop_Credit", "Play_Themes"}));
}

// The credits follow the stored music choice: with music off they are silent, and closing them
// leaves the game silent too; with music on the credits play and the theme comes back after.
TEST_F(MenuTest, CreditsFollowTheStoredMusicChoice) {
  for (const char* sceneName : {"GameScene", "MultiPlayer"})
    for (int musicOff : {0, 1}) {
      SCOPED_TRACE(std::string(sceneName) + (musicOff ? ", music off" : ", music on"));
      Start(sceneName, [&] {
        Prefs::SetInt("Music", musicOff);
        Prefs::SetInt("Instructions", 1);
        Prefs::SetInt("DuelIntro", 1);
      });
      Press("HUD/Pause");
      scene->Frames(1);
      Press("Pause/Card/Credits");
      scene->Frames(30);
      double credits = Capture(*scene, 1.0).Rms();
      Press("Credits/Card/Close");
      scene->Frames(30);
      double after = Capture(*scene, 1.0).Rms();
      EXPECT_EQ(PostCount(*scene, "Play_Credit") > 0, !musicOff);
      EXPECT_EQ(PostCount(*scene, "Play_Themes") > 1, !musicOff);  // the game's start posts one
      if (musicOff) {
        EXPECT_LT(credits, 1e-4);
        EXPECT_LT(after, 1e-4);
      } else {
        EXPECT_GT(credits, 1e-3);
        EXPECT_GT(after, 1e-3);
      }
    }
}

// ---- High-score entry ------------------------------------------------------------------------------

// Stands in for the leaderboard client's side of the event: the records it was handed.
struct RecordSink {
  std::vector<LeaderboardScore> records;
  Task<bool> Save(LeaderboardScore s) {
    records.push_back(std::move(s));
    co_return true;
  }
};

TEST_F(MenuTest, SavingTheNameStoresAndAnnouncesOnlyAScoreAtLeastTheBest) {
  struct Case {
    int stored, score;
    bool saved;
  };
  for (Case c : {Case{5000, 4999, false}, Case{5000, 5000, true}, Case{5000, 5001, true}}) {
    SCOPED_TRACE(c.score);
    Start("GameScene", [&] {
      Prefs::SetInt("HS", c.stored);
      Prefs::SetString("HSName", "Old");
    });
    RecordSink sink;
    menu().onHSSaved.Subscribe({&sink, &RecordSink::Save});
    GameSetup::Score(gm(), c.score);
    scene->Find("HighScore")->SetActive(true);
    Press("HighScore/Card/NameInput");
    TypeText(*scene, "Juno");
    auto before = std::chrono::system_clock::now();
    Press("HighScore/Card/Save");
    TextInput& input = *menu().highScoreName;
    EXPECT_EQ(Prefs::GetInt("HS"), c.saved ? c.score : c.stored);
    EXPECT_EQ(Prefs::GetString("HSName"), c.saved ? "Juno" : "Old");
    EXPECT_EQ(input.interactable, !c.saved);
    ASSERT_EQ(sink.records.size(), c.saved ? 1u : 0u);
    if (!c.saved) continue;
    const LeaderboardScore& r = sink.records[0];
    EXPECT_EQ(r.Id, 0);
    EXPECT_EQ(r.Score, c.score);
    EXPECT_EQ(r.ScoreName, "Juno");
    EXPECT_GE(r.ScoreDate.instant, before - std::chrono::seconds(1));
    EXPECT_LE(r.ScoreDate.instant, std::chrono::system_clock::now());

    // The saving stays usable: a second save writes again and raises a second record. (The board
    // now covers the entry, so the operation is called as its button would.)
    scene->Frames(1);
    EXPECT_FALSE(input.IsFocused());
    TypeText(*scene, "X");  // a closed entry takes no more typing
    menu().SaveHS();
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[1].ScoreName, "Juno");
  }
}

TEST_F(MenuTest, AnEmptyNameIsStoredAndAnnouncedAsTyped) {
  Start("GameScene");
  RecordSink sink, gone;
  menu().onHSSaved.Subscribe({&sink, &RecordSink::Save});
  menu().onHSSaved.Subscribe({&gone, &RecordSink::Save});
  menu().onHSSaved.Unsubscribe({&gone, &RecordSink::Save});
  menu().onHSSaved.Unsubscribe({&gone, &RecordSink::Save});  // never added twice: nothing happens
  menu().SaveHS();
  EXPECT_TRUE(Prefs::HasKey("HSName"));
  EXPECT_EQ(Prefs::GetString("HSName"), "");
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.records[0].ScoreName, "");
  EXPECT_TRUE(gone.records.empty());
}

// ---- Hints and the time scale -------------------------------------------------------------------------

TEST_F(MenuTest, HintsShowOnlyWhenAskedForAndHoldTheGameUntilDismissed) {
  Start("GameScene");
  EXPECT_FALSE(Shown("Hints"));  // a first run: the introduction, not the hints
  EXPECT_EQ(Time::Scale(), 1);

  Start("GameScene", [] {
    Prefs::SetInt("Instructions", 0);
    Prefs::SetInt("StartLvl", 3);
  });
  ASSERT_TRUE(Shown("Hints"));
  EXPECT_FALSE(Shown("Intro"));  // past level 0
  EXPECT_EQ(Time::Scale(), 0);
  double gameTime = Time::Now();
  Vec2 ball = FindWithTag("Ball")->transform.Position();
  PressAtWorld(*scene, {0, -4.6f});  // a press on the touch pad is held back by the panel
  scene->Seconds(1);
  EXPECT_EQ(Time::Now(), gameTime);
  EXPECT_FALSE(gm().IsPlaying());
  EXPECT_NEAR(FindWithTag("Ball")->transform.Position().y, ball.y, 1e-4);

  Press("Hints/Card/Close");
  EXPECT_FALSE(Shown("Hints"));
  EXPECT_EQ(Time::Scale(), 1);
  EXPECT_EQ(Prefs::GetInt("Instructions"), 0);
  scene->Seconds(0.5);
  EXPECT_GT(Time::Now(), gameTime + 0.4);
}

TEST_F(MenuTest, OnAFirstGameWithHintsTheIntroductionComesAloneAndTheHintsAfterIt) {
  // Closing the introduction with its toggle off leaves the hints asked for: they come next.
  // With it on the player said "not again": no hints, and the game runs.
  for (bool notAgain : {false, true}) {
    SCOPED_TRACE(notAgain ? "not again" : "show again");
    Start("GameScene", [] { Prefs::SetInt("Instructions", 0); });
    ASSERT_TRUE(Shown("Intro"));
    EXPECT_FALSE(Shown("Hints")) << "two cards at once, one over the other";
    EXPECT_EQ(Time::Scale(), 0) << "the hints still hold the game";
    scene->Frames(5);
    EXPECT_FALSE(Shown("Hints"));
    if (notAgain) Press("Intro/Card/Toggle");
    Press("Intro/Card/Close");
    scene->Frames(1);
    EXPECT_FALSE(Shown("Intro"));
    EXPECT_EQ(Shown("Hints"), !notAgain);
    EXPECT_EQ(Time::Scale(), notAgain ? 1 : 0);
    if (!notAgain) {
      Press("Hints/Card/Close");
      EXPECT_EQ(Time::Scale(), 1);
    }
  }
}

TEST_F(MenuTest, TheTimeScaleThroughPauseContinueRestartAndNewGame) {
  Start("GameScene", [] { Prefs::SetInt("Instructions", 1); });
  Press("HUD/Pause");
  EXPECT_TRUE(Shown("Pause"));
  EXPECT_EQ(Time::Scale(), 0);
  Press("Pause/Card/Continue");
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_EQ(Time::Scale(), 1);

  // Out of the try-again stop: running again, and the same level half a second later.
  gm().CatCrushed(FindWithTag("Levels")->Get<Level>());
  scene->Frames(1);
  ASSERT_TRUE(Shown("TryAgain"));
  EXPECT_EQ(Time::Scale(), 0);
  Press("TryAgain/Card/Continue");
  EXPECT_FALSE(Shown("TryAgain"));
  EXPECT_EQ(Time::Scale(), 1);
  scene->Seconds(0.6);
  EXPECT_NE(FindWithTag("Levels"), nullptr);

  // Restart and new game reload the scene running, from a paused game.
  for (const char* path : {"Pause/Card/Restart", "GameOver/Card/NewGame"}) {
    SCOPED_TRACE(path);
    GameManager* old = GameManager::Instance.Get();
    GameSetup::Score(gm(), 700);
    if (std::string(path).starts_with("Pause")) {
      Press("HUD/Pause");
    } else {
      GameSetup::Lives(gm(), 1);
      gm().EndGame();
      Time::SetScale(0);
      scene->Frames(1);
    }
    Press(path);
    EXPECT_EQ(Time::Scale(), 1);
    ASSERT_TRUE(GameManager::Instance);
    EXPECT_NE(GameManager::Instance.Get(), old);
    EXPECT_EQ(gm().Score(), 0);
    EXPECT_TRUE(MenuScript::Instance);
  }
}

// The pause button lifted in the frame the last ball falls: the pause is taken before that frame's
// physics, which still runs on the frame's time, and the game ends under the open card. The
// game-over card is what shows, with time running, and the pause button asks nothing after.
TEST_F(MenuTest, TheGameOverCardWinsOverAPauseAskedInTheFrameTheLastBallFalls) {
  Start("GameScene", [] { Prefs::SetInt("Instructions", 1); });
  GameSetup::Lives(gm(), 1);
  Vec2 pause = scene->Find("HUD/Pause")->Get<UiRect>()->ScreenRect().Center();
  InjectTouch(-1, TouchPhase::Began, pause);
  scene->Frames(1);
  SceneObject& ball = *FindWithTag("Ball");
  gm().BallsLaunched();
  ball.Get<BallBehaviour>()->isInPlay = true;
  ball.transform.SetPosition({0, -5.2f});  // inside the bottom sensor
  InjectTouch(-1, TouchPhase::Ended, pause);
  scene->Frames(1, 0.02);  // one physics step
  ASSERT_TRUE(gm().IsOver());
  EXPECT_TRUE(Shown("GameOver"));
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_EQ(Time::Scale(), 1);
  Press("HUD/Pause");
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_EQ(Time::Scale(), 1);
  Press("GameOver/Card/NewGame");
  EXPECT_FALSE(gm().IsOver());
}

// The board opened from the pause panel takes that panel's place, so it dims the field as the
// panel did: the HUD band and the field below both cards are as dark under it as under the pause
// panel, and back on the pause panel nothing is dimmed twice.
TEST_F(MenuTest, TheBoardFromThePausePanelDimsTheFieldAsThatPanelDoes) {
  constexpr int kW = 540, kH = 960;
  Start("GameScene", [] { Prefs::SetInt("Instructions", 1); });
  DrawOffscreen(kW, kH);
  // Mean brightness of the output rows [from, to) (fractions of the height), over all columns.
  auto brightness = [&](double from, double to) {
    RenderSystem& rs = *RenderSystem::Current();
    rs.Invalidate();
    rs.DrawFrame();
    SDL_Surface* s = rs.TargetSurface();
    double sum = 0;
    int n = 0;
    for (int y = static_cast<int>(from * kH); y < static_cast<int>(to * kH); ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t r, g, b;
        Uint32 px = 0;
        std::memcpy(&px, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                    s->format->BytesPerPixel);
        SDL_GetRGB(px, s->format, &r, &g, &b);
        sum += r + g + b;
        ++n;
      }
    return sum / n;
  };
  struct Look {
    double hud, field;
  };
  auto look = [&] { return Look{brightness(0, 0.07), brightness(0.8, 0.98)}; };
  Look playing = look();
  Press("HUD/Pause");
  Look paused = look();
  ASSERT_LT(paused.field, playing.field * 0.6) << "the pause panel dims the field";
  Press("Pause/Card/Leaderboard");
  ASSERT_TRUE(Shown("Leaderboard"));
  ASSERT_FALSE(Shown("Pause"));
  Look board = look();
  EXPECT_NEAR(board.field, paused.field, paused.field * 0.1);
  EXPECT_NEAR(board.hud, paused.hud, paused.hud * 0.1);
  Press("Leaderboard/Card/Close");
  ASSERT_TRUE(Shown("Pause"));
  Look back = look();
  EXPECT_NEAR(back.field, paused.field, paused.field * 0.05);
}

TEST_F(MenuTest, ASecondMenuGivesWayToTheLiveOne) {
  Start("GameScene");
  MenuScript* live = MenuScript::Instance.Get();
  SceneObject& extra = scene->Create("Another Menu");
  extra.Add<MenuScript>();
  scene->Frames(1);
  EXPECT_EQ(MenuScript::Instance.Get(), live);
  EXPECT_EQ(FindByName("Another Menu"), nullptr);
}

}  // namespace
}  // namespace br::test
