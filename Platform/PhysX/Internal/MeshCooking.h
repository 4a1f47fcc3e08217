// Mesh cooking into the layer's cooked form (Internal/CookedMeshFormat.h).
// Any thread; the cooking object calls these with its parameters.
#pragma once

#include "Platform/PhysX/cooking/PxCooking.h"

namespace physx
{
namespace impl
{
bool CookTriangleMesh(const PxTriangleMeshDesc& desc, PxPlatform::Enum platform, PxOutputStream& stream);
bool CookConvexMesh(const PxConvexMeshDesc& desc, PxPlatform::Enum platform, PxOutputStream& stream,
                    PxConvexMeshCookingResult::Enum* condition);
} // namespace impl
} // namespace physx
