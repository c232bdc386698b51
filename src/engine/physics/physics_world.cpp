/*
 * Keeps a Box2D world in step with the scene. Each step Sync pushes changed component and
 * transform data into Box2D, ApplyWater adds its forces, Box2D advances, and AfterStep writes
 * moved poses back and hands the events to the behaviours. Link records tie components to their
 * Box2D objects and remember the values last pushed, so changes are found by comparison. Bodies
 * are synced before colliders, which are placed relative to their host. The contact callbacks just
 * record events, because handlers may add or remove components and must run once the step is over.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace br {

using physics_detail::BodyLink;
using physics_detail::ColliderLink;

namespace {

// The sign points down; ApplyWater negates it to get the size of the upward push.
constexpr float kGravity = -9.81f;
constexpr float kRad = 3.14159265358979f / 180.f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// A kinematic body moved by its transform crosses the gap as velocity over one step, so what it
// hits is pushed properly; a jump longer than this is a reposition and teleports.
constexpr float kMaxSweep = 1.0f;
// Box2D welds polygon corners closer than half a linear slop; a shape squashed below this by its
// scale is left out rather than replaced by Box2D's fallback box.
constexpr float kMinEdge = 0.003f;
// A perfectly elastic collider bounces at any approach speed; Box2D's default threshold would
// let grazing hits lose their normal speed and drain the ball.
constexpr float kElasticThreshold = 0.01f;

b2Vec2 B(Vec2 v) {
  return {v.x, v.y};
}
Vec2 V(b2Vec2 v) {
  return {v.x, v.y};
}

// The pointer is set in BuildFixtures, the one place that creates fixtures, so it is present on
// each of them. It is a bare address: a link has to outlive its fixtures, which is why
// RemoveCollider detaches before it deletes.
ColliderLink* LinkOf(const b2Fixture* f) {
  return reinterpret_cast<ColliderLink*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

bool Near(b2Vec2 a, b2Vec2 b, float eps) {
  return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}

// Folds an angle into the half turn either side of zero, so a difference becomes the shorter way
// round: from 350 to 10 degrees the raw difference is -340, which comes out as +20.
float WrapAngle(float r) {
  const float twoPi = 6.28318530718f;
  r = std::fmod(r, twoPi);
  if (r > twoPi / 2) r -= twoPi;
  if (r < -twoPi / 2) r += twoPi;
  return r;
}

// Where a transform puts a body: the pose colliders are placed in, also while a kinematic body
// is still on its way there.
b2Transform FrameOf(const Transform& t) {
  return b2Transform(B(t.Position()), b2Rot(t.Rotation() * kRad));
}

// Counts the parents above an object; a root has depth 0. AfterStep sorts by it.
int Depth(const SceneObject& o) {
  int d = 0;
  for (const SceneObject* p = o.ParentObject(); p; p = p->ParentObject()) ++d;
  return d;
}

// An area of 0 means that nothing is under water, and the centroid then has no meaning. Otherwise
// the centroid is in world coordinates.
struct Submerged {
  float area = 0;
  b2Vec2 centroid{0, 0};
};

// The part of a fixture below a horizontal water surface.
Submerged SubmergedPart(const b2Fixture& f, const b2Transform& xf, float surface) {
  Submerged out;
  const b2Shape* s = f.GetShape();
  if (s->GetType() == b2Shape::e_circle) {
    auto* c = static_cast<const b2CircleShape*>(s);
    b2Vec2 p = b2Mul(xf, c->m_p);
    float r = c->m_radius;
    float d = p.y - surface;  // centre height above the surface
    if (d >= r) return out;
    if (d <= -r) {
      out.area = b2_pi * r * r;
      out.centroid = p;
      return out;
    }
    // h is half the width of the circle at the water line. With r = 1 and the centre on the
    // surface, d = 0 and h = 1, so the area is acos(0) = 1.571, half the disc, and its centroid
    // lies 2 / (3 * 1.571) = 0.424 below the centre.
    float h = std::sqrt(r * r - d * d);
    out.area = r * r * std::acos(d / r) - d * h;
    float below = 2.f * h * h * h / (3.f * out.area);
    out.centroid = {p.x, p.y - below};
    return out;
  }
  // Edge shapes enclose no area, so they displace no water.
  if (s->GetType() != b2Shape::e_polygon) return out;
  auto* poly = static_cast<const b2PolygonShape*>(s);
  // Clip the polygon against y <= surface, then take area and centroid of what is left.
  b2Vec2 in[b2_maxPolygonVertices];
  // Each polygon edge adds at most two points, its start and its crossing with the surface, so
  // twice the vertex limit is enough room.
  b2Vec2 clipped[2 * b2_maxPolygonVertices];
  int n = poly->m_count, m = 0;
  for (int i = 0; i < n; ++i) in[i] = b2Mul(xf, poly->m_vertices[i]);
  for (int i = 0; i < n; ++i) {
    b2Vec2 a = in[i], b = in[(i + 1) % n];
    bool ia = a.y <= surface, ib = b.y <= surface;
    if (ia) clipped[m++] = a;
    if (ia != ib) {
      // The ends lie on different sides of the surface here, so their heights differ and the
      // division is defined.
      float t = (surface - a.y) / (b.y - a.y);
      clipped[m++] = a + t * (b - a);
    }
  }
  if (m < 3) return out;
  float area = 0;
  b2Vec2 c{0, 0};
  // Shoelace sums: each edge adds its cross product to the area and a weighted point to the
  // centroid. A clockwise outline makes both negative, and the signs cancel when the centroid is
  // divided by the signed area. A unit square standing on y = 0 with the surface at 0.25 gives
  // area 0.25 and centroid height 0.125.
  for (int i = 0; i < m; ++i) {
    b2Vec2 a = clipped[i], b = clipped[(i + 1) % m];
    float cross = b2Cross(a, b);
    area += cross;
    c += cross * (a + b);
  }
  area *= 0.5f;
  // A sliver of almost no area would make the centroid division blow up.
  if (std::fabs(area) < 1e-9f) return out;
  out.area = std::fabs(area);
  out.centroid = (1.f / (6.f * area)) * c;
  return out;
}

// Wraps a lambda as Box2D's query callback. Returning true goes on to the next fixture, false
// would end the query.
template <class F>
class QueryFn final : public b2QueryCallback {
 public:
  explicit QueryFn(F f) : f_(std::move(f)) {}
  bool ReportFixture(b2Fixture* fixture) override { return f_(fixture); }

 private:
  F f_;
};

// Box2D compares the padded boxes of its broad phase, so a reported fixture may still lie clear of
// the box; callers make their own exact test.
template <class F>
void Query(b2World& w, const b2AABB& box, F f) {
  QueryFn<F> q(std::move(f));
  w.QueryAABB(&q, box);
}

b2AABB FixtureBox(const b2Fixture& f, const b2Transform& xf) {
  b2AABB box;
  f.GetShape()->ComputeAABB(&box, xf, 0);
  for (int i = 1; i < f.GetShape()->GetChildCount(); ++i) {
    b2AABB more;
    f.GetShape()->ComputeAABB(&more, xf, i);
    box.Combine(more);
  }
  return box;
}

// Tries each child shape of one fixture against each of the other, cheap box test first, and stops
// at the first real overlap.
bool FixturesOverlap(const b2Fixture& a, const b2Fixture& b) {
  const b2Transform& xa = a.GetBody()->GetTransform();
  const b2Transform& xb = b.GetBody()->GetTransform();
  for (int i = 0; i < a.GetShape()->GetChildCount(); ++i) {
    b2AABB ba;
    a.GetShape()->ComputeAABB(&ba, xa, i);
    for (int j = 0; j < b.GetShape()->GetChildCount(); ++j) {
      // The broad phase hands over neighbours whose padded boxes meet (a brick beside a trigger
      // area): shapes whose exact boxes, skins included, lie apart cannot touch, and the distance
      // test is the dear part of a step's trigger tracking.
      b2AABB bb;
      b.GetShape()->ComputeAABB(&bb, xb, j);
      constexpr float kApart = 1e-3f;  // far beyond the overlap test's own tolerance
      if (ba.lowerBound.x > bb.upperBound.x + kApart || bb.lowerBound.x > ba.upperBound.x + kApart ||
          ba.lowerBound.y > bb.upperBound.y + kApart || bb.lowerBound.y > ba.upperBound.y + kApart)
        continue;
      if (b2TestOverlap(a.GetShape(), i, b.GetShape(), j, xa, xb)) return true;
    }
  }
  return false;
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

// ---- Bodies -----------------------------------------------------------------------------------------

namespace {
b2BodyType ToB2(BodyType t) {
  switch (t) {
    case BodyType::Dynamic:
      return b2_dynamicBody;
    case BodyType::Kinematic:
      return b2_kinematicBody;
    default:
      return b2_staticBody;
  }
}
}  // namespace

void PhysicsWorld::AddBody(Body& b) {
  // A second call for a linked body changes nothing, which allows HostFor to add a body ahead of
  // its own activation.
  if (b.link_) return;
  auto* l = new BodyLink;
  l->world = this;
  l->owner = &b;
  l->serial = ++nextSerial_;
  Transform& t = b.transform();
  b2BodyDef def;
  def.type = ToB2(b.type);
  def.position = B(t.Position());
  def.angle = t.Rotation() * kRad;
  def.gravityScale = b.gravityScale;
  def.linearDamping = std::max(0.f, b.linearDrag);
  def.angularDamping = std::max(0.f, b.angularDrag);
  def.fixedRotation = b.fixedRotation;
  def.bullet = b.continuous;
  def.allowSleep = false;
  def.userData.pointer = reinterpret_cast<uintptr_t>(l);
  l->body = world_->CreateBody(&def);
  // The link keeps the raw component values, not the clamped ones Box2D gets. SyncBody compares
  // against them: with a drag of -1, a stored 0 would look like a change at every sync.
  l->type = b.type;
  l->mass = b.mass;
  l->gravityScale = b.gravityScale;
  l->linearDrag = b.linearDrag;
  l->angularDrag = b.angularDrag;
  l->fixedRotation = b.fixedRotation;
  l->continuous = b.continuous;
  l->revision = t.Revision();
  l->pose = def.position;
  l->angle = def.angle;
  b.link_ = l;
  bodies_.push_back(l);
  // There are no fixtures yet, so this sets the placeholder inertia; the mass is worked out again
  // as colliders attach.
  ApplyMass(*l);
  ReattachUnder(b.Object());
}

void PhysicsWorld::RemoveBody(Body& b) {
  BodyLink* l = b.link_;
  if (!l) return;
  // Walks a copy because Detach erases from l->colliders. The colliders stay registered, and the
  // next sync attaches them to a body farther up or to a static body of their own.
  for (ColliderLink* c : std::vector<ColliderLink*>(l->colliders)) {
    Detach(*c);
  }
  world_->DestroyBody(l->body);
  std::erase(bodies_, l);
  b.link_ = nullptr;
  delete l;
}

void PhysicsWorld::ApplyType(BodyLink& l) {
  // Box2D drops every contact of a body whose type changes; those that still touch after the next
  // step are not reported as ended and begun again.
  rebuilding_ = true;
  l.body->SetType(ToB2(l.owner->type));
  rebuilding_ = false;
  l.type = l.owner->type;
  if (l.type == BodyType::Dynamic && !(l.owner->mass > 0))
    Log("ERROR Body on \"" + l.owner->Object().Path() + "\" made dynamic with mass " +
        std::to_string(l.owner->mass) + ": it moves with mass 1");
  // Box2D recomputes the mass from fixture densities when a type changes, so the mass from the
  // data has to be put back.
  ApplyMass(l);
}

// Keeps the centre and the shape of the distribution and scales the inertia to the wanted mass. A
// 2 by 1 box at density 1 has mass 2; with mass 10 in the data its inertia is multiplied by 5.
void PhysicsWorld::ApplyMass(BodyLink& l) {
  if (l.body->GetType() != b2_dynamicBody) return;
  // Collider areas give the mass distribution; the data give the mass.
  l.body->ResetMassData();
  b2MassData md;
  l.body->GetMassData(&md);
  float mass = l.owner->mass > 0 ? l.owner->mass : 1.f;
  b2MassData want;
  want.mass = mass;
  bool hasShape = false;
  for (b2Fixture* f = l.body->GetFixtureList(); f; f = f->GetNext())
    if (f->GetDensity() > 0) hasShape = true;
  if (hasShape && md.mass > 0) {
    want.center = md.center;
    want.I = md.I * (mass / md.mass);
  } else {
    want.center.SetZero();
    want.I = mass * 0.01f;
  }
  l.body->SetMassData(&want);
}

// Pushes what changed since the last sync into Box2D, fields first and the pose after them. dt is
// the length of the coming step; 0 or less means that no step follows and the pose is just brought
// up to date.
void PhysicsWorld::SyncBody(BodyLink& l, float dt) {
  Body& b = *l.owner;
  b2Body* body = l.body;
  // The type goes first because the pose handling below depends on the Box2D body type.
  if (b.type != l.type) ApplyType(l);
  if (b.gravityScale != l.gravityScale) body->SetGravityScale(l.gravityScale = b.gravityScale);
  if (b.linearDrag != l.linearDrag) body->SetLinearDamping(std::max(0.f, l.linearDrag = b.linearDrag));
  if (b.angularDrag != l.angularDrag) body->SetAngularDamping(std::max(0.f, l.angularDrag = b.angularDrag));
  if (b.fixedRotation != l.fixedRotation) {
    body->SetFixedRotation(l.fixedRotation = b.fixedRotation);
    // SetFixedRotation makes Box2D recompute the mass from densities, so the data's mass is
    // applied again.
    ApplyMass(l);
  }
  if (b.continuous != l.continuous) body->SetBullet(l.continuous = b.continuous);
  if (b.mass != l.mass) {
    l.mass = b.mass;
    ApplyMass(l);
  }

  Transform& t = b.transform();
  // An unchanged revision means the game did not move the object, and Box2D's own motion stands. A
  // kinematic body that still owes a sweep goes on even so.
  if (t.Revision() == l.revision && !(l.owed && dt > 0)) return;
  b2Vec2 pos = B(t.Position());
  float angle = t.Rotation() * kRad;
  if (body->GetType() == b2_kinematicBody) {
    if (dt <= 0) {
      // Without a step there is nothing to sweep over, so the body jumps to its pose and the start
      // is remembered. Later calls before the step keep the first start: moved from 0 to 0.3 and
      // then to 0.5, the body still owes the whole way from 0.
      if (!l.owed) {
        l.owed = true;
        l.owedFrom = body->GetPosition();
        l.owedAngle = body->GetAngle();
      }
      body->SetTransform(pos, angle);
      l.revision = t.Revision();
      l.pose = pos;
      l.angle = angle;
      return;
    }
    // Goes back to the remembered start so that the sweep below covers the full distance and
    // pushes what lies in between.
    if (l.owed) {
      body->SetTransform(l.owedFrom, l.owedAngle);
      l.owed = false;
    }
    b2Vec2 gap = pos - body->GetPosition();
    if (gap.Length() <= kMaxSweep) {
      float turn = WrapAngle(angle - body->GetAngle());
      l.swept = true;
      // The body's own velocity is saved for AfterStep to restore. The gap is added on top as
      // speed: 0.5 units in a step of 0.02 seconds make 25 units per second.
      l.ownVelocity = body->GetLinearVelocity();
      l.ownSpin = body->GetAngularVelocity();
      l.sweepTarget = pos;
      l.sweepAngle = body->GetAngle() + turn;
      body->SetLinearVelocity(l.ownVelocity + (1.f / dt) * gap);
      body->SetAngularVelocity(l.ownSpin + turn / dt);
      l.revision = t.Revision();
      l.pose = pos;
      l.angle = l.sweepAngle;
      return;
    }
  }
  // Reached by static and dynamic bodies and by kinematic jumps longer than kMaxSweep: the body is
  // placed directly and its velocity stays as it was.
  body->SetTransform(pos, angle);
  l.revision = t.Revision();
  l.pose = pos;
  l.angle = angle;
}

// ---- Colliders --------------------------------------------------------------------------------------

void PhysicsWorld::AddCollider(Collider& c) {
  // Registers the collider without building anything; its fixtures come with the next
  // SyncCollider. A body and its colliders can therefore be activated in either order.
  if (c.link_) return;
  auto* l = new ColliderLink;
  l->world = this;
  l->owner = &c;
  // Serials count on and are not reused after a removal, so a collider that comes back has new
  // pair keys and cannot match old records.
  l->serial = ++nextSerial_;
  c.link_ = l;
  colliders_.push_back(l);
  bySerial_[l->serial] = l;
}

void PhysicsWorld::RemoveCollider(Collider& c) {
  ColliderLink* l = c.link_;
  if (!l) return;
  // Detaching comes first: destroying the fixtures can fire ContactEnded, which still reads this
  // link and its owner.
  Detach(*l);
  std::erase(colliders_, l);
  bySerial_.erase(l->serial);
  c.link_ = nullptr;
  delete l;
}

BodyLink* PhysicsWorld::HostFor(Collider& c) {
  for (SceneObject* o = &c.Object(); o; o = o->ParentObject())
    for (Body* b : o->GetAll<Body>())
      if (b->Enabled()) {
        // An enabled body that is not in the world yet is added now, so the collider does not
        // begin on a static body and change over afterwards.
        if (!b->link_) AddBody(*b);
        return b->link_;
      }
  return nullptr;
}

void PhysicsWorld::ReattachUnder(SceneObject& root) {
  // A body that arrives takes over the colliders below it that were static or on a farther body.
  for (ColliderLink* l : colliders_) {
    if (!l->attached) continue;
    SceneObject& o = l->owner->Object();
    if (&o != &root && !o.transform.IsDescendantOf(root.transform)) continue;
    // Finds the nearest enabled and linked body. If that is the present host the collider stays
    // put, so a body added higher up does not take colliders from a nearer one.
    BodyLink* want = nullptr;
    for (SceneObject* p = &o; p && !want; p = p->ParentObject())
      for (Body* b : p->GetAll<Body>())
        if (b->Enabled() && b->link_) {
          want = b->link_;
          break;
        }
    if (want == l->host) continue;
    // The flag makes ContactEnded hold back the ends, since the collider is attached to its new
    // host at the next sync and may still be touching.
    rebuilding_ = true;
    Detach(*l);
    rebuilding_ = false;
  }
}

void PhysicsWorld::Attach(ColliderLink& l) {
  Collider& c = *l.owner;
  l.host = HostFor(c);
  // Without a body above it the collider gets a static Box2D body of its own, placed at its
  // transform.
  if (!l.host) {
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = B(c.transform().Position());
    def.angle = c.transform().Rotation() * kRad;
    l.ownBody = world_->CreateBody(&def);
  } else {
    l.host->colliders.push_back(&l);
  }
  BuildFixtures(l);
  l.attached = true;
  l.revision = c.transform().Revision();
  // Adding fixtures makes Box2D recompute the mass from their densities, so the data's mass is set
  // again last.
  if (l.host) ApplyMass(*l.host);
}

void PhysicsWorld::Detach(ColliderLink& l) {
  if (!l.attached) return;
  // The fixtures go while host and ownBody are still set, because DestroyFixtures has to find the
  // Box2D body they sit on.
  DestroyFixtures(l);
  if (l.ownBody) {
    world_->DestroyBody(l.ownBody);
    l.ownBody = nullptr;
  }
  if (l.host) {
    std::erase(l.host->colliders, &l);
    ApplyMass(*l.host);
    l.host = nullptr;
  }
  l.attached = false;
  // Its trigger overlaps end with it: coming back is a new entry.
  std::erase_if(triggerPairs_,
                [&](uint64_t k) { return uint32_t(k >> 32) == l.serial || uint32_t(k & 0xFFFFFFFFu) == l.serial; });
}

void PhysicsWorld::DestroyFixtures(ColliderLink& l) {
  b2Body* body = BodyOf(l);
  // Destroying a fixture that touches something calls ContactEnded at once; the flags set by the
  // caller decide where that end is recorded.
  for (b2Fixture* f : l.fixtures) body->DestroyFixture(f);
  l.fixtures.clear();
}

// Records the state SyncCollider will compare with, then creates the fixtures in the body's local
// space. A shape may end up with no fixtures at all; the collider still counts as attached and is
// tried again when its outline or scale changes.
void PhysicsWorld::BuildFixtures(ColliderLink& l) {
  Collider& c = *l.owner;
  Transform& t = c.transform();
  b2Body* body = BodyOf(l);
  const b2Transform xf = FrameOf(l.host ? l.host->owner->transform() : t);
  l.outline.clear();
  l.radius = 0;
  c.LocalOutline(l.outline, l.radius);
  l.scale = t.WorldScale();
  // Pose relative to the host. With the host at (10, 0) turned by 90 degrees and the collider at
  // (10, 2), relPos is (2, 0), and it stays so while both move together.
  l.relPos = b2MulT(xf, B(t.Position()));
  l.relAngle = t.Rotation() * kRad - xf.q.GetAngle();
  l.trigger = c.isTrigger;
  l.layer = c.Object().Layer();
  l.bounciness = c.bounciness;
  l.friction = c.friction;

  b2FixtureDef def;
  // Triggers get no density, so they add nothing to the body's mass distribution.
  def.density = c.isTrigger ? 0.f : 1.f;
  def.friction = std::max(0.f, c.friction);
  def.restitution = std::max(0.f, c.bounciness);
  if (c.bounciness >= 1.f) def.restitutionThreshold = kElasticThreshold;
  def.isSensor = c.isTrigger;
  // A layer outside 0 to 15 shares the top bit with layer 15.
  def.filter.categoryBits = l.layer >= 0 && l.layer < 16 ? uint16_t(1u << l.layer) : uint16_t(0x8000);
  def.filter.maskBits = MaskFor(l.layer);
  def.userData.pointer = reinterpret_cast<uintptr_t>(&l);

  std::vector<b2Vec2> local;
  local.reserve(l.outline.size());
  for (Vec2 p : l.outline) local.push_back(b2MulT(xf, B(t.TransformPoint(p))));

  // An edge of three to eight points has the same outline form as a polygon, so the type has to
  // tell them apart.
  bool edge = dynamic_cast<EdgeCollider*>(&c) != nullptr;
  if (l.radius > 0 && local.size() == 1) {
    b2CircleShape s;
    s.m_p = local[0];
    // Box2D has no ellipses, so an unevenly scaled circle takes the larger axis; the lower limit
    // keeps a circle scaled to nothing valid.
    s.m_radius = std::max(0.001f, l.radius * std::max(std::fabs(l.scale.x), std::fabs(l.scale.y)));
    def.shape = &s;
    l.fixtures.push_back(body->CreateFixture(&def));
  } else if (edge) {
    // Each pair of neighbouring points becomes a fixture of its own, so 4 points give up to 3. All
    // of them carry the same link and are reported as one collider.
    for (size_t i = 0; i + 1 < local.size(); ++i) {
      if (b2Distance(local[i], local[i + 1]) < kMinEdge) continue;
      b2EdgeShape s;
      s.SetTwoSided(local[i], local[i + 1]);
      def.shape = &s;
      l.fixtures.push_back(body->CreateFixture(&def));
    }
  } else if (local.size() >= 3 && local.size() <= b2_maxPolygonVertices) {
    // This sum is twice the area, and its sign follows the winding. fabs accepts both, because a
    // mirrored scale turns the winding round.
    float area = 0;
    for (size_t i = 0; i < local.size(); ++i) {
      area += b2Cross(local[i], local[(i + 1) % local.size()]);
      if (b2Distance(local[i], local[(i + 1) % local.size()]) < kMinEdge) return;
    }
    if (std::fabs(area) < kMinEdge * kMinEdge) return;
    b2PolygonShape s;
    s.Set(local.data(), static_cast<int32>(local.size()));
    def.shape = &s;
    l.fixtures.push_back(body->CreateFixture(&def));
  }
}

// Chooses the cheapest update that fits: build anew when the shape, layer, trigger flag, scale or
// place on the host changed, move the own static body when just the pose did, or adjust the
// surface values in place.
void PhysicsWorld::SyncCollider(ColliderLink& l) {
  if (l.parked) return;
  Collider& c = *l.owner;
  if (c.Object().IsDestroying()) {
    // Gone at the end of the frame; it stops colliding from the next step on.
    Detach(l);
    l.parked = true;
    return;
  }
  if (!l.attached) {
    Attach(l);
    return;
  }
  Transform& t = c.transform();
  bool rebuild = false, quiet = true;
  // A new layer or trigger flag changes what the collider can meet, so its contacts really end and
  // may begin again. Other rebuilds are quiet and keep lasting contacts unreported.
  if (c.isTrigger != l.trigger || c.Object().Layer() != l.layer) rebuild = true, quiet = false;

  // The buffer is kept between calls, so comparing outlines at each sync does not allocate each
  // time.
  thread_local std::vector<Vec2> outline;
  outline.clear();
  float radius = 0;
  c.LocalOutline(outline, radius);
  if (radius != l.radius || outline != l.outline) rebuild = true;

  if (!rebuild && t.Revision() != l.revision) {
    Vec2 scale = t.WorldScale();
    if (scale != l.scale) {
      rebuild = true;
    } else if (!l.host) {
      l.ownBody->SetTransform(B(t.Position()), t.Rotation() * kRad);
    } else {
      const b2Transform xf = FrameOf(l.host->owner->transform());
      b2Vec2 rel = b2MulT(xf, B(t.Position()));
      float relAngle = t.Rotation() * kRad - xf.q.GetAngle();
      // A collider riding on its body keeps its relative pose although its revision changes. The
      // tolerance absorbs rounding, which would otherwise rebuild the fixtures whenever the body
      // moves.
      if (!Near(rel, l.relPos, 1e-4f) || std::fabs(WrapAngle(relAngle - l.relAngle)) > 1e-4f) rebuild = true;
    }
  }
  if (rebuild) {
    // BuildFixtures computes local points from the collider's current transform, so the own body
    // has to stand there first.
    if (l.ownBody) l.ownBody->SetTransform(B(t.Position()), t.Rotation() * kRad);
    rebuilding_ = quiet;
    DestroyFixtures(l);
    rebuilding_ = false;
    BuildFixtures(l);
    if (l.host) ApplyMass(*l.host);
  } else if (c.bounciness != l.bounciness || c.friction != l.friction) {
    l.bounciness = c.bounciness;
    l.friction = c.friction;
    for (b2Fixture* f : l.fixtures) {
      f->SetRestitution(std::max(0.f, c.bounciness));
      f->SetRestitutionThreshold(c.bounciness >= 1.f ? kElasticThreshold : 1.f);
      f->SetFriction(std::max(0.f, c.friction));
    }
    // Box2D mixes friction and restitution into a contact when it is created, so contacts that
    // already exist keep the old values until they are reset.
    for (b2Contact* k = world_->GetContactList(); k; k = k->GetNext())
      if (LinkOf(k->GetFixtureA()) == &l || LinkOf(k->GetFixtureB()) == &l) {
        k->ResetRestitution();
        k->ResetFriction();
        k->ResetRestitutionThreshold();
      }
  }
  l.revision = t.Revision();
}

void PhysicsWorld::Sync(float dt) {
  // Indexes rather than iterators, since attaching a collider can add a body through HostFor. Such
  // a body is created from current data and needs no sync of its own in this pass.
  for (size_t i = 0; i < bodies_.size(); ++i) SyncBody(*bodies_[i], dt);
  for (size_t i = 0; i < colliders_.size(); ++i) SyncCollider(*colliders_[i]);
}

// ---- Water ------------------------------------------------------------------------------------------

void PhysicsWorld::AddWater(WaterArea& w) {
  // Adding the same area twice would apply its forces twice.
  if (std::find(waters_.begin(), waters_.end(), &w) == waters_.end()) waters_.push_back(&w);
}
void PhysicsWorld::RemoveWater(WaterArea& w) {
  std::erase(waters_, &w);
}

void PhysicsWorld::ApplyWater() {
  const float g = -kGravity;
  for (WaterArea* w : waters_) {
    if (!w->IsActive()) continue;
    // Fixtures this area has already pushed. With several colliders on the area's object a fixture
    // is still pushed once, while two separate areas each push it.
    std::vector<b2Fixture*> done;
    for (Collider* area : w->Object().GetAll<Collider>()) {
      ColliderLink* al = area->link_;
      if (!al || !al->attached) continue;
      for (b2Fixture* af : al->fixtures) {
        b2AABB box = FixtureBox(*af, af->GetBody()->GetTransform());
        std::vector<b2Fixture*> found;
        // Water acts on what its layer meets, as trigger areas do: the layer table decides.
        const b2Filter& wf = af->GetFilterData();
        Query(*world_, box, [&](b2Fixture* f) {
          const b2Filter& fd = f->GetFilterData();
          bool meets = (fd.categoryBits & wf.maskBits) && (wf.categoryBits & fd.maskBits);
          if (meets && f->GetBody()->GetType() == b2_dynamicBody && !f->IsSensor() && LinkOf(f) != al) found.push_back(f);
          return true;
        });
        for (b2Fixture* f : found) {
          if (std::find(done.begin(), done.end(), f) != done.end() || !FixturesOverlap(*af, *f)) continue;
          done.push_back(f);
          b2Body* body = f->GetBody();
          // The area's colliders decide whether the water acts on a fixture; how much of it is
          // submerged is measured against surfaceLevel alone.
          Submerged s = SubmergedPart(*f, body->GetTransform(), w->surfaceLevel);
          if (s.area <= 0) continue;
          b2Vec2 v = body->GetLinearVelocityFromWorldPoint(s.centroid);
          // Lift is the weight of the displaced water, less a drag that grows with the submerged
          // area and the speed there. A unit box half under at density 2 gets 2 * 0.5 * 9.81 =
          // 9.81 upwards, enough to carry mass 1. Acting at the submerged centroid, it also turns
          // a tilted body.
          b2Vec2 force = b2Vec2(0, w->density * s.area * g) - (w->linearDrag * s.area) * v;
          body->ApplyForce(force, s.centroid, true);
          body->ApplyTorque(-w->angularDrag * s.area * body->GetAngularVelocity(), true);
        }
      }
    }
  }
}

// ---- The step -----------------------------------------------------------------------------------------

namespace {
// What both contact handlers start from: the two colliders' links of a solid contact (trigger
// areas are tracked apart), or false for a contact with a sensor.
bool SolidPair(b2Contact* c, ColliderLink*& la, ColliderLink*& lb) {
  b2Fixture* fa = c->GetFixtureA();
  b2Fixture* fb = c->GetFixtureB();
  if (fa->IsSensor() || fb->IsSensor()) return false;
  la = LinkOf(fa);
  lb = LinkOf(fb);
  return true;
}
}  // namespace

void PhysicsWorld::ContactBegan(b2Contact* c) {
  ColliderLink *la, *lb;
  if (!SolidPair(c, la, lb)) return;
  uint64_t key = PairKey(la->serial, lb->serial);
  // Counts the fixture contacts between two colliders. A box lying across two segments of one edge
  // collider has two, yet the first alone is reported as a beginning and the loss of the last as
  // the end.
  if (++touching_[key] != 1) return;
  // Still touching after we rebuilt it: nothing happened as far as the game can tell.
  if (rebuiltPairs_.erase(key)) return;
  Event e;
  e.kind = Event::Begin;
  e.a = la->owner;
  e.b = lb->owner;
  b2WorldManifold wm;
  c->GetWorldManifold(&wm);
  // Just the first pointCount entries of the manifold are filled in.
  int n = c->GetManifold()->pointCount;
  for (int i = 0; i < n; ++i) e.points.push_back(V(wm.points[i]));
  e.normal = V(wm.normal);
  stepEvents_.push_back(std::move(e));
}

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
  // An end goes one of three ways: held back during a rebuild in case the pair touches again,
  // added to the running step's events, or queued as a removal when it happens between steps.
  if (rebuilding_) {
    rebuiltPairs_[key] = std::move(e);
  } else if (stepping_) {
    stepEvents_.push_back(std::move(e));
  } else {
    e.removal = true;
    endsQueue_.push_back(std::move(e));
  }
}

// Collects the pairs overlapping now and reports those that were not there after the previous
// step. Leaving an area is not reported; the pair just drops out and counts as new the next time.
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
        // A trigger does not report itself or other colliders on the same body.
        if (o == &t || f->GetBody() == tb) return true;
        const b2Filter& fd = f->GetFilterData();
        if (!(fd.categoryBits & tmask) || !(tcat & fd.maskBits)) return true;
        if (std::find(found.begin(), found.end(), o) != found.end()) return true;
        if (FixturesOverlap(*tf, *f)) found.push_back(o);
        return true;
      });
    }
    // The query order depends on Box2D's tree, so sorting by serial gives the handlers a
    // repeatable order.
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
  triggerPairs_ = std::move(now);
}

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

// ---- Reports -------------------------------------------------------------------------------------------

void PhysicsWorld::FlushEnds() {
  if (delivering_) return;  // the delivery in progress picks them up
  // Handlers can remove more colliders and so queue new ends; the loop runs until none are left.
  while (!endsQueue_.empty()) {
    std::vector<Event> batch = std::move(endsQueue_);
    endsQueue_.clear();
    for (Event& e : batch) {
      Collider* a = e.a.Get();
      Collider* b = e.b.Get();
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
  // Just the outermost call clears the flag. A nested one leaves it set, so FlushEnds keeps
  // returning early until the outer delivery has finished and flushes the rest.
  delivering_ = !outer;
  if (outer && !endsQueue_.empty()) FlushEnds();
}

void PhysicsWorld::DeliverSide(const Event& e, bool sideA) {
  Collider* self = (sideA ? e.a : e.b).Get();
  Collider* other = (sideA ? e.b : e.a).Get();
  // The references come back empty for a collider that has been destroyed, and then neither side
  // is told.
  if (!self || !other) return;
  Contact ct;
  ct.collider = self;
  ct.otherCollider = other;
  ct.other = &other->Object();
  ct.points = e.points;
  // Box2D's normal points from A to B. Flipping it for A makes it point towards the receiver on
  // both sides: a ball as A on a floor as B has normal (0, -1) and is told (0, 1).
  ct.normal = sideA ? -e.normal : e.normal;
  ct.velocity = sideA ? e.va : e.vb;
  ct.otherVelocity = sideA ? e.vb : e.va;
  ct.relativeVelocity = ct.velocity - ct.otherVelocity;

  // The collider's object hears of the event, and so does the object of its body when that is
  // another one. objects[1] stays null when they are the same, so nothing is told twice.
  SceneObject* objects[2] = {&self->Object(), nullptr};
  Body* host = self->AttachedBody();
  if (host && &host->Object() != objects[0]) objects[1] = &host->Object();
  for (SceneObject* o : objects) {
    if (!o) continue;
    // An object on its way out is not told about ends caused by a removal; the other side still
    // is.
    if (e.removal && o->IsDestroying()) continue;
    // Handlers may add or remove components: walk a snapshot, checking each is still there.
    std::vector<Ref<Behaviour>> list;
    for (auto& c : o->Components())
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) list.emplace_back(b);
    for (auto& r : list) {
      Behaviour* b = r.Get();
      // Checked again for each behaviour, because an earlier handler may have removed or switched
      // off this one.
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

// ---- Queries -------------------------------------------------------------------------------------------

std::vector<Collider*> PhysicsWorld::OverlapCircle(Vec2 centre, float radius, uint32_t mask) {
  SyncForQuery();
  b2CircleShape circle;
  circle.m_p = B(centre);
  // A negative radius is treated as 0, which tests a single point.
  circle.m_radius = std::max(0.f, radius);
  b2Transform identity;
  identity.SetIdentity();
  b2AABB box;
  circle.ComputeAABB(&box, identity, 0);
  std::vector<ColliderLink*> found;
  Query(*world_, box, [&](b2Fixture* f) {
    ColliderLink* l = LinkOf(f);
    // The caller's mask alone selects the layers here; the table of ignored layer pairs plays no
    // part, and triggers are found too.
    if (!(LayerBit(l->owner->Object().Layer()) & mask)) return true;
    if (std::find(found.begin(), found.end(), l) != found.end()) return true;
    for (int i = 0; i < f->GetShape()->GetChildCount(); ++i)
      if (b2TestOverlap(&circle, 0, f->GetShape(), i, identity, f->GetBody()->GetTransform())) {
        found.push_back(l);
        break;
      }
    return true;
  });
  // Ordered by object id and then by serial, so the result does not depend on the order Box2D's
  // tree reports fixtures in.
  std::sort(found.begin(), found.end(), [](ColliderLink* a, ColliderLink* b) {
    uint64_t ia = a->owner->Object().Id(), ib = b->owner->Object().Id();
    return ia != ib ? ia < ib : a->serial < b->serial;
  });
  std::vector<Collider*> out;
  for (ColliderLink* l : found) out.push_back(l->owner);
  return out;
}

// Where several colliders cover the point, the lowest object id wins and then the lowest serial,
// the same order OverlapCircle sorts by. Edges have no inside, so TestPoint does not hit them.
Collider* PhysicsWorld::ColliderAt(Vec2 point, uint32_t mask) {
  SyncForQuery();
  b2Vec2 p = B(point);
  b2AABB box;
  box.lowerBound = p - b2Vec2(1e-4f, 1e-4f);
  box.upperBound = p + b2Vec2(1e-4f, 1e-4f);
  ColliderLink* best = nullptr;
  Query(*world_, box, [&](b2Fixture* f) {
    ColliderLink* l = LinkOf(f);
    if (!(LayerBit(l->owner->Object().Layer()) & mask) || !f->TestPoint(p)) return true;
    if (!best || l->owner->Object().Id() < best->owner->Object().Id() ||
        (l->owner->Object().Id() == best->owner->Object().Id() && l->serial < best->serial))
      best = l;
    return true;
  });
  return best ? best->owner : nullptr;
}

}  // namespace br
