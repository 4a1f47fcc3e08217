// The math library's hot paths, each beside a plain scalar loop doing the
// same arithmetic in the same run: batch point transforms, 4x4 products and
// inverses, quaternion slerp, box transforms and frustum culling of boxes
// and spheres.
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Base/Math/Geometry/PlaneCulling.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Inputs are built before the timed loop from generators with fixed seeds, so a library call and
// its hand-written counterpart work on identical data within a run. Timed bodies hand their
// results to DoNotOptimize, without which the compiler could delete the work as unused. Benchmarks
// over arrays report items as iterations times kBatch, which gives rates per element, while matrix
// products and inverses time one operation per iteration and report no item count. The culling
// benchmarks share one set of six planes from FrustumPlanes, and their spheres are derived from
// the same boxes.
constexpr int kBatch = 1024;

// Equal seeds give equal matrices, which is how paired benchmarks get the same operands. The order
// in which function arguments are evaluated is unspecified in C++, so the values drawn from one
// seed can differ between compilers; compare timings within one build.
Matrix4x4f SampleMatrix(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    Matrix4x4f m;
    // The three scales multiply to 1.5, which keeps the upper 3x3 well away from singular. The
    // small bottom-row term added next moves the determinant by less than 0.1, so the inverse
    // benchmarks get an invertible matrix.
    m.SetTRS(Vector3f(value(random), value(random), value(random)),
             QuaternionFromEuler(Vector3f(value(random), value(random), value(random))),
             Vector3f(1.5f, 0.5f, 2.0f));
    m.Get(3, 0) = 0.01f * value(random); // keep the general inverse honest
    return m;
}

std::vector<Vector3f> SamplePoints()
{
    // A fresh generator with a constant seed on each call means that both point benchmarks
    // transform the same list.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::vector<Vector3f> points(kBatch);
    for (Vector3f& p : points)
        p = Vector3f(value(random), value(random), value(random));
    return points;
}

std::vector<AABB> SampleBoxes()
{
    std::mt19937 random(2);
    // Centres spread evenly around the origin, where the culling camera sits, so the cull tests
    // meet both visible and rejected boxes.
    std::uniform_real_distribution<float> value(-30.0f, 30.0f);
    std::vector<AABB> boxes(kBatch);
    // fabs keeps the random half-size from going negative: a draw of -25 becomes 2.5, and the
    // range is 0 to 3.
    for (AABB& box : boxes)
        box = AABB(Vector3f(value(random), value(random), value(random)),
                   Vector3f(std::fabs(value(random)) * 0.1f, 1.0f, 2.0f));
    return boxes;
}

// --- Batch point transforms ---------------------------------------------------

void BM_TransformPointsStrided(benchmark::State& state)
{
    const Matrix4x4f m = SampleMatrix(3);
    const std::vector<Vector3f> in = SamplePoints();
    std::vector<Vector3f> out(kBatch);
    for (auto _ : state)
    {
        // Both strides equal the size of one element because the vectors are tightly packed.
        TransformPointsStrided(m, in.data(), sizeof(Vector3f), out.data(), sizeof(Vector3f),
                               kBatch);
        // Passing the pointer lets the buffer escape, and ClobberMemory then makes the compiler
        // assume that its contents are read. Without the pair, the stores into out could be
        // removed.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TransformPointsStrided);

void BM_TransformPointsScalarLoop(benchmark::State& state)
{
    const Matrix4x4f m = SampleMatrix(3);
    const std::vector<Vector3f> in = SamplePoints();
    std::vector<Vector3f> out(kBatch);
    // Elements are stored by column, so a row is read in steps of four: x uses 0, 4, 8 and the
    // translation at 12. The bottom row (3, 7, 11, 15) is not read, so there is no divide by w and
    // the extra term SampleMatrix puts there has no effect on this loop.
    const float* e = m.m_Data;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            const Vector3f& p = in[i];
            out[i].x = e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12];
            out[i].y = e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13];
            out[i].z = e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TransformPointsScalarLoop);

// --- 4x4 product ------------------------------------------------------------

void BM_MatrixMultiplyFused(benchmark::State& state)
{
    const Matrix4x4f a = SampleMatrix(4);
    const Matrix4x4f b = SampleMatrix(5);
    for (auto _ : state)
    {
        // The product is formed in place, so r must be reset from a in each iteration, or the
        // values would compound from pass to pass. The copy is therefore part of the measured
        // time. The first DoNotOptimize makes r opaque, so the product can't be computed once and
        // reused.
        Matrix4x4f r = a;
        benchmark::DoNotOptimize(r);
        r *= b;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_MatrixMultiplyFused);

void BM_MatrixMultiplyScalarLoop(benchmark::State& state)
{
    const Matrix4x4f a = SampleMatrix(4);
    const Matrix4x4f b = SampleMatrix(5);
    for (auto _ : state)
    {
        Matrix4x4f r;
        benchmark::DoNotOptimize(r);
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
            {
                float sum = 0.0f;
                // Row of a times column of b, with b as the right-hand factor as in r *= b. The
                // result goes into a separate matrix, so no element is overwritten while it is
                // still needed.
                for (int k = 0; k < 4; ++k)
                    sum += a.Get(row, k) * b.Get(k, column);
                r.Get(row, column) = sum;
            }
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_MatrixMultiplyScalarLoop);

// --- Inverses ------------------------------------------------------------------

// Full and affine inverse: the same loop over either function.
template <bool (*Invert)(const Matrix4x4f&, Matrix4x4f&)> void BM_Invert(benchmark::State& state)
{
    // Left non-const on purpose of the loop below: DoNotOptimize on a modifiable object makes the
    // compiler assume that it has changed, so the inverse has to be computed anew in each
    // iteration.
    Matrix4x4f m = SampleMatrix(6);
    Matrix4x4f out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(Invert(m, out));
        benchmark::DoNotOptimize(out);
    }
}
// Name replaces the spelled-out template instance in the report, so benchmark filters match the
// plain name given here.
BENCHMARK_TEMPLATE(BM_Invert, InvertMatrix4x4Full)->Name("BM_InvertMatrix4x4Full");
BENCHMARK_TEMPLATE(BM_Invert, InvertMatrix3x4)->Name("BM_InvertMatrix3x4");

// The textbook adjugate: every cofactor as a 3x3 determinant, divided by the determinant.
void BM_InvertCofactorScalarLoop(benchmark::State& state)
{
    Matrix4x4f m = SampleMatrix(6);
    Matrix4x4f out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(m);
        float cofactors[16];
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                // r and c list the rows and columns that remain once the current ones are struck
                // out: row 1 leaves r = {0, 2, 3}.
                int r[3], c[3];
                for (int i = 0, n = 0; i < 4; ++i)
                    if (i != row)
                        r[n++] = i;
                for (int i = 0, n = 0; i < 4; ++i)
                    if (i != column)
                        c[n++] = i;
                // The 3x3 determinant, expanded along its first remaining row.
                const float minor = m.Get(r[0], c[0]) * (m.Get(r[1], c[1]) * m.Get(r[2], c[2]) -
                                                         m.Get(r[1], c[2]) * m.Get(r[2], c[1])) -
                                    m.Get(r[0], c[1]) * (m.Get(r[1], c[0]) * m.Get(r[2], c[2]) -
                                                         m.Get(r[1], c[2]) * m.Get(r[2], c[0])) +
                                    m.Get(r[0], c[2]) * (m.Get(r[1], c[0]) * m.Get(r[2], c[1]) -
                                                         m.Get(r[1], c[1]) * m.Get(r[2], c[0]));
                // Signs alternate like a chessboard: row 0, column 1 has an odd sum and is
                // negated, row 1, column 1 is not.
                cofactors[row * 4 + column] = ((row + column) % 2 == 0) ? minor : -minor;
            }
        // Expansion along row 0. The cofactors are stored row by row, so the first four entries
        // are the ones this row needs, and the determinant costs four more products instead of a
        // separate calculation.
        float det = 0.0f;
        for (int column = 0; column < 4; ++column)
            det += m.Get(0, column) * cofactors[column];
        // One division, then sixteen multiplications. This relies on a non-zero determinant, which
        // the sample matrix has.
        const float inverse = 1.0f / det;
        // The index is swapped because the adjugate is the transpose of the cofactor matrix:
        // out(0, 1) takes cofactors[4], the cofactor of row 1, column 0.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                out.Get(row, column) = cofactors[column * 4 + row] * inverse;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_InvertCofactorScalarLoop);

// --- Quaternion slerp ----------------------------------------------------------

std::vector<Quaternionf> SampleRotations()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    // One more than the batch, because element i is blended with element i + 1; the last pair is
    // 1023 and 1024.
    std::vector<Quaternionf> rotations(kBatch + 1);
    for (Quaternionf& q : rotations)
        q = QuaternionFromEuler(Vector3f(value(random), value(random), value(random)));
    return rotations;
}

void BM_QuaternionSlerp(benchmark::State& state)
{
    const std::vector<Quaternionf> q = SampleRotations();
    std::vector<Quaternionf> out(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            out[i] = Slerp(q[i], q[i + 1], 0.3f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QuaternionSlerp);

void BM_SlerpScalarLoop(benchmark::State& state)
{
    const std::vector<Quaternionf> q = SampleRotations();
    std::vector<Quaternionf> out(kBatch);
    const float t = 0.3f;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            // Reads the quaternion as four consecutive floats starting at x. This depends on the
            // members being adjacent and in the order the constructor takes them.
            const float* a = &q[i].x;
            const float* b = &q[i + 1].x;
            float c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
            // q and -q are the same rotation, so a negative dot product means that the other sign
            // of b is nearer. A dot of -0.8 gives sign -1 and c = 0.8, and the blend then follows
            // the shorter arc.
            const float sign = c < 0.0f ? -1.0f : 1.0f;
            c *= sign;
            float r[4];
            // Near c = 1 the sine of the angle goes to zero and the weights would approach 0 / 0,
            // and rounding can push c just above 1, where acos gives NaN. Such pairs take the
            // linear branch; 0.95 is an angle of about 18 degrees.
            if (c < 0.95f)
            {
                // With c = 0.5 the angle is 1.047, wa is about 0.773 and wb about 0.357. For unit
                // inputs these weights give a unit result, so this branch needs no renormalising.
                const float angle = std::acos(c);
                const float wa = std::sin((1.0f - t) * angle) / std::sin(angle);
                const float wb = sign * std::sin(t * angle) / std::sin(angle);
                for (int k = 0; k < 4; ++k)
                    r[k] = a[k] * wa + b[k] * wb;
            }
            else
            {
                // A straight blend cuts inside the unit sphere: at c = 0.95 and t = 0.3 the length
                // is about 0.989. Dividing by it restores a unit quaternion.
                float length = 0.0f;
                for (int k = 0; k < 4; ++k)
                {
                    r[k] = a[k] + (sign * b[k] - a[k]) * t;
                    length += r[k] * r[k];
                }
                length = std::sqrt(length);
                for (int k = 0; k < 4; ++k)
                    r[k] /= length;
            }
            out[i] = Quaternionf(r[0], r[1], r[2], r[3]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_SlerpScalarLoop);

// --- Box transforms ----------------------------------------------------------

// The library's box transforms (extents by the absolute matrix, or all eight
// corners): the same loop over either function.
template <AABB (*Transform)(const AABB&, const Matrix4x4f&)>
void BM_TransformBoxes(benchmark::State& state)
{
    const Matrix4x4f m = SampleMatrix(8);
    const std::vector<AABB> boxes = SampleBoxes();
    std::vector<AABB> out(kBatch);
    for (auto _ : state)
    {
        // The matrix is passed for each box, so whatever the function derives from it is part of
        // the time per box.
        for (int i = 0; i < kBatch; ++i)
            out[i] = Transform(boxes[i], m);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK_TEMPLATE(BM_TransformBoxes, TransformAABB)->Name("BM_TransformAABB");
BENCHMARK_TEMPLATE(BM_TransformBoxes, TransformAABBByCorners)->Name("BM_TransformAABBByCorners");

void BM_TransformAABBScalarLoop(benchmark::State& state)
{
    const Matrix4x4f m = SampleMatrix(8);
    const std::vector<AABB> boxes = SampleBoxes();
    std::vector<AABB> out(kBatch);
    // Taken once before timing, since the matrix is the same for the whole batch. The timed loop
    // therefore doesn't pay for nine fabs calls per box.
    float absolute[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            absolute[r * 3 + c] = std::fabs(m.Get(r, c));
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            const Vector3f& c = boxes[i].m_Center;
            const Vector3f& e = boxes[i].m_Extent;
            // The centre moves as a point, translation included; the extent is a size and uses the
            // 3x3 part alone.
            out[i].m_Center = m.MultiplyPoint3(c);
            // Each new half-size adds up what the three old ones contribute along that axis.
            // Absolute values stop opposite signs from cancelling: for extent (3, 1, 2), a row of
            // (0, -1, 0) gives 1, not -1.
            out[i].m_Extent = Vector3f(absolute[0] * e.x + absolute[1] * e.y + absolute[2] * e.z,
                                       absolute[3] * e.x + absolute[4] * e.y + absolute[5] * e.z,
                                       absolute[6] * e.x + absolute[7] * e.y + absolute[8] * e.z);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TransformAABBScalarLoop);

// --- Frustum culling ------------------------------------------------------------

void FrustumPlanes(Plane planes[6])
{
    Matrix4x4f projection;
    // No view matrix is applied, so the planes are in the camera's own space with the camera at
    // the origin.
    projection.SetPerspective(60.0f, 1.5f, 0.5f, 40.0f);
    // Rows of the clip matrix give the planes: w + x >= 0, w - x >= 0, ...
    auto row = [&projection](int r)
    {
        return Vector4f(projection.Get(r, 0), projection.Get(r, 1), projection.Get(r, 2),
                        projection.Get(r, 3));
    };
    const Vector4f w = row(3);
    // i / 2 picks the axis and i % 2 the side: 0 and 1 give w + x and w - x, 2 and 3 do the same
    // for y, 4 and 5 for z. The pair for z matches a clip depth running from -w to w. The normals
    // point inwards, so the inside of the frustum is the positive side of each plane.
    for (int i = 0; i < 6; ++i)
    {
        const Vector4f r = row(i / 2);
        const float s = (i % 2 == 0) ? 1.0f : -1.0f;
        const Vector3f n(w.x + s * r.x, w.y + s * r.y, w.z + s * r.z);
        // Normal and offset are divided by the same length, which leaves the plane where it is but
        // makes its distances true lengths. The sphere tests need that, because they compare a
        // distance with a radius; the box test would work at any scale.
        const float length = Magnitude(n);
        planes[i] = Plane(n / length, (w.w + s * r.w) / length);
    }
}

void BM_FrustumCullPrepared(benchmark::State& state)
{
    Plane planes[6];
    FrustumPlanes(planes);
    // Two groups hold the six planes. They are filled before the loop, so the rearranging isn't in
    // the reported time.
    PreparedPlaneGroup quads[2];
    TransposePlanes(planes, 6, quads);
    const std::vector<AABB> boxes = SampleBoxes();
    for (auto _ : state)
    {
        // Summing the results makes each test count towards a value that is consumed, so none can
        // be dropped.
        int visible = 0;
        for (const AABB& box : boxes)
            visible += BoxVersusPlaneQuads(box, quads, 6) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FrustumCullPrepared);

void BM_FrustumCullScalar(benchmark::State& state)
{
    Plane planes[6];
    FrustumPlanes(planes);
    const std::vector<AABB> boxes = SampleBoxes();
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : boxes)
            visible += IntersectAABBFrustum(box, planes) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FrustumCullScalar);

void BM_FrustumCullScalarLoop(benchmark::State& state)
{
    Plane planes[6];
    FrustumPlanes(planes);
    const std::vector<AABB> boxes = SampleBoxes();
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : boxes)
        {
            bool inside = true;
            // Stops at the first plane that rejects the box, so the cost depends on the order of
            // the planes and on how many boxes are outside.
            for (int p = 0; p < 6 && inside; ++p)
            {
                const Vector3f& n = planes[p].normal;
                // How far the box extends from its centre along the normal, that is, the distance
                // to its farthest corner in that direction.
                const float reach = std::fabs(n.x) * box.m_Extent.x +
                                    std::fabs(n.y) * box.m_Extent.y +
                                    std::fabs(n.z) * box.m_Extent.z;
                // The box fails when even that corner is behind the plane. A centre distance of -2
                // with a reach of 2.5 gives 0.5 and passes, -3 gives -0.5 and fails, and touching
                // counts as inside. A box near a frustum edge can pass all six planes and still be
                // outside.
                inside = n.x * box.m_Center.x + n.y * box.m_Center.y + n.z * box.m_Center.z +
                             planes[p].d + reach >=
                         0.0f;
            }
            visible += inside ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FrustumCullScalarLoop);

std::vector<Sphere> SampleSpheres()
{
    std::vector<Sphere> spheres;
    // The radius is the half-diagonal, so the sphere encloses its box: an extent of (2, 1, 2)
    // gives 3.
    for (const AABB& box : SampleBoxes())
        spheres.emplace_back(box.m_Center, Magnitude(box.m_Extent));
    return spheres;
}

void BM_SphereCullQuads(benchmark::State& state)
{
    Plane planes[6];
    FrustumPlanes(planes);
    PreparedPlaneGroup quads[2];
    TransposePlanes(planes, 6, quads);
    const std::vector<Sphere> spheres = SampleSpheres();
    for (auto _ : state)
    {
        int visible = 0;
        for (const Sphere& sphere : spheres)
            visible += SphereVersusPlaneQuads(sphere, quads, 6) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_SphereCullQuads);

void BM_SphereCullScalarLoop(benchmark::State& state)
{
    Plane planes[6];
    FrustumPlanes(planes);
    const std::vector<Sphere> spheres = SampleSpheres();
    for (auto _ : state)
    {
        int visible = 0;
        for (const Sphere& sphere : spheres)
        {
            bool inside = true;
            // A sphere is rejected when its centre lies more than one radius behind a plane; at
            // exactly one radius it still counts as visible. Written as a negated less-than, the
            // test also keeps a sphere whose distance is NaN.
            for (int p = 0; p < 6 && inside; ++p)
                inside = !(planes[p].GetDistanceToPoint(sphere.center) < -sphere.radius);
            visible += inside ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_SphereCullScalarLoop);
} // namespace

BENCHMARK_MAIN();
