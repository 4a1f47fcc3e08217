// Collider (class 56, abstract): the component that gives a GameObject a
// shape in the physics scene. The base owns where the shape lives (on the
// nearest active rigid body's actor, or on a static actor of its own that
// holds exactly this one shape), its material, trigger flag and filter
// data, and how it follows the GameObject's layer, activity and Transform;
// the kinds (BoxCollider, SphereCollider, CapsuleCollider) supply geometry,
// local pose and bounds.
// Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Physics/Manager/PhysicMaterialReference.h"

#include <cstdint>
#include <vector>

namespace physx
{
struct PxFilterData;
class PxGeometry;
class PxRigidActor;
class PxShape;
} // namespace physx

class Rigidbody;
struct Ray;
struct RaycastHit;

class Collider : public Orvix::Component
{
public:
    static constexpr int kClassID = 56;

    // Word0 pair-flag requests for a GameObject's handled-messages mask.
    static constexpr std::uint32_t kRequestTouchPersists = 0x21C00;
    static constexpr std::uint32_t kRequestTouchFoundLost = 0x21400;
    // Change-mask bit the colliders pass themselves to force the pose and
    // mass path (never sent by a Transform).
    static constexpr int kForceTransformChange = static_cast<int>(0x80000000u);

    // The default contact offset of the manager when it exists, else 0.
    Collider(MemoryLabel label, ObjectCreationMode mode);
    // Releases a shape still held (normally Deactivate did).
    ~Collider() override;

    // The component step, then the shape follows activity and enabled.
    void OnAfterLoad(int mode) override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    // Word0 of a shape on its own static actor follows the new mask.
    void OnHandledMessagesChanged(std::uint32_t mask) override;
    // Shape released, ignore lists emptied both ways.
    void Deactivate(int mode) override;

    // Virtual operations of the collider, in this order.
    virtual void SetEnabled(bool enabled);
    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    // The shape's actor's body; null without a shape (and on a static actor).
    virtual Rigidbody* GetAttachedRigidbody() const;
    // World bounds of the shape; without one the Transform's position and
    // zero extents.
    virtual AABB GetBounds() const;
    // Each kind builds its scaled geometry and calls CreateActorAndShape.
    virtual void Create(Rigidbody* ignoreBody) = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void Recreate();
    virtual void CreateIfEnabled();
    virtual Matrix4x4f GetShapeWorldMatrix(const Transform& transform) const;
    virtual void TransformChanged(int changeMask);
    virtual void UpdateStaticActorPose();

    bool GetEnabled() const { return m_Enabled; }
    // Null without a shape.
    physx::PxShape* GetShape() const { return GetLiveShape(); }
    float GetContactOffset() const { return m_ContactOffset; }
    const PhysicMaterialReference& GetMaterial() const { return m_Material; }
    // The ray (unit direction) against this shape alone; a hit at distance
    // 0 (the ray starts inside) is none. +infinity reaches as far as the
    // largest float. False without a shape.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;
    // Reported for a kind without materials; stored either way; the shape
    // takes the resolved material (the default one in this engine).
    void SetMaterial(const PhysicMaterialReference& material);
    void SetCollisionsDisabled(bool disabled);
    bool IsIgnoring(const Collider& other) const;
    // Both lists stay sorted by address; the filter shader reads only the
    // first collider's list.
    void AddIgnoredCollider(Collider& other);
    void OnLayersChanged();
    // Position = the Transform's point at centre, rotation = its world
    // rotation.
    static Matrix4x4f GetCenteredShapeWorldMatrix(const Transform& transform, const Vector3f& center);
    // Gives that pose for the collider's own Transform to its static actor.
    void UpdateStaticActorPoseAt(const Vector3f& center);

    // The nearest active body on this GameObject or up the hierarchy, other
    // than the skipped one.
    Rigidbody* FindAttachedRigidbody(const Rigidbody* skip) const;
    // The shape's pose relative to the body's Transform (no scale); false,
    // reported, when it is not finite.
    bool ComputeShapeLocalPose(const Transform& bodyTransform, Matrix4x4f& localPose) const;
    static void SetShapeLocalPose(physx::PxShape& shape, physx::PxRigidActor& actor, const Matrix4x4f& localPose);

    // The collider whose address a shape's filter data carries (words 1
    // and 3), or null.
    static Collider* FromFilterData(const physx::PxFilterData& data);

    // The pair-flag requests of a handled-messages mask.
    static std::uint32_t RequestedPairFlags(std::uint32_t handledMessagesMask);

protected:
    // The one creation path: the shape goes onto the nearest body's actor,
    // or onto a static actor of its own.
    void CreateActorAndShape(const physx::PxGeometry& geometry, Rigidbody* ignoreBody);
    void CreateShape(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, int collisionDetectionMode,
                     bool collisionsDisabled);
    // What the primitive kinds do on a Transform change: the base step, then
    // with a shape a scale change rebuilds the geometry, a static actor
    // follows the Transform and a shape on a body takes its new local pose.
    void FollowTransformChange(int changeMask);
    // The attached body recomputes its mass distribution.
    void UpdateAttachedBodyMass();
    // The shape when it is still alive (released with an older physics
    // object it is dropped here).
    physx::PxShape* GetLiveShape() const;
    // For a kind whose shape another owner makes and releases (the
    // character controller's): the shape to hold, or null to let go of it
    // without releasing it.
    void AdoptShape(physx::PxShape* shape);
    void ClearIsTrigger() { m_IsTrigger = false; }

private:
    void ApplyTriggerRule(bool trigger);

    PhysicMaterialReference m_Material;
    physx::PxShape* m_Shape = nullptr;
    unsigned m_ShapeGeneration = 0;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    std::vector<Collider*> m_IgnoredColliders;
    float m_ContactOffset = 0.0f;
};
