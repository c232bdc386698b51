#include "menus/menu_script.h"

#include <algorithm>

#include "game/game_manager.h"
#include "game/records.h"
#include "menus/menu_options.h"
#include "names/sounds.h"
#include "platform/audio.h"
#include "platform/level_sets.h"
#include "platform/prefs.h"
#include "platform/report.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace br {

Ref<MenuScript> MenuScript::Instance;

// ---- The high-score event ---------------------------------------------------------------------

void MenuScript::HighScoreSavedEvent::Unsubscribe(const HighScoreSaved& handler) {
  auto it = std::find_if(subs_.begin(), subs_.end(), [&](const HighScoreSaved& s) { return s.SameAs(handler); });
  if (it != subs_.end()) subs_.erase(it);
}

bool MenuScript::HighScoreSavedEvent::HasSubscribers() const {
  return std::any_of(subs_.begin(), subs_.end(), [](const HighScoreSaved& s) { return !s.Gone(); });
}

void MenuScript::HighScoreSavedEvent::Raise(const LeaderboardScore& record) {
  auto snapshot = subs_;  // a handler may subscribe or unsubscribe while it runs
  for (const HighScoreSaved& s : snapshot) {
    if (s.Gone()) continue;
    if (std::none_of(subs_.begin(), subs_.end(), [&](const HighScoreSaved& x) { return x.SameAs(s); })) continue;
    Task<bool> posting = s(record);  // runs on by itself; its result is not the menu's business
    (void)posting;
  }
  std::erase_if(subs_, [](const HighScoreSaved& s) { return s.Gone(); });
}

// ---- Lifecycle ------------------------------------------------------------------------------

void MenuScript::OnCreate() {
  if (Instance && Instance.Get() != this) {
    Destroy(&Object());
    return;
  }
  Instance = this;
}

void MenuScript::OnBegin() {
  if (GameManager* gm = GameManager::Instance.Get()) gm->gameEnded.Subscribe(this, &MenuScript::GameEnded);
}

void MenuScript::OnDestroy() {
  if (Instance.Get() == this) Instance = nullptr;
}

// ---- Pause, restart, quit ---------------------------------------------------------------------

void MenuScript::NewGame() {
  // The time scale outlives the scene load, so a paused game must be set running first.
  Time::SetScale(1);
  LoadScene("GameScene");
}

void MenuScript::Restart() {
  NewGame();
}

void MenuScript::OpenMenu() {
  if (GameManager* gm = GameManager::Instance.Get(); gm && gm->IsOver()) return;
  Time::SetScale(0);
  if (uiPanel) uiPanel->SetActive(true);
}

// A pause asked in the frame the last ball falls is taken before the frame's physics, which still
// runs on that frame's time: the game ends under the open card. The game-over card is what counts.
void MenuScript::GameEnded() {
  if (!uiPanel || !uiPanel->IsActive()) return;
  uiPanel->SetActive(false);
  Time::SetScale(1);
}

void MenuScript::Continue() {
  Time::SetScale(1);
  if (uiPanel) uiPanel->SetActive(false);
  if (startAgain) startAgain->SetActive(false);
}

void MenuScript::QuitGame() {
  br::QuitGame();
}

void MenuScript::ConfirmQuit() {
  if (!quitConfirm) {
    QuitGame();
    return;
  }
  quitConfirm->SetActive(true);
}

void MenuScript::CancelQuit() {
  if (quitConfirm) quitConfirm->SetActive(false);
}

void MenuScript::BackToMenu() {
  // A game left for the menu can be continued from there.
  if (GameManager* gm = GameManager::Instance.Get()) gm->KeepCheckpoint();
  // The opening menu starts a game with the time running; a paused game must not carry its 0 there.
  Time::SetScale(1);
  // A level tried from the editor goes back to it.
  const std::string& home = LevelSets::InPlay().homeScene;
  LoadScene(home.empty() ? "OpeningScene" : home);
}

// ---- Options ------------------------------------------------------------------------------------

void MenuScript::OpenOptions() {
  if (optionsPanel) optionsPanel->SetActive(true);
  if (startLevel) {
    startLevel->maxValue = static_cast<float>(StartLevelChoiceMaximum());
    startLevel->SetValue(SetRecords::Has(PrefKeys::kStartLevel) ? static_cast<float>(SetRecords::GetInt(PrefKeys::kStartLevel))
                                                              : 0.0f);
  }
  if (music) music->SetValue(Prefs::HasKey(PrefKeys::kMusic) ? Prefs::GetInt(PrefKeys::kMusic) : 0);
  if (lvl && startLevel) lvl->SetText(LevelLabelText(startLevel->value));
  ShowInstructionsChoice(optionsPanel);
  if (screenShake) screenShake->SetIsOn(Prefs::GetInt(PrefKeys::kScreenShake) == 0);
  if (mouse) mouse->SetValue(Prefs::GetInt(PrefKeys::kMouseMode));
}

void MenuScript::SaveOptions() {
  if (startLevel) SetRecords::SetInt(PrefKeys::kStartLevel, static_cast<int>(startLevel->value));
  if (music) Prefs::SetInt(PrefKeys::kMusic, music->value);
  SaveInstructionsChoice(optionsPanel);
  if (screenShake) Prefs::SetInt(PrefKeys::kScreenShake, screenShake->isOn ? 0 : 1);
  if (mouse) Prefs::SetInt(PrefKeys::kMouseMode, mouse->value);
  if (optionsPanel) optionsPanel->SetActive(false);
}

void MenuScript::OnSliderChange() {
  if (lvl && startLevel) lvl->SetText(LevelLabelText(startLevel->value));
}

void MenuScript::OnMusicOptionChanged() {
  if (!music) return;
  Audio::Post(music->value == 1 ? Sounds::kMusicStop : Sounds::kPlayThemes, &Object());
}

// ---- Credits and introduction ---------------------------------------------------------------------

// The credits have music of their own; with music switched off ("Music" = 1) they stay silent and
// closing them brings no theme back, as the game itself starts none.
void MenuScript::OpenCreditPanel() {
  if (credits) credits->SetActive(true);
  Audio::Post(Sounds::kStopThemes, &Object());
  if (Prefs::GetInt(PrefKeys::kMusic) == 0) Audio::Post(Sounds::kPlayCredit, &Object());
}

void MenuScript::CloseCreditPanel() {
  if (credits) credits->SetActive(false);
  Audio::Post(Sounds::kStopCredit, &Object());
  if (Prefs::GetInt(PrefKeys::kMusic) == 0) Audio::Post(Sounds::kPlayThemes, &Object());
}

void MenuScript::CloseIntroPanel() {
  // This toggle means "do not show again": on writes 1.
  Prefs::SetInt(PrefKeys::kInstructions, instructions && instructions->isOn ? 1 : 0);
  if (intro) intro->SetActive(false);
}

// ---- High-score entry ------------------------------------------------------------------------------

void MenuScript::SaveHS() {
  int stored = SetRecords::GetInt(PrefKeys::kHighScore);
  GameManager* gm = GameManager::Instance.Get();
  int score = gm ? gm->Score() : 0;
  // An equal score passes: the game manager has already stored a new best when the game ended.
  if (score < stored) return;
  std::string name = highScoreName ? highScoreName->text : std::string();
  SetRecords::SetInt(PrefKeys::kHighScore, score);
  SetRecords::SetString(PrefKeys::kHighScoreName, name);
  LeaderboardScore record;
  record.Score = score;
  record.ScoreDate = LocalDateTime::Now();
  record.ScoreName = name;
  // The last name saved, with its score and frame: a replay of the run up to that frame ends in
  // it, which is how the leaderboard service checks a posted score against its recording.
  Report::Set("saved_score", int64_t{score});
  Report::Set("saved_name", name);
  Report::Set("saved_frame", static_cast<int64_t>(Time::FrameCount()));
  if (onHSSaved.HasSubscribers()) onHSSaved.Raise(record);
  if (highScoreName) highScoreName->interactable = false;
  if (hsNote) hsNote->SetText(name.empty() ? "Saved." : "Saved as " + name + ".");
}

// ---- Hints -------------------------------------------------------------------------------------------

void HintManager::OnBegin() {
  // No key yet (a first run) shows no hints: the introduction comes first.
  if (!Prefs::HasKey(PrefKeys::kInstructions) || Prefs::GetInt(PrefKeys::kInstructions) != 0) return;
  Time::SetScale(0);
  // The panel comes up in this frame's updates, once every set-up has run, so that the game
  // manager's introduction (shown in its own set-up) is seen to be there.
  waiting_ = true;
}

void HintManager::OnFrame() {
  if (!waiting_) return;
  // One card at a time: on level 0 the introduction is up first, and the hints follow it.
  MenuScript* menu = MenuScript::Instance.Get();
  if (menu && menu->intro && menu->intro->IsActive()) return;
  waiting_ = false;
  // Closed with its "do not show again" on: the player has said no to the hints as well.
  if (Prefs::GetInt(PrefKeys::kInstructions) != 0) {
    Time::SetScale(1);
    return;
  }
  if (hintPanel) hintPanel->SetActive(true);
}

void HintManager::HideHints() {
  // This toggle means "do not show again": on writes 1; a panel without one writes nothing.
  if (Toggle* t = FirstToggle(hintPanel)) Prefs::SetInt(PrefKeys::kInstructions, t->isOn ? 1 : 0);
  if (hintPanel) hintPanel->SetActive(false);
  Time::SetScale(1);
}

}  // namespace br
