#pragma once
// Per-frame component lookups without a failed dynamic_cast per component: a miss there compares
// type names character by character, and the frame asks for a few types over every component of
// the scene. The answer for a dynamic type never changes, so it is worked out once per type.
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "platform/scene.h"

namespace br {

/// Whether this component is a T (or derives from one).
template <class T>
bool IsKind(const Component& c) {
  static thread_local std::vector<std::pair<const std::type_info*, bool>> known;
  const std::type_info* type = &typeid(c);
  for (const auto& [t, is] : known)
    if (t == type) return is;
  bool is = dynamic_cast<const T*>(&c) != nullptr;
  known.emplace_back(type, is);
  return is;
}

/// Whether any component of the object is a T: when not, Get<T>() is null and GetAll<T>() empty.
template <class T>
bool MayHave(const SceneObject& o) {
  for (const auto& c : o.Components())
    if (IsKind<T>(*c)) return true;
  return false;
}

/// The object's T as Get<T>() finds it, skipping objects that have none cheaply.
template <class T>
T* QuickGet(const SceneObject& o) {
  return MayHave<T>(o) ? o.Get<T>() : nullptr;
}

/// What FindAllComponents<T>() returns, in the same order, into a reused buffer.
template <class T>
void ScanComponents(std::vector<T*>& out) {
  out.clear();
  Engine* e = Engine::TryCurrent();
  if (!e) return;
  const auto& objs = e->Objects();
  for (size_t i = 0, n = objs.size(); i < n; ++i) {
    SceneObject& o = *objs[i];
    if (!o.IsActive() || !MayHave<T>(o)) continue;
    for (T* t : o.GetAll<T>())
      if (t->Enabled()) out.push_back(t);
  }
}

}  // namespace br
