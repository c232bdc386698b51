// The duel's menu: pause and continue, restart and a new match, back to the opening scene, quit,
// the options (music, how to duel), the credits, and the "How to duel" card, which opens by itself
// before the first match of an installation and then from the pause menu.
#pragma once

#include "platform/scene.h"

namespace br {

class Dropdown;
class Toggle;

class MenuScriptMP : public Behaviour {
 public:
  static Ref<MenuScriptMP> Instance;

  Ref<SceneObject> uiPanel;
  /// Its first toggle means "show how to duel before a match" ("DuelIntro").
  Ref<SceneObject> optionsPanel;
  Ref<SceneObject> intro;
  Ref<SceneObject> credits;
  /// 0 = music on, 1 = music off.
  Ref<Dropdown> music;
  /// The card's toggle: on = do not open it before a match again ("DuelIntro" 1).
  Ref<Toggle> instructions;
  /// The card that asks before quitting; none: Quit asks nothing.
  Ref<SceneObject> quitConfirm;

  void OnCreate() override;
  /// Shows the pause card over a match that begins with time stopped, and opens the how-to card,
  /// with the match held still, while "DuelIntro" is absent or 0.
  void OnBegin() override;
  void OnDestroy() override;

  /// Loads the duel afresh under the time scale in force (from a paused match, it begins paused,
  /// its pause card up).
  void NewGame();
  /// Runs time again and loads the duel afresh.
  void Restart();
  /// Runs time again and loads the opening scene.
  void MainMenu();
  /// Pauses and shows the pause menu facing the bottom player, who pressed its pause button.
  void OpenMenu();
  /// The same from the top player's pause button: the pause menu, and every panel opened from it
  /// (options, credits, how to duel, the quit question), faces the top player.
  void OpenMenuTop();
  void Continue();
  void QuitGame();
  /// Asks whether to quit: shows `quitConfirm` (quits at once without one).
  void ConfirmQuit();
  /// Closes the question without quitting.
  void CancelQuit();
  void OpenOptions();
  void SaveOptions();
  void OnMusicOptionChanged();
  void OpenCreditPanel();
  void CloseCreditPanel();
  /// Stores the card's toggle as "DuelIntro" and hides the card; a card that held the match
  /// still at its start lets it run.
  void CloseIntroPanel();
  /// Shows the card again (from the pause menu, which keeps the match paused).
  void OpenIntroPanel();

 private:
  /// Turns `panel` to face the end the pause menu was opened from.
  void Face(const Ref<SceneObject>& panel) const;
  /// The open panels face the top player.
  bool facingTop_ = false;
  /// The card opened by itself and stopped the time.
  bool introHeld_ = false;
};

}  // namespace br
