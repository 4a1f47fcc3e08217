/*
 * Turns a Mesh into cooked PhysX data and, when wanted, into a live PhysX mesh. CookCollisionMesh
 * does the shared work: it extracts welded vertices and indices, optionally transforms them, fills
 * a descriptor and writes the result to a stream. CreatePhysXMesh reads that stream straight back
 * to create the mesh, while CookMeshToBytes copies it out for another platform. The cooking object
 * is shared, so parameters changed for one call must be put back.
 */
#include "Runtime/Physics/Cooking/CollisionMeshCooking.h"

#include "Platform/PhysX/PxPhysics.h"
#include "Platform/PhysX/cooking/PxCooking.h"
#include "Platform/PhysX/geometry/PxConvexMesh.h"
#include "Platform/PhysX/geometry/PxTriangleMesh.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Physics/Cooking/CollisionMeshData.h"
#include "Runtime/Physics/Cooking/MemoryStream.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"

#include <cstring>

namespace
{
constexpr physx::PxU16 kCookedHullVertexLimit = 256;
constexpr float kCookedConvexEdgeThreshold = 0.001f;
} // namespace

bool CookCollisionMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, std::uint32_t transformFlags,
                       physx::PxOutputStream& stream)
{
    physx::PxCooking* cooking = GetPxCooking();
    if (cooking == nullptr)
        return false;
    // The descriptors below store plain pointers into these arrays, so the arrays must stay alive
    // and unresized until the cooking call returns.
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<std::uint16_t> indices(kMemTempAlloc);
    dynamic_array<std::uint16_t> remap(kMemTempAlloc);
    if (!ExtractCollisionMeshData(mesh, vertices, indices, remap))
        return false;
    if (transformFlags != 0)
    {
        for (Vector3f& vertex : vertices)
            vertex = matrix.MultiplyPoint3(vertex);
    }
    if (convex)
    {
        // The hull is computed from the points alone; the extracted triangles are not passed on.
        physx::PxConvexMeshDesc desc;
        desc.points.count = static_cast<physx::PxU32>(vertices.size());
        desc.points.stride = sizeof(Vector3f);
        desc.points.data = vertices.data();
        desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = kCookedHullVertexLimit;
        return cooking->cookConvexMesh(desc, stream);
    }
    physx::PxTriangleMeshDesc desc;
    desc.points.count = static_cast<physx::PxU32>(vertices.size());
    desc.points.stride = sizeof(Vector3f);
    desc.points.data = vertices.data();
    // Three indices make a triangle, so 36 indices give 12 triangles with a stride of 6 bytes
    // each.
    desc.triangles.count = static_cast<physx::PxU32>(indices.size() / 3);
    desc.triangles.stride = 3 * sizeof(std::uint16_t);
    desc.triangles.data = indices.data();
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    // A mirroring matrix reverses the winding of the triangles, which would turn their normals
    // inside; the flag turns them back.
    if ((transformFlags & kCollisionMeshTransformMirrors) != 0)
        desc.flags |= physx::PxMeshFlag::eFLIPNORMALS;
    desc.convexEdgeThreshold = kCookedConvexEdgeThreshold;
    return cooking->cookTriangleMesh(desc, stream);
}

// Physics is checked first, so no cooking is done that could not be used. The stream keeps
// separate read and write positions, so reading starts at byte 0 without a rewind. Callers must
// cast the result back to the type that matches the convex argument.
void* CreatePhysXMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, std::uint32_t transformFlags)
{
    physx::PxPhysics* physics = GetPxPhysics();
    if (physics == nullptr)
        return nullptr;
    MemoryStream stream(nullptr, 0);
    if (!CookCollisionMesh(mesh, convex, matrix, transformFlags, stream))
        return nullptr;
    if (convex)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}

// The output is cleared before anything can fail, so old content does not survive a failed call.
void CookMeshToBytes(const Mesh& mesh, bool convex, int cookingTarget, dynamic_array<std::uint8_t>& bytes)
{
    bytes.clear();
    physx::PxCooking* cooking = GetPxCooking();
    if (cooking == nullptr)
        return;
    // The complete parameters are copied, and only the target platform differs in the set used
    // here.
    const physx::PxCookingParams saved = cooking->getParams();
    physx::PxCookingParams params = saved;
    params.targetPlatform = static_cast<physx::PxPlatform::Enum>(cookingTarget);
    cooking->setParams(params);
    MemoryStream stream(nullptr, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    if (CookCollisionMesh(mesh, convex, identity, 0, stream))
    {
        bytes.resize(stream.GetLength());
        if (stream.GetLength() > 0)
            std::memcpy(bytes.data(), stream.GetBuffer(), stream.GetLength());
    }
    // Reached after success and failure alike. A return added between the two setParams calls
    // would leave later cooking on the wrong platform.
    cooking->setParams(saved);
}
