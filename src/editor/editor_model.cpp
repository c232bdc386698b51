/*
 * Turns levels in the JSON level format into an editable model and back. ReadUnit cuts a hazard
 * out of a level's text; WriteLevel lays it, moved by whole columns, into a level beside the
 * level's own bricks, and ReadSet finds it again by building the same objects and comparing them
 * exactly. For that reason writing and reading share ShiftedChildren, and places are rounded
 * before they are stored. A level keeps its hazard as an index into the vector of units, so it has
 * meaning only beside the vector it was built with. Helpers throw on bad input, and ReadSet turns
 * that into one line of text.
 */
#include "editor/editor_model.h"

#include <cctype>
#include <cmath>
#include <set>
#include <stdexcept>

namespace br::editor {

namespace {

// Legend characters, in the order a level's bricks take them.
constexpr std::string_view kKeys = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The one palette name a grid may carry; LegendOf throws on another.
constexpr const char* kPalette = "Bricks";

// Six decimals: what a place written twice reads back the same as.
double Tidy(double v) {
  // Adding multiples of 1.05 leaves noise in the last binary digits. Without the rounding, two
  // ways to the same place could give unequal numbers and ReadSet's exact comparison would fail.
  double r = std::round(v * 1e6) / 1e6;
  // Minus zero equals zero here and leaves as plain 0.0, so it is not written out as "-0.0".
  return r == 0 ? 0.0 : r;
}

// The tolerance serves both world units (a grid's step) and fractions of a cell (a grid's offset).
bool Near(double a, double b) { return std::fabs(a - b) < 1e-4; }

// A missing position is (0, 0), and a single number stands for both axes: 2 reads as (2, 2).
Vec2 PositionOf(const json& entry) {
  if (!entry.contains("position")) return {0, 0};
  const json& p = entry["position"];
  if (p.is_number()) return {p.get<float>(), p.get<float>()};
  if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number()) return {p[0].get<float>(), p[1].get<float>()};
  throw std::runtime_error("a position that is no [x, y]");
}

// One axis (0 for x, 1 for y) in double precision, for places that are written out again; a list
// too short for `i` throws.
double Coord(const json& entry, int i) {
  if (!entry.contains("position")) return 0;
  const json& p = entry["position"];
  return p.is_number() ? p.get<double>() : p.at(i).get<double>();
}

// The result is a pair even where the entry gave its place as a single number.
void Place(json& entry, double x, double y) { entry["position"] = {Tidy(x), Tidy(y)}; }

// Comments explain the game's own level; a copy of its parts goes without them.
void StripComments(json& j) {
  if (j.is_object()) {
    j.erase("comment");
    for (auto& [k, v] : j.items()) StripComments(v);
  } else if (j.is_array()) {
    for (json& v : j) StripComments(v);
  }
}

// Rewrites the references that start at the level `from` to start at `to`.
void Repoint(json& j, const std::string& from, const std::string& to) {
  if (j.is_object()) {
    if (j.contains("object") && j["object"].is_string()) {
      std::string path = j["object"].get<std::string>();
      // The slash keeps a longer name from matching: with `from` "Crusher01", "Crusher01/Cat" is
      // rewritten but "Crusher012/Cat" is not.
      if (path == from || path.starts_with(from + "/")) j["object"] = to + path.substr(from.size());
    }
    for (auto& [k, v] : j.items()) Repoint(v, from, to);
  } else if (j.is_array()) {
    for (json& v : j) Repoint(v, from, to);
  }
}

// Brings both spellings of a legend entry to one form, so that entries can be compared and given
// fields: "BrickSteel" becomes {"template": "BrickSteel"}.
json EntryObject(const json& def) {
  if (def.is_string()) return json{{"template", def}};
  if (def.is_object()) {
    json e = def;
    StripComments(e);
    return e;
  }
  throw std::runtime_error("a legend entry that is neither a template name nor an object");
}

// The legend of a grid, its palette's entries under its own.
json LegendOf(const json& grid, const std::string& paletteText) {
  json legend = json::object();
  if (grid.contains("palette")) {
    if (grid["palette"] != kPalette) throw std::runtime_error("its grid names the palette " + grid["palette"].dump() +
                                                              ", and the editor knows only \"" + kPalette + "\"");
    // An empty text is how a caller says that the palette could not be loaded.
    if (paletteText.empty()) throw std::runtime_error("the palette \"Bricks\" is not at hand");
    legend = json::parse(paletteText);
  }
  // Laid over the palette after it, so the grid's own entry wins where both have the same
  // character.
  if (grid.contains("legend"))
    for (auto& [k, v] : grid["legend"].items()) legend[k] = v;
  return legend;
}

// Each brick of a grid that lies at `world` (the grid's owner's place in the field): cell and entry.
std::vector<std::pair<int, json>> CellsOfGrid(const json& grid, Vec2 world, const std::string& paletteText,
                                              const std::string& onlyKeys, bool allKeys) {
  if (!grid.is_object() || !grid.contains("rows") || !grid["rows"].is_array()) throw std::runtime_error("a grid without rows");
  // A grid's origin is relative to its owner, so the owner's place is added; a grid without one
  // starts at its owner.
  double ox = world.x + (grid.contains("origin") ? grid["origin"].at(0).get<double>() : 0.0);
  double oy = world.y + (grid.contains("origin") ? grid["origin"].at(1).get<double>() : 0.0);
  double sx = grid.contains("step") ? grid["step"].at(0).get<double>() : kStepX;
  double sy = grid.contains("step") ? grid["step"].at(1).get<double>() : kStepY;
  if (!Near(sx, kStepX) || !Near(sy, kStepY)) throw std::runtime_error("its grid's cells are not the editor's 1.05 by 0.45");
  // How many cells this grid's first one lies from the editor's. With ox = -1.05 and oy = 2.65, dc
  // is 1 and dr is 2, so the text's first character is column 1 of row 2. Rows count downwards,
  // hence the reversed subtraction for y.
  double dc = (ox - kOriginX) / kStepX, dr = (kOriginY - oy) / kStepY;
  if (!Near(dc, std::round(dc)) || !Near(dr, std::round(dr))) throw std::runtime_error("its grid does not lie on the editor's");
  json legend = LegendOf(grid, paletteText);
  std::vector<std::pair<int, json>> out;
  int row = 0;
  for (const json& r : grid["rows"]) {
    std::string text = r.get<std::string>();
    for (size_t col = 0; col < text.size(); ++col) {
      char ch = text[col];
      if (ch == '.' || ch == ' ') continue;
      // Skipped before the range and legend checks, so bricks that were not asked for may lie
      // anywhere.
      if (!allKeys && onlyKeys.find(ch) == std::string::npos) continue;
      int c = static_cast<int>(col) + static_cast<int>(std::lround(dc));
      int rr = row + static_cast<int>(std::lround(dr));
      // Tested for bricks alone: rows may run on past the fifth column with dots or spaces.
      if (c < 0 || c >= kColumns || rr < 0 || rr >= kRows)
        throw std::runtime_error("a brick lies outside the editor's grid of " + std::to_string(kColumns) + " by " +
                                 std::to_string(kRows));
      std::string key(1, ch);
      // The row in the message counts from 0 in the file's own grid, not in the editor's.
      if (!legend.contains(key)) throw std::runtime_error("row " + std::to_string(row) + ": \"" + key + "\" is not in its legend");
      out.emplace_back(CellIndex(c, rr), EntryObject(legend[key]));
    }
    ++row;
  }
  return out;
}

// The unit's objects as a level named `levelName` holds them at `shift`. Place goes over y as well
// as x, so both are rounded alike, and the unit itself stays as it is.
json ShiftedChildren(const Unit& unit, int shift, const std::string& levelName) {
  json kids = unit.children;
  for (json& k : kids) Place(k, Coord(k, 0) + shift * kStepX, Coord(k, 1));
  Repoint(kids, kSelf, levelName);
  return kids;
}

}  // namespace

// The origin is the centre of the top left cell, not its corner: column 2 of row 0 gives (0,
// 3.55).
Vec2 CellCentre(int column, int row) {
  return {static_cast<float>(kOriginX + column * kStepX), static_cast<float>(kOriginY - row * kStepY)};
}

// Rounds to the nearest centre, so a cell reaches half a step to each side: x = 0.5 gives 2.48 and
// so column 2.
int CellAt(Vec2 world) {
  double c = std::round((world.x - kOriginX) / kStepX);
  double r = std::round((kOriginY - world.y) / kStepY);
  // Tested before the conversion to int, which is undefined for a number too large to fit.
  if (c < 0 || c >= kColumns || r < 0 || r >= kRows) return -1;
  return CellIndex(static_cast<int>(c), static_cast<int>(r));
}

std::string KindName(const std::string& templateName) {
  std::string rest = templateName;
  // The prefix comes off only before a capital, so plain "Brick" keeps its name. The cast is
  // needed because isupper is undefined for negative characters.
  bool brick = rest.size() > 5 && rest.starts_with("Brick") && std::isupper(static_cast<unsigned char>(rest[5]));
  if (brick) rest = rest.substr(5);
  // Words at their capitals, all but the first in lower case.
  std::string out;
  // "ReleaseCrusher" starts with its R as it is; at the C a space goes in and the letter is
  // lowered, giving "Release crusher".
  for (char c : rest) {
    if (std::isupper(static_cast<unsigned char>(c)) && !out.empty()) {
      out += ' ';
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    out += c;
  }
  return brick ? out + " brick" : out;
}

// Gives an empty string for an empty cell (null) and for an entry that names no template.
std::string TemplateOf(const json& entry) {
  if (entry.is_object() && entry.contains("template") && entry["template"].is_string()) return entry["template"];
  return {};
}

// The cells come in the order of `parts`, and callers pair the two by index. One part off the side
// therefore empties the whole list: cell 4 at shift 1 would be column 5. A unit without parts
// gives an empty list too.
std::vector<int> Unit::PartCells(int shift) const {
  std::vector<int> out;
  for (auto& [cell, entry] : parts) {
    int c = cell % kColumns + shift;
    if (c < 0 || c >= kColumns) return {};
    out.push_back(CellIndex(c, cell / kColumns));
  }
  return out;
}

// Cells that a shift pushes off the side are left out one by one, so the list may be shorter than
// `keepClear` and does not pair with it by index.
std::vector<int> Unit::ClearCells(int shift) const {
  std::vector<int> out;
  for (int cell : keepClear) {
    int c = cell % kColumns + shift;
    if (c >= 0 && c < kColumns) out.push_back(CellIndex(c, cell / kColumns));
  }
  return out;
}

// Splits the source level into what a hazard needs: flags, root components, objects and its own
// bricks. Comments are dropped and references to the level's name become kSelf, so the unit can go
// into a level of another name.
Unit ReadUnit(const std::string& source, const std::string& levelText, const std::string& paletteText,
              const std::string& partKeys, const std::vector<std::pair<int, int>>& keepClear, int shiftMin,
              int shiftMax, std::string label) {
  json doc = json::parse(levelText);
  Unit u;
  u.source = source;
  u.label = std::move(label);
  u.shiftMin = shiftMin;
  u.shiftMax = shiftMax;
  // Kept in double beside the float pair: objects are stored from these, while the grid's place
  // need only pass Near.
  const double ax = Coord(doc, 0), ay = Coord(doc, 1);
  const Vec2 at{static_cast<float>(ax), static_cast<float>(ay)};
  for (const json& c : doc.value("components", json::array())) {
    if (c.value("type", "") == "Level") {
      // Of the Level component only these three fields come along; the source's other settings
      // stay behind.
      for (const char* flag : {"isCrush", "isFire", "isCat"})
        if (c.contains(flag)) u.levelFlags[flag] = c[flag];
    } else {
      u.rootComponents.push_back(c);
    }
  }
  StripComments(u.rootComponents);
  Repoint(u.rootComponents, doc.at("name").get<std::string>(), kSelf);
  // The grid that holds the level's bricks: the level's own, or a child's (an ocean's placeholder).
  const json* grid = doc.contains("grid") ? &doc["grid"] : nullptr;
  Vec2 gridAt = at;
  // `child` is a copy, so moving it and taking its grid away leaves `doc` untouched.
  for (json child : doc.value("children", json::array())) {
    Vec2 p = PositionOf(child);
    if (child.contains("grid")) {
      u.bricksUnder = child["name"].get<std::string>();
      gridAt = {at.x + p.x, at.y + p.y};
      grid = nullptr;
      // The pointer has to lead into `doc`, since the copy in `child` ends with this turn of the
      // loop.
      for (const json& c : doc["children"])
        if (c["name"] == child["name"]) grid = &c["grid"];
      // WriteLevel gives this child a new grid, holding the edited level's bricks.
      child.erase("grid");
    }
    // Written levels have no position of their own, so the source level's is added to its objects
    // here.
    Place(child, ax + Coord(child, 0), ay + Coord(child, 1));
    u.children.push_back(child);
  }
  StripComments(u.children);
  Repoint(u.children, doc["name"].get<std::string>(), kSelf);
  // Without part characters the grid is not read, so its step and place are not checked either.
  if (!partKeys.empty()) {
    if (!grid) throw std::runtime_error(source + " has no grid to take the parts \"" + partKeys + "\" from");
    u.parts = CellsOfGrid(*grid, gridAt, paletteText, partKeys, false);
  }
  for (auto [col, row] : keepClear) u.keepClear.push_back(CellIndex(col, row));
  return u;
}

Written WriteLevel(const Level& level, const std::vector<Unit>& units) {
  Written w;
  // An index outside `units` writes the level as one without a hazard.
  const Unit* unit = level.unit >= 0 && level.unit < static_cast<int>(units.size()) ? &units[level.unit] : nullptr;
  json flags = {{"type", "Level"}};
  if (unit)
    for (auto& [k, v] : unit->levelFlags.items()) flags[k] = v;
  if (level.timed) {
    flags["isTimed"] = true;
    flags["timer"] = level.timer;
  }
  json components = json::array({flags});
  if (unit) {
    json more = unit->rootComponents;
    Repoint(more, kSelf, level.name);
    for (json& c : more) components.push_back(c);
  }

  // Every brick of the grid: the level's, and its hazard's own.
  std::array<json, kCells> grid = level.cells;
  if (unit) {
    // The hazard's parts go over whatever the level has on those cells. Off the grid the list is
    // empty and nothing is laid.
    std::vector<int> cells = unit->PartCells(level.shift);
    for (size_t i = 0; i < cells.size(); ++i) grid[cells[i]] = unit->parts[i].second;
  }
  json legend = json::object();
  std::map<std::string, std::string> keyOf;  // an entry's text → its character
  std::vector<std::string> rows;
  int lastRow = -1;
  for (int r = 0; r < kRows; ++r) {
    std::string row(kColumns, '.');
    for (int c = 0; c < kColumns; ++c) {
      const json& e = grid[CellIndex(c, r)];
      if (e.is_null()) continue;
      // Entries are told apart by their text, so bricks with the same fields in the same order
      // share a character.
      std::string text = e.dump();
      auto it = keyOf.find(text);
      if (it == keyOf.end()) {
        // The number of characters already given out picks the next: the first entry gets A, the
        // second B. At most 60 cells can differ and there are 62 characters, so the remainder does
        // not wrap.
        std::string key(1, kKeys[keyOf.size() % kKeys.size()]);
        it = keyOf.emplace(text, key).first;
        legend[key] = e;
      }
      row[c] = it->second[0];
      w.cellsOfKey[it->second].push_back(CellIndex(c, r));
      lastRow = r;
    }
    rows.push_back(row);
  }
  // Empty rows below the last brick are cut: with lastRow 3, four rows stay. A level without
  // bricks keeps one row of dots.
  rows.resize(lastRow < 0 ? 1 : lastRow + 1);
  json g = {{"origin", {kOriginX, kOriginY}}, {"step", {kStepX, kStepY}}, {"rows", rows}, {"legend", legend}};

  w.level = {{"name", level.name}, {"tag", "Levels"}, {"components", components}};
  if (unit) {
    json kids = ShiftedChildren(*unit, level.shift, level.name);
    if (!unit->bricksUnder.empty())
      for (json& k : kids)
        if (k["name"] == unit->bricksUnder) {
          // Its place is already the field's: the grid's origin is the field's less it.
          Vec2 p = PositionOf(k);
          // With the child at (1.05, 0) the origin becomes (-3.15, 3.55), and the two add up to
          // the field's own origin again.
          g["origin"] = {Tidy(kOriginX - p.x), Tidy(kOriginY - p.y)};
          k["grid"] = g;
        }
    w.level["children"] = kids;
  }
  // The grid is written in one place: here, or under the child that holds the bricks.
  if (!unit || unit->bricksUnder.empty()) w.level["grid"] = g;
  return w;
}

namespace {
constexpr size_t kLineWidth = 118;
// One line, with a space after each comma and colon, as the scene files write it.
std::string Inline(const json& j) {
  if (!j.is_structured()) return j.dump();
  std::string out = j.is_array() ? "[" : "{";
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) out += ", ";
    first = false;
    // The key goes through json as well, for its quotes and escapes.
    if (j.is_object()) out += json(it.key()).dump() + ": ";
    out += Inline(*it);
  }
  return out + (j.is_array() ? "]" : "}");
}

// Tries the value on one line first and breaks it, member by member, only when that is too long.
// `lead` is the width of the key already written on this line.
void LayoutInto(const json& j, size_t indent, size_t lead, std::string& out) {
  std::string one = Inline(j);
  // The extra 1 leaves room for a comma: at indent 4 after a key of 8 characters, 105 still fit,
  // since 4 + 8 + 105 + 1 is 118.
  if (!j.is_structured() || j.empty() || indent + lead + one.size() + 1 <= kLineWidth) {
    out += one;
    return;
  }
  const std::string pad(indent + 2, ' ');
  const bool list = j.is_array();
  out += list ? "[\n" : "{\n";
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) out += ",\n";
    first = false;
    out += pad;
    size_t key = 0;
    if (!list) {
      std::string k = json(it.key()).dump() + ": ";
      out += k;
      key = k.size();
    }
    LayoutInto(*it, indent + 2, key, out);
  }
  out += "\n" + std::string(indent, ' ') + (list ? "]" : "}");
}
}  // namespace

std::string Layout(const json& j) {
  std::string out;
  LayoutInto(j, 0, 0, out);
  return out + "\n";
}

std::string WriteSet(const Set& set, const std::vector<Unit>& units) {
  json header = {{"name", set.name}};
  if (!set.author.empty()) header["author"] = set.author;
  header["version"] = set.version;
  header["order"] = json::array();
  json levels = json::array();
  for (const Level& l : set.levels) {
    // ReadSet looks levels up by these names, so two levels of one name would read back as the
    // same one.
    header["order"].push_back(l.name);
    levels.push_back(WriteLevel(l, units).level);
  }
  return Layout(json{{"levelSet", header}, {"levels", levels}});
}

// Builds a set of its own and hands it over at the end, so `out` is untouched on failure.
bool ReadSet(const std::string& text, const std::vector<Unit>& units, const std::string& paletteText, Set& out,
             std::string& error) {
  Set set;
  std::string where = "the set";
  try {
    json doc = json::parse(text);
    const json& header = doc.at("levelSet");
    set.name = header.at("name").get<std::string>();
    set.author = header.value("author", "");
    set.version = header.value("version", 1);
    std::map<std::string, json> byName;
    for (const json& l : doc.at("levels")) byName[l.at("name").get<std::string>()] = l;
    // The header's order decides which levels are read and in what sequence; a level it does not
    // list is left out.
    for (const json& name : header.at("order")) {
      const json& l = byName.at(name.get<std::string>());
      where = "level \"" + name.get<std::string>() + "\"";
      Level level;
      level.name = name.get<std::string>();
      json flags = json::object();
      for (const json& c : l.value("components", json::array()))
        if (c.value("type", "") == "Level") flags = c;
      level.timed = flags.value("isTimed", false);
      level.timer = flags.value("timer", 5);
      // Its hazard: the unit whose objects it holds, at the shift they lie at.
      json kids = l.value("children", json::array());
      if (!kids.empty()) {
        for (size_t u = 0; u < units.size() && level.unit < 0; ++u) {
          const Unit& unit = units[u];
          // A cheap test first. It also makes sure that the unit has a first object, which the
          // next line reads.
          if (unit.children.size() != kids.size() || unit.children[0]["name"] != kids[0]["name"]) continue;
          // The first object tells the shift: at x = 1.05 in the unit and 3.15 in the level, it is
          // 2.
          int shift = static_cast<int>(std::lround((Coord(kids[0], 0) - Coord(unit.children[0], 0)) / kStepX));
          json mine = kids;
          // Grids are left out of the comparison, because they hold the level's bricks and not the
          // hazard's objects.
          for (json& k : mine) k.erase("grid");
          json theirs = ShiftedChildren(unit, shift, level.name);
          for (json& k : theirs) k.erase("grid");
          if (mine == theirs) {
            level.unit = static_cast<int>(u);
            level.shift = shift;
          }
        }
        if (level.unit < 0) throw std::runtime_error("its objects are no hazard the editor places");
      }
      const Unit* unit = level.unit >= 0 ? &units[level.unit] : nullptr;
      const json* grid = l.contains("grid") ? &l["grid"] : nullptr;
      Vec2 gridAt = PositionOf(l);
      if (unit && !unit->bricksUnder.empty())
        for (const json& k : kids)
          if (k["name"] == unit->bricksUnder && k.contains("grid")) {
            grid = &k["grid"];
            Vec2 p = PositionOf(k);
            gridAt = {gridAt.x + p.x, gridAt.y + p.y};
          }
      if (grid) {
        std::vector<int> parts = unit ? unit->PartCells(level.shift) : std::vector<int>{};
        // With `allKeys` set, the empty list of characters is ignored and each brick is read.
        for (auto& [cell, entry] : CellsOfGrid(*grid, gridAt, paletteText, "", true)) {
          // A hazard's own brick comes with the hazard.
          auto part = std::find(parts.begin(), parts.end(), cell);
          // WriteLevel laid the parts among the level's bricks, so they are taken out again here.
          // An entry that differs from the part is kept as the level's own.
          if (part != parts.end() && unit->parts[part - parts.begin()].second == entry) continue;
          level.cells[cell] = entry;
        }
      }
      set.levels.push_back(std::move(level));
    }
  } catch (const std::exception& e) {
    error = where + ": " + e.what();
    return false;
  }
  out = std::move(set);
  return true;
}

}  // namespace br::editor
