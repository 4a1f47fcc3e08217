// Scene queries of the manager: the closest ray hit, all ray hits, the
// colliders in a sphere and the hits of a swept capsule. One filter for all
// (layer mask, triggers, bodies that do not detect collisions); the hits
// become RaycastHit records in lists the manager keeps between queries.
// Main thread.
#include "Runtime/Physics/Manager/PhysicsManager.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Physics/Manager/Internal/CastFilter.h"
#include "Runtime/Physics/Manager/Internal/QueryBuffers.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"

#include <cmath>
#include <limits>

namespace
{
// The multi-hit queries follow one path: clear a list owned by the manager, return it empty if
// there is no scene, create the touch buffers on first use, then let PhysX hand chunks of hits to
// a callback that converts and appends them. RaycastAll and CapsuleCastAll fill the same list, so
// a reference returned by one is overwritten by the next call of either; OverlapSphere has a list
// of its own. Raycast wants just the blocking hit and uses neither list nor buffers. A CastFilter
// built on the stack for each query decides which shapes count.
constexpr physx::PxU32 kQueryTouchCount = PhysicsManager::QueryBuffers::kTouchCount;
// +infinity is not a distance the scene takes.
float QueryDistance(float maxDistance)
{
    // Only exact +infinity is replaced, by the largest finite float; other values, negative ones
    // included, pass through unchanged.
    return maxDistance == std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : maxDistance;
}

physx::PxVec3 ToPx(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}

Vector3f FromPx(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// The PxFilterData is left empty, which makes PhysX skip its own mask test, so layers and triggers
// are decided in the filter callback alone. Without ePREFILTER that callback would not be asked
// before the hit test.
physx::PxQueryFilterData QueryFilterData(bool withPostFilter)
{
    physx::PxQueryFlags flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::ePREFILTER;
    if (withPostFilter)
        flags |= physx::PxQueryFlag::ePOSTFILTER;
    return physx::PxQueryFilterData(physx::PxFilterData(), flags);
}

const physx::PxHitFlags kRaycastHitFlags =
    physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eUV;

// PhysX calls processTouches whenever the buffer is full and again for the remainder, so the
// buffer size does not cap the number of hits. Only hits the filter classes as touching arrive
// here; a blocking one would go to the block member, which the multi-hit queries do not read.
class RaycastCallback final : public physx::PxRaycastCallback
{
public:
    RaycastCallback(physx::PxRaycastHit* buffer, dynamic_array<RaycastHit>& results)
        : physx::PxRaycastCallback(buffer, kQueryTouchCount), m_Results(results)
    {
    }
    bool processTouches(const physx::PxRaycastHit* buffer, physx::PxU32 count) override
    {
        // Room for the whole chunk is made first, so the list grows at most once per call.
        m_Results.reserve(m_Results.size() + count);
        for (physx::PxU32 i = 0; i < count; ++i)
            ConvertRaycastHit(buffer[i], m_Results.emplace_back());
        // True asks PhysX to go on; false would end the query after this chunk.
        return true;
    }

private:
    dynamic_array<RaycastHit>& m_Results;
};

class SweepCallback final : public physx::PxSweepCallback
{
public:
    SweepCallback(physx::PxSweepHit* buffer, dynamic_array<RaycastHit>& results)
        : physx::PxSweepCallback(buffer, kQueryTouchCount), m_Results(results)
    {
        block.distance = std::numeric_limits<float>::max();
    }
    bool processTouches(const physx::PxSweepHit* buffer, physx::PxU32 count) override
    {
        m_Results.reserve(m_Results.size() + count);
        for (physx::PxU32 i = 0; i < count; ++i)
        {
            RaycastHit& hit = m_Results.emplace_back();
            ConvertQueryHit(buffer[i], hit);
            // A PxSweepHit has no u and v, and ConvertQueryHit does not write uv, so the pair is
            // zeroed here rather than left as emplace_back made it.
            hit.uv[0] = 0.0f;
            hit.uv[1] = 0.0f;
        }
        return true;
    }

private:
    dynamic_array<RaycastHit>& m_Results;
};

class OverlapCallback final : public physx::PxOverlapCallback
{
public:
    OverlapCallback(physx::PxOverlapHit* buffer, dynamic_array<Collider*>& results)
        : physx::PxOverlapCallback(buffer, kQueryTouchCount), m_Results(results)
    {
    }
    bool processTouches(const physx::PxOverlapHit* buffer, physx::PxU32 count) override
    {
        m_Results.reserve(m_Results.size() + count);
        // An overlap has no point, normal or distance, so just the collider is kept. The cast is
        // unchecked: each shape's userData must hold its Collider pointer. Entries are per shape,
        // so a collider with several shapes would be listed once for each.
        for (physx::PxU32 i = 0; i < count; ++i)
            m_Results.push_back(static_cast<Collider*>(buffer[i].shape->userData));
        return true;
    }

private:
    dynamic_array<Collider*>& m_Results;
};

// The rotation taking the capsule's X axis onto d (shortest arc); a half
// turn about Z when d points along -X or vanishes.
physx::PxQuat CapsuleRotation(const physx::PxVec3& d)
{
    const float length = d.magnitude();
    // At d = (-2, 0, 0) the sum is 2 - 2 = 0 and the quaternion below would be all zeros, with no
    // axis to normalise. The half turn is right there, and for a vanishing d the capsule is
    // practically a sphere, so its rotation does not matter.
    if (length + d.x < 0.0001f)
        return physx::PxQuat(0.0f, 0.0f, 1.0f, 0.0f);
    // The vector part is the cross product of X and d, and w is |d| plus their dot product, which
    // gives the half angle without trigonometry. For d = (0, 2, 0), q is (0, 0, 2, 2), normalised
    // to (0, 0, 0.707, 0.707): a quarter turn about Z, taking X to Y.
    physx::PxQuat q(0.0f, -d.z, d.y, length + d.x);
    const float qLength = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (qLength > 0.0f)
        q = physx::PxQuat(q.x / qLength, q.y / qLength, q.z / qLength, q.w / qLength);
    return q;
}
} // namespace

// Fills what ray and sweep hits have in common. It leaves uv alone, so each caller must set it.
void ConvertQueryHit(const physx::PxLocationHit& hit, RaycastHit& out)
{
    out.point = FromPx(hit.position);
    out.normal = FromPx(hit.normal);
    out.distance = hit.distance;
    out.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
    // Triangle-mesh hits name the cooked face; the remap gives the face of
    // the mesh that was cooked.
    out.faceID = 0xFFFFFFFFu;
    physx::PxTriangleMeshGeometry mesh;
    // Shapes other than triangle meshes keep the all-ones faceID, as does a faceIndex beyond the
    // mesh. The remap table must exist: a mesh cooked with suppressTriangleMeshRemapTable has
    // none.
    if (hit.shape != nullptr && hit.shape->getTriangleMeshGeometry(mesh) && hit.faceIndex < mesh.triangleMesh->getNbTriangles())
        out.faceID = mesh.triangleMesh->getTrianglesRemap()[hit.faceIndex];
}

void ConvertRaycastHit(const physx::PxRaycastHit& hit, RaycastHit& out)
{
    ConvertQueryHit(hit, out);
    out.uv[0] = hit.u;
    out.uv[1] = hit.v;
}

// Writes hit only when it returns true. The direction goes to PhysX as it is, and PhysX expects
// unit length.
bool PhysicsManager::Raycast(const Ray& ray, RaycastHit& hit, std::uint32_t layerMask, int triggerInteraction,
                             float maxDistance)
{
    const physx::PxScene* scene = GetPxScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(nullptr, false, layerMask, triggerInteraction, m_Settings.m_QueriesHitTriggers);
    physx::PxRaycastBuffer buffer;
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), QueryDistance(maxDistance), buffer, kRaycastHitFlags,
                   QueryFilterData(true), &filter, nullptr);
    if (!buffer.hasBlock)
        return false;
    ConvertRaycastHit(buffer.block, hit);
    return true;
}

// The hits come in the order PhysX finds them, not sorted by distance.
const dynamic_array<RaycastHit>& PhysicsManager::RaycastAll(const Ray& ray, std::uint32_t layerMask,
                                                            int triggerInteraction, float maxDistance)
{
    m_RaycastResults.clear();
    const physx::PxScene* scene = GetPxScene();
    if (scene == nullptr)
        return m_RaycastResults;
    if (!m_QueryBuffers)
        m_QueryBuffers = std::make_unique<QueryBuffers>();
    CastFilter filter(nullptr, true, layerMask, triggerInteraction, m_Settings.m_QueriesHitTriggers);
    RaycastCallback callback(m_QueryBuffers->raycastHits, m_RaycastResults);
    scene->raycast(ToPx(ray.origin), ToPx(ray.direction), QueryDistance(maxDistance), callback, kRaycastHitFlags,
                   QueryFilterData(true), &filter, nullptr);
    return m_RaycastResults;
}

const dynamic_array<Collider*>& PhysicsManager::OverlapSphere(const Vector3f& center, float radius,
                                                              std::uint32_t layerMask, int triggerInteraction)
{
    m_OverlapResults.clear();
    const physx::PxScene* scene = GetPxScene();
    if (scene == nullptr)
        return m_OverlapResults;
    if (!m_QueryBuffers)
        m_QueryBuffers = std::make_unique<QueryBuffers>();
    CastFilter filter(nullptr, true, layerMask, triggerInteraction, m_Settings.m_QueriesHitTriggers);
    OverlapCallback callback(m_QueryBuffers->overlapHits, m_OverlapResults);
    scene->overlap(physx::PxSphereGeometry(radius), physx::PxTransform(ToPx(center)), callback, QueryFilterData(false),
                   &filter);
    return m_OverlapResults;
}

// The two points are the centres of the end spheres, not the tips. Points (0, 0, 0) and (0, 2, 0)
// give a half height of 1, a centre at (0, 1, 0) and a quarter turn about Z, because a PhysX
// capsule lies along its X axis.
const dynamic_array<RaycastHit>& PhysicsManager::CapsuleCastAll(const Vector3f& point1, const Vector3f& point2,
                                                                float radius, const Vector3f& direction,
                                                                float maxDistance, std::uint32_t layerMask,
                                                                int triggerInteraction)
{
    m_RaycastResults.clear();
    const physx::PxScene* scene = GetPxScene();
    if (scene == nullptr)
        return m_RaycastResults;
    if (!m_QueryBuffers)
        m_QueryBuffers = std::make_unique<QueryBuffers>();
    const physx::PxVec3 d = ToPx(point2 - point1);
    const physx::PxCapsuleGeometry capsule(radius, d.magnitude() * 0.5f);
    const physx::PxTransform pose(ToPx((point1 + point2) * 0.5f), CapsuleRotation(d));
    CastFilter filter(nullptr, true, layerMask, triggerInteraction, m_Settings.m_QueriesHitTriggers);
    SweepCallback callback(m_QueryBuffers->sweepHits, m_RaycastResults);
    // eMESH_BOTH_SIDES lets the sweep also report mesh triangles that face away from the direction
    // of travel.
    scene->sweep(capsule, pose, ToPx(direction), QueryDistance(maxDistance), callback,
                 kRaycastHitFlags | physx::PxHitFlag::eMESH_BOTH_SIDES, QueryFilterData(false), &filter, nullptr,
                 0.0f);
    return m_RaycastResults;
}
