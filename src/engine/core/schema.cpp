/*
 * Registers component types, finds them by name or by C++ type, and turns data nodes into field
 * values. Registration fills two indexes over the same Schema objects. The loaders for vectors,
 * colours and method bindings check the node's shape and throw DataError when it doesn't fit. A
 * bound method is kept by name and looked up in the component's schema at each call.
 */
#include "platform/schema.h"

#include <stdexcept>

namespace br {

Registry& ComponentRegistry() {
  // Built at the first call, so types can register during static initialisation whatever order the
  // source files are initialised in.
  static Registry registry;
  return registry;
}

Schema& Registry::Insert(std::unique_ptr<Schema> s) {
  // Checked before either index changes, so a refused duplicate leaves the registry as it was.
  if (byName_.count(s->name)) throw std::logic_error("component type registered twice: " + s->name);
  Schema& ref = *s;
  // This index holds a plain pointer and has to be filled before the move below empties s. The
  // name index owns the schema.
  byType_[s->type] = s.get();
  byName_[s->name] = std::move(s);
  return ref;
}

const Schema* Registry::Find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

const Schema* Registry::Find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

const FieldInfo* Schema::FindField(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* Schema::FindMethod(std::string_view n) const {
  for (auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

std::string NumberRange::Describe() const {
  auto show = [](double v) {
    std::string s = std::to_string(v);
    if (s.find('.') != std::string::npos) {
      // Trims the six decimals of to_string: 2.500000 becomes 2.5, and 3.000000 becomes "3." and
      // then loses its dot.
      s.erase(s.find_last_not_of('0') + 1);
      if (s.back() == '.') s.pop_back();
    }
    return s;
  };
  return (loExclusive ? "above " + show(lo) + " up to " : "from " + show(lo) + " to ") + show(hi);
}

std::string RegisteredName(const std::type_info& type) {
  const Schema* s = ComponentRegistry().Find(std::type_index(type));
  return s ? s->name : type.name();
}

void LoadValue(const DataNode& n, bool& v) { v = n.AsBool(); }
void LoadValue(const DataNode& n, int& v) { v = n.AsInt(); }
void LoadValue(const DataNode& n, float& v) { v = static_cast<float>(n.AsNumber()); }
void LoadValue(const DataNode& n, double& v) { v = n.AsNumber(); }
void LoadValue(const DataNode& n, std::string& v) { v = n.AsString(); }

void LoadValue(const DataNode& n, Vec2& v) {
  // A third number is accepted and ignored.
  if (!n.IsArray() || n.Size() < 2 || n.Size() > 3) throw DataError("expected [x, y], found " + n.Dump());
  v = {static_cast<float>(n[0].AsNumber()), static_cast<float>(n[1].AsNumber())};
}

void LoadValue(const DataNode& n, Color& v) {
  // [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
  if (n.IsString()) {
    std::string s = n.AsString();
    auto hex = [&](size_t i) { return static_cast<float>(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.f; };
    // The text is checked in full before hex reads it, because stoi reports bad digits with an
    // exception of its own instead of a DataError. A pair such as "80" becomes 128 / 255, about
    // 0.502.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
        s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
      throw DataError("expected a colour \"#rrggbb\", found " + n.Dump());
    v = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.f};
    return;
  }
  if (!n.IsArray() || n.Size() < 3 || n.Size() > 4) throw DataError("expected a colour [r, g, b, a], found " + n.Dump());
  float c[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < n.Size(); ++i) {
    c[i] = static_cast<float>(n[i].AsNumber());
    if (c[i] < 0 || c[i] > 1) throw DataError("colour components lie in [0, 1], found " + n.Dump());
  }
  v = {c[0], c[1], c[2], c[3]};
}

Component* PickComponent(SceneObject& obj, const DataNode& n, const std::function<bool(Component*)>& isT,
                         std::string_view wanted) {
  // With a component named in the data it must match by name as well as by kind; otherwise the
  // first of the right kind is taken.
  std::string named = n.ComponentName();
  for (auto& c : obj.Components())
    if (isT(c.get()) && (named.empty() || c->TypeName() == named)) return c.get();
  throw DataError("\"" + obj.Path() + "\" has no component " + (named.empty() ? std::string(wanted) : named) +
                  " of the kind this field needs");
}

bool MethodBinding::Invoke() const {
  Component* c = target.Get();
  if (!c || method.empty()) return false;
  return c->CallMethod(method);
}

void FieldTraits<MethodBinding>::Load(const DataNode& n, MethodBinding& v) {
  if (n.IsNull()) {
    v = {};
    return;
  }
  if (!n.IsObject() || !n.Has("method")) throw DataError("expected {\"object\", \"component\", \"method\"}, found " + n.Dump());
  SceneObject* obj = n.ResolveObject();
  std::string method = n["method"].AsString();
  // The test is whether the component's schema has the method, so a missing method fails at load
  // and not at the first call.
  Component* target = PickComponent(
      *obj, n, [&](Component* c) { return c->GetSchema().FindMethod(method) != nullptr; }, "with method " + method);
  // Assigned after both lookups have succeeded, so a throw leaves the previous binding in place.
  v.target = target;
  v.method = method;
}

}  // namespace br
