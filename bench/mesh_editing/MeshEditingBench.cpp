// Editing a 10,000-vertex mesh one array at a time, each operation beside a
// plain std::vector loop over the same data in the same run: setting
// positions and indices beside copying them, reading triangles beside
// widening the indices, and the transformed copy beside a transform loop.
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "tests/Support/CountingGfxDevice.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Mesh benchmarks build a complete mesh through the public setters, then repeat one operation on
// it. Because the mesh already holds arrays of the same size, the loops time replacing or reading
// data rather than the first fill. The vector counterparts draw on the same Positions, Triangles
// and Placement helpers, and both sides of a pair report the same item count, so their rates can
// be compared. Each mesh comes from NewMesh, which starts the engine if needed, and goes back
// through DeleteMesh.
constexpr std::uint32_t kVertexCount = 10000;
// One triangle for each run of three neighbouring vertices: 9998 triangles, 29,994 indices.
constexpr std::uint32_t kIndexCount = 3 * (kVertexCount - 2);

void StartOnce()
{
    // Runs on the first call and is skipped later, so each NewMesh can call this freely.
    static const bool s_Started = [] {
        StartEngineBaseForTests();
        auto* device = new CountingDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        return true;
    }();
    // Uses the flag, which otherwise has no reader.
    benchmark::DoNotOptimize(s_Started);
}

std::vector<Vector3f> Positions()
{
    std::vector<Vector3f> positions(kVertexCount);
    // A flat grid, 100 points wide: the integer division makes vertex 4321 land at (21, 43, 0.5).
    for (std::uint32_t v = 0; v < kVertexCount; ++v)
        positions[v] = Vector3f(float(v % 100), float(v / 100), 0.5f);
    return positions;
}

std::vector<std::int32_t> Triangles()
{
    std::vector<std::int32_t> indices(kIndexCount);
    // Triangle t uses vertices t, t + 1 and t + 2. The last one, 9997, ends at vertex 9999, so no
    // index passes the end of the vertex arrays or the 16-bit range.
    for (std::uint32_t t = 0; t < kVertexCount - 2; ++t)
        for (std::uint32_t k = 0; k < 3; ++k)
            indices[3 * t + k] = std::int32_t(t + k);
    return indices;
}

Matrix4x4f Placement()
{
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    // Column 3 holds the translation, so the matrix doubles a point and then shifts x by 5: (1, 2,
    // 0.5) becomes (7, 4, 1).
    matrix.Get(0, 3) = 5.0f;
    return matrix;
}

// Positions, normals, tangents and uvs with one triangle list over them.
Mesh* NewMesh()
{
    // Has to precede the object creation below, which needs the engine running.
    StartOnce();
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    const std::vector<Vector3f> positions = Positions();
    const std::vector<Vector3f> normals(kVertexCount, Vector3f(0.0f, 1.0f, 0.0f));
    const std::vector<Vector4f> tangents(kVertexCount, Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    // Two floats per vertex, matching the dimension of 2 passed to SetUV.
    const std::vector<float> uvs(2 * kVertexCount, 0.5f);
    mesh->SetVertices(positions.data(), kVertexCount);
    mesh->SetNormals(normals.data(), kVertexCount);
    mesh->SetTangents(tangents.data(), kVertexCount);
    mesh->SetUV(0, uvs.data(), 2, kVertexCount);
    const std::vector<std::int32_t> triangles = Triangles();
    // Set last, once the vertices that the indices refer to are in place.
    mesh->SetTriangles(triangles.data(), kIndexCount, 0, kPrimitiveTriangles);
    return mesh;
}

void DeleteMesh(Mesh* mesh)
{
    // Called before the memory is released, since it works on the live object.
    mesh->PrepareForDelete();
    DeleteObjectMemory(mesh);
}
} // namespace

static void BM_SetVertices(benchmark::State& state)
{
    Mesh* mesh = NewMesh();
    const std::vector<Vector3f> positions = Positions();
    // Sets the same positions that the mesh already has, so its vertex count stays constant from
    // pass to pass.
    for (auto _ : state)
        mesh->SetVertices(positions.data(), kVertexCount);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kVertexCount);
    DeleteMesh(mesh);
}
BENCHMARK(BM_SetVertices);

static void BM_SetVertices_VectorCopy(benchmark::State& state)
{
    const std::vector<Vector3f> positions = Positions();
    // Sized up front, so assign reuses the storage and the loop measures copying without
    // allocation.
    std::vector<Vector3f> target(kVertexCount);
    for (auto _ : state)
    {
        target.assign(positions.begin(), positions.end());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kVertexCount);
}
BENCHMARK(BM_SetVertices_VectorCopy);

static void BM_SetIndices(benchmark::State& state)
{
    Mesh* mesh = NewMesh();
    const std::vector<std::int32_t> triangles = Triangles();
    for (auto _ : state)
        mesh->SetTriangles(triangles.data(), kIndexCount, 0, kPrimitiveTriangles);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kIndexCount);
    DeleteMesh(mesh);
}
BENCHMARK(BM_SetIndices);

// Narrowing int32 indices into a uint16 vector, without checks.
static void BM_SetIndices_VectorCopy(benchmark::State& state)
{
    const std::vector<std::int32_t> triangles = Triangles();
    std::vector<std::uint16_t> target(kIndexCount);
    for (auto _ : state)
    {
        // The cast loses nothing here because the largest index is 9999. SetTriangles takes the
        // same 32-bit input.
        for (std::uint32_t i = 0; i < kIndexCount; ++i)
            target[i] = static_cast<std::uint16_t>(triangles[i]);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kIndexCount);
}
BENCHMARK(BM_SetIndices_VectorCopy);

static void BM_GetTriangles(benchmark::State& state)
{
    Mesh* mesh = NewMesh();
    // Declared outside the loop, so the passes share one output array.
    dynamic_array<std::int32_t> out(kMemTempAlloc);
    for (auto _ : state)
    {
        mesh->GetTriangles(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kIndexCount);
    DeleteMesh(mesh);
}
BENCHMARK(BM_GetTriangles);

// Widening uint16 indices into an int32 vector.
static void BM_GetTriangles_VectorCopy(benchmark::State& state)
{
    const std::vector<std::int32_t> triangles = Triangles();
    // The range constructor narrows each index, giving the 16-bit source that the loop widens
    // again.
    const std::vector<std::uint16_t> source(triangles.begin(), triangles.end());
    // Starts empty: the first pass allocates, and later ones reuse the capacity.
    std::vector<std::int32_t> out;
    for (auto _ : state)
    {
        out.assign(source.begin(), source.end());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kIndexCount);
}
BENCHMARK(BM_GetTriangles_VectorCopy);

static void BM_CopyTransformed(benchmark::State& state)
{
    Mesh* source = NewMesh();
    // A full mesh rather than an empty one, so the copy goes into a destination that already holds
    // data of the same size.
    Mesh* destination = NewMesh();
    const Matrix4x4f matrix = Placement();
    for (auto _ : state)
        Mesh::CopyTransformed(*destination, *source, matrix);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kVertexCount);
    DeleteMesh(destination);
    DeleteMesh(source);
}
BENCHMARK(BM_CopyTransformed);

// Positions through the matrix and normals through its upper 3x3, each
// renormalised, into vectors: the arithmetic without the layout.
static void BM_CopyTransformed_VectorLoop(benchmark::State& state)
{
    const std::vector<Vector3f> positions = Positions();
    const std::vector<Vector3f> normals(kVertexCount, Vector3f(0.0f, 1.0f, 0.0f));
    std::vector<Vector3f> outPositions(kVertexCount);
    std::vector<Vector3f> outNormals(kVertexCount);
    const Matrix4x4f matrix = Placement();
    for (auto _ : state)
    {
        for (std::uint32_t v = 0; v < kVertexCount; ++v)
        {
            outPositions[v] = matrix.MultiplyPoint3(positions[v]);
            // Translation must not affect a direction, hence the vector form. The matrix scales
            // evenly, so normals keep their direction and need no inverse transpose, but their
            // length doubles: (0, 1, 0) becomes (0, 2, 0), and the division brings it back to 1.
            const Vector3f n = matrix.MultiplyVector3(normals[v]);
            outNormals[v] = n / Magnitude(n);
        }
        benchmark::DoNotOptimize(outPositions.data());
        benchmark::DoNotOptimize(outNormals.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kVertexCount);
}
BENCHMARK(BM_CopyTransformed_VectorLoop);

BENCHMARK_MAIN();
