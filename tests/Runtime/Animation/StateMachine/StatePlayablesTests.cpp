// State time, blend tree weights and clip parameters in the state mixers,
// and how state subtrees are built, over real clip objects.
#include "Runtime/Core/Objects/Object.h"
#include "StateMachineTestSupport.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The clips here are real engine objects, so each test needs the engine objects running before it
// creates one.
class StatePlayablesTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override { StopEngineObjectsForTest(); }

    // Without curves a clip lasts 1 s.
    static AnimationClip* NewClip()
    {
        auto* clip = static_cast<AnimationClip*>(Object::CreateByClassID(
            AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // Its range is computed from the curves after a load.
        clip->OnAfterLoad(0);
        return clip;
    }
};

// The single state gets index 0. A count above 1 lets the state hold one motion per motion set, in
// the order of its motions list.
StateMachineDescription OneState(StateDescription state, std::uint32_t motionSets = 1)
{
    StateMachineDescription machine;
    machine.name = "Base";
    machine.states.push_back(std::move(state));
    machine.motionSetCount = motionSets;
    return machine;
}

// The thresholds are the children's positions 0, 1, 2 and so on, so the value of X reads directly
// as a place between two children: 1.5 gives children 1 and 2 half each. The numbers passed in are
// clip indices of the controller, not thresholds.
MotionDescription OneDimensional(std::vector<std::int32_t> clips)
{
    MotionDescription motion;
    motion.kind = MotionDescription::kBlendTree;
    motion.blendType = 0;
    motion.parameter = "X";
    for (std::size_t c = 0; c < clips.size(); ++c)
    {
        BlendChildDescription child;
        child.clip = clips[c];
        child.threshold = static_cast<float>(c);
        motion.children.push_back(child);
    }
    return motion;
}
} // namespace

// The state's length is the clip's 1 s divided by the size of speed times parameter, and a step
// moves the time by 0.1 s over that length. Direction comes from the parameter alone: speed -1
// with S = 2 gives a length of 0.5 and moves forward to 0.4, while S = -1 runs back to -0.2. A
// parameter that is not declared counts as 1. Speed 0 gives an infinite length and no progress.
TEST_F(StatePlayablesTest, StateTimeFollowsSpeedAndTheSignedSpeedParameter)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float speed;
        const char* parameter;
        float value;
        float duration;
        float modifier;
        float timeAfterTwoFrames;
    } cases[] = {
        {2.0f, "", 0.0f, 0.5f, 1.0f, 0.4f},      {1.0f, "S", -1.0f, 1.0f, -1.0f, -0.2f},
        {-1.0f, "S", 2.0f, 0.5f, 2.0f, 0.4f},    {1.0f, "Missing", 0.0f, 1.0f, 1.0f, 0.2f},
        {0.0f, "", 0.0f, kInfinity, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        StateDescription state = State("A", 0);
        state.speed = c.speed;
        state.speedParameter = c.parameter;
        TestController controller({Parameter("S", kValueKindFloat)}, {OneState(state)}, {1.0f});
        controller.clips = {NewClip()};
        controller.SetFloat("S", c.value);
        TestMachine machine(controller);
        machine.Step(0.1f);
        machine.Step(0.1f);
        EXPECT_FLOAT_EQ(c.duration, machine.memory->m_CurrentStateDuration)
            << c.speed << c.parameter;
        EXPECT_FLOAT_EQ(c.modifier, machine.memory->m_CurrentStateSpeedModifier) << c.parameter;
        EXPECT_NEAR(c.timeAfterTwoFrames, machine.memory->m_CurrentStatePreviousTime, 1e-6f)
            << c.speed << c.parameter;
        AnimationClipPlayable* clip = machine.Clip(kStateRoleCurrent, 0);
        ASSERT_NE(nullptr, clip);
        // Clip times are the state's times in the clip's seconds (1 s here).
        EXPECT_NEAR(c.timeAfterTwoFrames, clip->GetTime(), 1e-6f);
        // Both steps are the same size, so the time before the last one is half of the total, for
        // example 0.2 of 0.4.
        EXPECT_NEAR(c.timeAfterTwoFrames / 2.0f, clip->GetPreviousTime(), 1e-6f);
        EXPECT_EQ(machine.memory, clip->GetStateMachineMemory());
        EXPECT_FLOAT_EQ(c.duration, clip->GetStateInfo().length);
        EXPECT_FLOAT_EQ(c.modifier, clip->GetStateInfo().speedMultiplier);
        EXPECT_EQ(kStateEventModeUpdate, clip->GetEventMode());
        EXPECT_EQ(kStateEventModeUpdate, machine.output->currentEventMode);
    }
}

// State ID 0 asks for a new time in the current state, not for another state, so no transition
// starts. The result is 0.4 + 0.5 / 1 = 0.9, without the 0.1 s of the step on top. The start
// offset is cleared once used, so that a later request does not add it again.
TEST_F(StatePlayablesTest, GotoWithStateIDZeroSetsTheTime)
{
    TestController controller({}, {OneState(State("A", 0))}, {1.0f});
    TestMachine machine(controller);
    machine.Step(0.1f);
    machine.memory->m_ActiveGotoState = true;
    machine.request.stateID = 0;
    machine.request.normalizedTime = 0.4f;
    machine.request.startOffset = 0.5f;
    machine.Step(0.1f);
    // The start offset is in seconds: 0.5 s of a 1 s state.
    EXPECT_FLOAT_EQ(0.9f, machine.memory->m_CurrentStatePreviousTime);
    EXPECT_FALSE(machine.memory->m_ActiveGotoState);
    EXPECT_FLOAT_EQ(0.0f, machine.request.startOffset);
    EXPECT_FALSE(machine.memory->m_InTransition);
}

// Without write defaults, a state with no motion must keep what was there before, so it gets a
// captured pose as its single input at full weight. With write defaults it has no inputs and
// weight 0.
TEST_F(StatePlayablesTest, MotionlessStateHoldsAPoseOnlyWithoutWriteDefaults)
{
    for (const bool writeDefaults : {false, true})
    {
        StateDescription state = State("A");
        state.writeDefaultValues = writeDefaults;
        TestController controller({}, {OneState(state)});
        TestMachine machine(controller);
        machine.Step(0.1f);
        machine.Step(0.1f);
        AnimationPlayable* mixer = machine.Subtree(kStateRoleCurrent);
        ASSERT_NE(nullptr, mixer);
        ASSERT_EQ(writeDefaults ? 0 : 1, mixer->GetInputCount()) << writeDefaults;
        EXPECT_FLOAT_EQ(writeDefaults ? 0.0f : 1.0f, machine.memory->m_MotionSetAutoWeightArray[0]);
        if (!writeDefaults)
        {
            auto* pose = dynamic_cast<AnimationPosePlayable*>(mixer->GetAnimationInput(0));
            ASSERT_NE(nullptr, pose);
            EXPECT_TRUE(pose->GetCapture());
        }
    }
}

// A pair applies when its first clip is the one the state would play and its second clip can be
// found. Otherwise the original is played. An instance ID that resolves to nothing must not leave
// the state without a clip.
TEST_F(StatePlayablesTest, ClipOverridesReplaceOnlyWithAResolvedClip)
{
    AnimationClip* original = NewClip();
    AnimationClip* replacement = NewClip();
    const struct
    {
        const char* what;
        StateClipOverride pair;
        AnimationClip* played;
    } cases[] = {
        {"replaced",
         {PPtr<AnimationClip>(original), PPtr<AnimationClip>(replacement)},
         replacement},
        {"unresolved replacement",
         {PPtr<AnimationClip>(original), PPtr<AnimationClip>(InstanceID(987654))},
         original},
        {"another clip's pair",
         {PPtr<AnimationClip>(replacement), PPtr<AnimationClip>(original)},
         original},
    };
    for (const auto& c : cases)
    {
        TestController controller({}, {OneState(State("A", 0))}, {1.0f});
        controller.clips = {original};
        TestMachine machine(controller);
        // The input holds a plain pointer to the pair and a count. The pair lives in the table, so
        // it outlasts the step that reads it.
        machine.input.clipOverrides = &c.pair;
        machine.input.clipOverrideCount = 1;
        machine.Step(0.1f);
        AnimationClipPlayable* clip = machine.Clip(kStateRoleCurrent, 0);
        ASSERT_NE(nullptr, clip) << c.what;
        EXPECT_EQ(c.played, clip->GetClip()) << c.what;
        EXPECT_EQ(kPlayStatePaused, clip->GetPlayState()) << c.what;
    }
}

// Clip 1 is missing, but its leaf still gets a playable and an input. Skipping it would move the
// last clip to input 1, and the weights 0, 0.5 and 0.5, which go by leaf position, would reach the
// wrong clips.
TEST_F(StatePlayablesTest, LeavesAfterAMissingClipKeepTheirOwnInputs)
{
    StateDescription state = State("A");
    state.speed = 1.5f;
    state.motions.push_back(OneDimensional({0, 1, 2}));
    TestController controller({Parameter("X", kValueKindFloat)}, {OneState(state)},
                              {1.0f, 1.0f, 1.0f});
    AnimationClip* first = NewClip();
    AnimationClip* last = NewClip();
    controller.clips = {first, nullptr, last};
    controller.SetFloat("X", 1.5f);
    TestMachine machine(controller);
    machine.Step(0.1f);
    AnimationPlayable* mixer = machine.Subtree(kStateRoleCurrent);
    ASSERT_NE(nullptr, mixer);
    ASSERT_EQ(3, mixer->GetInputCount());
    EXPECT_FLOAT_EQ(0.0f, mixer->GetInputWeight(0));
    EXPECT_FLOAT_EQ(0.5f, mixer->GetInputWeight(1));
    EXPECT_FLOAT_EQ(0.5f, mixer->GetInputWeight(2));
    AnimationClipPlayable* missing = machine.Clip(kStateRoleCurrent, 1);
    AnimationClipPlayable* lastClip = machine.Clip(kStateRoleCurrent, 2);
    ASSERT_NE(nullptr, missing);
    ASSERT_NE(nullptr, lastClip);
    EXPECT_EQ(nullptr, missing->GetClip());
    EXPECT_EQ(last, lastClip->GetClip());
    EXPECT_EQ(first, machine.Clip(kStateRoleCurrent, 0)->GetClip());
    EXPECT_FLOAT_EQ(1.5f, lastClip->GetSpeed());
    EXPECT_EQ(GetNameID("A"), lastClip->GetStateInfo().nameID);
    // One step of 0.1 s at speed 1.5 gives 0.15 in a clip of 1 s.
    EXPECT_NEAR(0.15f, lastClip->GetTime(), 1e-6f);
    EXPECT_FLOAT_EQ(0.0f, missing->GetTime()) << "a clipless playable gets no time";
}

// The offset parameter is first limited to 0 to 1, so 1.5 becomes 1 and -1 becomes 0. Mirroring
// then adds half a cycle, which is not wrapped afterwards: 0.7 becomes 1.2.
TEST_F(StatePlayablesTest, MirrorAndCycleOffsetComeFromTheStateOrItsParameters)
{
    const struct
    {
        bool mirror;
        float cycleOffset;
        bool expectedMirror;
        float expectedOffset;
    } cases[] = {
        {false, 0.25f, false, 0.25f}, {true, 0.25f, true, 0.75f}, {false, 1.5f, false, 1.0f},
        {false, -1.0f, false, 0.0f},  {true, 0.7f, true, 1.2f},
    };
    for (const auto& c : cases)
    {
        StateDescription state = State("A");
        state.mirrorParameter = "M";
        state.cycleOffsetParameter = "C";
        state.speedParameter = "S";
        // The state's own mirror flag is the opposite of the parameter's value, and its offset of
        // 0.5 is in no row's input. Reading the state's settings in place of the parameters would
        // therefore fail.
        state.mirror = !c.mirror;
        state.cycleOffset = 0.5f;
        state.motions.push_back(OneDimensional({0, 1}));
        TestController controller({Parameter("X", kValueKindFloat), Parameter("M", kValueKindBool),
                                   Parameter("C", kValueKindFloat),
                                   Parameter("S", kValueKindFloat)},
                                  {OneState(state)}, {1.0f, 1.0f});
        controller.clips = {NewClip(), NewClip()};
        controller.SetBool("M", c.mirror);
        controller.SetFloat("C", c.cycleOffset);
        controller.SetFloat("S", 2.0f);
        TestMachine machine(controller);
        machine.Step(0.1f);
        AnimationClipPlayable* clip = machine.Clip(kStateRoleCurrent, 0);
        ASSERT_NE(nullptr, clip);
        EXPECT_EQ(c.expectedMirror, clip->GetMirror()) << c.mirror << " " << c.cycleOffset;
        EXPECT_FLOAT_EQ(c.expectedOffset, clip->GetCycleOffset())
            << c.mirror << " " << c.cycleOffset;
        // The speed parameter works alongside the other two: 1 s at a speed of 2 lasts 0.5 s.
        EXPECT_FLOAT_EQ(0.5f, machine.memory->m_CurrentStateDuration);
    }
}

// A motion set's timing weight pulls the length from that of the sets before it towards its own: 1
// + 0.5 * (3 - 1) = 2. It is not a weighted average, since equal weights of 1 give 3 s and not 2
// s.
TEST_F(StatePlayablesTest, TimingWeightsWeighTheMotionSetLengths)
{
    // Motion set 0 plays a 1 s clip, motion set 1 a 3 s clip.
    const struct
    {
        float syncedWeight;
        float duration;
    } cases[] = {{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 3.0f}};
    for (const auto& c : cases)
    {
        StateDescription state = State("A", 0);
        MotionDescription synced;
        synced.kind = MotionDescription::kClip;
        synced.clip = 1;
        // State("A", 0) has already added the motion for set 0, so this one lands in set 1. Adding
        // them the other way round would swap the two lengths.
        state.motions.push_back(synced);
        TestController controller({}, {OneState(state, 2)}, {1.0f, 3.0f});
        TestMachine machine(controller);
        // There is one weight per motion set. The input keeps a pointer to this array, so it must
        // stay alive through the step.
        const float weights[] = {1.0f, c.syncedWeight};
        machine.input.motionSetTimingWeights = weights;
        machine.Step(0.1f);
        EXPECT_FLOAT_EQ(c.duration, machine.memory->m_CurrentStateDuration) << c.syncedWeight;
        EXPECT_NE(nullptr, machine.Subtree(kStateRoleCurrent, 1));
        // The timing weight affects the length alone. Even at 0, set 1 has its subtree and keeps
        // its full auto weight.
        EXPECT_FLOAT_EQ(1.0f, machine.memory->m_MotionSetAutoWeightArray[1]);
    }
}
