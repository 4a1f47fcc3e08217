// Rotations as unit quaternions (x, y, z vector part, w scalar part).
#pragma once

#include "Platform/PhysX/foundation/PxVec3.h"

namespace physx
{
// Tag for identity constructors: PxQuat(PxIdentity), PxTransform(PxIdentity).
enum PxIDENTITY
{
    PxIdentity
};

// Nothing here enforces unit length. The rotation methods and the conjugate as an inverse are
// right only for unit quaternions, so values from outside need isUnit, isSane or getNormalized
// first.
class PxQuat
{
public:
    PxQuat() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    PxQuat(PxIDENTITY) : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    PxQuat(PxReal nx, PxReal ny, PxReal nz, PxReal nw) : x(nx), y(ny), z(nz), w(nw) {}
    // A rotation of angleRadians about the unit vector axis.
    PxQuat(PxReal angleRadians, const PxVec3& axis)
    {
        // Half the angle goes in because rotating applies the quaternion twice. A quarter turn
        // about Z gives about (0, 0, 0.7071, 0.7071). An axis that is not of unit length gives a
        // quaternion that is not either.
        const PxReal s = std::sin(angleRadians * 0.5f);
        x = axis.x * s;
        y = axis.y * s;
        z = axis.z * s;
        w = std::cos(angleRadians * 0.5f);
    }

    static PxQuat createIdentity() { return PxQuat(0.0f, 0.0f, 0.0f, 1.0f); }

    // Compares components exactly, so q and -q differ here although they are the same rotation.
    bool operator==(const PxQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const PxQuat& q) const { return !(*this == q); }

    bool isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }
    bool isFinite() const
    {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
    }
    // Finite and of length 1 within 1e-4.
    bool isUnit() const { return isFinite() && std::fabs(magnitude() - 1.0f) < 1e-4f; }
    // Finite and of length 1 within 1e-2.
    bool isSane() const { return isFinite() && std::fabs(magnitude() - 1.0f) < 1e-2f; }

    PxReal magnitudeSquared() const { return x * x + y * y + z * z + w * w; }
    PxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
    PxReal dot(const PxQuat& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    PxVec3 getImaginaryPart() const { return PxVec3(x, y, z); }

    // A zero quaternion becomes the identity here, whereas normalize leaves it as it is and
    // returns 0.
    PxQuat getNormalized() const
    {
        const PxReal m = magnitude();
        return m > 0.0f ? PxQuat(x / m, y / m, z / m, w / m) : PxQuat(PxIdentity);
    }
    PxReal normalize()
    {
        const PxReal m = magnitude();
        if (m > 0.0f)
            *this = PxQuat(x / m, y / m, z / m, w / m);
        return m;
    }
    // The inverse rotation, for a unit quaternion.
    PxQuat getConjugate() const { return PxQuat(-x, -y, -z, w); }

    // q * r rotates by r first, then by q.
    PxQuat operator*(const PxQuat& q) const
    {
        return PxQuat(w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
                      w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z);
    }
    PxQuat operator-() const { return PxQuat(-x, -y, -z, -w); }

    // Computes 2 * (v * (w*w - 0.5) + cross(u, v) * w + u * dot(u, v)), with u the vector part;
    // the factor 2 is folded into vx, vy and vz. For a quarter turn about Z and v = (1, 0, 0), w2
    // and dot2 are 0 and the cross term gives (0, 1, 0).
    PxVec3 rotate(const PxVec3& v) const
    {
        const PxReal vx = 2.0f * v.x;
        const PxReal vy = 2.0f * v.y;
        const PxReal vz = 2.0f * v.z;
        const PxReal w2 = w * w - 0.5f;
        const PxReal dot2 = x * vx + y * vy + z * vz;
        return PxVec3(vx * w2 + (y * vz - z * vy) * w + x * dot2,
                      vy * w2 + (z * vx - x * vz) * w + y * dot2,
                      vz * w2 + (x * vy - y * vx) * w + z * dot2);
    }
    // The same sum with the cross term subtracted, which equals rotating by the conjugate: the
    // quarter turn about Z takes (1, 0, 0) to (0, -1, 0).
    PxVec3 rotateInv(const PxVec3& v) const
    {
        const PxReal vx = 2.0f * v.x;
        const PxReal vy = 2.0f * v.y;
        const PxReal vz = 2.0f * v.z;
        const PxReal w2 = w * w - 0.5f;
        const PxReal dot2 = x * vx + y * vy + z * vz;
        return PxVec3(vx * w2 - (y * vz - z * vy) * w + x * dot2,
                      vy * w2 - (z * vx - x * vz) * w + y * dot2,
                      vz * w2 - (x * vy - y * vx) * w + z * dot2);
    }

    PxReal x, y, z, w;
};
} // namespace physx
