// Bodies and colliders kept in step with the scene: made, placed and rebuilt as their fields and
// transforms change, and moved as kinematic sweeps.
#include <algorithm>
#include <cmath>

#include "engine/physics/box2d_bridge.h"
#include "engine/physics/physics_world.h"
#include "platform/log.h"

namespace br {

using namespace physics_detail;

namespace {

// A kinematic body moved by its transform crosses the gap as velocity over one step, so what it
// hits is pushed properly; a jump longer than this is a reposition and teleports.
constexpr float kMaxSweep = 1.0f;
// Box2D welds polygon corners closer than half a linear slop; a shape squashed below this by its
// scale is left out rather than replaced by Box2D's fallback box.
constexpr float kMinEdge = 0.003f;
// A perfectly elastic collider bounces at any approach speed; Box2D's default threshold would
// let grazing hits lose their normal speed and drain the ball.
constexpr float kElasticThreshold = 0.01f;

}  // namespace

// ---- Bodies -----------------------------------------------------------------------------------------

namespace {
// A type other than the two moving ones becomes static.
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

// Makes the Box2D body for a component and a link that records the values it was made with.
// SyncBody compares against that record, so a field set later is noticed at the next sync. A body
// that has a link already is left alone.
void PhysicsWorld::AddBody(Body& b) {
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
  // Lets code that holds just the Box2D body find its way back to the link.
  def.userData.pointer = reinterpret_cast<uintptr_t>(l);
  l->body = world_->CreateBody(&def);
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
  // No collider is attached yet, so the body gets the small stand-alone inertia until one arrives.
  ApplyMass(*l);
  // Needs b.link_ to be set, because the search there passes over bodies that have none.
  ReattachUnder(b.Object());
}

void PhysicsWorld::RemoveBody(Body& b) {
  BodyLink* l = b.link_;
  if (!l) return;
  // Loops over a copy, since Detach erases each collider from l->colliders. The colliders must be
  // detached before the body is destroyed: Box2D frees a body's fixtures with it, which would
  // leave dangling pointers in the links. The next sync attaches them to a farther body or makes
  // them static.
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
  // Written as a negation so that a mass that is not a number is caught along with zero and below.
  if (l.type == BodyType::Dynamic && !(l.owner->mass > 0))
    Log("ERROR Body on \"" + l.owner->Object().Path() + "\" made dynamic with mass " + std::to_string(l.owner->mass) +
        ": it moves with mass 1");
  // SetType works the mass out again from the collider areas, so the mass from the data has to be
  // put back.
  ApplyMass(l);
}

// Gives a dynamic body the mass from its data, spread as its colliders' areas say. It must run
// after anything that makes Box2D recompute the mass: adding or removing fixtures, a change of
// type or of fixed rotation.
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
  // The inertia scales with the mass: shapes of mass 4 and inertia 6 on a body whose data say 2
  // give an inertia of 3.
  if (hasShape && md.mass > 0) {
    want.center = md.center;
    want.I = md.I * (mass / md.mass);
  } else {
    // With no solid shape, only triggers or nothing at all, the centre is the body's origin and
    // the inertia a small share of the mass: mass 2 gives 0.02.
    want.center.SetZero();
    want.I = mass * 0.01f;
  }
  l.body->SetMassData(&want);
}

// Brings a body in line with its component. A dt above 0 means a step follows, over which a
// kinematic body can sweep; with 0 or less it is just placed.
void PhysicsWorld::SyncBody(BodyLink& l, float dt) {
  Body& b = *l.owner;
  b2Body* body = l.body;
  if (b.type != l.type) ApplyType(l);
  if (b.gravityScale != l.gravityScale) body->SetGravityScale(l.gravityScale = b.gravityScale);
  // The link keeps the raw value and Box2D gets the clamped one. If the clamped value were stored,
  // a negative drag would look changed at every sync.
  if (b.linearDrag != l.linearDrag) body->SetLinearDamping(std::max(0.f, l.linearDrag = b.linearDrag));
  if (b.angularDrag != l.angularDrag) body->SetAngularDamping(std::max(0.f, l.angularDrag = b.angularDrag));
  if (b.fixedRotation != l.fixedRotation) {
    body->SetFixedRotation(l.fixedRotation = b.fixedRotation);
    ApplyMass(l);
  }
  if (b.continuous != l.continuous) body->SetBullet(l.continuous = b.continuous);
  if (b.mass != l.mass) {
    l.mass = b.mass;
    ApplyMass(l);
  }

  Transform& t = b.transform();
  // An unmoved transform needs nothing, unless a kinematic body still owes a sweep for a move made
  // while no step followed.
  if (t.Revision() == l.revision && !(l.owed && dt > 0)) return;
  b2Vec2 pos = B(t.Position());
  float angle = t.Rotation() * kRad;
  if (body->GetType() == b2_kinematicBody) {
    if (dt <= 0) {
      // The starting pose is saved at the first such move alone, so several moves before a step
      // become one sweep from where the body stood at first.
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
    // Back to the saved start, so that the coming step crosses the whole gap instead of finding
    // the body already there.
    if (l.owed) {
      body->SetTransform(l.owedFrom, l.owedAngle);
      l.owed = false;
    }
    b2Vec2 gap = pos - body->GetPosition();
    // A gap of 0.5 with a dt of 0.02 adds a velocity of 25, which covers the gap in exactly one
    // step. The velocity the body had is kept apart in ownVelocity and ownSpin.
    if (gap.Length() <= kMaxSweep) {
      float turn = WrapAngle(angle - body->GetAngle());
      l.swept = true;
      l.ownVelocity = body->GetLinearVelocity();
      l.ownSpin = body->GetAngularVelocity();
      l.sweepTarget = pos;
      // Built from the body's current angle plus the turn, so it is the angle the spin really
      // leads to.
      l.sweepAngle = body->GetAngle() + turn;
      body->SetLinearVelocity(l.ownVelocity + (1.f / dt) * gap);
      body->SetAngularVelocity(l.ownSpin + turn / dt);
      l.revision = t.Revision();
      l.pose = pos;
      l.angle = l.sweepAngle;
      return;
    }
  }
  // Reached by dynamic and static bodies and by kinematic jumps longer than kMaxSweep: they are
  // placed at once and hit nothing on the way.
  body->SetTransform(pos, angle);
  l.revision = t.Revision();
  l.pose = pos;
  l.angle = angle;
}

// ---- Colliders --------------------------------------------------------------------------------------

void PhysicsWorld::AddCollider(Collider& c) {
  // Registers the collider without building a shape; the first SyncCollider attaches it.
  if (c.link_) return;
  auto* l = new ColliderLink;
  l->world = this;
  l->owner = &c;
  l->serial = ++nextSerial_;
  c.link_ = l;
  colliders_.push_back(l);
  bySerial_[l->serial] = l;
}

void PhysicsWorld::RemoveCollider(Collider& c) {
  ColliderLink* l = c.link_;
  if (!l) return;
  // The fixtures hold pointers to the link, so they go before it is freed, and so do its entries
  // in the list and the map.
  Detach(*l);
  std::erase(colliders_, l);
  bySerial_.erase(l->serial);
  c.link_ = nullptr;
  delete l;
}

// Finds the nearest enabled body, starting at the collider's own object and going up through its
// parents. A body not yet made is made here, so the order in which components arrive does not
// matter. Null means the collider stands still on a body of its own.
BodyLink* PhysicsWorld::HostFor(Collider& c) {
  for (SceneObject* o = &c.Object(); o; o = o->ParentObject())
    for (Body* b : o->GetAll<Body>())
      if (b->Enabled()) {
        if (!b->link_) AddBody(*b);
        return b->link_;
      }
  return nullptr;
}

void PhysicsWorld::ReattachUnder(SceneObject& root) {
  // A body that arrives takes over the colliders below it that were static or on a farther body.
  for (ColliderLink* l : colliders_) {
    // Unattached colliders look for their host when they attach. This also passes over the
    // collider whose own Attach led here through HostFor.
    if (!l->attached) continue;
    SceneObject& o = l->owner->Object();
    if (&o != &root && !o.transform.IsDescendantOf(root.transform)) continue;
    BodyLink* want = nullptr;
    for (SceneObject* p = &o; p && !want; p = p->ParentObject())
      for (Body* b : p->GetAll<Body>())
        if (b->Enabled() && b->link_) {
          want = b->link_;
          break;
        }
    if (want == l->host) continue;
    // Only detached here; the next SyncCollider attaches it to the new host. The flag marks this
    // as a rebuild rather than a real parting.
    rebuilding_ = true;
    Detach(*l);
    rebuilding_ = false;
  }
}

void PhysicsWorld::Attach(ColliderLink& l) {
  Collider& c = *l.owner;
  l.host = HostFor(c);
  if (!l.host) {
    // With no host the collider gets a static body of its own, placed at its transform.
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
  // Creating fixtures made Box2D compute the mass from areas, so the data's mass is applied again.
  if (l.host) ApplyMass(*l.host);
}

void PhysicsWorld::Detach(ColliderLink& l) {
  if (!l.attached) return;
  // Fixtures go first, while the link still tells which body holds them.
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
  for (b2Fixture* f : l.fixtures) body->DestroyFixture(f);
  l.fixtures.clear();
}

// Builds the shape and records what it was built from, so SyncCollider can tell when it is out of
// date. A shape that is too small gets no fixture, yet counts as attached and is tried again once
// something about it changes.
void PhysicsWorld::BuildFixtures(ColliderLink& l) {
  Collider& c = *l.owner;
  Transform& t = c.transform();
  b2Body* body = BodyOf(l);
  // The frame comes from the host's transform, not from its Box2D body, which may lag behind
  // during a sweep.
  const b2Transform xf = FrameOf(l.host ? l.host->owner->transform() : t);
  l.outline.clear();
  l.radius = 0;
  c.LocalOutline(l.outline, l.radius);
  l.scale = t.WorldScale();
  l.relPos = b2MulT(xf, B(t.Position()));
  l.relAngle = t.Rotation() * kRad - xf.q.GetAngle();
  l.trigger = c.isTrigger;
  l.layer = c.Object().Layer();
  l.bounciness = c.bounciness;
  l.friction = c.friction;

  b2FixtureDef def;
  // Triggers weigh nothing, so they do not shift the host's centre or inertia.
  def.density = c.isTrigger ? 0.f : 1.f;
  def.friction = std::max(0.f, c.friction);
  def.restitution = std::max(0.f, c.bounciness);
  if (c.bounciness >= 1.f) def.restitutionThreshold = kElasticThreshold;
  def.isSensor = c.isTrigger;
  // Box2D has 16 category bits: layer 3 gets 0x0008, and a layer outside 0 to 15 falls back to the
  // top bit.
  def.filter.categoryBits = l.layer >= 0 && l.layer < 16 ? uint16_t(1u << l.layer) : uint16_t(0x8000);
  def.filter.maskBits = MaskFor(l.layer);
  def.userData.pointer = reinterpret_cast<uintptr_t>(&l);

  std::vector<b2Vec2> local;
  local.reserve(l.outline.size());
  // Box2D bodies have no scale, so each corner goes through the collider's full transform to the
  // world and then into the body's frame.
  for (Vec2 p : l.outline) local.push_back(b2MulT(xf, B(t.TransformPoint(p))));

  // An open chain and a polygon can have the same list of points, so the component's type decides.
  bool edge = dynamic_cast<EdgeCollider*>(&c) != nullptr;
  if (l.radius > 0 && local.size() == 1) {
    b2CircleShape s;
    s.m_p = local[0];
    // A circle cannot become an ellipse, so the larger scale wins: radius 0.5 at scale (2, -3)
    // gives 1.5.
    s.m_radius = std::max(0.001f, l.radius * std::max(std::fabs(l.scale.x), std::fabs(l.scale.y)));
    def.shape = &s;
    l.fixtures.push_back(body->CreateFixture(&def));
  } else if (edge) {
    for (size_t i = 0; i + 1 < local.size(); ++i) {
      // Only the short segment is left out; the rest of the chain still collides.
      if (b2Distance(local[i], local[i + 1]) < kMinEdge) continue;
      b2EdgeShape s;
      s.SetTwoSided(local[i], local[i + 1]);
      def.shape = &s;
      l.fixtures.push_back(body->CreateFixture(&def));
    }
  } else if (local.size() >= 3 && local.size() <= b2_maxPolygonVertices) {
    float area = 0;
    for (size_t i = 0; i < local.size(); ++i) {
      // Adds up to twice the signed area. It catches corners in one line, whose edges may all be
      // long enough, and its sign depends on the winding, hence the fabs below.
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

void PhysicsWorld::SyncCollider(ColliderLink& l) {
  // A parked collider belongs to an object being destroyed and must not be attached again.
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
  // A new layer or trigger state changes what the collider may touch, so contacts lost here count
  // as real ends. A new shape or placement is rebuilt quietly.
  if (c.isTrigger != l.trigger || c.Object().Layer() != l.layer) rebuild = true, quiet = false;

  // Kept between calls to save an allocation per collider at each sync.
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
      // A collider on its own static body can be moved without building it again.
      l.ownBody->SetTransform(B(t.Position()), t.Rotation() * kRad);
    } else {
      const b2Transform xf = FrameOf(l.host->owner->transform());
      b2Vec2 rel = b2MulT(xf, B(t.Position()));
      float relAngle = t.Rotation() * kRad - xf.q.GetAngle();
      // A collider carried along by its host keeps the same relative pose; the tolerance absorbs
      // rounding, so riding on a moving body does not rebuild it at each sync.
      if (!Near(rel, l.relPos, 1e-4f) || std::fabs(WrapAngle(relAngle - l.relAngle)) > 1e-4f) rebuild = true;
    }
  }
  if (rebuild) {
    // BuildFixtures measures the corners from the transform, so the static body has to stand there
    // first.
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
    // Box2D mixes friction and bounce into a contact when it is made, so contacts that exist
    // already have to work them out again.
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
  // Bodies come before colliders. A body made while a collider attaches is added after this loop,
  // but AddBody has already placed it at its transform.
  for (size_t i = 0; i < bodies_.size(); ++i) SyncBody(*bodies_[i], dt);
  for (size_t i = 0; i < colliders_.size(); ++i) SyncCollider(*colliders_[i]);
}

}  // namespace br
