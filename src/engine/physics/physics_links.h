// What the physics world keeps for each body and collider of the scene: the Box2D objects made
// for it, and what they were made from, so that field and transform writes made at run time
// are noticed and brought into Box2D before the next step or query.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "platform/physics.h"

namespace br {

class PhysicsWorld;

namespace physics_detail {

struct ColliderLink;

/// A `Body` of the scene and its Box2D body.
struct BodyLink {
  PhysicsWorld* world = nullptr;  ///< the world that made it
  Body* owner = nullptr;          ///< the component it stands for
  b2Body* body = nullptr;         ///< its Box2D body
  uint32_t serial = 0;            ///< unique in the world, never reused
  uint64_t revision = 0;          ///< transform revision the body was last put in step with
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
  // A query between steps puts a moved kinematic body where its transform is; the next step
  // still sweeps it from where it was.
  bool owed = false;
  b2Vec2 owedFrom{0, 0};
  float owedAngle = 0;
  std::vector<ColliderLink*> colliders;  ///< the colliders it carries
};

/// A collider of the scene and the Box2D fixtures made from it.
struct ColliderLink {
  PhysicsWorld* world = nullptr;     ///< the world that made it
  Collider* owner = nullptr;         ///< the component it stands for
  uint32_t serial = 0;               ///< unique in the world, never reused (contact pairs name it)
  BodyLink* host = nullptr;          ///< the body it rides on; null: static, on its own hidden body
  b2Body* ownBody = nullptr;         ///< the hidden body of a collider without a Body
  std::vector<b2Fixture*> fixtures;  ///< one a convex piece of its shape
  bool attached = false;             ///< its fixtures are in the world
  bool parked = false;               ///< its object is being destroyed: out of the world for good
  uint64_t revision = 0;             ///< transform revision the fixtures were placed at
  // What the fixtures were built from.
  std::vector<Vec2> outline;
  float radius = 0;
  Vec2 scale{1, 1};
  b2Vec2 relPos{0, 0};
  float relAngle = 0;
  bool trigger = false;
  int layer = 0;
  float bounciness = -1, friction = -1;
  /// Trigger overlaps found at the last step (serials of the other colliders).
  std::vector<uint32_t> overlaps;
};

}  // namespace physics_detail

}  // namespace br
