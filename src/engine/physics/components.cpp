// The physics components: what they forward to the world, how they check their data, and their
// schemas.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/physics/physics_world.h"
#include "engine/physics/register.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/schema.h"

namespace br {

namespace {
// Radians times kDeg give degrees and dividing by it goes back, so 90 degrees per second reach
// Box2D as about 1.571.
constexpr float kDeg = 180.f / 3.14159265358979f;

std::string Show(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}
std::string Show(Vec2 v) {
  return "(" + Show(v.x) + ", " + Show(v.y) + ")";
}

using Fail = std::function<void(std::string_view, std::string_view)>;

// The tests are written as a negated >= so that NaN, which fails every comparison, is reported as
// well; a plain "below 0" test would let it pass. Both fields are checked, so one call can report
// two problems.
void CheckSurface(const Collider& c, const Fail& fail) {
  if (!(c.bounciness >= 0)) fail("bounciness", "must be 0 or more, found " + Show(c.bounciness));
  if (!(c.friction >= 0)) fail("friction", "must be 0 or more, found " + Show(c.friction));
}
}  // namespace

// ---- Body -------------------------------------------------------------------------------------------

Body::~Body() {
  // RemoveBody clears link_, so a body that OnDeactivate already took out, or that was dropped
  // together with its world, does nothing here.
  if (link_) link_->world->RemoveBody(*this);
}

// Outside the world a body has no velocity: it reads as zero, and a velocity set then is dropped
// rather than kept for the activation.
Vec2 Body::Velocity() const {
  if (!link_) return {};
  b2Vec2 v = link_->body->GetLinearVelocity();
  return {v.x, v.y};
}

void Body::SetVelocity(Vec2 v) {
  if (link_) link_->body->SetLinearVelocity({v.x, v.y});
}

float Body::AngularVelocity() const {
  return link_ ? link_->body->GetAngularVelocity() * kDeg : 0.f;
}

void Body::SetAngularVelocity(float degreesPerSecond) {
  if (link_) link_->body->SetAngularVelocity(degreesPerSecond / kDeg);
}

// The force acts at the centre of mass, so it adds no spin. Box2D clears forces after a step, so a
// lasting push has to be applied again for each one; AddImpulse changes the velocity at once
// instead.
void Body::AddForce(Vec2 force) {
  if (link_) link_->body->ApplyForceToCenter({force.x, force.y}, true);
}

void Body::AddRelativeForce(Vec2 localForce) {
  // The object's rotation is the body's, also when it was turned since the last step.
  AddForce(transform().TransformDirection(localForce));
}

void Body::AddImpulse(Vec2 impulse) {
  if (link_) link_->body->ApplyLinearImpulseToCenter({impulse.x, impulse.y}, true);
}

// The field is stored first because ApplyType reads the new type from the owner. Without a link
// the field is enough, since AddBody takes the type from it.
void Body::SetType(BodyType t) {
  type = t;
  if (link_ && link_->type != t) link_->world->ApplyType(*link_);
}

Vec2 Body::Position() const {
  return transform().Position();
}

void Body::OnActivate() {
  if (auto* w = PhysicsWorld::Find()) w->AddBody(*this);
}

void Body::OnDeactivate() {
  if (link_) link_->world->RemoveBody(*this);
}

void Body::Validate(const Fail& fail) const {
  if (type == BodyType::Dynamic && !(mass > 0))
    fail("mass", "a dynamic body needs a mass above 0, found " + Show(mass));
  if (!(linearDrag >= 0)) fail("linearDrag", "must be 0 or more, found " + Show(linearDrag));
  if (!(angularDrag >= 0)) fail("angularDrag", "must be 0 or more, found " + Show(angularDrag));
}

// ---- Colliders ----------------------------------------------------------------------------------------

Collider::~Collider() {
  if (link_) link_->world->RemoveCollider(*this);
}

// Gives the box in world coordinates, from the outline moved through the transform. A radius grows
// by the larger scale axis, as in BuildFixtures: radius 0.5 at scale (2, 1) adds 1 on each side.
// An outline without points gives a box of zero size at the object's position.
Rect Collider::Bounds() const {
  std::vector<Vec2> pts;
  float r = 0;
  LocalOutline(pts, r);
  const Transform& t = transform();
  if (pts.empty()) return {t.Position(), t.Position()};
  // The box starts inside out, so the first point sets both of its corners.
  Rect out{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  float grow = 0;
  if (r > 0) {
    Vec2 s = t.WorldScale();
    grow = r * std::max(std::fabs(s.x), std::fabs(s.y));
  }
  for (Vec2 p : pts) {
    Vec2 w = t.TransformPoint(p);
    out.min = {std::min(out.min.x, w.x - grow), std::min(out.min.y, w.y - grow)};
    out.max = {std::max(out.max.x, w.x + grow), std::max(out.max.y, w.y + grow)};
  }
  return out;
}

// An attached collider answers with the host the world recorded, which is null when it stands on a
// static body of its own. Otherwise the nearest enabled body upwards decides, starting at the
// collider's own object, the same walk HostFor makes.
Body* Collider::AttachedBody() const {
  if (link_ && link_->attached) return link_->host ? link_->host->owner : nullptr;
  for (SceneObject* o = &Object(); o; o = o->ParentObject())
    for (Body* b : o->GetAll<Body>())
      if (b->Enabled()) return b;
  return nullptr;
}

void Collider::OnActivate() {
  if (auto* w = PhysicsWorld::Find()) w->AddCollider(*this);
}

void Collider::OnDeactivate() {
  if (link_) link_->world->RemoveCollider(*this);
}

void Collider::OnDestroy() {
  // Contact ends caused by this collider leaving still name it; report them while it exists.
  if (auto* w = PhysicsWorld::Find()) w->FlushEnds();
}

void BoxCollider::LocalOutline(std::vector<Vec2>& pts, float& radius) const {
  Vec2 h = size * 0.5f;
  // The corners run counter-clockwise from the lower left: size (2, 1) without an offset gives
  // (-1, -0.5), (1, -0.5), (1, 0.5) and (-1, 0.5).
  pts = {offset + Vec2{-h.x, -h.y}, offset + Vec2{h.x, -h.y}, offset + Vec2{h.x, h.y}, offset + Vec2{-h.x, h.y}};
  radius = 0;
}

void BoxCollider::Validate(const Fail& fail) const {
  if (!(size.x > 0 && size.y > 0)) fail("size", "a box needs a width and a height above 0, found " + Show(size));
  CheckSurface(*this, fail);
}

void CircleCollider::LocalOutline(std::vector<Vec2>& pts, float& r) const {
  // A single point with a radius above 0 is the form by which BuildFixtures recognises a circle.
  pts = {offset};
  r = radius;
}

void CircleCollider::Validate(const Fail& fail) const {
  if (!(radius > 0)) fail("radius", "a circle needs a radius above 0, found " + Show(radius));
  CheckSurface(*this, fail);
}

namespace {
// A polygon's and an edge's outline: their points, moved by the offset.
void OffsetOutline(const std::vector<Vec2>& points, Vec2 offset, std::vector<Vec2>& pts, float& radius) {
  pts.clear();
  for (Vec2 p : points) pts.push_back(offset + p);
  radius = 0;
}
}  // namespace

void PolygonCollider::LocalOutline(std::vector<Vec2>& pts, float& radius) const {
  OffsetOutline(points, offset, pts, radius);
}

void PolygonCollider::Validate(const Fail& fail) const {
  size_t n = points.size();
  if (n < 3 || n > 8) {
    fail("points", "a polygon needs 3 to 8 corners, found " + std::to_string(n));
    return;
  }
  // Convex: every corner turns the same way, and the outline does not wind round twice.
  float sign = 0, turned = 0;
  for (size_t i = 0; i < n; ++i) {
    Vec2 a = points[i], b = points[(i + 1) % n], c = points[(i + 2) % n];
    Vec2 e1 = b - a, e2 = c - b;
    // An edge this short has no dependable direction, and the turn angles below are computed from
    // edge directions.
    if (e1.Length() < 1e-4f) {
      fail("points",
           "corners " + std::to_string(i) + " and " + std::to_string((i + 1) % n) + " are the same point " + Show(a));
      return;
    }
    float cross = e1.x * e2.y - e1.y * e2.x;
    // A corner in line with its neighbours settles no turning direction, so extra points along a
    // straight side are accepted.
    if (std::fabs(cross) < 1e-7f) continue;
    // The first real turn sets the direction to hold, so clockwise and counter-clockwise outlines
    // pass alike.
    if (sign == 0) sign = cross > 0 ? 1.f : -1.f;
    if (cross * sign < 0) {
      fail("points", "the polygon is not convex: it turns the other way at corner " + std::to_string((i + 1) % n) +
                         " " + Show(b));
      return;
    }
    // Adds up the signed turn at each corner. A square turns 4 times 90, 360 degrees in all; a
    // five-pointed star drawn in one stroke turns the same way at each corner but reaches 5 times
    // 144, 720 degrees, which the sign test alone cannot tell apart.
    turned += std::atan2(cross, e1.x * e2.x + e1.y * e2.y);
  }
  if (sign == 0) {
    fail("points", "the corners lie on one line: the polygon has no area");
    return;
  }
  if (std::fabs(turned) > 2 * 3.14159265f + 0.01f)
    fail("points", "the polygon is not convex: its outline crosses itself");
  CheckSurface(*this, fail);
}

void EdgeCollider::LocalOutline(std::vector<Vec2>& pts, float& radius) const {
  OffsetOutline(points, offset, pts, radius);
}

void EdgeCollider::Validate(const Fail& fail) const {
  if (points.size() < 2) {
    fail("points", "an edge needs at least 2 points, found " + std::to_string(points.size()));
    return;
  }
  // The chain is open: the last point is not compared with the first, so a closed loop may end on
  // its starting point.
  for (size_t i = 0; i + 1 < points.size(); ++i)
    if ((points[i + 1] - points[i]).Length() < 1e-4f) {
      fail("points", "points " + std::to_string(i) + " and " + std::to_string(i + 1) + " are the same point " +
                         Show(points[i]) + ": a segment needs a length");
      return;
    }
  CheckSurface(*this, fail);
}

// ---- Water ----------------------------------------------------------------------------------------------

void WaterArea::OnActivate() {
  if (auto* w = PhysicsWorld::Find()) w->AddWater(*this);
}

void WaterArea::OnDeactivate() {
  if (auto* w = PhysicsWorld::Find()) w->RemoveWater(*this);
}

// ---- Free functions ---------------------------------------------------------------------------------------

uint32_t LayerMask(std::initializer_list<std::string_view> layerNames) {
  // An unknown name is logged and adds no bit; if no name is known the mask stays 0, which matches
  // no layer in the queries.
  uint32_t mask = 0;
  for (std::string_view n : layerNames) {
    int layer = LayerNumber(n);
    if (layer < 0)
      Log("ERROR unknown physics layer \"" + std::string(n) + "\"");
    else
      mask |= LayerBit(layer);
  }
  return mask;
}

std::vector<Collider*> OverlapCircle(Vec2 centre, float radius, uint32_t layerMask) {
  auto* w = PhysicsWorld::Find();
  return w ? w->OverlapCircle(centre, radius, layerMask) : std::vector<Collider*>{};
}

// Null means either that nothing was hit or that there is no physics world at the moment.
Collider* ColliderAt(Vec2 point, uint32_t layerMask) {
  auto* w = PhysicsWorld::Find();
  return w ? w->ColliderAt(point, layerMask) : nullptr;
}

// ---- Schemas ------------------------------------------------------------------------------------------------

namespace {
// Returns the builder so that each collider type can chain its own shape field behind the shared
// ones.
template <class T>
SchemaBuilder<T> ColliderFields(SchemaBuilder<T> b) {
  // Overlapping colliders cost a contact each pair: bounded per file.
  b.LimitPerFile("colliders", 1000);
  return b.Field("offset", &Collider::offset).Range(-1000, 1000)
      .Field("isTrigger", &Collider::isTrigger)
      .Field("bounciness", &Collider::bounciness).Range(0, 100)
      .Field("friction", &Collider::friction).Range(0, 100);
}
}  // namespace

// A mass of 0 is within the range here because static and kinematic bodies need none;
// Body::Validate refuses it for a dynamic body.
void RegisterPhysics(Registry& registry) {
  registry.Add<Body>("Body")
      .LimitPerFile("bodies", 64)
      .Field("bodyType", &Body::type)
      .Field("mass", &Body::mass).Range(0, 1e6)
      .Field("gravityScale", &Body::gravityScale).Range(-1000, 1000)
      .Field("linearDrag", &Body::linearDrag).Range(0, 1e6)
      .Field("angularDrag", &Body::angularDrag).Range(0, 1e6)
      .Field("fixedRotation", &Body::fixedRotation)
      .Field("continuous", &Body::continuous);
  ColliderFields(registry.Add<BoxCollider>("BoxCollider")).Field("size", &BoxCollider::size).Above(0, 1000);
  ColliderFields(registry.Add<CircleCollider>("CircleCollider")).Field("radius", &CircleCollider::radius).Above(0, 1000);
  ColliderFields(registry.Add<PolygonCollider>("PolygonCollider")).Field("points", &PolygonCollider::points).Range(-1000, 1000);
  ColliderFields(registry.Add<EdgeCollider>("EdgeCollider")).Field("points", &EdgeCollider::points).Range(-1000, 1000);
  registry.Add<WaterArea>("WaterArea")
      .Field("surfaceLevel", &WaterArea::surfaceLevel)
      .Field("density", &WaterArea::density)
      .Field("linearDrag", &WaterArea::linearDrag)
      .Field("angularDrag", &WaterArea::angularDrag);
  registry.AddObjectCheck([](const SceneObject& o, const Fail& fail) {
    if (!o.Get<WaterArea>()) return;
    // One trigger among several colliders on the object is enough.
    for (Collider* c : o.GetAll<Collider>())
      if (c->isTrigger) return;
    fail("", "a WaterArea needs a trigger collider on its object to give the water its extent");
  });
  // Collision categories are 16 bits wide in Box2D, so a higher layer would have no bit of its
  // own.
  registry.AddObjectCheck([](const SceneObject& o, const Fail& fail) {
    if (o.Layer() >= 16 && o.Get<Collider>())
      fail("layer", "colliders can only be on layers 0 to 15, found layer " + std::to_string(o.Layer()));
  });
}

}  // namespace br
