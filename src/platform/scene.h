// Scene objects, their transforms and components, handles that outlive nothing, and events.
// This is the surface every behaviour of the game is written against.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/math.h"

namespace br {

class SceneObject;
class Component;
class Behaviour;
class Schema;
class Collider;
struct Contact;
class Routine;

/// Gives a thing an identity that handles can watch: the token dies when the engine really destroys it.
class Tracked {
 public:
  Tracked() : life_(std::make_shared<char>(0)) {}
  Tracked(const Tracked&) : life_(std::make_shared<char>(0)) {}
  Tracked& operator=(const Tracked&) { return *this; }
  virtual ~Tracked() = default;
  /// The token a `Ref` watches; empty once the thing is gone.
  const std::shared_ptr<char>& LifeToken() const { return life_; }

 protected:
  /// Called by the engine when destruction takes effect.
  void EndLife() { life_.reset(); }

 private:
  std::shared_ptr<char> life_;
};

/// A non-owning handle to a scene object or component. It reads false (and compares equal to
/// an empty handle) once its target has been destroyed at the end of a frame.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {
    if (p) life_ = p->LifeToken();
  }
  Ref(T& p) : Ref(&p) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& o) : ptr_(o.Get()) {
    if (ptr_) life_ = ptr_->LifeToken();
  }

  /// The target, or null when there is none or it has been destroyed.
  T* Get() const { return life_.expired() ? nullptr : ptr_; }
  explicit operator bool() const { return Get() != nullptr; }
  /// Access the target; using a handle whose target is gone throws `std::logic_error`.
  T* operator->() const { return Checked(); }
  T& operator*() const { return *Checked(); }
  void Reset() { *this = Ref(); }

  /// A handle of another type to the same target, empty when the target is not one.
  template <class U>
  Ref<U> As() const {
    return Ref<U>(dynamic_cast<U*>(Get()));
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  T* Checked() const;
  T* ptr_ = nullptr;
  std::weak_ptr<char> life_;
};

[[noreturn]] void ThrowDeadRef(const char* what);

template <class T>
T* Ref<T>::Checked() const {
  T* p = Get();
  if (!p) ThrowDeadRef(ptr_ ? "a destroyed object" : "an empty reference");
  return p;
}

/// Position, z-rotation (degrees, counter-clockwise) and scale of an object relative to its parent,
/// and the tree of objects. World values are derived through the parents.
class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  Vec2 LocalPosition() const { return localPos_; }
  void SetLocalPosition(Vec2 p);
  float LocalRotation() const { return localRot_; }
  void SetLocalRotation(float degrees);
  Vec2 LocalScale() const { return localScale_; }
  void SetLocalScale(Vec2 s);

  /// World position.
  Vec2 Position() const;
  void SetPosition(Vec2 world);
  /// World z-rotation in degrees: the sum of the rotations up the tree.
  float Rotation() const;
  void SetRotation(float worldDegrees);
  /// Product of the scales up the tree (exact unless a rotated parent is scaled unevenly).
  Vec2 WorldScale() const;

  /// Moves by a world offset.
  void Translate(Vec2 worldDelta) { SetPosition(Position() + worldDelta); }
  /// Local point to world point.
  Vec2 TransformPoint(Vec2 local) const;
  /// World point to local point.
  Vec2 InverseTransformPoint(Vec2 world) const;
  /// Local direction to world direction (rotation only).
  Vec2 TransformDirection(Vec2 local) const;

  Transform* Parent() const { return parent_; }
  /// Re-parents; with `keepWorld` the world pose is kept, otherwise the local one.
  void SetParent(Transform* parent, bool keepWorld = true);
  int ChildCount() const { return static_cast<int>(children_.size()); }
  Transform* Child(int index) const;
  const std::vector<Transform*>& Children() const { return children_; }
  /// First direct child with this name, or null.
  Transform* FindChild(std::string_view name) const;
  /// Index among the parent's children.
  int SiblingIndex() const;
  bool IsDescendantOf(const Transform& other) const;

  SceneObject& Object() const { return *owner_; }
  /// Changes whenever the world pose of this transform changes (its own or a parent's move).
  uint64_t Revision() const { return revision_; }

 private:
  friend class SceneObject;
  friend class Engine;
  friend class SceneLoader;
  struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // [a c tx; b d ty]
  };
  const Affine& World() const;
  void Touch();
  void DetachFromParent();

  SceneObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec2 localPos_{};
  float localRot_ = 0;
  Vec2 localScale_{1, 1};
  uint64_t revision_ = 1;
  mutable bool worldDirty_ = true;
  mutable Affine world_{};
};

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
  void SetTag(std::string t) { tag_ = std::move(t); }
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

/// A component with lifecycle hooks, delayed calls by name and timed routines.
class Behaviour : public Component {
 public:
  /// When the object enters the scene (or, when created inactive, when it is first activated).
  virtual void OnCreate() {}
  virtual void OnActivate() {}
  virtual void OnDeactivate() {}
  /// Before its first frame or physics step.
  virtual void OnBegin() {}
  virtual void OnFrame() {}
  /// Every physics step, before the step.
  virtual void OnStep() {}
  /// After every frame's updates (screen clamps).
  virtual void OnFrameEnd() {}
  virtual void OnContact(const Contact&) {}
  virtual void OnContactEnd(const Contact&) {}
  /// Another collider entered this object's trigger area, or this object entered one.
  virtual void OnAreaEnter(Collider& other) { (void)other; }
  virtual void OnDestroy() {}
  virtual void OnQuit() {}

  /// Calls the schema method `name` once after `delay` seconds of game time.
  void CallLater(std::string_view name, float delay);
  /// Calls `name` after `first` seconds, then every `period` seconds.
  void CallRepeating(std::string_view name, float first, float period);
  void CancelCalls(std::string_view name);
  void CancelCalls();
  /// A delayed call of this name is waiting.
  bool IsCallPending(std::string_view name) const;

  /// Runs a routine on the main loop until it ends or this object is destroyed.
  void StartRoutine(Routine routine);
  void StopRoutines();

  bool HasBegun() const { return begun_; }

 private:
  friend class Engine;
  bool created_ = false;
  bool begun_ = false;
  bool activated_ = false;  // OnActivate delivered and not yet matched by OnDeactivate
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

/// A list of callbacks raised in subscription order. Subscribers are (object, member function)
/// pairs; a subscriber whose object has been destroyed is skipped and dropped.
template <class... Args>
class Event {
 public:
  template <class C>
  void Subscribe(C* obj, void (C::*fn)(Args...)) {
    Sub s;
    if constexpr (std::is_base_of_v<Tracked, C>) {
      s.life = obj->LifeToken();
      s.tracked = true;
    }
    s.obj = obj;
    s.key = Key(fn);
    s.call = [obj, fn](Args... a) { (obj->*fn)(a...); };
    subs_.push_back(std::move(s));
  }
  template <class C>
  void Unsubscribe(C* obj, void (C::*fn)(Args...)) {
    std::string k = Key(fn);
    for (auto it = subs_.begin(); it != subs_.end(); ++it)
      if (it->obj == obj && it->key == k) {
        subs_.erase(it);
        return;
      }
  }
  /// Calls every live subscriber in order; callbacks added during the raise wait for the next one.
  void Raise(Args... args) {
    if (subs_.empty()) return;
    auto snapshot = subs_;
    for (auto& s : snapshot) {
      if (s.tracked && s.life.expired()) continue;
      if (!Contains(s)) continue;  // unsubscribed by an earlier callback
      s.call(args...);
    }
    std::erase_if(subs_, [](const Sub& s) { return s.tracked && s.life.expired(); });
  }
  bool HasSubscribers() const {
    for (auto& s : subs_)
      if (!s.tracked || !s.life.expired()) return true;
    return false;
  }
  int Count() const {
    int n = 0;
    for (auto& s : subs_)
      if (!s.tracked || !s.life.expired()) ++n;
    return n;
  }
  void Clear() { subs_.clear(); }

 private:
  struct Sub {
    std::weak_ptr<char> life;
    bool tracked = false;
    const void* obj = nullptr;
    std::string key;
    std::function<void(Args...)> call;
  };
  template <class F>
  static std::string Key(F fn) {
    return std::string(reinterpret_cast<const char*>(&fn), sizeof(fn));
  }
  bool Contains(const Sub& s) const {
    for (auto& x : subs_)
      if (x.obj == s.obj && x.key == s.key) return true;
    return false;
  }
  std::vector<Sub> subs_;
};

// ---- The scene as a whole -------------------------------------------------------------

/// First active object with this tag, in creation order; null when there is none.
SceneObject* FindWithTag(std::string_view tag);
/// Every active object with this tag, in creation order.
std::vector<SceneObject*> FindAllWithTag(std::string_view tag);
/// First active object of the scene with this name, in creation order.
SceneObject* FindByName(std::string_view name);
/// An object by its path from the scene root ("Canvas/Pause/Continue"), active or not.
SceneObject* FindByPath(std::string_view path);
/// Every active component of type T in the scene, in object creation order.
template <class T>
std::vector<T*> FindAllComponents();
/// The same into a buffer the caller keeps (per-frame scans).
template <class T>
void FindAllComponents(std::vector<T*>& out);
/// A loaded template by name, or null.
SceneObject* FindTemplate(std::string_view name);

/// Copies a template (or any object) with its whole tree, at a world position and rotation,
/// optionally under a parent. References inside the copied tree point into the copy.
SceneObject& Spawn(const SceneObject& original, Vec2 position, float rotation, Transform* parent = nullptr);
/// Copies at the position and rotation stored in the original.
SceneObject& Spawn(const SceneObject& original, Transform* parent = nullptr);
/// A new empty object in the scene.
SceneObject& CreateObject(std::string name, Transform* parent = nullptr);
/// Destroys an object with its children at the end of this frame.
void Destroy(SceneObject* object);
void Destroy(Component* component);
/// Replaces the whole scene by the named one at the end of this frame.
void LoadScene(std::string_view name);
/// Name of the scene being played.
const std::string& CurrentSceneName();
/// Ends the application after this frame.
void QuitGame();

/// Layer number for a layer name of the project's table; -1 when unknown.
int LayerNumber(std::string_view name);
/// Layer name for a number; empty when unknown.
std::string LayerName(int number);

namespace detail {
void ForEachLiveObject(const std::function<void(SceneObject&)>& fn);
}

template <class T>
void FindAllComponents(std::vector<T*>& out) {
  out.clear();
  detail::ForEachLiveObject([&](SceneObject& o) {
    if (!o.IsActive()) return;
    for (T* t : o.GetAll<T>())
      if (t->Enabled()) out.push_back(t);
  });
}

template <class T>
std::vector<T*> FindAllComponents() {
  std::vector<T*> out;
  FindAllComponents(out);
  return out;
}

}  // namespace br
