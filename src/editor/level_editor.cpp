/*
 * Runs the level editor's screen: taps, drags, keys and cards become edits of a set of levels,
 * which can be saved, played or tried by the built-in player. An edit goes through Change, which
 * keeps an undo step, applies the edit and calls Refresh; Refresh has Check ask the loader for
 * faults, then Rebuild spawns the picture anew. The work lies in a Session that outlives the
 * scene, since playing a level loads another scene. Levels name hazards by index into `units_`, so
 * OnBegin fills that list before its first Refresh. A trial shares its results with a worker
 * thread under a mutex.
 */
#include "editor/level_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "editor/editor_model.h"
#include "editor/verdict.h"
#include "game/level_set_library.h"
#include "names/level_sets.h"
#include "names/object_names.h"
#include "platform/built_in_player.h"
#include "platform/input.h"
#include "platform/level_sets.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/time.h"
#include "play/brick_properties.h"

namespace br {

using editor::json;

// Set by OnCreate and cleared by OnDestroy; the palette items, flags, colours and rows reach the
// editor through it.
Ref<LevelEditor> LevelEditor::Instance;

namespace {

// Stands in `selected` for the hazard, beside -1 for nothing and 0 upwards for a cell, so
// `selected >= 0` means a cell.
constexpr int kUnitSelected = -2;
// Beyond this many steps, Change drops the oldest.
constexpr size_t kMostUndo = 200;
// The game's scene names, which the editor leaves for and comes back from.
constexpr const char* kEditorScene = "LevelEditor";
constexpr const char* kGameScene = "GameScene";
constexpr const char* kMenuScene = "OpeningScene";


// Alpha is not written. A channel of 0.5 is 127.5 of 255, rounds to 128 and is written as 80.
std::string Hex(Color c) {
  auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  // Seven characters and the closing zero; the clamping above holds each channel to two digits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
  return buf;
}

// A colour as a legend entry may give it: "#rrggbb" or [r, g, b, a].
bool ColourOf(const json& v, Color& out) {
  // When the text is not of this form, `out` keeps its value and the caller goes on with the
  // template's colour.
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    unsigned r = 0, g = 0, b = 0;
    if (s.size() != 7 || s[0] != '#' || std::sscanf(s.c_str() + 1, "%02x%02x%02x", &r, &g, &b) != 3) return false;
    out = {r / 255.0f, g / 255.0f, b / 255.0f, 1};
    return true;
  }
  if (v.is_array() && v.size() >= 3) {
    out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() > 3 ? v[3].get<float>() : 1.0f};
    return true;
  }
  return false;
}

// Null when there is no such template or it has no BrickProperties; callers then fall back to a
// default.
BrickProperties* BrickOfTemplate(const std::string& name) {
  SceneObject* t = FindTemplate(name);
  return t ? t->Get<BrickProperties>() : nullptr;
}

// The value a brick entry gives a BrickProperties field, or the template's own.
json FieldOf(const json& entry, const char* field) {
  // A null result means that the entry does not change this field.
  if (entry.contains("fields") && entry["fields"].contains("BrickProperties") &&
      entry["fields"]["BrickProperties"].contains(field))
    return entry["fields"]["BrickProperties"][field];
  return nullptr;
}

// The entry's own value comes first, then the template's, found by name through its schema; a flag
// neither of them knows is false.
bool FlagOf(const json& entry, const std::string& flag) {
  json v = FieldOf(entry, flag.c_str());
  if (v.is_boolean()) return v.get<bool>();
  if (BrickProperties* b = BrickOfTemplate(editor::TemplateOf(entry)))
    if (const FieldInfo* f = b->GetSchema().FindField(flag); f && f->flag) return f->flag(*b);
  return false;
}

// Sets a BrickProperties field of an entry; `value` null takes the override away.
void SetField(json& entry, const char* component, const std::string& field, const json& value) {
  // This creates the member when it is missing, so the last line of the function must take it away
  // again if nothing went in.
  json& fields = entry["fields"];
  if (value.is_null()) {
    if (fields.contains(component)) {
      fields[component].erase(field);
      // Emptied objects go too, so a brick whose change is taken back equals one never changed and
      // shares its legend character when written.
      if (fields[component].empty()) fields.erase(component);
    }
  } else {
    fields[component][field] = value;
  }
  if (fields.empty()) entry.erase("fields");
}


}  // namespace

// ---- What outlives the scene: the work, and a trial under way ------------------------------

struct LevelEditor::Session {
  editor::Set set;
  // Current clamps this whenever it is used, so an edit may leave it one past the end.
  int current = 0;
  // A step holds a whole copy of the set, so undoing needs no knowledge of what the edit did.
  struct Step {
    editor::Set set;
    int current;
  };
  // Change empties `redo`: after a new edit the steps undone before it no longer follow.
  std::vector<Step> undo, redo;
  /// The kept set it was opened from (its stem); empty for a new one.
  std::string opened;
  // A cell, -1 for nothing, or kUnitSelected.
  int selected = -1;
  // The cell the keyboard acts on; it starts in the middle of the top row.
  int cursor = editor::CellIndex(2, 0);
  // Index of the palette item a tap places, -1 for none.
  int picked = -1;
  // Index of the palette group shown, so that coming back to the editor opens the same one.
  int group = 0;
  bool started = false;
  /// What played before a level was tried, given back when the editor comes back.
  SetInPlay before;
  // Set by Play; it tells the next OnCreate that `before` has to be put back.
  bool trying = false;
  /// What the last change typed into (the names, or a field of one brick); empty when it typed
  /// nothing. Letters typed into the same place in a row are one step to undo.
  std::string typing;
};

// Shared between the editor and its worker, each holding a pointer, so it lives until both have
// let go.
struct LevelEditor::Trial {
  // Atomic because the screen sets it while the worker reads it without the mutex.
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<BuiltInPlayerRun> runs;  // under `mutex`
  bool finished = false;               // under `mutex`
  // This and the two below are set before the worker starts and only read afterwards, so they need
  // no lock.
  int total = 0;
  bool hazard = false;
  std::string level;
};

namespace {
LevelEditor::Session& TheSession() { return KeptAcrossScenes<LevelEditor::Session>(); }

editor::Level NewLevel(int n) {
  editor::Level l;
  l.name = "Level " + std::to_string(n);
  return l;
}
}  // namespace

// ---- Small components ---------------------------------------------------------------------

void PaletteItem::Pick() {
  if (LevelEditor* e = LevelEditor::Instance.Get()) e->Pick(*this);
}
void PaletteTab::Show() {
  if (LevelEditor* e = LevelEditor::Instance.Get()) e->ShowGroup(group.Get());
}
void EditorFlag::Changed() {
  // SetFlag does nothing when the brick already has the toggle's value, so a call without a change
  // leaves no undo step.
  Toggle* t = Get<Toggle>();
  if (LevelEditor* e = LevelEditor::Instance.Get(); e && t) e->SetFlag(flag, t->isOn);
}
void EditorColour::Pick() {
  if (LevelEditor* e = LevelEditor::Instance.Get()) e->SetColour(color);
}
void EditorSetRow::Open() {
  if (LevelEditor* e = LevelEditor::Instance.Get()) e->OpenSet(stem);
}

namespace {
// Gives -1 off the grid, and also when there is no camera to turn the screen point into a world
// point.
int CellOfEvent(const PointerEvent& e) {
  Camera* cam = e.camera ? e.camera : Camera::Main();
  return cam ? editor::CellAt(cam->ScreenToWorld(e.position)) : -1;
}
}  // namespace

void EditorGrid::OnPointerDown(const PointerEvent& e) {
  // Remembered until the release, which needs both ends to tell a tap from a drag.
  down_ = CellOfEvent(e);
  if (LevelEditor* ed = LevelEditor::Instance.Get()) ed->Hover(down_);
}
void EditorGrid::OnPointerDrag(const PointerEvent& e) {
  if (LevelEditor* ed = LevelEditor::Instance.Get()) ed->Hover(CellOfEvent(e));
}
void EditorGrid::OnPointerUp(const PointerEvent& e) {
  LevelEditor* ed = LevelEditor::Instance.Get();
  int up = CellOfEvent(e);
  // A press or release off the grid does nothing.
  if (!ed || down_ < 0 || up < 0) return;
  if (up == down_)
    ed->Tap(up);
  else
    ed->Drag(down_, up);
  down_ = -1;
}

// ---- Lifecycle ------------------------------------------------------------------------------

void LevelEditor::OnCreate() {
  // A second editor removes itself and must leave the first one's Instance alone.
  if (Instance && Instance.Get() != this) {
    Destroy(&Object());
    return;
  }
  Instance = this;
  // Nothing of the level moves while it is edited: the hazards wait, the spawner makes nothing.
  Time::SetScale(0);
  Session& s = TheSession();
  if (s.trying) {
    // Back from trying a level: what played before plays again.
    LevelSets::Play(s.before);
    s.trying = false;
  }
  // True on the first visit only; later visits find the work still in the session.
  if (!s.started) {
    s.started = true;
    s.set.name = "My Levels";
    s.set.levels.push_back(NewLevel(1));
  }
}

void LevelEditor::OnBegin() {
  // The hazards the palette offers, each read out of the game level it is made of.
  units_.clear();
  unitItems_.clear();
  palette_.clear();
  std::string paletteText;
  try {
    // On failure the text stays empty. Hazards that take bricks through this palette then fail in
    // ReadUnit, while the others still load.
    paletteText = LevelSets::SceneDataText("palettes", "Bricks");
  } catch (const std::exception& e) {
    Log(std::string("Level editor: ") + e.what());
  }
  paletteText_ = paletteText;
  for (size_t i = 0; i < palette.size(); ++i) {
    PaletteItem* item = palette[i] ? palette[i]->Get<PaletteItem>() : nullptr;
    // Missing items are pushed as well, so `palette_` keeps the indexes of `palette`.
    palette_.push_back(Ref<PaletteItem>(item));
    if (!item || !item->unitLevel) continue;
    try {
      std::vector<std::pair<int, int>> clear;
      // The scene gives these cells as (column, row) pairs in a Vec2.
      for (Vec2 c : item->keepClear) clear.emplace_back(static_cast<int>(c.x), static_cast<int>(c.y));
      const std::string source = item->unitLevel->Name();
      units_.push_back(editor::ReadUnit(source, LevelSets::SceneDataText("levels", source), paletteText, item->unitParts,
                                        clear, item->shiftMin, item->shiftMax, item->label));
      // Reached only when ReadUnit did not throw, so `unitItems_[k]` is the palette index of
      // `units_[k]`. A hazard that fails is logged and leaves the others as they are.
      unitItems_.push_back(static_cast<int>(i));
    } catch (const std::exception& e) {
      Log("Level editor: the hazard \"" + item->label + "\" cannot be placed (" + e.what() + ")");
    }
  }
  // A remembered index beyond the groups passes null, which hides them all.
  ShowGroup(TheSession().group < static_cast<int>(paletteGroups.size()) ? paletteGroups[TheSession().group].Get() : nullptr);
  Refresh();
}

void LevelEditor::OnDestroy() {
  // The worker keeps its own pointer to the trial, so the editor can go at once and the run ends
  // by itself.
  if (trial_) trial_->stop = true;
  // A duplicate destroyed by OnCreate also comes through here and must not clear the real editor's
  // Instance.
  if (Instance.Get() == this) Instance = nullptr;
}

void LevelEditor::OnQuit() {
  // The engine waits for its workers as it quits: the trial's run stops at once.
  if (trial_) trial_->stop = true;
}

void LevelEditor::OnFrame() {
  Keys();
  PollTrial();
}

// ---- The model and the picture --------------------------------------------------------------

namespace {
// Needs a set with at least one level, which is why RemoveLevel refuses the last. The reference
// ends with the next change to the list of levels.
editor::Level& Current(LevelEditor::Session& s) {
  s.current = std::clamp(s.current, 0, static_cast<int>(s.set.levels.size()) - 1);
  return s.set.levels[s.current];
}
}  // namespace

// The way edits are made: keep the state before, apply, redraw. An edit that may be refused has to
// be checked before the call, or the refusal would leave an undo step.
void LevelEditor::Change(const std::function<void()>& edit, const std::string& typing) {
  Session& s = TheSession();
  // Typing "12" into one brick's hits calls this twice with the same `typing`, and only the first
  // call keeps a step.
  if (typing.empty() || typing != s.typing) {
    // Copied, not moved: `edit` often holds references into `s.set`, which must stay valid.
    s.undo.push_back({s.set, s.current});
    if (s.undo.size() > kMostUndo) s.undo.erase(s.undo.begin());
  }
  s.typing = typing;
  s.redo.clear();
  edit();
  Refresh();
}

namespace {
// Goes back (or forth) one step: the step taken from `from`, what it leaves pushed on `to`.
bool StepTo(LevelEditor::Session& s, std::vector<LevelEditor::Session::Step>& from,
            std::vector<LevelEditor::Session::Step>& to) {
  // Cleared so that letters typed after an undo start a step of their own, even in the same field.
  s.typing.clear();
  if (from.empty()) return false;
  // What is left behind goes on the other stack, so undo and redo mirror each other.
  to.push_back({s.set, s.current});
  s.set = from.back().set;
  s.current = from.back().current;
  from.pop_back();
  // The selection is no part of a step, and its cell may hold something else now.
  s.selected = -1;
  return true;
}
}  // namespace

void LevelEditor::Undo() {
  Session& s = TheSession();
  if (!StepTo(s, s.undo, s.redo)) return SetStatus("Nothing to undo");
  Refresh();
}

void LevelEditor::Redo() {
  Session& s = TheSession();
  if (!StepTo(s, s.redo, s.undo)) return SetStatus("Nothing to redo");
  Refresh();
}

// Counts the cells kept clear as well as the parts: a tap on either selects the hazard, and no
// brick may be dragged onto them.
bool LevelEditor::InUnit(int cell) const {
  const editor::Level& l = Current(TheSession());
  if (l.unit < 0 || l.unit >= static_cast<int>(units_.size())) return false;
  const editor::Unit& u = units_[l.unit];
  for (int c : u.PartCells(l.shift))
    if (c == cell) return true;
  for (int c : u.ClearCells(l.shift))
    if (c == cell) return true;
  return false;
}

int LevelEditor::PickedIndex() const { return TheSession().picked; }

// A cell to drag the hazard by from the keyboard. Keys adds 1 or -1 to it, and from cell 4 that
// would give cell 5, column 0 of the next row, which Drag would read as four columns to the left.
int LevelEditor::UnitCell() const {
  const editor::Level& l = Current(TheSession());
  if (l.unit < 0 || l.unit >= static_cast<int>(units_.size())) return -1;
  std::vector<int> cells = units_[l.unit].PartCells(l.shift);
  if (cells.empty()) cells = units_[l.unit].ClearCells(l.shift);
  // A cell of the middle columns, so that a step either way stays on the grid.
  for (int c : cells)
    if (c % editor::kColumns > 0 && c % editor::kColumns < editor::kColumns - 1) return c;
  return cells.empty() ? -1 : cells.front();
}

std::string LevelEditor::SetText() const { return editor::WriteSet(TheSession().set, units_); }

std::string LevelEditor::StatusText() const { return status_; }

std::vector<int> LevelEditor::FaultyCells() const { return faulty_; }

void LevelEditor::SetStatus(const std::string& text) {
  // Kept beside the label, so StatusText answers even in a scene without one.
  status_ = text;
  if (status) status->SetText(text);
}

void LevelEditor::Refresh() {
  Session& s = TheSession();
  editor::Level& l = Current(s);
  if (levelLabel)
    levelLabel->SetText("Level " + std::to_string(s.current + 1) + "/" + std::to_string(s.set.levels.size()) + " \u00b7 " +
                        l.name);
  if (pickedLabel) {
    int p = s.picked;
    pickedLabel->SetText(p >= 0 && p < static_cast<int>(palette_.size()) && palette_[p] ? palette_[p]->label : "");
  }
  // Check comes before Rebuild, which draws the fault marks from what Check found. Check also sets
  // the status line, so a caller with a message of its own must set it after Refresh.
  Check();
  Rebuild();
}

// What the loader says of the level being edited, shown where it lies.
void LevelEditor::Check() {
  Session& s = TheSession();
  const editor::Level& l = Current(s);
  faulty_.clear();
  unitFaulty_ = false;
  // A level with nothing on it yet is not at fault: it is to be made. Saving it says why it cannot be.
  if (l.unit < 0 && std::all_of(l.cells.begin(), l.cells.end(), [](const json& c) { return c.is_null(); }))
    return SetStatus("Pick a brick below and tap a cell: a level needs a brick a ball can break");
  // Kept for `cellsOfKey`, which leads from a legend character back to its cells.
  editor::Written w = editor::WriteLevel(l, units_);
  // A set of this level alone, so that faults of other levels do not show here.
  editor::Set one{s.set.name, s.set.author, s.set.version, {l}};
  std::string file = std::string(LevelSetNames::kFolder) + "/" + LevelSets::StemOf(s.set.name) + LevelSetNames::kSuffix;
  try {
    // WriteSet writes the same level with the same units, so its characters are those recorded in
    // `w`.
    LevelSets::Parse(editor::WriteSet(one, units_), file);
    SetStatus(s.selected >= 0 && !l.cells[s.selected].is_null() ? "Selected: " + editor::KindName(editor::TemplateOf(l.cells[s.selected]))
                                                                : std::string());
    return;
  } catch (const LevelSetError& e) {
    SetStatus(e.what());
    const std::string msg = e.what();
    // A brick of the legend: every cell of that character.
    if (size_t at = msg.find("legend \""); at != std::string::npos) {
      // The text searched for is 8 characters long, so the key is the one right after it: in
      // `legend "C"` it is C.
      std::string key = msg.substr(at + 8, 1);
      if (auto it = w.cellsOfKey.find(key); it != w.cellsOfKey.end()) faulty_ = it->second;
    }
    // An object of the level: a part of the hazard, or a brick by its name.
    const std::string& path = e.ObjectPath();
    // Tried only when the legend led to no cell. In "Level 1/BrickSteel/..." the part is
    // "BrickSteel".
    if (faulty_.empty() && path.size() > l.name.size() + 1 && path.starts_with(l.name + "/")) {
      std::string part = path.substr(l.name.size() + 1);
      part = part.substr(0, part.find('/'));
      if (l.unit >= 0 && l.unit < static_cast<int>(units_.size()))
        for (const json& k : units_[l.unit].children)
          if (k.value("name", "") == part) unitFaulty_ = true;
      // A hazard's object of that name goes first; bricks are searched only when there is none.
      if (!unitFaulty_)
        for (int c = 0; c < editor::kCells; ++c) {
          const json& entry = l.cells[c];
          if (entry.is_null()) continue;
          // A brick goes by its own name if it has one, otherwise by its template's, so several
          // cells may be marked.
          std::string name = entry.value("name", editor::TemplateOf(entry));
          if (name == part) faulty_.push_back(c);
        }
    }
  }
}

// Throws the whole picture away and spawns it again from the model, so nothing shown can lag
// behind an edit.
void LevelEditor::Rebuild() {
  for (Ref<SceneObject>& o : shown_)
    if (o) Destroy(o.Get());
  shown_.clear();
  Session& s = TheSession();
  const editor::Level& l = Current(s);
  auto mark = [&](const Ref<SceneObject>& tmpl, int cell) {
    // Callers need not check: a mark the scene does not set, or a cell of -1, draws nothing.
    if (!tmpl || cell < 0) return;
    Vec2 at = editor::CellCentre(cell % editor::kColumns, cell / editor::kColumns);
    shown_.push_back(&Spawn(*tmpl, at, 0));
  };
  auto brick = [&](const json& entry, int cell) {
    SceneObject* tmpl = FindTemplate(editor::TemplateOf(entry));
    Vec2 at = editor::CellCentre(cell % editor::kColumns, cell / editor::kColumns);
    // A brick whose template is unknown still shows, as an error mark on its cell.
    SceneObject& b = tmpl ? Spawn(*tmpl, at, 0) : Spawn(*errorMark, at, 0);
    Color c;
    if (entry.contains("fields") && entry["fields"].contains("SpriteView") &&
        entry["fields"]["SpriteView"].contains("color") && ColourOf(entry["fields"]["SpriteView"]["color"], c))
      if (SpriteView* v = b.Get<SpriteView>()) v->SetColor(c);
    shown_.push_back(&b);
  };
  // Empty cells get a mark to tap, except those the hazard takes or keeps clear.
  for (int c = 0; c < editor::kCells; ++c) {
    if (!l.cells[c].is_null())
      brick(l.cells[c], c);
    else if (!InUnit(c))
      mark(cellMark, c);
  }
  if (l.unit >= 0 && l.unit < static_cast<int>(units_.size())) {
    const editor::Unit& u = units_[l.unit];
    // The hazard's objects as its game level holds them, moved by whole columns.
    SceneObject* source = palette_[unitItems_[l.unit]] ? palette_[unitItems_[l.unit]]->unitLevel.Get() : nullptr;
    // Its own objects come first among the level's children, before the bricks of its grid.
    if (source)
      for (int i = 0; i < std::min(source->ChildCount(), static_cast<int>(u.children.size())); ++i) {
        SceneObject* child = source->Child(i);
        // The bricks under this child are the source level's; the edited level's are drawn from
        // its cells.
        if (child->Name() == u.bricksUnder) continue;  // it holds the game level's own bricks
        Vec2 p = child->transform.Position();
        // Only x moves, by whole columns; height and turn stay those of the source level.
        shown_.push_back(&Spawn(*child, Vec2{p.x + static_cast<float>(l.shift * editor::kStepX), p.y},
                                child->transform.Rotation()));
      }
    std::vector<int> parts = u.PartCells(l.shift);
    // PartCells keeps the order of `parts`, so one index serves for both the entry and its cell.
    for (size_t i = 0; i < parts.size(); ++i) brick(u.parts[i].second, parts[i]);
    // A hazard without grid parts is marked on the cells it keeps clear instead. A fault wins over
    // the selection.
    if (unitFaulty_ || s.selected == kUnitSelected)
      for (int c : parts.empty() ? u.ClearCells(l.shift) : parts) mark(unitFaulty_ ? errorMark : selectMark, c);
  }
  for (int c : faulty_) mark(errorMark, c);
  if (s.selected >= 0) mark(selectMark, s.selected);
  // Spawned last, because the next line takes the last object shown as the cursor that Hover
  // moves.
  mark(cursorMark, s.cursor);
  cursor_ = shown_.empty() ? Ref<SceneObject>() : shown_.back();
  // The item placed by a tap stands out in the palette.
  for (size_t i = 0; i < palette_.size(); ++i)
    if (palette_[i])
      if (Panel* p = palette_[i]->Get<Panel>()) p->color = static_cast<int>(i) == s.picked ? pickedColor : itemColor;
}

// ---- Placing, moving, deleting ----------------------------------------------------------------

void LevelEditor::Pick(PaletteItem& item) {
  Session& s = TheSession();
  for (size_t i = 0; i < palette_.size(); ++i)
    if (palette_[i].Get() == &item) s.picked = static_cast<int>(i);
  Refresh();
  // Set after Refresh, whose check would otherwise write over it.
  SetStatus("Picked: " + item.label + " \u00b7 tap a cell to place it");
}

// Null hides each group and leaves the remembered one as it was.
void LevelEditor::ShowGroup(SceneObject* group) {
  for (size_t i = 0; i < paletteGroups.size(); ++i) {
    if (!paletteGroups[i]) continue;
    paletteGroups[i]->SetActive(paletteGroups[i].Get() == group);
    if (paletteGroups[i].Get() == group) TheSession().group = static_cast<int>(i);
  }
}

void LevelEditor::Hover(int cell) {
  if (cell < 0) return;
  TheSession().cursor = cell;
  // Moves the one mark instead of rebuilding, since this runs for each step of a drag.
  if (cursor_) cursor_->transform.SetPosition(editor::CellCentre(cell % editor::kColumns, cell / editor::kColumns));
}

// What a tap does depends on the cell, asked in this order: the hazard's is selected, a brick is
// selected or opened, and an empty one takes the picked item.
void LevelEditor::Tap(int cell) {
  if (cell < 0 || cell >= editor::kCells) return;
  Session& s = TheSession();
  s.cursor = cell;
  editor::Level& l = Current(s);
  if (InUnit(cell)) {
    s.selected = kUnitSelected;
    Refresh();
    SetStatus("Selected: " + units_[l.unit].label + " \u00b7 drag it, or Delete");
    return;
  }
  if (!l.cells[cell].is_null()) {
    // A second tap on the selected brick opens its card.
    if (s.selected == cell) {
      OpenBrick();
      return;
    }
    s.selected = cell;
    Refresh();
    return;
  }
  PaletteItem* item = s.picked >= 0 && s.picked < static_cast<int>(palette_.size()) ? palette_[s.picked].Get() : nullptr;
  if (!item) {
    s.selected = -1;
    Refresh();
    SetStatus("Pick a brick or a hazard below, then tap a cell");
    return;
  }
  if (item->unitLevel) {
    // The hazard goes where its first object's column is the tapped one, as near as it may.
    auto u = std::find(unitItems_.begin(), unitItems_.end(), s.picked);
    // The item has no entry when OnBegin could not read its hazard, and OnBegin logged the reason.
    if (u == unitItems_.end()) return SetStatus(item->label + " cannot be placed: see the log");
    int index = static_cast<int>(u - unitItems_.begin());
    const editor::Unit& unit = units_[index];
    // The column of the hazard's first object at shift 0. At x = 0 it is 2, so a tap in column 4
    // asks for shift 2, which is then held to the unit's range.
    int anchor = static_cast<int>(std::lround((unit.children[0]["position"][0].get<double>() - editor::kOriginX) / editor::kStepX));
    int shift = std::clamp(cell % editor::kColumns - anchor, unit.shiftMin, unit.shiftMax);
    // Both checks come before Change, so a refused placing leaves neither a trace in the level nor
    // an undo step.
    for (int c : unit.PartCells(shift))
      if (!l.cells[c].is_null()) return SetStatus(unit.label + " needs the cells its parts take: clear them first");
    for (int c : unit.ClearCells(shift))
      if (!l.cells[c].is_null()) return SetStatus(unit.label + " needs its way clear of bricks: clear the cells first");
    Change([&] {
      // A level has room for one hazard, so this replaces the one it had.
      l.unit = index;
      l.shift = shift;
      s.selected = kUnitSelected;
    });
    return;
  }
  if (!item->brick) return;
  json entry = {{"template", item->brick->Name()}};
  // An alpha of 0 says that the item sets no colour. Likewise a maxDamage of 0 and negative points
  // leave the template's values in force.
  if (item->color.a > 0) SetField(entry, "SpriteView", "color", Hex(item->color));
  if (item->maxDamage > 0) SetField(entry, "BrickProperties", "maxDamage", item->maxDamage);
  if (item->points >= 0) SetField(entry, "BrickProperties", "points", item->points);
  for (const std::string& f : item->flags) SetField(entry, "BrickProperties", f, true);
  Change([&] {
    l.cells[cell] = entry;
    s.selected = cell;
  });
}

void LevelEditor::Drag(int from, int to) {
  Session& s = TheSession();
  editor::Level& l = Current(s);
  if (from < 0 || to < 0 || from == to) return;
  s.cursor = to;
  if (InUnit(from) && l.unit >= 0) {
    const editor::Unit& u = units_[l.unit];
    // Only the columns count: from column 1 to column 3 adds 2 to the shift, whatever the rows.
    int shift = l.shift + (to % editor::kColumns - from % editor::kColumns);
    // A drag too far is refused, whereas a tap takes the nearest shift allowed.
    if (shift < u.shiftMin || shift > u.shiftMax) return SetStatus(u.label + " goes no further that way");
    // Only the level's own bricks are in the way. The hazard's parts are not in `cells`, so it may
    // move onto cells it already takes.
    for (int c : u.PartCells(shift))
      if (!l.cells[c].is_null()) return SetStatus(u.label + " needs the cells its parts take: clear them first");
    for (int c : u.ClearCells(shift))
      if (!l.cells[c].is_null()) return SetStatus(u.label + " needs its way clear of bricks: clear the cells first");
    Change([&] {
      l.shift = shift;
      s.selected = kUnitSelected;
    });
    return;
  }
  if (l.cells[from].is_null()) return;
  if (!l.cells[to].is_null() || InUnit(to)) return SetStatus("That cell is taken");
  Change([&] {
    l.cells[to] = std::move(l.cells[from]);
    // Null is what marks a cell as empty.
    l.cells[from] = nullptr;
    s.selected = to;
  });
}

void LevelEditor::Delete() {
  Session& s = TheSession();
  editor::Level& l = Current(s);
  // The shift goes back to 0 with the hazard, so the level equals one that never had it.
  if (s.selected == kUnitSelected && l.unit >= 0) {
    Change([&] {
      l.unit = -1;
      l.shift = 0;
      s.selected = -1;
    });
  } else if (s.selected >= 0 && !l.cells[s.selected].is_null()) {
    Change([&] {
      l.cells[s.selected] = nullptr;
      s.selected = -1;
    });
  } else {
    SetStatus("Select a brick or a hazard to delete it");
  }
}

// ---- The brick card -----------------------------------------------------------------------------

void LevelEditor::OpenBrick() {
  Session& s = TheSession();
  // The hazard's selection is negative too, so it is turned away here along with no selection.
  if (s.selected < 0 || Current(s).cells[s.selected].is_null())
    return SetStatus("Select a brick first (a hazard's own bricks come with it)");
  if (brickCard) brickCard->SetActive(true);
  ShowBrickCard();
}

void LevelEditor::CloseBrick() {
  if (brickCard) brickCard->SetActive(false);
}

void LevelEditor::ShowBrickCard() {
  Session& s = TheSession();
  if (s.selected < 0) return;
  const json& entry = Current(s).cells[s.selected];
  if (entry.is_null()) return;
  BrickProperties* b = BrickOfTemplate(editor::TemplateOf(entry));
  if (brickTitle) brickTitle->SetText(editor::KindName(editor::TemplateOf(entry)));
  // The brick's own numbers are shown where it has them, otherwise the template's; without a
  // template the card shows 1 and 0.
  json h = FieldOf(entry, "maxDamage"), p = FieldOf(entry, "points");
  if (hits) hits->SetText(h.is_number() ? std::to_string(h.get<long long>()) : std::to_string(b ? b->maxDamage : 1));
  if (points) points->SetText(p.is_number() ? std::to_string(p.get<long long>()) : std::to_string(b ? b->points : 0));
  if (brickCard)
    for (EditorFlag* f : brickCard->FindAllInDescendants<EditorFlag>(true))
      if (Toggle* t = f->Get<Toggle>()) t->SetIsOn(FlagOf(entry, f->flag));
}

namespace {
// A number typed in a card: digits only, and no more than fit (the loader says what is too many).
json Typed(const std::string& text) {
  // Nine digits stay within an int. An empty field or "-3" gives null, which SetNumber takes as
  // nothing typed yet.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return nullptr;
  return std::stoll(text);
}
}  // namespace

void LevelEditor::SetNumber(const char* field, TextInput* input) {
  Session& s = TheSession();
  if (s.selected < 0 || !input || Current(s).cells[s.selected].is_null()) return;
  json v = Typed(input->text);
  // The field may be half typed or cleared; the brick keeps its last number meanwhile.
  if (v.is_null()) return;
  json& entry = Current(s).cells[s.selected];
  // The template's own value needs no word in the level.
  if (BrickProperties* b = BrickOfTemplate(editor::TemplateOf(entry)))
    if (v.get<long long>() == (std::string(field) == "points" ? b->points : b->maxDamage)) v = nullptr;
  // Typing the template's own number into an unchanged brick compares null with null and stops
  // here, without an undo step.
  if (FieldOf(entry, field) == v) return;
  // The place typed into names the field, the cell and the level, so digits typed elsewhere start
  // a new step to undo.
  Change([&] { SetField(entry, "BrickProperties", field, v); },
         std::string(field) + " of cell " + std::to_string(s.selected) + " of level " + std::to_string(s.current));
}

void LevelEditor::HitsChanged() { SetNumber("maxDamage", hits.Get()); }

void LevelEditor::PointsChanged() { SetNumber("points", points.Get()); }

void LevelEditor::SetFlag(const std::string& flag, bool on) {
  Session& s = TheSession();
  if (s.selected < 0 || Current(s).cells[s.selected].is_null()) return;
  json& entry = Current(s).cells[s.selected];
  if (FlagOf(entry, flag) == on) return;
  Change([&] {
    SetField(entry, "BrickProperties", flag, on);
    // The template's own value needs no word in the level.
    json plain = entry;
    // Takes the field out of a copy to see what the template alone gives; if that is the wanted
    // value, the shorter entry is kept.
    SetField(plain, "BrickProperties", flag, nullptr);
    if (FlagOf(plain, flag) == on) entry = plain;
  });
}

void LevelEditor::SetColour(Color colour) {
  Session& s = TheSession();
  if (s.selected < 0 || Current(s).cells[s.selected].is_null()) return;
  // Each colour picked is a step of its own to undo.
  Change([&] { SetField(Current(s).cells[s.selected], "SpriteView", "color", Hex(colour)); });
}

// ---- Levels and names -----------------------------------------------------------------------------

void LevelEditor::PrevLevel() {
  Session& s = TheSession();
  // Moving between levels is no edit, so it goes around Change and adds no undo step.
  if (s.current > 0) --s.current;
  // The selection is a cell number and would point at another brick in the next level.
  s.selected = -1;
  Refresh();
}

void LevelEditor::NextLevel() {
  Session& s = TheSession();
  if (s.current + 1 < static_cast<int>(s.set.levels.size())) ++s.current;
  s.selected = -1;
  Refresh();
}

void LevelEditor::AddLevel() {
  Session& s = TheSession();
  if (s.set.levels.size() >= LevelSets::kMaxLevels) return SetStatus("A set holds at most 200 levels");
  Change([&] {
    // A name no other level has.
    int n = static_cast<int>(s.set.levels.size()) + 1;
    // The search starts at the new count: with "Level 1", "Level 2" and "Level 4" it tries 4,
    // finds it taken and settles on 5. Names have to differ because a set file finds its levels by
    // them.
    auto taken = [&](const std::string& name) {
      return std::any_of(s.set.levels.begin(), s.set.levels.end(), [&](const editor::Level& l) { return l.name == name; });
    };
    while (taken("Level " + std::to_string(n))) ++n;
    // The new level goes right after the one shown, and the next line moves on to it.
    s.set.levels.insert(s.set.levels.begin() + s.current + 1, NewLevel(n));
    ++s.current;
    s.selected = -1;
  });
}

void LevelEditor::RemoveLevel() {
  Session& s = TheSession();
  if (s.set.levels.size() <= 1) return SetStatus("A set keeps at least one level");
  Change([&] {
    // Removing the last in the list leaves `current` one past the end, which Current puts right in
    // the Refresh that follows.
    s.set.levels.erase(s.set.levels.begin() + s.current);
    s.selected = -1;
  });
  // The card still shows the removed level's name and time setting.
  CloseNames();
}

void LevelEditor::OpenNames() {
  Session& s = TheSession();
  if (namesCard) namesCard->SetActive(true);
  if (setName) setName->SetText(s.set.name);
  if (author) author->SetText(s.set.author);
  if (levelName) levelName->SetText(Current(s).name);
  if (timed) timed->SetIsOn(Current(s).timed);
  // Brings the note up to date; with the fields just filled from the set, no change is recorded.
  NamesChanged();
}

void LevelEditor::CloseNames() {
  if (namesCard) namesCard->SetActive(false);
}

void LevelEditor::NamesChanged() {
  Session& s = TheSession();
  editor::Set& set = s.set;
  editor::Level& l = Current(s);
  // A field the scene does not have counts as unchanged.
  std::string newSet = setName ? setName->text : set.name;
  std::string newAuthor = author ? author->text : set.author;
  std::string newLevel = levelName ? levelName->text : l.name;
  bool newTimed = timed ? timed->isOn : l.timed;
  // What the names card itself refuses before the loader is asked: a name as the set reads it.
  std::string note;
  // One note at a time, the set's name before the level's. It only informs: the names below go
  // into the set all the same.
  if (std::string why = LevelSets::NameProblem(newSet); !why.empty()) note = "Set name " + why;
  else if (std::string why2 = LevelSets::NameProblem(newLevel); !why2.empty()) note = "Level name " + why2;
  else if (LevelSets::StemOf(newSet) == LevelSets::StemOf(LevelSetNames::kShipped)) note = "That is the name of the game's own set";
  if (namesNote) namesNote->SetText(note);
  if (newSet == set.name && newAuthor == set.author && newLevel == l.name && newTimed == l.timed) return;
  // Letters typed in the three name fields in a row are one step to undo, while switching the
  // timer is a step of its own.
  Change(
      [&] {
        set.name = newSet;
        set.author = newAuthor;
        l.name = newLevel;
        l.timed = newTimed;
      },
      newTimed == l.timed ? "names" : "");
}

// ---- Saving and opening -------------------------------------------------------------------------------

void LevelEditor::Save() {
  Session& s = TheSession();
  editor::Set& set = s.set;
  std::string stem = LevelSets::StemOf(set.name);
  // A set saved again goes out with a higher version than the one kept, so that a copy of it
  // someone received is replaced by this one.
  int keptVersion = 0;
  // The kept version counts only when the set goes back under the name it was opened from.
  if (!s.opened.empty() && s.opened == stem) {
    try {
      keptVersion = LevelSetLibrary::ReadKept(stem).Version();
    } catch (const LevelSetError&) {
    }
  }
  editor::Set out = set;
  // A set at version 1 over a kept version 3 goes out as 4; one not kept before keeps its own
  // number, from 1 up.
  out.version = std::max(set.version, keptVersion + 1);
  std::string text = editor::WriteSet(out, units_);
  std::string file = LevelSetLibrary::FileOf(stem);
  LevelSet parsed;
  try {
    parsed = LevelSets::Parse(text, file);
  } catch (const LevelSetError& e) {
    // Which level: the editor shows it, with its fault where it lies.
    if (e.Level() >= 0 && e.Level() < static_cast<int>(set.levels.size())) s.current = e.Level();
    Refresh();
    SetStatus(std::string("Not saved: ") + e.what());
    return;
  }
  std::string line;
  if (!LevelSetLibrary::Keep(parsed, s.opened, line)) return SetStatus("Not saved: " + line);
  // Version and stem are taken over only after the set was kept, so a failed save leaves both as
  // they were.
  set.version = out.version;
  s.opened = stem;
  SetStatus(line);
}

void LevelEditor::OpenSets() {
  if (openCard) openCard->SetActive(true);
  if (!setRows || !setRowTemplate) return;
  // From the last to the first, so the indexes still to come stay right if a row leaves the list
  // at once.
  for (int i = setRows->ChildCount() - 1; i >= 0; --i) {
    SceneObject* row = setRows->Child(i);
    row->SetActive(false);
    Destroy(row);
  }
  int listed = 0;
  for (const LevelSetLibrary::Entry& e : LevelSetLibrary::List()) {
    if (e.stem.empty()) continue;  // the game's own set is not the editor's to change
    ++listed;
    SceneObject& row = Spawn(*setRowTemplate, &setRows->transform);
    if (auto* r = row.Get<EditorSetRow>()) r->stem = e.stem;
    if (SceneObject* n = row.FindChild(ChildNames::kRowName))
      if (auto* l = n->Get<Label>()) l->SetText(e.name);
    if (SceneObject* d = row.FindChild(ChildNames::kRowDetail))
      if (auto* l = d->Get<Label>())
        l->SetText(e.error.empty() ? LevelSetLibrary::LevelCount(e.set) + " \u00b7 version " + std::to_string(e.set.Version())
                                   : e.error);
  }
  if (setsEmpty) setsEmpty->SetActive(listed == 0);
  // Laid out after the last row is in.
  if (auto* layout = setRows->Get<ListLayout>()) layout->Arrange();
}

void LevelEditor::CloseSets() {
  if (openCard) openCard->SetActive(false);
}

void LevelEditor::OpenSet(const std::string& stem) {
  Session& s = TheSession();
  std::string text, error;
  editor::Set set;
  try {
    // Reading and converting both finish before the session is touched, so a set that fails leaves
    // the present work in place.
    text = LevelSetLibrary::ReadKept(stem).Text();
  } catch (const LevelSetError& e) {
    CloseSets();
    return SetStatus(std::string("Cannot open: ") + e.what());
  }
  // The editor shows less than the game can play, so a set the library reads may still be refused
  // here, with the reason.
  if (!editor::ReadSet(text, units_, paletteText_, set, error)) {
    CloseSets();
    return SetStatus("Cannot open " + LevelSetLibrary::FileOf(stem) + " in the editor: " + error);
  }
  // Opening goes through Change, so the set it replaces can be had back with Undo.
  Change([&] {
    s.set = std::move(set);
    s.current = 0;
    s.opened = stem;
    s.selected = -1;
  });
  CloseSets();
  SetStatus("Opened " + LevelSetLibrary::FileOf(stem));
}

void LevelEditor::NewSet() {
  Session& s = TheSession();
  Change([&] {
    s.set = editor::Set{"My Levels", "", 1, {NewLevel(1)}};
    s.current = 0;
    // A new set belongs to no kept file until it is saved.
    s.opened.clear();
    s.selected = -1;
  });
  CloseSets();
}

// ---- Playing it -----------------------------------------------------------------------------------------

namespace {
// The level being edited as a set of its own.
std::string OneLevelSet(const LevelEditor::Session& s, const editor::Level& level, const std::vector<editor::Unit>& units) {
  editor::Set one{s.set.name, s.set.author, s.set.version, {level}};
  // A set name that is still unfit must not keep a level from being played, so "Draft" stands in
  // for it. The level's own name is left to the loader.
  if (!LevelSets::NameProblem(one.name).empty()) one.name = "Draft";
  return editor::WriteSet(one, units);
}
}  // namespace

void LevelEditor::Play() {
  Session& s = TheSession();
  const editor::Level& l = Current(s);
  LevelSet set;
  try {
    // Parsed before anything changes: a level the loader refuses leaves the editor as it was.
    set = LevelSets::Parse(OneLevelSet(s, l, units_), "the level \"" + l.name + "\"");
  } catch (const LevelSetError& e) {
    return SetStatus(std::string("Cannot play it: ") + e.what());
  }
  // Must be read before the call to Play below, which puts the tried level in its place; OnCreate
  // gives it back.
  s.before = LevelSets::InPlay();
  s.trying = true;
  // Tried, not played for keeps: no records, and leaving the game comes back here.
  LevelSets::Play(SetInPlay{set, false, kEditorScene, true});
  // OnCreate stopped the time for editing, and the game scene needs it running.
  Time::SetScale(1);
  LoadScene(kGameScene);
}

void LevelEditor::Back() {
  // Stops the trial but does not save; the work stays in the session.
  if (trial_) trial_->stop = true;
  Time::SetScale(1);
  LoadScene(kMenuScene);
}

void LevelEditor::Try() {
  Session& s = TheSession();
  const editor::Level& l = Current(s);
  std::string text = OneLevelSet(s, l, units_);
  try {
    // Asked only whether it throws; the worker gets the text itself.
    LevelSets::Parse(text, "the level \"" + l.name + "\"");
  } catch (const LevelSetError& e) {
    return SetStatus(std::string("Cannot try it: ") + e.what());
  }
  // An earlier trial is told to stop and let go of; its worker ends on its own pointer.
  if (trial_) trial_->stop = true;
  auto trial = std::make_shared<Trial>();
  trial->total = std::max(1, trialRuns);
  // A hazard counts here only when it sets Level fields; one without them is treated like a plain
  // level.
  trial->hazard = l.unit >= 0 && l.unit < static_cast<int>(units_.size()) && !units_[l.unit].levelFlags.empty();
  trial->level = l.name;
  trial_ = trial;
  // Minutes into frames at 60 a second: 2 minutes are 7200.
  const int64_t frames = static_cast<int64_t>(std::lround(trialMinutes * 60 * 60));
  // The runs go on a worker of the engine's: the frames of the editor go on meanwhile.
  RunOnWorker([trial, text, frames] {
    // Seeds run from 1 on, so trying a level again uses the same ones.
    for (int seed = 1; seed <= trial->total && !trial->stop; ++seed) {
      // Played without holding the mutex, so PollTrial does not wait on a run; the lock is taken
      // only to hand the result over.
      BuiltInPlayerRun run = PlayWithBuiltInPlayer(text, static_cast<uint64_t>(seed), frames, trial->stop);
      std::lock_guard lock(trial->mutex);
      trial->runs.push_back(std::move(run));
    }
    std::lock_guard lock(trial->mutex);
    // Set after a stop as well, since PollTrial waits for it before dropping the trial.
    trial->finished = true;
  });
  if (verdictCard) verdictCard->SetActive(true);
  if (verdictFlag) verdictFlag->SetText("");
  if (verdictText) verdictText->SetText("The built-in player is playing \"" + l.name + "\"\u2026");
}

void LevelEditor::CloseVerdict() {
  // `trial_` is kept until the worker has finished; PollTrial then drops it without a verdict.
  if (trial_) trial_->stop = true;
  if (verdictCard) verdictCard->SetActive(false);
}

void LevelEditor::PollTrial() {
  if (!trial_) return;
  std::vector<BuiltInPlayerRun> runs;
  bool finished;
  {
    std::lock_guard lock(trial_->mutex);
    // Copied under the lock, so that the worker can go on while the summary and the labels are
    // made.
    runs = trial_->runs;
    finished = trial_->finished;
  }
  // A trial stopped by the player ends quietly, with no flag and no log line.
  if (trial_->stop && finished) {
    trial_.reset();
    return;
  }
  // Summarised from the runs so far, so the card fills up while the rest are played.
  editor::Verdict v = editor::Summarise(runs, trial_->hazard, trialMinutes);
  if (verdictText)
    verdictText->SetText(finished ? v.text
                                  : "The built-in player is playing \"" + trial_->level + "\": run " +
                                        std::to_string(runs.size() + 1) + " of " + std::to_string(trial_->total) +
                                        "\u2026\n" + v.text);
  if (!finished) return;
  if (verdictFlag) verdictFlag->SetText(v.flag);
  Log("Level editor: the built-in player on \"" + trial_->level + "\": " + v.line);
  trial_.reset();
}

// ---- Keys ---------------------------------------------------------------------------------------------------

void LevelEditor::Keys() {
  // A card or a text field has the keys while it is up.
  if (Ui::KeysTaken() || Ui::FocusedInput()) return;
  Session& s = TheSession();
  const bool ctrl = Input::KeyHeld("leftCtrl") || Input::KeyHeld("rightCtrl");
  const bool shift = Input::KeyHeld("leftShift") || Input::KeyHeld("rightShift");
  int col = s.cursor % editor::kColumns, row = s.cursor / editor::kColumns;
  int dc = 0, dr = 0;
  // The keys are read one by one, so two axes may move together; of two opposite keys, right and
  // down win.
  if (Input::KeyPressed("leftArrow")) dc = -1;
  if (Input::KeyPressed("rightArrow")) dc = 1;
  if (Input::KeyPressed("upArrow")) dr = -1;
  if (Input::KeyPressed("downArrow")) dr = 1;
  if (dc || dr) {
    // Held at the edges: the cursor does not wrap round.
    int to = editor::CellIndex(std::clamp(col + dc, 0, editor::kColumns - 1), std::clamp(row + dr, 0, editor::kRows - 1));
    // Shift carries the selection along: a brick a cell, a hazard a column.
    if (shift && s.selected >= 0) {
      // At an edge the target is the brick's own cell, and Drag does nothing.
      Drag(s.selected, editor::CellIndex(std::clamp(s.selected % editor::kColumns + dc, 0, editor::kColumns - 1),
                                         std::clamp(s.selected / editor::kColumns + dr, 0, editor::kRows - 1)));
    } else if (shift && s.selected == kUnitSelected && dc) {
      int from = UnitCell();
      // Only sideways steps get here, as a hazard moves by columns.
      if (from >= 0) Drag(from, from + dc);
    } else {
      Hover(to);
    }
    // An arrow key uses up the frame, so other keys pressed in it are not read.
    return;
  }
  if (Input::KeyPressed("enter") || Input::KeyPressed("space")) return Tap(s.cursor);
  if (Input::KeyPressed("delete") || Input::KeyPressed("backspace")) return Delete();
  // The keys with Ctrl come before the plain letters, and each of them ends the handling.
  if (ctrl && Input::KeyPressed("z")) return shift ? Redo() : Undo();
  if (ctrl && Input::KeyPressed("y")) return Redo();
  if (ctrl && Input::KeyPressed("s")) return Save();
  if (Input::KeyPressed("f")) return OpenBrick();
  if (Input::KeyPressed("n")) return OpenNames();
  if (Input::KeyPressed("p")) return Play();
  if (Input::KeyPressed("t")) return Try();
  if (Input::KeyPressed("o")) return OpenSets();
  if (Input::KeyPressed("pageUp")) return PrevLevel();
  if (Input::KeyPressed("pageDown")) return NextLevel();
  // Through the palette: the brackets step its items, Tab its groups.
  int step = Input::KeyPressed("leftBracket") ? -1 : Input::KeyPressed("rightBracket") ? 1 : 0;
  if (step && !palette_.empty()) {
    int n = static_cast<int>(palette_.size());
    // Wraps at both ends: with 10 items, stepping back from 0 gives (0 - 1 + 10) % 10 = 9. With
    // nothing picked it starts at the first or the last.
    int p = s.picked < 0 ? (step > 0 ? 0 : n - 1) : (s.picked + step + n) % n;
    if (palette_[p]) {
      // The item's group comes up with it.
      for (Ref<SceneObject>& g : paletteGroups)
        if (g && palette[p] && palette[p]->ParentObject() && palette[p]->ParentObject()->ParentObject() == g.Get())
          ShowGroup(g.Get());
      // An item may be the group's direct child as well as its grandchild, so both depths are
      // looked at.
      for (Ref<SceneObject>& g : paletteGroups)
        if (g && palette[p] && palette[p]->ParentObject() == g.Get()) ShowGroup(g.Get());
      Pick(*palette_[p]);
    }
  }
}

}  // namespace br
