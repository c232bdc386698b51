// Queries: what overlaps a circle, what lies under a point.
#include <algorithm>
#include <vector>

#include "engine/physics/box2d_bridge.h"
#include "engine/physics/physics_world.h"

namespace br {

using namespace physics_detail;

// Answers two spatial questions against the Box2D world. Both call SyncForQuery first, let a box
// query offer candidate fixtures, then drop those outside the layer mask and run an exact shape
// test. Answers are colliders rather than fixtures, ordered by object id and then link serial, so
// they do not depend on the order in which Box2D visits fixtures.
std::vector<Collider*> PhysicsWorld::OverlapCircle(Vec2 centre, float radius, uint32_t mask) {
  SyncForQuery();
  b2CircleShape circle;
  circle.m_p = B(centre);
  circle.m_radius = std::max(0.f, radius);
  b2Transform identity;
  identity.SetIdentity();
  b2AABB box;
  circle.ComputeAABB(&box, identity, 0);
  std::vector<ColliderLink*> found;
  Query(*world_, box, [&](b2Fixture* f) {
    ColliderLink* l = LinkOf(f);
    if (!(LayerBit(l->owner->Object().Layer()) & mask)) return true;
    // A collider can own several fixtures; once one has matched, the rest are skipped so it is
    // listed once.
    if (std::find(found.begin(), found.end(), l) != found.end()) return true;
    for (int i = 0; i < f->GetShape()->GetChildCount(); ++i)
      if (b2TestOverlap(&circle, 0, f->GetShape(), i, identity, f->GetBody()->GetTransform())) {
        found.push_back(l);
        break;
      }
    return true;
  });
  std::sort(found.begin(), found.end(), [](ColliderLink* a, ColliderLink* b) {
    uint64_t ia = a->owner->Object().Id(), ib = b->owner->Object().Id();
    return ia != ib ? ia < ib : a->serial < b->serial;
  });
  std::vector<Collider*> out;
  for (ColliderLink* l : found) out.push_back(l->owner);
  return out;
}

Collider* PhysicsWorld::ColliderAt(Vec2 point, uint32_t mask) {
  SyncForQuery();
  b2Vec2 p = B(point);
  b2AABB box;
  // The box is only slightly larger than the point; TestPoint on the exact point still decides.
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
