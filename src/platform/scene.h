// The surface every behaviour of the game is written against: references (ref.h), events
// (event.h), transforms (transform.h), objects and components (object.h) and behaviours
// (behaviour.h), and here the scene as a whole: finding, spawning and destroying objects, loading
// scenes and the layer table.
//
// Thread safety: main loop only.
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/behaviour.h"
#include "platform/event.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/transform.h"

namespace br {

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
/// The slot of the running engine that keeps state of type `type` across scene loads.
std::shared_ptr<void>& KeptSlot(std::type_index type);
}  // namespace detail

/// State a behaviour keeps across scene loads, as the time scale is kept: one T for the running
/// engine's life, made on first use and gone with the engine (an editor's work while its level is
/// played). Throws std::logic_error when no engine runs.
template <class T>
T& KeptAcrossScenes() {
  std::shared_ptr<void>& slot = detail::KeptSlot(typeid(T));
  if (!slot) slot = std::make_shared<T>();
  return *static_cast<T*>(slot.get());
}

namespace detail {
void ForEachLiveObject(const std::function<void(SceneObject&)>& fn);
/// A number that changes whenever what the scene holds may have: an object made, copied,
/// destroyed, activated or deactivated, a component added, enabled, disabled or destroyed, a
/// scene loaded. 0 when there is no engine.
uint64_t SceneVersion();
/// Marks such a change (the engine and objects call it).
void SceneChanged();
}  // namespace detail

template <class T>
void FindAllComponents(std::vector<T*>& out) {
  // Scans that run every frame (cameras, animators, particles, menus) mostly find what they
  // found last time: while nothing in the scene changed, the last answer stands.
  static thread_local uint64_t seen = 0;
  static thread_local std::vector<T*> found;
  const uint64_t version = detail::SceneVersion();
  if (version != 0 && version == seen) {
    out = found;
    return;
  }
  out.clear();
  detail::ForEachLiveObject([&](SceneObject& o) {
    if (!o.IsActive()) return;
    for (T* t : o.GetAll<T>())
      if (t->Enabled()) out.push_back(t);
  });
  found = out;
  seen = version;
}

template <class T>
std::vector<T*> FindAllComponents() {
  std::vector<T*> out;
  FindAllComponents(out);
  return out;
}

}  // namespace br
