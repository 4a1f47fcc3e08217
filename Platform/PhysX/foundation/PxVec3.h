// Three floats: positions, directions, extents.
#pragma once

#include "Platform/PhysX/foundation/PxSimpleTypes.h"

#include <cmath>

namespace physx
{
// Plain values with no invariant; infinities and NaN are stored as given, and isFinite finds them.
class PxVec3
{
public:
    PxVec3() : x(0.0f), y(0.0f), z(0.0f) {}
    // Explicit, so that a lone number does not silently turn into a vector with three equal
    // components.
    explicit PxVec3(PxReal a) : x(a), y(a), z(a) {}
    PxVec3(PxReal nx, PxReal ny, PxReal nz) : x(nx), y(ny), z(nz) {}

    // Indexes from x, so it relies on x, y and z being declared together in this order. The index
    // must be 0, 1 or 2 and is not checked.
    PxReal& operator[](unsigned index) { return (&x)[index]; }
    const PxReal& operator[](unsigned index) const { return (&x)[index]; }

    // Exact comparison: a vector holding NaN is unequal even to itself.
    bool operator==(const PxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const PxVec3& v) const { return !(*this == v); }

    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    PxReal magnitudeSquared() const { return x * x + y * y + z * z; }
    PxReal magnitude() const { return std::sqrt(magnitudeSquared()); }

    PxVec3 operator-() const { return PxVec3(-x, -y, -z); }
    PxVec3 operator+(const PxVec3& v) const { return PxVec3(x + v.x, y + v.y, z + v.z); }
    PxVec3 operator-(const PxVec3& v) const { return PxVec3(x - v.x, y - v.y, z - v.z); }
    PxVec3 operator*(PxReal f) const { return PxVec3(x * f, y * f, z * f); }
    PxVec3 operator/(PxReal f) const
    {
        // One division and three multiplications; f = 0 is not caught and gives infinities or NaN.
        const PxReal inverse = 1.0f / f;
        return PxVec3(x * inverse, y * inverse, z * inverse);
    }
    PxVec3& operator+=(const PxVec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    PxVec3& operator-=(const PxVec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    PxVec3& operator*=(PxReal f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }

    PxReal dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    // Right-handed: X cross Y gives Z, and swapping the operands flips the sign.
    PxVec3 cross(const PxVec3& v) const
    {
        return PxVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    // Component-wise product.
    PxVec3 multiply(const PxVec3& v) const { return PxVec3(x * v.x, y * v.y, z * v.z); }
    PxVec3 minimum(const PxVec3& v) const
    {
        // When a comparison fails because of NaN, the component of v is taken, so the result
        // depends on which side holds the NaN.
        return PxVec3(x < v.x ? x : v.x, y < v.y ? y : v.y, z < v.z ? z : v.z);
    }
    PxVec3 maximum(const PxVec3& v) const
    {
        return PxVec3(x > v.x ? x : v.x, y > v.y ? y : v.y, z > v.z ? z : v.z);
    }
    PxVec3 abs() const { return PxVec3(std::fabs(x), std::fabs(y), std::fabs(z)); }
    PxReal minElement() const { return x < y ? (x < z ? x : z) : (y < z ? y : z); }
    PxReal maxElement() const { return x > y ? (x > z ? x : z) : (y > z ? y : z); }

    // The unit vector along this one; zero stays zero.
    PxVec3 getNormalized() const
    {
        // The squares of very small components underflow to 0, so a vector of length around 1e-23
        // comes back as zero.
        const PxReal m = magnitudeSquared();
        return m > 0.0f ? *this * (1.0f / std::sqrt(m)) : PxVec3(0.0f);
    }
    // Normalises in place and returns the old length.
    PxReal normalize()
    {
        // A length of 0 leaves the vector untouched, so the caller can tell from the return value
        // that there is no direction.
        const PxReal m = magnitude();
        if (m > 0.0f)
            *this = *this / m;
        return m;
    }

    PxReal x, y, z;
};

// Lets the number stand on the left, as in 2.0f * v.
inline PxVec3 operator*(PxReal f, const PxVec3& v)
{
    return v * f;
}
} // namespace physx
