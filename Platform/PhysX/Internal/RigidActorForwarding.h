// PxActor and PxRigidActor for both actor kinds, forwarded to their core.
#pragma once

#include "Platform/PhysX/Internal/RigidCore.h"

namespace physx
{
namespace impl
{
// Both actor kinds share this implementation: calls of the common actor interface pass to one
// embedded RigidCore, which holds the state behind them. Interface must derive from PxRigidActor,
// because the constructor hands this object to the core as one. The derived class chooses the kind
// through the dynamic pointer, where null makes the core static.
template <class Interface> class RigidActorForwarding : public Interface
{
public:
    RigidCore& Core() { return m_Core; }
    const RigidCore& Core() const { return m_Core; }

    void release() override { m_Core.Release(); }
    PxScene* getScene() const override;
    PxBounds3 getWorldBounds(float inflation) const override { return m_Core.GetWorldBounds(inflation); }
    void setActorFlag(PxActorFlag::Enum flag, bool value) override
    {
        // The core takes whole flag sets, so one flag is changed in a copy and the others go back
        // as they were.
        PxActorFlags flags = m_Core.GetActorFlags();
        if (value)
            flags.raise(flag);
        else
            flags.clear(flag);
        m_Core.SetActorFlags(flags);
    }
    void setActorFlags(PxActorFlags flags) override { m_Core.SetActorFlags(flags); }
    PxActorFlags getActorFlags() const override { return m_Core.GetActorFlags(); }

    PxTransform getGlobalPose() const override { return m_Core.GetGlobalPose(); }
    void setGlobalPose(const PxTransform& pose, bool autowake) override
    {
        m_Core.SetGlobalPose(pose, autowake);
    }
    PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material,
                         PxShapeFlags shapeFlags) override
    {
        return m_Core.CreateShape(geometry, material, shapeFlags);
    }
    void detachShape(PxShape& shape, bool wakeOnLostTouch) override
    {
        m_Core.DetachShape(shape, wakeOnLostTouch);
    }
    PxU32 getNbShapes() const override { return m_Core.GetNbShapes(); }
    PxU32 getShapes(PxShape** userBuffer, PxU32 bufferSize, PxU32 startIndex) const override
    {
        return m_Core.GetShapes(userBuffer, bufferSize, startIndex);
    }

protected:
    // The derived part is not constructed yet when the core receives these pointers, so it may
    // store them but not call through them.
    RigidActorForwarding(PhysicsImpl& physics, RigidDynamicImpl* dynamic)
        : m_Core(physics, *this, dynamic)
    {
    }

    RigidCore m_Core;
};

// SceneImpl is only forward-declared here, so its conversion to PxScene needs a function defined
// where the class is complete.
PxScene* SceneInterfaceOf(SceneImpl* scene);

template <class Interface> PxScene* RigidActorForwarding<Interface>::getScene() const
{
    return SceneInterfaceOf(m_Core.Scene());
}
} // namespace impl
} // namespace physx
