// BuildLineStrip over 100,000 points of a winding line beside a plain loop
// that only takes the same points through the same view matrix: the
// difference is what widening, colour mixing and the box cost per point.
// The trail's five-colour table is measured too.
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/LineRenderer/LineStrip.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Times a strip build and a bare transform over the same generated points. RunBuild fills one
// LineParameters and calls BuildLineStrip on it repeatedly; the two benchmarks that use it differ
// just in whether a colour table is passed. Points, matrix and vertex arrays are prepared outside
// the timed loops.
constexpr int kPoints = 100000;

Matrix4x4f SampleViewMatrix()
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.0f, -2.0f, 30.0f), Quaternionf(0.2f, 0.4f, 0.1f, 0.88f), Vector3f(1.0f, 1.0f, -1.0f));
    return m;
}

std::vector<Vector3f> SamplePoints()
{
    std::vector<Vector3f> points(kPoints);
    for (int i = 0; i < kPoints; ++i)
    {
        const float f = float(i) * 0.01f;
        // A helix of radius 5 about the Y axis, rising 0.1 per radian: point 100 has f = 1 and
        // lies near (4.21, 0.1, 2.70).
        points[std::size_t(i)] = Vector3f(std::sin(f) * 5.0f, f * 0.1f, std::cos(f) * 5.0f);
    }
    return points;
}

void RunBuild(benchmark::State& state, const ColorRGBA32* table)
{
    const std::vector<Vector3f> points = SamplePoints();
    // Two vertices for each point, one for either side of the strip.
    std::vector<StripVertex> vertices(std::size_t(2 * kPoints));
    const ColorRGBA32 colors[kStripColorTableSize] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                                      ColorRGBA32(0, 0, 255, 255), ColorRGBA32(9, 9, 9, 9),
                                                      ColorRGBA32(255, 255, 255, 0)};
    LineParameters params;
    params.cameraMatrix = SampleViewMatrix();
    params.startWidth = 1.0f;
    params.endWidth = 0.1f;
    params.m_StartColor = ColorRGBA32(255, 0, 0, 255);
    params.m_EndColor = ColorRGBA32(0, 0, 255, 128);
    // The argument only says whether to use a table; the colours come from the local array, and
    // what table points at is not read.
    params.colorTable = table != nullptr ? colors : nullptr;
    params.outVertices = vertices.data();
    for (auto _ : state)
    {
        // A fresh box for each build, so its address has to be set again inside the loop.
        MinMaxBox box;
        params.outBox = &box;
        BuildLineStrip(params, points.data(), kPoints);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(box);
        // Makes the compiler treat the vertex writes as seen, so they cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_BuildLineStripTwoColours(benchmark::State& state)
{
    RunBuild(state, nullptr);
}
BENCHMARK(BM_BuildLineStripTwoColours)->Unit(benchmark::kMicrosecond);

void BM_BuildLineStripColourTable(benchmark::State& state)
{
    // Only its non-null address matters to RunBuild.
    const ColorRGBA32 marker;
    RunBuild(state, &marker);
}
BENCHMARK(BM_BuildLineStripColourTable)->Unit(benchmark::kMicrosecond);

// Baseline: the view transform alone, into the same vertex array.
void BM_PlainViewTransformLoop(benchmark::State& state)
{
    const std::vector<Vector3f> points = SamplePoints();
    std::vector<StripVertex> vertices(std::size_t(2 * kPoints));
    const Matrix4x4f view = SampleViewMatrix();
    for (auto _ : state)
    {
        // Writes every second vertex, point 3 to vertex 6, and leaves the odd ones untouched.
        for (int i = 0; i < kPoints; ++i)
            vertices[std::size_t(2 * i)].position = view.MultiplyPoint3(points[std::size_t(i)]);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainViewTransformLoop)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
