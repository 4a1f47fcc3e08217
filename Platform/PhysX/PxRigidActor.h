// An actor with a pose and shapes.
#pragma once

#include "Platform/PhysX/PxActor.h"
#include "Platform/PhysX/PxShape.h"

namespace physx
{
class PxRigidActor : public PxActor
{
public:
    virtual PxTransform getGlobalPose() const = 0;
    // Moves the actor at once (no velocity results). autowake wakes a
    // dynamic actor in a scene.
    virtual void setGlobalPose(const PxTransform& pose, bool autowake = true) = 0;

    // A new shape of a valid geometry with one material; null with an
    // invalid-parameter report otherwise.
    virtual PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material,
                                 PxShapeFlags shapeFlags = PxShapeFlag::eVISUALIZATION |
                                                           PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                           PxShapeFlag::eSIMULATION_SHAPE) = 0;
    // Removes and frees one of the actor's shapes. Touching pairs of it
    // report a removed shape at the next fetch; wakeOnLostTouch wakes the
    // dynamic actors it touched.
    virtual void detachShape(PxShape& shape, bool wakeOnLostTouch = true) = 0;
    virtual PxU32 getNbShapes() const = 0;
    // Copies up to bufferSize shapes from startIndex; returns the number copied.
    virtual PxU32 getShapes(PxShape** userBuffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;

protected:
    virtual ~PxRigidActor() {}
};
} // namespace physx
