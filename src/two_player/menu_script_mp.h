// The duel's menu: pause and continue, restart and a new match, back to the opening scene, quit,
// the options (music, instructions), the credits and the introduction.
#pragma once

#include "platform/scene.h"

namespace br {

class Dropdown;
class Toggle;

class MenuScriptMP : public Behaviour {
 public:
  static Ref<MenuScriptMP> Instance;

  Ref<SceneObject> uiPanel;
  /// Its first toggle means "show the instructions".
  Ref<SceneObject> optionsPanel;
  Ref<SceneObject> intro;
  Ref<SceneObject> credits;
  /// 0 = music on, 1 = music off.
  Ref<Dropdown> music;
  /// The introduction's toggle: on = do not show the instructions again.
  Ref<Toggle> instructions;
  /// The card that asks before quitting; none: Quit asks nothing.
  Ref<SceneObject> quitConfirm;

  void OnCreate() override;
  void OnDestroy() override;

  /// Loads the duel afresh under the time scale in force.
  void NewGame();
  /// Runs time again and loads the duel afresh.
  void Restart();
  /// Loads the opening scene under the time scale in force.
  void MainMenu();
  void OpenMenu();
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
  void CloseIntroPanel();
  /// Shows the introduction again (from the pause menu).
  void OpenIntroPanel();
};

}  // namespace br
