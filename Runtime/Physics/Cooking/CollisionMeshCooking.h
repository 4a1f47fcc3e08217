// Mesh cooking for the physics layer: a Mesh's collision data cooked into a
// convex or triangle mesh of the layer, or into bytes kept for later
// loading. Main thread; the layer's cooking object is shared.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>

class Matrix4x4f;
class Mesh;
namespace physx
{
class PxOutputStream;
}

// CookCollisionMesh's transform flag bit saying the matrix mirrors: the
// triangles are cooked with flipped normals.
constexpr std::uint32_t kCollisionMeshTransformMirrors = 4;

// Extracts the mesh's collision data, moves the vertices by matrix when
// transformFlags is not 0, and cooks a hull of at most 256 vertices
// (convex) or a 16-bit triangle mesh (normals flipped when transformFlags
// has kCollisionMeshTransformMirrors). False when extraction or cooking
// fails (both report).
bool CookCollisionMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, std::uint32_t transformFlags,
                       physx::PxOutputStream& stream);

// The layer's PxConvexMesh (convex) or PxTriangleMesh, cooked through an
// owned MemoryStream; null when cooking or creation fails or the physics
// library is not loaded. The caller releases it.
void* CreatePhysXMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, std::uint32_t transformFlags);

// Cooks for the target platform (the cooking parameters are set for the
// call and restored after) into bytes; empty on failure.
void CookMeshToBytes(const Mesh& mesh, bool convex, int cookingTarget, dynamic_array<std::uint8_t>& bytes);
