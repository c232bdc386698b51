// The level editor: a scene of its own ("LevelEditor") over the field as the game draws it. The
// player picks a brick or a hazard from the palette and places it on the grid by touch, mouse or
// keyboard, moves and deletes what is placed, sets a brick's hits, points and bonuses, undoes and
// redoes, names the level and the set, and saves the set in the data folder's levelsets/. What
// the scene loader finds wrong is shown on the brick, hazard or name it concerns. "Play" tries the
// level in the game and comes back to the editor as it was; "Try" lets the built-in player play
// it for a few minutes over several seeds, on a worker, and says how it went.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/editor_model.h"
#include "platform/math.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace br {

class Label;
class TextInput;
class Toggle;

/// One entry of the palette, on its button: a brick (a template, with the colour, hits, points and
/// flags it is placed with) or a hazard unit (one of the game's hazard levels, whose parts it
/// places whole).
class PaletteItem : public Component {
 public:
  /// What the editor calls it.
  std::string label;
  /// The brick it places (a brick template); none for a hazard.
  Ref<SceneObject> brick;
  /// The colour it is placed in; a transparent colour keeps the template's.
  Color color{0, 0, 0, 0};
  /// Hits it takes and points it gives; 0 (hits) and -1 (points) keep the template's.
  int maxDamage = 0;
  int points = -1;
  /// BrickProperties flags it sets ("dropLife").
  std::vector<std::string> flags;
  /// For a hazard: the game's level it is made of (a level template), the legend characters of
  /// its own bricks there, how far it moves either way in whole columns, and the cells it needs
  /// empty ([column, row] as it lies in that level).
  Ref<SceneObject> unitLevel;
  std::string unitParts;
  int shiftMin = 0;
  int shiftMax = 0;
  std::vector<Vec2> keepClear;

  /// Picks it (its button's press).
  void Pick();
};

/// A palette tab's button: shows its group of items.
class PaletteTab : public Component {
 public:
  Ref<SceneObject> group;
  void Show();
};

/// A toggle of the brick card: one BrickProperties flag of the selected brick.
class EditorFlag : public Component {
 public:
  std::string flag;
  void Changed();
};

/// A colour swatch of the brick card.
class EditorColour : public Component {
 public:
  Color color = Color::White();
  void Pick();
};

/// One row of the card that opens a kept set.
class EditorSetRow : public Component {
 public:
  std::string stem;
  void Open();
};

/// The grid over the field: presses, drags and releases of a finger or the mouse.
class EditorGrid : public Component, public PointerHandler {
 public:
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;

 private:
  int down_ = -1;
};

class LevelEditor : public Behaviour {
 public:
  static Ref<LevelEditor> Instance;

  /// The palette's items, in order (objects with a PaletteItem), and its groups with their tabs.
  std::vector<Ref<SceneObject>> palette;
  std::vector<Ref<SceneObject>> paletteGroups;
  /// Marks over the field (templates with a SpriteView): an empty cell, the cursor, the
  /// selection, a fault.
  Ref<SceneObject> cellMark;
  Ref<SceneObject> cursorMark;
  Ref<SceneObject> selectMark;
  Ref<SceneObject> errorMark;
  /// A kept set's row on the open card (an EditorSetRow with the labels "Name" and "Detail").
  Ref<SceneObject> setRowTemplate;

  Ref<Label> status;
  Ref<Label> levelLabel;
  Ref<Label> pickedLabel;

  Ref<SceneObject> namesCard;
  Ref<TextInput> setName;
  Ref<TextInput> author;
  Ref<TextInput> levelName;
  Ref<Toggle> timed;
  Ref<Label> namesNote;

  Ref<SceneObject> brickCard;
  Ref<Label> brickTitle;
  Ref<TextInput> hits;
  Ref<TextInput> points;

  Ref<SceneObject> verdictCard;
  Ref<Label> verdictText;
  Ref<Label> verdictFlag;

  Ref<SceneObject> openCard;
  Ref<SceneObject> setRows;
  /// Shown in the list while it holds no set.
  Ref<SceneObject> setsEmpty;

  /// A palette item's colour, and the picked one's.
  Color itemColor{0.16f, 0.19f, 0.3f, 1};
  Color pickedColor{0.36f, 0.55f, 1.0f, 1};
  /// Runs and simulated minutes of the built-in player's trial.
  int trialRuns = 8;
  float trialMinutes = 3;

  void OnCreate() override;
  void OnBegin() override;
  void OnFrame() override;
  void OnDestroy() override;
  void OnQuit() override;

  // The buttons'.
  void Back();
  void PrevLevel();
  void NextLevel();
  void AddLevel();
  void RemoveLevel();
  void OpenNames();
  void CloseNames();
  void NamesChanged();
  void Undo();
  void Redo();
  void Delete();
  void OpenBrick();
  void CloseBrick();
  void HitsChanged();
  void PointsChanged();
  void Play();
  void Try();
  void CloseVerdict();
  void Save();
  void OpenSets();
  void CloseSets();
  void NewSet();

  // What the palette, the grid and the cards report.
  void Pick(PaletteItem& item);
  void ShowGroup(SceneObject* group);
  void Tap(int cell);
  void Drag(int from, int to);
  void Hover(int cell);
  void SetFlag(const std::string& flag, bool on);
  void SetColour(Color colour);
  void OpenSet(const std::string& stem);

  /// The set being edited as its file would hold it (tests, and what Save writes).
  std::string SetText() const;
  /// The text of the status line.
  std::string StatusText() const;
  /// The cells marked as faulty now.
  std::vector<int> FaultyCells() const;

  struct Session;
  struct Trial;

 private:
  void Change(const std::function<void()>& edit, const std::string& typing = {});
  void Refresh();
  void Rebuild();
  void Check();
  void ShowBrickCard();
  /// A number typed in the brick card for one of the brick's fields.
  void SetNumber(const char* field, TextInput* input);
  void SetStatus(const std::string& text);
  void Keys();
  void PollTrial();
  int PickedIndex() const;
  /// A cell of the hazard placed, or -1.
  int UnitCell() const;
  bool InUnit(int cell) const;

  std::vector<Ref<SceneObject>> shown_;  // preview and marks, rebuilt on every change
  Ref<SceneObject> cursor_;              // the cursor's mark among them
  std::vector<Ref<PaletteItem>> palette_;
  std::vector<editor::Unit> units_;      // the hazards the palette places
  std::vector<int> unitItems_;           // each unit's palette index
  std::string paletteText_;              // the levels' palette, for reading sets that name it
  std::vector<int> faulty_;
  std::string status_;
  bool unitFaulty_ = false;
  std::shared_ptr<Trial> trial_;
};

}  // namespace br
