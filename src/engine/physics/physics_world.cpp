#include "engine/physics/physics_world.h"

#include <algorithm>
#include <utility>

#include "engine/physics/box2d_bridge.h"

namespace br {

using namespace physics_detail;

namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

// Counts the parents above an object; a root has depth 0. AfterStep sorts by it.
int Depth(const SceneObject& o) {
  int d = 0;
  for (const SceneObject* p = o.ParentObject(); p; p = p->ParentObject()) ++d;
  return d;
}

}  // namespace

// ---- Box2D callbacks ------------------------------------------------------------------------------

class PhysicsWorld::Listener final : public b2ContactListener {
 public:
  explicit Listener(PhysicsWorld& w) : w_(w) {}
  void BeginContact(b2Contact* c) override { w_.ContactBegan(c); }
  void EndContact(b2Contact* c) override { w_.ContactEnded(c); }

 private:
  PhysicsWorld& w_;
};

class PhysicsWorld::Filter final : public b2ContactFilter {
 public:
  // Trigger areas are tracked by the world itself, for every body type alike.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    // Box2D makes no contacts between two bodies that are both not dynamic, so its own sensor
    // contacts would miss a kinematic body entering a static area. TrackTriggers finds all of
    // these overlaps by query instead.
    if (a->IsSensor() || b->IsSensor()) return false;
    return b2ContactFilter::ShouldCollide(a, b);
  }
};

// ---- The system -----------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine)
    : engine_(engine), listener_(std::make_unique<Listener>(*this)), filter_(std::make_unique<Filter>()) {
  // The rules are read once and outlive the Box2D world; SceneUnloading builds a new world without
  // loading them again.
  LoadLayerRules();
  NewWorld();
}

// Components can outlive the world. Clearing their links here keeps their destructors from calling
// into a world that is gone.
PhysicsWorld::~PhysicsWorld() {
  DropEverything();
}

PhysicsWorld* PhysicsWorld::Find() {
  Engine* e = Engine::TryCurrent();
  return e ? e->System<PhysicsWorld>() : nullptr;
}

void PhysicsWorld::LoadLayerRules() {
  // The pairs come from the layer table the engine read; the masks have room for 16 layers.
  ignoreMasks_.assign(16, 0);
  for (auto [a, b] : engine_.IgnoredLayerPairs()) {
    if (a >= 16 || b >= 16)
      throw DataError("assets/config/layers.json: \"ignoreCollisions\" pair of \"" + LayerName(a) + "\" and \"" +
                      LayerName(b) + "\" names a layer past the 16 that collide");
    // The bit is set on both sides, so the table reads the same from either layer. The pair 2 and
    // 5 puts 0x20 into entry 2 and 0x04 into entry 5, and MaskFor(2) is then 0xFFDF.
    ignoreMasks_[a] |= uint16_t(1u << b);
    ignoreMasks_[b] |= uint16_t(1u << a);
  }
}

// A layer outside the table ignores nothing.
uint16_t PhysicsWorld::MaskFor(int layer) const {
  if (layer < 0 || layer >= 16) return 0xFFFF;
  return static_cast<uint16_t>(0xFFFF & ~ignoreMasks_[layer]);
}

void PhysicsWorld::NewWorld() {
  world_ = std::make_unique<b2World>(b2Vec2(0, kGravity));
  // Sleeping bodies would miss colliders teleported onto them; the game has few dynamic bodies.
  world_->SetAllowSleeping(false);
  world_->SetContinuousPhysics(true);
  // Box2D keeps plain pointers to the listener and the filter, so both have to live as long as the
  // world does.
  world_->SetContactListener(listener_.get());
  world_->SetContactFilter(filter_.get());
}

void PhysicsWorld::DropEverything() {
  // The links belong to this class. Each owner is unlinked before its link is deleted, so a later
  // OnDeactivate or destructor finds null and does nothing.
  for (BodyLink* l : bodies_) {
    l->owner->link_ = nullptr;
    delete l;
  }
  for (ColliderLink* l : colliders_) {
    l->owner->link_ = nullptr;
    delete l;
  }
  bodies_.clear();
  colliders_.clear();
  bySerial_.clear();
  waters_.clear();
  touching_.clear();
  rebuiltPairs_.clear();
  triggerPairs_.clear();
  stepEvents_.clear();
  endsQueue_.clear();
  // No contact ends are reported for a world that goes away whole.
  if (world_) world_->SetContactListener(nullptr);
  world_.reset();
}

void PhysicsWorld::SceneUnloading() {
  DropEverything();
  NewWorld();
}

// ---- The step -----------------------------------------------------------------------------------------

void PhysicsWorld::PhysicsStep(float dt) {
  Sync(dt);
  ApplyWater();
  // Contacts that ended because a collider left since the last report go first.
  stepEvents_ = std::move(endsQueue_);
  // A moved-from vector has unspecified contents, so it is emptied explicitly.
  endsQueue_.clear();
  // While this is set, ContactEnded adds to stepEvents_ instead of the queue for removals.
  stepping_ = true;
  world_->Step(dt, kVelocityIterations, kPositionIterations);
  stepping_ = false;
  AfterStep(dt);
}

void PhysicsWorld::AfterStep(float dt) {
  // Pairs we rebuilt that did not touch again really ended. Box2D finds the pairs of a body whose
  // type changed only one step later, so give it two.
  if (!rebuiltPairs_.empty()) {
    std::vector<std::pair<uint64_t, Event>> ended;
    for (auto it = rebuiltPairs_.begin(); it != rebuiltPairs_.end();) {
      if (--it->second.wait > 0) {
        ++it;
        continue;
      }
      ended.emplace_back(it->first, std::move(it->second));
      it = rebuiltPairs_.erase(it);
    }
    // Sorting by pair key makes the order of the reports independent of the map's order.
    std::sort(ended.begin(), ended.end(), [](auto& x, auto& y) { return x.first < y.first; });
    for (auto& [k, e] : ended) stepEvents_.push_back(std::move(e));
  }
  TrackTriggers();

  auto velocityOf = [](const Ref<Collider>& c) -> Vec2 {
    Collider* p = c.Get();
    if (!p || !p->link_ || !p->link_->host) return {};
    return V(p->link_->host->body->GetLinearVelocity());
  };
  // Velocities are read before the sweeps are undone below, so a swept kinematic body is reported
  // with the speed it pushed with.
  for (Event& e : stepEvents_) {
    e.va = velocityOf(e.a);
    e.vb = velocityOf(e.b);
  }

  // Kinematic sweeps end exactly where the transform put them.
  for (BodyLink* l : bodies_) {
    if (!l->swept) continue;
    l->swept = false;
    // Without this the body would keep the sweep speed and drift on after its transform has
    // stopped.
    l->body->SetLinearVelocity(l->ownVelocity);
    l->body->SetAngularVelocity(l->ownSpin);
    // The target is the pose the game set; the body's own velocity adds one step of travel to it.
    // With no velocity of its own it lands exactly on the target.
    l->body->SetTransform(l->sweepTarget + dt * l->ownVelocity, l->sweepAngle + dt * l->ownSpin);
  }

  // Moving bodies move their objects, parents before children so each keeps its own pose.
  std::vector<std::pair<int, BodyLink*>> moved;
  for (BodyLink* l : bodies_) {
    if (l->body->GetType() == b2_staticBody) continue;
    // Bodies that did not move are skipped, so their transforms are not written for nothing.
    if (l->body->GetPosition() == l->pose && l->body->GetAngle() == l->angle) continue;
    moved.emplace_back(Depth(l->owner->Object()), l);
  }
  std::stable_sort(moved.begin(), moved.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [d, l] : moved) {
    Transform& t = l->owner->transform();
    l->pose = l->body->GetPosition();
    l->angle = l->body->GetAngle();
    t.SetPosition(V(l->pose));
    t.SetRotation(l->angle / kRad);
    // Taken after our own write; otherwise the next sync would mistake it for a move by the game
    // and set the body's pose again.
    l->revision = t.Revision();
  }

  // The events are moved into a local list before any handler runs, which leaves stepEvents_ empty
  // for whatever the handlers cause.
  std::vector<Event> events = std::move(stepEvents_);
  stepEvents_.clear();
  Deliver(events);
  FlushEnds();
}

}  // namespace br
