// Contacts and trigger areas: gathered during a step, and delivered after it to both sides.
#include <algorithm>
#include <utility>

#include "engine/physics/box2d_bridge.h"
#include "engine/physics/physics_world.h"

namespace br {

using namespace physics_detail;

namespace {
// What both contact handlers start from: the two colliders' links of a solid contact (trigger
// areas are tracked apart), or false for a contact with a sensor.
bool SolidPair(b2Contact* c, ColliderLink*& la, ColliderLink*& lb) {
  b2Fixture* fa = c->GetFixtureA();
  b2Fixture* fb = c->GetFixtureB();
  // On false the two links stay unset, so both callers return before reading them.
  if (fa->IsSensor() || fb->IsSensor()) return false;
  la = LinkOf(fa);
  lb = LinkOf(fb);
  return true;
}
}  // namespace

// Counts touching fixture pairs per collider pair, since a collider has one fixture for each
// convex piece. If two pieces of one collider land on the same floor, the count goes 1, then 2,
// and only the first produces a Begin event.
void PhysicsWorld::ContactBegan(b2Contact* c) {
  ColliderLink *la, *lb;
  if (!SolidPair(c, la, lb)) return;
  uint64_t key = PairKey(la->serial, lb->serial);
  if (++touching_[key] != 1) return;
  // Still touching after we rebuilt it: nothing happened as far as the game can tell.
  if (rebuiltPairs_.erase(key)) return;
  Event e;
  e.kind = Event::Begin;
  e.a = la->owner;
  e.b = lb->owner;
  // Points and normal are copied now because the event is delivered after the step, when the
  // contact may have changed or gone. Only the first pointCount world points are filled in.
  b2WorldManifold wm;
  c->GetWorldManifold(&wm);
  int n = c->GetManifold()->pointCount;
  for (int i = 0; i < n; ++i) e.points.push_back(V(wm.points[i]));
  e.normal = V(wm.normal);
  stepEvents_.push_back(std::move(e));
}

// Mirrors ContactBegan: the pair ends only when its last touching fixture pair parts, so a count
// going from 2 to 1 reports nothing.
void PhysicsWorld::ContactEnded(b2Contact* c) {
  ColliderLink *la, *lb;
  if (!SolidPair(c, la, lb)) return;
  uint64_t key = PairKey(la->serial, lb->serial);
  auto it = touching_.find(key);
  if (it == touching_.end() || --it->second > 0) return;
  touching_.erase(it);
  Event e;
  e.kind = Event::End;
  e.a = la->owner;
  e.b = lb->owner;
  if (rebuilding_) {
    // Held back rather than reported: ContactBegan erases the entry if the pair touches again, and
    // AfterStep reports the end once its wait runs out.
    rebuiltPairs_[key] = std::move(e);
  } else if (stepping_) {
    stepEvents_.push_back(std::move(e));
  } else {
    // Outside a step the end waits for FlushEnds or the start of the next PhysicsStep, whichever
    // comes first. The removal mark makes DeliverSide pass over objects being destroyed.
    e.removal = true;
    endsQueue_.push_back(std::move(e));
  }
}

// Finds overlaps by querying around each attached trigger, because the contact filter refuses
// sensor pairs. Only pairs absent from the previous call's set produce an Area event; leaving an
// area produces none.
void PhysicsWorld::TrackTriggers() {
  std::unordered_set<uint64_t> now;
  std::vector<ColliderLink*> found;
  for (size_t i = 0; i < colliders_.size(); ++i) {
    ColliderLink& t = *colliders_[i];
    if (!t.attached || !t.trigger || t.fixtures.empty()) continue;
    b2Body* tb = BodyOf(t);
    uint16_t tcat = t.fixtures[0]->GetFilterData().categoryBits, tmask = t.fixtures[0]->GetFilterData().maskBits;
    found.clear();
    for (b2Fixture* tf : t.fixtures) {
      Query(*world_, FixtureBox(*tf, tb->GetTransform()), [&](b2Fixture* f) {
        ColliderLink* o = LinkOf(f);
        if (o == &t || f->GetBody() == tb) return true;
        const b2Filter& fd = f->GetFilterData();
        // Both sides must accept each other's category, so one refusing mask is enough to rule the
        // pair out.
        if (!(fd.categoryBits & tmask) || !(tcat & fd.maskBits)) return true;
        if (std::find(found.begin(), found.end(), o) != found.end()) return true;
        if (FixturesOverlap(*tf, *f)) found.push_back(o);
        return true;
      });
    }
    // Serial order keeps the events independent of the order in which the broad phase returns
    // fixtures.
    std::sort(found.begin(), found.end(), [](ColliderLink* a, ColliderLink* b) { return a->serial < b->serial; });
    for (ColliderLink* o : found) {
      uint64_t key = PairKey(t.serial, o->serial);
      if (!now.insert(key).second) continue;  // two trigger areas see each other once
      if (triggerPairs_.count(key)) continue;
      Event e;
      e.kind = Event::Area;
      e.a = t.owner;
      e.b = o->owner;
      stepEvents_.push_back(std::move(e));
    }
  }
  // Pairs that parted drop out here, so a later re-entry is reported again.
  triggerPairs_ = std::move(now);
}

// ---- Reports -------------------------------------------------------------------------------------------

void PhysicsWorld::FlushEnds() {
  if (delivering_) return;  // the delivery in progress picks them up
  while (!endsQueue_.empty()) {
    // The batch is moved out first because handlers can queue further ends while it is being
    // delivered.
    std::vector<Event> batch = std::move(endsQueue_);
    endsQueue_.clear();
    for (Event& e : batch) {
      Collider* a = e.a.Get();
      Collider* b = e.b.Get();
      // A collider that is gone, or that has no host body, counts as having zero velocity.
      e.va = a && a->link_ && a->link_->host ? V(a->link_->host->body->GetLinearVelocity()) : Vec2{};
      e.vb = b && b->link_ && b->link_->host ? V(b->link_->host->body->GetLinearVelocity()) : Vec2{};
    }
    Deliver(batch);
  }
}

void PhysicsWorld::Deliver(std::vector<Event>& events) {
  bool outer = !delivering_;
  delivering_ = true;
  for (const Event& e : events) {
    DeliverSide(e, true);
    DeliverSide(e, false);
  }
  // Only the outermost call clears the flag and then delivers the ends that handlers queued
  // meanwhile.
  delivering_ = !outer;
  if (outer && !endsQueue_.empty()) FlushEnds();
}

void PhysicsWorld::DeliverSide(const Event& e, bool sideA) {
  Collider* self = (sideA ? e.a : e.b).Get();
  Collider* other = (sideA ? e.b : e.a).Get();
  if (!self || !other) return;
  Contact ct;
  ct.collider = self;
  ct.otherCollider = other;
  ct.other = &other->Object();
  ct.points = e.points;
  // The stored normal runs from a to b, so flipping it for side a makes it point from the other
  // collider towards the receiver on both sides.
  ct.normal = sideA ? -e.normal : e.normal;
  ct.velocity = sideA ? e.va : e.vb;
  ct.otherVelocity = sideA ? e.vb : e.va;
  ct.relativeVelocity = ct.velocity - ct.otherVelocity;

  SceneObject* objects[2] = {&self->Object(), nullptr};
  Body* host = self->AttachedBody();
  // A body on a parent object hears of its colliders' contacts too; when both share one object, it
  // is told once.
  if (host && &host->Object() != objects[0]) objects[1] = &host->Object();
  for (SceneObject* o : objects) {
    if (!o) continue;
    if (e.removal && o->IsDestroying()) continue;
    // Handlers may add or remove components: walk a snapshot, checking each is still there.
    std::vector<Ref<Behaviour>> list;
    for (auto& c : o->Components())
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) list.emplace_back(b);
    for (auto& r : list) {
      Behaviour* b = r.Get();
      // An earlier handler in this loop may have removed or deactivated this behaviour.
      if (!b || !b->IsActive()) continue;
      switch (e.kind) {
        case Event::Begin:
          engine_.Guard(*b, "OnContact", [&] { b->OnContact(ct); });
          break;
        case Event::End:
          engine_.Guard(*b, "OnContactEnd", [&] { b->OnContactEnd(ct); });
          break;
        case Event::Area:
          engine_.Guard(*b, "OnAreaEnter", [&] { b->OnAreaEnter(*other); });
          break;
      }
    }
  }
}

}  // namespace br
