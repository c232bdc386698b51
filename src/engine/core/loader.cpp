#include "engine/core/loader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace br {

using json = nlohmann::json;
namespace fs = std::filesystem;

struct SceneLoader::Pending {
  SceneObject* obj;
  Component* comp;
  const json* entry;
};

namespace {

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

[[noreturn]] void Expected(const char* what, const json& j) {
  std::string shown = j.dump();
  if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
  throw DataError(std::string("expected ") + what + ", found " + KindOf(j) + " " + shown);
}

json ParseFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw DataError(path + ": cannot open the file");
  try {
    return json::parse(in);
  } catch (const json::parse_error& e) {
    throw DataError(path + ": not valid JSON (" + e.what() + ")");
  }
}

Vec2 ReadVec2(const json& j) {
  if (j.is_number()) return {j.get<float>(), j.get<float>()};
  if (!j.is_array() || j.size() < 2 || !j[0].is_number() || !j[1].is_number()) Expected("[x, y]", j);
  return {j[0].get<float>(), j[1].get<float>()};
}

const std::set<std::string> kObjectKeys = {"name", "tag",      "layer",    "active", "position",
                                           "rotation", "scale", "components", "children", "grid", "comment"};

}  // namespace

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
double DataNode::AsNumber() const {
  if (!IsNumber()) Expected("a number", J(json_));
  return J(json_).get<double>();
}
int DataNode::AsInt() const {
  const json& j = J(json_);
  if (!j.is_number()) Expected("a whole number", j);
  double d = j.get<double>();
  if (d != static_cast<double>(static_cast<long long>(d))) Expected("a whole number", j);
  return static_cast<int>(d);
}
std::string DataNode::AsString() const {
  if (!IsString()) Expected("a text", J(json_));
  return J(json_).get<std::string>();
}
size_t DataNode::Size() const { return J(json_).is_array() || J(json_).is_object() ? J(json_).size() : 0; }
DataNode DataNode::operator[](size_t i) const { return DataNode(&J(json_).at(i), ctx_); }
bool DataNode::Has(std::string_view key) const { return IsObject() && J(json_).contains(key); }
DataNode DataNode::operator[](std::string_view key) const {
  if (!Has(key)) throw DataError("missing \"" + std::string(key) + "\" in " + Dump());
  return DataNode(&J(json_).find(key).value(), ctx_);
}
std::vector<std::string> DataNode::Keys() const {
  std::vector<std::string> out;
  if (IsObject())
    for (auto& [k, v] : J(json_).items()) out.push_back(k);
  return out;
}
std::string DataNode::Dump() const { return J(json_).dump(); }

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
  auto next = [&]() {
    size_t s = rest.find('/');
    std::string_view part = rest.substr(0, s);
    rest = s == std::string_view::npos ? std::string_view{} : rest.substr(s + 1);
    return part;
  };
  if (rest.starts_with("./") || rest == ".") {
    cur = ctx_->owner;
    rest = rest.size() > 2 ? rest.substr(2) : std::string_view{};
  } else {
    std::string_view head = next();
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

std::string DataNode::ComponentName() const {
  const json& j = J(json_);
  if (j.is_object() && j.contains("component") && j["component"].is_string()) return j["component"].get<std::string>();
  return {};
}

std::string DataNode::ResolveAsset(std::string_view folder, std::string_view name) const {
  std::string path = ctx_->engine.AssetPath(std::string(folder) + "/" + std::string(name));
  if (!fs::exists(path)) throw DataError("asset file \"" + path + "\" not found");
  return path;
}

// ---- SceneLoader ----------------------------------------------------------------------------

SceneLoader::SceneLoader(Engine& engine) : engine_(engine) {}
SceneLoader::~SceneLoader() = default;

void SceneLoader::Fail(const std::string& file, const SceneObject* obj, const std::string& what) {
  std::string msg = file;
  if (obj) msg += ": object \"" + obj->Path() + "\"";
  throw DataError(msg + ": " + what);
}

Engine::StagedScene SceneLoader::LoadScene(const std::string& path) {
  json doc = ParseFile(path);
  if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
    throw DataError(path + ": a scene file holds {\"objects\": [...]}");
  for (auto& [k, v] : doc.items())
    if (k != "objects" && k != "comment") throw DataError(path + ": unknown key \"" + k + "\"");
  std::vector<Pending> pending;
  std::vector<SceneObject*> roots;
  for (auto& entry : doc["objects"]) roots.push_back(BuildObject(entry, nullptr, false, staged_.objects, path, pending));
  LoadFields(pending, path, roots);
  for (SceneObject* r : roots) Check(*r, path);
  return std::move(staged_);
}

SceneObject* SceneLoader::LoadTemplate(const std::string& name) {
  if (auto it = staged_.templateRoots.find(name); it != staged_.templateRoots.end()) return it->second;
  if (name.find("..") != std::string::npos || name.find('/') != std::string::npos)
    throw DataError("template name \"" + name + "\" must be a plain name");
  std::string path;
  for (const char* dir : {"templates", "levels"}) {
    std::string p = engine_.ScenesDir() + "/" + dir + "/" + name + ".json";
    if (fs::exists(p)) {
      path = p;
      break;
    }
  }
  if (path.empty()) return nullptr;
  if (loading_.count(name)) throw DataError("template \"" + name + "\" refers to itself through its references");
  loading_.insert(name);
  json doc = ParseFile(path);
  if (!doc.is_object()) throw DataError(path + ": a template file holds one object entry");
  std::vector<Pending> pending;
  // Keep the parsed document alive while its pending fields are read.
  auto held = std::make_shared<json>(std::move(doc));
  SceneObject* root = BuildObject(*held, nullptr, true, staged_.templates, path, pending);
  staged_.templateRoots[name] = root;
  try {
    LoadFields(pending, path, {root});
    Check(*root, path);
  } catch (...) {
    staged_.templateRoots.erase(name);
    throw;
  }
  loading_.erase(name);
  return root;
}

SceneObject* SceneLoader::BuildObject(const json& entry, Transform* parent, bool asTemplate,
                                      std::vector<std::unique_ptr<SceneObject>>& into, const std::string& file,
                                      std::vector<Pending>& pending) {
  std::string where = parent ? parent->Object().Path() + "/…" : std::string("(root)");
  if (!entry.is_object()) throw DataError(file + ": object under \"" + where + "\": expected an object entry");
  std::string name = entry.value("name", std::string());
  if (!entry.contains("name") || !entry["name"].is_string() || name.empty())
    throw DataError(file + ": object under \"" + where + "\": every object needs a \"name\" text");
  auto obj = std::make_unique<SceneObject>(name);
  SceneObject* o = obj.get();
  o->id_ = engine_.NextObjectId();
  o->isTemplate_ = asTemplate;
  into.push_back(std::move(obj));
  if (parent) o->transform.SetParent(parent, false);

  try {
    for (auto& [k, v] : entry.items())
      if (!kObjectKeys.count(k)) throw DataError("unknown key \"" + k + "\"");
    if (entry.contains("tag")) {
      if (!entry["tag"].is_string()) Expected("a tag text", entry["tag"]);
      o->tag_ = entry["tag"].get<std::string>();
    }
    if (entry.contains("layer")) {
      const json& l = entry["layer"];
      if (l.is_string()) {
        int n = LayerNumber(l.get<std::string>());
        if (n < 0) throw DataError("field \"layer\": unknown layer \"" + l.get<std::string>() + "\"");
        o->layer_ = n;
      } else if (l.is_number_integer()) {
        o->layer_ = l.get<int>();
      } else {
        Expected("a layer name", l);
      }
    }
    if (entry.contains("active")) {
      if (!entry["active"].is_boolean()) Expected("true or false for \"active\"", entry["active"]);
      o->activeSelf_ = entry["active"].get<bool>();
    }
    if (entry.contains("position")) o->transform.localPos_ = ReadVec2(entry["position"]);
    if (entry.contains("rotation")) {
      if (!entry["rotation"].is_number()) Expected("a rotation in degrees", entry["rotation"]);
      o->transform.localRot_ = entry["rotation"].get<float>();
    }
    if (entry.contains("scale")) o->transform.localScale_ = ReadVec2(entry["scale"]);
    o->transform.Touch();
  } catch (const DataError& e) {
    Fail(file, o, e.what());
  }
  o->RefreshActive(parent ? parent->Object().activeInTree_ : true);

  if (entry.contains("components")) {
    if (!entry["components"].is_array()) Fail(file, o, "\"components\" must be a list");
    for (auto& ce : entry["components"]) {
      if (!ce.is_object() || !ce.contains("type") || !ce["type"].is_string())
        Fail(file, o, "every component entry needs a \"type\" text");
      std::string type = ce["type"].get<std::string>();
      const Schema* s = ComponentRegistry().Find(type);
      if (!s) Fail(file, o, "unknown component type \"" + type + "\"");
      auto c = s->create();
      c->object_ = o;
      c->schema_ = s;
      pending.push_back({o, c.get(), &ce});
      o->components_.push_back(std::move(c));
    }
  }
  if (entry.contains("children")) {
    if (!entry["children"].is_array()) Fail(file, o, "\"children\" must be a list");
    for (auto& child : entry["children"]) BuildObject(child, &o->transform, asTemplate, into, file, pending);
  }
  if (entry.contains("grid")) {
    try {
      ExpandGrid(entry["grid"], *o, asTemplate, into, file);
    } catch (const DataError& e) {
      Fail(file, o, std::string("grid: ") + e.what());
    }
  }
  return o;
}

void SceneLoader::ExpandGrid(const json& grid, SceneObject& owner, bool asTemplate,
                             std::vector<std::unique_ptr<SceneObject>>& into, const std::string& file) {
  // A compact layout: rows of characters, each character a brick template from the legend.
  if (!grid.is_object()) Expected("a grid {origin, step, rows, legend}", grid);
  for (auto& [k, v] : grid.items())
    if (k != "origin" && k != "step" && k != "rows" && k != "legend" && k != "palette" && k != "comment")
      throw DataError("unknown key \"" + k + "\"");
  if (!grid.contains("rows") || !grid["rows"].is_array()) throw DataError("\"rows\" must be a list of texts");
  if (grid.contains("legend") && !grid["legend"].is_object()) throw DataError("\"legend\" must map characters to bricks");
  Vec2 origin = grid.contains("origin") ? ReadVec2(grid["origin"]) : Vec2{};
  Vec2 step = grid.contains("step") ? ReadVec2(grid["step"]) : Vec2{1.05f, 0.45f};
  // A palette is a legend shared by many levels (scenes/palettes/NAME.json); the level's own
  // legend adds to it and wins where both name a character.
  json legend = json::object();
  if (grid.contains("palette")) {
    if (!grid["palette"].is_string()) Expected("a palette name", grid["palette"]);
    std::string name = grid["palette"].get<std::string>();
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
      throw DataError("palette name \"" + name + "\" must be a plain name");
    json palette = ParseFile(engine_.ScenesDir() + "/palettes/" + name + ".json");
    if (!palette.is_object()) throw DataError("palette \"" + name + "\" must map characters to bricks");
    legend = std::move(palette);
  }
  if (grid.contains("legend"))
    for (auto& [k, v] : grid["legend"].items()) legend[k] = v;
  int row = 0;
  for (auto& r : grid["rows"]) {
    if (!r.is_string()) Expected("a row text", r);
    std::string text = r.get<std::string>();
    for (size_t col = 0; col < text.size(); ++col) {
      char ch = text[col];
      if (ch == ' ' || ch == '.') continue;
      std::string key(1, ch);
      if (!legend.contains(key)) throw DataError("row " + std::to_string(row) + ": character '" + key + "' is not in the legend");
      const json& def = legend[key];
      std::string tmplName;
      if (def.is_string()) tmplName = def.get<std::string>();
      else if (def.is_object() && def.contains("template") && def["template"].is_string())
        tmplName = def["template"].get<std::string>();
      else
        throw DataError("legend '" + key + "': expected a template name or {\"template\": name, \"fields\": {...}}");
      SceneObject* tmpl = LoadTemplate(tmplName);
      if (!tmpl) throw DataError("legend '" + key + "': template \"" + tmplName + "\" not found");
      SceneObject* brick = engine_.CloneTree(*tmpl, &owner.transform, asTemplate, into);
      brick->transform.SetLocalPosition({origin.x + step.x * static_cast<float>(col), origin.y - step.y * static_cast<float>(row)});
      if (def.is_object() && def.contains("name")) brick->SetName(def["name"].get<std::string>());
      if (def.is_object() && def.contains("fields")) {
        const json& fields = def["fields"];
        if (!fields.is_object()) throw DataError("legend '" + key + "': \"fields\" must map component types to values");
        std::vector<Pending> pending;
        for (auto& [type, values] : fields.items()) {
          Component* target = nullptr;
          for (auto& c : brick->components_)
            if (c->TypeName() == type) target = c.get();
          if (!target) throw DataError("legend '" + key + "': template \"" + tmplName + "\" has no " + type);
          json* entry = new json(values);
          (*entry)["type"] = type;
          heldOverrides_.emplace_back(entry);
          pending.push_back({brick, target, entry});
        }
        LoadFields(pending, file, {brick});
      }
    }
    ++row;
  }
}

void SceneLoader::LoadFields(std::vector<Pending>& pending, const std::string& file,
                             const std::vector<SceneObject*>& roots) {
  LoadContext ctx(engine_);
  ctx.file = file;
  ctx.fileRoots = roots;
  ctx.loadTemplate = [this](const std::string& n) { return LoadTemplate(n); };
  for (auto& p : pending) {
    ctx.owner = p.obj;
    const Schema& s = p.comp->GetSchema();
    for (auto& [key, value] : p.entry->items()) {
      if (key == "type" || key == "comment") continue;
      if (key == "enabled") {
        if (!value.is_boolean()) Fail(file, p.obj, s.name + ".enabled: expected true or false");
        p.comp->enabled_ = value.get<bool>();
        continue;
      }
      const FieldInfo* f = s.FindField(key);
      if (!f) Fail(file, p.obj, "unknown field \"" + key + "\" of " + s.name);
      try {
        f->load(*p.comp, DataNode(&value, &ctx));
      } catch (const DataError& e) {
        Fail(file, p.obj, "field \"" + key + "\" of " + s.name + ": " + e.what());
      } catch (const std::exception& e) {
        Fail(file, p.obj, "field \"" + key + "\" of " + s.name + ": " + e.what());
      }
    }
  }
}

void SceneLoader::Check(SceneObject& root, const std::string& file) {
  root.ForEachInTree(
      [&](SceneObject& o) {
        for (auto& c : o.components_) {
          for (auto& req : c->GetSchema().requires_) {
            bool found = false;
            for (auto& other : o.components_)
              if (other->TypeName() == req) found = true;
            if (!found) Fail(file, &o, c->TypeName() + " needs a " + req + " on the same object");
          }
          c->Validate([&](std::string_view field, std::string_view msg) {
            Fail(file, &o, "field \"" + std::string(field) + "\" of " + c->TypeName() + ": " + std::string(msg));
          });
        }
        for (auto& check : ComponentRegistry().ObjectChecks())
          check(o, [&](std::string_view field, std::string_view msg) {
            Fail(file, &o, (field.empty() ? std::string() : "field \"" + std::string(field) + "\": ") + std::string(msg));
          });
      },
      true);
}

}  // namespace br
