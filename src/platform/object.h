// Scene objects and the components attached to them, and the typed lookups between them.
//
// Thread safety: main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>
#include "platform/ref.h"
#include "platform/transform.h"

namespace br {

class Component;
class Schema;

/// One thing in a scene: a name, a tag, a layer, an active flag, a transform and components.
class SceneObject final : public Tracked {
 public:
  explicit SceneObject(std::string name);
  ~SceneObject() override;
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  Transform transform;

  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string t);
  bool HasTag(std::string_view t) const { return tag_ == t; }
  int Layer() const { return layer_; }
  void SetLayer(int l) { layer_ = l; }

  /// Its own flag.
  bool ActiveSelf() const { return activeSelf_; }
  /// Active in the scene: its own flag and every parent's are set, and it is not a template.
  bool IsActive() const { return activeInTree_ && !isTemplate_; }
  /// Activates or deactivates it with its children (their own flags are kept).
  void SetActive(bool active);
  /// Template objects live outside the scene: never active, never found.
  bool IsTemplate() const { return isTemplate_; }
  /// Destruction was asked for and takes effect at the end of the frame.
  bool IsDestroying() const { return destroying_; }
  /// Number in creation order, unique for the run.
  uint64_t Id() const { return id_; }

  Transform* Parent() const { return transform.Parent(); }
  SceneObject* ParentObject() const { return transform.Parent() ? &transform.Parent()->Object() : nullptr; }
  int ChildCount() const { return transform.ChildCount(); }
  SceneObject* Child(int index) const;
  /// First direct child with this name, or null.
  SceneObject* FindChild(std::string_view name) const;
  /// Path from the root, "Level/Crusher/Cog1".
  std::string Path() const;

  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  /// First component of type T on this object, or null.
  template <class T>
  T* Get() const;
  /// Every component of type T on this object, in order.
  template <class T>
  std::vector<T*> GetAll() const;
  /// First T on this object or below it (depth first); inactive objects only when asked.
  template <class T>
  T* FindInDescendants(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindAllInDescendants(bool includeInactive = false) const;
  /// First T on this object or its nearest ancestor that has one.
  template <class T>
  T* FindInAncestors() const;

  /// Adds a registered component type; a live object runs its creation hooks at once.
  template <class T>
  T& Add() {
    return static_cast<T&>(AddComponent(typeid(T)));
  }
  Component& AddComponent(const std::type_info& type);
  Component& AddComponent(const Schema& schema);

  /// Visits this object and everything below it, depth first (inactive ones only when asked).
  void ForEachInTree(const std::function<void(SceneObject&)>& fn, bool includeInactive = false);

 private:
  friend class Engine;
  friend class SceneLoader;
  friend class Component;
  friend class Transform;
  void RefreshActive(bool parentActive);

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInTree_ = true;
  bool isTemplate_ = false;
  bool destroying_ = false;
  bool live_ = false;  // introduced into the scene (hooks running)
  uint64_t id_ = 0;
  std::vector<std::unique_ptr<Component>> components_;
};

/// Base of everything attached to an object. Plain components hold data; see `Behaviour` for hooks.
class Component : public Tracked {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ~Component() override = default;

  SceneObject& Object() const { return *object_; }
  Transform& transform() const { return object_->transform; }
  /// The type's schema (name, fields, callable methods).
  const Schema& GetSchema() const { return *schema_; }
  const std::string& TypeName() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  /// Enabled and on an active object of the scene.
  bool IsActive() const { return enabled_ && object_->IsActive(); }

  /// Shorthands for the owning object's lookups.
  template <class T>
  T* Get() const {
    return object_->Get<T>();
  }

  /// Calls a method named in the schema; false when there is none.
  bool CallMethod(std::string_view name);

  /// The component's own type as a small number, the same for every component of that type (for
  /// lookups by type: an index where a type name would be compared).
  int KindIndex() const {
    if (kindIndex_ < 0) kindIndex_ = KindIndexOf(typeid(*this));
    return kindIndex_;
  }

  /// Checks the values loaded from scene data; report problems through the callback (field, message).
  virtual void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const {
    (void)fail;
  }

 protected:
  virtual void EnabledChanged() {}

 private:
  friend class SceneObject;
  friend class Engine;
  friend class SceneLoader;
  static int KindIndexOf(const std::type_info& type);
  SceneObject* object_ = nullptr;
  const Schema* schema_ = nullptr;
  mutable int kindIndex_ = -1;
  bool enabled_ = true;
  bool destroying_ = false;
};

namespace detail {
/// Whether a component is a T. A failed dynamic_cast compares type names character by character,
/// and lookups miss far more often than they hit, so the answer is kept per dynamic type, in a
/// table indexed by the component's kind: one load per component, no hashing.
template <class T>
bool IsKind(const Component& c) {
  static thread_local std::vector<signed char> known;  // 0: not asked yet, 1: is a T, -1: is not
  const size_t k = static_cast<size_t>(c.KindIndex());
  if (k < known.size() && known[k] != 0) return known[k] > 0;
  bool is = dynamic_cast<const T*>(&c) != nullptr;
  if (k >= known.size()) known.resize(k + 1, 0);
  known[k] = is ? 1 : -1;
  return is;
}
}  // namespace detail

template <class T>
T* SceneObject::Get() const {
  for (auto& c : components_)
    if (!c->destroying_ && detail::IsKind<T>(*c)) return dynamic_cast<T*>(c.get());
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetAll() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (!c->destroying_ && detail::IsKind<T>(*c)) out.push_back(dynamic_cast<T*>(c.get()));
  return out;
}

template <class T>
T* SceneObject::FindInDescendants(bool includeInactive) const {
  if (!includeInactive && !activeInTree_) return nullptr;
  if (auto* t = Get<T>()) return t;
  for (Transform* c : transform.Children())
    if (auto* t = c->Object().FindInDescendants<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::FindAllInDescendants(bool includeInactive) const {
  std::vector<T*> out;
  const_cast<SceneObject*>(this)->ForEachInTree(
      [&](SceneObject& o) {
        for (T* t : o.GetAll<T>()) out.push_back(t);
      },
      includeInactive);
  return out;
}

template <class T>
T* SceneObject::FindInAncestors() const {
  for (const SceneObject* o = this; o; o = o->ParentObject())
    if (auto* t = o->Get<T>()) return t;
  return nullptr;
}

}  // namespace br
