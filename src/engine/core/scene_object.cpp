/*
 * Implements the scene tree: transforms that store local values and derive world ones, objects
 * whose active state depends on their ancestors, and components with an enabled flag. A change to
 * a transform marks its whole subtree dirty, and World rebuilds a matrix when it is next read.
 * Changes of parent, tag, active state or enabled flag are announced through detail::SceneChanged,
 * and the current engine, if there is one, hears of activation and enabling.
 */
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

#include "engine/core/engine.h"
#include "platform/scene.h"
#include "platform/schema.h"

namespace br {

namespace {
uint64_t g_revision = 1;
constexpr float kDeg = 3.14159265358979f / 180.f;
}  // namespace

void ThrowDeadRef(const char* what) { throw std::logic_error(std::string("use of ") + what); }

// ---- Transform ----------------------------------------------------------------------------

void Transform::Touch() {
  // The walk goes down even through transforms that are already dirty, because each one in the
  // subtree must also get a new revision number.
  revision_ = ++g_revision;
  worldDirty_ = true;
  for (Transform* c : children_) c->Touch();
}

void Transform::SetLocalPosition(Vec2 p) {
  localPos_ = p;
  Touch();
}
void Transform::SetLocalRotation(float degrees) {
  localRot_ = degrees;
  Touch();
}
void Transform::SetLocalScale(Vec2 s) {
  localScale_ = s;
  Touch();
}

const Transform::Affine& Transform::World() const {
  // The parent is asked for its own World below, so a chain of dirty ancestors is rebuilt from the
  // root down.
  if (!worldDirty_) return world_;
  float r = localRot_ * kDeg;
  float c = std::cos(r), s = std::sin(r);
  // Scale applies first, then rotation, then the offset. With a rotation of 90 degrees and a scale
  // of (2, 1) this gives a = 0, b = 2, c = -1, d = 0, so the local point (1, 0) lands at (0, 2)
  // from the position.
  Affine local{c * localScale_.x, s * localScale_.x, -s * localScale_.y, c * localScale_.y, localPos_.x, localPos_.y};
  if (parent_) {
    const Affine& p = parent_->World();
    world_ = {p.a * local.a + p.c * local.b,
              p.b * local.a + p.d * local.b,
              p.a * local.c + p.c * local.d,
              p.b * local.c + p.d * local.d,
              p.a * local.tx + p.c * local.ty + p.tx,
              p.b * local.tx + p.d * local.ty + p.ty};
  } else {
    world_ = local;
  }
  worldDirty_ = false;
  return world_;
}

Vec2 Transform::Position() const {
  const Affine& w = World();
  return {w.tx, w.ty};
}

void Transform::SetPosition(Vec2 world) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

// Angles are summed rather than read back from the matrix, so they don't wrap: 270 under 180 gives
// 450.
float Transform::Rotation() const { return parent_ ? parent_->Rotation() + localRot_ : localRot_; }

void Transform::SetRotation(float worldDegrees) {
  SetLocalRotation(parent_ ? worldDegrees - parent_->Rotation() : worldDegrees);
}

Vec2 Transform::WorldScale() const {
  Vec2 p = parent_ ? parent_->WorldScale() : Vec2{1, 1};
  return {p.x * localScale_.x, p.y * localScale_.y};
}

Vec2 Transform::TransformPoint(Vec2 l) const {
  const Affine& w = World();
  return {w.a * l.x + w.c * l.y + w.tx, w.b * l.x + w.d * l.y + w.ty};
}

Vec2 Transform::InverseTransformPoint(Vec2 p) const {
  const Affine& w = World();
  float det = w.a * w.d - w.b * w.c;
  // A zero scale on either axis flattens the plane and leaves no inverse, so the origin is
  // returned instead of a division by zero.
  if (std::fabs(det) < 1e-12f) return {};
  float x = p.x - w.tx, y = p.y - w.ty;
  return {(w.d * x - w.c * y) / det, (-w.b * x + w.a * y) / det};
}

// Only rotation applies, so a direction keeps its length under a scaled parent.
Vec2 Transform::TransformDirection(Vec2 local) const { return local.Rotated(Rotation()); }

Transform* Transform::Child(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[index];
}

Transform* Transform::FindChild(std::string_view name) const {
  // An object being destroyed can share its name with its replacement, so the first pass prefers
  // one that stays and the second settles for any match.
  for (Transform* c : children_)
    if (c->owner_->Name() == name && !c->owner_->IsDestroying()) return c;
  for (Transform* c : children_)
    if (c->owner_->Name() == name) return c;
  return nullptr;
}

int Transform::SiblingIndex() const {
  if (!parent_) return 0;
  for (size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i] == this) return static_cast<int>(i);
  return 0;
}

bool Transform::IsDescendantOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

void Transform::DetachFromParent() {
  if (!parent_) return;
  std::erase(parent_->children_, this);
  parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
  if (parent == parent_) return;
  // IsDescendantOf counts the transform itself, so making it its own parent throws too. The check
  // comes before any link is changed.
  if (parent && parent->IsDescendantOf(*this)) throw std::logic_error("a transform cannot become its own descendant");
  // World values must be read while the old parent is still linked, since they are derived through
  // it.
  Vec2 wp = Position();
  float wr = Rotation();
  Vec2 ws = WorldScale();
  DetachFromParent();
  parent_ = parent;
  if (parent) parent->children_.push_back(this);
  detail::SceneChanged();  // the tree's shape changed: which objects are roots, what lies below what
  if (keepWorld) {
    Vec2 ps = parent ? parent->WorldScale() : Vec2{1, 1};
    // Dividing by the new parent's scale keeps the size: a world scale of 6 under a parent of 2
    // becomes a local 3. On an axis where the parent's scale is zero the world value is taken as
    // it is.
    localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y};
    localRot_ = parent ? wr - parent->Rotation() : wr;
    worldDirty_ = true;
    localPos_ = parent ? parent->InverseTransformPoint(wp) : wp;
  }
  Touch();
  // A root counts as having an active parent, so its own flag alone decides.
  owner_->RefreshActive(parent ? parent->owner_->activeInTree_ : true);
}

// ---- SceneObject ----------------------------------------------------------------------------

SceneObject::SceneObject(std::string name) : transform(*this), name_(std::move(name)) {}

// The engine unlinks objects before freeing them; nothing to undo here.
SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Child(int index) const {
  Transform* t = transform.Child(index);
  return t ? &t->Object() : nullptr;
}

SceneObject* SceneObject::FindChild(std::string_view name) const {
  Transform* t = transform.FindChild(name);
  return t ? &t->Object() : nullptr;
}

std::string SceneObject::Path() const {
  std::string p = name_;
  for (const SceneObject* o = ParentObject(); o; o = o->ParentObject()) p = o->name_ + "/" + p;
  return p;
}

void SceneObject::ForEachInTree(const std::function<void(SceneObject&)>& fn, bool includeInactive) {
  // An inactive object ends the walk for its whole subtree, since nothing below it can be active
  // in the tree.
  if (!includeInactive && !activeInTree_) return;
  fn(*this);
  // Children may be added by the callback; index so the list can grow.
  for (size_t i = 0; i < transform.children_.size(); ++i)
    transform.children_[i]->owner_->ForEachInTree(fn, includeInactive);
}

void SceneObject::SetTag(std::string t) {
  if (tag_ == t) return;
  tag_ = std::move(t);
  detail::SceneChanged();  // searches by tag are kept until the scene changes
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  RefreshActive(ParentObject() ? ParentObject()->activeInTree_ : true);
}

// An object is active in the tree when its own flag and those of its ancestors are set. The flag
// is stored before the engine is told, and the engine hears of a parent before its children.
void SceneObject::RefreshActive(bool parentActive) {
  bool now = parentActive && activeSelf_;
  bool changed = now != activeInTree_;
  activeInTree_ = now;
  if (changed) detail::SceneChanged();
  if (changed && live_ && !destroying_) {
    if (Engine* e = Engine::TryCurrent()) e->ActivationChanged(*this, now);
  }
  for (size_t i = 0; i < transform.children_.size(); ++i) transform.children_[i]->owner_->RefreshActive(now);
}

Component& SceneObject::AddComponent(const std::type_info& type) {
  const Schema* s = ComponentRegistry().Find(std::type_index(type));
  if (!s) throw std::logic_error(std::string("component type not registered: ") + type.name());
  return AddComponent(*s);
}

Component& SceneObject::AddComponent(const Schema& schema) { return Engine::Current().AddComponentTo(*this, schema); }

// ---- Component ------------------------------------------------------------------------------

const std::string& Component::TypeName() const { return schema_->name; }

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // The new flag is already stored when the component's own hook runs, and the engine is told
  // after the hook.
  detail::SceneChanged();
  EnabledChanged();
  if (Engine* eng = Engine::TryCurrent()) eng->EnabledChanged(*this);
}

int Component::KindIndexOf(const std::type_info& type) {
  // Asked once per component (then kept on it); the lock keeps test threads apart.
  static std::mutex mutex;
  static std::unordered_map<std::type_index, int> kinds;
  std::lock_guard lock(mutex);
  // Numbers follow the order in which types are first asked for: the first gets 0, the next 1. A
  // known type keeps its number because try_emplace leaves an existing entry alone.
  return kinds.try_emplace(std::type_index(type), static_cast<int>(kinds.size())).first->second;
}

bool Component::CallMethod(std::string_view name) {
  const MethodInfo* m = schema_->FindMethod(name);
  if (!m) return false;
  m->call(*this);
  return true;
}

}  // namespace br
