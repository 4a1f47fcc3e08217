// The raycast interface of the 3D physics (IRaycast): segment batches for
// particle collision, and single and all-hit rays for cameras, over the
// manager's scene. Created and registered by InitializePhysics, unregistered
// and destroyed by CleanupPhysics. Main thread, except Intersect, which
// particle jobs call from several threads at once (the physics layer's
// queries allow that; each batch keeps its own candidates).
#pragma once

#include "Runtime/Core/Callbacks/IRaycast.h"

class PhysXRaycast final : public IRaycast
{
public:
    // At most this many colliders in a batch's bounding box are tested: the
    // first ones the scene's overlap names.
    static constexpr std::size_t kMaxCandidates = 256;

    PhysXRaycast() = default;
    PhysXRaycast(const PhysXRaycast&) = delete;
    PhysXRaycast& operator=(const PhysXRaycast&) = delete;

    // One box overlap around every end point finds the candidates (query
    // flags static-only or static and dynamic, the manager's filter with
    // triggerInteraction); each segment is then cast against the candidates
    // whose bounds meet its own. Only hits beyond distance 0 on colliders
    // that are not triggers count. 0 without a scene.
    std::size_t Intersect(const CollisionRay* rays, std::size_t count, CollisionHit* hits, std::uint32_t layerMask,
                          bool staticOnly, int triggerInteraction) override;
    // PhysicsManager::Raycast; false without a manager.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, std::uint32_t layerMask, int triggerInteraction,
                 RaycastHit* hit, float maxDistance) override;
    // PhysicsManager::RaycastAll's hits appended to hits.
    void RaycastAll(const Vector3f& origin, const Vector3f& direction, std::uint32_t layerMask,
                    int triggerInteraction, dynamic_array<RaycastHit>& hits, float maxDistance) override;
    Orvix::GameObject* GetHitGameObject(const RaycastHit& hit) override;
};

// The registered object, or null outside InitializePhysics..CleanupPhysics.
void CreatePhysXRaycast();
void DestroyPhysXRaycast();
