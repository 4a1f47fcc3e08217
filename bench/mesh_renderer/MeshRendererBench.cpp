// The mesh renderer's per-frame work on 1,000 renderers, each beside its
// plain baseline in the same run:
//   - world bounds after a transform change of each renderer (matrix, local
//     bounds from the cached mesh, TransformAABB) beside TransformAABB of the
//     same boxes and matrices in a plain loop;
//   - MeshRenderer::Render of each renderer on the recording device (the
//     renderer's kept draw record checked, then DrawMeshRaw) beside the same
//     DrawMeshRaw calls made directly with buffers resolved once.
#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "bench/Support/IndexBufferBenchDevice.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// All four benchmarks draw on one lazily built scene, so the first call to GetWorld pays for
// engine start-up and object creation before its timed loop begins. The two bounds benchmarks use
// the scene's renderers and transforms as parallel arrays, and the two drawing benchmarks share
// the cube mesh and the channel binding from PositionChannels. The scene keeps its state between
// benchmarks: positions written by the first stay in place for those that run later.
constexpr int kRendererCount = 1000;

// A cube's eight corners as two sub-meshes of six triangles each.
Mesh& MakeCubeMesh()
{
    Mesh& mesh = *static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    mesh.Reset();
    Vector3f corners[8];
    // The indices below rely on the corner order this call gives: 0 to 3 form one face and 4 to 7
    // the opposite one.
    GetBoxCorners(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f), corners);
    mesh.SetVertices(corners, 8);
    // Each row holds three cube faces of two triangles, 3 * 6 = 18 indices. The first row starts
    // with 0 2 1 and 1 2 3, which split the face 0-1-2-3.
    const std::int32_t faces[2][18] = {
        {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4},
        {2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5},
    };
    // Sub-mesh 1 has to exist before SetTriangles fills it.
    mesh.SetSubMeshCount(2, false);
    mesh.SetTriangles(faces[0], 18, 0, kPrimitiveTriangles);
    mesh.SetTriangles(faces[1], 18, 1, kPrimitiveTriangles);
    // Runs after the vertices are in place; the plain-loop baseline later reads this local box
    // through GetLocalAABB.
    mesh.RecalculateBounds();
    mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    return mesh;
}

// The engine's classes, a recording device and 1,000 cube renderers in a row.
struct World
{
    // The order matters: classes are registered before anything is created by class ID or name,
    // and the device is installed before class graphics start up and the mesh is built. The device
    // is a member whose address goes into global state, so a World must stay where it was
    // constructed.
    World()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InitializeAllClassesGraphics();
        Mesh& mesh = MakeCubeMesh();
        for (int i = 0; i < kRendererCount; ++i)
        {
            Orvix::GameObject& gameObject =
                *CreateGameObjectWithComponents("Cube", {"Transform", "MeshFilter", "MeshRenderer"});
            // All the filters name the same mesh, which lets BM_DrawMeshRawDirect take its buffers
            // from renderer 0 and stand for the whole set.
            static_cast<MeshFilter*>(gameObject.QueryComponentExactClassID(MeshFilter::kClassID))
                ->SetSharedMesh(mesh.GetInstanceID());
            renderers.push_back(
                static_cast<MeshRenderer*>(gameObject.QueryComponentExactClassID(MeshRenderer::kClassID)));
            // Pushed in the same pass as the renderer, so index i means the same object in both
            // vectors.
            transforms.push_back(gameObject.GetTransform());
        }
        FlushRendererUpdateList(true);
    }

    IndexBufferBenchDevice device;
    std::vector<MeshRenderer*> renderers;
    std::vector<Transform*> transforms;
};

// The World is allocated once and never deleted, so the device installed globally stays valid
// until the process ends. Repeated runs of a benchmark function reuse it.
World& GetWorld()
{
    static World* s_World = new World();
    return *s_World;
}

void BM_WorldBoundsAfterTransformChange(benchmark::State& state)
{
    World& world = GetWorld();
    float offset = 0.0f;
    AABB bounds;
    for (auto _ : state)
    {
        // Moving the transforms is kept out of the measurement; the timed part is the bounds query
        // that follows.
        state.PauseTiming();
        offset += 1.0f;
        // Within a run the height grows by one per iteration, so the query meets a changed
        // transform: renderer 5 goes to (5, 1, 0), then to (5, 2, 0).
        for (int i = 0; i < kRendererCount; ++i)
            world.transforms[static_cast<std::size_t>(i)]->SetPosition(Vector3f(static_cast<float>(i), offset, 0.0f));
        state.ResumeTiming();
        for (MeshRenderer* renderer : world.renderers)
        {
            renderer->GetWorldAABB(bounds);
            benchmark::DoNotOptimize(bounds);
        }
    }
    // Counts one item per renderer, so the rate compares directly with BM_TransformAABBPlainLoop.
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_WorldBoundsAfterTransformChange);

void BM_TransformAABBPlainLoop(benchmark::State& state)
{
    World& world = GetWorld();
    std::vector<AABB> boxes;
    std::vector<Matrix4x4f> matrices;
    // Boxes and matrices are gathered before timing starts, which leaves only the arithmetic and
    // the array reads in the loop.
    for (int i = 0; i < kRendererCount; ++i)
    {
        boxes.push_back(world.renderers[static_cast<std::size_t>(i)]->GetCachedMesh()->GetLocalAABB());
        Matrix4x4f matrix;
        world.transforms[static_cast<std::size_t>(i)]->GetLocalToWorldMatrixAndType(matrix);
        matrices.push_back(matrix);
    }
    AABB bounds;
    for (auto _ : state)
    {
        for (int i = 0; i < kRendererCount; ++i)
        {
            bounds = TransformAABB(boxes[static_cast<std::size_t>(i)], matrices[static_cast<std::size_t>(i)]);
            benchmark::DoNotOptimize(bounds);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_TransformAABBPlainLoop);

// Binds just the position channel. Both drawing benchmarks use it, so they ask for the same vertex
// layout.
ChannelAssigns PositionChannels()
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    return channels;
}

void BM_MeshRendererRender(benchmark::State& state)
{
    World& world = GetWorld();
    const ChannelAssigns channels = PositionChannels();
    for (auto _ : state)
    {
        int subMesh = 0;
        for (MeshRenderer* renderer : world.renderers)
        {
            renderer->Render(subMesh, channels);
            // Flips between 0 and 1, so 1,000 renderers give 500 draws of each sub-mesh. The
            // baseline alternates in the same way.
            subMesh ^= 1;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_MeshRendererRender);

void BM_DrawMeshRawDirect(benchmark::State& state)
{
    World& world = GetWorld();
    const ChannelAssigns channels = PositionChannels();
    Mesh& mesh = *world.renderers[0]->GetCachedMesh();
    MeshBuffers buffers;
    // Buffers are resolved once here, outside the loop. If that fails the benchmark reports an
    // error and leaves before drawing with unfilled buffers.
    if (!mesh.GetMeshBuffers(buffers, channels.GetSourceMap(), nullptr, false))
    {
        state.SkipWithError("the mesh has no buffers");
        return;
    }
    for (auto _ : state)
    {
        int subMesh = 0;
        for (int i = 0; i < kRendererCount; ++i)
        {
            DrawMeshRaw(buffers, mesh, channels, subMesh);
            subMesh ^= 1;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_DrawMeshRawDirect);
} // namespace

BENCHMARK_MAIN();
