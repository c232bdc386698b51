// Water areas: buoyancy and drag on the part of each dynamic fixture below the surface.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/physics/box2d_bridge.h"
#include "engine/physics/physics_world.h"

namespace br {

using namespace physics_detail;

namespace {

// Pushes dynamic fixtures up and slows them where they lie below a water surface. For each active
// water area, ApplyWater gathers the fixtures meeting its colliders, has SubmergedPart measure the
// area and centroid under the surface, and turns these into buoyancy, linear drag and angular
// drag. Shapes other than circles and polygons yield zero area and so feel nothing.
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
    float h = std::sqrt(r * r - d * d);
    // Circular segment below the surface. With r = 1 and d = 0, h is 1, the area is acos(0) =
    // 1.571, and the centroid lies 2 / (3 * 1.571) = 0.424 below the centre.
    out.area = r * r * std::acos(d / r) - d * h;
    float below = 2.f * h * h * h / (3.f * out.area);
    out.centroid = {p.x, p.y - below};
    return out;
  }
  if (s->GetType() != b2Shape::e_polygon) return out;
  auto* poly = static_cast<const b2PolygonShape*>(s);
  // Clip the polygon against y <= surface, then take area and centroid of what is left.
  b2Vec2 in[b2_maxPolygonVertices];
  // Each edge adds at most two points, its start and a crossing, hence twice the vertex limit.
  b2Vec2 clipped[2 * b2_maxPolygonVertices];
  int n = poly->m_count, m = 0;
  for (int i = 0; i < n; ++i) in[i] = b2Mul(xf, poly->m_vertices[i]);
  for (int i = 0; i < n; ++i) {
    b2Vec2 a = in[i], b = in[(i + 1) % n];
    bool ia = a.y <= surface, ib = b.y <= surface;
    if (ia) clipped[m++] = a;
    if (ia != ib) {
      // The ends lie on opposite sides, so the divisor is not zero: a.y = -1, b.y = 3 and surface
      // 0 give t = 0.25.
      float t = (surface - a.y) / (b.y - a.y);
      clipped[m++] = a + t * (b - a);
    }
  }
  if (m < 3) return out;
  float area = 0;
  b2Vec2 c{0, 0};
  for (int i = 0; i < m; ++i) {
    b2Vec2 a = clipped[i], b = clipped[(i + 1) % m];
    float cross = b2Cross(a, b);
    area += cross;
    c += cross * (a + b);
  }
  area *= 0.5f;
  if (std::fabs(area) < 1e-9f) return out;
  out.area = std::fabs(area);
  // Dividing by the signed area keeps the centroid right for either winding.
  out.centroid = (1.f / (6.f * area)) * c;
  return out;
}

}  // namespace

void PhysicsWorld::AddWater(WaterArea& w) {
  if (std::find(waters_.begin(), waters_.end(), &w) == waters_.end()) waters_.push_back(&w);
}
void PhysicsWorld::RemoveWater(WaterArea& w) {
  std::erase(waters_, &w);
}

void PhysicsWorld::ApplyWater() {
  const float g = -kGravity;
  for (WaterArea* w : waters_) {
    if (!w->IsActive()) continue;
    // Shared by all colliders of this water, so a fixture touching two of them is pushed once.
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
          if (meets && f->GetBody()->GetType() == b2_dynamicBody && !f->IsSensor() && LinkOf(f) != al)
            found.push_back(f);
          return true;
        });
        for (b2Fixture* f : found) {
          if (std::find(done.begin(), done.end(), f) != done.end() || !FixturesOverlap(*af, *f)) continue;
          done.push_back(f);
          b2Body* body = f->GetBody();
          // Depth comes from surfaceLevel alone, so a fixture only partly inside the area sideways
          // still counts its whole part below that level.
          Submerged s = SubmergedPart(*f, body->GetTransform(), w->surfaceLevel);
          if (s.area <= 0) continue;
          b2Vec2 v = body->GetLinearVelocityFromWorldPoint(s.centroid);
          // Applied at the submerged centroid, so a body dipping in on one side is also turned.
          b2Vec2 force = b2Vec2(0, w->density * s.area * g) - (w->linearDrag * s.area) * v;
          body->ApplyForce(force, s.centroid, true);
          body->ApplyTorque(-w->angularDrag * s.area * body->GetAngularVelocity(), true);
        }
      }
    }
  }
}

}  // namespace br
