// Clip events of legacy states: which events an advance fires in each wrap
// mode, and their delivery to the script components of the GameObject with
// the event's argument. The receivers are the behaviour tests' Messenger
// scripts, which log each call.
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationEvents.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestClasses.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Scripts/OrvixEngine/Animation.h"
#include "Scripts/OrvixEngine/AnimationEvent.h"
#include "Scripts/OrvixEngine/Animator.h"

// A script whose handlers steer the state that sent the event.
namespace BehaviourTests
{
// The handlers reach the sending state and its component through static pointers, since the event
// call hands them nothing but the event's argument. Play sets both pointers again on each call, so
// after two Plays they name the second one's objects. The handlers run inside the state's own
// UpdateTime, so Rewind, Halt and Disable change the state or component while that step is still
// firing.
struct Steerer : OrvixEngine::MonoBehaviour
{
    // Rewind, Halt and Disable use these pointers without a null check, so Play has to run before
    // a clip fires them. Inspect only compares s_State with the sender.
    static inline AnimationState* s_State = nullptr;
    static inline Animation* s_Animation = nullptr;

    void Note() { AppendScriptLog("Note"); }
    void Rewind()
    {
        AppendScriptLog("Rewind");
        // 0.1 lies before the event at 0.3 that calls this, so a later step can pass that event
        // again.
        s_State->SetTime(0.1);
    }
    void Disable()
    {
        AppendScriptLog("Disable");
        s_Animation->SetEnabled(false);
    }
    void Halt()
    {
        AppendScriptLog("Halt");
        s_State->SetSpeed(0.0f);
    }
    // Logs what the event record carries.
    void Inspect(OrvixEngine::AnimationEvent* event)
    {
        OrvixEngine::AnimationState* sender = ScriptNullCheck(event)->m_StateSender;
        // std::to_string prints floats with six decimals, so a time of 0.25 is logged as 0.250000.
        // The sender is matched by the native pointer inside its wrapper, which shows that the
        // record names the very state that Play enabled.
        AppendScriptLog("Inspect " + ScriptStringToUTF8(event->get_functionName()) + " " +
                        std::to_string(event->get_time()) + " " + std::to_string(event->get_floatParameter()) + " " +
                        std::to_string(event->get_intParameter()) + " " +
                        ScriptStringToUTF8(event->get_stringParameter()) +
                        (event->get_isFiredByLegacy() ? " legacy" : " other") +
                        (sender != nullptr && sender->m_Ptr == s_State ? " sender" : " no-sender"));
    }
    // Logs the Animator's records of an event it fired.
    void FromAnimator(OrvixEngine::AnimationEvent* event)
    {
        // This comes before the state and clip records are read, so an event from a legacy state
        // logs one fixed line and leaves them alone.
        if (!ScriptNullCheck(event)->get_isFiredByAnimator())
        {
            AppendScriptLog("FromAnimator not by an animator");
            return;
        }
        const OrvixEngine::AnimatorStateInfo state = event->get_animatorStateInfo();
        const OrvixEngine::AnimatorClipInfo clip = event->get_animatorClipInfo();
        // m_Name holds the state's numeric name ID, logged in decimal: 0x1234567 appears as
        // 19088743.
        AppendScriptLog("FromAnimator " + std::to_string(state.m_Name) + " " +
                        std::to_string(state.m_NormalizedTime) + " " +
                        std::to_string(clip.m_ClipInstanceID) + " " +
                        std::to_string(clip.m_Weight));
    }
};
} // namespace BehaviourTests

namespace
{
ORVIX_SCRIPT_CLASS(BehaviourTests::Steerer, "BehaviourTests.dll", "BehaviourTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    // Clip events name their handler by string, so a new handler of Steerer has to be added to
    // this list as well as to the struct.
    ORVIX_METHODS(Note, Rewind, Halt, Disable, Inspect, FromAnimator);
}

typedef std::vector<std::string> Log;

// A test builds a clip with MakeClip, puts it on a new object with Play, then calls Step with
// rising times and compares the calls logged in each step. Play overwrites m_Animation and
// m_Start, so Step works on the object played last.
class AnimationEventTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The world goes first, so the components that play the clips are gone before the clips
        // are destroyed. Tests may reset the world midway too; m_Clips keeps their clips until
        // this point.
        ResetBehaviourTestWorld();
        for (AnimationClip* clip : m_Clips)
            DestroyObjectChecked(clip);
    }

    // A legacy clip over [0, 1] with the events (time, function).
    AnimationClip& MakeClip(std::vector<std::pair<float, const char*>> events, int wrapMode)
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::CreateByClassID(AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        clip->SetName("Clip");
        clip->SetLegacy(true);
        clip->SetWrapMode(wrapMode);
        // The curve matters only for its keys at 0 and 1, which give the clip the length at which
        // the wrap modes turn or loop.
        AnimationClip::FloatCurve curve;
        curve.attribute = "m_Unused";
        curve.classID = 4;
        const Keyframe keys[] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
        curve.curve.AssignKeys(keys, 2);
        clip->GetFloatCurves().push_back(curve);
        for (const auto& [time, function] : events)
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = function;
            // Each event carries all three arguments, and the handler's parameter type decides
            // which one arrives: TakeFloat logs 2.500000, TakeInt 1 and TakeString up.
            event.floatParameter = 2.5f;
            event.intParameter = 1;
            event.data = "up";
            clip->GetEvents().push_back(event);
        }
        // Runs after the curve and the events are filled in, so the load step works on the
        // complete clip.
        clip->OnAfterLoad(0);
        m_Clips.push_back(clip);
        return *clip;
    }

    // "M" with a Messenger and an Animation of the clip; the state enabled
    // now, which is step time 0.
    AnimationState& Play(AnimationClip& clip, const char* name = "M", bool active = true,
                         const char* script = "Messenger")
    {
        Orvix::GameObject* gameObject = CreateTestGameObject(name, active);
        AddTestScript(*gameObject, TestScriptClass(script));
        m_Animation = static_cast<Animation*>(AddComponentByName(*gameObject, "Animation", nullptr));
        m_Animation->SetClips({&clip});
        AnimationState& state = *m_Animation->GetStateAtIndex(0);
        // Read right before the state is enabled, so the times given to Step count from the
        // state's start.
        m_Start = GetTimeManager()->GetCurTime();
        state.SetEnabled(true);
        BehaviourTests::Steerer::s_State = &state;
        BehaviourTests::Steerer::s_Animation = m_Animation;
        ScriptLog().clear();
        return state;
    }
    // Advances the state to that time after it was enabled; the log of that step.
    Log Step(AnimationState& state, double time)
    {
        ScriptLog().clear();
        // The time is measured from the start, not from the previous step: Step 0.5 followed by
        // Step 1.2 advances the state by 0.7. UpdateTime is called directly, without the frame
        // pass.
        state.UpdateTime(*m_Animation, m_Start + time);
        Log calls;
        // Only the text before '@' is compared. A line without '@' stays whole, because find then
        // returns npos and substr takes everything.
        for (const std::string& line : ScriptLog())
            calls.push_back(line.substr(0, line.find('@')));
        return calls;
    }

    std::vector<AnimationClip*> m_Clips;
    Animation* m_Animation = nullptr;
    double m_Start = 0.0;
};

TEST_F(AnimationEventTest, EachWrapModeFiresTheEventsItsStepPasses)
{
    {
        // Loop: the wrapping step fires the event at the stop, then the one
        // at the start.
        AnimationState& state = Play(MakeClip({{0.0f, "TakeFloat"}, {1.0f, "TakeInt"}}, AnimationState::kWrapLoop));
        // The first step counts its own start, so the event at 0 fires although the state begins
        // exactly there.
        EXPECT_EQ(Step(state, 0.5), Log{"TakeFloat M 2.500000"});
        EXPECT_EQ(Step(state, 1.2), (Log{"TakeInt M 1", "TakeFloat M 2.500000"}));
        // The state moves from 0.2 to 0.9 within the second loop, between the two events.
        EXPECT_EQ(Step(state, 1.9), Log{});
        ResetBehaviourTestWorld();
    }
    {
        // Ping-pong: the event at the stop fires once at the turn, and the
        // way back passes the middle one again.
        AnimationState& state =
            Play(MakeClip({{0.5f, "Ping"}, {1.0f, "TakeLevel"}}, AnimationState::kWrapPingPong));
        EXPECT_EQ(Step(state, 0.6), Log{"Ping M"});
        // 1.2 folds back to 0.8, so this step covers 0.6 up to 1 and down to 0.8 without touching
        // 0.5. The next one runs from 0.8 to 0.4.
        EXPECT_EQ(Step(state, 1.2), Log{"TakeLevel M 1"}) << "the turn at 1";
        EXPECT_EQ(Step(state, 1.6), Log{"Ping M"}) << "back through 0.5";
        ResetBehaviourTestWorld();
    }
    {
        // A time set beyond the last event fires nothing until the loop.
        AnimationState& state = Play(MakeClip({{0.5f, "TakeString"}}, AnimationState::kWrapLoop));
        // Later steps add the elapsed time to this value: Step 0.2 reaches 0.9, and Step 0.9
        // reaches 1.6, which wraps to 0.6.
        state.SetTime(0.7);
        EXPECT_EQ(Step(state, 0.2), Log{});
        EXPECT_EQ(Step(state, 0.9), Log{"TakeString M up"}) << "wrapped to 0.6 through 0.5";
        ResetBehaviourTestWorld();
    }
    {
        // Once: the event at the stop fires when the state reaches it.
        AnimationState& state = Play(MakeClip({{1.0f, "Ping"}}, AnimationState::kWrapOnce));
        EXPECT_EQ(Step(state, 0.9), Log{});
        EXPECT_EQ(Step(state, 1.1), Log{"Ping M"});
    }
}

TEST_F(AnimationEventTest, EveryScriptOfTheGameObjectReceivesEnabledOrNotAndChildrenDoNot)
{
    AnimationClip& clip = MakeClip({{0.5f, "Ping"}}, AnimationState::kWrapLoop);
    AnimationState& state = Play(clip, "Root");
    Orvix::GameObject& root = *m_Animation->GetGameObjectPtr();
    MonoBehaviour* second = AddTestScript(root, TestScriptClass("Messenger"));
    // Disabling the script does not keep events from it, hence two equal lines in the expected
    // log.
    second->SetEnabled(false);
    Orvix::GameObject* child = CreateTestGameObject("Child", true);
    AddTestScript(*child, TestScriptClass("Messenger"));
    child->GetTransform()->SetParent(root.GetTransform());
    EXPECT_EQ(Step(state, 0.6), (Log{"Ping Root", "Ping Root"}));
}

TEST_F(AnimationEventTest, UnsuitableHandlersAreReportedAndNotCalledMissingOnesIgnored)
{
    ReportCapture reports;
    // One step to 0.5 passes all three events, so a handler that cannot be called does not keep
    // the later ones from being looked up.
    AnimationState& state =
        Play(MakeClip({{0.2f, "TakeTwo"}, {0.3f, "NoSuchMethod"}, {0.4f, "TakeDouble"}}, AnimationState::kWrapLoop));
    EXPECT_EQ(Step(state, 0.5), Log{});
    EXPECT_EQ(reports.CountContaining("Failed to call AnimationEvent TakeTwo of class Messenger.\nThe function must "
                                      "have either 0 or 1 parameters and the parameter can only be: string, float, "
                                      "int, enum, Object and AnimationEvent."),
              1);
    EXPECT_EQ(reports.CountContaining("Failed to call AnimationEvent TakeDouble of class Messenger."), 1);
    EXPECT_EQ(reports.CountContaining("NoSuchMethod"), 0);
}

TEST_F(AnimationEventTest, AReceiverTakingTheEventRecordGetsItsFieldsAndTheSendingState)
{
    AnimationState& state = Play(MakeClip({{0.25f, "Inspect"}}, AnimationState::kWrapLoop), "M", true, "Steerer");
    // The first Inspect is the handler's own tag, the second is the function name read from the
    // record.
    EXPECT_EQ(Step(state, 0.5), Log{"Inspect Inspect 0.250000 2.500000 1 up legacy sender"});
    ASSERT_NE(nullptr, state.GetManagedWrapper()) << "the state keeps the wrapper it handed out";
    // The second loop passes 0.25 again and must deliver the same sender, now that the state
    // already has a wrapper.
    EXPECT_EQ(Step(state, 1.5), Log{"Inspect Inspect 0.250000 2.500000 1 up legacy sender"});
}

// An Animator hands its state and clip records with the events it fires;
// every script of the object sees them, and a legacy step afterwards none.
TEST_F(AnimationEventTest, AnEventFiredByAnAnimatorCarriesItsStateAndClipRecords)
{
    AnimationClip& clip = MakeClip({{0.25f, "FromAnimator"}}, AnimationState::kWrapLoop);
    Orvix::GameObject* gameObject = CreateTestGameObject("A", true);
    AddTestScript(*gameObject, TestScriptClass("Steerer"));
    AddTestScript(*gameObject, TestScriptClass("Steerer"));
    AnimatorStateInfo state;
    state.nameID = 0x1234567u;
    state.normalizedTime = 0.5f;
    AnimatorClipInfo clipInfo{clip.GetInstanceID(), 0.75f};
    ScriptLog().clear();
    // The module's dispatcher, as its registration installs it.
    AnimationClip::SetEventDispatcher(&DispatchClipEvent);
    // The range 0 to 0.5 contains the event at 0.25. Both records are locals of this test, passed
    // by pointer.
    clip.FireAnimationEvents(*gameObject->GetTransform(), &state, &clipInfo, false, 0.0f, 0.5f);
    const std::string expected = "FromAnimator " + std::to_string(0x1234567) + " 0.500000 " +
                                 std::to_string(clip.GetInstanceID()) + " 0.750000";
    Log calls;
    for (const std::string& line : ScriptLog())
        calls.push_back(line.substr(0, line.find('@')));
    EXPECT_EQ((Log{expected, expected}), calls);
    // The clip's stored event must not keep a pointer to the record after the call. The same clip
    // is played by a legacy state below, where a leftover record would make the event look like an
    // Animator's.
    EXPECT_EQ(nullptr, clip.GetEvents()[0].animatorStateInfo) << "only during the call";

    AnimationState& legacy = Play(clip, "L", true, "Steerer");
    EXPECT_EQ(Step(legacy, 0.5), Log{"FromAnimator not by an animator"});
}

TEST_F(AnimationEventTest, AnInactiveGameObjectReceivesNothingAndAnEnumeratorStartsACoroutine)
{
    AnimationState& state = Play(MakeClip({{0.5f, "Steps"}}, AnimationState::kWrapLoop));
    // The coroutine runs up to its first pause within the event call, so its first line lands in
    // the same step.
    EXPECT_EQ(Step(state, 0.6), (Log{"Steps M", "steps step 0"}));
    m_Animation->GetGameObjectPtr()->SetActive(false);
    // From 0.6 to 1.6 the loop passes 0.5 again, so only the inactive object explains the empty
    // log.
    EXPECT_EQ(Step(state, 1.6), Log{});
}
} // namespace

namespace
{
TEST_F(AnimationEventTest, AHandlerThatSetsTheTimeEndsTheStepsFiringAndItsTimeStands)
{
    AnimationState& state =
        Play(MakeClip({{0.3f, "Rewind"}, {0.6f, "Note"}}, AnimationState::kWrapLoop), "M", true, "Steerer");
    // Without the rewind, a step from 0 to 0.8 would also pass Note at 0.6.
    EXPECT_EQ(Step(state, 0.8), Log{"Rewind"});
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.1f);
    // The rest of the interrupted step is dropped: the time is exactly the 0.1 that was set, not
    // 0.1 plus the remaining 0.5.
    EXPECT_EQ(state.GetTime(), 0.1);
    EXPECT_EQ(Step(state, 1.0), Log{"Rewind"}) << "0.1 to 0.3 passes it again";
}

TEST_F(AnimationEventTest, SpeedZeroHoldsTheCursorAndALaterSpeedMovesOnWithoutRefiring)
{
    AnimationState& state =
        Play(MakeClip({{0.3f, "Halt"}, {0.6f, "Note"}}, AnimationState::kWrapLoop), "M", true, "Steerer");
    EXPECT_EQ(Step(state, 0.8), Log{"Halt"});
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.3f) << "held at the event";
    EXPECT_NEAR(state.GetTime(), 0.3, 1e-6);
    // 0.2 seconds pass at speed 0, and the event under the held cursor does not fire again.
    EXPECT_EQ(Step(state, 1.0), Log{});
    state.SetSpeed(1.0f);
    // Only the 0.4 seconds since the last step count, which takes 0.3 to 0.7; the time spent
    // halted is not caught up.
    EXPECT_EQ(Step(state, 1.4), Log{"Note"}) << "0.3 to 0.7 without the held event";
}
} // namespace

namespace
{
// The frame pass: a component that a handler disables during its own update
// leaves its list, and the pass goes on with the next one.
TEST_F(AnimationEventTest, AComponentDisabledDuringItsUpdateLeavesTheListAndThePassGoesOn)
{
    AnimationState& first =
        Play(MakeClip({{0.3f, "Disable"}}, AnimationState::kWrapLoop), "First", true, "Steerer");
    // Kept as a reference because the second Play replaces m_Animation.
    Animation& firstAnimation = *m_Animation;
    first.SetTime(0.0);
    AnimationState& second = Play(MakeClip({{0.3f, "Ping"}}, AnimationState::kWrapLoop), "Second");
    // The second Play pointed this at its own component; Disable has to reach the first one.
    BehaviourTests::Steerer::s_Animation = &firstAnimation;
    ASSERT_TRUE(firstAnimation.IsInUpdateList());
    ASSERT_TRUE(m_Animation->IsInUpdateList());
    ScriptLog().clear();
    // Frames of up to 0.2 s (the first ones after a reset move less), the
    // animation pass after each; 0.3 is passed once.
    for (int frame = 0; frame < 5; ++frame)
    {
        RunTestFrame(0.2);
        UpdateAnimationList();
    }
    Log calls;
    for (const std::string& line : ScriptLog())
        calls.push_back(line.substr(0, line.find('@')));
    // The order shows the first component being updated before the second, so the removal happens
    // with the second still to come in that pass.
    EXPECT_EQ(calls, (Log{"Disable", "Ping Second"}));
    EXPECT_FALSE(firstAnimation.IsInUpdateList());
    EXPECT_TRUE(m_Animation->IsInUpdateList());
    // m_Start belongs to the second Play, so the second state must have followed the clock in
    // full, with no frame lost to the removal.
    EXPECT_NEAR(second.GetTime(), GetTimeManager()->GetCurTime() - m_Start, 1e-6);
    EXPECT_LT(first.GetTime(), second.GetTime()) << "not advanced after it left";
}
} // namespace
