// The state machine's transitions, interruptions, selectors and goto
// requests, driven frame by frame from hand-filled inputs.
#include "StateMachineTestSupport.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Engine objects are started before and stopped after each test that uses this fixture.
// StateMachineTransition and StateMachineRecords are plain TESTs and run without them.
class StateMachineTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override { StopEngineObjectsForTest(); }
};

// A state's position in the list is its index in the built machine, so the numbers expected from
// m_CurrentStateIndex and m_NextStateIndex below follow the order given here. Transitions name
// their destination instead, so reordering the states of a test changes its expected numbers but
// not its wiring.
StateMachineDescription Machine(const std::string& name, std::vector<StateDescription> states)
{
    StateMachineDescription machine;
    machine.name = name;
    machine.states = std::move(states);
    return machine;
}

// The transition lasts 10 s of fixed time, while the tests using it step by 0.1 s. One step is
// therefore 1% of its progress, and it is sure to be still running when the next frame tries to
// interrupt it. With a short duration it could complete first, and the interruption tests would
// then be checking a machine at rest.
TransitionDescription Interruptible(const std::string& destination, const std::string& parameter,
                                    std::int32_t source, bool ordered = true)
{
    TransitionDescription transition = To(destination, {If(parameter)});
    transition.duration = 10.0f;
    transition.hasFixedDuration = true;
    transition.interruptionSource = source;
    transition.orderedInterruption = ordered;
    return transition;
}
} // namespace

TEST(StateMachineTransition, ExitTimesFireWhenTheStateTimeCrossesThem)
{
    const struct
    {
        float exitTime;
        float before;
        float after;
        bool fired;
        float overshoot;
    } cases[] = {
        {0.9f, 0.8f, 0.9f, true, 0.0f},     {0.9f, 1.85f, 1.95f, true, 0.05f},
        {0.9f, 2.8f, 3.0f, true, 0.1f},     {0.9f, 0.9f, 1.0f, false, 0.0f},
        {0.9f, 0.3f, 0.5f, false, 0.0f},    {2.5f, 2.4f, 2.6f, true, 0.1f},
        {2.5f, 1.4f, 1.6f, false, 0.0f},    {2.5f, 3.4f, 3.6f, false, 0.0f},
        {2.5f, 2.5f, 2.7f, false, 0.0f},    {0.02f, 0.95f, 1.05f, true, 0.03f},
        {0.97f, 0.95f, 1.05f, true, 0.08f},
    };
    for (const auto& c : cases)
    {
        TransitionConstant transition;
        transition.m_HasExitTime = true;
        transition.m_ExitTime = c.exitTime;
        // Starting from -1 shows that the function writes the overshoot even when nothing fires,
        // since those rows expect 0.
        float overshoot = -1.0f;
        EXPECT_EQ(c.fired,
                  EvaluateTransition(transition, nullptr, nullptr, c.before, c.after, overshoot))
            << c.exitTime << " " << c.before << " -> " << c.after;
        EXPECT_NEAR(c.overshoot, overshoot, 1e-5f) << c.exitTime << " " << c.before;
    }
    // With neither an exit time nor a condition a transition does not fire, however much time
    // passes. An empty condition list must not count as satisfied on its own.
    TransitionConstant neither;
    float overshoot = 0.0f;
    EXPECT_FALSE(EvaluateTransition(neither, nullptr, nullptr, 0.0f, 5.0f, overshoot));
}

// Modes 1 and 2 test bools and triggers, modes 3 and 4 compare numbers, and modes 6 and 7 test
// ints for equality. A mode that does not suit the parameter's type fails instead of converting
// the value: mode 1 on the int 3 is false, and so is mode 6 on the float 0.5 against 0.5.
TEST_F(StateMachineTest, ConditionsCompareByModeAndParameterType)
{
    TestController controller({Parameter("B", kValueKindBool), Parameter("T", kValueKindTrigger),
                               Parameter("I", kValueKindInt), Parameter("F", kValueKindFloat)},
                              {Machine("Base", {State("A")})});
    controller.SetBool("B", true);
    // The int is written straight into the values. m_Index is the parameter's place among the
    // ints, not its place in the list of all four parameters.
    controller.values->m_IntValues[controller.Value("I").m_Index] = 3;
    controller.SetFloat("F", 0.5f);
    // T is left unset, so mode 1 fails on it and mode 2 holds. Modes 0, 5 and 8 are rejected, even
    // where the value equals the threshold, as with mode 5 on 3.
    const struct
    {
        std::uint32_t mode;
        const char* parameter;
        float threshold;
        bool holds;
    } cases[] = {
        {1, "B", 0.0f, true},   {2, "B", 0.0f, false},       {1, "T", 0.0f, false},
        {2, "T", 0.0f, true},   {3, "I", 2.5f, true},        {4, "I", 2.5f, false},
        {6, "I", 3.0f, true},   {7, "I", 3.0f, false},       {3, "F", 0.25f, true},
        {4, "F", 0.25f, false}, {6, "F", 0.5f, false},       {1, "I", 0.0f, false},
        {3, "B", -1.0f, false}, {0, "B", 0.0f, false},       {5, "I", 3.0f, false},
        {8, "B", 0.0f, false},  {1, "Missing", 0.0f, false},
    };
    for (const auto& c : cases)
    {
        ConditionConstant condition;
        condition.m_ConditionMode = c.mode;
        // A condition finds its parameter by name ID. "Missing" is not declared in the controller,
        // and such a condition is false rather than an error.
        condition.m_EventID = GetNameID(c.parameter);
        condition.m_EventThreshold = c.threshold;
        EXPECT_EQ(c.holds, EvaluateCondition(condition, controller.constant->m_Values.Get(),
                                             controller.values))
            << "mode " << c.mode << " on " << c.parameter;
    }
}

// Both states last 1 s and are stepped by 0.25 s. In frame 3 A goes from 0.75 to 1.0 and passes
// 0.9 by 0.1, so B begins at 0.1 and not at 0. B then goes from 0.85 to 1.1, passes 0.9 by 0.2,
// and A starts again at 0.2. Losing the overshoot would make the loop drift with the frame rate.
TEST_F(StateMachineTest, TwoStateLoopFiresOnExitTimesAndRewiresAtTheNextEvaluation)
{
    StateDescription a = State("A", 0);
    a.transitions.push_back(OnExitTime("B", 0.9f));
    StateDescription b = State("B", 1);
    b.transitions.push_back(OnExitTime("A", 0.9f));
    TestController controller({}, {Machine("Base", {a, b})}, {1.0f, 1.0f});
    TestMachine machine(controller);

    // Frame by frame: the current state after the frame and its time.
    const struct
    {
        std::int32_t state;
        float time;
    } frames[] = {{0, 0.25f}, {0, 0.5f}, {0, 0.75f}, {1, 0.1f},
                  {1, 0.35f}, {1, 0.6f}, {1, 0.85f}, {0, 0.2f}};
    // The count is taken after frame 0, so whatever the first step allocates is left out. Frame 2
    // is the last frame before the first state change, which makes it the longest rest that can be
    // compared.
    int allocationsAtRest = 0;
    AnimationPlayable* stateB = nullptr;
    for (std::size_t f = 0; f < std::size(frames); ++f)
    {
        machine.Step(0.25f);
        EXPECT_EQ(frames[f].state, machine.memory->m_CurrentStateIndex) << "frame " << f;
        EXPECT_NEAR(frames[f].time, machine.memory->m_CurrentStatePreviousTime, 1e-5f)
            << "frame " << f;
        if (f == 0)
            allocationsAtRest = machine.allocator.GetAllocations();
        if (f == 2)
        {
            EXPECT_EQ(allocationsAtRest, machine.allocator.GetAllocations())
                << "nothing is allocated while no state changes";
        }
        if (f == 3)
        {
            // Duration 0 completes in its frame; both subtrees stay until the
            // next evaluation rewires them.
            EXPECT_FALSE(machine.memory->m_InTransition);
            EXPECT_TRUE(machine.memory->rewirePending);
            // The machine already reports B as current, but the mixer still has A at input 0 and B
            // at input 1. The weights 0 and 1 make the output right in the meantime. Code that
            // reads the subtrees in this frame must not assume that the current role holds the
            // current state.
            EXPECT_EQ(0, machine.memory->m_ExitStateIndex);
            EXPECT_EQ(kStateEventModeExit, machine.output->currentEventMode);
            EXPECT_FLOAT_EQ(0.0f, machine.Mixer().GetInputWeight(0));
            EXPECT_FLOAT_EQ(1.0f, machine.Mixer().GetInputWeight(1));
            stateB = machine.Subtree(kStateRoleNext);
            ASSERT_NE(nullptr, stateB);
        }
        if (f == 4)
        {
            // The rewiring moves B's subtree to the current role instead of building a new one, so
            // the pointer saved in frame 3 must turn up there. The full weight moves with it, from
            // input 1 to input 0.
            EXPECT_FALSE(machine.memory->rewirePending);
            EXPECT_EQ(stateB, machine.Subtree(kStateRoleCurrent));
            EXPECT_EQ(nullptr, machine.Subtree(kStateRoleNext));
            EXPECT_FLOAT_EQ(1.0f, machine.Mixer().GetInputWeight(0));
        }
    }
}

// Both machines read the same parameter values. Firing in the first marks the trigger as consumed
// but leaves it set, so the second, stepped later, still sees it. Clearing it at once would make
// the result depend on the order in which the machines are evaluated.
TEST_F(StateMachineTest, TriggerTestedInTwoStateMachinesFiresBothAndIsMarkedConsumed)
{
    StateDescription a = State("A");
    a.transitions.push_back(To("B", {If("T")}));
    TestController controller({Parameter("T", kValueKindTrigger)},
                              {Machine("One", {a, State("B")}), Machine("Two", {a, State("B")})});
    TestMachine one(controller, 0);
    TestMachine two(controller, 1);
    controller.SetBool("T", true);
    EXPECT_FALSE(controller.Consumed("T"));
    one.Step(0.1f);
    two.Step(0.1f);
    EXPECT_EQ(1, one.memory->m_NextStateIndex);
    EXPECT_EQ(1, two.memory->m_NextStateIndex);
    EXPECT_TRUE(controller.Consumed("T"));
}

// A self transition without canTransitionToSelf is skipped while its state is at rest, yet it can
// interrupt a transition that is leaving that state. With the flag it fires at rest as well, and
// the first step already settles that case.
TEST_F(StateMachineTest, TransitionToSelfFiresOnlyDuringATransitionUnlessAllowed)
{
    for (const bool allowed : {false, true})
    {
        StateDescription a = State("A", 0);
        // Ordering is off because the self transition comes after this one in the list. An ordered
        // interruption would not get as far as testing it.
        a.transitions.push_back(Interruptible("B", "D", 1, false));
        TransitionDescription self = To("A", {If("C")});
        self.canTransitionToSelf = allowed;
        self.duration = 1.0f;
        a.transitions.push_back(self);
        TestController controller({Parameter("C", kValueKindBool), Parameter("D", kValueKindBool)},
                                  {Machine("Base", {a, State("B", 1)})}, {1.0f, 1.0f});
        TestMachine machine(controller);
        // C stays true to the end of the pass. The self transition is thus satisfied in all the
        // frames, and what decides whether it fires is whether a transition is running.
        controller.SetBool("C", true);
        machine.Step(0.1f);
        EXPECT_EQ(allowed, machine.memory->m_InTransition) << "at rest, allowed " << allowed;
        if (allowed)
            continue;

        // D starts A -> B from rest. In this frame the self transition is still refused, so the
        // next state is B even though C holds as well.
        controller.SetBool("D", true);
        machine.Step(0.1f);
        ASSERT_TRUE(machine.memory->m_InTransition);
        EXPECT_EQ(1, machine.memory->m_NextStateIndex);
        // With D lowered, C is the sole condition left that can cause the interruption in the next
        // step.
        controller.SetBool("D", false);
        machine.Step(0.1f);
        // The self transition interrupts; the current state is frozen as a
        // captured pose and the next subtree is A's own.
        EXPECT_EQ(0, machine.memory->m_NextStateIndex);
        EXPECT_TRUE(machine.output->interrupted);
        EXPECT_TRUE(machine.memory->m_InInterruptedTransition);
        auto* pose = dynamic_cast<AnimationPosePlayable*>(machine.Subtree(kStateRoleCurrent));
        ASSERT_NE(nullptr, pose);
        EXPECT_TRUE(pose->GetCapture());
        ASSERT_NE(nullptr, machine.Clip(kStateRoleNext, 0));
        EXPECT_EQ(kStateEventModeStart, machine.Clip(kStateRoleNext, 0)->GetEventMode());
        // The captured pose stands in for A's old clip as one active input of the current role.
        // The total weight stays 1, so the interrupted blend does not fade towards the default
        // values.
        EXPECT_EQ(1,
                  CountActiveStateInputs(*machine.output, *machine.memory, 0, kStateRoleCurrent));
        EXPECT_FLOAT_EQ(1.0f, machine.memory->m_MotionSetAutoWeightArray[0]);
    }
}

// While A -> B runs, E asks for the any-state transition to C. Source 0 refuses it and the next
// state stays 1. Sources 1 to 4 all let it through, which gives state 2 and sets the interrupted
// flag.
TEST_F(StateMachineTest, InterruptionSourceZeroBlocksEvenAnyStateTransitions)
{
    for (std::int32_t source = 0; source <= 4; ++source)
    {
        StateDescription a = State("A");
        a.transitions.push_back(Interruptible("B", "D", source));
        StateMachineDescription description = Machine("Base", {a, State("B"), State("C")});
        description.anyStateTransitions.push_back(To("C", {If("E")}));
        TestController controller({Parameter("D", kValueKindBool), Parameter("E", kValueKindBool)},
                                  {description});
        TestMachine machine(controller);
        controller.SetBool("D", true);
        machine.Step(0.1f);
        // D is lowered before E is raised, so A's own transition cannot fire again and hide the
        // result.
        controller.SetBool("D", false);
        controller.SetBool("E", true);
        machine.Step(0.1f);
        EXPECT_EQ(source == 0 ? 1 : 2, machine.memory->m_NextStateIndex) << "source " << source;
        EXPECT_EQ(source != 0, machine.output->interrupted) << "source " << source;
    }
}

// A's list is C on X, B on D, E on Y, with the transition to B running. An ordered interruption
// tests what comes before the running entry, so X leads to C and Y changes nothing. Any-state
// transitions are outside this order, which is why Z still leads to F. The state indices are A 0,
// B 1, C 2, E 3 and F 4.
TEST_F(StateMachineTest, OrderedInterruptionFromTheSourceTestsOnlyEarlierTransitions)
{
    const struct
    {
        bool ordered;
        const char* parameter;
        std::int32_t next;
    } cases[] = {
        {true, "X", 2},  // listed before the running transition
        {true, "Y", 1},  // listed after it: not tested
        {true, "Z", 4},  // any-state transitions are always tested
        {false, "Y", 3}, // without ordering the whole list is tested
    };
    for (const auto& c : cases)
    {
        StateDescription a = State("A");
        a.transitions.push_back(To("C", {If("X")}));
        a.transitions.push_back(Interruptible("B", "D", 1, c.ordered));
        a.transitions.push_back(To("E", {If("Y")}));
        StateMachineDescription description =
            Machine("Base", {a, State("B"), State("C"), State("E"), State("F")});
        description.anyStateTransitions.push_back(To("F", {If("Z")}));
        std::vector<ParameterDescription> parameters;
        for (const char* name : {"D", "X", "Y", "Z"})
            parameters.push_back(Parameter(name, kValueKindBool));
        TestController controller(parameters, {description});
        TestMachine machine(controller);
        controller.SetBool("D", true);
        machine.Step(0.1f);
        // The running transition has to be entry 1, the middle one. Otherwise "before" and "after"
        // in the table would not mean what the rows claim.
        ASSERT_EQ(1, machine.memory->m_TransitionIndex);
        controller.SetBool("D", false);
        controller.SetBool(c.parameter, true);
        machine.Step(0.1f);
        EXPECT_EQ(c.next, machine.memory->m_NextStateIndex)
            << "ordered " << c.ordered << " with " << c.parameter;
    }
}

// The time that passed after the exit point counts both as transition progress and as time in B.
// Fixed durations divide it in seconds, 0.5 s / 1 s = 0.5. Normalized ones divide it in lengths of
// A, 0.25 / 1 = 0.25.
TEST_F(StateMachineTest, TransitionProgressCarriesTheExitTimeOvershoot)
{
    // A lasts 2 s; its exit time 0.5 is passed by 0.25 (0.5 s) in the second
    // frame. B starts 0.5 s in.
    const struct
    {
        bool fixed;
        float duration;
        float firedFrame;
        float nextFrame;
    } cases[] = {
        {true, 1.0f, 0.5f, 1.25f},    // seconds: 0.5 s, then 0.75 s
        {false, 1.0f, 0.25f, 0.625f}, // A's lengths: 0.25, then 0.375
    };
    for (const auto& c : cases)
    {
        StateDescription a = State("A", 0);
        TransitionDescription out = OnExitTime("B", 0.5f);
        out.hasFixedDuration = c.fixed;
        out.duration = c.duration;
        a.transitions.push_back(out);
        TestController controller({}, {Machine("Base", {a, State("B", 1)})}, {2.0f, 1.0f});
        TestMachine machine(controller);
        // Each step of 0.75 s is 0.375 of A's 2 s. The first ends at 0.375, short of the exit
        // time, and the second at 0.75, which is 0.25 past it.
        machine.Step(0.75f);
        machine.Step(0.75f);
        ASSERT_TRUE(machine.memory->m_InTransition);
        EXPECT_NEAR(c.firedFrame, machine.memory->m_TransitionTime, 1e-5f) << c.fixed;
        EXPECT_NEAR(0.5f, machine.memory->m_NextStatePreviousTime, 1e-5f) << c.fixed;
        // This stays 0.5 for both kinds of duration and is not the 0.75 that A has reached by the
        // end of the frame.
        EXPECT_FLOAT_EQ(0.5f, machine.memory->m_TransitionStartTime);
        machine.Step(0.75f);
        // A progress of 1.25 means that the transition has completed, so there is no running
        // progress left to compare. The check is then that B has become the current state.
        if (c.nextFrame >= 1.0f)
        {
            EXPECT_EQ(1, machine.memory->m_CurrentStateIndex) << c.fixed;
        }
        else
        {
            EXPECT_NEAR(c.nextFrame, machine.memory->m_TransitionTime, 1e-5f) << c.fixed;
        }
    }
}

// A normalized duration is measured in lengths of the source state, and a state with speed 0 has
// an infinite length. Progress therefore stays exactly 0 and the transition does not end by
// itself. A duration of 0 must still complete, so it cannot go through the same division.
TEST_F(StateMachineTest, NormalizedTransitionOutOfAStoppedStateMakesNoProgress)
{
    for (const float duration : {1.0f, 0.0f})
    {
        StateDescription a = State("A", 0);
        a.speed = 0.0f;
        TransitionDescription out = To("B", {If("D")});
        out.duration = duration;
        a.transitions.push_back(out);
        TestController controller({Parameter("D", kValueKindBool)},
                                  {Machine("Base", {a, State("B", 1)})}, {1.0f, 1.0f});
        TestMachine machine(controller);
        controller.SetBool("D", true);
        machine.Step(0.1f);
        controller.SetBool("D", false);
        machine.Step(0.1f);
        EXPECT_EQ(duration != 0.0f, machine.memory->m_InTransition) << duration;
        if (duration != 0.0f)
        {
            EXPECT_FLOAT_EQ(0.0f, machine.memory->m_TransitionTime);
        }
    }
}

// When one side has no motion, the mixer gives the other side full weight and the fade goes into
// the auto weight instead. At progress 0.25 a state fading out to nothing has input weight 1 and
// auto weight 0.75, and one fading in from nothing has 1 and 0.25. Applying the fade in both
// places would count it twice. With no motion on either side the inputs keep the plain blend and
// the auto weight is 0.
TEST_F(StateMachineTest, TransitionBlendFollowsWhichStatesHaveMotion)
{
    const struct
    {
        bool currentMotion;
        bool nextMotion;
        float input0;
        float input1;
        float autoWeight;
    } cases[] = {
        {true, true, 0.75f, 0.25f, 1.0f},
        {true, false, 1.0f, 0.0f, 0.75f},
        {false, true, 0.0f, 1.0f, 0.25f},
        {false, false, 0.75f, 0.25f, 0.0f},
    };
    for (const auto& c : cases)
    {
        StateDescription a = State("A", c.currentMotion ? 0 : -1);
        TransitionDescription out = To("B", {If("D")});
        out.hasFixedDuration = true;
        out.duration = 1.0f;
        a.transitions.push_back(out);
        TestController controller({Parameter("D", kValueKindBool)},
                                  {Machine("Base", {a, State("B", c.nextMotion ? 1 : -1)})},
                                  {1.0f, 1.0f});
        TestMachine machine(controller);
        controller.SetBool("D", true);
        machine.Step(0.25f);
        // A transition fired by a condition has no overshoot, so it starts at 0 in its first
        // frame. The second step of 0.25 s over a duration of 1 s gives the 0.25 behind the
        // expected weights.
        EXPECT_FLOAT_EQ(0.0f, machine.memory->m_TransitionTime);
        controller.SetBool("D", false);
        machine.Step(0.25f);
        EXPECT_FLOAT_EQ(c.input0, machine.Mixer().GetInputWeight(0))
            << c.currentMotion << c.nextMotion;
        EXPECT_FLOAT_EQ(c.input1, machine.Mixer().GetInputWeight(1))
            << c.currentMotion << c.nextMotion;
        EXPECT_FLOAT_EQ(c.autoWeight, machine.memory->m_MotionSetAutoWeightArray[0])
            << c.currentMotion << c.nextMotion;
    }
}

namespace
{
// Idle goes on "Go" to selector 0 (entry): "GoA" leads to A, otherwise to
// selector 1 (exit), which leads to B.
StateMachineDescription SelectorMachine()
{
    StateDescription idle = State("Idle");
    TransitionDescription out = To("", {If("Go")});
    out.selector = 0;
    idle.transitions.push_back(out);
    StateMachineDescription description = Machine("Base", {idle, State("A"), State("B")});
    SelectorDescription entry;
    entry.name = "Enter";
    entry.isEntry = true;
    // This branch has to come first. The onward branch has no conditions, so with "GoA" set both
    // are satisfied and the order decides that A is reached.
    SelectorBranchDescription toA;
    toA.destination = "A";
    toA.conditions.push_back(If("GoA"));
    SelectorBranchDescription onward;
    onward.selector = 1;
    entry.branches = {toA, onward};
    SelectorDescription exit;
    exit.name = "Leave";
    exit.isEntry = false;
    SelectorBranchDescription toB;
    toB.destination = "B";
    exit.branches = {toB};
    description.selectors = {entry, exit};
    return description;
}
} // namespace

// Resolving a destination has side effects: a message for each selector passed and bits added to
// m_TransitionType, 2 for the entry selector and 4 for the exit selector. If the sender turns
// invalid after the first message, the walk stops there, returns state 0 and leaves bit 4 unset.
TEST_F(StateMachineTest, SelectorsSendTheirMessagesThroughTheSender)
{
    const struct
    {
        bool goA;
        int failAfter;
        std::int32_t next;
        std::vector<std::int32_t> messages;
        std::int32_t transitionType;
    } cases[] = {
        {false, -1, 2, {kStateMachineMessageEnter, kStateMachineMessageExit}, 1 | 2 | 4},
        {true, -1, 1, {kStateMachineMessageEnter}, 1 | 2},
        {false, 1, 0, {kStateMachineMessageEnter}, 1 | 2},
    };
    for (const auto& c : cases)
    {
        TestController controller(
            {Parameter("Go", kValueKindBool), Parameter("GoA", kValueKindBool)},
            {SelectorMachine()});
        // "Go" is not set here. ResolveDestination is called directly, so the condition of the
        // transition that leads to the selectors plays no part.
        controller.SetBool("GoA", c.goA);
        TestMachine machine(controller);
        machine.input.layerIndex = 3;
        FakeBehaviourSender sender;
        sender.failAfter = c.failAfter;
        // Without a sender the same path is followed and no messages are sent. The row with
        // failAfter 1 therefore still reaches state 2 here, since it is the sender that cuts that
        // walk short.
        EXPECT_EQ(c.goA ? 1 : 2,
                  ResolveDestination(machine.constant, kSelectorStateBase, machine.input,
                                     *machine.memory, *machine.workspace))
            << "without a sender";
        // The type is reset to 1 so that nothing left by the call without a sender can count
        // towards the bits checked below.
        machine.memory->m_TransitionType = 1;
        machine.input.behaviourSender = &sender;
        EXPECT_EQ(c.next, ResolveDestination(machine.constant, kSelectorStateBase, machine.input,
                                             *machine.memory, *machine.workspace));
        EXPECT_EQ(c.transitionType, machine.memory->m_TransitionType);
        ASSERT_EQ(c.messages.size(), sender.messages.size());
        // The messages arrive in the order in which the selectors are passed, here selector 0 and
        // then 1, so the message's number also picks its selector. Each one carries the selector's
        // full path ID, the layer index set above and the kind of message.
        for (std::size_t m = 0; m < c.messages.size(); ++m)
        {
            EXPECT_EQ(machine.constant.m_SelectorStateConstantArray[m]->m_FullPathID,
                      std::get<0>(sender.messages[m]));
            EXPECT_EQ(3, std::get<1>(sender.messages[m]));
            EXPECT_EQ(c.messages[m], std::get<2>(sender.messages[m]));
        }
    }
}

// With "GoA" unset the path would be Enter, then Leave, then B. The sender is lost after Enter,
// and the evaluation must stop without starting the transition or building a next subtree. This
// differs from calling ResolveDestination alone, where the result is simply state 0.
TEST_F(StateMachineTest, EvaluationStopsWhenTheSenderTurnsInvalid)
{
    TestController controller({Parameter("Go", kValueKindBool), Parameter("GoA", kValueKindBool)},
                              {SelectorMachine()});
    TestMachine machine(controller);
    FakeBehaviourSender sender;
    sender.failAfter = 1;
    machine.input.behaviourSender = &sender;
    controller.SetBool("Go", true);
    machine.Step(0.1f);
    EXPECT_TRUE(IsBehaviourSenderLost(&sender));
    // A null sender means that nobody listens, which is not the same as a lost one, and evaluation
    // goes on as usual.
    EXPECT_FALSE(IsBehaviourSenderLost(nullptr));
    EXPECT_EQ(1u, sender.messages.size());
    EXPECT_EQ(-1, machine.memory->m_TransitionIndex) << "the transition was not started";
    EXPECT_EQ(nullptr, machine.Subtree(kStateRoleNext));
}

// State 0 is the fallback for anything that cannot be resolved: a selector with no satisfied
// branch, a cycle, or an index out of range. Messages sent on the way there are not taken back.
TEST_F(StateMachineTest, SelectorsWithoutAWayOnAndSelectorCyclesGoToStateZero)
{
    // Selector 0 has no satisfied branch; selectors 1 and 2 lead to each other.
    StateDescription idle = State("Idle");
    TransitionDescription out = To("", {If("Go")});
    out.selector = 1;
    // A duration of 1 keeps the transition running past its first frame. A duration of 0 would
    // complete at once, and the final check of m_InTransition would fail.
    out.duration = 1.0f;
    idle.transitions.push_back(out);
    StateMachineDescription description = Machine("Base", {idle, State("A")});
    SelectorDescription dead;
    dead.name = "Dead";
    SelectorBranchDescription never;
    never.destination = "A";
    never.conditions.push_back(If("Never"));
    dead.branches = {never};
    SelectorDescription first;
    first.name = "First";
    SelectorBranchDescription toSecond;
    toSecond.selector = 2;
    first.branches = {toSecond};
    SelectorDescription second;
    second.name = "Second";
    second.isEntry = false;
    SelectorBranchDescription toFirst;
    toFirst.selector = 1;
    second.branches = {toFirst};
    description.selectors = {dead, first, second};
    TestController controller({Parameter("Go", kValueKindBool), Parameter("Never", kValueKindBool)},
                              {description});
    TestMachine machine(controller);

    // Values below kSelectorStateBase are state indices and values from it upwards are selectors.
    // Selector 0 sends one message before it finds no way on. Selector 1 sends three, for First,
    // Second and First again, before the cycle is given up. State 7 and selector 99 do not exist
    // and send none.
    const struct
    {
        std::uint32_t destination;
        std::int32_t state;
        std::size_t messages;
    } cases[] = {
        {1, 1, 0},
        {kControllerNoIndex, 0, 0},
        {kSelectorStateBase, 0, 1},
        {kSelectorStateBase + 1, 0, 3},
        {kSelectorStateBase + 99, 0, 0},
        {7, 0, 0},
    };
    for (const auto& c : cases)
    {
        FakeBehaviourSender sender;
        // A new sender per row starts the message count at 0. It lives for one pass of the loop,
        // so the pointer in the input has to be cleared before the machine is stepped further
        // down.
        machine.input.behaviourSender = &sender;
        EXPECT_EQ(c.state, ResolveDestination(machine.constant, c.destination, machine.input,
                                              *machine.memory, *machine.workspace))
            << c.destination;
        EXPECT_EQ(c.messages, sender.messages.size()) << c.destination;
    }

    // Through the evaluation the cycle ends the frame in a transition to 0.
    machine.input.behaviourSender = nullptr;
    controller.SetBool("Go", true);
    machine.Step(0.1f);
    EXPECT_TRUE(machine.memory->m_InTransition);
    EXPECT_EQ(0, machine.memory->m_NextStateIndex);
}

// A request names its state by ID, and the short name "B" and the full path "Base.B" both match.
// An unknown ID leaves the machine untouched with the request still active, so the caller can tell
// that it was not served.
TEST_F(StateMachineTest, GotoRequestsStartAMatchingStateAndOtherwiseStayPending)
{
    TestController controller({}, {Machine("Base", {State("A", 0), State("B", 1)})}, {1.0f, 1.0f});
    {
        // Each request gets its own machine, so the one left pending in this block cannot carry
        // over into the loop below.
        TestMachine machine(controller);
        machine.Step(0.1f);
        machine.memory->m_ActiveGotoState = true;
        machine.request.stateID = GetNameID("Nope");
        machine.Step(0.1f);
        EXPECT_TRUE(machine.memory->m_ActiveGotoState) << "no such state: still pending";
        EXPECT_FALSE(machine.memory->m_InTransition);
        EXPECT_EQ(nullptr, machine.Subtree(kStateRoleNext));
    }
    for (const char* id : {"B", "Base.B"})
    {
        TestMachine machine(controller);
        machine.Step(0.1f);
        machine.memory->m_ActiveGotoState = true;
        machine.request.stateID = GetNameID(id);
        machine.request.normalizedTime = 0.3f;
        machine.request.transitionDuration = 0.5f;
        machine.Step(0.1f);
        EXPECT_FALSE(machine.memory->m_ActiveGotoState) << id;
        EXPECT_TRUE(machine.memory->m_InDynamicTransition) << id;
        EXPECT_EQ(1, machine.memory->m_NextStateIndex) << id;
        // A goto belongs to no transition in the machine's list, so the index stays -1.
        // m_InDynamicTransition is what tells this apart from having no transition at all.
        EXPECT_EQ(-1, machine.memory->m_TransitionIndex) << id;
        // The new state begins exactly at the requested 0.3. The 0.1 s of this step is not added
        // to it.
        EXPECT_FLOAT_EQ(0.3f, machine.memory->m_NextStatePreviousTime) << id;
        EXPECT_FLOAT_EQ(0.3f, machine.memory->m_TransitionOffset) << id;
        EXPECT_EQ(kStateEventModeStart, machine.output->nextEventMode) << id;
        EXPECT_NE(nullptr, machine.Subtree(kStateRoleNext)) << id;
    }
    EXPECT_EQ(1, FindStateIndexByID(controller.Machine(0), GetNameID("Base.B")));
    EXPECT_EQ(-1, FindStateIndexByID(controller.Machine(0), GetNameID("Nope")));
}

// A goto gets through even though the running transition has interruption source 0, which blocks
// other transitions. Unlike the interruption by a self transition above, the current subtree is
// not swapped for a captured pose. It stays in place and its time no longer advances.
TEST_F(StateMachineTest, GotoDuringATransitionKeepsTheCurrentSubtreeButStopsIt)
{
    StateDescription a = State("A", 0);
    a.transitions.push_back(Interruptible("B", "D", 0));
    TestController controller({Parameter("D", kValueKindBool)},
                              {Machine("Base", {a, State("B", 1), State("C", 2)})},
                              {1.0f, 1.0f, 1.0f});
    TestMachine machine(controller);
    controller.SetBool("D", true);
    machine.Step(0.1f);
    controller.SetBool("D", false);
    ASSERT_TRUE(machine.memory->m_InTransition);
    AnimationPlayable* current = machine.Subtree(kStateRoleCurrent);
    machine.memory->m_ActiveGotoState = true;
    machine.request.stateID = GetNameID("C");
    machine.request.transitionDuration = 0.5f;
    machine.Step(0.1f);
    EXPECT_TRUE(machine.output->interrupted);
    EXPECT_TRUE(machine.memory->m_InInterruptedTransition);
    EXPECT_EQ(2, machine.memory->m_NextStateIndex);
    EXPECT_EQ(current, machine.Subtree(kStateRoleCurrent)) << "not frozen into a pose";
    // The time is read after the goto frame and compared after one more step. Any progress of the
    // stopped state would show up as a difference.
    const float stopped = machine.memory->m_CurrentStatePreviousTime;
    machine.Step(0.1f);
    EXPECT_FLOAT_EQ(stopped, machine.memory->m_CurrentStatePreviousTime);
    EXPECT_FLOAT_EQ(1.0f, machine.memory->m_MotionSetAutoWeightArray[0]);
}

// D is true from the start, but at stage 0 with no time passing the transition is not tested and
// the event mode is Update. Without this, an evaluation that advances no time could already leave
// the default state.
TEST_F(StateMachineTest, NoTransitionIsTestedBeforeTimeFirstMoves)
{
    StateDescription a = State("A");
    TransitionDescription out = To("B", {If("D")});
    out.duration = 1.0f;
    a.transitions.push_back(out);
    TestController controller({Parameter("D", kValueKindBool)}, {Machine("Base", {a, State("B")})});
    TestMachine machine(controller);
    controller.SetBool("D", true);
    machine.input.firstEvaluationStage = 0;
    machine.Step(0.0f);
    EXPECT_FALSE(machine.memory->m_InTransition);
    EXPECT_EQ(kStateEventModeUpdate, machine.output->currentEventMode);
    // At stage 1 the waiting condition is taken up at once. The duration of 1 keeps the transition
    // running, so both states can be seen getting their start event in the same frame.
    machine.input.firstEvaluationStage = 1;
    machine.Step(0.1f);
    EXPECT_TRUE(machine.memory->m_InTransition);
    // The first frame in which time passes starts both states.
    EXPECT_EQ(kStateEventModeStart, machine.output->currentEventMode);
    EXPECT_EQ(kStateEventModeStart, machine.output->nextEventMode);
}

TEST(StateMachineRecords, CreationDefaults)
{
    TestController controller({}, {Machine("Base", {State("A"), State("B")})});
    // The built constant is changed before the records are created, because they take their
    // starting state and array sizes from it. A default state of 1 also shows that the current
    // index is copied and does not merely start at zero.
    StateMachineConstant& constant = *controller.constant->m_StateMachineArray[0];
    constant.m_DefaultState = 1;
    constant.m_MotionSetCount = 2;
    CountingAnimationAllocator allocator;
    StateMachineMemory* memory = CreateStateMachineMemory(constant, allocator);
    ASSERT_NE(nullptr, memory);
    EXPECT_EQ(2u, memory->m_MotionSetCount);
    // Index 1 is the last of the two motion sets, so this check and those on the mixers and blend
    // trees cover the end of each array.
    EXPECT_FLOAT_EQ(0.0f, memory->m_MotionSetAutoWeightArray[1]);
    EXPECT_EQ(1, memory->m_CurrentStateIndex);
    EXPECT_EQ(-1, memory->m_TransitionIndex);
    EXPECT_EQ(-1, memory->m_TransitionSourceStateIndex);
    EXPECT_EQ(1, memory->m_TransitionType);
    EXPECT_FALSE(memory->m_InTransition);
    StateMachineOutput* output = CreateStateMachineOutput(2, allocator);
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(kStateEventModeNone, output->currentEventMode);
    EXPECT_EQ(kStateEventModeNone, output->nextEventMode);
    EXPECT_EQ(nullptr, output->motionSetMixers[1]);
    // The 4 is the room for blend outputs in each motion set, which comes back as the capacity of
    // the last one.
    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(constant, 4, allocator);
    ASSERT_NE(nullptr, workspace);
    EXPECT_EQ(2u, workspace->blendTrees.count);
    EXPECT_EQ(4u, workspace->blendTrees.outputs[1]->capacity);
    DestroyStateMachineWorkspace(workspace, allocator);
    DestroyStateMachineOutput(output, allocator);
    DestroyStateMachineMemory(memory, allocator);
    // Destroying a null record is allowed and does nothing, so callers need no check of their own.
    DestroyStateMachineMemory(nullptr, allocator);
}
