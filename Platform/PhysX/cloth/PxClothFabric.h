// A cloth's rest state cooked from a triangle mesh: distance constraints in
// phases (vertical, horizontal and bending) and tethers to the fixed
// particles. Counted by its creator and by every cloth that uses it.
#pragma once

#include "Platform/PhysX/cloth/PxClothTypes.h"
#include "Platform/PhysX/foundation/PxBase.h"
#include "Platform/PhysX/geometry/PxSimpleTriangleMesh.h"

namespace physx
{
class PxPhysics;

class PxClothFabric : public PxBase
{
public:
    virtual void release() = 0;
    virtual PxU32 getReferenceCount() const = 0;
    virtual PxU32 getNbParticles() const = 0;
    virtual PxU32 getNbPhases() const = 0;
    virtual PxClothFabricPhaseType::Enum getPhaseType(PxU32 phaseIndex) const = 0;
    // Distance constraints of the phase (pairs of particles).
    virtual PxU32 getNbConstraints(PxU32 phaseIndex) const = 0;
    virtual PxU32 getNbTethers() const = 0;

protected:
    virtual ~PxClothFabric() {}
};

// What the fabric is cooked from: the particles' rest positions and inverse
// masses, and their triangles (quads are not read here).
class PxClothMeshDesc
{
public:
    bool isValid() const;

    PxBoundedData points;
    PxBoundedData invMasses;
    PxBoundedData triangles;
    PxBoundedData quads;
    PxMeshFlags flags;
};
} // namespace physx

// Cooks a fabric; edges within 45 degrees of gravityDir become vertical
// constraints. Tethers tie each free particle to its nearest fixed one:
// along the mesh edges with useGeodesicTether, in a straight line without.
// Null with an invalid-parameter report for an invalid description.
physx::PxClothFabric* PxClothFabricCreate(physx::PxPhysics& physics, const physx::PxClothMeshDesc& desc,
                                          const physx::PxVec3& gravityDir, bool useGeodesicTether = true);
