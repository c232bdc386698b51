// The physics system: one Box2D world per scene behind the Body and Collider components. It keeps
// bodies and transforms in step, gathers contacts during a step and reports them after it, tracks
// trigger overlaps itself (so static areas see static colliders), and answers queries.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <box2d/box2d.h>

#include "engine/core/engine.h"
#include "platform/physics.h"

namespace br {

class PhysicsWorld;

namespace physics_detail {

struct ColliderLink;

struct BodyLink {
  PhysicsWorld* world = nullptr;
  Body* owner = nullptr;
  b2Body* body = nullptr;
  uint32_t serial = 0;
  uint64_t revision = 0;  // transform revision the body was last put in step with
  // What was last given to Box2D, so field writes made at run time are noticed.
  BodyType type = BodyType::Dynamic;
  float mass = 0, gravityScale = 0, linearDrag = 0, angularDrag = 0;
  bool fixedRotation = false, continuous = false;
  // Pose last written to (or read from) the transform.
  b2Vec2 pose{0, 0};
  float angle = 0;
  // A kinematic body moved by its transform crosses the gap over one step.
  bool swept = false;
  b2Vec2 sweepTarget{0, 0};
  float sweepAngle = 0;
  b2Vec2 ownVelocity{0, 0};
  float ownSpin = 0;
  std::vector<ColliderLink*> colliders;
};

struct ColliderLink {
  PhysicsWorld* world = nullptr;
  Collider* owner = nullptr;
  uint32_t serial = 0;
  BodyLink* host = nullptr;     // null: static, on its own hidden body
  b2Body* ownBody = nullptr;    // the hidden body of a collider without a Body
  std::vector<b2Fixture*> fixtures;
  bool attached = false;
  bool parked = false;          // its object is being destroyed: out of the world for good
  uint64_t revision = 0;
  // What the fixtures were built from.
  std::vector<Vec2> outline;
  float radius = 0;
  Vec2 scale{1, 1};
  b2Vec2 relPos{0, 0};
  float relAngle = 0;
  bool trigger = false;
  int layer = 0;
  float bounciness = -1, friction = -1;
  // Trigger overlaps found at the last step (serials of the other colliders).
  std::vector<uint32_t> overlaps;
};

}  // namespace physics_detail

class PhysicsWorld final : public EngineSystem {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;

  static PhysicsWorld* Find();

  void PhysicsStep(float dt) override;
  void SceneUnloading() override;

  // ---- Called by the components ------------------------------------------------------------
  void AddBody(Body& b);
  void RemoveBody(Body& b);
  void ApplyType(physics_detail::BodyLink& l);
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  /// Delivers contact ends caused by colliders leaving, while everything they name still exists.
  void FlushEnds();
  void AddWater(WaterArea& w);
  void RemoveWater(WaterArea& w);

  /// Brings Box2D up to date with the scene before a query (kinematic sweeps wait for the step).
  void SyncForQuery() { Sync(0); }
  std::vector<Collider*> OverlapCircle(Vec2 centre, float radius, uint32_t mask);
  Collider* ColliderAt(Vec2 point, uint32_t mask);

  b2World& World() { return *world_; }
  /// Colliders whose shapes are in the world (for benchmarks and tests).
  size_t ColliderCount() const { return colliders_.size(); }

 private:
  class Listener;
  class Filter;
  using ColliderLink = physics_detail::ColliderLink;
  using BodyLink = physics_detail::BodyLink;

  struct Event {
    enum Kind { Begin, End, Area } kind;
    Ref<Collider> a, b;
    std::vector<Vec2> points;
    Vec2 normal{};  // from a towards b
    Vec2 va{}, vb{};
    bool removal = false;  // ended because a collider left the world, outside a step
    int wait = 2;          // rebuilt pairs: steps left for Box2D to find the pair again
  };

  void NewWorld();
  void DropEverything();
  void Sync(float dt);
  void SyncBody(BodyLink& l, float dt);
  void SyncCollider(ColliderLink& l);
  void Attach(ColliderLink& l);
  void Detach(ColliderLink& l, bool quietly);
  void BuildFixtures(ColliderLink& l);
  void DestroyFixtures(ColliderLink& l);
  void ApplyMass(BodyLink& l);
  BodyLink* HostFor(Collider& c);
  void ReattachUnder(SceneObject& root);
  void AfterStep(float dt);
  void TrackTriggers();
  void ApplyWater();
  void Deliver(std::vector<Event>& events);
  void DeliverSide(const Event& e, bool sideA);
  b2Body* BodyOf(const ColliderLink& l) const { return l.host ? l.host->body : l.ownBody; }
  uint16_t MaskFor(int layer) const;
  void LoadLayerRules();

  // Contact bookkeeping, called by the listener.
  void ContactBegan(b2Contact* c);
  void ContactEnded(b2Contact* c);
  static uint64_t PairKey(uint32_t a, uint32_t b) {
    return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
  }

  Engine& engine_;
  std::unique_ptr<b2World> world_;
  std::unique_ptr<Listener> listener_;
  std::unique_ptr<Filter> filter_;
  std::vector<BodyLink*> bodies_;
  std::vector<ColliderLink*> colliders_;
  std::unordered_map<uint32_t, ColliderLink*> bySerial_;
  std::vector<WaterArea*> waters_;
  uint32_t nextSerial_ = 0;
  bool stepping_ = false;
  bool rebuilding_ = false;  // contact ends now are from our own re-creation of fixtures
  std::unordered_map<uint64_t, int> touching_;   // solid collider pairs: touching fixture pairs
  std::unordered_map<uint64_t, Event> rebuiltPairs_;  // pairs that stopped touching only because we rebuilt them
  std::vector<Event> stepEvents_;
  std::vector<Event> endsQueue_;
  std::unordered_set<uint64_t> triggerPairs_;       // trigger areas and what overlaps them now
  std::vector<uint16_t> ignoreMasks_;  // per layer: layers it does not collide with
  bool delivering_ = false;
};

}  // namespace br
