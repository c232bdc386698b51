/*
 * Turns the JSON text of a level set into a checked LevelSet, builds its levels as template
 * objects, and reaches the set in play. Parse tests the text's shape, then the header, then builds
 * the levels in play order with a loader it discards, so a set that parses has been through the
 * same BuildWith that BuildLevels uses later. The header step comes first because building walks
 * the indices it stores in `played`. Faults found on the way leave as LevelSetError, with a
 * level's index where one level is to blame and -1 otherwise. The set in play is held by the
 * current Engine.
 */
#include "platform/level_sets.h"

#include <cctype>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/json_file.h"
#include "engine/core/loader.h"

namespace br {

using json = nlohmann::json;

// The parsed set behind a LevelSet. Parse fills `file`, `doc` and `text`, and ReadHeader takes the
// rest out of `doc`. `order` and `played` run in parallel: entry i of one is the name, and entry i
// of the other the index, of the same level.
struct LevelSet::Data {
  std::string file;
  std::string text;
  std::string name;
  std::string author;
  // Stays 1 when the header gives no version, whereas a LevelSet without data answers 0.
  int version = 1;
  std::vector<std::string> order;
  // Kept after parsing because BuildLevels builds from it again.
  json doc;
  // For each level of the order, its index in "levels".
  std::vector<size_t> played;
};

LevelSet::LevelSet() = default;

namespace {
// The accessors return references, so the answers for a set without data must be objects that
// outlive the call.
const std::string kNothing;
const std::vector<std::string> kNoOrder;
}  // namespace

const std::string& LevelSet::Name() const { return data_ ? data_->name : kNothing; }
const std::string& LevelSet::Author() const { return data_ ? data_->author : kNothing; }
int LevelSet::Version() const { return data_ ? data_->version : 0; }
const std::vector<std::string>& LevelSet::Order() const { return data_ ? data_->order : kNoOrder; }
const std::string& LevelSet::Text() const { return data_ ? data_->text : kNothing; }
const std::string& LevelSet::File() const { return data_ ? data_->file : kNothing; }

namespace LevelSets {

using Data = LevelSet::Data;

// Returns the rest of a sentence, which callers put after the quoted name, or an empty string for
// a good name. Length is counted in bytes. "Bob's set" passes, while "Bob'" fails the last test
// because an apostrophe may not end a name.
std::string NameProblem(std::string_view name) {
  if (name.empty()) return "is empty";
  if (name.size() > kMaxNameLength) return "is longer than " + std::to_string(kMaxNameLength) + " characters";
  // The cast is needed because isalnum is undefined for a negative char, which a byte from 0x80 up
  // is where char is signed.
  auto plain = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (char c : name)
    if (!plain(c) && c != ' ' && c != '-' && c != '_' && c != '\'')
      return "holds a character other than letters, digits, spaces, '-', '_' and '\\''";
  // front() and back() need a non-empty name, which the first test has ensured.
  if (!plain(name.front()) || !plain(name.back())) return "must begin and end with a letter or a digit";
  return {};
}

// Drops apostrophes and turns spaces into '_', so "Bob's set" gives "Bobs_set". "Bobs set" gives
// the same, so a stem does not identify one name.
std::string StemOf(std::string_view name) {
  std::string stem;
  for (char c : name) {
    if (c == '\'') continue;
    stem += c == ' ' ? '_' : c;
  }
  return stem;
}

namespace {

// Every message names the file; a field of the header is named as a dotted path.
[[noreturn]] void HeaderFault(const std::string& file, const std::string& field, const std::string& what) {
  throw LevelSetError(file + ": field \"" + field + "\": " + what, -1, field);
}

std::string Quoted(const json& j) { return ShortJson(j); }

std::string TextOf(const json& header, const char* key, const std::string& file, bool required) {
  std::string field = std::string("levelSet.") + key;
  // Asked before the access below, since operator[] on a const json is undefined for a missing
  // key.
  if (!header.contains(key)) {
    if (required) HeaderFault(file, field, "missing");
    return {};
  }
  const json& v = header[key];
  if (!v.is_string()) HeaderFault(file, field, "expected a text, found " + Quoted(v));
  return v.get<std::string>();
}

// The levels of `doc` as the order plays them; the header read into `d`.
void ReadHeader(Data& d, const std::string& file) {
  const json& doc = d.doc;
  if (!doc.is_object()) throw LevelSetError(file + ": a level set holds {\"levelSet\": {...}, \"levels\": [...]}", -1, "");
  // A level or a scene given for a set is told so first, before any of its own keys.
  if (!doc.contains("levelSet")) HeaderFault(file, "levelSet", "missing: the set's name, author, version and order");
  for (auto& [k, v] : doc.items())
    if (k != "levelSet" && k != "levels" && k != "comment") HeaderFault(file, k, "unknown key");
  const json& header = doc["levelSet"];
  if (!header.is_object()) HeaderFault(file, "levelSet", "expected an object, found " + Quoted(header));
  for (auto& [k, v] : header.items())
    if (k != "name" && k != "author" && k != "version" && k != "order" && k != "comment")
      HeaderFault(file, "levelSet." + k, "unknown key");

  d.name = TextOf(header, "name", file, true);
  if (std::string why = NameProblem(d.name); !why.empty()) HeaderFault(file, "levelSet.name", Quoted(d.name) + " " + why);
  d.author = TextOf(header, "author", file, false);
  if (d.author.size() > kMaxNameLength)
    HeaderFault(file, "levelSet.author", "is longer than " + std::to_string(kMaxNameLength) + " characters");
  // Read as unsigned, or the bytes of a non-ASCII letter could be negative and pass for control
  // characters.
  for (unsigned char c : d.author)
    if (c < 0x20 || c == 0x7f) HeaderFault(file, "levelSet.author", "holds a control character");
  if (header.contains("version")) {
    const json& v = header["version"];
    // 2.0 is refused, as the library holds it as a float. An unsigned value above the int64 range
    // turns negative in the conversion, 18446744073709551615 to -1, and fails the lower bound.
    if (!v.is_number_integer() || v.get<int64_t>() < 1 || v.get<int64_t>() > 1000000)
      HeaderFault(file, "levelSet.version", "expected a whole number from 1 to 1000000, found " + Quoted(v));
    d.version = v.get<int>();
  }

  if (!doc.contains("levels")) HeaderFault(file, "levels", "missing: the list of the set's levels");
  const json& levels = doc["levels"];
  if (!levels.is_array() || levels.empty()) HeaderFault(file, "levels", "expected a list of at least one level");
  if (levels.size() > kMaxLevels)
    HeaderFault(file, "levels", "holds more than " + std::to_string(kMaxLevels) + " levels");
  // Level names: each level is its own file to the loader, whose references start at its name.
  std::map<std::string, size_t> byName;
  // Items are counted from 0, both in the messages and in the stored indices.
  for (size_t i = 0; i < levels.size(); ++i) {
    const json& l = levels[i];
    std::string field = "levels item " + std::to_string(i);
    if (!l.is_object() || !l.contains("name") || !l["name"].is_string())
      throw LevelSetError(file + ": " + field + ": a level is an object entry with a \"name\" text", static_cast<int>(i), "");
    std::string name = l["name"].get<std::string>();
    if (std::string why = NameProblem(name); !why.empty())
      throw LevelSetError(file + ": " + field + ": level name " + Quoted(name) + " " + why, static_cast<int>(i), "");
    if (!byName.emplace(name, i).second)
      throw LevelSetError(file + ": " + field + ": a second level named " + Quoted(name), static_cast<int>(i), "");
  }

  if (!header.contains("order")) HeaderFault(file, "levelSet.order", "missing: the names of the levels in play order");
  const json& order = header["order"];
  if (!order.is_array() || order.empty()) HeaderFault(file, "levelSet.order", "expected a list of level names");
  std::set<std::string> seen;
  for (size_t i = 0; i < order.size(); ++i) {
    std::string field = "levelSet.order item " + std::to_string(i);
    if (!order[i].is_string()) HeaderFault(file, field, "expected a level name, found " + Quoted(order[i]));
    std::string name = order[i].get<std::string>();
    auto it = byName.find(name);
    if (it == byName.end()) HeaderFault(file, field, "no level named " + Quoted(name) + " in \"levels\"");
    if (!seen.insert(name).second) HeaderFault(file, field, Quoted(name) + " is played twice");
    d.order.push_back(name);
    // With levels A, B, C and the order C, A, B, `played` becomes 2, 0, 1.
    d.played.push_back(it->second);
  }
  // A level left out of the order would never be played, and nobody would be told.
  for (auto& [name, index] : byName)
    if (!seen.count(name))
      HeaderFault(file, "levelSet.order", "does not name the level " + Quoted(name) + " (levels item " +
                                              std::to_string(index) + ")");
}

// The fault of level `index` as the loader told it, with where it lies.
[[noreturn]] void LevelFault(const LocatedDataError& e, size_t index) {
  throw LevelSetError(e.what(), static_cast<int>(index), "", e.ObjectPath());
}

// Needs a document that ReadHeader has accepted, since the index and the name are used unchecked.
// Level 2 named Duel gives: FILE: level 2 ("Duel"). BuildWith hands this text to the loader in
// place of a file name, so the loader's messages begin with it.
std::string Where(const Data& d, size_t index) {
  return d.file + ": level " + std::to_string(index) + " (" + Quoted(d.doc["levels"][index]["name"]) + ")";
}

// Builds the played levels with one loader; what they need that the scene has loaded is reused.
std::vector<SceneObject*> BuildWith(SceneLoader& loader, const Data& d) {
  std::vector<SceneObject*> built;
  for (size_t index : d.played) {
    const json& entry = d.doc["levels"][index];
    SceneObject* root = nullptr;
    // The tag and component faults thrown inside this block are caught just below together with
    // the loader's own, so they too leave with this level's index and the object's path.
    try {
      root = loader.LoadEntry(entry, Where(d, index));
      // The game clears a level away by its tag, and plays only what carries a Level.
      if (root->Tag() != "Levels")
        throw LocatedDataError(Where(d, index) + ": field \"tag\": a level is tagged \"Levels\", found " +
                               Quoted(json(root->Tag())), root->Path());
      bool isLevel = false;
      for (const auto& c : root->Components())
        if (c->TypeName() == "Level") isLevel = true;
      if (!isLevel)
        throw LocatedDataError(Where(d, index) + ": field \"components\": a level carries a Level component",
                               root->Path());
    } catch (const LocatedDataError& e) {
      LevelFault(e, index);
    } catch (const DataError& e) {
      throw LevelSetError(Where(d, index) + ": " + e.what(), static_cast<int>(index), "");
    }
    if (loader.BuiltObjects() > DataLimits::kObjects)
      throw LevelSetError(Where(d, index) + ": the set's levels with what they use hold more than " +
                              std::to_string(DataLimits::kObjects) + " objects",
                          static_cast<int>(index), "");
    built.push_back(root);
  }
  return built;
}

}  // namespace

LevelSet Parse(const std::string& text, const std::string& file) {
  auto d = std::make_shared<Data>();
  d->file = file;
  // Tested here as well as in ReadDataText, because a text can be passed in without a file having
  // been measured.
  if (text.size() > kMaxFileBytes)
    throw LevelSetError(file + ": the file is larger than " + std::to_string(kMaxFileBytes / 1024) + " KiB", -1, "");
  try {
    d->doc = ParseDataText(text, file, DataLimits::kNesting);
  } catch (const LocatedDataError& e) {
    throw LevelSetError(e.what(), -1, "");
  }
  // Kept beside the document so that Text() gives back the set as it was written, not as the JSON
  // library would print it.
  d->text = text;
  ReadHeader(*d, file);
  // Every level is built once here, as the game will build it, and thrown away.
  Engine& engine = Engine::Current();
  SceneLoader loader(engine);
  // Templates the engine already has are lent to the loader, so their files are not read again.
  loader.UseLoadedTemplates(engine.TemplateRoots());
  BuildWith(loader, *d);
  return LevelSet(d);
}

std::vector<SceneObject*> BuildLevels(const LevelSet& set) {
  const LevelSet::Data* d = set.Contents();
  if (!d) return {};
  Engine& engine = Engine::Current();
  SceneLoader loader(engine);
  loader.UseLoadedTemplates(engine.TemplateRoots());
  std::vector<SceneObject*> built = BuildWith(loader, *d);
  // Until this hand-over the new objects belong to the loader, and the pointers in `built` would
  // dangle without it. It runs after the whole set is built, so when a level throws, the engine
  // has been given nothing.
  engine.AdoptTemplates(loader.TakeStaged());
  return built;
}

std::string SceneDataText(std::string_view folder, std::string_view name) {
  // Both parts go into a path, so the folder must be one of three and the name a plain one: "../x"
  // is refused for its slash.
  if ((folder != "levels" && folder != "palettes" && folder != "templates") || !IsPlainDataName(name))
    throw LevelSetError("\"" + std::string(folder) + "/" + std::string(name).substr(0, 60) + "\" is no file of the scene data", -1, "");
  std::string path = Engine::Current().ScenesDir() + "/" + std::string(folder) + "/" + std::string(name) + ".json";
  try {
    return ReadDataText(path, DataLimits::kFileBytes);
  } catch (const LocatedDataError& e) {
    throw LevelSetError(e.what(), -1, "");
  }
}

// Without a current engine the reference is to a shared empty value, so callers need no null test.
// With one it is to the engine's own value, which Play overwrites in place.
const SetInPlay& InPlay() {
  static const SetInPlay none;
  Engine* engine = Engine::TryCurrent();
  return engine ? engine->LevelSetInPlay() : none;
}

void Play(SetInPlay play) { Engine::Current().LevelSetInPlay() = std::move(play); }

}  // namespace LevelSets

}  // namespace br
