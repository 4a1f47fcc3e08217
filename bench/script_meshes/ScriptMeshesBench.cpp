// Meshes and static batching from script code, each beside its baseline in
// the same run:
//   - Mesh.vertices read and written for 65,000 vertices by script code,
//     beside memcpy of the same 780,000 bytes;
//   - StaticBatchingUtility.Combine of 1,000 cube objects (sorting, skip
//     checks, records, the engine's merge and every renderer re-pointed),
//     beside the engine's two combine functions called directly on the same
//     records.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Camera/StaticBatching/StaticBatchingUtility.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/StaticBatchingUtility.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Times two jobs: moving a mesh's vertex array across the script boundary, and merging a grid of
// cubes into one mesh. StartMeshBench brings up the runtime and a device once; the Prepare
// functions then build their data on first use and keep it in statics for the benchmarks that
// follow. The vertex runs leave the mesh with the same contents, while the combine runs change the
// scene or make a mesh. They undo that with the timer paused, so each iteration starts from the
// same state.
constexpr std::int32_t kMeshVertexCount = 65000;
constexpr int kCubeCount = 1000;

using ScriptVertices = ScriptArray<OrvixEngine::Vector3>;

// Runs its set-up once and remembers the outcome. main calls it first, so the later calls from the
// Prepare functions just read the stored result.
bool StartMeshBench()
{
    static const bool s_Started = []
    {
        if (!StartScriptingManagerForBench("OrvixEngine.dll"))
            return false;
        // Made on the heap so that it outlives this lambda, since the device stays registered
        // afterwards.
        auto* device = new MemoryBufferGfxDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        RegisterScriptBindings();
        return true;
    }();
    return s_Started;
}

// Managed references kept in static storage, which the collector scans.
OrvixEngine::Mesh* s_ScriptMesh = nullptr;
// Fills the mesh the first time and is then the source of every timed write.
ScriptVertices* s_Positions = nullptr;

bool PrepareVertexBench()
{
    if (!StartMeshBench())
        return false;
    if (s_ScriptMesh == nullptr)
    {
        // Stored in the static before the mesh is allocated, so a collection during that
        // allocation still finds the array.
        s_Positions = ScriptArrayNew<OrvixEngine::Vector3>(kMeshVertexCount);
        // Lays the points out in rows of 100: vertex 250 becomes (50, 2, 0.5). The index stays
        // below the array length, as the unchecked access requires.
        for (std::int32_t i = 0; i < kMeshVertexCount; ++i)
            s_Positions->AtUnchecked(i) = OrvixEngine::Vector3{float(i % 100), float(i / 100), 0.5f};
        s_ScriptMesh = ScriptNew<OrvixEngine::Mesh>();
        s_ScriptMesh->set_vertices(s_Positions);
    }
    return true;
}

// 12 is the size of one position, three floats of four bytes, so a pass counts 65,000 * 12 =
// 780,000 bytes. The memcpy baseline uses the same figure, which lets the rates be compared.
void SetVertexBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMeshVertexCount * 12);
}

void BM_ScriptMeshVerticesRead(benchmark::State& state)
{
    if (!PrepareVertexBench())
    {
        state.SkipWithError("script runtime did not start");
        return;
    }
    for (auto _ : state)
    {
        ScriptVertices* vertices = s_ScriptMesh->get_vertices();
        // Using the last element keeps the fetched array from being discarded as unused. The
        // index, 64,999, is valid because the mesh was given exactly kMeshVertexCount vertices.
        benchmark::DoNotOptimize(vertices->AtUnchecked(kMeshVertexCount - 1));
    }
    SetVertexBytes(state);
}
BENCHMARK(BM_ScriptMeshVerticesRead)->Unit(benchmark::kMicrosecond);

void BM_ScriptMeshVerticesWrite(benchmark::State& state)
{
    if (!PrepareVertexBench())
    {
        state.SkipWithError("script runtime did not start");
        return;
    }
    for (auto _ : state)
    {
        // The same array goes in each time, so the vertex count does not change between
        // iterations.
        s_ScriptMesh->set_vertices(s_Positions);
        benchmark::ClobberMemory();
    }
    SetVertexBytes(state);
}
BENCHMARK(BM_ScriptMeshVerticesWrite)->Unit(benchmark::kMicrosecond);

void BM_MemcpyVertexBytes(benchmark::State& state)
{
    // 195,000 floats, the same 780,000 bytes as the script array. Plain vectors are used, so this
    // baseline needs no script runtime.
    std::vector<float> source(std::size_t(kMeshVertexCount) * 3, 0.5f);
    std::vector<float> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(float));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    SetVertexBytes(state);
}
BENCHMARK(BM_MemcpyVertexBytes)->Unit(benchmark::kMicrosecond);

// 1,000 cubes (24 vertices, 12 triangles) in a grid, each with one empty
// material slot, as a scene's static props.
struct CubeScene
{
    Mesh* cube = nullptr;
    std::vector<Orvix::GameObject*> objects;
};
CubeScene* s_Cubes = nullptr;
// Parallel to the scene's objects: entry i wraps objects[i]. As a static it keeps the wrappers
// reachable for the collector.
ScriptArray<OrvixEngine::GameObject*>* s_CubeWrappers = nullptr;

// Builds the cube face by face with four vertices of its own per face, so corners are not shared
// and each face keeps a flat normal. Six faces give 24 vertices and 36 indices.
Mesh* NewCubeMesh()
{
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    // The filters and the combine records refer to the mesh by instance ID, so it needs one before
    // it is used.
    mesh->AllocateInstanceID();
    mesh->Reset();
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<std::int32_t> triangles;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int face = 0; face < 6; ++face)
    {
        // Faces come in pairs per axis, the even one on the positive side: face 3 takes axis 1
        // with a minus sign, giving (0, -0.5, 0). The next two lines pick the other two axes, here
        // z and x.
        const Vector3f n = axes[face / 2] * (face % 2 == 0 ? 0.5f : -0.5f);
        const Vector3f u = axes[(face / 2 + 1) % 3] * 0.5f;
        const Vector3f v = axes[(face / 2 + 2) % 3] * 0.5f;
        // Taken before this face's corners are added, so it is the index of its first vertex: 12
        // for face 3.
        const std::int32_t base = static_cast<std::int32_t>(positions.size());
        for (const Vector3f& corner : {n - u - v, n + u - v, n + u + v, n - u + v})
        {
            positions.push_back(corner);
            // n is half a unit long because it also serves as the face centre; doubling it gives a
            // unit normal.
            normals.push_back(n * 2.0f);
        }
        // Two triangles sharing the diagonal from corner 0 to corner 2. For face 3 the indices are
        // 12, 13, 14 and 12, 14, 15.
        for (std::int32_t index : {0, 1, 2, 0, 2, 3})
            triangles.push_back(base + index);
    }
    mesh->SetVertices(positions.data(), static_cast<std::uint32_t>(positions.size()));
    mesh->SetNormals(normals.data(), static_cast<std::uint32_t>(normals.size()));
    mesh->SetTriangles(triangles.data(), static_cast<std::uint32_t>(triangles.size()), 0, kPrimitiveTriangles);
    return mesh;
}

bool PrepareCubes()
{
    if (!StartMeshBench())
        return false;
    if (s_Cubes != nullptr)
        return true;
    s_Cubes = new CubeScene();
    s_Cubes->cube = NewCubeMesh();
    // Held by the static before the loop fills it, so wrappers made early survive a collection
    // caused by later ones.
    s_CubeWrappers = ScriptArrayNew<OrvixEngine::GameObject*>(kCubeCount);
    for (int i = 0; i < kCubeCount; ++i)
    {
        // The component lookups below use their results unchecked, so the filter and renderer must
        // stay in this list.
        Orvix::GameObject* go = CreateGameObjectWithComponents("Cube", {"Transform", "MeshFilter", "MeshRenderer"});
        if (go == nullptr)
            return false;
        // Rows of 32, two units apart: cube 33 stands at (2, 0, 2) and cube 999 at (14, 0, 62).
        // Unit cubes therefore never touch.
        go->GetTransform()->SetPosition(Vector3f(float(i % 32) * 2.0f, 0.0f, float(i / 32) * 2.0f));
        static_cast<MeshFilter*>(go->QueryComponentExactClassID(MeshFilter::kClassID))
            ->SetSharedMesh(s_Cubes->cube->GetInstanceID());
        static_cast<MeshRenderer*>(go->QueryComponentExactClassID(MeshRenderer::kClassID))->SetMaterialCount(1);
        s_Cubes->objects.push_back(go);
        s_CubeWrappers->AtUnchecked(i) =
            reinterpret_cast<OrvixEngine::GameObject*>(GetOrCreateManagedWrapper(go));
    }
    return true;
}

// Back to unbatched: each filter on the cube again (which drops the renderer's
// subset table), and the combined mesh destroyed.
void UnbatchCubes()
{
    // A single pointer, so this relies on all batched cubes sharing one combined mesh.
    Mesh* combined = nullptr;
    for (Orvix::GameObject* go : s_Cubes->objects)
    {
        auto* filter = static_cast<MeshFilter*>(go->QueryComponentExactClassID(MeshFilter::kClassID));
        Mesh* current = filter->GetSharedMesh();
        // A filter still on the cube was not batched. Skipping it keeps the shared cube mesh from
        // being taken for the combined one and destroyed.
        if (current != s_Cubes->cube)
            combined = current;
        filter->SetSharedMesh(s_Cubes->cube->GetInstanceID());
        static_cast<MeshRenderer*>(go->QueryComponentExactClassID(MeshRenderer::kClassID))->ClearSubsetIndices();
    }
    // Done after the loop, when no cube's filter points at the combined mesh any more. It stays
    // null if nothing was batched.
    if (combined != nullptr)
        DestroyObjectNow(combined);
}

void SetCubeItems(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCubeCount);
}

void BM_ScriptStaticBatchingCombine(benchmark::State& state)
{
    if (!PrepareCubes())
    {
        state.SkipWithError("cube scene could not be made");
        return;
    }
    for (auto _ : state)
    {
        OrvixEngine::StaticBatchingUtility::Combine(s_CubeWrappers, nullptr);
        // The undo must happen between rounds, or the next Combine would meet cubes that are
        // already batched; pausing keeps it out of the time.
        state.PauseTiming();
        UnbatchCubes();
        state.ResumeTiming();
    }
    SetCubeItems(state);
}
BENCHMARK(BM_ScriptStaticBatchingCombine)->Unit(benchmark::kMillisecond);

// The records the combiner hands over for the cubes, built once.
void BM_NativeCombineSameRecords(benchmark::State& state)
{
    if (!PrepareCubes())
    {
        state.SkipWithError("cube scene could not be made");
        return;
    }
    std::vector<MeshInstance> meshes(kCubeCount);
    std::vector<SubMeshInstance> subMeshes(kCubeCount);
    // Each cube's vertices follow those of the cubes before it, so its offset is i times this
    // count: with 24 vertices, cube 2 starts at 48 and cube 999 at 23,976.
    const std::int32_t vertices = static_cast<std::int32_t>(s_Cubes->cube->GetVertexCount());
    for (int i = 0; i < kCubeCount; ++i)
    {
        Orvix::GameObject* go = s_Cubes->objects[std::size_t(i)];
        const Matrix4x4f matrix = go->GetTransform()->GetLocalToWorldMatrix();
        meshes[std::size_t(i)] = MeshInstance{s_Cubes->cube->GetInstanceID(), 0, 0, matrix,
                                              Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)};
        subMeshes[std::size_t(i)] = SubMeshInstance{s_Cubes->cube->GetInstanceID(), i * vertices, 0, 0, matrix};
    }
    for (auto _ : state)
    {
        // Vertices come first because this call makes the mesh that the index step then fills in.
        Mesh* combined = InternalCombineVertices(meshes.data(), meshes.size(), "Combined Mesh");
        InternalCombineIndices(subMeshes.data(), subMeshes.size(), *combined);
        benchmark::DoNotOptimize(combined);
        state.PauseTiming();
        // Each round makes a new mesh, so it is destroyed here, untimed, to keep them from piling
        // up.
        DestroyObjectNow(combined);
        state.ResumeTiming();
    }
    SetCubeItems(state);
}
BENCHMARK(BM_NativeCombineSameRecords)->Unit(benchmark::kMillisecond);
} // namespace

// Starts the runtime before looking at the arguments, so a failed start ends the program with 1
// instead of a run of skipped benchmarks.
int main(int argc, char** argv)
{
    if (!StartMeshBench())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
