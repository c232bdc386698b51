/*
 * Runs a game: it holds the scene's objects, templates, delayed calls and routines, and moves them
 * on frame by frame in a fixed order from input to drawing. `RunFrame` walks one shared list of
 * behaviours, whose flags record which life-cycle hooks have already run. Destruction and
 * requested scene changes are queued while hooks run and carried out in `EndOfFrame`. One engine
 * at a time is current, and the free functions, `Behaviour`'s scheduling and `Time` forward to it.
 * A process-wide scene version lets searches keep their results until something changes.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/json_file.h"
#include "engine/core/loader.h"
#include "platform/log.h"

namespace br {

namespace {
Engine* g_current = nullptr;
// Held while the current engine changes, so a worker thread posting a continuation never meets an
// engine half gone.
std::mutex g_currentMutex;
// Layer names by layer number. The table belongs to the process, not to an engine: the engine made
// last has filled it.
std::vector<std::string> g_layers;
}  // namespace

Engine::Engine(Options options) : options_(std::move(options)) {
  scenesDir_ = options_.scenesDir.empty() ? options_.dataRoot + "/scenes" : options_.scenesDir;
  {
    std::lock_guard lock(g_currentMutex);
    // The engine that was current is remembered, so engines can nest.
    previous_ = g_current;
    g_current = this;
  }
  detail::SceneChanged();
  LoadLayers();
}

Engine::~Engine() {
  // Its scene's last hooks (OnQuit, OnDestroy) reach this engine's own systems, its preferences
  // among them, even when a newer engine has become current meanwhile (a test that replaces its
  // scene makes the new engine before the old one goes): they are made with this one current.
  Engine* outer = nullptr;
  {
    std::lock_guard lock(g_currentMutex);
    outer = g_current;
    g_current = this;
  }
  Shutdown();
  ClearScene();
  // The systems go after the scene, because `ClearScene` still calls them for each object that is
  // destroyed and for the unloading itself.
  systems_.clear();
  // Whatever the scene's last hooks and the systems started on their way out.
  JoinWorkers();
  std::lock_guard lock(g_currentMutex);
  // When a newer engine had taken over before this teardown, it becomes current again.
  g_current = outer == this ? previous_ : outer;
  detail::SceneChanged();
}

Engine& Engine::Current() {
  if (!g_current) throw std::logic_error("no engine is running");
  return *g_current;
}
Engine* Engine::TryCurrent() { return g_current; }

std::string Engine::AssetPath(std::string_view relative) const {
  return options_.dataRoot + "/assets/" + std::string(relative);
}

// Reads and checks the whole table before anything uses it, so a bad file throws and leaves the
// layers in use as they were. Without a file, the default-made table is returned.
LayerTable ReadLayerTable(const std::string& path) {
  LayerTable table;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return table;
  nlohmann::json j = ParseDataText(ReadDataText(path, 64 * 1024), path, 8);
  auto fail = [&](const std::string& what) { throw LocatedDataError(path + ": " + what); };
  if (!j.is_object()) fail("a layer table holds {\"layers\": [...], \"ignoreCollisions\": [...]}");
  for (auto& [k, v] : j.items())
    if (k != "layers" && k != "ignoreCollisions" && k != "comment") fail("unknown key " + ShortJson(k));
  if (!j.contains("layers") || !j["layers"].is_array() || j["layers"].empty())
    fail("\"layers\" must be a list of layer names");
  // Scene data numbers layers from 0 to 31.
  if (j["layers"].size() > 32) fail("\"layers\" names more than 32 layers");
  table.names.clear();
  for (size_t i = 0; i < j["layers"].size(); ++i) {
    const nlohmann::json& l = j["layers"][i];
    if (!l.is_string() || l.get_ref<const std::string&>().empty())
      fail("\"layers\" item " + std::to_string(i) + " is not a layer name: " + ShortJson(l));
    // A layer's number is its position in this list and is looked up by name, so a repeated name
    // would leave the second number out of reach.
    if (std::find(table.names.begin(), table.names.end(), l.get<std::string>()) != table.names.end())
      fail("\"layers\" names " + ShortJson(l) + " twice");
    table.names.push_back(l.get<std::string>());
  }
  if (!j.contains("ignoreCollisions")) return table;
  const auto& pairs = j["ignoreCollisions"];
  if (!pairs.is_array()) fail("\"ignoreCollisions\" must be a list of layer pairs");
  for (const auto& p : pairs) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string())
      fail("\"ignoreCollisions\" entry " + ShortJson(p) + " is not a pair of layer names");
    // Names become positions here: with layers ["Default", "Ball", "Bricks"], the pair ["Bricks",
    // "Ball"] is stored as (2, 1).
    int a = -1, b = -1;
    for (size_t i = 0; i < table.names.size(); ++i) {
      if (table.names[i] == p[0].get_ref<const std::string&>()) a = static_cast<int>(i);
      if (table.names[i] == p[1].get_ref<const std::string&>()) b = static_cast<int>(i);
    }
    if (a < 0 || b < 0) fail("\"ignoreCollisions\" entry " + ShortJson(p) + " names an unknown layer");
    table.ignored.emplace_back(a, b);
  }
  return table;
}

void Engine::LoadLayers() {
  // Layer names are project data; a missing table leaves only "Default". The same file says which
  // layer pairs pass through each other: "ignoreCollisions": [["Bonuses", "Bricks"], ...].
  LayerTable table = ReadLayerTable(AssetPath("config/layers.json"));
  g_layers = std::move(table.names);
  ignoredLayerPairs_ = std::move(table.ignored);
}

int LayerNumber(std::string_view name) {
  for (size_t i = 0; i < g_layers.size(); ++i)
    if (g_layers[i] == name) return static_cast<int>(i);
  return -1;
}
std::string LayerName(int number) {
  if (number < 0 || number >= static_cast<int>(g_layers.size())) return {};
  return g_layers[number];
}

// ---- Scenes -------------------------------------------------------------------------------

void Engine::LoadSceneNow(const std::string& name) {
  // The name is pasted into a file path below, so separators and dots must not get through.
  if (!IsPlainDataName(name))
    throw DataError("scene name " + ShortJson(name) + " must be a plain name (letters, digits, '_', '-')");
  std::string path = scenesDir_ + "/" + name + ".json";
  if (!std::filesystem::exists(path)) throw DataError(path + ": no such scene file (scene \"" + name + "\")");
  LoadSceneFile(path, name);
}

void Engine::LoadSceneFile(const std::string& path, const std::string& name) {
  // Build the whole new scene first, so bad data leaves the current one untouched.
  StagedScene staged = SceneLoader(*this).LoadScene(path);
  ClearScene();
  sceneName_ = name;
  Adopt(std::move(staged));
}

// Empties the scene in an order that lets the last hooks still find it: systems hear of the
// unloading first, then the destruction runs with its hooks, and only afterwards are routines,
// objects and templates freed.
void Engine::ClearScene() {
  detail::SceneChanged();
  for (auto& s : systems_) s->SceneUnloading();
  // Everything leaves: deactivate and destroy in creation order, then free.
  for (auto& o : objects_)
    if (o->live_ && !o->destroying_) Destroy(o.get());
  FinishDestruction();
  calls_.clear();
  // A coroutine frame is not freed by dropping its handle, so each one has to be destroyed
  // explicitly before the list is cleared.
  for (auto& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
  objects_.clear();
  detail::SceneChanged();
  behaviours_.clear();
  for (auto& t : templates_) t->EndLife();
  templates_.clear();
  templateRoots_.clear();
  pendingObjects_.clear();
  pendingComponents_.clear();
  // Time left over from the old scene must not cause a physics step in the new one.
  accumulator_ = 0;
}

void Engine::Adopt(StagedScene staged) {
  for (auto& t : staged.templates) templates_.push_back(std::move(t));
  // A template name that is already known is replaced here, whereas `AdoptTemplates` keeps the one
  // it has.
  for (auto& [n, t] : staged.templateRoots) templateRoots_[n] = t;
  // The new objects are the ones from this index on; `Introduce` takes the index because its hooks
  // may add to the vector, which would invalidate an iterator.
  size_t first = objects_.size();
  for (auto& o : staged.objects) objects_.push_back(std::move(o));
  detail::SceneChanged();
  Introduce(first);
  // Systems hear of the scene after its behaviours have had `OnCreate` and `OnActivate`.
  for (auto& s : systems_) s->SceneLoaded();
}

void Engine::AdoptTemplates(StagedScene staged) {
  for (auto& t : staged.templates) templates_.push_back(std::move(t));
  // `emplace` leaves an existing entry alone, so the first template to take a name keeps it.
  for (auto& [n, t] : staged.templateRoots) templateRoots_.emplace(n, t);
}

SceneObject* Engine::FindTemplate(std::string_view name) const {
  auto it = templateRoots_.find(name);
  return it == templateRoots_.end() ? nullptr : it->second;
}

std::vector<SceneObject*> Engine::Roots() const {
  // Asked several times a frame (widgets, the focus ring, paths); the answer stands while the
  // scene does.
  const uint64_t version = detail::SceneVersion();
  // Version 0 means that no engine is current, so there is nothing to compare with and the list is
  // built afresh. The result is returned by copy, so callers may create or destroy objects while
  // looping over it.
  if (version == 0 || version != rootsVersion_) {
    roots_.clear();
    for (auto& o : objects_)
      if (!o->Parent() && !o->destroying_) roots_.push_back(o.get());
    rootsVersion_ = version;
  }
  return roots_;
}

// Walks the path one name at a time. For "A/B/C" the head is "A" and the rest "B/C"; `FindChild`
// is asked for "B", then for "C", and the empty rest ends the walk. If the walk fails below one
// root, other roots of the same name are tried, so the first complete match wins.
SceneObject* Engine::FindByPath(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (SceneObject* r : Roots()) {
    if (r->Name() != head) continue;
    SceneObject* cur = r;
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    while (cur && !rest.empty()) {
      size_t s = rest.find('/');
      cur = cur->FindChild(rest.substr(0, s));
      rest = s == std::string_view::npos ? std::string_view{} : rest.substr(s + 1);
    }
    if (cur) return cur;
  }
  return nullptr;
}

// ---- Objects ------------------------------------------------------------------------------

SceneObject& Engine::CreateObject(std::string name, Transform* parent) {
  auto obj = std::make_unique<SceneObject>(std::move(name));
  obj->id_ = NextObjectId();
  SceneObject& ref = *obj;
  size_t first = objects_.size();
  objects_.push_back(std::move(obj));
  detail::SceneChanged();
  // The parent is set before `Introduce`, so the object is already in its place when it becomes
  // live.
  if (parent) ref.transform.SetParent(parent, false);
  Introduce(first);
  return ref;
}

// Copies a tree in two passes. The first creates objects and components, copies their fields and
// notes which copy stands for which original; the second redirects references inside the copies.
// The copies are not live yet, so no hook runs here: for a spawned copy that is left to
// `Introduce`.
SceneObject* Engine::CloneTree(const SceneObject& src, Transform* parent, bool asTemplate,
                               std::vector<std::unique_ptr<SceneObject>>& into) {
  struct Remap : RefRemap {
    std::unordered_map<const SceneObject*, SceneObject*> objects;
    std::unordered_map<const Component*, Component*> components;
    SceneObject* Map(SceneObject* o) const override {
      auto it = objects.find(o);
      // A reference to something outside the copied tree is kept as it is. If a paddle refers to
      // its own child and to a ball elsewhere, its copy refers to the copied child and to the same
      // ball.
      return it == objects.end() ? o : it->second;
    }
    Component* Map(Component* c) const override {
      auto it = components.find(c);
      return it == components.end() ? c : it->second;
    }
  } remap;

  std::vector<std::pair<const Component*, Component*>> copies;
  std::function<SceneObject*(const SceneObject&, Transform*)> copy = [&](const SceneObject& s, Transform* p) {
    auto obj = std::make_unique<SceneObject>(s.name_);
    SceneObject* o = obj.get();
    o->id_ = NextObjectId();
    o->tag_ = s.tag_;
    o->layer_ = s.layer_;
    o->activeSelf_ = s.activeSelf_;
    o->isTemplate_ = asTemplate;
    o->transform.localPos_ = s.transform.localPos_;
    o->transform.localRot_ = s.transform.localRot_;
    o->transform.localScale_ = s.transform.localScale_;
    // `into` may be the very list that holds the originals. Growing it moves only the owning
    // pointers, so references to the objects stay valid.
    into.push_back(std::move(obj));
    detail::SceneChanged();
    if (p) o->transform.SetParent(p, false);
    remap.objects[&s] = o;
    for (auto& c : s.components_) {
      if (c->destroying_) continue;
      auto nc = c->schema_->create();
      nc->object_ = o;
      nc->schema_ = c->schema_;
      nc->enabled_ = c->enabled_;
      for (auto& f : c->schema_->fields) f.copy(*c, *nc);
      remap.components[c.get()] = nc.get();
      copies.emplace_back(c.get(), nc.get());
      o->components_.push_back(std::move(nc));
    }
    for (Transform* child : s.transform.Children())
      if (!child->Object().destroying_) copy(child->Object(), &o->transform);
    return o;
  };
  SceneObject* root = copy(src, parent);
  // This has to wait until the whole tree is copied, since a field may refer to an object or
  // component that is copied later than its own.
  for (auto& [from, to] : copies)
    for (auto& f : to->schema_->fields) f.remap(*to, remap);
  // Active flags in the tree follow the new parents.
  root->RefreshActive(parent ? parent->Object().activeInTree_ : true);
  return root;
}

SceneObject& Engine::SpawnCopy(const SceneObject& original, Transform* parent, const Vec2* worldPos,
                               const float* worldRot) {
  size_t first = objects_.size();
  // The copy is made without a parent and attached afterwards. The parent may be the original
  // itself, and attaching the copy early would add to the child list that is being copied.
  SceneObject* root = CloneTree(original, nullptr, false, objects_);
  if (parent) {
    root->transform.SetParent(parent, false);
    root->RefreshActive(parent->Object().activeInTree_);
  }
  // Position and rotation are set before `Introduce`, so `OnCreate` already sees the final place.
  if (worldPos) root->transform.SetPosition(*worldPos);
  if (worldRot) root->transform.SetRotation(*worldRot);
  Introduce(first);
  return *root;
}

Component& Engine::AddComponentTo(SceneObject& obj, const Schema& schema) {
  auto c = schema.create();
  c->object_ = &obj;
  c->schema_ = &schema;
  Component& ref = *c;
  obj.components_.push_back(std::move(c));
  detail::SceneChanged();
  // On a live object the hooks run at once, before the caller gets the component back. On an
  // object not yet live, `Introduce` will find the component later.
  if (obj.live_)
    if (auto* b = dynamic_cast<Behaviour*>(&ref)) IntroduceBehaviour(*b);
  return ref;
}

// Registers the behaviours of all objects from the given index on, then runs their first hooks. A
// hook may spawn more objects; that nested call handles its own range, and `fresh` is a separate
// list, so this loop is not disturbed.
void Engine::Introduce(size_t firstNewObject) {
  // Mark the new objects live first, so hooks that search the scene see the whole new tree.
  std::vector<Behaviour*> fresh;
  for (size_t i = firstNewObject; i < objects_.size(); ++i) {
    SceneObject& o = *objects_[i];
    o.live_ = true;
    for (auto& c : o.components_)
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        behaviours_.push_back(b);
        fresh.push_back(b);
      }
  }
  for (Behaviour* b : fresh) {
    // An inactive behaviour stays registered without `OnCreate`; `ActivationChanged` or
    // `EnabledChanged` runs it when the behaviour first becomes active.
    if (!b->IsActive()) continue;
    if (!b->created_) {
      b->created_ = true;
      Guard(*b, "OnCreate", [&] { b->OnCreate(); });
    }
    // Checked again because `OnCreate` may have switched its own object off, or an earlier hook
    // may already have activated this behaviour.
    if (b->IsActive() && !b->activated_) {
      b->activated_ = true;
      Guard(*b, "OnActivate", [&] { b->OnActivate(); });
    }
  }
}

void Engine::IntroduceBehaviour(Behaviour& b) {
  behaviours_.push_back(&b);
  if (!b.IsActive()) return;
  b.created_ = true;
  Guard(b, "OnCreate", [&] { b.OnCreate(); });
  if (b.IsActive() && !b.activated_) {
    b.activated_ = true;
    Guard(b, "OnActivate", [&] { b.OnActivate(); });
  }
}

// Brings the behaviours of one object in line with its new state. `activated_` pairs the hooks:
// `OnDeactivate` comes only after an `OnActivate`, and a repeated notice does nothing. Objects not
// yet live are left to `Introduce`.
void Engine::ActivationChanged(SceneObject& obj, bool nowActive) {
  if (!obj.live_ || obj.isTemplate_) return;
  // Indexed, with the size read each time, because a hook may add components to this object.
  for (size_t i = 0; i < obj.components_.size(); ++i) {
    auto* b = dynamic_cast<Behaviour*>(obj.components_[i].get());
    if (!b || !b->enabled_ || b->destroying_) continue;
    if (nowActive && !b->activated_) {
      if (!b->created_) {
        b->created_ = true;
        Guard(*b, "OnCreate", [&] { b->OnCreate(); });
      }
      // The flag changes before the hook runs, so a hook that switches its object off again finds
      // the state already up to date.
      b->activated_ = true;
      Guard(*b, "OnActivate", [&] { b->OnActivate(); });
    } else if (!nowActive && b->activated_) {
      b->activated_ = false;
      Guard(*b, "OnDeactivate", [&] { b->OnDeactivate(); });
    }
  }
}

// The same transitions for a single component. Enabling one on an inactive object does nothing
// yet: `ActivationChanged` looks at `enabled_` when the object becomes active.
void Engine::EnabledChanged(Component& c) {
  auto* b = dynamic_cast<Behaviour*>(&c);
  if (!b || !c.object_->live_ || !c.object_->IsActive()) return;
  if (c.enabled_ && !b->activated_) {
    if (!b->created_) {
      b->created_ = true;
      Guard(*b, "OnCreate", [&] { b->OnCreate(); });
    }
    b->activated_ = true;
    Guard(*b, "OnActivate", [&] { b->OnActivate(); });
  } else if (!c.enabled_ && b->activated_) {
    b->activated_ = false;
    Guard(*b, "OnDeactivate", [&] { b->OnDeactivate(); });
  }
}

// Only marks the tree and queues its root; the memory stays valid until `FinishDestruction`, so
// pointers held by running hooks and loops survive the frame. A second request, or one for a child
// of a marked parent, is ignored.
void Engine::Destroy(SceneObject* obj) {
  if (!obj || obj->destroying_) return;
  obj->ForEachInTree([](SceneObject& o) { o.destroying_ = true; }, true);
  pendingObjects_.push_back(obj);
  detail::SceneChanged();
}

void Engine::Destroy(Component* c) {
  // A component of an object that is already marked goes with that object, so it is not queued
  // separately.
  if (!c || c->destroying_ || c->object_->destroying_) return;
  c->destroying_ = true;
  pendingComponents_.push_back(c);
  detail::SceneChanged();
}

// Carries out the queued destruction: hooks first, then the end of life that references can see,
// then removal from every list, and the memory last. It must not run while a loop is walking
// `behaviours_`, because it shortens that list.
void Engine::FinishDestruction() {
  // Nothing asked for: the scene stands as it is, and so do the scans cached on it (each removal
  // below counts as a change of its own).
  // Handlers run here may ask for more destruction; keep going until nothing is left.
  while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
    // The queue is moved aside because the hooks below may add to it; what they add is taken in
    // the next round.
    auto comps = std::move(pendingComponents_);
    pendingComponents_.clear();
    for (Component* c : comps) {
      SceneObject& o = *c->object_;
      if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (b->activated_) {
          b->activated_ = false;
          Guard(*b, "OnDeactivate", [&] { b->OnDeactivate(); });
        }
        if (b->created_) Guard(*b, "OnDestroy", [&] { b->OnDestroy(); });
        std::erase(behaviours_, b);
        // Routines are only marked here; their frames are destroyed at the end, once none of them
        // can be running.
        for (auto& r : routines_)
          if (r.owner.Get() == b) r.stopped = true;
      }
      c->EndLife();
      std::erase_if(o.components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
      detail::SceneChanged();
    }

    auto objs = std::move(pendingObjects_);
    pendingObjects_.clear();
    std::set<SceneObject*> doomed;
    for (SceneObject* root : objs) {
      std::vector<SceneObject*> tree;
      root->ForEachInTree([&](SceneObject& o) { tree.push_back(&o); }, true);
      // All of the tree's `OnDeactivate` hooks run before the first `OnDestroy`, and nothing is
      // freed in between, so each hook still finds the tree complete.
      for (SceneObject* o : tree) {
        for (auto& c : o->components_)
          if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
            if (b->activated_) {
              b->activated_ = false;
              Guard(*b, "OnDeactivate", [&] { b->OnDeactivate(); });
            }
          }
      }
      for (SceneObject* o : tree) {
        for (auto& c : o->components_)
          if (auto* b = dynamic_cast<Behaviour*>(c.get()))
            if (b->created_) Guard(*b, "OnDestroy", [&] { b->OnDestroy(); });
        for (auto& s : systems_) s->ObjectDestroyed(*o);
      }
      // Takes the dead root out of a parent that lives on. If a child was queued before its
      // parent, it is detached here and so no longer turns up in the parent's tree, and its hooks
      // run once.
      root->transform.DetachFromParent();
      for (SceneObject* o : tree) {
        doomed.insert(o);
        for (auto& c : o->components_) c->EndLife();
        o->EndLife();
      }
    }
    if (doomed.empty()) continue;
    // Must come before the objects are freed, since the test reads each behaviour's `object_`.
    std::erase_if(behaviours_, [&](Behaviour* b) { return doomed.count(b->object_) > 0; });
    for (auto& r : routines_)
      if (!r.owner) r.stopped = true;
    auto isDoomed = [&](const std::unique_ptr<SceneObject>& p) { return doomed.count(p.get()) > 0; };
    // Children are freed with the list, never before their parent detaches them.
    std::vector<std::unique_ptr<SceneObject>> dying;
    for (auto* list : {&objects_, &templates_}) {
      // Moving a pointer out leaves a null in the list, which the `erase_if` below removes. The
      // order of the survivors does not change.
      for (auto& p : *list)
        if (isDoomed(p)) dying.push_back(std::move(p));
      std::erase_if(*list, [](const std::unique_ptr<SceneObject>& p) { return !p; });
    }
    detail::SceneChanged();
    for (auto it = templateRoots_.begin(); it != templateRoots_.end();)
      it = doomed.count(it->second) ? templateRoots_.erase(it) : std::next(it);
    for (auto& d : dying) d->transform.children_.clear();
    dying.clear();
  }
  std::erase_if(calls_, [](const DelayedCall& c) { return !c.target; });
  // A coroutine may only be destroyed while suspended. If this is reached from inside a routine,
  // the frames are left for `RunRoutines` to clean up.
  for (auto& r : routines_)
    if ((r.stopped || !r.owner) && r.handle && !runningRoutines_) {
      r.handle.destroy();
      r.handle = {};
    }
  if (!runningRoutines_) std::erase_if(routines_, [](const RunningRoutine& r) { return !r.handle; });
}

// ---- The frame ----------------------------------------------------------------------------

void Engine::EnsureBegun(Behaviour& b) {
  if (b.begun_) return;
  // Set before the hook, so a nested call cannot begin the behaviour twice.
  b.begun_ = true;
  Guard(b, "OnBegin", [&] { b.OnBegin(); });
}

// Plays one frame, given in real seconds. Game time, physics, delayed calls and routines follow
// the scaled time: at a scale of 0 they stand still, while input, `OnFrame` with a delta of 0, and
// drawing go on.
void Engine::RunFrame(double unscaledDt) {
  ++frames_;
  unscaledDelta_ = static_cast<float>(unscaledDt);
  unscaledTime_ += unscaledDt;
  double scaled = unscaledDt * timeScale_;
  gameTime_ += scaled;
  currentDelta_ = static_cast<float>(scaled);

  // 1. Input (and main-loop continuations of async work).
  DrainPosts();
  for (auto& s : systems_) s->PollInput();

  // 2. Begin what has not begun.
  for (size_t i = 0, n = behaviours_.size(); i < n; ++i) {
    Behaviour* b = behaviours_[i];
    if (b->IsActive() && !b->destroying_) EnsureBegun(*b);
  }

  // 3. Fixed physics steps.
  accumulator_ += scaled;
  int steps = 0;
  const double step = options_.fixedStep;
  // With a step of 0.02, a frame of 0.05 runs two steps and carries 0.01 over to the next frame.
  // The tiny tolerance stops rounding in the sum from putting a step that is due off by a frame.
  while (accumulator_ + 1e-9 >= step && steps < options_.maxStepsPerFrame) {
    accumulator_ -= step;
    ++steps;
    ++physicsSteps_;
    // During a step, `Time::Delta` gives the step's length; the frame's own delta is restored
    // after the loop.
    currentDelta_ = static_cast<float>(step);
    for (size_t i = 0, n = behaviours_.size(); i < n; ++i) {
      Behaviour* b = behaviours_[i];
      if (!b->IsActive() || b->destroying_) continue;
      EnsureBegun(*b);
      Guard(*b, "OnStep", [&] { b->OnStep(); });
    }
    for (auto& s : systems_) s->PhysicsStep(static_cast<float>(step));
  }
  // Drops the backlog after a very slow frame. With steps of 0.02 and at most 5 a frame, a stall
  // of 0.5 s runs 5 steps and cuts the remaining 0.4 to 0.02, so the game slows down instead of
  // chasing lost time.
  if (steps == options_.maxStepsPerFrame && accumulator_ > step) accumulator_ = step;
  currentDelta_ = static_cast<float>(scaled);

  // 4. Frame updates.
  for (size_t i = 0, n = behaviours_.size(); i < n; ++i) {
    Behaviour* b = behaviours_[i];
    if (!b->IsActive() || b->destroying_) continue;
    EnsureBegun(*b);
    Guard(*b, "OnFrame", [&] { b->OnFrame(); });
  }

  // 5. Delayed calls, then routines.
  RunDelayedCalls();
  RunRoutines();

  // 6. Animators, late updates, particles.
  for (auto& s : systems_) s->Animate(currentDelta_);
  for (size_t i = 0, n = behaviours_.size(); i < n; ++i) {
    Behaviour* b = behaviours_[i];
    // A behaviour added since the frame updates has not begun, so its first `OnFrameEnd` waits for
    // the next frame.
    if (!b->IsActive() || b->destroying_ || !b->begun_) continue;
    Guard(*b, "OnFrameEnd", [&] { b->OnFrameEnd(); });
  }
  for (auto& s : systems_) s->AfterFrameEnd(currentDelta_);

  // 7. Drawing.
  for (auto& s : systems_) s->Draw();

  // 8. End of frame.
  EndOfFrame();

  // 9. Where there are no worker threads (the browser), a slice of the work they would do.
  RunWorkSlice(kWorkSlice);
}

void Engine::EndOfFrame() {
  // Runs outside all hooks of the frame, so objects and even the whole scene can be freed here.
  // Destruction goes first, so the old scene is settled before a new one replaces it.
  FinishDestruction();
  if (!pendingScene_.empty()) {
    // The request is cleared before loading, so a scene asked for by a hook of the new scene is
    // kept for the end of the next frame.
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    try {
      LoadSceneNow(name);
    } catch (const std::exception& e) {
      Log(std::string("ERROR could not load scene \"") + name + "\": " + e.what());
    }
  }
}

// Runs once, however often it is called: the destructor calls it too, after a possible earlier
// call. `OnQuit` goes only to behaviours that have had `OnCreate`.
void Engine::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  for (size_t i = 0, n = behaviours_.size(); i < n; ++i) {
    Behaviour* b = behaviours_[i];
    if (b->created_) Guard(*b, "OnQuit", [&] { b->OnQuit(); });
  }
  for (auto& s : systems_) s->Quit();
  JoinWorkers();
}

void Engine::ReportHookError(Behaviour& b, const char* hook, const char* what) {
  Log("ERROR in " + b.TypeName() + "." + hook + " on \"" + b.Object().Path() + "\": " + what);
}

// ---- Delayed calls and routines -------------------------------------------------------------

void Engine::CallLater(Behaviour& b, std::string_view method, double delay, double period) {
  // The name is checked now, so a misspelt one is logged at the call that made it, and
  // `RunDelayedCalls` can rely on finding the method.
  if (!b.GetSchema().FindMethod(method)) {
    Log("ERROR " + b.TypeName() + " has no callable method \"" + std::string(method) + "\"");
    return;
  }
  // A negative period marks a call that is made once. A negative delay counts as 0, which means
  // the next time delayed calls are run.
  calls_.push_back({++callSeq_, Ref<Behaviour>(&b), std::string(method), gameTime_ + std::max(0.0, delay),
                    period, false});
}

void Engine::CancelCalls(Behaviour& b, std::string_view method) {
  // Only marked, never erased, because this may be called by a method that `RunDelayedCalls` is
  // running.
  for (auto& c : calls_)
    if (c.target.Get() == &b && c.method == method) c.cancelled = true;
}

void Engine::CancelCalls(Behaviour& b) {
  for (auto& c : calls_)
    if (c.target.Get() == &b) c.cancelled = true;
}

bool Engine::IsCallPending(const Behaviour& b, std::string_view method) const {
  return PendingCalls(b, method) > 0;
}

int Engine::PendingCalls(const Behaviour& b, std::string_view method) const {
  int n = 0;
  for (auto& c : calls_)
    if (!c.cancelled && c.target.Get() == &b && c.method == method) ++n;
  return n;
}

void Engine::RunDelayedCalls() {
  // Due calls run in order of due time, then of scheduling; each at most once a frame.
  std::vector<uint64_t> due;
  std::vector<std::pair<double, uint64_t>> order;
  // The due calls are gathered as (time, sequence number) pairs. A method may schedule more calls
  // and so move `calls_`, hence each one is looked up again by its number; calls added meanwhile
  // wait for the next frame.
  for (auto& c : calls_)
    if (!c.cancelled && c.due <= gameTime_ + 1e-9) order.emplace_back(c.due, c.seq);
  std::sort(order.begin(), order.end());
  for (auto& [when, seq] : order) {
    auto it = std::find_if(calls_.begin(), calls_.end(), [s = seq](const DelayedCall& c) { return c.seq == s; });
    if (it == calls_.end() || it->cancelled) continue;
    Behaviour* b = it->target.Get();
    // Copied because the method being run may grow `calls_` and leave `it` dangling.
    std::string method = it->method;
    if (it->period >= 0) {
      // The next time counts from the due time, not from now, so a repeat does not drift. If that
      // is still past, the missed repeats are dropped: a call with period 0.2, due at 1.0 and run
      // at 1.5, would be due at 1.2 and is put at 1.7. The minimum keeps a period of 0 moving
      // forward.
      it->due += std::max(it->period, 1e-6);
      if (it->due <= gameTime_) it->due = gameTime_ + std::max(it->period, 1e-6);
    } else {
      // Used up before it runs, so inside the method the call no longer counts as pending and can
      // be scheduled afresh.
      it->cancelled = true;
    }
    if (!b || b->destroying_) continue;
    const MethodInfo* m = b->GetSchema().FindMethod(method);
    Guard(*b, method.c_str(), [&] { m->call(*b); });
  }
  std::erase_if(calls_, [](const DelayedCall& c) { return c.cancelled || !c.target; });
}

void Engine::StartRoutine(Behaviour& b, Routine routine) {
  // Takes the coroutine over from `routine`; from here on the engine has to destroy its frame.
  Routine::Handle h = routine.Release();
  if (!h) return;
  h.promise().wakeAt = gameTime_;
  routines_.push_back({Ref<Behaviour>(&b), h, false});
  // A routine runs at once up to its first wait.
  size_t index = routines_.size() - 1;
  bool was = runningRoutines_;
  runningRoutines_ = true;
  h.resume();
  // Restores the earlier value instead of false, since this may itself have been called from a
  // running routine; in that case the outermost caller cleans up.
  runningRoutines_ = was;
  if (h.promise().error) {
    try {
      std::rethrow_exception(h.promise().error);
    } catch (const std::exception& e) {
      ReportHookError(b, "routine", e.what());
    }
  }
  if (h.done()) routines_[index].stopped = true;
  if (!runningRoutines_) {
    for (auto& r : routines_)
      if (r.stopped && r.handle) {
        r.handle.destroy();
        r.handle = {};
      }
    std::erase_if(routines_, [](const RunningRoutine& r) { return !r.handle; });
  }
}

// Only marks them, so a behaviour can stop its routines from within one of them; that one still
// runs on to its next wait.
void Engine::StopRoutines(Behaviour& b) {
  for (auto& r : routines_)
    if (r.owner.Get() == &b) r.stopped = true;
}

// Resumes each routine whose wake time has come, then destroys those that finished or were
// stopped. Frames are destroyed only after the loop, when no routine is running.
void Engine::RunRoutines() {
  runningRoutines_ = true;
  for (size_t i = 0; i < routines_.size(); ++i) {
    RunningRoutine& r = routines_[i];
    if (r.stopped || !r.handle) continue;
    Behaviour* b = r.owner.Get();
    if (!b || b->destroying_) {
      r.stopped = true;
      continue;
    }
    if (r.handle.promise().wakeAt > gameTime_ + 1e-9) continue;
    // The handle is copied because resuming may start routines and move the vector, which would
    // leave `r` dangling. For the same reason the entry is reached by index afterwards.
    Routine::Handle h = r.handle;
    h.resume();
    if (h.promise().error) {
      try {
        std::rethrow_exception(h.promise().error);
      } catch (const std::exception& e) {
        ReportHookError(*b, "routine", e.what());
      }
    }
    if (h.done()) routines_[i].stopped = true;
  }
  runningRoutines_ = false;
  for (auto& r : routines_)
    if (r.stopped && r.handle) {
      r.handle.destroy();
      r.handle = {};
    }
  std::erase_if(routines_, [](const RunningRoutine& r) { return !r.handle; });
}

void Engine::Post(std::function<void()> fn) {
  std::lock_guard lock(postMutex_);
  posts_.push_back(std::move(fn));
}

void Engine::DrainPosts() {
  std::vector<std::function<void()>> now;
  {
    // The list is taken under the lock but run outside it, so a continuation may post again
    // without deadlock; what it posts runs in the next frame.
    std::lock_guard lock(postMutex_);
    now.swap(posts_);
  }
  for (auto& f : now) {
    try {
      f();
    } catch (const std::exception& e) {
      Log(std::string("ERROR in a main-loop continuation: ") + e.what());
    }
  }
}

// ---- Free functions of the platform surface ---------------------------------------------------

void PostToMainLoop(std::function<void()> fn) {
  // Called from worker threads too. Without an engine (the run is over) there is no main loop to
  // resume on, and the continuation is dropped.
  std::lock_guard lock(g_currentMutex);
  if (g_current) g_current->Post(std::move(fn));
}

void RunOnWorker(std::function<void()> fn) {
  // Under the lock that guards the current engine, so that it cannot go while it takes the thread.
  std::lock_guard lock(g_currentMutex);
  if (!g_current) throw std::logic_error("RunOnWorker: no engine is running to own the worker");
  g_current->StartWorker(std::move(fn));
}

void RunOffMainLoop(std::function<void()> whole, std::function<bool()> piece) {
  std::lock_guard lock(g_currentMutex);
  if (!g_current) throw std::logic_error("RunOffMainLoop: no engine is running to own the work");
  g_current->StartPieces(std::move(whole), std::move(piece));
}

bool RunPendingWork() {
  Engine* engine = Engine::TryCurrent();
  // The longest possible duration puts no practical limit on the slice. Without an engine the
  // answer is false.
  return engine && engine->RunWorkSlice(std::chrono::steady_clock::duration::max());
}

// Keeps one result list for each tag asked for and refills it when the scene version has moved on.
// A new entry starts at version 0, which no current scene has, so its first use fills it.
const std::vector<SceneObject*>& Engine::ActiveWithTag(std::string_view tag) {
  const uint64_t version = detail::SceneVersion();
  TagSearch* f = nullptr;
  for (TagSearch& k : tagSearches_)
    if (k.tag == tag) f = &k;
  if (!f) f = &tagSearches_.emplace_back(TagSearch{std::string(tag), 0, {}});
  if (version == 0 || f->version != version) {
    f->objects.clear();
    for (auto& o : objects_)
      if (o->IsActive() && o->Tag() == tag) f->objects.push_back(o.get());
    f->version = version;
  }
  return f->objects;
}

SceneObject* FindWithTag(std::string_view tag) {
  const auto& found = Engine::Current().ActiveWithTag(tag);
  return found.empty() ? nullptr : found.front();
}

// Returns a copy, so the caller's list stays as it is when a later search refills the kept one.
std::vector<SceneObject*> FindAllWithTag(std::string_view tag) { return Engine::Current().ActiveWithTag(tag); }

SceneObject* FindByName(std::string_view name) {
  for (auto& o : Engine::Current().Objects())
    if (o->IsActive() && o->Name() == name) return o.get();
  return nullptr;
}

SceneObject* FindByPath(std::string_view path) { return Engine::Current().FindByPath(path); }
SceneObject* FindTemplate(std::string_view name) { return Engine::Current().FindTemplate(name); }

SceneObject& Spawn(const SceneObject& original, Vec2 position, float rotation, Transform* parent) {
  return Engine::Current().SpawnCopy(original, parent, &position, &rotation);
}
SceneObject& Spawn(const SceneObject& original, Transform* parent) {
  return Engine::Current().SpawnCopy(original, parent, nullptr, nullptr);
}
SceneObject& CreateObject(std::string name, Transform* parent) {
  return Engine::Current().CreateObject(std::move(name), parent);
}
void Destroy(SceneObject* object) { Engine::Current().Destroy(object); }
void Destroy(Component* component) { Engine::Current().Destroy(component); }
void LoadScene(std::string_view name) { Engine::Current().RequestScene(std::string(name)); }
const std::string& CurrentSceneName() { return Engine::Current().SceneName(); }
void QuitGame() { Engine::Current().RequestQuit(); }

namespace detail {
namespace {
// One count for every engine of the process, so that a number seen with one engine never
// stands for the scene of another.
std::atomic<uint64_t> g_sceneVersion{1};
}  // namespace

// Zero tells callers that no engine is current and nothing may be reused. Relaxed order is enough,
// as the number is only compared and does not publish other data.
uint64_t SceneVersion() { return g_current ? g_sceneVersion.load(std::memory_order_relaxed) : 0; }
void SceneChanged() { g_sceneVersion.fetch_add(1, std::memory_order_relaxed); }

std::shared_ptr<void>& KeptSlot(std::type_index type) { return Engine::Current().KeptSlot(type); }

void ForEachLiveObject(const std::function<void(SceneObject&)>& fn) {
  auto& objs = Engine::Current().Objects();
  // Objects that `fn` creates are not visited. The index stays good even if they make the vector
  // move.
  for (size_t i = 0, n = objs.size(); i < n; ++i) fn(*objs[i]);
}
}  // namespace detail

// ---- Behaviour's scheduling, forwarded to the engine ----------------------------------------

namespace {
// Delays arrive as float seconds: 0.2f is 0.2000000030, which put every repeat of a 0.2 s call a
// frame late whenever frames land on the intended times. Take them to the microsecond instead.
double CallSeconds(float seconds) { return std::round(static_cast<double>(seconds) * 1e6) / 1e6; }
}  // namespace

void Behaviour::CallLater(std::string_view name, float delay) {
  // The negative period makes this a single call.
  Engine::Current().CallLater(*this, name, CallSeconds(delay), -1);
}
void Behaviour::CallRepeating(std::string_view name, float first, float period) {
  Engine::Current().CallLater(*this, name, CallSeconds(first), CallSeconds(period));
}
void Behaviour::CancelCalls(std::string_view name) { Engine::Current().CancelCalls(*this, name); }
void Behaviour::CancelCalls() { Engine::Current().CancelCalls(*this); }
bool Behaviour::IsCallPending(std::string_view name) const { return Engine::Current().IsCallPending(*this, name); }
int Behaviour::PendingCalls(std::string_view name) const { return Engine::Current().PendingCalls(*this, name); }
void Behaviour::StartRoutine(Routine routine) { Engine::Current().StartRoutine(*this, std::move(routine)); }
void Behaviour::StopRoutines() { Engine::Current().StopRoutines(*this); }

// ---- Time -------------------------------------------------------------------------------------

double Time::Now() { return Engine::TryCurrent() ? Engine::TryCurrent()->GameTime() : 0; }
// Inside `OnStep` this is the fixed step, elsewhere the scaled frame time. Without an engine the
// times read as 0 and the scale as 1, so code run outside a game still gets usable values.
float Time::Delta() { return Engine::TryCurrent() ? Engine::TryCurrent()->CurrentDelta() : 0; }
double Time::Unscaled() { return Engine::TryCurrent() ? Engine::TryCurrent()->UnscaledTime() : 0; }
float Time::UnscaledDelta() { return Engine::TryCurrent() ? Engine::TryCurrent()->UnscaledDelta() : 0; }
float Time::FixedStep() {
  return Engine::TryCurrent() ? static_cast<float>(Engine::TryCurrent()->options().fixedStep) : 0.02f;
}
float Time::Scale() { return Engine::TryCurrent() ? Engine::TryCurrent()->TimeScale() : 1; }
void Time::SetScale(float s) {
  if (Engine::TryCurrent()) Engine::TryCurrent()->SetTimeScale(s);
}
uint64_t Time::FrameCount() { return Engine::TryCurrent() ? Engine::TryCurrent()->FrameCount() : 0; }

}  // namespace br
