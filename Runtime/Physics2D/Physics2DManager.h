// Physics2DManager: the 2D physics module behind IPhysics2D. It steps the one
// 2D world once per fixed step (after the 3D step), writes the simulated
// poses of the 2D rigid bodies back to their Transforms (parents first, z
// and tilt kept), and smooths them between steps. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Callbacks/IPhysics2D.h"
#include "Runtime/Physics2D/Physics2DBodyList.h"

#include <cstdint>
#include <vector>

class Rigidbody2D;

class Physics2DManager : public IPhysics2D
{
public:
    static constexpr int kBucketCount = 64;

    // Lists the concrete collider classes (class 53 and below).
    Physics2DManager();
    ~Physics2DManager() override;
    Physics2DManager(const Physics2DManager&) = delete;
    Physics2DManager& operator=(const Physics2DManager&) = delete;

    // The TimeManager's fixed step.
    void FixedUpdate() override;
    // At the TimeManager's frame time and last fixed step.
    void DynamicUpdate() override;
    // The script Collision2D of a reported contact record, or null.
    void* CreateCollision2D(const void* contactRecord) override;
    // The first hit of a 3D ray on the 2D colliders' planes.
    bool Raycast3D(const Vector3f& origin, const Vector3f& direction, float distance, std::uint32_t layerMask,
                   RaycastHit2DRecord& hit) override;
    // The attached rigid body's GameObject, else the collider's.
    Orvix::GameObject* GetHitGameObject(const RaycastHit2DRecord& hit) override;

    // One fixed step of dt: interpolation spans, the world step, the
    // write-back, the post-step contact update.
    void StepWorld(float dt);
    // Interpolation at the given times (seconds) and fixed step length.
    void InterpolateAt(double now, double lastFixedStep, float fixedDeltaTime);
    // Seconds since the last fixed step, subtracted in double first: as
    // floats two times near a day apart step by about 8 ms.
    static float TimeSinceFixedStep(double now, double lastFixedStep)
    {
        return static_cast<float>(now - lastFixedStep);
    }

    // Into the head of bucket min(depth, 63); the interpolation list is
    // rebuilt at the next step.
    void FileRigidbody(Rigidbody2D& body);
    void RemoveRigidbody(Rigidbody2D& body);

    // 0 only inside the write-back and the interpolation.
    bool CollidersFollowTransforms() const { return m_CollidersFollowTransforms != 0; }
    const Physics2DBodyList& GetBucket(int index) const { return m_Buckets[index]; }
    const Physics2DBodyList& GetInterpolationList() const { return m_InterpolationList; }
    const dynamic_array<int>& GetColliderClasses() const { return m_ColliderClasses; }
    // Milliseconds of the last post-step contact update.

private:
    void SetColliderTransformHandling(bool enabled);
    void WriteBack(Rigidbody2D& body);

    Physics2DBodyList m_Buckets[kBucketCount];
    Physics2DBodyList m_InterpolationList;
    dynamic_array<int> m_ColliderClasses;
    std::uint8_t m_CollidersFollowTransforms = 1;
    std::uint8_t m_InterpolationListDirty = 1;
};

// The registered module, or null.
Physics2DManager* GetPhysics2DManager();

// The module's start-up and clean-up (registered as IPhysics2D / none), and
// their registration with the module callback lists.
void CreatePhysics2DModule();
void DestroyPhysics2DModule();
void RegisterPhysics2DModule();
