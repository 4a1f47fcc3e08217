// 4x4 float matrix, column-major: element (row r, column c) at index r + 4c.
// Columns 0-2 hold the x, y and z axes, column 3 (indices 12-14) the
// translation; an affine matrix has bottom row (0, 0, 0, 1). Points are column
// vectors: p' = M (p, 1), and A * B applies B first.
//
// Every operation here is a pure computation on caller-owned values: no
// allocation, no state, no logging; degenerate projection inputs divide by zero
// unguarded. The target of an operation may be one of its inputs only where stated.
#pragma once

#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstddef>

class Matrix3x3f;

class Matrix4x4f
{
public:
    float m_Data[16] = {};

    // All zeros.
    constexpr Matrix4x4f() = default;

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    float Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    Matrix4x4f& SetIdentity();
    // Upper 3x3 from m, column 3 and row 3 zero, element (3, 3) = 1.
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& m);
    // Columns 0-2 = a, b, c; no translation; bottom row (0, 0, 0, 1).
    Matrix4x4f& SetColumnAxes(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    // Rows 0-2 of the upper 3x3 = a, b, c; no translation; bottom row (0, 0, 0, 1).
    Matrix4x4f& SetRowAxes(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    Matrix4x4f& SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                   const Vector3f& z);
    // diag(s.x, s.y, s.z, 1).
    Matrix4x4f& SetScale(const Vector3f& s);
    // this = this * diag(s, 1).
    Matrix4x4f& Scale(const Vector3f& s);
    // Identity with column 3 = (t, 1).
    Matrix4x4f& SetTranslate(const Vector3f& t);
    // this = this * translate(t).
    Matrix4x4f& Translate(const Vector3f& t);
    // Rotation matrix of the quaternion with column 3 = position.
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    // Rotation, then the three axes scaled, then column 3 = position.
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation,
                       const Vector3f& scale);
    // The inverse of SetTR for a unit rotation.
    Matrix4x4f& SetInverseTR(const Vector3f& position, const Quaternionf& rotation);

    // this = this * b, column by column with fused multiply-adds. b may be this.
    Matrix4x4f& operator*=(const Matrix4x4f& b);
    Matrix4x4f& Transpose();

    // Cofactor expansion with every product formed in double precision.
    double GetDeterminant() const;
    // Every diagonal element within tolerance of 1, every other within tolerance of 0.
    bool IsIdentity(float tolerance) const;
    float GetAxisXLength() const;

    // OpenGL-style clip space: camera looks down -z, depth maps to [-1, 1].
    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    // Note the order: top before bottom.
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float zNear,
                           float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    // Affine point transform: upper 3x3 times p plus column 3 (row 3 ignored).
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    // Direction transform: upper 3x3 times v.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
};

// The 4x4 matrix kernels. Every 4x4 product of the engine, operator*= included,
// goes through MulMatrix4x4: column j of out = a.col0 * b[j][0], then three
// fused multiply-adds with a.col1..3 in that order.
void CopyMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination);
// destination may be source.
void TransposeMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination);
// out = a * b; out may be a or b.
void MulMatrix4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// out[i] = (base * a[i]) * b[i] for i < count; out may be the a array.
void MulMatrixArrayTriple4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b,
                             Matrix4x4f* out, std::size_t count);

// out = a * b treating both as affine: upper 3x3 and translation, row 3 = (0, 0, 0, 1).
// out may be a or b.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

// General inverse by Gauss-Jordan elimination with partial pivoting. Only an
// exact zero pivot fails: out becomes all zeros and false is returned. out may be in.
bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out);
// Inverse of an affine matrix (row 3 of in ignored). Fails, writing zeros, when
// the squared determinant of the upper 3x3 is below 1e-25. out may be in.
bool InvertMatrix3x4(const Matrix4x4f& in, Matrix4x4f& out);

bool MatricesApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);

// Scale classes of a transform: 0 unit scale, 1 uniform, 2 non-uniform.
enum MatrixScaleClass
{
    kMatrixScaleUnit = 0,
    kMatrixScaleUniform = 1,
    kMatrixScaleNonUniform = 2,
};
int ClassifyMatrixScale(const Matrix4x4f& m, float tolerance);

// Batch transforms over caller-owned arrays. The strided forms advance by byte
// strides so they run directly over interleaved vertex streams; in and out may
// be the same array with the same stride.
void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, std::size_t count);
void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, std::size_t inStride,
                                void* out, std::size_t outStride, std::size_t count);
void TransformPointsStrided(const Matrix4x4f& m, const void* in, std::size_t inStride, void* out,
                            std::size_t outStride, std::size_t count);
