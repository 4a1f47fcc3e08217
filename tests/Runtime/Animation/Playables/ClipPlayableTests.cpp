// Clip playables over a real clip: a stored clip with a built muscle
// constant, read in a fresh object model per test.
#include "PlayableTestSupport.h"
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Kinevra/SkeletonValueTransfer.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"
#include "tests/Runtime/Animation/Kinevra/PoseTestSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
// Each test gets a new instance of this fixture from gtest, so edits a test makes through
// m_Constant or m_Entry cannot reach another test. m_Constant is the muscle constant obtained from
// m_Clip, and m_Entry.clip points at that same constant, so changing one field there alters what
// the playable under test evaluates.
class ClipPlayableTest : public ::testing::Test
{
protected:
    // The engine objects have to be started before CreateByClassID can be used here. A failed
    // ASSERT in SetUp makes gtest skip the test body but still run TearDown, so the engine objects
    // are stopped in either case.
    void SetUp() override
    {
        StartEngineObjectsForTest();
        m_Clip = static_cast<AnimationClip*>(Object::CreateByClassID(
            AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Clip);
        ASSERT_TRUE(
            ReadPlain(*m_Clip, ReadHexFixture("../AnimationClip/Fixtures/ClipRigMuscle.hex")));
        m_Constant = m_Clip->GetBuiltMuscleClip();
        ASSERT_NE(nullptr, m_Constant);
        // Pins the clip to the range 0 to 2 seconds, whatever the stored clip holds. The numbers
        // further down depend on it: time 1.0 is halfway through the loop, and a normalised 0.25
        // is 0.5 s.
        m_Constant->m_StartTime = 0.0f;
        m_Constant->m_StopTime = 2.0f;
        AnimationEvent event;
        // The event lies at 0, yet windows such as 0.25 to 0.5 are expected to yield a record too.
        // A record therefore describes a clip and its time window, not an event found inside that
        // window.
        event.time = 0.0f;
        event.functionName = "Step";
        m_Clip->GetEvents().push_back(event);
        m_Entry.clip = m_Constant;
        m_Entry.curveCount = 0;
    }
    void TearDown() override { StopEngineObjectsForTest(); }

    // Makes a root clip playable and binds it against a table holding the single entry for m_Clip.
    // The clip is set before BindGraph because binding picks the entry that belongs to the
    // playable's clip. The callers declare the EvaluationFixture before the GraphOwner, so the
    // graph is destroyed first, while the constant it was bound to still exists.
    AnimationClipPlayable* Playable(GraphOwner& graph, EvaluationFixture& fixture)
    {
        auto* playable = graph.Root<AnimationClipPlayable>();
        playable->SetClip(m_Clip);
        // The constant receives the address of a fixture member, not of a local, so the entry is
        // still there when the playable is evaluated after this helper has returned.
        fixture.constant.clipBindings = &m_Entry;
        fixture.constant.clipBindingCount = 1;
        BindGraph(*playable, fixture.constant);
        return playable;
    }

    AnimationClip* m_Clip = nullptr;
    ClipMuscleConstant* m_Constant = nullptr;
    ClipBindingEntry m_Entry;
};

// Compares bit patterns, so neighbouring floats count as different, as do 0.0 and -0.0.
// EXPECT_FLOAT_EQ would accept values up to four float steps apart, too loose for window starts
// that are nudged by a few steps.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
} // namespace

TEST_F(ClipPlayableTest, BindTakesTheEntryOfItsClipAndCollectsIt)
{
    EvaluationFixture fixture;
    GraphOwner graph;
    AnimationClipPlayable* playable = Playable(graph, fixture);
    EXPECT_EQ(m_Constant, playable->GetMuscleConstant());
    EXPECT_EQ(m_Clip, playable->GetAsset());
    std::vector<AnimationClip*> clips;
    playable->CollectClips(clips);
    EXPECT_EQ(std::vector<AnimationClip*>{m_Clip}, clips);
    // Clearing has to drop the muscle constant along with the bound state, because that pointer
    // came out of the caller's binding table.
    playable->ClearBindings();
    EXPECT_FALSE(playable->IsBound());
    EXPECT_EQ(nullptr, playable->GetMuscleConstant());
}

TEST_F(ClipPlayableTest, EventWindowsFollowTheEventMode)
{
    const struct
    {
        const char* what;
        std::int32_t mode;
        float weight;
        float time;
        float previousTime;
        bool collected;
        // Checked bit for bit. 8388608 is 2^23 and a float step just above 1 is 2^-23, so the last
        // case expects a start eight steps above 1, about 1.00000095. That start lies after the
        // window's end of 1.
        float windowStart;
        float windowEnd;
    } cases[] = {
        {"mode 25 at time 0 opens before the start", 25, 1.0f, 0.0f, 0.0f, true, -1e-6f, 0.0f},
        {"mode 128 at weight 0", 128, 0.0f, 0.5f, 0.25f, false, 0.0f, 0.0f},
        {"mode 128 at weight 1", 128, 1.0f, 0.5f, 0.25f, true, 0.25f, 0.5f},
        {"mode 1 at weight 0 still collects", 1, 0.0f, 0.5f, 0.25f, true, 0.25f, 0.5f},
        {"mode 1 at clip time 1 opens just past it", 1, 1.0f, 1.0f, 0.5f, true,
         1.0f + 8.0f / 8388608.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        // A new graph for each case keeps the times set by one case from becoming the previous
        // time of the next.
        EvaluationFixture fixture;
        GraphOwner graph;
        AnimationClipPlayable* playable = Playable(graph, fixture);
        playable->SetEventMode(c.mode);
        // Two calls are needed to form a window: the second one turns the first time into the
        // previous time. With 0.25 and then 0.5 the window runs from 0.25 to 0.5.
        playable->SetTime(c.previousTime);
        playable->SetTime(c.time);
        std::vector<AnimationEventRecord> events;
        playable->CollectAnimationEvents(events, c.weight);
        // An ASSERT, because events[0] is read below and indexing an empty vector is undefined.
        ASSERT_EQ(c.collected ? 1u : 0u, events.size()) << c.what;
        if (!c.collected)
            continue;
        EXPECT_TRUE(SameBits(c.windowStart, events[0].previousTime))
            << c.what << ": " << events[0].previousTime;
        EXPECT_FLOAT_EQ(c.windowEnd, events[0].time) << c.what;
        EXPECT_EQ(m_Clip, events[0].clip);
        EXPECT_FLOAT_EQ(c.weight, events[0].weight);
    }
}

TEST_F(ClipPlayableTest, LoopingClipEndsTheWindowAtTheTransitionsEnd)
{
    m_Constant->m_LoopTime = true;
    StateMachineMemory machine;
    machine.m_TransitionStartTime = 0.25f;
    machine.m_TransitionDuration = 0.5f;
    EvaluationFixture fixture;
    GraphOwner graph;
    AnimationClipPlayable* playable = Playable(graph, fixture);
    playable->SetEventMode(2);
    playable->SetStateMachineMemory(&machine);
    playable->SetTime(1.4);
    // On its own the playable would report 1.4 to 1.5. The transition ends at 1.0, before 1.4, so
    // the start is pulled back to 1.0 as well and the window becomes empty instead of running
    // backwards.
    playable->SetTime(1.5);
    std::vector<AnimationEventRecord> events;
    playable->CollectAnimationEvents(events, 1.0f);
    ASSERT_EQ(1u, events.size());
    // 0.25 of the 2-second clip is 0.5 s, plus the 0.5 s transition.
    EXPECT_FLOAT_EQ(1.0f, events[0].time);
    EXPECT_FLOAT_EQ(1.0f, events[0].previousTime) << "the window does not start after its end";

    // Without the state machine memory the window is the playable's own.
    playable->SetStateMachineMemory(nullptr);
    // Emptied so that events[0] below can come from the second collection alone.
    events.clear();
    playable->CollectAnimationEvents(events, 1.0f);
    EXPECT_FLOAT_EQ(1.5f, events[0].time);
}

TEST_F(ClipPlayableTest, GravityWeightOfAGenericAvatarWithoutARootMotionBone)
{
    AvatarConstant avatar;
    for (bool writeDefaults : {true, false})
    {
        EvaluationFixture fixture(true, false);
        fixture.constant.avatarConstant = &avatar;
        // Makes float value 0 the source of the gravity weight. This test binds no curve to it, so
        // the outcome depends on the write-defaults flag: 1 when the flag is set, otherwise the
        // 0.25 stored as the default on the next line.
        fixture.constant.gravityWeightIndex = 0;
        fixture.values.values->m_FloatValues[0] = 0.25f;
        GraphOwner graph;
        AnimationClipPlayable* playable = Playable(graph, fixture);
        playable->SetWriteDefaults(writeDefaults);
        playable->SetTime(0.5);
        BeginRootEvaluation(fixture.constant, fixture.input, *fixture.output);
        playable->Evaluate(fixture.constant, fixture.input, *fixture.output);
        // Without write defaults the float counts as written (the default).
        EXPECT_FLOAT_EQ(writeDefaults ? 1.0f : 0.25f, fixture.output->motion->gravityWeight)
            << "write defaults " << writeDefaults;
    }
}

TEST_F(ClipPlayableTest, HumanoidAdditiveClipLeavesMotionResetAndGoalsAtIdentity)
{
    EvaluationFixture fixture(false, true);
    fixture.input.additive = 1;
    GraphOwner graph;
    AnimationClipPlayable* playable = Playable(graph, fixture);
    playable->SetTime(0.75);
    // The step from 0.75 to 1.0 gives the playable a time difference of 0.25, so the deltaTime of
    // 0 expected below shows a reset and not a clip standing still.
    playable->SetTime(1.0);
    // A non-zero velocity is planted before the evaluation. Reading 0 afterwards shows that
    // Evaluate reset the motion, and not that it left the field untouched.
    fixture.output->motion->velocity = float4(1.0f, 1.0f, 1.0f, 0.0f);
    playable->Evaluate(fixture.constant, fixture.input, *fixture.output);
    const MotionOutput& motion = *fixture.output->motion;
    EXPECT_FLOAT_EQ(0.0f, motion.velocity.x);
    EXPECT_FLOAT_EQ(0.0f, motion.deltaTime);
    EXPECT_FLOAT_EQ(1.0f, motion.motionX.q.w);
    for (const HumanGoal& goal : fixture.output->humanPose->m_GoalArray)
    {
        EXPECT_FLOAT_EQ(0.0f, goal.m_X.t.x);
        EXPECT_FLOAT_EQ(1.0f, goal.m_X.q.w);
    }
    // The second pose is a copy of the first.
    EXPECT_FLOAT_EQ(fixture.output->humanPose->m_RootX.t.y,
                    fixture.output->secondHumanPose->m_RootX.t.y);
}

TEST_F(ClipPlayableTest, RootMotionBoneValuesBecomeRelativeToTheMotionTransform)
{
    // Root and root-motion bone (node 1); the bone's position is value 0.
    TestSkeleton chain({-1, 0});
    for (bool additive : {false, true})
    {
        EvaluationFixture fixture(true, false);
        SkeletonPose* pose = CreateSkeletonPose(chain.Get(), fixture.memory);
        AvatarConstant* avatar = CreateAvatarConstant(&chain.Get(), pose, nullptr, nullptr,
                                                      &chain.Get(), 1, nullptr, fixture.memory);
        TransformBinding bindings[2];
        // Node 1 is the root-motion bone, and its position is mapped to value 0. The entry for the
        // root keeps its default binding.
        bindings[1].m_PositionIndex = 0;
        fixture.constant.avatarConstant = avatar;
        fixture.constant.transformBindings = bindings;
        fixture.input.additive = additive;
        GraphOwner graph;
        AnimationClipPlayable* playable = Playable(graph, fixture);
        playable->SetTime(0.5);
        playable->SetTime(1.0);
        playable->Evaluate(fixture.constant, fixture.input, *fixture.output);
        // The clip's motion at 1 s moves 1 along x; the bone's default
        // position (1, 2, 3) is taken relative to it.
        const float4 position = fixture.output->values->m_PositionValues[0];
        // Without the additive flag x is 1 - 1 = 0. With it the motion is reset, so there is
        // nothing to take away and x stays at the default 1. The motion runs along x, which is why
        // y is 2 in both passes.
        EXPECT_FLOAT_EQ(additive ? 1.0f : 0.0f, position.x) << "additive " << additive;
        EXPECT_FLOAT_EQ(2.0f, position.y);
        EXPECT_FLOAT_EQ(additive ? 0.0f : 1.0f, fixture.output->motion->motionX.t.x)
            << "an additive layer's motion is reset";
        EXPECT_FLOAT_EQ(0.0f, fixture.output->motion->gravityWeight)
            << "a root-motion bone without loop-blended height";
        // Both objects were created from fixture.memory and must be given back before the fixture
        // goes out of scope at the end of this pass. The avatar was built from the pose, so it
        // goes first.
        DestroyAvatarConstant(avatar, fixture.memory);
        DestroySkeletonPose(pose, fixture.memory);
    }
}

TEST_F(ClipPlayableTest, AdditiveAndLoopBlendCorrectTheAnimatedValues)
{
    // Float value 0 follows curve 0, whose start and stop values are set.
    ASSERT_GE(m_Constant->m_ValueArrayDeltaCount, 1u);
    m_Constant->m_ValueArrayDelta[0].m_Start = 0.5f;
    m_Constant->m_ValueArrayDelta[0].m_Stop = 0.1f;
    std::int16_t floatIndices[1] = {0};
    m_Entry.bindingMap.m_FloatIndices.Set(floatIndices);
    m_Constant->m_LoopTime = true;

    // Runs one evaluation with its own fixture and graph, so two results differ by nothing but the
    // additive and loop-blend flags.
    const auto evaluate = [&](bool additive, bool loopBlend)
    {
        m_Constant->m_LoopBlend = loopBlend;
        EvaluationFixture fixture;
        fixture.input.additive = additive;
        GraphOwner graph;
        AnimationClipPlayable* playable = Playable(graph, fixture);
        playable->SetTime(1.0);
        playable->Evaluate(fixture.constant, fixture.input, *fixture.output);
        // An EXPECT, because a gtest ASSERT returns without a value and would not compile in a
        // lambda that returns a float.
        EXPECT_TRUE(fixture.output->mask->m_FloatValues[0]);
        return fixture.output->values->m_FloatValues[0];
    };
    // The uncorrected sample is the baseline, so the test needs no knowledge of the curve's own
    // value. At 1.0 of 2 seconds, loop blending adds 0.5 x (0.5 - 0.1) = 0.2 to it, while the
    // additive case subtracts the start value 0.5.
    const float sampled = evaluate(false, false);
    EXPECT_NEAR(sampled - 0.5f, evaluate(true, false), 1e-6f) << "relative to the start";
    // Halfway through the loop the value moves by 0.5 (start - stop).
    EXPECT_NEAR(sampled + 0.5f * 0.4f, evaluate(false, true), 1e-6f) << "loop blend";
}

// Both threads read the same clip, muscle constant and binding entry without a lock, so evaluating
// must not write to any of them. Everything shared is set up before the first thread starts.
TEST_F(ClipPlayableTest, GraphsOverOneClipEvaluateOnTwoThreads)
{
    std::int16_t floatIndices[1] = {0};
    m_Entry.bindingMap.m_FloatIndices.Set(floatIndices);
    // Two animators' graphs over the one clip: a mixer of two clip playables
    // each; every thread evaluates its own graph into its own output.
    struct Instance
    {
        // Members are destroyed in reverse order, so the graph goes before the fixture it was
        // bound to.
        EvaluationFixture fixture{true, false};
        GraphOwner graph;
        float result = 0.0f;
    };
    Instance animators[2];
    for (Instance& animator : animators)
    {
        auto* mixer = animator.graph.Root<AnimationMixerPlayable>();
        for (double time : {0.25, 1.5})
        {
            auto* playable = animator.graph.Make<AnimationClipPlayable>();
            playable->SetClip(m_Clip);
            playable->SetTime(time);
            Attach(playable, mixer, 0.5f);
        }
        animator.fixture.constant.clipBindings = &m_Entry;
        animator.fixture.constant.clipBindingCount = 1;
        // Binding starts at the mixer and has to reach the clip playables below it, so it runs
        // after both have been attached.
        BindGraph(*mixer, animator.fixture.constant);
    }
    const auto evaluate = [](Instance* animator)
    {
        AnimationPlayable& root = *animator->graph.roots[0];
        EvaluationFixture& fixture = animator->fixture;
        // The times stay fixed, so every frame repeats the same work. The repetition gives the two
        // threads a chance to overlap.
        for (int frame = 0; frame < 200; ++frame)
        {
            BeginRootEvaluation(fixture.constant, fixture.input, *fixture.output);
            root.Evaluate(fixture.constant, fixture.input, *fixture.output);
            EndRootEvaluation(fixture.constant, fixture.input, *fixture.output);
        }
        animator->result = fixture.output->values->m_FloatValues[0];
    };
    std::thread first(evaluate, &animators[0]);
    std::thread second(evaluate, &animators[1]);
    // Joining first makes each thread's write to its result visible here, so the plain float needs
    // no atomic.
    first.join();
    second.join();
    // Exact equality is meant: both graphs do the same arithmetic on the same inputs, so any
    // difference would point to interference between them.
    EXPECT_EQ(animators[0].result, animators[1].result);
    EXPECT_NE(10.0f, animators[0].result) << "the curve, not the default";
}
