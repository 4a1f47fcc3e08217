// Level-of-detail selection beside plain loops, in the same run:
// - PrepareCamera over 1,000 perspective groups with band fades, beside a
//   loop that only measures each group's squared distance against its first
//   switching distance;
// - ComputeLODFade for 100,000 renderers, beside reading each renderer's
//   group entry from the same tables.
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Camera/LODGroup/LODGroupManager.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <random>
#include <vector>

namespace
{
// Compares the LOD code with plain loops over two shared data sets, each built once from a fixed
// seed. Manager fills the engine's own group list, which PrepareCamera and the distance loop both
// walk. Tables supplies made-up group masks and fades to ComputeLODFade and its baseline, with no
// link to the manager's groups. The camera benchmark swaps in its own clock and has to undo that
// before it returns.
constexpr int kGroupCount = 1000;
constexpr int kRendererCount = 100000;

// Every reading is a millisecond and a bit later, so each prepare recomputes.
class SteppingClock : public ClockSource
{
public:
    // Steps before returning, so even the first reading is past the start value and no two
    // readings are equal.
    std::uint64_t MonotonicNanoseconds() override { return m_Now += 1100000; }
    std::int64_t RealTimeNanoseconds() override { return 0; }

private:
    std::uint64_t m_Now = 1000000000000ull;
};

LODGroupManager& Manager()
{
    static LODGroupManager* s_Manager = []
    {
        StartEngineBaseForTests();
        LODGroupManager* manager = GetLODGroupManager();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
        for (int g = 0; g < kGroupCount; ++g)
        {
            LODGroupRecord group;
            group.worldReferencePoint = Vector3f(coordinate(random), coordinate(random), coordinate(random));
            group.levelCount = 3;
            group.switchingDistances[0] = 20.0f;
            group.switchingDistances[1] = 60.0f;
            group.switchingDistances[2] = 150.0f;
            // The field is an integer that holds a float's bits, so the width of 8 is stored as
            // 0x41000000; an ordinary conversion would store the integer 8.
            for (int level = 0; level < 3; ++level)
                group.fadeSettings[level] = std::bit_cast<std::uint32_t>(8.0f);
            // Held as a square, 40,000, unlike the switching distances above, which are plain and
            // get squared when compared.
            group.cullingDistance = 200.0f * 200.0f;
            manager->GetGroups().push_back(group);
        }
        return manager;
    }();
    return *s_Manager;
}

void BM_PrepareCamera1000Groups(benchmark::State& state)
{
    LODGroupManager& manager = Manager();
    SteppingClock clock;
    ClockSource* previous = SetClockSource(&clock);
    LODCameraParameters camera;
    // Its address identifies the camera to the manager, so the same pointer must go to
    // RemoveCamera.
    int camera0 = 0;
    for (auto _ : state)
    {
        const LODCameraResults results = manager.PrepareCamera(camera, &camera0, 0.016f);
        benchmark::DoNotOptimize(results.masks);
    }
    // Both calls must come before the locals go out of scope: the manager was given the address of
    // camera0, and the global clock source still points at clock.
    manager.RemoveCamera(&camera0);
    SetClockSource(previous);
    state.SetItemsProcessed(state.iterations() * kGroupCount);
}
BENCHMARK(BM_PrepareCamera1000Groups);

void BM_PlainGroupDistanceLoop(benchmark::State& state)
{
    LODGroupManager& manager = Manager();
    const dynamic_array<LODGroupRecord>& groups = manager.GetGroups();
    std::vector<std::uint8_t> masks(groups.size());
    const Vector3f position;
    for (auto _ : state)
    {
        // Starts at 1, so entry 0 is passed over and masks[0] keeps its zero.
        for (std::size_t g = 1; g < groups.size(); ++g)
        {
            // Compares squares to avoid a root. With a first distance of 20 the limit is 400: a
            // group 17 away gives about 385 and gets mask 1, one 18 away gives about 432 and gets
            // mask 2.
            const float d2 = SqrMagnitude(position - groups[g].worldReferencePoint) * 1.3333f;
            const float s = groups[g].switchingDistances[0];
            masks[g] = d2 < s * s ? 1 : 2;
        }
        benchmark::DoNotOptimize(masks.data());
    }
    state.SetItemsProcessed(state.iterations() * kGroupCount);
}
BENCHMARK(BM_PlainGroupDistanceLoop);

struct RendererTables
{
    RendererTables()
    {
        std::mt19937 random(11);
        std::uniform_int_distribution<int> group(0, kGroupCount);
        std::uniform_int_distribution<int> level(0, 2);
        std::uniform_int_distribution<int> mask(0, 3);
        std::uniform_real_distribution<float> fade(0.0f, 1.0f);
        // Runs up to and including kGroupCount because the group distribution includes both its
        // ends: renderers draw indices from 0 to 1,000, so 1,001 entries are needed.
        for (int g = 0; g <= kGroupCount; ++g)
        {
            const int first = level(random);
            // About one group in four shows a single level, the rest two neighbouring ones: first
            // = 1 gives mask 2 or 6. With first = 2 the pair is 12, whose upper bit matches no
            // renderer, since their masks stop at 4.
            masks.push_back(static_cast<std::uint8_t>(mask(random) == 0 ? 1u << first : 3u << first));
            fades.push_back(fade(random));
        }
        for (int r = 0; r < kRendererCount; ++r)
        {
            groups.push_back(group(random));
            rendererMasks.push_back(1u << level(random));
        }
    }
    std::vector<std::uint8_t> masks;
    std::vector<float> fades;
    std::vector<int> groups;
    std::vector<std::uint32_t> rendererMasks;
};

const RendererTables& Tables()
{
    static const RendererTables s_Tables;
    return s_Tables;
}

void BM_ComputeLODFade100000Renderers(benchmark::State& state)
{
    const RendererTables& t = Tables();
    for (auto _ : state)
    {
        float sum = 0.0f;
        // The sum gives each result a use, so the calls cannot be optimized away.
        for (int r = 0; r < kRendererCount; ++r)
            sum += ComputeLODFade(t.groups[r], t.rendererMasks[r], t.masks.data(), t.fades.data());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_ComputeLODFade100000Renderers);

void BM_PlainRendererTableRead(benchmark::State& state)
{
    const RendererTables& t = Tables();
    for (auto _ : state)
    {
        float sum = 0.0f;
        // Reads the same entries without the fade logic: a group mask of 6 and a renderer mask of
        // 4 share a bit and add the group's fade, while a renderer mask of 1 adds 0.
        for (int r = 0; r < kRendererCount; ++r)
            sum += (t.masks[t.groups[r]] & t.rendererMasks[r]) != 0 ? t.fades[t.groups[r]] : 0.0f;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
BENCHMARK(BM_PlainRendererTableRead);
} // namespace

BENCHMARK_MAIN();
