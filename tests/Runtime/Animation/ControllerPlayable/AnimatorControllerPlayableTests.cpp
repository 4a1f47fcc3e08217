/*
 * Runs a controller playable frame by frame on real engine objects and checks what its parameters,
 * goto requests, layer weights and memory become. The fixture builds one controller with two state
 * machines and three layers and attaches it to a playable. Tests set parameters or request states,
 * usually call Advance, and then read the results from the playable's memory, its goto requests
 * and the mixer tree under it. A restored memory counts as playback, in which ordinary frames
 * leave the tree alone until an explicit update. The last test needs no fixture and pins the
 * layout of the state information record.
 */
#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"

#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Runtime/Animation/ControllerPlayable/CurveDrivenController.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
// The state plays clip 0, so the controller description has to declare at least one clip.
StateDescription ClipState(const std::string& name)
{
    StateDescription state;
    state.name = name;
    MotionDescription motion;
    motion.kind = MotionDescription::kClip;
    motion.clip = 0;
    state.motions.push_back(motion);
    return state;
}

// Four states; A goes to B on the trigger, with a transition that lasts.
StateMachineDescription FourStates(const std::string& name, const std::string& trigger)
{
    StateMachineDescription machine;
    machine.name = name;
    // Set 0 serves the layers that own a machine; set 1 is there for the synced layer.
    machine.motionSetCount = 2;
    machine.states = {ClipState("A"), ClipState("B"), ClipState("C"), ClipState("D")};
    TransitionDescription transition;
    transition.destination = "B";
    // Longer than the 0.1 frames used after setting the trigger, so the tests still find the
    // transition running.
    transition.duration = 0.5f;
    ConditionDescription condition;
    condition.mode = 1;
    condition.parameter = trigger;
    transition.conditions.push_back(condition);
    machine.states[0].transitions.push_back(transition);
    return machine;
}

ParameterDescription Parameter(const std::string& name, std::uint32_t type)
{
    ParameterDescription parameter;
    parameter.name = name;
    parameter.type = type;
    return parameter;
}

// SetUp has a fixed order: engine objects, controller, constant, playable, with the controller
// attached last. TearDown goes backwards, detaching the controller before the nodes are destroyed
// and the engine objects stop.
class AnimatorControllerPlayableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineObjectsForTest();
        controller = static_cast<AnimatorController*>(Object::CreateByClassID(
            AnimatorController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, controller);
        // Layers 0 and 1 own state machines 0 and 1 (both test "go"); layer 2
        // is synced to state machine 0's motion set 1.
        ControllerDescription description;
        description.clipCount = 1;
        // Two triggers, of which only "go" appears in a condition; "unused" shows what happens to
        // a trigger that no transition tests.
        description.parameters = {Parameter("go", kValueKindTrigger), Parameter("unused", kValueKindTrigger),
                                  Parameter("speed", kValueKindFloat), Parameter("count", kValueKindInt),
                                  Parameter("on", kValueKindBool)};
        description.stateMachines = {FourStates("Base", "go"), FourStates("Upper", "go")};
        description.layers.resize(3);
        description.layers[0].name = "Base";
        description.layers[1].name = "Upper";
        description.layers[1].stateMachine = 1;
        // The layer weight test expects this layer, and not layer 0, to be additive in the mixer.
        description.layers[1].blendingMode = 1;
        description.layers[2].name = "Synced";
        // The state machine index keeps its default here, and the layer differs from layer 0 by
        // its motion set.
        description.layers[2].motionSet = 1;
        std::map<std::uint32_t, std::string> names;
        std::string error;
        // The constant is built with the controller's own allocator because the controller is
        // given it just below.
        const BuiltControllerConstant built =
            BuildControllerConstant(description, controller->GetAllocator(), names, error);
        ASSERT_NE(nullptr, built.constant) << error;
        // Kept so that a test can edit a layer in place after the controller has been given the
        // constant.
        constant = built.constant;
        controller->SetControllerConstant(built.constant, built.reservationSize);
        playable = CreateAnimationPlayable<AnimatorControllerPlayable>(nodes);
        playable->SetController(controller);
    }
    void TearDown() override
    {
        playable->SetController(nullptr);
        playable->DestroyGraph(nodes);
        StopEngineObjectsForTest();
    }

    // One frame of the graph: prepare, then the end of the evaluation.
    void Advance(float delta)
    {
        // The playable gets its step from the two times, so the old time must be saved before the
        // new one is added. The frame record lives in the fixture, and successive calls add up.
        frame.previousTime = frame.time;
        frame.time += delta;
        playable->PrepareFrame(frame);
        playable->FinishFirstEvaluation();
    }
    const GotoStateRequest& Request(std::uint32_t layer) const
    {
        return playable->GetControllerInput()->gotoRequests[layer];
    }
    // Takes a state machine index, not a layer index: layers 0 and 2 both use machine 0. The index
    // is not checked, so it must be 0 or 1.
    StateMachineMemory& MachineMemory(std::uint32_t machine) const
    {
        return *playable->GetControllerMemory()->m_StateMachineMemory[machine];
    }
    // Works for triggers as well as bools. A name that is missing or of another type fails the
    // test and gives false.
    bool Bool(const char* name)
    {
        bool value = false;
        EXPECT_EQ(kParameterDone, playable->GetBool(GetNameID(name), value)) << name;
        return value;
    }

    kinevra::memory::KinevraAllocator nodes{kMemAnimation};
    AnimatorController* controller = nullptr;
    ControllerConstant* constant = nullptr;
    AnimatorControllerPlayable* playable = nullptr;
    FrameData frame;
};

TEST_F(AnimatorControllerPlayableTest, BuildsOneMotionSetMixerPerLayerWithTwoEmptyInputs)
{
    AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
    ASSERT_NE(nullptr, layers);
    ASSERT_EQ(3, layers->GetInputCount());
    EXPECT_EQ(3, playable->GetLayerCount());
    for (int j = 0; j < 3; ++j)
    {
        AnimationPlayable* mixer = layers->GetAnimationInput(j);
        ASSERT_NE(nullptr, mixer);
        EXPECT_EQ(2, mixer->GetInputCount());
        // The mixers exist as soon as the controller is set, but their inputs stay empty until the
        // first frame puts the current state's subtree into input 0.
        EXPECT_EQ(nullptr, mixer->GetAnimationInput(0));
    }
    Advance(0.1f);
    // Layer 2's mixer is motion set 1 of state machine 0: it gets the state too.
    EXPECT_NE(nullptr, layers->GetAnimationInput(2)->GetAnimationInput(0));
    EXPECT_NE(nullptr, layers->GetAnimationInput(1)->GetAnimationInput(0));
}

TEST_F(AnimatorControllerPlayableTest, ConsumedTriggersResetAndATriggerFiresEveryStateMachineThatTestsIt)
{
    // One trigger has to move both machines in the same frame, so it may be reset only after both
    // have tested it; a reset by the first machine would leave layer 1 without its transition.
    ASSERT_EQ(kParameterDone, playable->SetTrigger(GetNameID("go")));
    ASSERT_EQ(kParameterDone, playable->SetTrigger(GetNameID("unused")));
    Advance(0.1f);
    EXPECT_TRUE(playable->IsLayerInTransition(0));
    EXPECT_TRUE(playable->IsLayerInTransition(1));
    EXPECT_FALSE(Bool("go"));
    EXPECT_TRUE(Bool("unused")) << "no transition tested it";
    EXPECT_EQ(kParameterDone, playable->ResetTrigger(GetNameID("unused")));
    EXPECT_FALSE(Bool("unused"));
}

TEST_F(AnimatorControllerPlayableTest, ParameterAccessReturnsItsCodes)
{
    // The variables start at values other than 0 and false, so the zeros expected from failing
    // getters show that they were really written.
    float f = 1.0f;
    std::int32_t i = 1;
    bool b = true;
    EXPECT_EQ(kParameterDone, playable->SetFloat(GetNameID("speed"), 2.5f));
    EXPECT_EQ(kParameterDone, playable->GetFloat(GetNameID("speed"), f));
    EXPECT_FLOAT_EQ(2.5f, f);
    EXPECT_EQ(kParameterDone, playable->SetInteger(GetNameID("count"), 7));
    EXPECT_EQ(kParameterDone, playable->GetInteger(GetNameID("count"), i));
    EXPECT_EQ(7, i);
    EXPECT_EQ(kParameterDone, playable->SetBool(GetNameID("on"), true));
    EXPECT_TRUE(Bool("on"));
    // Bool accessors take triggers too; the others want their own type.
    EXPECT_EQ(kParameterDone, playable->SetBool(GetNameID("go"), true));
    // Numbers are not converted between parameter types: an int parameter refuses a float and
    // keeps its value.
    EXPECT_EQ(kParameterWrongType, playable->SetFloat(GetNameID("count"), 1.0f));
    EXPECT_EQ(kParameterWrongType, playable->GetInteger(GetNameID("speed"), i));
    EXPECT_EQ(0, i) << "a failing getter gives 0";
    EXPECT_EQ(kParameterWrongType, playable->SetTrigger(GetNameID("speed")));
    EXPECT_EQ(kParameterNotFound, playable->GetFloat(GetNameID("nothing"), f));
    EXPECT_EQ(0.0f, f);
    // Without a controller there is no memory to look in, so known names also give
    // kParameterNoMemory and the layer count is 0. It is a graph of its own, which TearDown does
    // not reach, so the test destroys it.
    AnimatorControllerPlayable* empty = CreateAnimationPlayable<AnimatorControllerPlayable>(nodes);
    EXPECT_EQ(kParameterNoMemory, empty->GetBool(GetNameID("on"), b));
    EXPECT_FALSE(b);
    EXPECT_EQ(kParameterNoMemory, empty->SetTrigger(GetNameID("go")));
    EXPECT_EQ(0, empty->GetLayerCount());
    empty->DestroyGraph(nodes);
}

TEST_F(AnimatorControllerPlayableTest, ACurveDrivenParameterRefusesSettersAndTakesTheCurveAtTheNextProcess)
{
    const std::uint32_t speed = GetNameID("speed");
    // A local object, so the playable must be switched back to the fixture's controller before the
    // test ends; otherwise it would keep a pointer to a dead controller.
    CurveController curves(*controller, speed);
    playable->SetController(&curves);
    EXPECT_EQ(kParameterDrivenByCurve, playable->SetFloat(speed, 3.0f));
    // Starts at -1 so that the 0 read back must come from the getter, and neither from the
    // variable nor from the refused 3.
    float value = -1.0f;
    EXPECT_EQ(kParameterDone, playable->GetFloat(speed, value));
    EXPECT_EQ(0.0f, value) << "the refused value is not written";
    EXPECT_EQ(kParameterDone, playable->SetInteger(GetNameID("count"), 2)) << "not driven";

    // The evaluation's values: one float, the curve's, at output index 0.
    ValueConstant curveValue;
    // The output value carries the parameter's name ID, which ties the curve's output to "speed".
    curveValue.m_ID = speed;
    curveValue.m_Type = kValueKindFloat;
    curveValue.m_Index = 0;
    ValueArrayConstant outputConstant;
    outputConstant.m_Count = 1;
    outputConstant.m_ValueArray.Set(&curveValue);
    ValueArray* values = CreateValueArray(outputConstant, nodes);
    ValueArrayMask* mask = CreateValueArrayMask(outputConstant, nodes);
    PlayableEvaluationConstant evaluation;
    evaluation.valueConstant = &outputConstant;
    PlayableEvaluationInput input;
    PlayableEvaluationOutput output;
    output.values = values;
    output.mask = mask;
    evaluation.defaultValues = values;
    BindGraph(*playable, evaluation);
    // Written after BindGraph, so the parameter can only pick it up while Evaluate runs, not while
    // binding.
    values->m_FloatValues[0] = 0.75f;
    playable->Evaluate(evaluation, input, output);
    EXPECT_EQ(kParameterDone, playable->GetFloat(speed, value));
    // The expected value is read from the output array after the evaluation, and the check against
    // 0 below keeps two untouched zeros from passing as equal.
    EXPECT_FLOAT_EQ(values->m_FloatValues[0], value);
    EXPECT_NE(0.0f, value);
    // The bindings were made against local constants and arrays, so they are released while those
    // still exist, before the controller is switched and the arrays are destroyed.
    ReleaseGraph(*playable);
    playable->SetController(controller);
    DestroyValueArrayMask(mask, nodes);
    DestroyValueArray(values, nodes);
}

TEST_F(AnimatorControllerPlayableTest, GotoStateWarnsAndChangesNothingOnBadRequests)
{
    struct Case
    {
        std::int32_t layer;
        const char* state;
        std::uint32_t machineIndex; // written into layer 1 for the case
        std::vector<std::string> warnings;
    };
    // The largest index marks a layer without a state machine. Such a request is dropped without a
    // warning, while index 7, which is merely past the two machines, gets one.
    const std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    // Layer -1 means searching the layers for the state. When none has it, the index stays -1 and
    // is then rejected as well, hence two warnings; -2 is no search and fails at once.
    const Case cases[] = {
        {-1, "Nowhere", 1, {"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"}},
        {3, "A", 1, {"Invalid Layer Index '3'"}},
        {-2, "A", 1, {"Invalid Layer Index '-2'"}},
        {2, "A", 1, {"Calling Animator.GotoState on Synchronize layer"}},
        {1, "A", 7, {"Animator.GotoState: Cannot find statemachine"}},
        {1, "A", kNone, {}},
    };
    // The playable reads the layer from this same constant, so an edit counts at the next
    // GotoState without setting the controller again.
    LayerConstant& upper = *constant->m_LayerArray[1];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layer);
        upper.m_StateMachineIndex = c.machineIndex;
        LogTypeCapture log;
        playable->GotoState(c.layer, GetNameID(c.state), 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(c.warnings, log.Messages());
        // A state ID of 0 means that no request is waiting; all three layers are checked, so a bad
        // call must not leak into another layer either.
        for (std::uint32_t j = 0; j < 3; ++j)
            EXPECT_EQ(0u, Request(j).stateID);
        EXPECT_FALSE(MachineMemory(0).m_ActiveGotoState);
        EXPECT_FALSE(MachineMemory(1).m_ActiveGotoState);
    }
    // The last case leaves the layer without a state machine; the built index is put back before
    // TearDown.
    upper.m_StateMachineIndex = 1;
}

TEST_F(AnimatorControllerPlayableTest, GotoWithMinusInfinityLeavesTheCurrentStateAndWithZeroRestartsIt)
{
    Advance(0.1f);
    // Two frames bring state A to 0.4 seconds, far enough in for a restart to be told apart from
    // normal progress.
    Advance(0.3f);
    AnimatorStateInfo before;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, before));
    ASSERT_EQ(GetNameID("A"), before.nameID);
    ASSERT_GT(before.normalizedTime, 0.2f);

    // Minus infinity stands for no start time given: for the state already playing there is
    // nothing to do, so no request is made.
    playable->GotoState(0, GetNameID("A"), -std::numeric_limits<float>::infinity(), 0.0f, 0.0f);
    EXPECT_EQ(0u, Request(0).stateID);
    EXPECT_FALSE(MachineMemory(0).m_ActiveGotoState);

    // Found by layer search (-1) and started at 0.
    playable->GotoState(-1, GetNameID("A"), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(GetNameID("A"), Request(0).stateID);
    EXPECT_TRUE(MachineMemory(0).m_ActiveGotoState);
    Advance(0.1f);
    AnimatorStateInfo after;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, after));
    EXPECT_EQ(GetNameID("A"), after.nameID);
    // The restarted state has advanced by one frame of 0.1, against 0.4 before the request.
    EXPECT_LT(after.normalizedTime, before.normalizedTime);

    // Another state with -infinity starts it at 0.
    playable->GotoState(0, GetNameID("C"), -std::numeric_limits<float>::infinity(), 0.0f, 0.0f);
    EXPECT_EQ(GetNameID("C"), Request(0).stateID);
    // The infinity must be replaced before it is stored, since the request's time is where the
    // state starts.
    EXPECT_EQ(0.0f, Request(0).normalizedTime);
}

TEST_F(AnimatorControllerPlayableTest, LayerZeroKeepsWeightOneAndOtherLayersTakeAutoWeightTimesTheirWeight)
{
    ControllerMemory& memory = *playable->GetControllerMemory();
    // A weight of 0 would silence the base layer if it were used; the mixer must still show 1 for
    // it.
    memory.m_LayerWeights[0] = 0.0f;
    memory.m_LayerWeights[1] = 0.5f;
    Advance(0.1f);
    AnimationLayerMixerPlayable& layers = *playable->GetLayerMixer();
    EXPECT_EQ(1.0f, layers.GetInputWeight(0));
    const float autoWeight = MachineMemory(1).m_MotionSetAutoWeightArray[0];
    EXPECT_EQ(1.0f, autoWeight) << "state A has motion";
    // With an auto weight of 1 and a layer weight of 0.5 the mixer input gets 1 * 0.5 = 0.5.
    EXPECT_FLOAT_EQ(autoWeight * 0.5f, layers.GetInputWeight(1));
    EXPECT_FALSE(layers.GetLayer(0)->additive);
    EXPECT_TRUE(layers.GetLayer(1)->additive);
}

TEST_F(AnimatorControllerPlayableTest, NextStateQueryFailsOutsideATransition)
{
    AnimatorStateInfo info;
    Advance(0.1f);
    // The second argument chooses the state, 0 for the current and 1 for the next one. Without a
    // transition there is no next state, and the query returns false.
    EXPECT_FALSE(playable->GetAnimatorStateInfo(0, 1, info));
    playable->SetTrigger(GetNameID("go"));
    Advance(0.1f);
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 1, info));
    EXPECT_EQ(GetNameID("B"), info.nameID);
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ(GetNameID("A"), info.nameID);
    // Opened only now, so it holds just the warning for layer 4, which is past the three layers.
    LogTypeCapture log;
    EXPECT_FALSE(playable->GetAnimatorStateInfo(4, 0, info));
    EXPECT_EQ(std::vector<std::string>{"Invalid Layer Index '4'"}, log.Messages());
}

TEST_F(AnimatorControllerPlayableTest, RestoredMemoryPlaysBackAndRebuildsItsSubtrees)
{
    Advance(0.1f);
    // Moves the memory into a single block, whose size is then known; this lets the restore below
    // reuse the block and keep its address.
    playable->CompactMemory(nodes);
    EXPECT_NE(0u, playable->GetSingleBlockSize());
    dynamic_array<std::uint8_t> snapshot(kMemTempAlloc);
    WriteControllerMemorySnapshot(*playable->GetControllerMemory(), snapshot);
    // 8-byte words give the copy the alignment the memory is read with, and the extra word covers
    // a size that is not a multiple of 8.
    std::vector<std::uint64_t> recorded(snapshot.size() / 8 + 1);
    std::memcpy(recorded.data(), snapshot.data(), snapshot.size());

    playable->SetTrigger(GetNameID("go"));
    Advance(0.1f);
    ASSERT_TRUE(playable->IsLayerInTransition(0));
    ControllerMemory* block = playable->GetControllerMemory();
    playable->RestoreMemory(*reinterpret_cast<ControllerMemory*>(recorded.data()), nodes);
    EXPECT_EQ(block, playable->GetControllerMemory()) << "the snapshot fits the block";
    EXPECT_TRUE(playable->GetControllerMemory()->m_InPlayback);
    EXPECT_FALSE(playable->IsLayerInTransition(0));
    AnimationPlayable* base = playable->GetLayerMixer()->GetAnimationInput(0);
    // RestoreMemory also empties the mixer inputs, because the subtrees there belong to the
    // transition that was just thrown away.
    EXPECT_EQ(nullptr, base->GetAnimationInput(0));

    // In playback a frame changes nothing; an explicit update rebuilds.
    Advance(0.1f);
    EXPECT_EQ(nullptr, base->GetAnimationInput(0));
    // A step of 0 builds the subtrees for the restored state without moving it forward in time.
    playable->UpdateController(0.0f);
    EXPECT_NE(nullptr, base->GetAnimationInput(0));
}

TEST_F(AnimatorControllerPlayableTest, FirstEvaluationStageAdvancesOnTheFirstFrameThatMoves)
{
    // Both times of the frame are still equal, so nothing moves and the stage stays at 0.
    playable->PrepareFrame(frame);
    EXPECT_EQ(0, playable->GetControllerMemory()->m_FirstEval);
    // Set by hand instead of through Advance, which would also finish the evaluation and hide
    // stage 1. The previous time is left alone, so the step is 0.1.
    frame.time = 0.1;
    playable->PrepareFrame(frame);
    EXPECT_EQ(1, playable->GetControllerMemory()->m_FirstEval);
    playable->FinishFirstEvaluation();
    EXPECT_EQ(2, playable->GetControllerMemory()->m_FirstEval);
}
} // namespace

namespace
{
// The state information record is handed to scripts by value: the managed
// layout, 36 bytes of 32-bit fields.
TEST(AnimatorStateInfo, HasTheManagedLayout)
{
    EXPECT_EQ(36u, sizeof(AnimatorStateInfo));
    // The list is in the expected order of the fields: entry i must lie at 4 * i, such as
    // normalizedTime at 12. Nine fields of 4 bytes make the 36, which leaves no room for padding.
    const std::size_t offsets[] = {
        offsetof(AnimatorStateInfo, nameID),         offsetof(AnimatorStateInfo, pathID),
        offsetof(AnimatorStateInfo, fullPathID),     offsetof(AnimatorStateInfo, normalizedTime),
        offsetof(AnimatorStateInfo, length),         offsetof(AnimatorStateInfo, speed),
        offsetof(AnimatorStateInfo, speedMultiplier), offsetof(AnimatorStateInfo, tagID),
        offsetof(AnimatorStateInfo, loop)};
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(4 * i, offsets[i]) << i;
}
} // namespace
