// Conversions between the layer's math types and the simulation library's.
#pragma once

#include "Platform/PhysX/foundation/PxTransform.h"

#include <LinearMath/btTransform.h>

namespace physx
{
namespace impl
{
// Vectors and quaternions convert component by component, units and axes unchanged, and the pose
// overloads build on them.
inline btVector3 ToBullet(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline PxVec3 ToPx(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBullet(const PxQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline PxQuat ToPx(const btQuaternion& q)
{
    return PxQuat(q.x(), q.y(), q.z(), q.w());
}
inline btTransform ToBullet(const PxTransform& t)
{
    return btTransform(ToBullet(t.q), ToBullet(t.p));
}
inline PxTransform ToPx(const btTransform& t)
{
    // btTransform keeps its rotation as a matrix, so the quaternion is recomputed and may return
    // negated, which is the same rotation.
    return PxTransform(ToPx(t.getOrigin()), ToPx(t.getRotation()));
}
} // namespace impl
} // namespace physx
