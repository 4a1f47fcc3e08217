// A shape and the collision shape of the simulation library behind it.
// Changed on the calling thread while its scene does not simulate; read by
// the stepping thread during a step.
#pragma once

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/PxShape.h"

class btCollisionShape;

namespace physx
{
namespace impl
{
class MaterialImpl;
class RigidCore;

class ShapeImpl final : public PxShape
{
public:
    // geometry must be valid; material is referenced.
    ShapeImpl(RigidCore& actor, PxU64 id, const PxGeometry& geometry, MaterialImpl& material,
              PxShapeFlags flags, PxReal contactOffset);
    ~ShapeImpl();

    void release() override;
    PxGeometryType::Enum getGeometryType() const override { return m_Geometry.getType(); }
    void setGeometry(const PxGeometry& geometry) override;
    PxGeometryHolder getGeometry() const override { return m_Geometry; }
    bool getBoxGeometry(PxBoxGeometry& geometry) const override;
    bool getSphereGeometry(PxSphereGeometry& geometry) const override;
    bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const override;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const override;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const override;
    PxRigidActor* getActor() const override;
    void setLocalPose(const PxTransform& pose) override;
    PxTransform getLocalPose() const override { return m_LocalPose; }
    void setSimulationFilterData(const PxFilterData& data) override;
    PxFilterData getSimulationFilterData() const override { return m_SimulationFilterData; }
    void setQueryFilterData(const PxFilterData& data) override;
    PxFilterData getQueryFilterData() const override { return m_QueryFilterData; }
    void setMaterials(PxMaterial* const* materials, PxU16 materialCount) override;
    PxU16 getNbMaterials() const override { return static_cast<PxU16>(m_Materials.size()); }
    PxU32 getMaterials(PxMaterial** userBuffer, PxU32 bufferSize) const override;
    void setContactOffset(PxReal contactOffset) override;
    PxReal getContactOffset() const override { return m_ContactOffset; }
    void setRestOffset(PxReal restOffset) override;
    PxReal getRestOffset() const override { return m_RestOffset; }
    void setFlag(PxShapeFlag::Enum flag, bool value) override;
    void setFlags(PxShapeFlags flags) override;
    PxShapeFlags getFlags() const override { return m_Flags; }

    // A collision shape exists only after a successful construction.
    bool IsCreated() const { return m_CollisionShape != nullptr; }
    RigidCore& Actor() const { return m_Actor; }
    PxU64 Id() const { return m_Id; }
    btCollisionShape* CollisionShape() const { return m_CollisionShape; }
    // Takes part in the simulation: as a solid (eSIMULATION_SHAPE) or a trigger.
    bool IsCollidable() const
    {
        return m_Flags.isSet(PxShapeFlag::eSIMULATION_SHAPE) ||
               m_Flags.isSet(PxShapeFlag::eTRIGGER_SHAPE);
    }
    bool IsTrigger() const { return m_Flags.isSet(PxShapeFlag::eTRIGGER_SHAPE); }
    // Bumped by every change that must filter the shape's pairs again.
    PxU32 FilterStamp() const { return m_FilterStamp; }
    MaterialImpl& Material() const { return *m_Materials[0]; }
    // The radius of the largest sphere inside the geometry.
    PxReal InnerRadius() const;

    // The simulation library's shape for a valid geometry, or null.
    static btCollisionShape* CreateCollisionShape(const PxGeometry& geometry);
    static void DestroyCollisionShape(btCollisionShape* shape);

private:
    bool IsChangeAllowed(const char* operation) const;

    RigidCore& m_Actor;
    const PxU64 m_Id;
    PxGeometryHolder m_Geometry;
    btCollisionShape* m_CollisionShape;
    PxShapeFlags m_Flags;
    PxFilterData m_SimulationFilterData;
    PxFilterData m_QueryFilterData;
    PxTransform m_LocalPose;
    PxReal m_ContactOffset;
    PxReal m_RestOffset = 0.0f;
    Vector<MaterialImpl*> m_Materials;
    PxU32 m_FilterStamp = 0;
};
} // namespace impl
} // namespace physx
