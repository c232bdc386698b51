// Where an object is: its position, rotation and scale relative to its parent, and the tree of
// objects. Positions are world units (the play field is about 10 wide), rotations degrees.
//
// Thread safety: main loop only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>
#include "platform/math.h"

namespace br {

class SceneObject;

/// Position, z-rotation (degrees, counter-clockwise) and scale of an object relative to its parent,
/// and the tree of objects. World values are derived through the parents.
class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  Vec2 LocalPosition() const { return localPos_; }
  void SetLocalPosition(Vec2 p);
  float LocalRotation() const { return localRot_; }
  void SetLocalRotation(float degrees);
  Vec2 LocalScale() const { return localScale_; }
  void SetLocalScale(Vec2 s);

  /// World position.
  Vec2 Position() const;
  void SetPosition(Vec2 world);
  /// World z-rotation in degrees: the sum of the rotations up the tree.
  float Rotation() const;
  void SetRotation(float worldDegrees);
  /// Product of the scales up the tree (exact unless a rotated parent is scaled unevenly).
  Vec2 WorldScale() const;

  /// Moves by a world offset.
  void Translate(Vec2 worldDelta) { SetPosition(Position() + worldDelta); }
  /// Local point to world point.
  Vec2 TransformPoint(Vec2 local) const;
  /// World point to local point.
  Vec2 InverseTransformPoint(Vec2 world) const;
  /// Local direction to world direction (rotation only).
  Vec2 TransformDirection(Vec2 local) const;

  Transform* Parent() const { return parent_; }
  /// Re-parents; with `keepWorld` the world pose is kept, otherwise the local one.
  void SetParent(Transform* parent, bool keepWorld = true);
  int ChildCount() const { return static_cast<int>(children_.size()); }
  Transform* Child(int index) const;
  const std::vector<Transform*>& Children() const { return children_; }
  /// First direct child with this name, or null.
  Transform* FindChild(std::string_view name) const;
  /// Index among the parent's children.
  int SiblingIndex() const;
  bool IsDescendantOf(const Transform& other) const;

  SceneObject& Object() const { return *owner_; }
  /// Changes whenever the world pose of this transform changes (its own or a parent's move).
  uint64_t Revision() const { return revision_; }

 private:
  friend class SceneObject;
  friend class Engine;
  friend class SceneLoader;
  struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // [a c tx; b d ty]
  };
  const Affine& World() const;
  void Touch();
  void DetachFromParent();

  SceneObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec2 localPos_{};
  float localRot_ = 0;
  Vec2 localScale_{1, 1};
  uint64_t revision_ = 1;
  mutable bool worldDirty_ = true;
  mutable Affine world_{};
};

}  // namespace br
