/*
 * Runs the card that lists level sets and applies the player's pick. The single live chooser is
 * held in `Instance`, through which a pressed row hands over its stem. Opening rebuilds the rows
 * from the library; choosing goes through the library, and only a success updates the menu label
 * and closes the card. Failures and import results share one label.
 */
#include "menus/level_set_chooser.h"

#include "game/level_set_library.h"
#include "game/records.h"
#include "names/level_sets.h"
#include "names/object_names.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace br {

Ref<LevelSetChooser> LevelSetChooser::Instance;

namespace {

Label* RowLabel(SceneObject& row, const char* name) {
  SceneObject* child = row.FindChild(name);
  return child ? child->Get<Label>() : nullptr;
}

// Builds a row's second line: the error for a set that does not read, otherwise author, level
// count and best score. A set without levels of its own stands for the shipped game.
std::string Detail(const LevelSetLibrary::Entry& e) {
  // The row names the set already: its fault is told from where in the file it lies.
  if (!e.error.empty()) {
    std::string file = LevelSetLibrary::FileOf(e.stem) + ": ";
    return e.error.starts_with(file) ? e.error.substr(file.size()) : e.error;
  }
  std::string best = FormatScore(Prefs::GetInt(SetRecords::KeyOf(e.stem, PrefKeys::kHighScore)));
  if (e.set.Empty()) return "The game's own levels \u00b7 best " + best;
  size_t levels = e.set.Order().size();
  std::string by = e.set.Author().empty() ? std::string() : "by " + e.set.Author() + " \u00b7 ";
  return by + std::to_string(levels) + (levels == 1 ? " level" : " levels") + " \u00b7 best " + best;
}
}  // namespace

void LevelSetChooser::OnCreate() {
  // A second chooser removes itself and leaves the first in place, which is why `OnDestroy` clears
  // `Instance` only when it points to this one.
  if (Instance && Instance.Get() != this) {
    Destroy(&Object());
    return;
  }
  Instance = this;
}

void LevelSetChooser::OnBegin() {
  // The stored choice is applied first, because the label shows the set in play.
  LevelSetLibrary::PlayStoredChoice();
  ShowChosen();
}

void LevelSetChooser::OnDestroy() {
  if (Instance.Get() == this) Instance = nullptr;
}

void LevelSetChooser::ShowChosen() {
  if (chosenLabel) chosenLabel->SetText(LevelSetLibrary::PlayingName());
}

void LevelSetChooser::Open() {
  if (panel) panel->SetActive(true);
  if (importResult) importResult->SetText("");
  Refresh();
}

void LevelSetChooser::Close() {
  if (panel) panel->SetActive(false);
}

void LevelSetChooser::Refresh() {
  if (!rows || !rowTemplate) return;
  for (int i = rows->ChildCount() - 1; i >= 0; --i) {
    SceneObject* row = rows->Child(i);
    row->SetActive(false);  // out of the layout at once; gone at the end of the frame
    Destroy(row);
  }
  // Stays empty while the shipped set plays, which matches that set's empty stem when the rows are
  // coloured below.
  std::string playing = LevelSets::InPlay().set.Empty() ? std::string() : LevelSets::StemOf(LevelSets::InPlay().set.Name());
  for (const LevelSetLibrary::Entry& e : LevelSetLibrary::List()) {
    SceneObject& row = Spawn(*rowTemplate, &rows->transform);
    if (auto* r = row.Get<LevelSetRow>()) r->stem = e.stem;
    if (Label* name = RowLabel(row, ChildNames::kRowName)) name->SetText(e.name);
    if (Label* detail = RowLabel(row, ChildNames::kRowDetail)) detail->SetText(Detail(e));
    bool broken = !e.error.empty();
    if (auto* b = row.Get<Button>()) b->interactable = !broken;
    // Broken wins over chosen, so a set that no longer reads is never shown as the current one.
    if (auto* p = row.Get<Panel>()) p->color = broken ? brokenColor : e.stem == playing ? chosenColor : rowColor;
  }
  if (auto* layout = rows->Get<ListLayout>()) layout->Arrange();
}

void LevelSetChooser::Choose(const std::string& stem) {
  std::string error;
  // On failure the card stays open with the reason, and the menu label is left as it was.
  if (!LevelSetLibrary::Choose(stem, error)) {
    if (importResult) importResult->SetText(error);
    return;
  }
  ShowChosen();
  Close();
}

void LevelSetChooser::Import() {
  std::string line;
  bool kept = LevelSetLibrary::Import(importPath ? importPath->text : std::string(), line);
  if (importResult) importResult->SetText(line);
  // `Refresh` leaves the result label alone, so the import message remains beside the new list.
  if (kept) Refresh();
}

void LevelSetRow::Choose() {
  if (LevelSetChooser* chooser = LevelSetChooser::Instance.Get()) chooser->Choose(stem);
}

}  // namespace br
