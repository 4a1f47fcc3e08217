// The physics object: makes scenes, actors and materials, and releases
// whatever of them is left when it is released.
#pragma once

#include "Platform/PhysX/PxTolerancesScale.h"
#include "Platform/PhysX/cloth/PxClothTypes.h"
#include "Platform/PhysX/foundation/PxTransform.h"

namespace physx
{
class PxCloth;
class PxClothFabric;
class PxConvexMesh;
class PxFoundation;
class PxHeightField;
class PxHeightFieldDesc;
class PxInputStream;
class PxMaterial;
class PxTriangleMesh;
class PxProfileZoneManager;
class PxRigidDynamic;
class PxRigidStatic;
class PxScene;
class PxSceneDesc;

class PxPhysics
{
public:
    // Releases every scene, actor and material made here.
    virtual void release() = 0;
    virtual PxFoundation& getFoundation() = 0;
    virtual const PxTolerancesScale& getTolerancesScale() const = 0;

    // Null with an invalid-parameter report when the descriptor is invalid.
    virtual PxScene* createScene(const PxSceneDesc& sceneDesc) = 0;
    virtual PxU32 getNbScenes() const = 0;
    virtual PxU32 getScenes(PxScene** userBuffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;

    // Null with an invalid-parameter report for an invalid pose.
    virtual PxRigidStatic* createRigidStatic(const PxTransform& pose) = 0;
    // A dynamic body of mass 1 and inertia (1, 1, 1), at rest and awake.
    virtual PxRigidDynamic* createRigidDynamic(const PxTransform& pose) = 0;

    // Average combine modes. Null with an invalid-parameter report for values
    // out of range.
    virtual PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction,
                                       PxReal restitution) = 0;
    virtual PxU32 getNbMaterials() const = 0;
    // Materials not released by their creator, oldest first.
    virtual PxU32 getMaterials(PxMaterial** userBuffer, PxU32 bufferSize,
                               PxU32 startIndex = 0) const = 0;

    // Reads one cooked mesh of the layer's form from the stream. Bytes of
    // another form, of another mesh kind, or that do not add up give null
    // and an invalid-parameter report; the stream is never read past what
    // the form needs.
    virtual PxConvexMesh* createConvexMesh(PxInputStream& stream) = 0;
    virtual PxTriangleMesh* createTriangleMesh(PxInputStream& stream) = 0;
    // A cloth of the fabric's particle count at the pose, its particles
    // (in the pose's frame) copied. Null with an invalid-parameter report
    // for an invalid pose or missing particles.
    virtual PxCloth* createCloth(const PxTransform& globalPose, PxClothFabric& fabric,
                                 const PxClothParticle* particles, PxClothFlags flags) = 0;
    // Null with an invalid-parameter report for an invalid description.
    virtual PxHeightField* createHeightField(const PxHeightFieldDesc& desc) = 0;
    // Meshes not released by their creator.
    virtual PxU32 getNbConvexMeshes() const = 0;
    virtual PxU32 getNbTriangleMeshes() const = 0;

protected:
    virtual ~PxPhysics() {}
};
} // namespace physx

// version must be PX_PHYSICS_VERSION and scale valid; otherwise null and an
// invalid-parameter report. One physics object per foundation.
// trackOutstandingAllocations and profileZoneManager are accepted and not
// used.
physx::PxPhysics* PxCreatePhysics(physx::PxU32 version, physx::PxFoundation& foundation,
                                  const physx::PxTolerancesScale& scale,
                                  bool trackOutstandingAllocations = false,
                                  physx::PxProfileZoneManager* profileZoneManager = nullptr);
