// The physics object: owner of scenes, actors and materials. Main thread.
#pragma once

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/PxPhysics.h"

namespace physx
{
namespace impl
{
class ClothFabricImpl;
class ClothImpl;
class ConvexMeshImpl;
class HeightFieldImpl;
class DistanceJointImpl;
class FoundationImpl;
class MaterialImpl;
class RigidCore;
class SceneImpl;
class TriangleMeshImpl;

class PhysicsImpl final : public PxPhysics
{
public:
    PhysicsImpl(FoundationImpl& foundation, const PxTolerancesScale& scale);
    ~PhysicsImpl();

    void release() override;
    PxFoundation& getFoundation() override;
    const PxTolerancesScale& getTolerancesScale() const override { return m_Scale; }
    PxScene* createScene(const PxSceneDesc& sceneDesc) override;
    PxU32 getNbScenes() const override { return static_cast<PxU32>(m_Scenes.size()); }
    PxU32 getScenes(PxScene** userBuffer, PxU32 bufferSize, PxU32 startIndex) const override;
    PxRigidStatic* createRigidStatic(const PxTransform& pose) override;
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose) override;
    PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction,
                               PxReal restitution) override;
    PxU32 getNbMaterials() const override { return static_cast<PxU32>(m_Materials.size()); }
    PxU32 getMaterials(PxMaterial** userBuffer, PxU32 bufferSize, PxU32 startIndex) const override;
    PxConvexMesh* createConvexMesh(PxInputStream& stream) override;
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream) override;
    PxU32 getNbConvexMeshes() const override { return static_cast<PxU32>(m_ConvexMeshes.size()); }
    PxU32 getNbTriangleMeshes() const override { return static_cast<PxU32>(m_TriangleMeshes.size()); }
    PxCloth* createCloth(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles,
                         PxClothFlags flags) override;
    void RegisterFabric(ClothFabricImpl& fabric) { m_Fabrics.push_back(&fabric); }
    void OnFabricReleasedByUser(ClothFabricImpl& fabric);
    void UnregisterCloth(ClothImpl& cloth);
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc) override;
    void OnHeightFieldReleasedByUser(HeightFieldImpl& field);
    void OnMeshReleasedByUser(ConvexMeshImpl* mesh);
    void OnMeshReleasedByUser(TriangleMeshImpl* mesh);

    // True while a scene's step runs: shared objects (materials) refuse
    // changes then.
    bool IsAnySceneSimulating() const;
    // Ids order the shapes of a pair the same way in every run.
    PxU64 NextShapeId() { return ++m_LastShapeId; }

    void OnSceneReleased(SceneImpl& scene);
    void RegisterActor(RigidCore& actor);
    void UnregisterActor(RigidCore& actor);
    void OnMaterialReleasedByUser(MaterialImpl& material);
    void RegisterJoint(DistanceJointImpl& joint);
    void UnregisterJoint(DistanceJointImpl& joint);
    const Vector<DistanceJointImpl*>& Joints() const { return m_Joints; }

private:
    FoundationImpl& m_Foundation;
    PxTolerancesScale m_Scale;
    Vector<SceneImpl*> m_Scenes;
    // Every actor made here, in a scene or not (each knows its index).
    Vector<RigidCore*> m_Actors;
    // Materials their creator has not released, oldest first.
    Vector<MaterialImpl*> m_Materials;
    Vector<DistanceJointImpl*> m_Joints;
    // Meshes their creator has not released.
    Vector<ConvexMeshImpl*> m_ConvexMeshes;
    Vector<TriangleMeshImpl*> m_TriangleMeshes;
    Vector<ClothImpl*> m_Cloths;
    Vector<HeightFieldImpl*> m_HeightFields;
    // Fabrics their creator has not released.
    Vector<ClothFabricImpl*> m_Fabrics;
    PxU64 m_LastShapeId = 0;
};

// The live physics object, or null.
PhysicsImpl* GetLivePhysics();
} // namespace impl
} // namespace physx
