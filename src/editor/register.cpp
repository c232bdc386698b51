/*
 * Describes seven component types of the level editor to a Registry, each through one chain of
 * calls that starts with Add and lists fields, limits, requirements and callable methods. Nothing
 * is kept here: all that is described goes into the registry the caller passes in. Some chains
 * refer to other types by their registered names in plain strings, so the chains depend on each
 * other's spelling. The compiler checks the member pointers but not the strings beside them, so
 * renaming a member or type means editing both by hand.
 */
#include "editor/register.h"

#include "editor/level_editor.h"
#include "platform/schema.h"
#include "platform/ui.h"

namespace br {

void RegisterEditor(Registry& r) {
  // LevelEditor's palette names this type by the string "PaletteItem", so the two spellings must
  // stay the same. The limits of shiftMin and shiftMax meet at 0: a pair within them, such as -2
  // and 3, cannot have its minimum above its maximum. The lower limit of points is -1, while
  // maxDamage starts at 0.
  r.Add<PaletteItem>("PaletteItem")
      .Field("label", &PaletteItem::label)
      .Field("brick", &PaletteItem::brick).Takes({"a brick", {"BrickProperties", "SpriteView"}})
      .Field("color", &PaletteItem::color)
      .Field("maxDamage", &PaletteItem::maxDamage).Range(0, 1000000)
      .Field("points", &PaletteItem::points).Range(-1, 100000)
      .Field("flags", &PaletteItem::flags)
      .Field("unitLevel", &PaletteItem::unitLevel).Takes({"a level", {"Level"}})
      .Field("unitParts", &PaletteItem::unitParts)
      .Field("shiftMin", &PaletteItem::shiftMin).Range(-4, 0)
      .Field("shiftMax", &PaletteItem::shiftMax).Range(0, 4)
      .Field("keepClear", &PaletteItem::keepClear).Range(0, 11)
      .Method("Pick", &PaletteItem::Pick);
  r.Add<PaletteTab>("PaletteTab").Field("group", &PaletteTab::group).Method("Show", &PaletteTab::Show);
  // Toggle is required by name and is not among the types added here.
  r.Add<EditorFlag>("EditorFlag").Field("flag", &EditorFlag::flag).Method("Changed", &EditorFlag::Changed).Requires("Toggle");
  r.Add<EditorColour>("EditorColour").Field("color", &EditorColour::color).Method("Pick", &EditorColour::Pick);
  // The name must match the "EditorSetRow" that setRowTemplate lists below.
  r.Add<EditorSetRow>("EditorSetRow").Method("Open", &EditorSetRow::Open);
  // Has no fields or methods to list, only its need for a UiRect.
  r.Add<EditorGrid>("EditorGrid").Requires("UiRect");
  // Of the fields here only palette is marked NotEmpty, and only this type is marked OnePerScene.
  // The lower limits of trialRuns and trialMinutes are above zero, so a trial of no runs or no
  // length lies outside them.
  r.Add<LevelEditor>("LevelEditor")
      .Field("palette", &LevelEditor::palette).Takes({"a palette item", {"PaletteItem"}}).NotEmpty()
      .Field("paletteGroups", &LevelEditor::paletteGroups)
      .Field("cellMark", &LevelEditor::cellMark).Takes({"a mark", {"SpriteView"}})
      .Field("cursorMark", &LevelEditor::cursorMark).Takes({"a mark", {"SpriteView"}})
      .Field("selectMark", &LevelEditor::selectMark).Takes({"a mark", {"SpriteView"}})
      .Field("errorMark", &LevelEditor::errorMark).Takes({"a mark", {"SpriteView"}})
      .Field("setRowTemplate", &LevelEditor::setRowTemplate).Takes({"a set row", {"EditorSetRow", "Button"}, {"Name:Label", "Detail:Label"}})
      .Field("status", &LevelEditor::status)
      .Field("levelLabel", &LevelEditor::levelLabel)
      .Field("pickedLabel", &LevelEditor::pickedLabel)
      .Field("namesCard", &LevelEditor::namesCard)
      .Field("setName", &LevelEditor::setName)
      .Field("author", &LevelEditor::author)
      .Field("levelName", &LevelEditor::levelName)
      .Field("timed", &LevelEditor::timed)
      .Field("namesNote", &LevelEditor::namesNote)
      .Field("brickCard", &LevelEditor::brickCard)
      .Field("brickTitle", &LevelEditor::brickTitle)
      .Field("hits", &LevelEditor::hits)
      .Field("points", &LevelEditor::points)
      .Field("verdictCard", &LevelEditor::verdictCard)
      .Field("verdictText", &LevelEditor::verdictText)
      .Field("verdictFlag", &LevelEditor::verdictFlag)
      .Field("openCard", &LevelEditor::openCard)
      .Field("setRows", &LevelEditor::setRows)
      .Field("setsEmpty", &LevelEditor::setsEmpty)
      .Field("itemColor", &LevelEditor::itemColor)
      .Field("pickedColor", &LevelEditor::pickedColor)
      .Field("trialRuns", &LevelEditor::trialRuns).Range(1, 64)
      .Field("trialMinutes", &LevelEditor::trialMinutes).Range(0.1, 60)
      .Method("Back", &LevelEditor::Back)
      .Method("PrevLevel", &LevelEditor::PrevLevel)
      .Method("NextLevel", &LevelEditor::NextLevel)
      .Method("AddLevel", &LevelEditor::AddLevel)
      .Method("RemoveLevel", &LevelEditor::RemoveLevel)
      .Method("OpenNames", &LevelEditor::OpenNames)
      .Method("CloseNames", &LevelEditor::CloseNames)
      .Method("NamesChanged", &LevelEditor::NamesChanged)
      .Method("Undo", &LevelEditor::Undo)
      .Method("Redo", &LevelEditor::Redo)
      .Method("Delete", &LevelEditor::Delete)
      .Method("OpenBrick", &LevelEditor::OpenBrick)
      .Method("CloseBrick", &LevelEditor::CloseBrick)
      .Method("HitsChanged", &LevelEditor::HitsChanged)
      .Method("PointsChanged", &LevelEditor::PointsChanged)
      .Method("Play", &LevelEditor::Play)
      .Method("Try", &LevelEditor::Try)
      .Method("CloseVerdict", &LevelEditor::CloseVerdict)
      .Method("Save", &LevelEditor::Save)
      .Method("OpenSets", &LevelEditor::OpenSets)
      .Method("CloseSets", &LevelEditor::CloseSets)
      .Method("NewSet", &LevelEditor::NewSet)
      .OnePerScene();
}

}  // namespace br
