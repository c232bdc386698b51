// Two-dimensional rigid bodies, colliders, contacts, trigger areas, queries and water.
// Units are world units and seconds; gravity is (0, -9.81); angles are degrees, counter-clockwise.
//
// A `Body` makes its object (and the colliders on it and below it) move under physics. A collider
// with no `Body` on its object or an ancestor is static and follows its transform. Moving an object
// by its transform moves its body and colliders too, whatever their type: static and dynamic ones
// jump there; a kinematic one (the paddle, a crusher) is swept there over the next step, so what
// it meets is pushed rather than overlapped.
//
// Contacts and trigger entries are gathered during a step and reported after it, in the order they
// happened, to every behaviour of both objects (and of the object carrying the body, when that is
// an ancestor). An object being destroyed stops colliding from the next step on.
//
// Every layer collides with every other, except the pairs listed in assets/config/layers.json as
// "ignoreCollisions": [["Bonuses", "Bricks"], ...]. Trigger areas follow the same table.
//
// Thread safety: main loop only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"
#include "platform/schema.h"

namespace br {

namespace physics_detail {
struct BodyLink;
struct ColliderLink;
}  // namespace physics_detail

/// How a body takes part in the simulation.
enum class BodyType {
  Dynamic,    ///< moved by forces, gravity and contacts
  Kinematic,  ///< moved by its velocity (or its transform) only; pushes dynamic bodies, is never pushed
  Static,     ///< does not move on its own; moving its transform teleports it
};
template <>
struct EnumNames<BodyType> {
  static constexpr std::string_view names[] = {"dynamic", "kinematic", "static"};
};

class Collider;

/// A rigid body on an object. Its colliders are the ones on its object and on descendants that
/// have no body of their own.
class Body : public Behaviour {
 public:
  /// Type; scene data name it "bodyType" ("type" names the component). Change it at run time with `SetType`.
  BodyType type = BodyType::Dynamic;
  /// Mass in mass units, taken from data rather than from collider areas; must be > 0 for dynamic bodies.
  float mass = 1;
  /// Multiplies world gravity for this body (0: it floats, balls).
  float gravityScale = 1;
  /// Slows the linear velocity over time (per second, 0 = none).
  float linearDrag = 0;
  /// Slows the spin over time (per second, 0 = none).
  float angularDrag = 0.05f;
  /// The body never turns.
  bool fixedRotation = false;
  /// Sweeps the body between steps so that a fast body (ball, projectile) cannot pass through thin
  /// colliders, whatever their body type.
  bool continuous = false;

  /// World velocity of the centre of mass, units per second.
  Vec2 Velocity() const;
  void SetVelocity(Vec2 v);
  /// Spin in degrees per second, counter-clockwise.
  float AngularVelocity() const;
  void SetAngularVelocity(float degreesPerSecond);
  /// A force in world axes applied over the next physics step (Δv = force / mass × step).
  void AddForce(Vec2 force);
  /// A force in the body's own axes (turned with it), applied over the next physics step.
  void AddRelativeForce(Vec2 localForce);
  /// An instant change of momentum in world axes (Δv = impulse / mass).
  void AddImpulse(Vec2 impulse);
  BodyType Type() const { return type; }
  /// Changes the type at once; contacts that go on touching are not reported again.
  void SetType(BodyType t);
  /// World position of the body (its object's position).
  Vec2 Position() const;

  void OnActivate() override;
  void OnDeactivate() override;
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;

  ~Body() override;

 private:
  friend class PhysicsWorld;
  physics_detail::BodyLink* link_ = nullptr;
};

/// Base of the collider shapes. The collider's layer is its object's layer.
class Collider : public Behaviour {
 public:
  /// Shape centre relative to the object, in the object's own (scaled) axes.
  Vec2 offset{};
  /// A trigger area reports what enters it (`OnAreaEnter`) and blocks nothing.
  bool isTrigger = false;
  /// Restitution: 0 stops dead, 1 bounces back at full speed (at any approach speed).
  float bounciness = 0;
  /// Coulomb friction coefficient (0: slides freely).
  float friction = 0.4f;

  /// World axis-aligned box around the shape as it stands now.
  Rect Bounds() const;
  /// The body that carries this collider (on its object or an ancestor), or null when static.
  Body* AttachedBody() const;

  void OnActivate() override;
  void OnDeactivate() override;
  void OnDestroy() override;

  ~Collider() override;

 protected:
  /// Shape outline for `Bounds`, in the object's local (unscaled) axes, offset included.
  virtual void LocalOutline(std::vector<Vec2>& points, float& radius) const = 0;

 private:
  friend class PhysicsWorld;
  physics_detail::ColliderLink* link_ = nullptr;
};

/// An axis-aligned box (turned and scaled with its object).
class BoxCollider : public Collider {
 public:
  /// Full width and height; both must be > 0.
  Vec2 size{1, 1};
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;

 protected:
  void LocalOutline(std::vector<Vec2>& points, float& radius) const override;
};

/// A circle; with uneven scale the larger scale axis sets the radius.
class CircleCollider : public Collider {
 public:
  /// Must be > 0.
  float radius = 0.5f;
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;

 protected:
  void LocalOutline(std::vector<Vec2>& points, float& radius) const override;
};

/// A convex polygon of 3 to 8 corners, in the object's local axes (checked when the scene loads).
class PolygonCollider : public Collider {
 public:
  std::vector<Vec2> points;
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;

 protected:
  void LocalOutline(std::vector<Vec2>& points, float& radius) const override;
};

/// An open line through two or more points (walls, limit lines); it collides from both sides.
class EdgeCollider : public Collider {
 public:
  std::vector<Vec2> points;
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;

 protected:
  void LocalOutline(std::vector<Vec2>& points, float& radius) const override;
};

/// One contact as reported to a receiving object after the physics step.
struct Contact {
  /// The receiver's collider that touched.
  Collider* collider = nullptr;
  /// The collider it touched.
  Collider* otherCollider = nullptr;
  /// The object of `otherCollider`.
  SceneObject* other = nullptr;
  /// World contact points (one or two; none when a contact ends because a collider left).
  std::vector<Vec2> points;
  /// Unit normal pointing from the other body towards the receiver.
  Vec2 normal{};
  /// The receiver's body velocity after the step (zero without a body).
  Vec2 velocity{};
  /// The other body's velocity after the step (zero without a body).
  Vec2 otherVelocity{};
  /// `velocity - otherVelocity`: how fast the receiver moves relative to the other.
  Vec2 relativeVelocity{};
};

/// Buoyancy and drag for dynamic bodies in the area of this object's trigger colliders, below the
/// surface level, for the bodies whose layer meets the area's (assets/config/layers.json). The
/// ocean sinks by lowering `surfaceLevel`.
class WaterArea : public Behaviour {
 public:
  /// World y of the water surface; read every step, so it may be moved at any time.
  float surfaceLevel = 0;
  /// Mass per unit area of the water: a body floats when its mass is less than density × its area.
  float density = 1;
  /// Slows motion in the water, per unit of submerged area.
  float linearDrag = 2;
  /// Slows spin in the water, per unit of submerged area.
  float angularDrag = 1;

  void OnActivate() override;
  void OnDeactivate() override;
};

/// Bit mask of every layer.
inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
/// Mask bit of one layer number (`1 << layer`).
inline constexpr uint32_t LayerBit(int layer) {
  return layer >= 0 && layer < 32 ? 1u << layer : 0u;
}
/// Mask of the named layers of the project's layer table; an unknown name is logged and left out.
uint32_t LayerMask(std::initializer_list<std::string_view> layerNames);

/// Every collider (trigger areas included) overlapping the circle whose object's layer is in the
/// mask, in object creation order.
std::vector<Collider*> OverlapCircle(Vec2 centre, float radius, uint32_t layerMask = kAllLayers);
/// The first collider (in object creation order) whose shape contains the point; null when none.
/// Edges contain no point.
Collider* ColliderAt(Vec2 point, uint32_t layerMask = kAllLayers);

}  // namespace br
