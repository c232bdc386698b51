#include "two_player/menu_script_mp.h"

#include "game/records.h"
#include "names/sounds.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace br {

Ref<MenuScriptMP> MenuScriptMP::Instance;

void MenuScriptMP::OnCreate() {
  if (Instance && Instance.Get() != this)
    Destroy(&Object());
  else
    Instance = this;
}

void MenuScriptMP::OnBegin() {
  if (Instance.Get() != this) return;
  // A match that begins with time stopped was asked for that way (a new match from a paused one):
  // the pause card says so, and Continue or Restart runs it.
  if (Time::Scale() == 0 && uiPanel) uiPanel->SetActive(true);
  if (!intro) return;
  if (Prefs::HasKey(PrefKeys::kDuelIntro) && Prefs::GetInt(PrefKeys::kDuelIntro) != 0) return;
  // Read before the first match: nothing moves behind the card (keys reach the paddles too).
  // Its toggle starts on the first time, so that the card does not come back unless the player
  // asks for it; asked for, it shows that choice.
  if (instructions) instructions->SetIsOn(!Prefs::HasKey(PrefKeys::kDuelIntro));
  intro->SetActive(true);
  introHeld_ = Time::Scale() != 0;  // a duel loaded while paused stays paused after the card
  Time::SetScale(0);
}

void MenuScriptMP::OnDestroy() {
  if (Instance.Get() == this) Instance = nullptr;
}

void MenuScriptMP::NewGame() {
  LoadScene("MultiPlayer");
}

void MenuScriptMP::Restart() {
  Time::SetScale(1);
  LoadScene("MultiPlayer");
}

void MenuScriptMP::MainMenu() {
  // The opening menu starts a game with the time running; a paused match must not carry its 0 there.
  Time::SetScale(1);
  LoadScene("OpeningScene");
}

void MenuScriptMP::OpenMenu() {
  facingTop_ = false;
  Face(uiPanel);
  Time::SetScale(0);
  if (uiPanel) uiPanel->SetActive(true);
}

void MenuScriptMP::OpenMenuTop() {
  OpenMenu();
  facingTop_ = true;
  Face(uiPanel);
}

// The top player reads from the far side of the screen: a panel opened from that end is turned
// half a turn about the screen's centre, as that player's HUD and half of the game-over card are.
void MenuScriptMP::Face(const Ref<SceneObject>& panel) const {
  if (panel) panel->transform.SetLocalRotation(facingTop_ ? 180.f : 0.f);
}

void MenuScriptMP::Continue() {
  Time::SetScale(1);
  if (uiPanel) uiPanel->SetActive(false);
}

void MenuScriptMP::QuitGame() {
  br::QuitGame();
}

void MenuScriptMP::ConfirmQuit() {
  if (!quitConfirm) {
    QuitGame();
    return;
  }
  Face(quitConfirm);
  quitConfirm->SetActive(true);
}

void MenuScriptMP::CancelQuit() {
  if (quitConfirm) quitConfirm->SetActive(false);
}

void MenuScriptMP::OpenOptions() {
  Face(optionsPanel);
  if (optionsPanel) optionsPanel->SetActive(true);
  if (music) music->SetValue(Prefs::HasKey(PrefKeys::kMusic) ? Prefs::GetInt(PrefKeys::kMusic) : 0);
  ShowInstructionsChoice(optionsPanel, PrefKeys::kDuelIntro);
}

void MenuScriptMP::SaveOptions() {
  if (music) Prefs::SetInt(PrefKeys::kMusic, music->value);
  SaveInstructionsChoice(optionsPanel, PrefKeys::kDuelIntro);
  if (optionsPanel) optionsPanel->SetActive(false);
}

void MenuScriptMP::OnMusicOptionChanged() {
  if (music && music->value == 1)
    Audio::Post(Sounds::kMusicStop, &Object());
  else
    Audio::Post(Sounds::kPlayThemes, &Object());
}

// As in the single-player menu: with music switched off the credits stay silent and closing them
// brings no theme back.
void MenuScriptMP::OpenCreditPanel() {
  Face(credits);
  if (credits) credits->SetActive(true);
  Audio::Post(Sounds::kStopThemes, &Object());
  if (Prefs::GetInt(PrefKeys::kMusic) == 0) Audio::Post(Sounds::kPlayCredit, &Object());
}

void MenuScriptMP::CloseCreditPanel() {
  if (credits) credits->SetActive(false);
  Audio::Post(Sounds::kStopCredit, &Object());
  if (Prefs::GetInt(PrefKeys::kMusic) == 0) Audio::Post(Sounds::kPlayThemes, &Object());
}

void MenuScriptMP::CloseIntroPanel() {
  // The duel's own choice: the single-player introduction keeps "Instructions" to itself.
  Prefs::SetInt(PrefKeys::kDuelIntro, instructions && instructions->isOn ? 1 : 0);
  if (intro) intro->SetActive(false);
  if (introHeld_) Time::SetScale(1);
  introHeld_ = false;
}

// The card opens from the pause menu whatever is stored, so its toggle shows the stored choice:
// reading the card and closing it leaves the choice as it was.
void MenuScriptMP::OpenIntroPanel() {
  if (instructions) instructions->SetIsOn(Prefs::GetInt(PrefKeys::kDuelIntro) == 1);
  Face(intro);
  if (intro) intro->SetActive(true);
}

}  // namespace br
