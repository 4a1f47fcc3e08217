/*
 * Builds, scales, transposes and inverts 3x3 matrices in place. Most setters return the matrix
 * itself so calls can be chained, while the inversions return success instead and borrow the 4x4
 * elimination.
 */
#include "Runtime/Base/Math/Matrix3x3f.h"

#include "Runtime/Base/Math/Matrix4x4f.h"

#include <utility>

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    return SetScale(Vector3f(1.0f, 1.0f, 1.0f));
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& v)
{
    *this = Matrix3x3f();
    m_Data[0] = v.x;
    m_Data[4] = v.y;
    m_Data[8] = v.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& v)
{
    for (int row = 0; row < 3; ++row)
    {
        Get(row, 0) *= v.x;
        Get(row, 1) *= v.y;
        Get(row, 2) *= v.z;
    }
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f wide;
    wide.FromMatrix3x3(*this);
    // Input and output may be the same matrix because the inverse copies its input into work rows
    // before writing.
    const bool inverted = InvertMatrix4x4Full(wide, wide);
    // On failure wide is all zeros, and so is this.
    *this = Matrix3x3f(wide);
    return inverted;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool inverted = Invert();
    Transpose();
    return inverted;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& n, float angle)
{
    // Rodrigues' formula: c I + t n n^T plus s times the cross-product matrix of n. A quarter turn
    // about z puts 1 at (1, 0) and -1 at (0, 1), taking x to y.
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float t = 1.0f - c;
    Get(0, 0) = c + t * n.x * n.x;
    Get(1, 1) = c + t * n.y * n.y;
    Get(2, 2) = c + t * n.z * n.z;
    Get(1, 0) = t * n.x * n.y + s * n.z;
    Get(0, 1) = t * n.x * n.y - s * n.z;
    Get(2, 0) = t * n.x * n.z - s * n.y;
    Get(0, 2) = t * n.x * n.z + s * n.y;
    Get(2, 1) = t * n.y * n.z + s * n.x;
    Get(1, 2) = t * n.y * n.z - s * n.x;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    const double e = Dot(from, to);
    // Nearly parallel vectors leave a cross product close to zero, and h below would divide by its
    // squared length.
    if (e > 0.999999)
        return SetIdentity();

    if (e < -0.999999)
    {
        // Opposite vectors: the half turn about an axis perpendicular to from.
        Vector3f u(0.0f, from.z, -from.y); // from x (1, 0, 0)
        // When from lies almost along x, the first candidate is too short to normalise, so another
        // is taken.
        if (double(from.y) * from.y + double(from.z) * from.z < 1e-6)
            u = Vector3f(-from.z, 0.0f, from.x); // from x (0, 1, 0)
        u = Normalize(u);
        const Vector3f w = Cross(from, u);
        const float axis[3] = {w.x, w.y, w.z};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                Get(row, column) = 2.0f * axis[row] * axis[column] - (row == column ? 1.0f : 0.0f);
        return *this;
    }

    const Vector3f v = Cross(from, to);
    const float ef = float(e);
    // For unit vectors Dot(v, v) is 1 - e * e, so h equals 1 / (1 + e). Perpendicular vectors give
    // e = 0 and h = 1.
    const float h = (1.0f - ef) / Dot(v, v);
    Get(0, 0) = ef + h * v.x * v.x;
    Get(1, 1) = ef + h * v.y * v.y;
    Get(2, 2) = ef + h * v.z * v.z;
    Get(1, 0) = h * v.x * v.y + v.z;
    Get(0, 1) = h * v.x * v.y - v.z;
    Get(2, 0) = h * v.x * v.z - v.y;
    Get(0, 2) = h * v.x * v.z + v.y;
    Get(2, 1) = h * v.y * v.z + v.x;
    Get(1, 2) = h * v.y * v.z - v.x;
    return *this;
}
