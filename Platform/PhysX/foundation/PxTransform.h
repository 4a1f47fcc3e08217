// A rigid pose: rotation q, then translation p.
#pragma once

#include "Platform/PhysX/foundation/PxQuat.h"

namespace physx
{
// Maps a local point to q.rotate(point) + p. With p = (5, 0, 0) and a quarter turn about Z, (1, 0,
// 0) goes to (5, 1, 0), and transformInv brings it back.
class PxTransform
{
public:
    PxTransform() : q(PxIdentity), p(0.0f) {}
    PxTransform(PxIDENTITY) : q(PxIdentity), p(0.0f) {}
    explicit PxTransform(const PxVec3& position) : q(PxIdentity), p(position) {}
    explicit PxTransform(const PxQuat& orientation) : q(orientation), p(0.0f) {}
    PxTransform(const PxVec3& position, const PxQuat& orientation) : q(orientation), p(position) {}
    PxTransform(PxReal x, PxReal y, PxReal z, const PxQuat& orientation = PxQuat(PxIdentity))
        : q(orientation), p(x, y, z)
    {
    }

    bool operator==(const PxTransform& t) const { return p == t.p && q == t.q; }
    bool operator!=(const PxTransform& t) const { return !(*this == t); }

    // Applies `local` first, then this transform.
    PxTransform operator*(const PxTransform& local) const { return transform(local); }
    PxTransform transform(const PxTransform& local) const
    {
        return PxTransform(q.rotate(local.p) + p, q * local.q);
    }
    // Expresses world relative to this pose, the same as getInverse() * world. The translation is
    // taken off before rotating back, the reverse of the order in transform.
    PxTransform transformInv(const PxTransform& world) const
    {
        const PxQuat qi = q.getConjugate();
        return PxTransform(qi.rotate(world.p - p), qi * world.q);
    }
    // The translation has to be rotated back as well as negated, because the inverse also rotates
    // first and translates second.
    PxTransform getInverse() const { return PxTransform(q.rotateInv(-p), q.getConjugate()); }

    PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
    PxVec3 transformInv(const PxVec3& v) const { return q.rotateInv(v - p); }
    PxVec3 rotate(const PxVec3& v) const { return q.rotate(v); }
    PxVec3 rotateInv(const PxVec3& v) const { return q.rotateInv(v); }

    bool isFinite() const { return p.isFinite() && q.isFinite(); }
    // Finite, with a unit rotation.
    bool isValid() const { return p.isFinite() && q.isUnit(); }
    // Accepts a rotation with a length error up to 1e-2, where isValid stops at 1e-4;
    // getNormalized turns such a drifted pose into one fit for isValid.
    bool isSane() const { return p.isFinite() && q.isSane(); }
    PxTransform getNormalized() const { return PxTransform(p, q.getNormalized()); }

    PxQuat q;
    PxVec3 p;
};
} // namespace physx
