/*
 * Tests clip, mixer, pose and layer nodes of a playable graph, mostly without a real clip, so a
 * node's own rules show. The usual path is to create nodes through an allocator, connect them,
 * bind the graph, prepare it, evaluate into a fixture's output and read values, masks and motion.
 * GraphOwner tears down the graphs of most tests, while the two tests about destruction build and
 * destroy by hand because teardown is what they measure. The destroy log is shared by the whole
 * program, so a test that reads it has to clear it first.
 */
#include "PlayableTestSupport.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"

#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/MemoryRouter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Function-local static, so the list outlives each test and keeps names from earlier ones until
// someone clears it.
std::vector<std::string>& DestroyLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// A node that logs its destruction and answers parameter calls with result.
class NamedPlayable : public AnimationPlayable
{
public:
    // The default result 4 is a single bit, which lets a test tell this node's answer apart once
    // several answers are ORed together.
    explicit NamedPlayable(std::string nodeName, std::int32_t parameterResult = 4)
        : name(std::move(nodeName)), result(parameterResult)
    {
    }
    // The name is logged before the base call, because the node can't be counted on to exist
    // afterwards. The order of the log is therefore the order in which nodes are destroyed.
    void DestroySelf(kinevra::memory::Allocator& allocator) override
    {
        DestroyLog().push_back(name);
        AnimationPlayable::DestroySelf(allocator);
    }
    // Ignores both the parameter and the value. Only SetFloat is overridden, so other parameter
    // calls still get the base answer.
    std::int32_t SetFloat(std::uint32_t, float) override { return result; }

    std::string name;
    std::int32_t result;
};

// Fills the id and the two times; the remaining fields keep the defaults of FrameData.
FrameData Frame(std::int32_t id, double previousTime, double time)
{
    FrameData frame;
    frame.frameId = id;
    frame.previousTime = previousTime;
    frame.time = time;
    return frame;
}
} // namespace

TEST(AnimationClipPlayable, PrepareFrameAdvancesOncePerFrameUnlessPaused)
{
    const struct
    {
        const char* what;
        PlayState state;
        float timeScale;
        std::vector<FrameData> frames;
        float time;
        float previousTime;
    } cases[] = {
        {"paused", kPlayStatePaused, 1.0f, {Frame(0, 0.0, 0.5)}, 0.0f, 0.0f},
        {"one frame id twice",
         kPlayStatePlaying,
         1.0f,
         {Frame(0, 0.0, 0.5), Frame(0, 0.0, 0.5)},
         0.5f,
         0.0f},
        {"two frames at time scale 2",
         kPlayStatePlaying,
         2.0f,
         {Frame(0, 0.0, 0.5), Frame(1, 0.5, 0.75)},
         1.5f,
         1.0f},
    };
    for (const auto& c : cases)
    {
        // A new clip per case, so neither the time nor the last seen frame id carries over to the
        // next case.
        GraphOwner graph;
        auto* clip = graph.Root<AnimationClipPlayable>();
        clip->SetPlayState(c.state);
        clip->SetTimeScale(c.timeScale);
        for (const FrameData& frame : c.frames)
            clip->PrepareFrame(frame);
        EXPECT_FLOAT_EQ(c.time, static_cast<float>(clip->GetTime())) << c.what;
        EXPECT_FLOAT_EQ(c.previousTime, clip->GetPreviousTime()) << c.what;
    }
}

// Two calls are needed: after the first one the previous time would only be the clip's starting
// time. The second must push 1.25 into the previous slot.
TEST(AnimationClipPlayable, SetTimeKeepsTheOldTimeAsPrevious)
{
    GraphOwner graph;
    auto* clip = graph.Root<AnimationClipPlayable>();
    clip->SetTime(1.25);
    clip->SetTime(2.5);
    EXPECT_DOUBLE_EQ(2.5, clip->GetTime());
    EXPECT_FLOAT_EQ(1.25f, clip->GetPreviousTime());
}

// With write defaults off, a clipless node copies the reference values and marks all five as
// written. With them on, it must not mark the full set.
TEST(AnimationClipPlayable, WithoutAClipWriteDefaultsDecidesWhatIsWritten)
{
    for (bool writeDefaults : {false, true})
    {
        // Root motion is switched on so that the output has a motion part to check.
        EvaluationFixture fixture(true, false);
        ValueArray* reference = CreateValueArray(*fixture.constant.valueConstant, fixture.memory);
        // 42 and (7, 8, 9) differ from the fixture's defaults of 10 and (1, 2, 3), so a copied
        // value reveals which array it came from.
        reference->m_FloatValues[0] = 42.0f;
        reference->m_PositionValues[0] = float4(7.0f, 8.0f, 9.0f, 0.0f);
        fixture.input.referenceValues = reference;
        // A leftover value put there on purpose: reading 0 after Evaluate proves that the motion
        // was reset, in both modes.
        fixture.output->motion->gravityWeight = 0.5f;

        GraphOwner graph;
        auto* clip = graph.Root<AnimationClipPlayable>();
        clip->SetWriteDefaults(writeDefaults);
        BindGraph(*clip, fixture.constant);
        EXPECT_TRUE(clip->IsBound());
        EXPECT_EQ(nullptr, clip->GetMuscleConstant()) << "no clip: clipless";
        clip->Evaluate(fixture.constant, fixture.input, *fixture.output);
        const ValueArrayMask& mask = *fixture.output->mask;
        EXPECT_EQ(!writeDefaults, mask.m_FloatValues[0] && mask.m_PositionValues[0] &&
                                      mask.m_QuaternionValues[0] && mask.m_ScaleValues[0] &&
                                      mask.m_IntValues[0]);
        if (!writeDefaults)
        {
            EXPECT_FLOAT_EQ(42.0f, fixture.output->values->m_FloatValues[0]);
            EXPECT_FLOAT_EQ(9.0f, fixture.output->values->m_PositionValues[0].z);
        }
        EXPECT_FLOAT_EQ(0.0f, fixture.output->motion->gravityWeight) << "motion reset";
        // The reference came from the fixture's allocator, so it has to go back before the fixture
        // ends with this iteration.
        DestroyValueArray(reference, fixture.memory);
    }
}

// Both event modes have to cope with a missing clip and leave the list untouched; the last mode
// set stays readable.
TEST(AnimationClipPlayable, EventsWithoutAClipCollectNothing)
{
    GraphOwner graph;
    auto* clip = graph.Root<AnimationClipPlayable>();
    std::vector<AnimationEventRecord> events;
    for (std::int32_t mode : {25, 128})
    {
        clip->SetEventMode(mode);
        clip->CollectAnimationEvents(events, mode == 25 ? 1.0f : 0.0f);
    }
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(128, clip->GetEventMode());
    EXPECT_EQ(nullptr, clip->GetAsset());
}

// SetInputConnection raises the flag even when it fails, while PrepareEvaluation clears it. The
// flag is also seen from above: a change in a lower mixer shows at the root.
TEST(AnimationPlayableGraph, InputsChangedFollowsConnectionsAndPreparation)
{
    EvaluationFixture fixture;
    GraphOwner graph;
    auto* mixer = graph.Root<AnimationMixerPlayable>();
    auto* leaf = graph.Make<FixedPlayable>();
    EXPECT_FALSE(mixer->HasInputsChanged());
    ASSERT_TRUE(mixer->SetInputConnection(leaf, -1));
    EXPECT_TRUE(mixer->HasInputsChanged());
    mixer->PrepareEvaluation(fixture.constant, nullptr);
    EXPECT_FALSE(mixer->HasInputsChanged());
    EXPECT_FALSE(mixer->SetInputConnection(leaf, 7)) << "no such port";
    EXPECT_TRUE(mixer->HasInputsChanged()) << "set whatever the result";

    auto* other = graph.Root<AnimationMixerPlayable>();
    auto* below = graph.Make<AnimationMixerPlayable>();
    ASSERT_TRUE(ConnectAnimationPlayables(below, other, 0, -1));
    // ConnectAnimationPlayables links the nodes without raising the flag, unlike
    // SetInputConnection, so the next step starts from a clear state.
    EXPECT_FALSE(other->HasInputsChanged());
    // A change below reaches the root.
    ASSERT_TRUE(below->SetInputConnection(graph.Make<FixedPlayable>(), -1));
    EXPECT_TRUE(other->HasInputsChanged());
    other->PrepareEvaluation(fixture.constant, nullptr);
    EXPECT_FALSE(other->HasInputsChanged());
    // Disconnecting leaves the subtree to the caller.
    AnimationPlayable* leafBelow = below->GetAnimationInput(0);
    // The leaf was fetched first, as the port no longer leads to it after this call. The flag on
    // the lower mixer stays clear, which also shows that preparing the root had cleared it there.
    DisconnectAnimationPlayable(below, 0);
    EXPECT_FALSE(below->HasInputsChanged());
    // Once disconnected, the leaf is no longer reached through any root in GraphOwner, so it is
    // released and destroyed here with the allocator that made it.
    ReleaseGraph(*leafBelow);
    leafBelow->DestroyGraph(graph.memory);
}

// Inputs go first, in port order, each with its own subtree: leaf before left, then right, then
// root. The local allocator allows the live count to be checked right after the destruction.
TEST(AnimationPlayableGraph, DestroyGraphReturnsChildrenBeforeTheirParent)
{
    DestroyLog().clear();
    CountingAnimationAllocator memory;
    auto* root = CreateAnimationPlayable<NamedPlayable>(memory, "root");
    auto* left = CreateAnimationPlayable<NamedPlayable>(memory, "left");
    auto* right = CreateAnimationPlayable<NamedPlayable>(memory, "right");
    auto* leaf = CreateAnimationPlayable<NamedPlayable>(memory, "leaf");
    ASSERT_TRUE(ConnectAnimationPlayables(left, root, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(right, root, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(leaf, left, 0, -1));
    root->DestroyGraph(memory);
    EXPECT_EQ((std::vector<std::string>{"leaf", "left", "right", "root"}), DestroyLog());
    EXPECT_EQ(0, memory.GetLive());
}

// The mixer contributes 1 and ORs in each input's answer: 1 | 4 | 16 = 21. Distinct bits make a
// skipped input visible.
TEST(AnimationPlayableGraph, ParametersReturnOneOredWithEveryInput)
{
    GraphOwner graph;
    auto* root = graph.Root<AnimationMixerPlayable>();
    EXPECT_EQ(1, root->SetFloat(5, 1.0f)) << "no inputs";
    auto* notFound = graph.Make<NamedPlayable>("a", 4);
    auto* curve = graph.Make<NamedPlayable>("b", 16);
    Attach(notFound, root, 1.0f);
    Attach(curve, root, 1.0f);
    EXPECT_EQ(1 | 4 | 16, root->SetFloat(5, 1.0f));
    EXPECT_EQ(1, root->SetTrigger(5)) << "the base form of a leaf answers 1";
}

// Capture is a one-shot request: the first PrepareEvaluation with an output copies it and clears
// the request, and Evaluate then replays values, mask and motion.
TEST(AnimationPlayableGraph, PosePlayableReplaysWhatItCaptured)
{
    EvaluationFixture fixture(true, false);
    GraphOwner graph;
    auto* pose = graph.Root<AnimationPosePlayable>();
    pose->SetCapture(true);
    BindGraph(*pose, fixture.constant);

    PlayableEvaluationOutput* kept =
        CreateEvaluationOutput(*fixture.constant.valueConstant, true, false, false, fixture.memory);
    kept->values->m_FloatValues[0] = 3.0f;
    kept->mask->m_FloatValues[0] = true;
    kept->motion->motionX.t = float4(1.0f, 2.0f, 3.0f, 0.0f);
    pose->PrepareEvaluation(fixture.constant, kept);
    EXPECT_FALSE(pose->GetCapture());
    // A later frame's output is not captured again.
    kept->values->m_FloatValues[0] = 99.0f;
    // The source now holds 99, so the 3 expected below shows both that the pose owns a copy and
    // that it was not refreshed.
    pose->PrepareEvaluation(fixture.constant, kept);

    pose->Evaluate(fixture.constant, fixture.input, *fixture.output);
    EXPECT_FLOAT_EQ(3.0f, fixture.output->values->m_FloatValues[0]);
    EXPECT_TRUE(fixture.output->mask->m_FloatValues[0]);
    // The position was never marked in the captured output, so the replay must leave it unmarked
    // too.
    EXPECT_FALSE(fixture.output->mask->m_PositionValues[0]);
    EXPECT_FLOAT_EQ(2.0f, fixture.output->motion->motionX.t.y);
    DestroyEvaluationOutput(kept, fixture.memory);
}

// The leaf reports a displacement of 2. With a delta of 0.5 it becomes 2 / 0.5 = 4, a delta of 0
// gives 0 instead of a division by zero, and linear velocity blending keeps the 2 as it is.
TEST(AnimationPlayableGraph, RootEvaluationFillsDefaultsAndTurnsDisplacementsIntoVelocities)
{
    const struct
    {
        float deltaTime;
        bool linear;
        float velocity;
    } cases[] = {{0.5f, false, 4.0f}, {0.0f, false, 0.0f}, {0.5f, true, 2.0f}};
    for (const auto& c : cases)
    {
        EvaluationFixture fixture(true, false);
        fixture.animatorInput.deltaTime = c.deltaTime;
        fixture.animatorInput.linearVelocityBlending = c.linear;
        GraphOwner graph;
        auto* leaf = graph.Root<FixedPlayable>();
        leaf->floatValue = 5.0f;
        // Position and int are left unmarked by the leaf, so the values read below can only be the
        // fixture's defaults.
        leaf->floatOnly = true;
        leaf->motionT = float4(2.0f, 0.0f, 0.0f, 0.0f);
        BeginRootEvaluation(fixture.constant, fixture.input, *fixture.output);
        leaf->Evaluate(fixture.constant, fixture.input, *fixture.output);
        EndRootEvaluation(fixture.constant, fixture.input, *fixture.output);
        EXPECT_FLOAT_EQ(5.0f, fixture.output->values->m_FloatValues[0]);
        EXPECT_FLOAT_EQ(3.0f, fixture.output->values->m_PositionValues[0].z) << "default";
        EXPECT_EQ(7, fixture.output->values->m_IntValues[0]) << "default";
        EXPECT_FLOAT_EQ(c.deltaTime, fixture.output->motion->deltaTime);
        EXPECT_FLOAT_EQ(c.velocity, fixture.output->motion->velocity.x)
            << "dt " << c.deltaTime << " linear " << c.linear;
    }
}

// GraphOwner is avoided because it calls ReleaseGraph first; here DestroyGraph alone has to free
// what binding allocated.
TEST(AnimationPlayableGraph, DestroyingBoundNodesWithoutAReleaseFreesTheirData)
{
    // Bound data is counted in the animation memory label, not in the local counting allocator
    // that holds the nodes.
    const auto animationBlocks = []
    {
        const BaseAllocator* allocator = GetMemoryRouter().GetAllocator(kMemAnimation);
        return allocator != nullptr ? allocator->GetAllocationCount() : -1;
    };
    EvaluationFixture fixture;
    CountingAnimationAllocator memory;
    // Taken before any node exists, so the final comparison covers everything the graph allocated
    // there.
    const std::int32_t before = animationBlocks();
    auto* layers = CreateAnimationPlayable<AnimationLayerMixerPlayable>(memory);
    auto* pose = CreateAnimationPlayable<AnimationPosePlayable>(memory);
    ASSERT_TRUE(ConnectAnimationPlayables(pose, layers, 0, -1));
    ASSERT_TRUE(
        ConnectAnimationPlayables(CreateAnimationPlayable<FixedPlayable>(memory), layers, 0, -1));
    BindGraph(*layers, fixture.constant);
    ASSERT_NE(nullptr, layers->GetKeptOutput(1));
    EXPECT_LT(before, animationBlocks());
    layers->DestroyGraph(memory);
    EXPECT_EQ(before, animationBlocks());
}
