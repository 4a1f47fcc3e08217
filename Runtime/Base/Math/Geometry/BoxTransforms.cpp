/*
 * Carries boxes through affine transforms in two ways: centre and half sizes through the matrix
 * and its absolute values, or eight corners with a running minimum and maximum. For a finite box
 * with non-negative half sizes both give the same bounds up to rounding.
 */
#include "Runtime/Base/Math/Geometry/BoxTransforms.h"

#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"

#include <cmath>

namespace
{
// The farthest corner on an output axis has the signs that make every term positive, hence the
// absolute values. Turned 45 degrees about z, half sizes (1, 1, 0) give 0.707 + 0.707 = 1.414 in x
// and y.
Vector3f AbsoluteRotateExtent(const Matrix3x3f& r, const Vector3f& e)
{
    Vector3f out;
    float* rows[3] = {&out.x, &out.y, &out.z};
    for (int i = 0; i < 3; ++i)
    {
        *rows[i] = std::fabs(r.Get(i, 0)) * e.x + std::fabs(r.Get(i, 1)) * e.y +
                   std::fabs(r.Get(i, 2)) * e.z;
    }
    return out;
}
} // namespace

void GetBoxCorners(const Vector3f& min, const Vector3f& max, Vector3f corners[8])
{
    for (int i = 0; i < 8; ++i)
    {
        // Bit 0 picks x, bit 1 y and bit 2 z: i = 5 is (max.x, min.y, max.z). ComputeBoxCorners
        // numbers corners differently, going round each face.
        corners[i] =
            Vector3f((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
    }
}

AABB TransformAABB(const AABB& box, const Matrix4x4f& m)
{
    const Vector3f& e = box.m_Extent;
    Vector3f extent;
    extent.x =
        std::fabs(m.Get(0, 0)) * e.x + std::fabs(m.Get(0, 1)) * e.y + std::fabs(m.Get(0, 2)) * e.z;
    extent.y =
        std::fabs(m.Get(1, 0)) * e.x + std::fabs(m.Get(1, 1)) * e.y + std::fabs(m.Get(1, 2)) * e.z;
    extent.z =
        std::fabs(m.Get(2, 0)) * e.x + std::fabs(m.Get(2, 1)) * e.y + std::fabs(m.Get(2, 2)) * e.z;
    return AABB(m.MultiplyPoint3(box.m_Center), extent);
}

AABB TransformAABBByPositionRotation(const AABB& box, const Vector3f& position,
                                     const Quaternionf& rotation)
{
    const Matrix3x3f r = RotationMatrix3x3FromQuaternion(rotation);
    return AABB(r.MultiplyVector3(box.m_Center) + position, AbsoluteRotateExtent(r, box.m_Extent));
}

AABB InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    // The conjugate is the inverse only for a unit quaternion. Extents do not survive a round
    // trip: at 45 degrees, 1 grows to 1.414 and then to 2.
    const Matrix3x3f r = RotationMatrix3x3FromQuaternion(Conjugate(rotation));
    return AABB(r.MultiplyVector3(box.m_Center - position), AbsoluteRotateExtent(r, box.m_Extent));
}

AABB TransformAABBByCorners(const AABB& box, const Matrix4x4f& m)
{
    Vector3f corners[8];
    GetBoxCorners(box.GetMin(), box.GetMax(), corners);
    Vector3f min = m.MultiplyPoint3(corners[0]);
    Vector3f max = min;
    for (int i = 1; i < 8; ++i)
    {
        const Vector3f p = m.MultiplyPoint3(corners[i]);
        min = Min(min, p);
        max = Max(max, p);
    }
    return AABB((max + min) * 0.5f, (max - min) * 0.5f);
}

MinMaxBox TransformAABBSlow(const MinMaxBox& box, const Matrix4x4f& m)
{
    Vector3f corners[8];
    GetBoxCorners(box.m_Min, box.m_Max, corners);
    MinMaxBox result;
    for (const Vector3f& corner : corners)
        result.Encapsulate(m.MultiplyPoint3(corner));
    return result;
}
