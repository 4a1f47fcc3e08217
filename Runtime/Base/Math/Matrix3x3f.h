// 3x3 float matrix, column-major: element (row r, column c) at index r + 3c.
// Used for rotations (columns are the rotated axes) and normal matrices.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9] = {};

    // All zeros.
    constexpr Matrix3x3f() = default;
    // The upper-left 3x3 of a 4x4 matrix.
    explicit Matrix3x3f(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    float Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    Matrix3x3f& SetIdentity();
    // diag(v.x, v.y, v.z).
    Matrix3x3f& SetScale(const Vector3f& v);
    // this = this * diag(v): column 0 times v.x, column 1 times v.y, column 2 times v.z.
    Matrix3x3f& Scale(const Vector3f& v);
    Matrix3x3f& Transpose();

    // In place through the general 4x4 inverse. On a singular matrix it becomes
    // all zeros and returns false.
    bool Invert();
    // Invert, then transpose (the normal matrix); returns the inverse's result.
    bool InvertTranspose();

    // Rotation by angle radians about a unit axis (the axis is not normalised here).
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // The rotation that maps unit vector from onto unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
};
