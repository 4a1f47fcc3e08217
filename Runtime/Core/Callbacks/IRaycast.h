// The raycast interface as other subsystems reach it through GetIRaycast
// (null while no physics module is registered). Main thread, except the
// segment batch, which particle jobs of several systems call at once.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstddef>
#include <cstdint>

class Collider;
namespace Orvix
{
class GameObject;
}

// What a ray or sweep hit. 48 bytes, also the layout of the script value
// type: scripts receive it byte for byte, with the collider field replaced
// by the collider's managed wrapper.
struct RaycastHit
{
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    // The mesh triangle hit; 0xFFFFFFFF on primitives.
    std::uint32_t faceID = 0xFFFFFFFFu;
    float distance = 0.0f;
    // Barycentric coordinates of a ray hit on a mesh triangle; 0 otherwise.
    float uv[2] = {0.0f, 0.0f};
    Collider* collider = nullptr;
};
static_assert(sizeof(RaycastHit) == 48 && offsetof(RaycastHit, faceID) == 24 &&
                  offsetof(RaycastHit, distance) == 28 && offsetof(RaycastHit, uv) == 32 &&
                  offsetof(RaycastHit, collider) == 40,
              "the script value type's layout");

// One segment of a batch query, in world space. 28 bytes.
struct CollisionRay
{
    // The caller's own value (the particle's index); the query does not read it.
    std::int32_t particleIndex = 0;
    Vector3f start{0.0f, 0.0f, 0.0f};
    Vector3f end{0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(CollisionRay) == 28, "the batch query's segment record");

// The nearest hit of one segment, in world space. 36 bytes.
struct CollisionHit
{
    // Index of the segment in the batch.
    std::int32_t rayIndex = 0;
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    std::int32_t colliderInstanceID = 0;
    // The collider's attached rigid body, else the collider itself.
    std::int32_t targetInstanceID = 0;
};
static_assert(sizeof(CollisionHit) == 36, "the batch query's hit record");

class IRaycast
{
public:
    virtual ~IRaycast() = default;
    // Casts every segment longer than 1e-6 from its start to its end against
    // the colliders on layers of the mask and writes one hit per segment that
    // hits something (the nearest), in segment order, into hits (room for
    // count records); returns the number written. staticOnly leaves moving
    // bodies out (the caller caches what it finds). Safe to call from
    // several threads at once.
    virtual std::size_t Intersect(const CollisionRay* rays, std::size_t count, CollisionHit* hits,
                                  std::uint32_t layerMask, bool staticOnly, int queryFlags) = 0;
    // Whether a collider on a layer of the mask lies on the ray from origin
    // along direction (unit length) within maxDistance; hit, when not null,
    // receives the nearest one. Query flags 0: the module's default query.
    virtual bool Raycast(const Vector3f& origin, const Vector3f& direction, std::uint32_t layerMask,
                         int queryFlags, RaycastHit* hit, float maxDistance) = 0;
    // Appends every hit along the ray within maxDistance to hits.
    virtual void RaycastAll(const Vector3f& origin, const Vector3f& direction, std::uint32_t layerMask,
                            int queryFlags, dynamic_array<RaycastHit>& hits, float maxDistance) = 0;
    // The GameObject a hit stands for: the one of the hit collider's
    // attached rigid body, else the collider's own; null for no collider.
    virtual Orvix::GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};
