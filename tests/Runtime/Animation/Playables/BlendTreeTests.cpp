/*
 * Checks how a blend tree turns parameters into leaf weights, playback data and a duration.
 * BuiltTree compiles a one-state controller and exposes its tree, and Set changes a parameter in
 * the values that the evaluation reads. Workspace owns the output and the scratch buffers, whose
 * capacity is part of what is tested. A test usually builds a tree, sets parameters, evaluates and
 * compares the weights by clip. The freeform functions are called directly on data filled in by
 * hand, because those cases need pair tables chosen freely.
 */
#include "Runtime/Animation/Playables/BlendTree.h"

#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using kinevra::memory::ChainedAllocator;

namespace
{
// One description serves all blend types, and a test fills in only what its type reads: the
// threshold in one dimension, x and y for directions, the parameter for direct blending.
BlendChildDescription Leaf(std::int32_t clip, float threshold = 0.0f, float x = 0.0f,
                           float y = 0.0f, std::string parameter = {})
{
    BlendChildDescription child;
    child.clip = clip;
    child.threshold = threshold;
    child.x = x;
    child.y = y;
    child.parameter = std::move(parameter);
    return child;
}

// The thresholds equal the clip numbers, so X = 1.5 lies halfway between clips 1 and 2.
std::vector<BlendChildDescription> OneDimensionalLeaves()
{
    return {Leaf(0, 0.0f), Leaf(1, 1.0f), Leaf(2, 2.0f)};
}
// A one-state controller whose state plays a blend tree of the given type
// over one leaf per child (leaf c plays clip c); parameters "X", "Y", "A",
// "B" are floats.
struct BuiltTree
{
    BuiltTree(std::uint32_t blendType, std::vector<BlendChildDescription> children,
              bool normalized = false)
    {
        ControllerDescription description;
        for (const char* name : {"X", "Y", "A", "B"})
            description.parameters.push_back({name, kValueKindFloat});
        MotionDescription motion;
        motion.kind = MotionDescription::kBlendTree;
        motion.blendType = blendType;
        motion.parameter = "X";
        motion.parameterY = "Y";
        motion.normalizedBlendValues = normalized;
        motion.children = std::move(children);
        // Counted from the motion, since the argument was emptied by the move above, and before
        // the motion itself is moved into the state.
        description.clipCount = static_cast<std::uint32_t>(motion.children.size());
        StateDescription state;
        state.name = "S";
        state.motions.push_back(std::move(motion));
        StateMachineDescription machine;
        machine.name = "Base";
        machine.states.push_back(std::move(state));
        description.stateMachines.push_back(std::move(machine));
        LayerDescription layer;
        layer.name = "Base";
        description.layers.push_back(layer);
        std::map<std::uint32_t, std::string> names;
        std::string error;
        constant = BuildControllerConstant(description, allocator, names, error).constant;
        EXPECT_NE(nullptr, constant) << error;
        // First state machine, first state, first tree: the only one that this description
        // produces.
        tree = constant->m_StateMachineArray[0]
                   ->m_StateConstantArray[0]
                   ->m_BlendTreeConstantArray[0]
                   .Get();
        input.parameterConstant = constant->m_Values.Get();
        // The input reads the controller's default values in place, so Set takes effect on the
        // next evaluation without another step.
        input.parameterValues = constant->m_DefaultValues.Get();
    }

    // Looks the name up by its ID, then writes through the record's own index, which counts within
    // the float values and not among all parameters. A failed check leaves only this function, so
    // the test goes on.
    void Set(const char* name, float value)
    {
        const std::int32_t index = FindValueIndex(input.parameterConstant, GetNameID(name));
        ASSERT_GE(index, 0);
        const ValueConstant& record = input.parameterConstant->m_ValueArray[index];
        constant->m_DefaultValues->m_FloatValues[record.m_Index] = value;
    }

    // Node 0 is the root and the leaves follow it, so clip c is played by node c + 1.
    BlendTreeNodeConstant& Node(std::uint32_t n) { return *tree->m_NodeArray[n]; }

    // The controller and the tree are built in this allocator's memory, so the two pointers below
    // are good only as long as this object.
    ChainedAllocator allocator;
    ControllerConstant* constant = nullptr;
    BlendTreeConstant* tree = nullptr;
    BlendTreeInput input;
};

struct Workspace
{
    explicit Workspace(std::uint32_t count)
        : output(CreateBlendTreeOutput(count, memory)),
          scratch(CreateBlendTreeMemory(count, memory))
    {
    }
    // Frees whatever the pointers hold at the end, which lets a test put another output in place,
    // provided it destroys the old one and uses the same allocator.
    ~Workspace()
    {
        DestroyBlendTreeOutput(output, memory);
        DestroyBlendTreeMemory(scratch, memory);
    }
    // Leaf weights by clip ID, 0 for clips the output does not list.
    std::vector<float> WeightsByClip(std::size_t clips) const
    {
        std::vector<float> weights(clips, 0.0f);
        // The list ends at a clip ID of -1 or, when it is full, at the capacity without an end
        // mark. The vector must be large enough for the highest clip ID listed.
        for (std::uint32_t e = 0; e < output->capacity && output->entries[e].clipID != -1; ++e)
            weights[output->entries[e].clipID] = output->entries[e].weight;
        return weights;
    }

    // Declared before the two pointers because members are initialised in this order, and both are
    // created from it.
    CountingAnimationAllocator memory;
    BlendTreeOutput* output;
    BlendTreeMemory* scratch;
};

void ExpectWeights(const std::vector<float>& expected, const std::vector<float>& actual,
                   const std::string& what)
{
    // Fatal, so that the loop cannot read past the shorter vector.
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << what << " child " << i;
}
} // namespace

// Between two thresholds the weight is shared by distance: at 1.5 clips 1 and 2 get 0.5 each.
// Beyond the first or the last threshold the end child takes the full weight.
TEST(BlendTreeWeights, OneDimensionalSharesBetweenNeighbours)
{
    BuiltTree built(kBlendTypeOneD, OneDimensionalLeaves());
    const struct
    {
        float x;
        std::vector<float> weights;
    } cases[] = {
        {1.5f, {0.0f, 0.5f, 0.5f}}, {-3.0f, {1.0f, 0.0f, 0.0f}}, {7.0f, {0.0f, 0.0f, 1.0f}}};
    for (const auto& c : cases)
    {
        Workspace workspace(4);
        built.Set("X", c.x);
        // Weights do not depend on clip lengths, so no clip bindings are passed.
        ASSERT_TRUE(EvaluateBlendTree(*built.tree, built.input, *workspace.output,
                                      *workspace.scratch, nullptr, 0));
        ExpectWeights(c.weights, workspace.WeightsByClip(3), "x = " + std::to_string(c.x));
    }
}

TEST(BlendTreeWeights, SimpleDirectionalCases)
{
    const struct
    {
        const char* what;
        std::vector<Vector2f> positions;
        Vector2f input;
        std::vector<float> weights;
    } cases[] = {
        {"centre and four directions",
         {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}},
         {0.5f, 0.5f},
         {0.0f, 0.5f, 0.5f, 0.0f, 0.0f}},
        {"no centre, input past the right child",
         {{1, 0}, {0, 1}, {0, -1}},
         {2.0f, 0.0f},
         {1.0f, 0.0f, 0.0f}},
        {"two centres", {{0, 0}, {0, 0}, {1, 0}}, {0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}},
        {"input at the origin without a centre", {{1, 0}, {0, 1}}, {0.0f, 0.0f}, {0.5f, 0.5f}},
    };
    for (const auto& c : cases)
    {
        std::vector<BlendChildDescription> children;
        for (std::size_t i = 0; i < c.positions.size(); ++i)
            children.push_back(
                Leaf(static_cast<std::int32_t>(i), 0.0f, c.positions[i].x, c.positions[i].y));
        BuiltTree built(kBlendTypeSimpleDirectional, children);
        built.Set("X", c.input.x);
        built.Set("Y", c.input.y);
        Workspace workspace(8);
        // Stale weights in the buffer must not leak into the result.
        std::fill(workspace.scratch->childWeights, workspace.scratch->childWeights + 8, 9.0f);
        ASSERT_TRUE(EvaluateBlendTree(*built.tree, built.input, *workspace.output,
                                      *workspace.scratch, nullptr, 0));
        ExpectWeights(c.weights, workspace.WeightsByClip(c.positions.size()), c.what);
    }
}

namespace
{
// Freeform data of n children at the given positions, every child each
// other's neighbour, pair vectors and inverse magnitudes as given.
struct FreeformData
{
    // Points the constant at this object's own vectors, so these reach their final size before
    // their addresses are taken. The pair tables hold n * n entries, one for each ordered pair,
    // all with the same given value.
    FreeformData(std::vector<Vector2f> childPositions, Vector2f pairVector, float pairInverse)
        : positions(std::move(childPositions))
    {
        const std::uint32_t n = static_cast<std::uint32_t>(positions.size());
        for (const Vector2f& p : positions)
            magnitudes.push_back(std::sqrt(p.x * p.x + p.y * p.y));
        pairs.assign(n * n, pairVector);
        inverse.assign(n * n, pairInverse);
        for (std::uint32_t i = 0; i < n; ++i)
            neighbours.push_back(i);
        lists = std::vector<MotionNeighborList>(n);
        // The lists share one array of 0 to n - 1, so a child also appears among its own
        // neighbours.
        for (MotionNeighborList& list : lists)
        {
            list.m_Count = n;
            list.m_NeighborArray.Set(neighbours.data());
        }
        data.m_ChildCount = n;
        data.m_ChildPositionArray.Set(positions.data());
        data.m_ChildMagnitudeCount = n;
        data.m_ChildMagnitudeArray.Set(magnitudes.data());
        data.m_ChildPairVectorCount = n * n;
        data.m_ChildPairVectorArray.Set(pairs.data());
        data.m_ChildPairAvgMagInvCount = n * n;
        data.m_ChildPairAvgMagInvArray.Set(inverse.data());
        data.m_ChildNeighborListCount = n;
        data.m_ChildNeighborListArray.Set(lists.data());
    }
    // The constant refers to the vectors of this object; a copy could refer to those of the
    // original.
    FreeformData(const FreeformData&) = delete;

    std::vector<Vector2f> positions;
    std::vector<float> magnitudes;
    std::vector<Vector2f> pairs;
    std::vector<float> inverse;
    std::vector<std::uint32_t> neighbours;
    std::vector<MotionNeighborList> lists;
    Blend2dDataConstant data;
};
} // namespace

TEST(BlendTreeWeights, FreeformWithoutPositivePairWeightsGivesEqualShares)
{
    // A pair vector of no angle and a tiny magnitude step, against a large
    // magnitude difference: every pair weight falls far below 0.
    FreeformData directional({{1, 0}, {0, 1}, {-1, 0}}, {0.0f, 1e-3f}, 1e6f);
    // Starts at -1, a value that cannot pass for a share, so an entry left unwritten would be
    // noticed.
    std::vector<float> weights(3, -1.0f);
    std::vector<Vector2f> polar(3);
    Blend2DFreeformDirectional(directional.data, weights.data(), polar.data(), 2.0f, 0.0f);
    ExpectWeights({1.0f / 3, 1.0f / 3, 1.0f / 3}, weights, "directional");
    // The input (2, 0) points the same way as the first child, so the angle is 0. Its length of 2
    // less the child's length of 1 leaves the 1 checked below. The second child is a quarter turn
    // away, hence pi / 2.
    EXPECT_NEAR(0.0f, polar[0].x, 1e-6f);
    EXPECT_NEAR(1.5707964f, polar[1].x * -1.0f, 1e-5f) << "angle negated on the other side";
    EXPECT_NEAR(1.0f, polar[0].y, 1e-6f) << "input magnitude minus the child's";

    FreeformData cartesian({{1, 0}, {0, 1}, {-1, 0}}, {-1.0f, -1.0f}, 10.0f);
    // Clears the shares of the directional run, which would otherwise already be the expected
    // result.
    std::fill(weights.begin(), weights.end(), -1.0f);
    Blend2DFreeformCartesian(cartesian.data, weights.data(), polar.data(), 5.0f, 5.0f);
    ExpectWeights({1.0f / 3, 1.0f / 3, 1.0f / 3}, weights, "cartesian");
}

// The first child is aligned with the input and gets 1, the second is a quarter turn away and gets
// 1 - 0.5 = 0.5. Divided by their sum of 1.5 this makes 2/3 and 1/3.
TEST(BlendTreeWeights, FreeformDirectionalFavoursTheAlignedChild)
{
    // Without neighbours only the angle counts: 1 - |angle| / pi, normalised.
    FreeformData data({{1, 0}, {0, 1}}, {1.0f, 0.0f}, 1.0f);
    // With the neighbour lists empty the pair tables are not consulted, so the values given above
    // do not matter.
    for (MotionNeighborList& list : data.lists)
        list.m_Count = 0;
    std::vector<float> weights(2);
    std::vector<Vector2f> polar(2);
    Blend2DFreeformDirectional(data.data, weights.data(), polar.data(), 1.0f, 0.0f);
    ExpectWeights({1.0f / 1.5f, 0.5f / 1.5f}, weights, "angles 0 and pi/2");
}

// The parameters add up to 1.4. Normalised, 0.8 becomes about 0.571 and 0.6 about 0.429; otherwise
// they pass through although their total exceeds 1.
TEST(BlendTreeWeights, DirectBlendNormalisesOnlyWhenAsked)
{
    for (bool normalized : {true, false})
    {
        BuiltTree built(kBlendTypeDirect, {Leaf(0, 0, 0, 0, "A"), Leaf(1, 0, 0, 0, "B")},
                        normalized);
        built.Set("A", 0.8f);
        built.Set("B", 0.6f);
        Workspace workspace(4);
        ASSERT_TRUE(EvaluateBlendTree(*built.tree, built.input, *workspace.output,
                                      *workspace.scratch, nullptr, 0));
        ExpectWeights(normalized ? std::vector<float>{0.8f / 1.4f, 0.6f / 1.4f}
                                 : std::vector<float>{0.8f, 0.6f},
                      workspace.WeightsByClip(2), normalized ? "normalised" : "as set");
    }
}

TEST(BlendTreeWeights, LeavesCarryInputIndexTimeScaleAndWeightedDuration)
{
    BuiltTree built(kBlendTypeOneD, OneDimensionalLeaves());
    // Clip lengths 2 and 4 for clips 0 and 1, none for clip 2.
    ClipMuscleConstant clipA, clipB;
    // Clip A runs from 0 to 2 and clip B from 1 to 5, which gives the lengths 2 and 4. The start
    // of 1 makes sure that the length is a difference and not just the stop time.
    clipA.m_StopTime = 2.0f;
    clipB.m_StartTime = 1.0f;
    clipB.m_StopTime = 5.0f;
    // Indexed by clip ID. The third entry is left without a clip, which the evaluation has to
    // accept.
    ClipBindingEntry clips[3];
    clips[0].clip = &clipA;
    clips[1].clip = &clipB;
    built.Node(1).m_Duration = 0.5f;
    built.Node(2).m_Duration = 0.0f;
    built.Node(2).m_Mirror = true;
    built.Node(2).m_CycleOffset = 0.25f;

    Workspace workspace(4);
    // Halfway between the first two thresholds, so clips 0 and 1 weigh 0.5 each and clip 2 is not
    // listed.
    built.Set("X", 0.5f);
    ASSERT_TRUE(EvaluateBlendTree(*built.tree, built.input, *workspace.output, *workspace.scratch,
                                  clips, 3));
    const BlendTreeOutputEntry* entries = workspace.output->entries;
    EXPECT_EQ(0, entries[0].inputIndex);
    // The time scale is the inverse of the leaf's duration: 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ(2.0f, entries[0].timeScale);
    EXPECT_EQ(1, entries[1].inputIndex);
    EXPECT_FLOAT_EQ(1.0f, entries[1].timeScale) << "duration 0 plays at time scale 1";
    EXPECT_TRUE(entries[1].mirror);
    EXPECT_FLOAT_EQ(0.25f, entries[1].cycleOffset);
    // The end mark follows directly after the two weighted leaves.
    EXPECT_EQ(-1, entries[2].clipID);
    // |2 * 0.5| * 0.5 + |4 * 0| * 0.5, total weight 1.
    EXPECT_FLOAT_EQ(0.5f, workspace.output->duration);

    // Clip 2 alone: its leaf is input 2 although the others are unweighted.
    built.Set("X", 2.0f);
    ASSERT_TRUE(EvaluateBlendTree(*built.tree, built.input, *workspace.output, *workspace.scratch,
                                  clips, 3));
    EXPECT_EQ(2, entries[0].clipID);
    // The input index names the child and not the place in the list: the only entry stands first
    // but still reports input 2.
    EXPECT_EQ(2, entries[0].inputIndex);
    EXPECT_EQ(-1, entries[1].clipID);
}

TEST(BlendTreeWeights, DurationWithoutWeightedLeavesAndPartialTotals)
{
    BuiltTree built(kBlendTypeDirect, {Leaf(0, 0, 0, 0, "A"), Leaf(1, 0, 0, 0, "B")});
    ClipMuscleConstant clip;
    clip.m_StopTime = 3.0f;
    ClipBindingEntry clips[2];
    clips[0].clip = &clip;
    clips[1].clip = &clip;
    built.Node(1).m_Duration = 1.0f;
    built.Node(2).m_Duration = 1.0f;
    Workspace workspace(4);

    built.Set("A", 0.0f);
    // A negative parameter counts as no weight, so neither leaf is listed and the duration falls
    // back to 1.
    built.Set("B", -2.0f);
    ASSERT_TRUE(EvaluateBlendTree(*built.tree, built.input, *workspace.output, *workspace.scratch,
                                  clips, 2));
    EXPECT_FLOAT_EQ(1.0f, workspace.output->duration) << "all-zero leaves";
    EXPECT_EQ(-1, workspace.output->entries[0].clipID);

    built.Set("A", 0.25f);
    ASSERT_TRUE(EvaluateBlendTree(*built.tree, built.input, *workspace.output, *workspace.scratch,
                                  clips, 2));
    // The clip lasts 3 and weighs 0.25, which gives 0.75; divided by the total weight of 0.25 it
    // is 3 again. B is still at -2 and adds nothing.
    EXPECT_FLOAT_EQ(3.0f, workspace.output->duration) << "a total below 1 divides";
}

TEST(BlendTreeWeights, MissingParameterKeepsTheChildBuffer)
{
    BuiltTree built(kBlendTypeOneD,
                    std::vector<BlendChildDescription>{Leaf(0, 0.0f), Leaf(1, 1.0f)});
    // Replaces the root's parameter with a name that the controller does not have. The evaluation
    // still succeeds but computes no child weights, so the values placed in the scratch buffer
    // below come out as the result.
    built.Node(0).m_BlendEventID = GetNameID("Missing");
    Workspace workspace(4);
    workspace.scratch->childWeights[0] = 0.25f;
    workspace.scratch->childWeights[1] = 0.75f;
    ASSERT_TRUE(EvaluateBlendTree(*built.tree, built.input, *workspace.output, *workspace.scratch,
                                  nullptr, 0));
    ExpectWeights({0.25f, 0.75f}, workspace.WeightsByClip(2), "kept buffer");
}

TEST(BlendTreeWeights, WorkspaceSmallerThanTheTreeEvaluatesNothing)
{
    BuiltTree built(kBlendTypeOneD, OneDimensionalLeaves());
    // Room for two where the tree has three leaves. The evaluation reports failure and leaves an
    // empty list and a duration of 1, so a caller that ignores the result finds no old leaves.
    Workspace workspace(2);
    EXPECT_FALSE(EvaluateBlendTree(*built.tree, built.input, *workspace.output, *workspace.scratch,
                                   nullptr, 0));
    EXPECT_EQ(-1, workspace.output->entries[0].clipID);
    EXPECT_FLOAT_EQ(1.0f, workspace.output->duration);

    // An output with room for one leaf lists the first weighted one only.
    Workspace narrow(4);
    // The old output is given back before the pointer is replaced; the destructor then frees the
    // new one. The scratch buffers keep their full size, so only the output is short.
    DestroyBlendTreeOutput(narrow.output, narrow.memory);
    narrow.output = CreateBlendTreeOutput(1, narrow.memory);
    built.Set("X", 1.5f);
    ASSERT_TRUE(
        EvaluateBlendTree(*built.tree, built.input, *narrow.output, *narrow.scratch, nullptr, 0));
    // At 1.5 clip 0 has no weight and clips 1 and 2 have 0.5 each, so the single place goes to
    // clip 1 and clip 2 is dropped.
    EXPECT_EQ(1, narrow.output->entries[0].clipID);
}
