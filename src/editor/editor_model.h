// What the level editor edits, apart from the screen: a set of levels, each a grid of bricks (each
// brick its legend entry in the level format: a template and the fields it changes) and at most one
// hazard unit, placed whole. It writes a set file in the level format and reads back the files it
// wrote, so that what was saved opens again as it was.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/math.h"

namespace br::editor {

/// Members keep the order they are written in, as in the scene files ("type" first).
using json = nlohmann::ordered_json;

/// The levels' own grid: five bricks to a row, rows from the top of the field down (world units).
inline constexpr int kColumns = 5;
inline constexpr int kRows = 12;
inline constexpr int kCells = kColumns * kRows;
inline constexpr double kOriginX = -2.1, kOriginY = 3.55;
inline constexpr double kStepX = 1.05, kStepY = 0.45;

/// The centre of a cell in the world.
Vec2 CellCentre(int column, int row);
/// The cell of a world point, or -1 outside the grid.
int CellAt(Vec2 world);
inline int CellIndex(int column, int row) { return row * kColumns + column; }

/// A hazard the editor places whole: the parts of one of the game's own hazard levels (the crusher
/// with its cogs and cat, the fire with its sprinkler, the ocean with its raft, flag and cogs, a
/// spawner). It moves by whole columns.
struct Unit {
  /// The game's level it is made of ("Crusher01").
  std::string source;
  /// What the palette calls it.
  std::string label;
  /// The Level fields the hazard sets ({"isCrush": true}).
  json levelFlags = json::object();
  /// Components beside Level on the level root; references into the level start with kSelf.
  json rootComponents = json::array();
  /// Its objects as they lie in the field at shift 0 (the source level's place added in).
  json children = json::array();
  /// The child that holds the level's bricks (an ocean's placeholder brick); empty: the level.
  std::string bricksUnder;
  /// The grid cells it brings at shift 0, with their legend entries (the cogs, the sprinkler).
  std::vector<std::pair<int, json>> parts;
  /// Cells it needs empty at shift 0 (where the crusher comes down, where the cat sits).
  std::vector<int> keepClear;
  int shiftMin = 0, shiftMax = 0;

  /// Its cells (parts, then those kept clear) at a shift, or an empty list when the shift puts one
  /// off the grid.
  std::vector<int> PartCells(int shift) const;
  std::vector<int> ClearCells(int shift) const;
};

/// Marks a reference into the level itself ("Crusher01/Cat" is kept as kSelf + "/Cat").
inline constexpr const char* kSelf = "\x01";

/// Reads a unit out of the text of one of the game's levels: `partKeys` are the legend characters
/// of its own bricks; `palette` the text of a palette its grid names (empty when none); `keepClear`
/// cells as (column, row) at shift 0. Throws std::runtime_error when the level is not one.
Unit ReadUnit(const std::string& source, const std::string& levelText, const std::string& paletteText,
              const std::string& partKeys, const std::vector<std::pair<int, int>>& keepClear, int shiftMin,
              int shiftMax, std::string label);

/// One level.
struct Level {
  std::string name;
  bool timed = false;
  /// Seconds between two steps down of a timed level.
  int timer = 5;
  /// Each cell's brick: its legend entry ({"template": ..., "fields": {...}}), null where empty.
  std::array<json, kCells> cells;
  /// Index of its hazard among the editor's units; -1 for none.
  int unit = -1;
  int shift = 0;
  bool operator==(const Level&) const = default;
};

/// A set of levels, with what its header says.
struct Set {
  std::string name;
  std::string author;
  int version = 1;
  std::vector<Level> levels;
  bool operator==(const Set&) const = default;
};

/// What a written level's legend characters and objects stand for in the model.
struct Written {
  json level;
  /// The cells each legend character stands for (parts of a unit too).
  std::map<std::string, std::vector<int>> cellsOfKey;
};

/// The level in the level format.
Written WriteLevel(const Level& level, const std::vector<Unit>& units);
/// The set file: {"levelSet": {...}, "levels": [...]}, as the editor keeps it: laid out as the
/// scene files are, a value on one line where it fits.
std::string WriteSet(const Set& set, const std::vector<Unit>& units);
/// `j` laid out so.
std::string Layout(const json& j);
/// Reads a set file back into the model. False with `error` (one line) for a file whose levels
/// the editor cannot show: a grid off its own, a hazard it does not place, more rows or columns.
bool ReadSet(const std::string& text, const std::vector<Unit>& units, const std::string& paletteText, Set& out,
             std::string& error);

/// The brick template a cell's entry names.
std::string TemplateOf(const json& entry);
/// A brick template's name as a player reads it: "BrickSteel" is "Steel brick",
/// "BrickReleaseCrusher" "Release crusher brick", "Brick" "Brick".
std::string KindName(const std::string& templateName);

}  // namespace br::editor
