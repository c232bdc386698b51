#include "menus/menu_options.h"

#include <cstdio>
#include <cstdlib>

#include "game/checkpoint.h"
#include "game/records.h"
#include "names/sounds.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace br {

std::string LevelLabelText(float sliderValue) {
  // The shortest text that reads back as the same float: 1 shows "1", 3.7 shows "3.7". (Found by
  // printing with ever more digits, plain and with an exponent, rather than by std::to_chars of a
  // float, which the web build's C++ library lacks.)
  const float shown = sliderValue + 1.0f;
  auto fewestDigits = [shown](const char* format) {
    char buf[64];
    for (int digits = 0; digits <= 9; ++digits) {
      std::snprintf(buf, sizeof buf, format, digits, static_cast<double>(shown));
      if (std::strtof(buf, nullptr) == shown) break;
    }
    return std::string(buf);
  };
  std::string plain = fewestDigits("%.*f"), exponent = fewestDigits("%.*e");
  return exponent.size() < plain.size() ? exponent : plain;
}

void MenuOptions::OnBegin() {
  std::optional<Checkpoint> saved = ReadCheckpointOfThisSet();
  if (continueButton) continueButton->interactable = saved.has_value();
  if (continueNote)
    continueNote->SetText(saved ? "Level " + std::to_string(saved->level + 1) + " \u00b7 " + FormatScore(saved->score)
                                : "No game to continue");
  // A first run (no key yet) stays silent: the music starts only once the player has chosen it.
  if (!Prefs::HasKey(PrefKeys::kMusic) || Prefs::GetInt(PrefKeys::kMusic) != 0) return;
  Audio::SetState(SoundStates::kGameState, GameState::kMellow);
  Audio::Post(Sounds::kMusicStart, &Object());
  Log("play music");
}

void MenuOptions::OpenOptions() {
  if (optionsPanel) optionsPanel->SetActive(true);
  if (startLevel) {
    startLevel->maxValue = static_cast<float>(StartLevelChoiceMaximum());
    startLevel->SetValue(SetRecords::Has(PrefKeys::kStartLevel) ? static_cast<float>(SetRecords::GetInt(PrefKeys::kStartLevel))
                                                              : 0.0f);
    if (lvl) lvl->SetText(LevelLabelText(startLevel->value));
  }
  if (music) music->SetValue(Prefs::HasKey(PrefKeys::kMusic) ? Prefs::GetInt(PrefKeys::kMusic) : 0);
  if (screenShake) screenShake->SetIsOn(Prefs::GetInt(PrefKeys::kScreenShake) == 0);
  if (mouse) mouse->SetValue(Prefs::GetInt(PrefKeys::kMouseMode));
}

void MenuOptions::SaveOptions() {
  if (startLevel) SetRecords::SetInt(PrefKeys::kStartLevel, static_cast<int>(startLevel->value));
  if (screenShake) Prefs::SetInt(PrefKeys::kScreenShake, screenShake->isOn ? 0 : 1);
  if (mouse) Prefs::SetInt(PrefKeys::kMouseMode, mouse->value);
  if (music) {
    Prefs::SetInt(PrefKeys::kMusic, music->value);
    // Music on posts nothing: the next game scene starts its own theme from the stored choice.
    if (music->value == 1) Audio::Post(Sounds::kMusicStop, &Object());
  }
  if (optionsPanel) optionsPanel->SetActive(false);
}

void MenuOptions::OnSliderChange() {
  if (lvl && startLevel) lvl->SetText(LevelLabelText(startLevel->value));
}

void MenuOptions::SelectGame() {
  if (selectGame) selectGame->SetActive(true);
}

void MenuOptions::CloseSelectGame() {
  if (selectGame) selectGame->SetActive(false);
}

void MenuOptions::NewGame() {
  Time::SetScale(1);
  LoadScene("GameScene");
}

void MenuOptions::ContinueGame() {
  if (!ReadCheckpointOfThisSet()) return;  // gone since the menu came up: nothing to go on with
  ContinueNextGame();
  Time::SetScale(1);
  LoadScene("GameScene");
}

void MenuOptions::NewGameMulti() {
  // A game entered from this menu runs, whatever time scale was left behind by the scene before.
  Time::SetScale(1);
  LoadScene("MultiPlayer");
}

void MenuOptions::OpenEditor() {
  LoadScene("LevelEditor");
}

void MenuOptions::QuitGame() {
  br::QuitGame();
  Audio::Post(Sounds::kStopAll, &Object());
}

}  // namespace br
