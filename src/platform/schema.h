// Component schemas: each component type describes itself once (name, data fields, callable
// methods). The scene loader, the template copier and widget bindings all work from that.
//
//   registry.Add<BallBehaviour>("BallBehaviour")
//       .Field("speed", &BallBehaviour::speed)
//       .Method("Launch", &BallBehaviour::Launch);
//
// Thread safety: main loop only (types are registered before the first engine starts).
#pragma once

#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/enum_names.h"
#include "platform/scene.h"

namespace br {

/// A problem in scene data; the loader adds the file and object path to the message.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A `DataError` whose message already names the file that holds the fault (a template or level
/// reached from another file): callers pass it on as it is instead of adding their own file.
class LocatedDataError : public DataError {
 public:
  using DataError::DataError;
  LocatedDataError(const std::string& message, std::string objectPath)
      : DataError(message), objectPath_(std::move(objectPath)) {}
  /// The path of the object at fault within its file ("Level07/Crusher"), when the fault is an
  /// object's; empty otherwise.
  const std::string& ObjectPath() const { return objectPath_; }

 private:
  std::string objectPath_;
};

/// The numbers a field accepts. Every number read from scene data is finite and, for whole
/// numbers, fits 32 bits; a field narrows that with `SchemaBuilder::Range` or `Above`.
struct NumberRange {
  double lo = -1e6;
  double hi = 1e6;
  bool loExclusive = false;  ///< "above lo" rather than "lo or more"
  bool Contains(double v) const { return (loExclusive ? v > lo : v >= lo) && v <= hi; }
  /// "from 0 to 31", "above 0 up to 100", for messages.
  std::string Describe() const;
};

/// Limits on what one load may build, so that hostile data ends in a message, not in a
/// run that eats the machine.
namespace DataLimits {
inline constexpr size_t kFileBytes = 4u << 20;       ///< one scene, template, level or palette file
inline constexpr int kNesting = 256;                 ///< JSON values inside values
inline constexpr int kHierarchyDepth = 100;          ///< objects under objects
inline constexpr size_t kObjects = 5000;             ///< objects of a scene with all its templates
inline constexpr size_t kComponentsPerObject = 32;
inline constexpr size_t kGridCells = 1000;           ///< bricks of one grid
inline constexpr double kPositionBound = 1000;       ///< |x|, |y| of positions, in world units (the field spans about 10)
}  // namespace DataLimits

class LoadContext;

/// Read access to one value of scene data, for field loaders. Wraps the loader's JSON.
class DataNode {
 public:
  DataNode(const void* json, LoadContext* ctx) : json_(json), ctx_(ctx) {}

  bool IsNull() const;
  bool IsBool() const;
  bool IsNumber() const;
  bool IsString() const;
  bool IsArray() const;
  bool IsObject() const;
  /// Typed reads; a value of another kind, a number that is not finite, lies outside the field's
  /// range or (for `AsInt`) is not whole or does not fit 32 bits throws `DataError`.
  bool AsBool() const;
  double AsNumber() const;
  int AsInt() const;
  std::string AsString() const;
  /// Array elements.
  size_t Size() const;
  DataNode operator[](size_t index) const;
  /// Object members.
  bool Has(std::string_view key) const;
  DataNode operator[](std::string_view key) const;
  std::vector<std::string> Keys() const;
  /// The JSON text of this value for messages, cut short (about 60 characters): only as much of
  /// the value is written as the message shows, however large or deep it is.
  std::string Dump() const;

  /// Resolves `{"object": path}` (from the scene root, or from the owning object with "./")
  /// or `{"template": name}`; null for a JSON null. Throws `DataError` when nothing matches.
  SceneObject* ResolveObject() const;
  /// For component references: the optional "component" type name given with an object reference.
  std::string ComponentName() const;
  /// Checks that an asset file exists under assets/ and returns its full path; throws otherwise.
  std::string ResolveAsset(std::string_view folder, std::string_view name) const;
  LoadContext* Context() const { return ctx_; }

 private:
  const void* json_;
  LoadContext* ctx_;
};

/// During a template copy: where each object and component of the original tree went.
class RefRemap {
 public:
  virtual ~RefRemap() = default;
  virtual SceneObject* Map(SceneObject* original) const = 0;
  virtual Component* Map(Component* original) const = 0;
};

/// How a field type is read from scene data and re-pointed in copies. Specialise it for a new
/// field type: `static void Load(const DataNode&, T&)`, `static void Remap(T&, const RefRemap&)`,
/// `static constexpr const char* kName`.
template <class T, class Enable = void>
struct FieldTraits;

void LoadValue(const DataNode& n, bool& v);
void LoadValue(const DataNode& n, int& v);
void LoadValue(const DataNode& n, float& v);
void LoadValue(const DataNode& n, double& v);
void LoadValue(const DataNode& n, std::string& v);
void LoadValue(const DataNode& n, Vec2& v);
void LoadValue(const DataNode& n, Color& v);

template <class T>
struct PlainFieldTraits {
  static void Load(const DataNode& n, T& v) { LoadValue(n, v); }
  static void Remap(T&, const RefRemap&) {}
};
template <>
struct FieldTraits<bool> : PlainFieldTraits<bool> {};
template <>
struct FieldTraits<int> : PlainFieldTraits<int> {};
template <>
struct FieldTraits<float> : PlainFieldTraits<float> {};
template <>
struct FieldTraits<double> : PlainFieldTraits<double> {};
template <>
struct FieldTraits<std::string> : PlainFieldTraits<std::string> {};
template <>
struct FieldTraits<Vec2> : PlainFieldTraits<Vec2> {};
template <>
struct FieldTraits<Color> : PlainFieldTraits<Color> {};

/// The registered name of a component type, or its C++ name when unregistered.
std::string RegisteredName(const std::type_info& type);

/// Picks the component of type T on a referenced object (the named one when the data says).
Component* PickComponent(SceneObject& obj, const DataNode& n, const std::function<bool(Component*)>& isT,
                         std::string_view wanted);

template <class T>
struct FieldTraits<Ref<T>> {
  static void Load(const DataNode& n, Ref<T>& v) {
    SceneObject* obj = n.ResolveObject();
    if (!obj) {
      v = nullptr;
      return;
    }
    if constexpr (std::is_same_v<T, SceneObject>) {
      v = obj;
    } else if constexpr (std::is_same_v<T, Transform>) {
      static_assert(!sizeof(T), "keep transforms as Ref<SceneObject>");
    } else {
      Component* c = PickComponent(
          *obj, n, [](Component* x) { return dynamic_cast<T*>(x) != nullptr; }, RegisteredName(typeid(T)));
      v = static_cast<T*>(dynamic_cast<T*>(c));
    }
  }
  static void Remap(Ref<T>& v, const RefRemap& map) {
    T* p = v.Get();
    if (!p) return;
    if constexpr (std::is_same_v<T, SceneObject>)
      v = map.Map(p);
    else
      v = dynamic_cast<T*>(map.Map(static_cast<Component*>(p)));
  }
};

template <class T>
struct FieldTraits<std::vector<T>> {
  static void Load(const DataNode& n, std::vector<T>& v) {
    if (!n.IsArray()) throw DataError("expected a list, found " + n.Dump());
    std::vector<T> out(n.Size());
    for (size_t i = 0; i < n.Size(); ++i) {
      try {
        FieldTraits<T>::Load(n[i], out[i]);
      } catch (const LocatedDataError&) {
        throw;
      } catch (const DataError& e) {
        throw DataError("item " + std::to_string(i) + ": " + e.what());
      }
    }
    v = std::move(out);
  }
  static void Remap(std::vector<T>& v, const RefRemap& map) {
    for (auto& x : v) FieldTraits<T>::Remap(x, map);
  }
};

/// Enumerations read from their names (platform/enum_names.h), or from their number.
template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void Load(const DataNode& n, E& v) {
    if (n.IsNumber()) {
      int i = n.AsInt();
      int count = EnumCount<E>();
      if (i < 0 || i >= count)
        throw DataError("expected a value from 0 to " + std::to_string(count - 1) + ", found " + std::to_string(i));
      v = static_cast<E>(i);
      return;
    }
    std::string s = n.AsString();
    if (auto e = EnumFromName<E>(s)) {
      v = *e;
      return;
    }
    throw DataError("unknown value \"" + s + "\" (expected one of " + EnumNameList<E>() + ")");
  }
  static void Remap(E&, const RefRemap&) {}
};

/// A widget event bound in scene data to a named method of a component:
/// `{"object": "Menu", "component": "MenuScript", "method": "NewGame"}`.
struct MethodBinding {
  Ref<Component> target;
  std::string method;
  /// Calls the bound method; false when nothing is bound or the target is gone.
  bool Invoke() const;
  bool IsBound() const { return !method.empty(); }
};
template <>
struct FieldTraits<MethodBinding> {
  static void Load(const DataNode& n, MethodBinding& v);
  static void Remap(MethodBinding& v, const RefRemap& map) { FieldTraits<Ref<Component>>::Remap(v.target, map); }
};

/// What a reference field needs of each object it names: the role the object plays ("a ball",
/// "a level") and what makes an object fit for it. Declared once, with the field, in its
/// component's schema (`SchemaBuilder::Takes`); the loader checks every object the field names
/// against it, and refuses a template named by a reference field that declares no role, so a new
/// reference cannot take any template by mistake.
struct Role {
  Role(std::string name, std::vector<std::string> components, std::vector<std::string> children = {})
      : name(std::move(name)), components(std::move(components)), children(std::move(children)) {}
  std::string name;                     ///< "a ball": how a message names the role
  std::vector<std::string> components;  ///< component types the object itself must carry
  std::vector<std::string> children;    ///< children it must hold: "Name", or "Name:Type" with that type
};

/// The objects a reference field's value names (null where an item is unset); for other types,
/// nothing.
template <class M>
struct RefTargets {
  static constexpr bool kReference = false;
  static void Add(const M&, std::vector<const SceneObject*>&) {}
};
template <class U>
struct RefTargets<Ref<U>> {
  static constexpr bool kReference = true;
  static void Add(const Ref<U>& r, std::vector<const SceneObject*>& out) {
    if constexpr (std::is_same_v<U, SceneObject>)
      out.push_back(r.Get());
    else
      out.push_back(r ? &r->Object() : nullptr);
  }
};
template <class U>
struct RefTargets<std::vector<Ref<U>>> {
  static constexpr bool kReference = true;
  static void Add(const std::vector<Ref<U>>& v, std::vector<const SceneObject*>& out) {
    for (const Ref<U>& r : v) RefTargets<Ref<U>>::Add(r, out);
  }
};

struct FieldInfo {
  std::string name;
  NumberRange range;  ///< for every number in the field's value
  std::function<void(Component&, const DataNode&)> load;
  std::function<void(const Component& from, Component& to)> copy;
  std::function<void(Component&, const RefRemap&)> remap;
  /// For a reference field (a `Ref` or a list of them): the objects it names. Empty otherwise.
  std::function<void(const Component&, std::vector<const SceneObject*>&)> targets;
  /// For a flag field (bool): its value. Empty otherwise.
  std::function<bool(const Component&)> flag;
  /// What the objects a reference field names must be (null: any object, but no template).
  std::shared_ptr<const Role> role;
  /// A list of references that must name at least one object.
  bool notEmpty = false;
};

/// Something the tree under a component's object must hold, checked at load: an object carrying
/// `type` (with a solid collider when `solid`), asked for always or only when the component's flag
/// field `flag` is set. `what` names it in a message ("its crusher").
struct TreePart {
  std::string flag;
  std::string type;
  std::string what;
  bool solid = false;
};

struct MethodInfo {
  std::string name;
  std::function<void(Component&)> call;
};

/// What the engine knows of one component type.
class Schema {
 public:
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  /// Component types that must be on the same object.
  std::vector<std::string> requires_;
  /// At most `perFileLimit` components of the types that share `limitGroup` in one file with
  /// what its grids expand to (0: no limit).
  std::string limitGroup;
  size_t perFileLimit = 0;
  /// At most one of this type among a scene's objects (a singleton such as the game manager).
  bool onePerScene = false;
  /// What the object's tree must hold (see TreePart).
  std::vector<TreePart> parts;
  /// The object lies within the field, where the camera shows it (x within ±2.8125, y within ±5),
  /// with its parents' transforms: a cat placed off the field could never be reached.
  bool inField = false;
  /// What each cell of a grid on the object must be (a level's grid holds bricks); null: anything.
  std::shared_ptr<const Role> cellRole;

  const FieldInfo* FindField(std::string_view n) const;
  const MethodInfo* FindMethod(std::string_view n) const;
};

template <class T>
class SchemaBuilder {
 public:
  explicit SchemaBuilder(Schema& s) : s_(&s) {}

  /// A data field: read from scene data, copied with templates.
  template <class M, class C>
    requires std::is_base_of_v<C, T>
  SchemaBuilder& Field(std::string name, M C::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.load = [member](Component& c, const DataNode& n) { FieldTraits<M>::Load(n, static_cast<T&>(c).*member); };
    f.copy = [member](const Component& from, Component& to) {
      static_cast<T&>(to).*member = static_cast<const T&>(from).*member;
    };
    f.remap = [member](Component& c, const RefRemap& map) { FieldTraits<M>::Remap(static_cast<T&>(c).*member, map); };
    if constexpr (RefTargets<M>::kReference)
      f.targets = [member](const Component& c, std::vector<const SceneObject*>& out) {
        RefTargets<M>::Add(static_cast<const T&>(c).*member, out);
      };
    if constexpr (std::is_same_v<M, bool>) f.flag = [member](const Component& c) { return static_cast<const T&>(c).*member; };
    s_->fields.push_back(std::move(f));
    return *this;
  }

  /// The last field added, a reference, names objects that play `role` (see Role).
  SchemaBuilder& Takes(Role role) {
    s_->fields.back().role = std::make_shared<const Role>(std::move(role));
    return *this;
  }
  /// The last field added, a list of references, names at least one object.
  SchemaBuilder& NotEmpty() {
    s_->fields.back().notEmpty = true;
    return *this;
  }
  /// A scene holds at most one object with this component.
  SchemaBuilder& OnePerScene() {
    s_->onePerScene = true;
    return *this;
  }
  /// The object's tree (the object and everything below it) holds an object carrying `type`;
  /// only when the flag field `flag` is set, if one is named.
  SchemaBuilder& NeedsInTree(std::string type, std::string what, std::string flag = "") {
    s_->parts.push_back({std::move(flag), std::move(type), std::move(what), false});
    return *this;
  }
  /// As NeedsInTree, and that object is active and carries a solid (non-trigger) collider: a ball
  /// can reach it.
  SchemaBuilder& NeedsHittableInTree(std::string type, std::string what) {
    s_->parts.push_back({"", std::move(type), std::move(what), true});
    return *this;
  }
  /// Each cell of a grid on the object plays `role` (a level's cells are bricks).
  SchemaBuilder& CellsTake(Role role) {
    s_->cellRole = std::make_shared<const Role>(std::move(role));
    return *this;
  }
  /// The object lies within the field (see Schema::inField).
  SchemaBuilder& InField() {
    s_->inField = true;
    return *this;
  }

  /// Narrows the numbers the last field added accepts to [lo, hi] (every number in it: both
  /// coordinates of a vector, each item of a list).
  SchemaBuilder& Range(double lo, double hi) {
    s_->fields.back().range = {lo, hi, false};
    return *this;
  }
  /// The last field added takes numbers above `lo` (sizes, masses, steps), up to `hi`.
  SchemaBuilder& Above(double lo, double hi = 1e6) {
    s_->fields.back().range = {lo, hi, true};
    return *this;
  }

  /// A method callable by name (delayed calls, widget bindings, animation events).
  template <class C>
    requires std::is_base_of_v<C, T>
  SchemaBuilder& Method(std::string name, void (C::*fn)()) {
    s_->methods.push_back({std::move(name), [fn](Component& c) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }

  /// One file of scene data may hold at most `limit` components of the types that name this
  /// group (colliders, bodies): what makes a physics step cost the square of a count.
  SchemaBuilder& LimitPerFile(std::string group, size_t limit) {
    s_->limitGroup = std::move(group);
    s_->perFileLimit = limit;
    return *this;
  }

  /// Scene data must put a component of this type on the same object.
  SchemaBuilder& Requires(std::string typeName) {
    s_->requires_.push_back(std::move(typeName));
    return *this;
  }

 private:
  Schema* s_;
};

/// Every component type the engine can create by name.
class Registry {
 public:
  template <class T>
  SchemaBuilder<T> Add(std::string name) {
    auto s = std::make_unique<Schema>();
    s->name = std::move(name);
    s->type = typeid(T);
    s->create = [] { return std::unique_ptr<Component>(new T()); };
    Schema& ref = Insert(std::move(s));
    return SchemaBuilder<T>(ref);
  }
  const Schema* Find(std::string_view name) const;
  const Schema* Find(std::type_index type) const;

  /// A rule checked on every object that scene data builds (tags that need a component, …):
  /// report problems through `fail(field, message)`.
  using ObjectCheck = std::function<void(const SceneObject&, const std::function<void(std::string_view, std::string_view)>&)>;
  void AddObjectCheck(ObjectCheck check) { checks_.push_back(std::move(check)); }
  const std::vector<ObjectCheck>& ObjectChecks() const { return checks_; }

 private:
  Schema& Insert(std::unique_ptr<Schema> s);
  std::map<std::string, std::unique_ptr<Schema>, std::less<>> byName_;
  std::map<std::type_index, Schema*> byType_;
  std::vector<ObjectCheck> checks_;
};

/// The registry of the running engine.
Registry& ComponentRegistry();

}  // namespace br
