// Skeleton pose work per frame: a 100-node local pose composed into global
// space beside the same compositions as 4x4 matrix products of the math
// library; and 1,000 nodes' muscles turned into rotations beside libm's
// tangent of the same half angles with a plain normalisation.
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// A skeleton of count nodes, each node i > 0 under node (i - 1) / 3, with
// axes of type 0 on every node when asked for.
struct SkeletonWorld
{
    // Fills the vectors completely before handing their addresses to the skeleton, then creates
    // the poses from the finished skeleton. Only the local pose gets values here; the global one
    // is output for the benchmark.
    SkeletonWorld(std::uint32_t count, bool withAxes)
    {
        StartEngineBaseForTests();
        nodes.resize(count);
        ids.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            // Gives each node up to three children: nodes 1 to 3 hang under 0, node 4 under 1 and
            // node 99 under 32. A parent's index is always lower than its child's, so one forward
            // pass meets parents first.
            nodes[i].m_ParentId = i == 0 ? -1 : static_cast<std::int32_t>((i - 1) / 3);
            ids[i] = i;
            if (withAxes)
            {
                SkeletonAxes a;
                // Varies the frames from node to node, so the conversion does not work on
                // identical axes.
                const float k = 0.001f * static_cast<float>(i);
                a.preQ = float4(0.1f, 0.2f - k, 0.0f, 0.97f);
                a.postQ = float4(0.0f, 0.1f, 0.1f + k, 0.99f);
                a.limitMin = float4(-0.6f, -0.8f, -0.5f, 0.0f);
                a.limitMax = float4(0.7f, 0.9f, 1.1f, 0.0f);
                // The size before the push is the index the new entry will get, so this line must
                // come before push_back.
                nodes[i].m_AxesId = static_cast<std::int32_t>(axes.size());
                axes.push_back(a);
            }
        }
        skeleton.m_NodeCount = skeleton.m_IDCount = count;
        // The skeleton is given raw pointers into these vectors, which must not grow or be
        // destroyed while it is in use.
        skeleton.m_Node.Set(nodes.data());
        skeleton.m_ID.Set(ids.data());
        skeleton.m_AxesCount = static_cast<std::uint32_t>(axes.size());
        skeleton.m_AxesArray.Set(axes.empty() ? nullptr : axes.data());
        local = CreateSkeletonPose(skeleton, allocator);
        global = CreateSkeletonPose(skeleton, allocator);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const float k = 0.01f * static_cast<float>(i);
            xform& x = local->m_X[i];
            x.t = float4(0.1f + k, 0.2f, -0.1f * k, 0.0f);
            // Scales (0.1, 0.2, k, 1) to unit length; 0.01 and 0.04 are the squares of the first
            // two. For node 0, k is 0 and n is 1 / sqrt(1.05), about 0.976. The sum is above 1, so
            // the division is always defined.
            const float n = 1.0f / std::sqrt(0.01f + 0.04f + k * k + 1.0f);
            x.q = float4(0.1f * n, 0.2f * n, k * n, n);
            x.s = float4(1.0f, 1.0f + k, 1.0f, 1.0f);
        }
    }
    // Both poses go back to the allocator that made them; as a member it is still alive while this
    // body runs.
    ~SkeletonWorld()
    {
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
    }

    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    std::vector<SkeletonNode> nodes;
    std::vector<std::uint32_t> ids;
    std::vector<SkeletonAxes> axes;
    SkeletonConstant skeleton;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
};

constexpr std::uint32_t kPoseNodes = 100;
constexpr std::uint32_t kMuscleNodes = 1000;

void BM_SkeletonPoseLocalToGlobal(benchmark::State& state)
{
    SkeletonWorld world(kPoseNodes, false);
    for (auto _ : state)
    {
        SkeletonPoseLocalToGlobal(world.skeleton, *world.local, *world.global);
        benchmark::DoNotOptimize(world.global->m_X.Get());
        // Passing the pointer above exposes the pose to the compiler's view of memory, and this
        // barrier then forces the writes to it to be kept.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoseNodes);
}
BENCHMARK(BM_SkeletonPoseLocalToGlobal);

// Baseline: the local transforms as TRS matrices (built once), each global
// the parent's global times the local, as 4x4 products.
void BM_MatrixLocalToGlobal(benchmark::State& state)
{
    SkeletonWorld world(kPoseNodes, false);
    std::vector<Matrix4x4f> local(kPoseNodes);
    std::vector<Matrix4x4f> global(kPoseNodes);
    // The conversion to matrices happens ahead of the timed loop, so only the products and the
    // copy of the root are measured.
    for (std::uint32_t i = 0; i < kPoseNodes; ++i)
    {
        const xform& x = world.local->m_X[i];
        local[i].SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w),
                        Vector3f(x.s.x, x.s.y, x.s.z));
    }
    for (auto _ : state)
    {
        // The root has parent -1, which cannot be used as an index, so it is copied and the loop
        // starts at 1. Ascending order ensures the parent's global matrix is ready before its
        // children read it.
        global[0] = local[0];
        for (std::uint32_t i = 1; i < kPoseNodes; ++i)
            MulMatrix4x4(global[world.nodes[i].m_ParentId], local[i], global[i]);
        benchmark::DoNotOptimize(global.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoseNodes);
}
BENCHMARK(BM_MatrixLocalToGlobal);

// Gives both muscle benchmarks the same input, repeating every 97 nodes. k runs from -0.97 to
// 0.95, so both signs occur; node 0 gets (-0.97, 0.485, -0.185).
float4 MusclesOf(std::uint32_t i)
{
    const float k = static_cast<float>(i % 97) * 0.02f - 0.97f;
    return float4(k, -0.5f * k, 0.3f + 0.5f * k, 0.0f);
}

void BM_NodeMusclesToRotation(benchmark::State& state)
{
    SkeletonWorld world(kMuscleNodes, true);
    std::vector<float4> muscles(kMuscleNodes);
    // Computed in advance, so the loop times the conversion and not the making of its input.
    for (std::uint32_t i = 0; i < kMuscleNodes; ++i)
        muscles[i] = MusclesOf(i);
    for (auto _ : state)
    {
        for (std::uint32_t i = 0; i < kMuscleNodes; ++i)
            NodeMusclesToRotation(world.skeleton, *world.local, muscles[i],
                                  static_cast<std::int32_t>(i));
        benchmark::DoNotOptimize(world.local->m_X.Get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMuscleNodes);
}
BENCHMARK(BM_NodeMusclesToRotation);

// Baseline: the same angles (muscle times the positive limit) through
// libm's tanf of the half angle and a plain normalisation, no frames.
void BM_LibmTangentAndNormalise(benchmark::State& state)
{
    SkeletonWorld world(kMuscleNodes, true);
    std::vector<float4> angles(kMuscleNodes);
    for (std::uint32_t i = 0; i < kMuscleNodes; ++i)
    {
        const float4 m = MusclesOf(i);
        const SkeletonAxes& a = world.axes[i];
        // limitMax scales negative muscles as well, so limitMin plays no part here. Node 0 gets x
        // = -0.97 * 0.7 = -0.679 and y = 0.485 * 0.9, about 0.437.
        angles[i] = float4(m.x * a.limitMax.x, m.y * a.limitMax.y, m.z * a.limitMax.z, 0.0f);
    }
    std::vector<float4> out(kMuscleNodes);
    for (auto _ : state)
    {
        for (std::uint32_t i = 0; i < kMuscleNodes; ++i)
        {
            const float tx = std::tan(0.5f * angles[i].x);
            const float ty = std::tan(0.5f * angles[i].y);
            const float tz = std::tan(0.5f * angles[i].z);
            // Normalises (tx, ty, tz, 1). The 1 under the root keeps it from being zero, and three
            // zero angles give the identity rotation (0, 0, 0, 1).
            const float n = 1.0f / std::sqrt(tx * tx + ty * ty + tz * tz + 1.0f);
            out[i] = float4(tx * n, ty * n, tz * n, n);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMuscleNodes);
}
BENCHMARK(BM_LibmTangentAndNormalise);
} // namespace

BENCHMARK_MAIN();
