/*
 * Builds SceneObject trees from JSON and refuses bad data with a message naming the file and,
 * where known, the object. BuildObject creates objects and components and queues the component
 * entries as Pending, LoadFields then reads their fields, and Check and CheckLimits test the
 * finished trees; this split lets a field refer to an object that stands later in the file. Field
 * loaders see the JSON through DataNode, with number range, owner and roots supplied by a
 * LoadContext. References and grids can pull in further files through LoadTemplate, which keeps
 * one root per name. New objects collect in staged_ until they are handed over.
 */
#include "engine/core/loader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/json_file.h"

namespace br {

using json = nlohmann::json;
namespace fs = std::filesystem;

// A component whose fields are still to be read. `entry` points into a parsed document, or into an
// override copy kept in heldOverrides_, so that JSON must stay in place until LoadFields has run.
struct SceneLoader::Pending {
  SceneObject* obj;
  Component* comp;
  const json* entry;
};

namespace {

// The DataNode methods reach their JSON value through this cast. It checks nothing, so the pointer
// must come from a json that is still alive.
const json& J(const void* p) { return *static_cast<const json*>(p); }

std::string KindOf(const json& j) {
  switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a flag";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    case json::value_t::string: return "a text";
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    default: return "something else";
  }
}

// Appends until `out` passes the limit and then stops, possibly with brackets left open. The text
// may overshoot, and ShortJson makes the final cut. This way a huge value is not written out whole
// just to show its beginning.
void ShortJsonInto(const json& j, size_t limit, std::string& out, int depth = 0) {
  if (out.size() > limit) return;
  // Bounds the recursion for a value that did not come through ParseDataText and its nesting
  // limit.
  if (depth > DataLimits::kNesting) {
    out += "...";
    return;
  }
  switch (j.type()) {
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& v : j) {
        if (out.size() > limit) return;
        if (!first) out += ',';
        first = false;
        ShortJsonInto(v, limit, out, depth + 1);
      }
      out += ']';
      return;
    }
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (out.size() > limit) return;
        if (!first) out += ',';
        first = false;
        // The key goes through the library's own writer so that quotes and control characters in
        // it come out escaped.
        out += json(it.key()).dump();
        out += ':';
        ShortJsonInto(it.value(), limit, out, depth + 1);
      }
      out += '}';
      return;
    }
    case json::value_t::string: {
      const std::string& s = j.get_ref<const std::string&>();
      // Cut before it is dumped, so a very long text costs no more than `limit` characters of
      // escaping.
      out += json(s.size() > limit ? s.substr(0, limit) : s).dump();
      return;
    }
    default: out += j.dump();
  }
}

// Names both the kind and the value, as in: expected a text, found a number 5.
[[noreturn]] void Expected(const char* what, const json& j) {
  throw DataError(std::string("expected ") + what + ", found " + KindOf(j) + " " + ShortJson(j));
}

// A number of scene data: finite, within `range`.
double CheckedNumber(const json& j, const NumberRange& range, const char* what = "a number") {
  if (!j.is_number()) Expected(what, j);
  double d = j.get<double>();
  if (!std::isfinite(d) || !range.Contains(d))
    throw DataError(std::string("expected a number ") + range.Describe() + ", found " + ShortJson(j));
  return d;
}

const NumberRange kAnyNumber{};
// Where an object may end up in the world, its parents' transforms applied.
constexpr float kWorldBound = 10 * DataLimits::kPositionBound;
// Scales are read against this range as well as positions.
const NumberRange kPositionRange{-DataLimits::kPositionBound, DataLimits::kPositionBound, false};

// One number stands for both axes: 2 reads as {2, 2}. A third element is let through but not read,
// so [1, 2, 3] gives {1, 2}.
Vec2 ReadVec2(const json& j, const NumberRange& range = kAnyNumber) {
  if (j.is_number()) {
    float v = static_cast<float>(CheckedNumber(j, range));
    return {v, v};
  }
  if (!j.is_array() || j.size() < 2 || j.size() > 3 || !j[0].is_number() || !j[1].is_number()) Expected("[x, y]", j);
  return {static_cast<float>(CheckedNumber(j[0], range)), static_cast<float>(CheckedNumber(j[1], range))};
}

// The depth of an object below its tree's root (0 for a root).
int DepthOf(const SceneObject& o) {
  int d = 0;
  for (const SceneObject* p = o.ParentObject(); p; p = p->ParentObject()) ++d;
  return d;
}

// Levels below `o`: 0 for an object without children, 2 for one with grandchildren and nothing
// deeper. ExpandGrid adds it to DepthOf to know how deep a copy would reach before making it.
int TreeHeight(const SceneObject& o) {
  int h = 0;
  for (const Transform* c : o.transform.Children()) h = std::max(h, 1 + TreeHeight(c->Object()));
  return h;
}

// BuildObject refuses a key that is not in this set, so a new key must be added here as well as
// read there. "comment" is accepted and not read.
const std::set<std::string> kObjectKeys = {"name", "tag",      "layer",    "active", "position",
                                           "rotation", "scale", "components", "children", "grid", "comment"};

}  // namespace

std::string ShortJson(const json& j, size_t limit) {
  std::string out;
  ShortJsonInto(j, limit, out);
  // With limit 10, the list [1,2,3,4,5,6] arrives here as "[1,2,3,4,5,]", 12 characters, and
  // leaves as "[1,2,3,...", exactly 10. The subtraction needs a limit of at least 3.
  if (out.size() > limit) out = out.substr(0, limit - 3) + "...";
  return out;
}

// The faults raised here are LocatedDataErrors that already name `path`, so InFile passes them on
// unchanged.
json ParseDataFile(const std::string& path) {
  return ParseDataText(ReadDataText(path, DataLimits::kFileBytes), path, DataLimits::kNesting);
}

// ---- DataNode -------------------------------------------------------------------------------

bool DataNode::IsNull() const { return J(json_).is_null(); }
bool DataNode::IsBool() const { return J(json_).is_boolean(); }
bool DataNode::IsNumber() const { return J(json_).is_number(); }
bool DataNode::IsString() const { return J(json_).is_string(); }
bool DataNode::IsArray() const { return J(json_).is_array(); }
bool DataNode::IsObject() const { return J(json_).is_object(); }
bool DataNode::AsBool() const {
  if (!IsBool()) Expected("true or false", J(json_));
  return J(json_).get<bool>();
}
// The range is that of the field being loaded, which LoadFields puts in the context; without a
// context kAnyNumber applies.
double DataNode::AsNumber() const {
  return CheckedNumber(J(json_), ctx_ ? ctx_->range : kAnyNumber);
}
int DataNode::AsInt() const {
  const json& j = J(json_);
  if (!j.is_number()) Expected("a whole number", j);
  // A 32-bit integer is exact as a double, so the detour loses nothing. 3.0 is accepted as 3,
  // while 3.5 fails the floor test and 3000000000 the upper limit.
  double d = j.get<double>();
  // Checked as a double first: a cast of a value outside the integer's range is undefined.
  if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max() ||
      d != std::floor(d))
    throw DataError("expected a whole number that fits 32 bits, found " + ShortJson(j));
  // Called for its range test; the value it returns is not needed.
  CheckedNumber(j, ctx_ ? ctx_->range : kAnyNumber);
  return static_cast<int>(d);
}
std::string DataNode::AsString() const {
  if (!IsString()) Expected("a text", J(json_));
  return J(json_).get<std::string>();
}
// A scalar or null counts as empty, so a loop up to Size() passes over it without a fault.
size_t DataNode::Size() const { return J(json_).is_array() || J(json_).is_object() ? J(json_).size() : 0; }
// at() throws the library's own exception for a bad index, which LoadFields turns into a fault of
// the field. The context goes along, so elements are held to the same number range as the field
// itself.
DataNode DataNode::operator[](size_t i) const { return DataNode(&J(json_).at(i), ctx_); }
bool DataNode::Has(std::string_view key) const { return IsObject() && J(json_).contains(key); }
DataNode DataNode::operator[](std::string_view key) const {
  // Also covers a value that is no object, since Has answers false for it; the find below can then
  // be dereferenced without a test.
  if (!Has(key)) throw DataError("missing \"" + std::string(key) + "\" in " + Dump());
  return DataNode(&J(json_).find(key).value(), ctx_);
}
// An nlohmann::json object is kept sorted by key, so the names come in that order and not as the
// file lists them.
std::vector<std::string> DataNode::Keys() const {
  std::vector<std::string> out;
  if (IsObject())
    for (auto& [k, v] : J(json_).items()) out.push_back(k);
  return out;
}
std::string DataNode::Dump() const { return ShortJson(J(json_)); }

// Null gives a null pointer, {"template": name} the root of that template, loaded if need be, and
// {"object": path} an object reached step by step from a root or from the field's owner. If both
// keys are present, the template is taken and the path is not looked at.
SceneObject* DataNode::ResolveObject() const {
  const json& j = J(json_);
  if (j.is_null()) return nullptr;
  if (!j.is_object() || (!j.contains("object") && !j.contains("template")))
    Expected("a reference {\"object\": path} or {\"template\": name}", j);
  if (j.contains("template")) {
    if (!j["template"].is_string()) Expected("a template name", j["template"]);
    std::string name = j["template"].get<std::string>();
    SceneObject* t = ctx_->loadTemplate(name);
    if (!t) throw DataError("template \"" + name + "\" not found");
    return t;
  }
  if (!j["object"].is_string()) Expected("an object path", j["object"]);
  std::string path = j["object"].get<std::string>();
  SceneObject* cur = nullptr;
  std::string_view rest = path;
  // Cuts the next part off `rest`: "Field/Paddle/Tip" gives "Field" and leaves "Paddle/Tip". The
  // last part leaves it empty, which ends the walk below.
  auto next = [&]() {
    size_t s = rest.find('/');
    std::string_view part = rest.substr(0, s);
    rest = s == std::string_view::npos ? std::string_view{} : rest.substr(s + 1);
    return part;
  };
  // A path with "./" in front starts at the object that holds the field, so "./../Ball" means its
  // sibling Ball, and "." is the object itself. Other paths start at a root of the same file.
  if (rest.starts_with("./") || rest == ".") {
    cur = ctx_->owner;
    rest = rest.size() > 2 ? rest.substr(2) : std::string_view{};
  } else {
    std::string_view head = next();
    // Root names need not be unique: the first match in the order of the roots is taken.
    for (SceneObject* r : ctx_->fileRoots)
      if (r->Name() == head) {
        cur = r;
        break;
      }
    if (!cur) throw DataError("reference to \"" + path + "\": no root object named \"" + std::string(head) + "\"");
  }
  while (cur && !rest.empty()) {
    std::string_view part = next();
    if (part == "..") {
      // The parent of a root is null; that ends the loop, and the test after it reports the path.
      cur = cur->ParentObject();
      continue;
    }
    SceneObject* c = cur->FindChild(part);
    if (!c) throw DataError("reference to \"" + path + "\": \"" + cur->Path() + "\" has no child \"" + std::string(part) + "\"");
    cur = c;
  }
  if (!cur) throw DataError("reference to \"" + path + "\" resolves to nothing");
  return cur;
}

// Gives an empty text instead of a fault when no component is named, also when "component" is
// there but is not a text.
std::string DataNode::ComponentName() const {
  const json& j = J(json_);
  if (j.is_object() && j.contains("component") && j["component"].is_string()) return j["component"].get<std::string>();
  return {};
}

// Tests that the file exists and no more; its contents are not opened here.
std::string DataNode::ResolveAsset(std::string_view folder, std::string_view name) const {
  std::string path = ctx_->engine.AssetPath(std::string(folder) + "/" + std::string(name));
  if (!fs::exists(path)) throw DataError("asset file \"" + path + "\" not found");
  return path;
}

// ---- SceneLoader ----------------------------------------------------------------------------

SceneLoader::SceneLoader(Engine& engine) : engine_(engine) {}
SceneLoader::~SceneLoader() = default;

namespace {
// A rejection is one short line whatever the data held: a key or text quoted by a field loader
// is cut short and loses its control characters.
std::string OneLine(std::string msg) {
  for (char& c : msg)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  if (msg.size() > 400) msg = msg.substr(0, 397) + "...";
  return msg;
}
}  // namespace

// Throws on each path, so callers rely on not coming back from it. The object's path also travels
// in the exception by itself, uncut, and is empty when `obj` is null.
void SceneLoader::Fail(const std::string& file, const SceneObject* obj, const std::string& what) {
  std::string msg = file;
  if (obj) msg += ": object \"" + OneLine(obj->Path()) + "\"";
  throw LocatedDataError(OneLine(msg + ": " + what), obj ? obj->Path() : std::string());
}

namespace {
// Runs `read` for one file: a fault that does not yet name a file is given this one. Library
// errors (a value of the wrong JSON kind met by code that did not check) are data errors too.
template <class F>
auto InFile(const std::string& file, F&& read) {
  try {
    return read();
  } catch (const LocatedDataError&) {
    // An inner file has already put its name on this fault; wrapping it again would blame the
    // outer file as well.
    throw;
  } catch (const DataError& e) {
    throw LocatedDataError(file + ": " + e.what());
  } catch (const json::exception& e) {
    throw LocatedDataError(file + ": unexpected value (" + std::string(e.what()).substr(0, 120) + ")");
  }
}
}  // namespace

// Called after each object or cloned tree is added, so a file that multiplies objects through
// grids stops soon after passing the limit. Scene objects and template objects count together.
void SceneLoader::CountObjects(const std::string& file, const SceneObject* where) {
  if (staged_.objects.size() + staged_.templates.size() > DataLimits::kObjects)
    Fail(file, where,
         "the scene with its templates holds more than " + std::to_string(DataLimits::kObjects) + " objects");
}

Engine::StagedScene SceneLoader::LoadScene(const std::string& path) {
  return InFile(path, [&] {
    // `doc` has to outlive LoadFields below, because the pending entries point into it.
    json doc = ParseDataFile(path);
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
      throw DataError("a scene file holds {\"objects\": [...]}");
    for (auto& [k, v] : doc.items())
      if (k != "objects" && k != "comment") throw DataError("unknown key " + ShortJson(k));
    std::vector<Pending> pending;
    std::vector<SceneObject*> roots;
    for (auto& entry : doc["objects"])
      roots.push_back(BuildObject(entry, nullptr, false, staged_.objects, path, pending, 0));
    // Fields are read once the last root has been built, so a reference can name a root that comes
    // later in the file. The checks follow because they look at loaded values.
    LoadFields(pending, path, roots);
    for (SceneObject* r : roots) Check(*r, path);
    CheckLimits(roots, path);
    CheckOnePerScene(path);
    // Hands the objects over to the caller, so staged_ must not be relied on afterwards.
    return std::move(staged_);
  });
}

// Stores the pointers without taking ownership, so the roots must outlive their use here.
// LoadTemplate then finds these names at its first step and does not look for a file. emplace
// leaves a name that is already present as it is.
void SceneLoader::UseLoadedTemplates(const std::map<std::string, SceneObject*, std::less<>>& loaded) {
  for (auto& [name, root] : loaded) staged_.templateRoots.emplace(name, root);
}

// Builds one object entry that may lie inside a larger document; `file` is a label for messages
// and is not opened. The root is stored among the templates but not entered in templateRoots, so a
// template reference does not resolve to it. `entry` must stay alive during the call.
SceneObject* SceneLoader::LoadEntry(const json& entry, const std::string& file) {
  return InFile(file, [&] {
    if (!entry.is_object()) throw DataError("a level is one object entry {\"name\": ..., \"components\": [...]}");
    std::vector<Pending> pending;
    SceneObject* r = BuildObject(entry, nullptr, true, staged_.templates, file, pending, 0);
    LoadFields(pending, file, {r});
    Check(*r, file);
    CheckLimits({r}, file);
    return r;
  });
}

// Returns the one shared root for `name`, reading its file at the first request. Null means that
// neither folder has such a file, and callers word that fault themselves; a bad name or a bad file
// throws.
SceneObject* SceneLoader::LoadTemplate(const std::string& name) {
  if (auto it = staged_.templateRoots.find(name); it != staged_.templateRoots.end()) return it->second;
  if (!IsPlainDataName(name)) throw DataError("template name " + ShortJson(name) + " must be a plain name");
  std::string path;
  // The order decides when both folders hold the name: the file in "templates" is taken.
  for (const char* dir : {"templates", "levels"}) {
    std::string p = engine_.ScenesDir() + "/" + dir + "/" + name + ".json";
    if (fs::exists(p)) {
      path = p;
      break;
    }
  }
  if (path.empty()) return nullptr;
  // Met while a root is still being built: the grid of A needs B, and a field of B refers back to
  // A. Two templates that name each other in component fields alone pass, because by then the
  // first is found in templateRoots above.
  if (std::find(loading_.begin(), loading_.end(), name) != loading_.end())
    throw DataError("template \"" + name + "\" refers to itself through its references");
  loading_.push_back(name);
  SceneObject* root = InFile(path, [&] {
    json doc = ParseDataFile(path);
    if (!doc.is_object()) throw DataError("a template file holds one object entry");
    std::vector<Pending> pending;
    // Keep the parsed document alive while its pending fields are read.
    auto held = std::make_shared<json>(std::move(doc));
    SceneObject* r = BuildObject(*held, nullptr, true, staged_.templates, path, pending, 0);
    // Entered before the fields are read, so a field that refers back to this template gets this
    // root instead of starting a second load.
    staged_.templateRoots[name] = r;
    templateFiles_[r] = path;
    try {
      LoadFields(pending, path, {r});
      Check(*r, path);
      CheckLimits({r}, path);
    } catch (...) {
      // Without this a later request for the name would get a template whose fields were not read
      // to the end or whose checks failed.
      staged_.templateRoots.erase(name);
      throw;
    }
    return r;
  });
  loading_.pop_back();
  return root;
}

// Creates the object of `entry` and, by recursion, its children. Ownership goes to `into`; raw
// pointers to the objects stay good as that vector grows, because it moves the unique_ptrs and not
// the objects. Name, tag, layer, active and transform are set here, while component fields wait in
// `pending` for LoadFields.
SceneObject* SceneLoader::BuildObject(const json& entry, Transform* parent, bool asTemplate,
                                      std::vector<std::unique_ptr<SceneObject>>& into, const std::string& file,
                                      std::vector<Pending>& pending, int depth) {
  std::string where = parent ? parent->Object().Path() + "/…" : std::string("(root)");
  if (!entry.is_object()) Fail(file, nullptr, "object under \"" + where + "\": expected an object entry");
  if (!entry.contains("name") || !entry["name"].is_string() || entry["name"].get_ref<const std::string&>().empty())
    Fail(file, nullptr, "object under \"" + where + "\": every object needs a \"name\" text");
  // A root has depth 0. The test comes before the object is created, which also bounds this
  // recursion.
  if (depth > DataLimits::kHierarchyDepth)
    Fail(file, nullptr,
         "object under \"" + where + "\": objects nest deeper than " + std::to_string(DataLimits::kHierarchyDepth) +
             " levels");
  auto obj = std::make_unique<SceneObject>(entry["name"].get<std::string>());
  SceneObject* o = obj.get();
  o->id_ = engine_.NextObjectId();
  o->isTemplate_ = asTemplate;
  into.push_back(std::move(obj));
  // Attached before the checks below, so that a fault shows the object's path through its parents.
  if (parent) o->transform.SetParent(parent, false);
  CountObjects(file, o);

  try {
    // An unknown key is refused rather than passed over: a misspelt "postion" would otherwise
    // leave the object at its default place without a word.
    for (auto& [k, v] : entry.items())
      if (!kObjectKeys.count(k)) throw DataError("unknown key " + ShortJson(k));
    if (entry.contains("tag")) {
      if (!entry["tag"].is_string()) Expected("a tag text", entry["tag"]);
      o->tag_ = entry["tag"].get<std::string>();
    }
    if (entry.contains("layer")) {
      const json& l = entry["layer"];
      if (l.is_string()) {
        int n = LayerNumber(l.get<std::string>());
        if (n < 0) throw DataError("field \"layer\": unknown layer " + ShortJson(l));
        o->layer_ = n;
      } else if (l.is_number_integer() && l.get<int64_t>() >= 0 && l.get<int64_t>() <= 31) {
        o->layer_ = l.get<int>();
      } else if (l.is_number()) {
        throw DataError("field \"layer\": expected a layer number from 0 to 31, found " + ShortJson(l));
      } else {
        Expected("a layer name", l);
      }
    }
    if (entry.contains("active")) {
      if (!entry["active"].is_boolean()) Expected("true or false for \"active\"", entry["active"]);
      o->activeSelf_ = entry["active"].get<bool>();
    }
    // Puts the key in front of a reader's fault, so a text given as scale is told as: field
    // "scale": expected [x, y], found a text.
    auto field = [&](const char* key, auto&& read) {
      try {
        read(entry[key]);
      } catch (const DataError& e) {
        throw DataError(std::string("field \"") + key + "\": " + e.what());
      }
    };
    if (entry.contains("position")) field("position", [&](const json& v) { o->transform.localPos_ = ReadVec2(v, kPositionRange); });
    if (entry.contains("rotation"))
      field("rotation", [&](const json& v) { o->transform.localRot_ = static_cast<float>(CheckedNumber(v, kAnyNumber, "a rotation in degrees")); });
    if (entry.contains("scale")) field("scale", [&](const json& v) { o->transform.localScale_ = ReadVec2(v, kPositionRange); });
    o->transform.Touch();
  } catch (const DataError& e) {
    Fail(file, o, e.what());
  }
  // Needs the activeSelf_ read above, and must come before the children are built, since they take
  // this object's activeInTree_ in the same way. A root counts its missing parent as active.
  o->RefreshActive(parent ? parent->Object().activeInTree_ : true);

  if (entry.contains("components")) {
    if (!entry["components"].is_array()) Fail(file, o, "\"components\" must be a list");
    if (entry["components"].size() > DataLimits::kComponentsPerObject)
      Fail(file, o, "more than " + std::to_string(DataLimits::kComponentsPerObject) + " components on one object");
    for (auto& ce : entry["components"]) {
      if (!ce.is_object() || !ce.contains("type") || !ce["type"].is_string())
        Fail(file, o, "every component entry needs a \"type\" text");
      std::string type = ce["type"].get<std::string>();
      const Schema* s = ComponentRegistry().Find(type);
      if (!s) Fail(file, o, "unknown component type " + ShortJson(ce["type"]));
      auto c = s->create();
      c->object_ = o;
      c->schema_ = s;
      // The pointer is taken before the move below and stays valid, as moving a unique_ptr does
      // not move the component. `ce` is a reference into the document, which ties the entry to its
      // lifetime.
      pending.push_back({o, c.get(), &ce});
      o->components_.push_back(std::move(c));
    }
  }
  if (entry.contains("children")) {
    if (!entry["children"].is_array()) Fail(file, o, "\"children\" must be a list");
    // The children share `into` and `pending`, so one LoadFields call by the outermost caller
    // covers the whole tree.
    for (auto& child : entry["children"]) BuildObject(child, &o->transform, asTemplate, into, file, pending, depth + 1);
  }
  // Comes after the components because ExpandGrid looks through them for the cellRole that the
  // bricks must meet.
  if (entry.contains("grid")) {
    try {
      ExpandGrid(entry["grid"], *o, asTemplate, into, file);
    } catch (const LocatedDataError&) {
      // Already names its own file, such as a palette or a brick's template, so this object is not
      // blamed for it.
      throw;
    } catch (const DataError& e) {
      Fail(file, o, std::string("grid: ") + e.what());
    }
  }
  return o;
}

namespace {
// Why `o` cannot play `role` (empty when it can).
std::string RoleMisfit(const Role& role, const SceneObject& o) {
  auto carries = [](const SceneObject& x, const std::string& type) {
    for (const auto& c : x.Components())
      if (c->TypeName() == type) return true;
    return false;
  };
  for (const std::string& type : role.components)
    if (!carries(o, type)) return "has no " + type;
  // "Lid:Sprite" asks for a child Lid that carries a Sprite. "Lid" alone asks just for the child,
  // as substr up to npos is the whole text.
  for (const std::string& spec : role.children) {
    size_t colon = spec.find(':');
    std::string name = spec.substr(0, colon);
    const SceneObject* child = o.FindChild(name);
    if (!child) return "has no child \"" + name + "\"";
    if (colon != std::string::npos && !carries(*child, spec.substr(colon + 1)))
      return "has no " + spec.substr(colon + 1) + " on its child \"" + name + "\"";
  }
  return {};
}
}  // namespace

// Puts a clone of a template under `owner` for each cell that is not blank, then applies the
// legend entry's name and fields to that clone. The fields of the bricks are read here at once,
// while those of the owner still wait in the caller's `pending`.
void SceneLoader::ExpandGrid(const json& grid, SceneObject& owner, bool asTemplate,
                             std::vector<std::unique_ptr<SceneObject>>& into, const std::string& file) {
  // A compact layout: rows of characters, each character a brick template from the legend.
  if (!grid.is_object()) Expected("a grid {origin, step, rows, legend}", grid);
  for (auto& [k, v] : grid.items())
    if (k != "origin" && k != "step" && k != "rows" && k != "legend" && k != "palette" && k != "comment")
      throw DataError("unknown key " + ShortJson(k));
  if (!grid.contains("rows") || !grid["rows"].is_array()) throw DataError("\"rows\" must be a list of texts");
  if (grid.contains("legend") && !grid["legend"].is_object()) throw DataError("\"legend\" must map characters to bricks");
  Vec2 origin{};
  // The spacing of columns and rows used when the grid gives no "step".
  Vec2 step{1.05f, 0.45f};
  try {
    if (grid.contains("origin")) origin = ReadVec2(grid["origin"], kPositionRange);
  } catch (const DataError& e) {
    throw DataError(std::string("\"origin\": ") + e.what());
  }
  try {
    // A cell is at most a screen across; rows and columns run one way only.
    if (grid.contains("step")) step = ReadVec2(grid["step"], NumberRange{0, 100, true});
  } catch (const DataError& e) {
    throw DataError(std::string("\"step\": ") + e.what());
  }
  // A palette is a legend shared by many levels (scenes/palettes/NAME.json); the level's own
  // legend adds to it and wins where both name a character.
  json legend = json::object();
  // Stays empty without a palette, which is how the message for an unknown character tells the two
  // cases apart.
  std::string palettePath;
  if (grid.contains("palette")) {
    if (!grid["palette"].is_string()) Expected("a palette name", grid["palette"]);
    std::string name = grid["palette"].get<std::string>();
    if (!IsPlainDataName(name)) throw DataError("palette name " + ShortJson(grid["palette"]) + " must be a plain name");
    palettePath = engine_.ScenesDir() + "/palettes/" + name + ".json";
    std::error_code ec;
    // No such palette is the fault of the grid that names it.
    if (!fs::exists(palettePath, ec)) throw DataError("palette \"" + name + "\" not found (" + palettePath + ")");
    // A fault in the palette comes as a LocatedDataError with the palette's own path, so it is not
    // reported as one of the grid.
    json palette = ParseDataFile(palettePath);
    if (!palette.is_object()) throw LocatedDataError(palettePath + ": a palette maps characters to bricks");
    legend = std::move(palette);
  }
  // What the owner's components ask of its cells (a level's are bricks).
  std::optional<std::pair<std::string, std::shared_ptr<const Role>>> cellRole;
  // If several components have a cellRole, emplace replaces the earlier one and the last in the
  // list counts.
  for (const auto& c : owner.components_)
    if (c->GetSchema().cellRole) cellRole.emplace(c->TypeName(), c->GetSchema().cellRole);
  // The characters the level's own legend defines; the others are the palette's, and a fault in
  // one of those is the palette file's.
  std::set<std::string> own;
  if (grid.contains("legend"))
    for (auto& [k, v] : grid["legend"].items()) {
      // Replaces the palette's entry as a whole: a level that redefines a character inherits none
      // of the palette's fields for it.
      legend[k] = v;
      own.insert(k);
    }
  // Counts bricks over the whole grid, while the length test on each row below bounds its blanks
  // too.
  size_t cells = 0;
  int row = 0;
  for (auto& r : grid["rows"]) {
    if (!r.is_string()) Expected("a row text", r);
    const std::string& text = r.get_ref<const std::string&>();
    if (text.size() > DataLimits::kGridCells)
      throw DataError("row " + std::to_string(row) + ": longer than " + std::to_string(DataLimits::kGridCells) +
                      " cells");
    for (size_t col = 0; col < text.size(); ++col) {
      char ch = text[col];
      // Blanks still advance `col`, so they keep the bricks after them in their columns. A legend
      // entry for ' ' or '.' has no effect.
      if (ch == ' ' || ch == '.') continue;
      if (++cells > DataLimits::kGridCells)
        throw DataError("more than " + std::to_string(DataLimits::kGridCells) + " bricks in one grid");
      // The key is one byte long, so just a legend entry of a single-byte character can match.
      std::string key(1, ch);
      if (!legend.contains(key))
        throw DataError("row " + std::to_string(row) + ": character " + ShortJson(key) + " is not in the legend" +
                        (palettePath.empty() ? std::string() : " nor in its palette (" + palettePath + ")"));
      const bool fromPalette = !own.count(key);
      // A fault of the legend entry itself, told against the file that holds it.
      auto entryFault = [&](const std::string& what) {
        if (fromPalette) throw LocatedDataError(OneLine(palettePath + ": entry " + ShortJson(key) + ": " + what));
        throw DataError("legend " + ShortJson(key) + ": " + what);
      };
      const json& def = legend[key];
      std::string tmplName;
      if (def.is_string()) tmplName = def.get<std::string>();
      else if (def.is_object() && def.contains("template") && def["template"].is_string())
        tmplName = def["template"].get<std::string>();
      else
        entryFault("expected a template name or {\"template\": name, \"fields\": {...}}");
      if (def.is_object())
        for (auto& [k, v] : def.items())
          if (k != "template" && k != "fields" && k != "name" && k != "comment") entryFault("unknown key " + ShortJson(k));
      if (std::find(loading_.begin(), loading_.end(), tmplName) != loading_.end()) {
        // A copy of a template that is still being read would copy half an object, and would
        // hold itself for ever.
        std::string chain;
        // With A and B being read and B's grid asking for A, the chain comes out as "A" → "B" →
        // "A", the last name being added by the message.
        for (auto it = std::find(loading_.begin(), loading_.end(), tmplName); it != loading_.end(); ++it)
          chain += "\"" + *it + "\" → ";
        entryFault("template \"" + tmplName + "\" includes itself (" + chain + "\"" + tmplName + "\")");
      }
      SceneObject* tmpl = nullptr;
      try {
        tmpl = LoadTemplate(tmplName);
      } catch (const LocatedDataError&) {
        throw;
      } catch (const DataError& e) {
        entryFault(e.what());  // a name that is no plain name, a reference loop
      }
      if (!tmpl) entryFault("template " + ShortJson(tmplName) + " not found");
      if (cellRole)
        if (std::string why = RoleMisfit(*cellRole->second, *tmpl); !why.empty())
          entryFault("template " + ShortJson(tmplName) + " " + why + ", and the grid of a " + cellRole->first +
                     " takes " + cellRole->second->name);
      // With the owner at depth 2 and a template of height 1, the brick would be at 3 and its
      // deepest child at 4. Tested before cloning, so a tree that is too deep is not made.
      if (DepthOf(owner) + 1 + TreeHeight(*tmpl) > DataLimits::kHierarchyDepth)
        throw DataError("legend " + ShortJson(key) + ": objects would nest deeper than " +
                        std::to_string(DataLimits::kHierarchyDepth) + " levels");
      // Place, name and fields are set on this clone, so the shared template stays as it is for
      // the next cell that uses it.
      SceneObject* brick = engine_.CloneTree(*tmpl, &owner.transform, asTemplate, into);
      CountObjects(file, &owner);
      // Rows run downwards. With origin [-2, 4] and the default step, column 3 of row 2 lies at x
      // = -2 + 1.05 * 3 = 1.15 and y = 4 - 0.45 * 2 = 3.1.
      brick->transform.SetLocalPosition({origin.x + step.x * static_cast<float>(col), origin.y - step.y * static_cast<float>(row)});
      if (def.is_object() && def.contains("name")) {
        if (!def["name"].is_string() || def["name"].get_ref<const std::string&>().empty())
          entryFault("\"name\" must be a text");
        // Done before the fields are read: the brick is their only root, so an object path in them
        // that begins with a name must begin with this one.
        brick->SetName(def["name"].get<std::string>());
      }
      if (def.is_object() && def.contains("fields")) {
        const json& fields = def["fields"];
        if (!fields.is_object()) entryFault("\"fields\" must map component types to values");
        std::vector<Pending> pending;
        for (auto& [type, values] : fields.items()) {
          Component* target = nullptr;
          // Looks at the clone's own components and not at its children's. With two of the same
          // type the last one is taken.
          for (auto& c : brick->components_)
            if (c->TypeName() == type) target = c.get();
          if (!target) entryFault("template \"" + tmplName + "\" has no " + ShortJson(type));
          if (!values.is_object()) entryFault("the fields of " + type + " must be an object");
          // A copy, because the "type" added below must not get into the legend, whose entry
          // serves further cells with the same character. heldOverrides_ keeps the copy alive for
          // the pending entry.
          json* entry = new json(values);
          (*entry)["type"] = type;
          heldOverrides_.emplace_back(entry);
          pending.push_back({brick, target, entry});
        }
        // A fault of a field the legend gives: the entry that gives it is named with it.
        LoadFields(pending, fromPalette ? palettePath + ": entry " + ShortJson(key) : file + ": legend " + ShortJson(key),
                   {brick});
      }
    }
    ++row;
  }
}

// Reads the queued entries in the order they were queued. A field loader can call LoadTemplate and
// so start another LoadFields; the context is therefore local to each call, and a nested load
// leaves this file's owner, range and roots alone.
void SceneLoader::LoadFields(std::vector<Pending>& pending, const std::string& file,
                             const std::vector<SceneObject*>& roots) {
  LoadContext ctx(engine_);
  ctx.file = file;
  ctx.fileRoots = roots;
  ctx.loadTemplate = [this](const std::string& n) { return LoadTemplate(n); };
  for (auto& p : pending) {
    ctx.owner = p.obj;
    const Schema& s = p.comp->GetSchema();
    // Keys come sorted and not as written: "angle" is read before "size" whatever the file's
    // order, so one field's loader cannot count on the file to place another before it.
    for (auto& [key, value] : p.entry->items()) {
      if (key == "type" || key == "comment") continue;
      // Belongs to components in general and not to a schema, so it is handled before the field
      // lookup would refuse it.
      if (key == "enabled") {
        if (!value.is_boolean()) Fail(file, p.obj, s.name + ".enabled: expected true or false");
        p.comp->enabled_ = value.get<bool>();
        continue;
      }
      const FieldInfo* f = s.FindField(key);
      if (!f) Fail(file, p.obj, "unknown field " + ShortJson(key) + " of " + s.name);
      // Set before the load, as AsNumber and AsInt take their range from the context.
      ctx.range = f->range;
      try {
        f->load(*p.comp, DataNode(&value, &ctx));
      } catch (const LocatedDataError&) {
        throw;  // a fault in a template or level this field refers to: that file's own message
      } catch (const DataError& e) {
        Fail(file, p.obj, "field \"" + key + "\" of " + s.name + ": " + e.what());
      } catch (const std::exception& e) {
        // Reached, for one, by the JSON library's exception for an index out of range. Its message
        // is cut to 120 characters.
        Fail(file, p.obj, "field \"" + key + "\" of " + s.name + ": " + std::string(e.what()).substr(0, 120));
      }
      // A role asks for components and children, which are in place once BuildObject has run, so
      // this works even for a template whose own fields are still being read.
      if (f->targets) CheckTargets(*f, *p.comp, p.obj, file);
    }
    // A list that must not be empty, even when the data leaves it out.
    for (const FieldInfo& f : s.fields)
      if (f.notEmpty && f.targets) {
        // Asked of the component and not of the JSON, so a key that is absent is judged by what
        // the component holds without it.
        std::vector<const SceneObject*> named;
        f.targets(*p.comp, named);
        if (named.empty()) Fail(file, p.obj, "field \"" + f.name + "\" of " + s.name + ": names nothing, and needs at least one");
      }
  }
}


// Tests the objects a field now points to: with a role, each must have the components and children
// the role lists; without one, a template read by this loader is refused.
void SceneLoader::CheckTargets(const FieldInfo& f, const Component& comp, const SceneObject* obj, const std::string& file) {
  std::vector<const SceneObject*> named;
  f.targets(comp, named);
  const std::string field = "field \"" + f.name + "\" of " + comp.TypeName();
  for (size_t i = 0; i < named.size(); ++i) {
    const SceneObject* t = named[i];
    // A null reference is passed over. Skipping it inside the loop keeps `i` equal to the position
    // in the list that the message gives.
    if (!t) continue;
    std::string at = named.size() > 1 || f.notEmpty ? " item " + std::to_string(i) : std::string();
    // Finds the roots that LoadTemplate read from a file. Objects of the scene and templates lent
    // through UseLoadedTemplates are not in this map and are described by their path.
    auto tf = templateFiles_.find(t);
    // The template's own file is named too: the fault may be the reference's or the template's.
    std::string who = tf != templateFiles_.end()
                          ? "template \"" + fs::path(tf->second).stem().string() + "\" (" + tf->second + ")"
                                                 : "\"" + t->Path() + "\"";
    if (!f.role) {
      if (tf != templateFiles_.end()) Fail(file, obj, field + at + ": takes no template, and names " + who);
      continue;
    }
    if (std::string why = RoleMisfit(*f.role, *t); !why.empty())
      Fail(file, obj, field + at + ": takes " + f.role->name + ", and " + who + " " + why);
  }
}

// Looks at the scene's own objects and not at staged templates, so a template may carry such a
// component beside the one in the scene.
void SceneLoader::CheckOnePerScene(const std::string& file) {
  std::map<const Schema*, const SceneObject*> first;
  for (const auto& o : staged_.objects)
    for (const auto& c : o->Components()) {
      const Schema& s = c->GetSchema();
      if (!s.onePerScene) continue;
      // emplace leaves an existing entry alone, so `it` is the first holder either way. Two such
      // components on the same object pass the test below, which compares objects.
      auto [it, fresh] = first.emplace(&s, o.get());
      if (!fresh && it->second != o.get())
        Fail(file, o.get(), "a second " + s.name + " in one scene (the first is on \"" + it->second->Path() + "\")");
    }
}

// Counts by limitGroup over the given roots together, so types of one group share a count: with a
// limit of 2, one component of the first type and two of the second fail at the third. Bricks of a
// grid are clones in the tree and count too, while a template that is merely referred to does not.
void SceneLoader::CheckLimits(const std::vector<SceneObject*>& roots, const std::string& file) {
  std::map<std::string, size_t> counts;
  for (SceneObject* root : roots)
    root->ForEachInTree(
        [&](SceneObject& o) {
          for (auto& c : o.components_) {
            const Schema& s = c->GetSchema();
            // Zero means no limit, and such a component is not counted for its group.
            if (s.perFileLimit == 0) continue;
            if (++counts[s.limitGroup] > s.perFileLimit)
              Fail(file, &o, "more than " + std::to_string(s.perFileLimit) + " " + s.limitGroup + " in one file");
          }
        },
        true);
}

namespace {
// The field the camera shows: half-height 5, a 9:16 view (see Camera).
constexpr float kFieldHalfHeight = 5.0f;
// 5 * 9 / 16 = 2.8125, the figure written out in the message of CheckParts, which has to change
// with it.
constexpr float kFieldHalfWidth = kFieldHalfHeight * 9.0f / 16.0f;

// A component of `o` whose schema has a flag field `name`, and that flag's value.
std::optional<bool> FlagOf(const SceneObject& o, const std::string& type, const std::string& name) {
  // An empty `type` matches any component, and the first one that has the flag answers. No value
  // means that no such flag was found, which differs from a flag that is false.
  for (const auto& c : o.Components()) {
    if (!type.empty() && c->TypeName() != type) continue;
    for (const FieldInfo& f : c->GetSchema().fields)
      if (f.name == name && f.flag) return f.flag(*c);
  }
  return std::nullopt;
}

// Active, with a collider that is not a trigger area (colliders declare "isTrigger").
bool Hittable(const SceneObject& o) {
  // One inactive ancestor is enough to rule the object out, so the whole chain up to the root is
  // asked.
  for (const SceneObject* x = &o; x; x = x->ParentObject())
    if (!x->ActiveSelf()) return false;
  // One solid collider is enough, even beside a trigger. A component without an "isTrigger" flag
  // does not count as a collider here.
  for (const auto& c : o.Components())
    for (const FieldInfo& f : c->GetSchema().fields)
      if (f.name == "isTrigger" && f.flag && !f.flag(*c)) return true;
  return false;
}

// Tests what a schema asks of the component's surroundings: its place in the field, and the parts
// that must be found in the tree of its object. Check passes a `fail` that throws, so the first
// fault ends the test.
template <class F>
void CheckParts(const Component& c, const SceneObject& o, F&& fail) {
  const Schema& s = c.GetSchema();
  if (s.inField) {
    Vec2 at = o.transform.Position();
    // Written as a negated "inside" so that NaN, for which each comparison is false, counts as
    // outside. The edge belongs to the field: x = 2.8125 passes. Just the object's position is
    // tested, not its size.
    if (!(std::fabs(at.x) <= kFieldHalfWidth && std::fabs(at.y) <= kFieldHalfHeight)) {
      char where[96];
      std::snprintf(where, sizeof where, "[%g, %g]", at.x, at.y);
      fail(s.name + ": lies outside the field at " + where + " (x from -2.8125 to 2.8125, y from -5 to 5, with its parents' places)");
    }
  }
  for (const TreePart& part : s.parts) {
    // A part tied to a flag is needed just when the flag is set; a flag that FlagOf cannot find
    // counts as not set.
    if (!part.flag.empty() && !FlagOf(o, s.name, part.flag).value_or(false)) continue;
    bool found = false;
    // The cast is there for the call alone: the visitor reads the objects and changes nothing, and
    // it has to stay that way because `o` was given as const.
    const_cast<SceneObject&>(o).ForEachInTree(
        [&](SceneObject& x) {
          // The walk is not broken off after a match, so the remaining visits return at once.
          if (found) return;
          for (const auto& xc : x.Components())
            if (xc->TypeName() == part.type && (!part.solid || Hittable(x))) found = true;
        },
        true);
    if (!found)
      fail(s.name + (part.flag.empty() ? std::string() : " with \"" + part.flag + "\" set") + " needs " + part.what + " (" +
           (part.solid ? "an active " + part.type + " with a solid collider" : "a " + part.type) + ") in its tree");
  }
}
}  // namespace

// For each object this tests the world transform, then each component's required neighbours, its
// own Validate and its parts, and last the registry's object checks. It must follow LoadFields,
// because Validate judges loaded values. Fail throws, so just the first fault is told.
void SceneLoader::Check(SceneObject& root, const std::string& file) {
  root.ForEachInTree(
      [&](SceneObject& o) {
        // Each transform is in range on its own; stacked (a scale on a scale on a scale) they can
        // still place an object where floats give out.
        Vec2 at = o.transform.Position(), scale = o.transform.WorldScale();
        // isfinite is asked first, so an overflow to infinity or a NaN from stacked transforms is
        // refused here, before CheckParts works with the position.
        auto sane = [](Vec2 v, float bound) {
          return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= bound && std::fabs(v.y) <= bound;
        };
        // The bound is ten times that of a single position, which leaves room for parents that are
        // themselves placed far out.
        if (!sane(at, kWorldBound))
          Fail(file, &o, "field \"position\": with its parents' transforms the object lies beyond " +
                             std::to_string(static_cast<int>(kWorldBound)) + " units of the field");
        if (!sane(scale, kWorldBound))
          Fail(file, &o, "field \"scale\": with its parents' scales the object is more than " +
                             std::to_string(static_cast<int>(kWorldBound)) + " times its size");
        for (auto& c : o.components_) {
          // A required type is looked for on the object itself; one on a parent or child does not
          // count.
          for (auto& req : c->GetSchema().requires_) {
            bool found = false;
            for (auto& other : o.components_)
              if (other->TypeName() == req) found = true;
            if (!found) Fail(file, &o, c->TypeName() + " needs a " + req + " on the same object");
          }
          c->Validate([&](std::string_view field, std::string_view msg) {
            Fail(file, &o, "field \"" + std::string(field) + "\" of " + c->TypeName() + ": " + std::string(msg));
          });
          CheckParts(*c, o, [&](const std::string& msg) { Fail(file, &o, msg); });
        }
        // These judge the object as a whole, so they also run for one without components. An empty
        // `field` leaves the field part out of the message.
        for (auto& check : ComponentRegistry().ObjectChecks())
          check(o, [&](std::string_view field, std::string_view msg) {
            Fail(file, &o, (field.empty() ? std::string() : "field \"" + std::string(field) + "\": ") + std::string(msg));
          });
      },
      true);
}

}  // namespace br
