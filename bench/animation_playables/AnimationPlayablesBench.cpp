// The animation graph, each case beside its baseline: a graph of two layers
// over two states of two clips each, evaluated into 300 values, beside
// sampling the same eight clips alone into values (the difference is the
// cost of the graph and its blends); a nine-child freeform directional blend
// tree beside a nine-child one-dimensional tree. The graph's leaves sample
// their clip as a clip playable does (SampleClip, CopyClipOutputToValues).
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Kinevra/Evaluation/EvaluationRecords.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"
#include "Runtime/Animation/Playables/BlendTree.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "Tools/AnimationBuilder/MuscleClipBuilder.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr std::uint32_t kValueCount = 300;
// Must equal the leaves GraphWorld builds, 2 layers * 2 states * 2 clips, since it takes one clip
// from the list for each leaf.
constexpr int kClipCount = 8;
// At 30 frames per second, 31 frames span (31 - 1) / 30 = 1 second, which matches the stop time
// set below.
constexpr int kDenseFrames = 31;

// A clip of kValueCount dense curves, one per float value.
struct BenchClip
{
    // Describes the clip, builds its constant in the blob, then makes the sampling cache and
    // output buffer from the allocator. The destructor returns only those last two, so the blob
    // must outlive the clip's use and the allocator must outlive the clip.
    explicit BenchClip(int seed, kinevra::memory::ChainedAllocator& blob,
                       kinevra::memory::Allocator& allocator)
        : memory(allocator)
    {
        MuscleClipDescription description;
        description.denseCurveCount = kValueCount;
        description.denseFrameCount = kDenseFrames;
        description.denseSampleRate = 30.0f;
        // Frames are the outer loop, so all 300 curve samples of one frame lie together: frame 2,
        // curve 5 is at 2 * 300 + 5 = 605. The seed shifts the phase, so the eight clips differ.
        for (int f = 0; f < kDenseFrames; ++f)
            for (std::uint32_t c = 0; c < kValueCount; ++c)
                description.denseSamples.push_back(
                    std::sin(0.1f * float(seed) + 0.3f * float(c) + 0.2f * float(f)));
        description.stopTime = 1.0f;
        constant = BuildMuscleClip(description, blob);
        // An identity mapping: curve c drives float value c. The largest index, 299, fits a 16-bit
        // integer.
        for (std::uint32_t c = 0; c < kValueCount; ++c)
            indices.push_back(static_cast<std::int16_t>(c));
        // The map is given the vector's own storage, so indices must not grow or go away while the
        // map is in use.
        map.m_FloatIndices.Set(indices.data());
        cache = CreateClipSampleCache(*constant->m_Clip, kValueCount, allocator);
        output = CreateClipOutput(*constant->m_Clip, allocator);
    }
    ~BenchClip()
    {
        DestroyClipOutput(output, memory);
        DestroyClipSampleCache(cache, memory);
    }
    // A copy would hold the same cache and output pointers, and both destructors would free them.
    BenchClip(const BenchClip&) = delete;

    // Two steps: the curves are sampled into this clip's own buffer, then the index map carries
    // them into the caller's values and mask. The buffer and cache are reused, so a call makes no
    // new ones here.
    void SampleInto(const ValueArray& defaults, float time, ValueArray& values,
                    ValueArrayMask& mask)
    {
        SampleClip(*constant->m_Clip, time, *cache, output);
        CopyClipOutputToValues(defaults, output, map, 0, values, mask, 0);
    }

    kinevra::memory::Allocator& memory;
    ClipMuscleConstant* constant = nullptr;
    std::vector<std::int16_t> indices;
    ClipBindingMap map;
    ClipSampleCache* cache = nullptr;
    float* output = nullptr;
};

// A graph leaf that samples one clip at a fixed time and writes to the output its parent passes
// in. It has no use for the evaluation input. It refers to the clip without owning it, so the clip
// must live until the graph is destroyed.
class SampleLeaf : public AnimationPlayable
{
public:
    explicit SampleLeaf(BenchClip& benchClip) : clip(benchClip) {}
    void Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput&,
                  PlayableEvaluationOutput& output) override
    {
        clip.SampleInto(*constant.defaultValues, time, *output.values, *output.mask);
    }
    BenchClip& clip;
    // At 30 frames per second this is frame 7.5, halfway between two stored frames.
    // BM_SampleEightClipsAlone passes the same time, so both cases do the same sampling work.
    float time = 0.25f;
};

// Holds the clips, the value layout and the two-layer graph. Both graph benchmarks build the same
// world; one evaluates the graph, the other uses only the clips and the output.
struct GraphWorld
{
    GraphWorld()
    {
        StartEngineBaseForTests();
        valueConstant = CreateValueArrayConstant(kValueKindFloat, kValueCount, allocator);
        // Gives each value its own id, 1000 to 1299.
        for (std::uint32_t i = 0; i < kValueCount; ++i)
            valueConstant->m_ValueArray[i].m_ID = 1000 + i;
        defaults = CreateValueArray(*valueConstant, allocator);
        for (int c = 0; c < kClipCount; ++c)
            clips.push_back(new BenchClip(c, blob, allocator));
        constant.valueConstant = valueConstant;
        constant.defaultValues = defaults;
        output = CreateEvaluationOutput(*valueConstant, false, false, true, allocator);
        input.humanPoseMask = FullHumanPoseMask();
        // Points at a member of this same object, so a GraphWorld must stay where it was built.
        input.animatorInput = &animatorInput;

        root = CreateAnimationPlayable<AnimationLayerMixerPlayable>(allocator);
        // Runs from 0 to 7 across all three loops, so a leaf gets clip 4 * layer + 2 * state +
        // leaf: layer 1, state 0, leaf 1 samples clip 5.
        int next = 0;
        for (int layer = 0; layer < 2; ++layer)
        {
            auto* layerMixer = CreateAnimationPlayable<AnimationMixerPlayable>(allocator);
            for (int state = 0; state < 2; ++state)
            {
                auto* stateMixer = CreateAnimationPlayable<AnimationMixerPlayable>(allocator);
                for (int leaf = 0; leaf < 2; ++leaf)
                {
                    auto* node = CreateAnimationPlayable<SampleLeaf>(allocator, *clips[next++]);
                    ConnectAnimationPlayables(node, stateMixer, 0, -1);
                    // Set after connecting, because the weight is addressed by input index and the
                    // input has to exist. The leaf weights add up to 1, as do the state weights
                    // below, so clip 0 has a share of 0.6 * 0.3 = 0.18 within its layer.
                    stateMixer->SetInputWeight(leaf, leaf == 0 ? 0.3f : 0.7f);
                }
                ConnectAnimationPlayables(stateMixer, layerMixer, 0, -1);
                layerMixer->SetInputWeight(state, state == 0 ? 0.6f : 0.4f);
            }
            ConnectAnimationPlayables(layerMixer, root, 0, -1);
            // The second layer comes in at half weight, so the layer mixer has a real blend to do
            // and neither layer drops out.
            root->SetInputWeight(layer, layer == 0 ? 1.0f : 0.5f);
        }
        // Comes last because it starts from the root: all nodes must be connected by then to be
        // reached.
        BindGraph(*root, constant);
    }
    // Undoes the constructor from the top down. The graph goes before the clips its leaves refer
    // to, and the value layout goes last. The blob and the allocator are members, so they are
    // still alive while this body runs.
    ~GraphWorld()
    {
        ReleaseGraph(*root);
        root->DestroyGraph(allocator);
        DestroyEvaluationOutput(output, allocator);
        for (BenchClip* clip : clips)
            delete clip;
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(valueConstant, allocator);
    }

    kinevra::memory::ChainedAllocator blob;
    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    ValueArrayConstant* valueConstant = nullptr;
    ValueArray* defaults = nullptr;
    std::vector<BenchClip*> clips;
    PlayableEvaluationConstant constant;
    AnimatorInput animatorInput;
    PlayableEvaluationInput input;
    PlayableEvaluationOutput* output = nullptr;
    AnimationLayerMixerPlayable* root = nullptr;
};

void BM_EvaluateTwoLayerGraph(benchmark::State& state)
{
    GraphWorld world;
    for (auto _ : state)
    {
        // Begin and end enclose each evaluation of the root and sit inside the loop, so their cost
        // counts as part of the graph.
        BeginRootEvaluation(world.constant, world.input, *world.output);
        world.root->Evaluate(world.constant, world.input, *world.output);
        EndRootEvaluation(world.constant, world.input, *world.output);
        benchmark::DoNotOptimize(world.output->values->m_FloatValues[kValueCount - 1]);
    }
    // Items are clips sampled, in both graph benchmarks, so the difference in time per item is the
    // graph's overhead per clip.
    state.SetItemsProcessed(state.iterations() * kClipCount);
}
BENCHMARK(BM_EvaluateTwoLayerGraph);

void BM_SampleEightClipsAlone(benchmark::State& state)
{
    GraphWorld world;
    for (auto _ : state)
    {
        // All eight clips write to the same values, each over the one before, with no blending.
        // Defaults, mask and time match what the leaves use in the graph.
        for (BenchClip* clip : world.clips)
            clip->SampleInto(*world.defaults, 0.25f, *world.output->values, *world.output->mask);
        benchmark::DoNotOptimize(world.output->values->m_FloatValues[kValueCount - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kClipCount);
}
BENCHMARK(BM_SampleEightClipsAlone);

// A nine-child tree of the blend type; freeform trees get pair data and
// every other child as neighbour.
struct TreeWorld
{
    // Describes a controller with one layer, one state and one blend tree, builds it in the blob
    // and picks the tree out. Each child has both a threshold and a position, so the same
    // description serves the one-dimensional and the freeform type.
    explicit TreeWorld(std::uint32_t blendType)
    {
        StartEngineBaseForTests();
        ControllerDescription description;
        description.parameters.push_back({"X", kValueKindFloat});
        description.parameters.push_back({"Y", kValueKindFloat});
        MotionDescription motion;
        motion.kind = MotionDescription::kBlendTree;
        motion.blendType = blendType;
        motion.parameter = "X";
        motion.parameterY = "Y";
        for (int c = 0; c < kChildren; ++c)
        {
            BlendChildDescription child;
            child.clip = c;
            child.threshold = float(c);
            // Child 0 sits at the origin and the other eight on the unit circle, 45 degrees apart.
            // Child 3, for example, gets 2 * pi * 2 / 8, a quarter turn, and so lies at about (0,
            // 1).
            const float angle =
                c == 0 ? 0.0f : 2.0f * 3.14159265f * float(c - 1) / float(kChildren - 1);
            const float radius = c == 0 ? 0.0f : 1.0f;
            child.x = radius * std::cos(angle);
            child.y = radius * std::sin(angle);
            motion.children.push_back(child);
        }
        description.clipCount = kChildren;
        StateDescription state;
        state.name = "S";
        state.motions.push_back(motion);
        StateMachineDescription machine;
        machine.name = "Base";
        machine.states.push_back(state);
        description.stateMachines.push_back(machine);
        LayerDescription layer;
        layer.name = "Base";
        description.layers.push_back(layer);
        std::map<std::uint32_t, std::string> names;
        std::string error;
        controller = BuildControllerConstant(description, blob, names, error).constant;
        tree = controller->m_StateMachineArray[0]
                   ->m_StateConstantArray[0]
                   ->m_BlendTreeConstantArray[0]
                   .Get();
        // Has to follow the build, since the pair data is worked out from the child positions
        // stored in the built tree.
        if (blendType == kBlendTypeFreeformDirectional)
            AddFreeformData(*tree->m_NodeArray[0]->m_Blend2dData);
        input.parameterConstant = controller->m_Values.Get();
        input.parameterValues = controller->m_DefaultValues.Get();
        // Sets X to 0.4 and Y to 0.7, in the order the parameters were added. In one dimension X
        // falls between the thresholds of children 0 and 1. In two, the point lies about 0.81 from
        // the centre at about 60 degrees, between children 2 and 3, so it never coincides with a
        // single child.
        for (std::uint32_t p = 0; p < controller->m_DefaultValues->m_FloatCount; ++p)
            controller->m_DefaultValues->m_FloatValues[p] = p == 0 ? 0.4f : 0.7f;
        output = CreateBlendTreeOutput(kChildren + 1, allocator);
        memory = CreateBlendTreeMemory(kChildren + 1, allocator);
    }
    // The controller and its tree are not destroyed here, because they were built in the blob.
    ~TreeWorld()
    {
        DestroyBlendTreeOutput(output, allocator);
        DestroyBlendTreeMemory(memory, allocator);
    }

    // Fills in the tables for the freeform directional type: for each ordered pair of children the
    // angle between them and their scaled difference in length, then a neighbour list per child.
    // Nine children give 81 entries, with the pair (i, j) at n * j + i.
    void AddFreeformData(Blend2dDataConstant& data)
    {
        const std::uint32_t n = data.m_ChildCount;
        const Vector2f* p = data.m_ChildPositionArray.Get();
        pairs.resize(n * n);
        inverse.resize(n * n);
        for (std::uint32_t j = 0; j < n; ++j)
            for (std::uint32_t i = 0; i < n; ++i)
            {
                const float mi = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
                const float mj = std::sqrt(p[j].x * p[j].x + p[j].y * p[j].y);
                const float angle = std::atan2(p[j].y, p[j].x) - std::atan2(p[i].y, p[i].x);
                const float average = 0.5f * (mi + mj);
                // The average is 0 only when both children are at the origin, here child 0 paired
                // with itself; the test avoids dividing by zero.
                inverse[n * j + i] = average > 0.0f ? 1.0f / average : 0.0f;
                // The length difference is relative to the average length. From child 0 (length 0)
                // to child 1 (length 1) the average is 0.5 and its inverse 2, so the pair is (0,
                // 2). Between two children on the circle the second part is about 0.
                pairs[n * j + i] = Vector2f(angle, (mj - mi) * inverse[n * j + i]);
            }
        neighbours.resize(n);
        lists = std::vector<MotionNeighborList>(n);
        for (std::uint32_t i = 0; i < n; ++i)
        {
            // Lists every other child as a neighbour, eight for each, so no child is left out by
            // the lists.
            for (std::uint32_t j = 0; j < n; ++j)
                if (j != i)
                    neighbours[i].push_back(j);
            lists[i].m_Count = static_cast<std::uint32_t>(neighbours[i].size());
            // Taken only after the inner vector is complete, since a later push_back could move
            // its storage.
            lists[i].m_NeighborArray.Set(neighbours[i].data());
        }
        data.m_ChildPairVectorCount = n * n;
        // The tree now refers to vectors owned by this TreeWorld, so they must keep their size and
        // stay alive as long as the tree is evaluated.
        data.m_ChildPairVectorArray.Set(pairs.data());
        data.m_ChildPairAvgMagInvCount = n * n;
        data.m_ChildPairAvgMagInvArray.Set(inverse.data());
        data.m_ChildNeighborListCount = n;
        data.m_ChildNeighborListArray.Set(lists.data());
    }

    static constexpr int kChildren = 9;
    kinevra::memory::ChainedAllocator blob;
    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    ControllerConstant* controller = nullptr;
    BlendTreeConstant* tree = nullptr;
    BlendTreeInput input;
    BlendTreeOutput* output = nullptr;
    BlendTreeMemory* memory = nullptr;
    std::vector<Vector2f> pairs;
    std::vector<float> inverse;
    std::vector<std::vector<std::uint32_t>> neighbours;
    std::vector<MotionNeighborList> lists;
};

// The shared body of both tree benchmarks. The world is built before the loop and its parameters
// stay fixed, so each iteration repeats the same evaluation and only the blend type sets the two
// cases apart.
void RunTree(benchmark::State& state, std::uint32_t blendType)
{
    TreeWorld world(blendType);
    for (auto _ : state)
    {
        EvaluateBlendTree(*world.tree, world.input, *world.output, *world.memory, nullptr, 0);
        benchmark::DoNotOptimize(world.output->entries[0].weight);
    }
}

void BM_FreeformDirectionalTreeNineChildren(benchmark::State& state)
{
    RunTree(state, kBlendTypeFreeformDirectional);
}
BENCHMARK(BM_FreeformDirectionalTreeNineChildren);

void BM_OneDimensionalTreeNineChildren(benchmark::State& state)
{
    // This type skips AddFreeformData, so the tree is evaluated just as the builder made it.
    RunTree(state, kBlendTypeOneD);
}
BENCHMARK(BM_OneDimensionalTreeNineChildren);
} // namespace

BENCHMARK_MAIN();
