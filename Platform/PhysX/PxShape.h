// A shape: one geometry at a local pose on one actor, with its materials,
// flags and filter data. Shapes are made by PxRigidActor::createShape and
// belong to that actor.
#pragma once

#include "Platform/PhysX/PxFiltering.h"
#include "Platform/PhysX/foundation/PxBase.h"
#include "Platform/PhysX/foundation/PxFlags.h"
#include "Platform/PhysX/foundation/PxTransform.h"
#include "Platform/PhysX/geometry/PxGeometry.h"

namespace physx
{
class PxMaterial;
class PxRigidActor;

struct PxShapeFlag
{
    enum Enum
    {
        // Takes part in contacts.
        eSIMULATION_SHAPE = 1 << 0,
        // Seen by scene queries.
        eSCENE_QUERY_SHAPE = 1 << 1,
        // Reports overlaps as trigger pairs and makes no contacts; not
        // together with eSIMULATION_SHAPE.
        eTRIGGER_SHAPE = 1 << 2,
        eVISUALIZATION = 1 << 3,
    };
};
typedef PxFlags<PxShapeFlag::Enum, PxU8> PxShapeFlags;
PX_FLAGS_OPERATORS(PxShapeFlag::Enum, PxU8)

class PxShape : public PxBase
{
public:
    // Detaches the shape from its actor (as detachShape with wake-on-lost-touch)
    // and frees it.
    virtual void release() = 0;

    virtual PxGeometryType::Enum getGeometryType() const = 0;
    // Replaces the geometry by a valid one of the same type; anything else is
    // refused with an invalid-parameter report.
    virtual void setGeometry(const PxGeometry& geometry) = 0;
    virtual PxGeometryHolder getGeometry() const = 0;
    // False (and the argument untouched) when the shape is of another type.
    virtual bool getBoxGeometry(PxBoxGeometry& geometry) const = 0;
    virtual bool getSphereGeometry(PxSphereGeometry& geometry) const = 0;
    virtual bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const = 0;
    virtual bool getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const = 0;
    virtual bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const = 0;

    virtual PxRigidActor* getActor() const = 0;

    virtual void setLocalPose(const PxTransform& pose) = 0;
    virtual PxTransform getLocalPose() const = 0;

    // A change filters the shape's pairs again at the next step.
    virtual void setSimulationFilterData(const PxFilterData& data) = 0;
    virtual PxFilterData getSimulationFilterData() const = 0;
    virtual void setQueryFilterData(const PxFilterData& data) = 0;
    virtual PxFilterData getQueryFilterData() const = 0;

    // Contacts use the first material.
    virtual void setMaterials(PxMaterial* const* materials, PxU16 materialCount) = 0;
    virtual PxU16 getNbMaterials() const = 0;
    virtual PxU32 getMaterials(PxMaterial** userBuffer, PxU32 bufferSize) const = 0;

    // Shapes touch (contact pairs report and solve) within the sum of their
    // contact offsets. The contact offset must be above the rest offset.
    virtual void setContactOffset(PxReal contactOffset) = 0;
    virtual PxReal getContactOffset() const = 0;
    virtual void setRestOffset(PxReal restOffset) = 0;
    virtual PxReal getRestOffset() const = 0;

    // A change of the simulation or trigger flag filters the shape's pairs
    // again at the next step.
    virtual void setFlag(PxShapeFlag::Enum flag, bool value) = 0;
    virtual void setFlags(PxShapeFlags flags) = 0;
    virtual PxShapeFlags getFlags() const = 0;

    void* userData;

protected:
    PxShape() : userData(nullptr) {}
    virtual ~PxShape() {}
};
} // namespace physx
