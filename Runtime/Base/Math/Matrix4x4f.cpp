/*
 * Builds, combines, inverts and applies 4x4 matrices stored column by column, with the translation
 * in elements 12 to 14. Setters overwrite the whole matrix, whereas Scale and Translate multiply
 * onto the right of what is already there, so their order matters. Full products go through one
 * fused kernel, and the 3x4 variants save work by assuming a bottom row of 0 0 0 1. Both inverses
 * report a singular input by returning false and writing zeros. Results are gathered in locals
 * where an output may also be an input.
 */
#include "Runtime/Base/Math/Matrix4x4f.h"

#include "Runtime/Base/Math/MathConstants.h"
#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"

#include <cmath>
#include <cstring>
#include <utility>

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    // Multiples of 5 are the diagonal: 0, 5, 10 and 15.
    for (int i = 0; i < 16; ++i)
        m_Data[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& m)
{
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
        Get(3, column) = 0.0f;
    }
    m_Data[12] = m_Data[13] = m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetColumnAxes(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return SetPositionAndAxes(Vector3f(), a, b, c);
}

Matrix4x4f& Matrix4x4f::SetRowAxes(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f rows[3] = {a, b, c};
    for (int row = 0; row < 3; ++row)
    {
        Get(row, 0) = rows[row].x;
        Get(row, 1) = rows[row].y;
        Get(row, 2) = rows[row].z;
        Get(row, 3) = 0.0f;
    }
    // The bottom row is cleared here, the loop having cleared the translation column. For
    // orthonormal axes the result is the inverse of what SetColumnAxes builds.
    m_Data[3] = m_Data[7] = m_Data[11] = 0.0f;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndAxes(const Vector3f& position, const Vector3f& x,
                                           const Vector3f& y, const Vector3f& z)
{
    const Vector3f columns[4] = {x, y, z, position};
    for (int column = 0; column < 4; ++column)
    {
        Get(0, column) = columns[column].x;
        Get(1, column) = columns[column].y;
        Get(2, column) = columns[column].z;
        Get(3, column) = 0.0f;
    }
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // All four rows are scaled, bottom row included, so this is a true product with diag(s, 1)
    // even for a projection matrix.
    for (int row = 0; row < 4; ++row)
    {
        Get(row, 0) *= s.x;
        Get(row, 1) *= s.y;
        Get(row, 2) *= s.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Column 3 is the one column written and the sum reads columns 0 to 2, so each row can be
    // updated in place. The offset is therefore measured along the matrix's own axes: after a
    // scale of 2, translating by 3 in x moves the origin by 6.
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * t.x + Get(row, 1) * t.y + Get(row, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    *this = RotationMatrix4x4FromQuaternion(rotation);
    // The position goes in last because the assignment above replaces all sixteen elements.
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation,
                               const Vector3f& scale)
{
    *this = RotationMatrix4x4FromQuaternion(rotation);
    // Scaling the columns of the rotation gives translation * rotation * scale, so a point is
    // scaled first, then rotated, then moved.
    for (int row = 0; row < 3; ++row)
    {
        Get(row, 0) *= scale.x;
        Get(row, 1) *= scale.y;
        Get(row, 2) *= scale.z;
    }
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetInverseTR(const Vector3f& position, const Quaternionf& rotation)
{
    *this = RotationMatrix4x4FromQuaternion(Conjugate(rotation));
    // The inverse of T * R is R^-1 * T^-1, which is why the negated position is multiplied in on
    // the right and ends up rotated. The conjugate equals the inverse rotation just for a unit
    // quaternion.
    return Translate(-position);
}

namespace
{
// Column j of a * b is a's four columns weighted by column j of b: one
// multiply and three fused multiply-adds per element. A fused multiply-add is
// exactly rounded by definition, so the clone that uses the processor's FMA
// instruction and the portable one give bit-identical results; the clone is
// picked once, at load time. Sanitizer builds take the portable one: their
// runtimes are not ready when load-time resolvers run.
#if defined(__x86_64__) && !defined(ORVIX_NO_LOAD_TIME_DISPATCH)
__attribute__((target_clones("fma", "default")))
#endif
void MultiplyColumnsFused(const float* __restrict a, const float* __restrict b,
                          float* __restrict out)
{
    // The __restrict qualifiers promise that out overlaps neither input; MulMatrix4x4 keeps that
    // promise by passing local copies.
    for (int column = 0; column < 4; ++column)
    {
        const float* weights = b + column * 4;
        float v[4];
        for (int row = 0; row < 4; ++row)
            v[row] = a[row] * weights[0];
        // The terms are added in the fixed order k = 1, 2, 3. Each step rounds, so another order
        // could change the last bits of the result.
        for (int k = 1; k < 4; ++k)
            for (int row = 0; row < 4; ++row)
                v[row] = std::fma(a[row + 4 * k], weights[k], v[row]);
        for (int row = 0; row < 4; ++row)
            out[row + column * 4] = v[row];
    }
}
} // namespace

void CopyMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination)
{
    // memmove, unlike memcpy, allows source and destination to be the same matrix.
    std::memmove(destination.m_Data, source.m_Data, sizeof(source.m_Data));
}

void TransposeMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination)
{
    // The copy allows transposing in place; without it, elements would be overwritten before their
    // mirror was read.
    const Matrix4x4f s = source;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            destination.Get(row, column) = s.Get(column, row);
}

void MulMatrix4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Both operands are copied whole before out is written, so out may be a or b.
    const Matrix4x4f lhs = a;
    const Matrix4x4f rhs = b;
    MultiplyColumnsFused(lhs.m_Data, rhs.m_Data, out.m_Data);
}

void MulMatrixArrayTriple4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b,
                             Matrix4x4f* out, std::size_t count)
{
    // The copy keeps base intact for later iterations even if it is itself an element of out.
    // Using a or b as the out array also works, since element i is read before it is written and
    // is not needed again.
    const Matrix4x4f root = base;
    for (std::size_t i = 0; i < count; ++i)
    {
        Matrix4x4f left;
        MulMatrix4x4(root, a[i], left);
        MulMatrix4x4(left, b[i], out[i]);
    }
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& b)
{
    MulMatrix4x4(*this, b, *this);
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Starting at row + 1 swaps each mirrored pair once; a full loop would swap every pair back.
    for (int row = 0; row < 4; ++row)
        for (int column = row + 1; column < 4; ++column)
            std::swap(Get(row, column), Get(column, row));
    return *this;
}

double Matrix4x4f::GetDeterminant() const
{
    // The product of two floats is exact in double, so rounding starts at the subtractions.
    auto e = [this](int row, int column) { return double(Get(row, column)); };
    // Laplace expansion along rows 0-1 against the complementary minors of rows 2-3.
    const double s0 = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
    const double s1 = e(0, 0) * e(1, 2) - e(0, 2) * e(1, 0);
    const double s2 = e(0, 0) * e(1, 3) - e(0, 3) * e(1, 0);
    const double s3 = e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1);
    const double s4 = e(0, 1) * e(1, 3) - e(0, 3) * e(1, 1);
    const double s5 = e(0, 2) * e(1, 3) - e(0, 3) * e(1, 2);
    const double c5 = e(2, 2) * e(3, 3) - e(2, 3) * e(3, 2);
    const double c4 = e(2, 1) * e(3, 3) - e(2, 3) * e(3, 1);
    const double c3 = e(2, 1) * e(3, 2) - e(2, 2) * e(3, 1);
    const double c2 = e(2, 0) * e(3, 3) - e(2, 3) * e(3, 0);
    const double c1 = e(2, 0) * e(3, 2) - e(2, 2) * e(3, 0);
    const double c0 = e(2, 0) * e(3, 1) - e(2, 1) * e(3, 0);
    // Each s minor pairs with the c minor of the two columns it leaves out: s0 uses columns 0 and
    // 1, c5 columns 2 and 3.
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

bool Matrix4x4f::IsIdentity(float tolerance) const
{
    for (int i = 0; i < 16; ++i)
    {
        const float expected = (i % 5 == 0) ? 1.0f : 0.0f;
        // The negated comparison makes a NaN element fail, where a plain greater-than test would
        // let it through.
        if (!(tolerance >= std::fabs(m_Data[i] - expected)))
            return false;
    }
    return true;
}

float Matrix4x4f::GetAxisXLength() const
{
    return std::sqrt(m_Data[0] * m_Data[0] + m_Data[1] * m_Data[1] + m_Data[2] * m_Data[2]);
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    // Half the field of view, in radians: 90 degrees gives pi / 4 and a cotangent of 1.
    const float half = fovYDegrees * 0.5f / 360.0f * 2.0f * kPI;
    const float cotangent = std::cos(half) / std::sin(half);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // This has to follow SetPerspectiveCotan, which writes the same cotangent to both axes. With
    // cotangent 1 and aspect 2, x is scaled by 0.5.
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    *this = Matrix4x4f();
    m_Data[0] = cotangent;
    m_Data[5] = cotangent;
    // Depth maps to -1 at the near plane and 1 at the far one, looking down -z. With near 1 and
    // far 3 these two elements are -2 and -3: z = -1 gives -1 / 1, and z = -3 gives 3 / 3, since
    // element 11 makes w = -z.
    m_Data[10] = (zNear + zFar) / (zNear - zFar);
    m_Data[14] = 2.0f * zNear * zFar / (zNear - zFar);
    m_Data[11] = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float zNear,
                                   float zFar)
{
    *this = Matrix4x4f();
    // Elements 8 and 9 shift an off-centre window and are zero for a symmetric one. Left -1, right
    // 3 and near 1 give 0.5 in both 0 and 8, so on the near plane x = 3 lands on 1 and x = -1 on
    // -1. Note that top comes before bottom in the parameters, the reverse of SetOrtho.
    m_Data[0] = 2.0f * zNear / (right - left);
    m_Data[8] = (right + left) / (right - left);
    m_Data[5] = 2.0f * zNear / (top - bottom);
    m_Data[9] = (top + bottom) / (top - bottom);
    m_Data[10] = -(zFar + zNear) / (zFar - zNear);
    m_Data[14] = -(2.0f * zFar * zNear) / (zFar - zNear);
    m_Data[11] = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear,
                                 float zFar)
{
    *this = Matrix4x4f();
    // w stays 1, so the offsets sit in the translation column. Left 0 and right 4 give scale 0.5
    // and offset -1, taking 0 to -1 and 4 to 1.
    m_Data[0] = 2.0f / (right - left);
    m_Data[12] = -(left + right) / (right - left);
    m_Data[5] = 2.0f / (top - bottom);
    m_Data[13] = -(bottom + top) / (top - bottom);
    m_Data[10] = -2.0f / (zFar - zNear);
    m_Data[14] = -(zNear + zFar) / (zFar - zNear);
    m_Data[15] = 1.0f;
    return *this;
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    Matrix4x4f r;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            r.Get(row, column) = a.Get(row, 0) * b.Get(0, column) +
                                 a.Get(row, 1) * b.Get(1, column) +
                                 a.Get(row, 2) * b.Get(2, column);
        }
        // b's bottom row is taken as 0 0 0 1, so a's translation contributes to the last column
        // alone.
        r.Get(row, 3) += a.Get(row, 3);
    }
    r.m_Data[15] = 1.0f;
    out = r;
}

namespace
{
void WriteZeros(Matrix4x4f& out)
{
    out = Matrix4x4f();
}

// One augmented row [row of M | row of the identity].
typedef float AugmentedRow[8];

// Subtracts multiplier * pivot row from row, from column `first` on; augmented
// entries of the pivot row that are exactly 0 cost nothing.
inline void EliminateRow(float* row, const float* pivot, float multiplier, int first)
{
    // Columns before first are left stale instead of being cleared, because later steps do not
    // read them.
    for (int c = first; c < 4; ++c)
        row[c] -= multiplier * pivot[c];
    for (int c = 4; c < 8; ++c)
    {
        const float s = pivot[c];
        if (s != 0.0f)
            row[c] -= multiplier * s;
    }
}

inline void SwapIfLarger(float*& upper, float*& lower, int column)
{
    // Exchanges the row pointers, not the floats. On a tie the order stays as it is.
    if (std::fabs(lower[column]) > std::fabs(upper[column]))
        std::swap(upper, lower);
}
} // namespace

bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Working on a copy leaves in untouched until the end, so out may be the same matrix.
    AugmentedRow rows[4];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = in.Get(r, c);
            rows[r][c + 4] = (r == c) ? 1.0f : 0.0f;
        }
    }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    // Column 0: bubble the largest magnitude up to r0.
    SwapIfLarger(r2, r3, 0);
    SwapIfLarger(r1, r2, 0);
    SwapIfLarger(r0, r1, 0);
    if (r0[0] == 0.0f)
    {
        WriteZeros(out);
        return false;
    }
    // The pivot has the largest magnitude in its column, which keeps these multipliers within -1
    // to 1 and limits the growth of rounding errors.
    EliminateRow(r1, r0, r1[0] / r0[0], 1);
    EliminateRow(r2, r0, r2[0] / r0[0], 1);
    EliminateRow(r3, r0, r3[0] / r0[0], 1);

    // Column 1 among r1..r3.
    SwapIfLarger(r2, r3, 1);
    SwapIfLarger(r1, r2, 1);
    // Just an exact zero counts as singular; a tiny pivot still goes through and gives large
    // elements.
    if (r1[1] == 0.0f)
    {
        WriteZeros(out);
        return false;
    }
    EliminateRow(r2, r1, r2[1] / r1[1], 2);
    EliminateRow(r3, r1, r3[1] / r1[1], 2);

    // Column 2 among r2..r3.
    SwapIfLarger(r2, r3, 2);
    if (r2[2] == 0.0f)
    {
        WriteZeros(out);
        return false;
    }
    EliminateRow(r3, r2, r3[2] / r2[2], 3);
    if (r3[3] == 0.0f)
    {
        WriteZeros(out);
        return false;
    }

    // Back substitution, last row first.
    float s = 1.0f / r3[3];
    for (int c = 4; c < 8; ++c)
        r3[c] *= s;

    // The right half alone is updated from here on. The left half keeps its upper-triangle
    // coefficients, which are read as multipliers.
    float m = r2[3];
    s = 1.0f / r2[2];
    for (int c = 4; c < 8; ++c)
        r2[c] = s * (r2[c] - r3[c] * m);
    m = r1[3];
    for (int c = 4; c < 8; ++c)
        r1[c] -= r3[c] * m;
    // r1 and r0 are not yet divided by their pivots; that waits until their remaining terms are
    // subtracted.
    m = r0[3];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r3[c] * m;

    m = r1[2];
    s = 1.0f / r1[1];
    for (int c = 4; c < 8; ++c)
        r1[c] = s * (r1[c] - r2[c] * m);
    m = r0[2];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r2[c] * m;

    m = r0[1];
    s = 1.0f / r0[0];
    for (int c = 4; c < 8; ++c)
        r0[c] = s * (r0[c] - r1[c] * m);

    // Reading through the pointers gives the rows in pivot order, which is the order of the
    // inverse's rows. The exchanges themselves are already accounted for in the right half, which
    // moved along with them.
    const float* result[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = result[r][c + 4];
    return true;
}

bool InvertMatrix3x4(const Matrix4x4f& in, Matrix4x4f& out)
{
    const float a00 = in.Get(0, 0), a01 = in.Get(0, 1), a02 = in.Get(0, 2);
    const float a10 = in.Get(1, 0), a11 = in.Get(1, 1), a12 = in.Get(1, 2);
    const float a20 = in.Get(2, 0), a21 = in.Get(2, 1), a22 = in.Get(2, 2);

    // Sum the six triple products by sign, so cancellation happens once at the end.
    const float terms[6] = {a00 * a11 * a22,  a10 * a21 * a02,  a20 * a01 * a12,
                            -a20 * a11 * a02, -a10 * a01 * a22, -a00 * a21 * a12};
    float positive = 0.0f;
    float negative = 0.0f;
    for (float term : terms)
    {
        if (term >= 0.0f)
            positive += term;
        else
            negative += term;
    }
    const float det = positive + negative;
    // The limit on the determinant is about 3.2e-13 in magnitude. A uniform scale of 1e-4 has
    // determinant 1e-12 and is inverted, while 1e-5 gives 1e-15 and is refused.
    if (double(det) * double(det) < 1e-25)
    {
        WriteZeros(out);
        return false;
    }

    const float inv = 1.0f / det;
    Matrix4x4f r;
    // Each element is a cofactor of the transposed position divided by the determinant.
    r.Get(0, 0) = (a11 * a22 - a21 * a12) * inv;
    r.Get(1, 0) = -(a10 * a22 - a20 * a12) * inv;
    r.Get(2, 0) = (a10 * a21 - a20 * a11) * inv;
    r.Get(0, 1) = -(a01 * a22 - a21 * a02) * inv;
    r.Get(1, 1) = (a00 * a22 - a20 * a02) * inv;
    r.Get(2, 1) = -(a00 * a21 - a20 * a01) * inv;
    r.Get(0, 2) = (a01 * a12 - a11 * a02) * inv;
    r.Get(1, 2) = -(a00 * a12 - a10 * a02) * inv;
    r.Get(2, 2) = (a00 * a11 - a10 * a01) * inv;

    const float tx = in.Get(0, 3), ty = in.Get(1, 3), tz = in.Get(2, 3);
    // The inverse translation is minus the inverse 3x3 times the old translation, so the nine
    // elements above must be finished first.
    for (int row = 0; row < 3; ++row)
        r.Get(row, 3) = -(r.Get(row, 0) * tx + r.Get(row, 1) * ty + r.Get(row, 2) * tz);
    r.m_Data[15] = 1.0f;
    out = r;
    return true;
}

bool MatricesApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        // As in IsIdentity, NaN fails the test; so do two equal infinities, whose difference is
        // NaN.
        if (!(tolerance >= std::fabs(a.m_Data[i] - b.m_Data[i])))
            return false;
    }
    return true;
}

int ClassifyMatrixScale(const Matrix4x4f& m, float tolerance)
{
    float lengths[3];
    for (int column = 0; column < 3; ++column)
    {
        const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
        lengths[column] = std::sqrt(x * x + y * y + z * z);
    }
    const double minLength = std::fmin(lengths[0], std::fmin(lengths[1], lengths[2]));
    const double maxLength = std::fmax(lengths[0], std::fmax(lengths[1], lengths[2]));
    const double tol = tolerance;
    // Unit is tested first because such a matrix would usually pass the ratio test too. Column
    // lengths 2, 2, 2 are uniform, and 1, 1, 2 are not.
    if (minLength >= 1.0 - tol && maxLength <= 1.0 + tol)
        return kMatrixScaleUnit;
    // The zero check guards the division, so a matrix with a collapsed axis, even an all-zero one,
    // counts as non-uniform.
    if (minLength != 0.0 && maxLength / minLength < 1.0 + tol)
        return kMatrixScaleUniform;
    return kMatrixScaleNonUniform;
}

void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = m.MultiplyVector3(in[i]);
}

// Loads and stores go through memcpy: a vertex stream is raw bytes, and the
// compiler turns these into plain moves.
void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, std::size_t inStride,
                                void* out, std::size_t outStride, std::size_t count)
{
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    // Strides are in bytes and each step writes one Vector3f, so other data between output
    // elements is left alone.
    for (std::size_t i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f v;
        std::memcpy(&v, src, sizeof(v));
        v = m.MultiplyVector3(v);
        std::memcpy(dst, &v, sizeof(v));
    }
}

void TransformPointsStrided(const Matrix4x4f& m, const void* in, std::size_t inStride, void* out,
                            std::size_t outStride, std::size_t count)
{
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    for (std::size_t i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        // The local copy lets a stream be transformed in place when both strides are equal, and
        // neither stream has to be aligned for floats.
        Vector3f p;
        std::memcpy(&p, src, sizeof(p));
        p = m.MultiplyPoint3(p);
        std::memcpy(dst, &p, sizeof(p));
    }
}
