// The opening menu: the opening music, the start-level and music options, the choice between a
// single-player and a two-player game, and quitting.
#pragma once

#include <string>

#include "platform/scene.h"

namespace br {

class Label;
class Slider;
class Dropdown;
class Toggle;
class Button;

class MenuOptions : public Behaviour {
 public:
  /// The options panel.
  Ref<SceneObject> optionsPanel;
  /// The game-selection panel (one player or two players).
  Ref<SceneObject> selectGame;
  /// Shows the chosen start level, counted from 1.
  Ref<Label> lvl;
  /// The start level, counted from 0.
  Ref<Slider> startLevel;
  /// 0 = music on, 1 = music off.
  Ref<Dropdown> music;
  /// On = blasts, bombs, lost lives and the crusher shake the picture ("ScreenShake" 0); optional.
  Ref<Toggle> screenShake;
  /// How the mouse steers, the "MouseMode" choice: 0 follow the pointer, 1 drag; optional.
  Ref<Dropdown> mouse;
  /// "Continue": goes on with the single-player game left unfinished; dimmed while there is none.
  /// `continueNote` says what it continues ("Level 6 · 012450"). Both optional.
  Ref<Button> continueButton;
  Ref<Label> continueNote;

  /// Starts the opening music when the stored choice says music is on, and offers "Continue"
  /// when a checkpoint is stored.
  void OnBegin() override;

  /// Shows the options with the stored start level and music choice.
  void OpenOptions();
  /// Stores the start level and the music choice, then hides the options.
  void SaveOptions();
  /// Shows the slider's level (counted from 1) in `lvl`.
  void OnSliderChange();
  /// Shows the game selection.
  void SelectGame();
  /// Hides the game selection.
  void CloseSelectGame();
  /// Runs time again and loads the single-player scene.
  void NewGame();
  /// Runs time again and loads the single-player scene to go on from the stored checkpoint.
  void ContinueGame();
  /// Runs time and loads the two-player scene.
  void NewGameMulti();
  /// Opens the level editor.
  void OpenEditor();
  /// Quits the application and stops every sound.
  void QuitGame();
};

/// `value` as the level label shows it: the default decimal text of the float `value + 1`
/// (a whole number without a decimal point: 0 shows "1", 2.7 shows "3.7").
std::string LevelLabelText(float sliderValue);

}  // namespace br
