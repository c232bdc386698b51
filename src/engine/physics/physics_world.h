// The physics system: one Box2D world per scene behind the Body and Collider components. It keeps
// bodies and transforms in step, gathers contacts during a step and reports them after it, tracks
// trigger overlaps itself (so static areas see static colliders), and answers queries.
#pragma once

#include <box2d/box2d.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics_links.h"
#include "platform/physics.h"

namespace br {

class PhysicsWorld final : public EngineSystem {
 public:
  /// A world for the engine's scenes, with the layer table the engine read (a pair naming a
  /// layer past the 16 that collide throws DataError).
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;

  /// The current engine's world; null when there is no engine.
  static PhysicsWorld* Find();

  /// Brings Box2D up to date with the scene, steps it by `dt` seconds and delivers what happened.
  void PhysicsStep(float dt) override;
  /// Drops every body and collider and starts a new, empty world (no contact ends are reported).
  void SceneUnloading() override;

  // ---- Called by the components ------------------------------------------------------------
  /// Makes the Box2D body of a component that came into play, and moves the colliders below it onto it.
  void AddBody(Body& b);
  /// Takes a body out of the world, with the fixtures of the colliders it carries.
  void RemoveBody(Body& b);
  /// Gives Box2D a body type written at run time.
  void ApplyType(physics_detail::BodyLink& l);
  /// Puts a collider that came into play into the world, on its body or on a hidden static one.
  void AddCollider(Collider& c);
  /// Takes a collider out of the world for good.
  void RemoveCollider(Collider& c);
  /// Delivers contact ends caused by colliders leaving, while everything they name still exists.
  void FlushEnds();
  /// Makes a water area act on what floats in it from the next step.
  void AddWater(WaterArea& w);
  /// Stops a water area acting.
  void RemoveWater(WaterArea& w);

  /// Brings Box2D up to date with the scene before a query (kinematic sweeps wait for the step).
  void SyncForQuery() { Sync(0); }
  /// Colliders on the layers in `mask` that overlap the circle (world units).
  std::vector<Collider*> OverlapCircle(Vec2 centre, float radius, uint32_t mask);
  /// The collider on a layer in `mask` under a point (of several, the one whose object has the lowest id); null when
  /// none.
  Collider* ColliderAt(Vec2 point, uint32_t mask);

  /// The Box2D world itself (for benchmarks and tests).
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
  void Detach(ColliderLink& l);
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
  static uint64_t PairKey(uint32_t a, uint32_t b) { return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a; }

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
  bool rebuilding_ = false;                           // contact ends now are from our own re-creation of fixtures
  std::unordered_map<uint64_t, int> touching_;        // solid collider pairs: touching fixture pairs
  std::unordered_map<uint64_t, Event> rebuiltPairs_;  // pairs that stopped touching only because we rebuilt them
  std::vector<Event> stepEvents_;
  std::vector<Event> endsQueue_;
  std::unordered_set<uint64_t> triggerPairs_;  // trigger areas and what overlaps them now
  std::vector<uint16_t> ignoreMasks_;          // per layer: layers it does not collide with
  bool delivering_ = false;
};

}  // namespace br
