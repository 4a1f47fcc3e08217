// The renderer scene's per-frame work, each beside a plain baseline of the
// same size in the same run:
//   - 10,000 renderers joining through the update list (enable, flush)
//     against appending 10,000 node records to a std::vector;
//   - 10,000 swap-removals of dynamic nodes against std::vector swap-erase;
//   - 1,000 dirty bounds applied against copying 1,000 boxes;
//   - MarkVisibleNodes and NotifyInvisible over 10,000 nodes against a plain
//     loop setting and shifting 10,000 state bytes.
#include "bench/Support/SceneRendererBench.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr int kRendererCount = 10000;
// Has to divide kRendererCount and not exceed it: the stride is kRendererCount / kDirtyCount in
// whole numbers, here 10. With more dirty nodes than renderers the stride would be 0 and each step
// would touch node 0.
constexpr int kDirtyCount = 1000;


// A scene-only renderer: fixed bounds, no notices.
class NodeRenderer : public BaseRenderer
{
public:
    NodeRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    void RendererBecameVisible() override {}
    void RendererBecameInvisible() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    InstanceID GetMaterialID(int) const override { return 0; }
    // Writes a constant box instead of deriving one from a transform, so the scene benchmarks time
    // the scene's bookkeeping and not matrix work.
    void UpdateTransformInfo() override { m_TransformInfo.worldAABB = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)); }
    // Sets only the renderer's own flag. The scene is told separately through MarkNodeDirty, which
    // is why BM_SceneApplyDirtyBounds makes both calls for a node.
    void Touch() { m_BoundsDirty = 1; }
};

void BM_RenderersJoinThroughUpdateList(benchmark::State& state)
{
    InitializeSceneRendererBenchOnce();
    std::vector<BenchRenderer*> renderers;
    for (int i = 0; i < kRendererCount; ++i)
        renderers.push_back(&NewBenchRenderer());
    // Whatever creating the renderers left on the update list is flushed here, so the first timed
    // iteration does not pay for it.
    FlushRendererUpdateList(true);
    for (auto _ : state)
    {
        // Each iteration has to begin with the renderers disabled, otherwise SetEnabled(true)
        // would change nothing and there would be no join to time.
        state.PauseTiming();
        for (BenchRenderer* renderer : renderers)
            renderer->SetEnabled(false);
        state.ResumeTiming();
        for (BenchRenderer* renderer : renderers)
            renderer->SetEnabled(true);
        // The flush belongs to the timed part: a renderer joins by being enabled and then flushed,
        // so timing the enable loop alone would miss half the work.
        FlushRendererUpdateList(false);
    }
    benchmark::DoNotOptimize(GetSceneRendererRegistry().GetNodeCount());
    state.SetItemsProcessed(state.iterations() * kRendererCount);
    // Destroying the GameObject takes its renderer with it, so the pointers in the vector must not
    // be used after this loop.
    for (BenchRenderer* renderer : renderers)
        DestroyObjectNow(renderer->GetGameObjectPtr());
}
BENCHMARK(BM_RenderersJoinThroughUpdateList)->Unit(benchmark::kMicrosecond);

void BM_VectorAppendBaseline(benchmark::State& state)
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    for (auto _ : state)
    {
        // clear() keeps the capacity, so only the first iteration pays for growing the two
        // vectors; later ones measure plain appends.
        nodes.clear();
        bounds.clear();
        for (int i = 0; i < kRendererCount; ++i)
        {
            nodes.push_back(SceneNode());
            bounds.push_back(AABB(Vector3f(static_cast<float>(i), 0, 0), Vector3f(1, 1, 1)));
        }
        benchmark::DoNotOptimize(nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_VectorAppendBaseline)->Unit(benchmark::kMicrosecond);

void BM_SceneSwapRemoval(benchmark::State& state)
{
    InitializeSceneRendererBenchOnce();
    // The vector is sized once and never grows, so the addresses handed to the scene stay valid.
    // It is declared before the scene, so it is also destroyed after it and the scene never
    // outlives its renderers.
    std::vector<NodeRenderer> renderers(kRendererCount);
    RendererScene scene;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Refilling is untimed. The handle from AddRenderer has to be stored on the renderer,
        // since that is how its node is found later.
        for (NodeRenderer& renderer : renderers)
            renderer.SetSceneHandle(scene.AddRenderer(&renderer));
        state.ResumeTiming();
        // Removing slot 0 makes the swap happen nearly every time: with 10,000 nodes the last one
        // moves into slot 0 and 9,999 remain. Only the final removal has nothing to move.
        while (scene.GetNodeCount() > 0)
            scene.RemoveRenderer(0);
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_SceneSwapRemoval)->Unit(benchmark::kMicrosecond);

void BM_VectorSwapEraseBaseline(benchmark::State& state)
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<std::uint8_t> visibility;
    for (auto _ : state)
    {
        state.PauseTiming();
        nodes.assign(kRendererCount, SceneNode());
        bounds.assign(kRendererCount, AABB());
        visibility.assign(kRendererCount, 0);
        state.ResumeTiming();
        while (!nodes.empty())
        {
            // Three parallel arrays are kept in step, as a removal must change all of them at the
            // same index. Starting from A, B, C the contents go to C, B, then B, then empty; with
            // one element left the copy is onto itself and only the pop counts.
            nodes.front() = nodes.back();
            bounds.front() = bounds.back();
            visibility.front() = visibility.back();
            nodes.pop_back();
            bounds.pop_back();
            visibility.pop_back();
        }
        benchmark::DoNotOptimize(nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_VectorSwapEraseBaseline)->Unit(benchmark::kMicrosecond);

void BM_SceneApplyDirtyBounds(benchmark::State& state)
{
    InitializeSceneRendererBenchOnce();
    std::vector<NodeRenderer> renderers(kRendererCount);
    RendererScene scene;
    for (NodeRenderer& renderer : renderers)
        renderer.SetSceneHandle(scene.AddRenderer(&renderer));
    for (auto _ : state)
    {
        for (int i = 0; i < kDirtyCount; ++i)
        {
            // Spreads the dirty nodes over the whole scene rather than taking the first 1,000: i =
            // 1 gives renderer 10 and i = 999 gives renderer 9,990.
            NodeRenderer& renderer = renderers[static_cast<std::size_t>(i * (kRendererCount / kDirtyCount))];
            renderer.Touch();
            scene.MarkNodeDirty(renderer.GetSceneHandle());
        }
        // Touching and marking are timed together with the apply, because the nodes have to be
        // marked afresh in each iteration to give the list something to do.
        scene.ApplyDirtyList();
    }
    // Items are dirty nodes, not scene nodes, so the rate compares directly with
    // BM_BoxCopyBaseline.
    state.SetItemsProcessed(state.iterations() * kDirtyCount);
}
BENCHMARK(BM_SceneApplyDirtyBounds)->Unit(benchmark::kMicrosecond);

void BM_BoxCopyBaseline(benchmark::State& state)
{
    // Both arrays have the full 10,000 boxes although 1,000 are copied, so the copies stride
    // across memory as the dirty nodes do.
    std::vector<AABB> source(kRendererCount, AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    std::vector<AABB> destination(kRendererCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kDirtyCount; ++i)
        {
            const std::size_t index = static_cast<std::size_t>(i * (kRendererCount / kDirtyCount));
            destination[index] = source[index];
        }
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kDirtyCount);
}
BENCHMARK(BM_BoxCopyBaseline)->Unit(benchmark::kMicrosecond);

void BM_SceneMarkVisibleAndNotifyInvisible(benchmark::State& state)
{
    InitializeSceneRendererBenchOnce();
    std::vector<NodeRenderer> renderers(kRendererCount);
    RendererScene scene;
    for (NodeRenderer& renderer : renderers)
        renderer.SetSceneHandle(scene.AddRenderer(&renderer));
    // Every other node seen each frame.
    std::vector<int> visible;
    // Gives the indices 0, 2, up to 9,998, which is 5,000 entries in ascending order.
    for (int i = 0; i < kRendererCount; i += 2)
        visible.push_back(i);
    for (auto _ : state)
    {
        // The first list is empty, a null pointer with a count of 0; the visible indices go in as
        // the second list. Marking comes before NotifyInvisible, which closes the frame by acting
        // on these marks.
        scene.MarkVisibleNodes(nullptr, 0, visible.data(), static_cast<int>(visible.size()));
        scene.NotifyInvisible();
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_SceneMarkVisibleAndNotifyInvisible)->Unit(benchmark::kMicrosecond);

void BM_ByteLoopBaseline(benchmark::State& state)
{
    std::vector<std::uint8_t> states(kRendererCount, 0);
    std::vector<int> visible;
    for (int i = 0; i < kRendererCount; i += 2)
        visible.push_back(i);
    for (auto _ : state)
    {
        for (int index : visible)
            states[static_cast<std::size_t>(index)] |= 1;
        // Bit 0 means seen this frame and bit 1 seen last frame. A byte marked each frame goes 0,
        // 1, 2, then 3, 2 and so on; one that is no longer marked goes from 2 to 0, as the mask
        // drops the old bit before the shift.
        for (std::uint8_t& value : states)
            value = static_cast<std::uint8_t>((value & 1) << 1);
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_ByteLoopBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
