// OrvixEngine.Matrix4x4: 4x4 transforms in the scripting API, sixteen floats
// stored column-major (element eRC, row R and column C, at index R + 4C) so
// the layout is the engine's. Points are column vectors: p' = M (p, 1), and
// the translation sits in e03, e13, e23. Products are inline script code;
// inverses and the builders reach the engine. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <array>
#include <bit>
#include <cstdint>

namespace OrvixEngine
{
struct Matrix4x4
{
    // Storage order: column 0, then column 1, ...
    float e00, e10, e20, e30;
    float e01, e11, e21, e31;
    float e02, e12, e22, e32;
    float e03, e13, e23, e33;

    typedef std::array<float, 16> Elements;
    Elements GetElements() const { return std::bit_cast<Elements>(*this); }
    static Matrix4x4 FromElements(const Elements& elements)
    {
        return std::bit_cast<Matrix4x4>(elements);
    }

    // By storage index 0..15; any other raises IndexOutOfRangeException.
    float get_Item(std::int32_t index);
    void set_Item(std::int32_t index, float value);
    // Index row + 4 column through the one-index form: only the combined
    // index is checked, so (4, 0) reaches e01.
    float get_Item(std::int32_t row, std::int32_t column) { return get_Item(row + column * 4); }
    void set_Item(std::int32_t row, std::int32_t column, float value)
    {
        set_Item(row + column * 4, value);
    }

    Vector4 GetColumn(std::int32_t i);
    void SetColumn(std::int32_t i, Vector4 v);
    Vector4 GetRow(std::int32_t i);
    void SetRow(std::int32_t i, Vector4 v);

    // eRC = sum over k of aRk bkC, k in order.
    static Matrix4x4 Multiply(Matrix4x4 lhs, Matrix4x4 rhs)
    {
        const Elements a = lhs.GetElements();
        const Elements b = rhs.GetElements();
        Elements r;
        for (int column = 0; column < 4; ++column)
        {
            for (int row = 0; row < 4; ++row)
            {
                r[row + column * 4] = a[row] * b[column * 4] + a[row + 4] * b[1 + column * 4] +
                                      a[row + 8] * b[2 + column * 4] +
                                      a[row + 12] * b[3 + column * 4];
            }
        }
        return FromElements(r);
    }
    static Vector4 Multiply(Matrix4x4 lhs, Vector4 v)
    {
        return {lhs.e00 * v.x + lhs.e01 * v.y + lhs.e02 * v.z + lhs.e03 * v.w,
                lhs.e10 * v.x + lhs.e11 * v.y + lhs.e12 * v.z + lhs.e13 * v.w,
                lhs.e20 * v.x + lhs.e21 * v.y + lhs.e22 * v.z + lhs.e23 * v.w,
                lhs.e30 * v.x + lhs.e31 * v.y + lhs.e32 * v.z + lhs.e33 * v.w};
    }
    // M (p, 1) divided by its w (no test for w = 0).
    Vector3 MultiplyPoint(Vector3 p)
    {
        const float px = e00 * p.x + e01 * p.y + e02 * p.z + e03;
        const float py = e10 * p.x + e11 * p.y + e12 * p.z + e13;
        const float pz = e20 * p.x + e21 * p.y + e22 * p.z + e23;
        const float pw = e30 * p.x + e31 * p.y + e32 * p.z + e33;
        const float inverseW = 1.0f / pw;
        return {px * inverseW, py * inverseW, pz * inverseW};
    }
    // The first three rows of M (p, 1): an affine transform, no division.
    Vector3 MultiplyPoint3x4(Vector3 p)
    {
        return {e00 * p.x + e01 * p.y + e02 * p.z + e03, e10 * p.x + e11 * p.y + e12 * p.z + e13,
                e20 * p.x + e21 * p.y + e22 * p.z + e23};
    }
    // The upper 3x3 times v: no translation.
    Vector3 MultiplyVector(Vector3 v)
    {
        return {e00 * v.x + e01 * v.y + e02 * v.z, e10 * v.x + e11 * v.y + e12 * v.z,
                e20 * v.x + e21 * v.y + e22 * v.z};
    }
    // diag(v.x, v.y, v.z, 1).
    static Matrix4x4 Scale(Vector3 v)
    {
        Matrix4x4 m = get_zero();
        m.e00 = v.x;
        m.e11 = v.y;
        m.e22 = v.z;
        m.e33 = 1.0f;
        return m;
    }
    static Matrix4x4 get_zero() { return FromElements(Elements{}); }
    static Matrix4x4 get_identity()
    {
        Matrix4x4 m = get_zero();
        m.e00 = m.e11 = m.e22 = m.e33 = 1.0f;
        return m;
    }

    // Through the engine's math bindings. A singular matrix inverts to the
    // zero matrix; Invert then answers false.
    static Matrix4x4 Inverse(Matrix4x4 m);
    static Matrix4x4 Transpose(Matrix4x4 m);
    static bool Invert(Matrix4x4 inMatrix, Matrix4x4& dest);
    // Every element within 1e-5 of the identity's.
    bool get_isIdentity();
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear,
                           float zFar);
    static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar);

    // Each column == as a Vector4 (approximate).
    static bool Equality(Matrix4x4 lhs, Matrix4x4 rhs);
    static bool NotEquals(Matrix4x4 lhs, Matrix4x4 rhs) { return !Equality(lhs, rhs); }

    // Each column exactly equal as a Vector4, only against a boxed Matrix4x4.
    bool Equals_Impl(System::Object* other);
    std::int32_t GetHashCode_Impl();
    System::String* ToString_Impl();
    System::String* ToString(System::String* format);
};

inline Matrix4x4 operator*(Matrix4x4 lhs, Matrix4x4 rhs)
{
    return Matrix4x4::Multiply(lhs, rhs);
}
inline Vector4 operator*(Matrix4x4 lhs, Vector4 v)
{
    return Matrix4x4::Multiply(lhs, v);
}
inline bool operator==(Matrix4x4 lhs, Matrix4x4 rhs)
{
    return Matrix4x4::Equality(lhs, rhs);
}
inline bool operator!=(Matrix4x4 lhs, Matrix4x4 rhs)
{
    return Matrix4x4::NotEquals(lhs, rhs);
}
} // namespace OrvixEngine
