// Our types in Box2D's and back, and the fixture tests that the physics world's parts share:
// where a fixture's shapes lie, whether two fixtures overlap, and a query that takes a lambda.
#pragma once

#include <box2d/box2d.h>

#include <cmath>
#include <utility>

#include "engine/physics/physics_links.h"
#include "platform/physics.h"
#include "platform/scene.h"

namespace br::physics_detail {

/// Gravity along y, in world units a second squared.
inline constexpr float kGravity = -9.81f;
/// Degrees (our transforms) to radians (Box2D's).
inline constexpr float kRad = 3.14159265358979f / 180.f;

/// A vector in Box2D's type.
inline b2Vec2 B(Vec2 v) {
  return {v.x, v.y};
}
/// A vector of Box2D's in ours.
inline Vec2 V(b2Vec2 v) {
  return {v.x, v.y};
}

/// The collider a fixture was made for.
inline ColliderLink* LinkOf(const b2Fixture* f) {
  return reinterpret_cast<ColliderLink*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

/// Whether two points are within `eps` of each other on both axes.
inline bool Near(b2Vec2 a, b2Vec2 b, float eps) {
  return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}

/// An angle in radians brought into [-pi, pi].
inline float WrapAngle(float r) {
  const float twoPi = 6.28318530718f;
  r = std::fmod(r, twoPi);
  if (r > twoPi / 2) r -= twoPi;
  if (r < -twoPi / 2) r += twoPi;
  return r;
}

/// Where a transform puts a body: the pose colliders are placed in, also while a kinematic body
/// is still on its way there.
inline b2Transform FrameOf(const Transform& t) {
  return b2Transform(B(t.Position()), b2Rot(t.Rotation() * kRad));
}

/// A Box2D query callback that calls `f` for each fixture (true goes on, false stops).
template <class F>
class QueryFn final : public b2QueryCallback {
 public:
  explicit QueryFn(F f) : f_(std::move(f)) {}
  bool ReportFixture(b2Fixture* fixture) override { return f_(fixture); }

 private:
  F f_;
};

/// Calls `f` for each fixture whose box in the broad phase meets `box`.
template <class F>
void Query(b2World& w, const b2AABB& box, F f) {
  QueryFn<F> q(std::move(f));
  w.QueryAABB(&q, box);
}

/// The box around all of a fixture's shapes placed at `xf`.
inline b2AABB FixtureBox(const b2Fixture& f, const b2Transform& xf) {
  b2AABB box;
  f.GetShape()->ComputeAABB(&box, xf, 0);
  for (int i = 1; i < f.GetShape()->GetChildCount(); ++i) {
    b2AABB more;
    f.GetShape()->ComputeAABB(&more, xf, i);
    box.Combine(more);
  }
  return box;
}

/// Whether two fixtures' shapes overlap where their bodies are now.
inline bool FixturesOverlap(const b2Fixture& a, const b2Fixture& b) {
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

}  // namespace br::physics_detail
