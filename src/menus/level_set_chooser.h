// The opening menu's level sets card: every set the player has, the shipped one first, each with
// its author, its levels and its own best score; a press plays that set from then on (the choice
// is remembered), and a set received from someone is imported from the path the player types. A
// set that does not read shows why, and cannot be chosen.
#pragma once

#include <string>

#include "platform/scene.h"

namespace br {

class Label;
class TextInput;

class LevelSetChooser : public Behaviour {
 public:
  static Ref<LevelSetChooser> Instance;

  /// The card.
  Ref<SceneObject> panel;
  /// Where the rows go, one a set (a container with a ListLayout).
  Ref<SceneObject> rows;
  /// One row: a button with a LevelSetRow and the labels "Name" and "Detail".
  Ref<SceneObject> rowTemplate;
  /// Shows the chosen set's name on the menu; optional.
  Ref<Label> chosenLabel;
  /// The path of a set to import, and what came of it.
  Ref<TextInput> importPath;
  Ref<Label> importResult;
  /// A row's colours: the chosen set, another, one that does not read.
  Color chosenColor{0.36f, 0.55f, 1.0f, 1};
  Color rowColor{0.22f, 0.26f, 0.38f, 1};
  Color brokenColor{0.30f, 0.16f, 0.18f, 1};

  void OnCreate() override;
  void OnBegin() override;
  void OnDestroy() override;

  /// Shows the card with every set read afresh.
  void Open();
  void Close();
  /// Imports the set at the typed path, and lists it when it was kept.
  void Import();
  /// Plays the set of this stem (empty: the shipped one) from now on.
  void Choose(const std::string& stem);

 private:
  void Refresh();
  void ShowChosen();
};

/// One row of the level sets card.
class LevelSetRow : public Component {
 public:
  /// Its set's file stem; empty for the shipped set.
  std::string stem;
  /// Chooses its set (its button's press).
  void Choose();
};

}  // namespace br
