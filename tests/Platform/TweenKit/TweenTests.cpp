// Stand-alone tweens: start values, delays, callbacks and their order, loops,
// kills, bad input, failing targets and callbacks, shakes.
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/TweenKit/TweenTestSupport.h"

#include <gc/gc.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace TweenKit;
using TweenKitTests::Recorder;
using Strings = std::vector<std::string>;

// A 0.4 s tween behind a 0.2 s delay, stepped by 0.1 s. The second step uses up the delay with no
// time left over, yet it already runs the start and a first update at elapsed 0. Four more steps
// cover the duration, which is why five updates are expected and not four.
TEST_F(TweenKitTest, CallbacksRunInOrderAfterTheDelay)
{
    auto* holder = NewHolder();
    Recorder* log = TweenKitTests::NewRecorder();
    Tween* tween = Tweens::To(holder, 0.4f,
                              Params()
                                  ->Prop(Name("value"), 4.0f)
                                  ->Ease(EaseType::Linear)
                                  ->Delay(0.2f)
                                  ->OnStart(log->Callback(&Recorder::Started))
                                  ->OnUpdate(log->Callback(&Recorder::Updated))
                                  ->OnStepComplete(log->Callback(&Recorder::StepCompleted))
                                  ->OnComplete(log->Callback(&Recorder::Completed)));
    ASSERT_NE(nullptr, tween);
    Step(1, 0.1f);
    EXPECT_TRUE(log->Entries().empty()) << "nothing before the delay has passed";
    EXPECT_EQ(0.0f, holder->value);
    Step(1, 0.1f);
    EXPECT_EQ((Strings{"start", "update"}), log->Entries());
    // These two steps bring the elapsed time to 0.2 s of 0.4 s, so the value is half of 4.
    Step(2, 0.1f);
    EXPECT_FLOAT_EQ(2.0f, holder->value);
    Step(2, 0.1f);
    // In the last step the update comes first, then the step completion, then the completion. Code
    // that reads the target in a completion callback relies on the final value having been written
    // by then.
    EXPECT_EQ(
        (Strings{"start", "update", "update", "update", "update", "update", "step", "complete"}),
        log->Entries());
    EXPECT_EQ(4.0f, holder->value);
    // The tween still answers that it is complete after the kit has dropped it from its list.
    EXPECT_TRUE(tween->IsComplete());
    EXPECT_EQ(0, RunningCount()) << "auto-kill removed it";
}

// Neither tween may read the property when it is made. Both fields are changed halfway through the
// delay, and the expected values only come out if the start is read when the delay ends.
TEST_F(TweenKitTest, RelativeAndFromTweensReadTheirStartAtTheEndOfTheDelay)
{
    auto* holder = NewHolder();
    // The flag makes 2 an offset: from the 5 found at the end of the delay the value goes to 7,
    // passing 6 halfway. Read at creation, the start would be 0 and the end 2.
    Tweens::To(holder, 1.0f,
               Params()->Prop(Name("value"), 2.0f, true)->Ease(EaseType::Linear)->Delay(0.5f));
    auto* other = NewHolder();
    // From() swaps the ends: the value jumps to 10 when the delay is over and runs back to the 6
    // found then, passing 8 halfway.
    Tweens::To(other, 1.0f,
               Params()->Prop(Name("value"), 10.0f)->From()->Ease(EaseType::Linear)->Delay(0.5f));
    Step(1, 0.25f);
    holder->value = 5.0f; // changed during the delay
    other->value = 6.0f;
    Step(1, 0.25f);
    EXPECT_EQ(5.0f, holder->value);
    EXPECT_EQ(10.0f, other->value) << "a from-tween starts at the given value";
    Step(2, 0.25f);
    EXPECT_FLOAT_EQ(6.0f, holder->value);
    EXPECT_FLOAT_EQ(8.0f, other->value);
    Step(2, 0.25f);
    EXPECT_EQ(7.0f, holder->value);
    EXPECT_EQ(6.0f, other->value) << "and ends at the value the property had at start";
}

// The second tween's delay ends in the same step that finishes the first. It has to read its start
// after the first has written its end value 1, so the order in which one pass steps the tweens
// matters here.
TEST_F(TweenKitTest, ChainedTweensOfOnePropertyContinueFromEachOther)
{
    auto* holder = NewHolder();
    Tweens::To(holder, 0.5f, Params()->Prop(Name("value"), 1.0f)->Ease(EaseType::Linear));
    Tweens::To(holder, 0.5f,
               Params()->Prop(Name("value"), 3.0f)->Ease(EaseType::Linear)->Delay(0.5f));
    Step(2, 0.25f);
    EXPECT_EQ(1.0f, holder->value);
    // Halfway from 1 to 3 is 2. A start read at creation would be 0 and give 1.5 instead.
    Step(1, 0.25f);
    EXPECT_FLOAT_EQ(2.0f, holder->value);
}

// An axis tween must write its own component and take the other two from the target anew at each
// step. Writing back a whole vector remembered from the start would undo what other code did to y
// in the meantime.
TEST_F(TweenKitTest, AxisTweenMovesOneComponentAndKeepsTheOthersOfEachStep)
{
    auto* holder = NewHolder();
    holder->position = {1.0f, 2.0f, 3.0f};
    Tweens::To(holder, 1.0f, Params()->PropAxis(Name("position"), 0, 5.0f)->Ease(EaseType::Linear));
    for (int i = 1; i <= 4; ++i)
    {
        // y is changed before every step, to 10, 20, 30 and 40, and must come through each one. x
        // goes from 1 to 5, one unit per quarter second.
        holder->position.y = 10.0f * static_cast<float>(i);
        Step(1, 0.25f);
        EXPECT_FLOAT_EQ(1.0f + static_cast<float>(i), holder->position.x);
        EXPECT_EQ(10.0f * static_cast<float>(i), holder->position.y);
        EXPECT_EQ(3.0f, holder->position.z);
    }
}

// One tween can carry several properties of different sizes on one clock and ease. At half time
// each component is midway between its own ends, for example g from 1 to 0.5 gives 0.75, and b,
// which starts at its target, stays at 1.
TEST_F(TweenKitTest, VectorAndColourFieldsMoveTogether)
{
    auto* holder = NewHolder();
    holder->color = {1.0f, 1.0f, 1.0f, 0.0f};
    Tweens::To(holder, 1.0f,
               Params()
                   ->Prop(Name("color"), TweenKitTests::Col{0.0f, 0.5f, 1.0f, 1.0f})
                   ->Prop(Name("size"), TweenKitTests::Vec2{4.0f, 8.0f})
                   ->Ease(EaseType::Linear));
    Step(1, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, holder->color.r);
    EXPECT_FLOAT_EQ(0.75f, holder->color.g);
    EXPECT_FLOAT_EQ(1.0f, holder->color.b);
    EXPECT_FLOAT_EQ(0.5f, holder->color.a);
    EXPECT_FLOAT_EQ(2.0f, holder->size.x);
    EXPECT_FLOAT_EQ(4.0f, holder->size.y);
}

// Ease 31 takes its shape from a delegate. With the curve the progress at half time is 0.25;
// without one the tween falls back to a built-in ease and still runs.
TEST_F(TweenKitTest, CustomCurveDrivesEaseThirtyOne)
{
    auto* holder = NewHolder();
    auto* curve = ScriptNew<TweenKitTests::SquareCurve>();
    Tweens::To(
        holder, 1.0f,
        Params()
            ->Prop(Name("value"), 2.0f)
            ->EaseCurve(
                ScriptDelegateNew<EaseFunction, &TweenKitTests::SquareCurve::Evaluate>(curve)));
    Step(1, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, holder->value) << "2 x 0.5 squared";
    auto* plain = NewHolder();
    // Ease is set to the curve type here but no curve is given. The fallback at half time is 1 -
    // 0.5 x 0.5 = 0.75, which neither a linear run (0.5) nor the square curve (0.25) would give.
    Tweens::To(plain, 1.0f, Params()->Prop(Name("value"), 1.0f)->Ease(EaseType::AnimationCurve));
    Step(1, 0.5f);
    EXPECT_FLOAT_EQ(0.75f, plain->value) << "no curve: ease 5 (quadratic out)";
}

namespace
{
struct LoopCase
{
    // A count of -1 stands for endless loops.
    LoopType type;
    std::int32_t count;
    // Value at the middle and the end of loops 1-4 (ease 4, quadratic in,
    // from 0 to 1 over 1 s).
    float middle[4];
    float end[4];
};
} // namespace

// Every loop type is run with one, several and endless loops for four seconds, in steps that land
// on the middle and the end of each loop. Auto-kill is off so that the tween can still be asked
// for its state after its last loop.
TEST_F(TweenKitTest, LoopTypesGiveTheirValuesAtEachLoopsMiddleAndEnd)
{
    // No real value in the table is negative, so -1 cannot be mistaken for one. It is copied
    // unchanged into the table, which makes the exact comparison with == below reliable.
    constexpr float kNo = -1.0f; // past the last loop: the end value stays
    // At half time quadratic in gives 0.5 x 0.5 = 0.25. Yoyo runs the same curve backwards, so its
    // way back also has 0.25 in the middle. The inverse type passes 0.75 there. Incremental adds
    // the whole change per finished loop: the third loop starts at 2 and has 2.25 in its middle.
    const LoopCase cases[] = {
        {LoopType::Restart, 1, {0.25f, kNo, kNo, kNo}, {1.0f, kNo, kNo, kNo}},
        {LoopType::Yoyo, 1, {0.25f, kNo, kNo, kNo}, {1.0f, kNo, kNo, kNo}},
        {LoopType::YoyoInverse, 1, {0.25f, kNo, kNo, kNo}, {1.0f, kNo, kNo, kNo}},
        {LoopType::Incremental, 1, {0.25f, kNo, kNo, kNo}, {1.0f, kNo, kNo, kNo}},
        {LoopType::Restart, 2, {0.25f, 0.25f, kNo, kNo}, {1.0f, 1.0f, kNo, kNo}},
        {LoopType::Restart, 3, {0.25f, 0.25f, 0.25f, kNo}, {1.0f, 1.0f, 1.0f, kNo}},
        {LoopType::Restart, -1, {0.25f, 0.25f, 0.25f, 0.25f}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {LoopType::Yoyo, 2, {0.25f, 0.25f, kNo, kNo}, {1.0f, 0.0f, kNo, kNo}},
        {LoopType::Yoyo, 3, {0.25f, 0.25f, 0.25f, kNo}, {1.0f, 0.0f, 1.0f, kNo}},
        {LoopType::Yoyo, -1, {0.25f, 0.25f, 0.25f, 0.25f}, {1.0f, 0.0f, 1.0f, 0.0f}},
        // Backward loops with the inverse ease: quadratic out, mirrored.
        {LoopType::YoyoInverse, 2, {0.25f, 0.75f, kNo, kNo}, {1.0f, 0.0f, kNo, kNo}},
        {LoopType::YoyoInverse, 3, {0.25f, 0.75f, 0.25f, kNo}, {1.0f, 0.0f, 1.0f, kNo}},
        {LoopType::YoyoInverse, -1, {0.25f, 0.75f, 0.25f, 0.75f}, {1.0f, 0.0f, 1.0f, 0.0f}},
        {LoopType::Incremental, 2, {0.25f, 1.25f, kNo, kNo}, {1.0f, 2.0f, kNo, kNo}},
        {LoopType::Incremental, 3, {0.25f, 1.25f, 2.25f, kNo}, {1.0f, 2.0f, 3.0f, kNo}},
        {LoopType::Incremental, -1, {0.25f, 1.25f, 2.25f, 3.25f}, {1.0f, 2.0f, 3.0f, 4.0f}},
    };
    for (const LoopCase& loopCase : cases)
    {
        SCOPED_TRACE(testing::Message() << "loop type " << static_cast<int>(loopCase.type)
                                        << ", count " << loopCase.count);
        auto* holder = NewHolder();
        Recorder* log = TweenKitTests::NewRecorder();
        Tween* tween = Tweens::To(holder, 1.0f,
                                  Params()
                                      ->Prop(Name("value"), 1.0f)
                                      ->Ease(EaseType::EaseInQuad)
                                      ->Loops(loopCase.count, loopCase.type)
                                      ->AutoKill(false)
                                      ->OnStepComplete(log->Callback(&Recorder::StepCompleted))
                                      ->OnComplete(log->Callback(&Recorder::Completed)));
        // An endless tween completes one loop for each of the four the test runs.
        const int loops = loopCase.count > 0 ? loopCase.count : 4;
        float last = 0.0f;
        for (int loop = 0; loop < 4; ++loop)
        {
            Step(1, 0.5f);
            // Past the last loop the value must stay at the last end. The first loop of each case
            // has real values, so the initial 0 of `last` is never what is compared.
            const float middle = loopCase.middle[loop] == kNo ? last : loopCase.middle[loop];
            EXPECT_FLOAT_EQ(middle, holder->value) << "middle of loop " << loop + 1;
            Step(1, 0.5f);
            const float end = loopCase.end[loop] == kNo ? last : loopCase.end[loop];
            EXPECT_FLOAT_EQ(end, holder->value) << "end of loop " << loop + 1;
            last = end;
        }
        EXPECT_EQ(loops, log->Count("step")) << "one step completion per loop";
        // Endless loops give step completions but never the completion, and the tween never counts
        // as complete.
        EXPECT_EQ(loopCase.count > 0 ? 1 : 0, log->Count("complete"));
        EXPECT_EQ(loopCase.count > 0, tween->IsComplete());
        // With auto-kill off, and all the more with endless loops, the tween would stay in the
        // kit's list while the following cases are stepped.
        tween->Kill();
    }
}

// With an even number of yoyo loops the value has to come back to the start exactly, not just
// closely, hence the exact comparisons at both turning points.
TEST_F(TweenKitTest, YoyoOfTwoLoopsEndsWhereItStarted)
{
    // The track jolt: out to 4 and back in 0.1 s each way, ease 17.
    auto* holder = NewHolder();
    holder->value = 1.0f;
    Tweens::To(
        holder, 0.1f,
        Params()->Prop(Name("value"), 4.0f)->Ease(EaseType::EaseOutExpo)->Loops(2, LoopType::Yoyo));
    // One step covers the whole first loop and lands on its far end. The way back is then split
    // into two steps of 0.05 s.
    Step(1, 0.1f);
    EXPECT_EQ(4.0f, holder->value);
    Step(2, 0.05f);
    EXPECT_EQ(1.0f, holder->value);
    EXPECT_EQ(0, RunningCount());
}

// With no duration there is no progress to divide out, so the end value and the completion both
// come with the first step. To() itself must leave the target untouched.
TEST_F(TweenKitTest, ZeroDurationCompletesAtTheFirstStep)
{
    auto* holder = NewHolder();
    Recorder* log = TweenKitTests::NewRecorder();
    Tweens::To(
        holder, 0.0f,
        Params()->Prop(Name("value"), 3.0f)->OnComplete(log->Callback(&Recorder::Completed)));
    EXPECT_EQ(0.0f, holder->value) << "nothing before the first step";
    Step(1, 0.016f);
    EXPECT_EQ(3.0f, holder->value);
    EXPECT_EQ((Strings{"complete"}), log->Entries());
}

// The scale applies to the time still to come, not to the time already run. The first quarter
// stays as it was and the second step counts double: 0.25 + 2 x 0.25 = 0.75.
TEST_F(TweenKitTest, TimeScaleAndPauseChangeTheRestOfTheRun)
{
    auto* holder = NewHolder();
    Tween* tween =
        Tweens::To(holder, 1.0f, Params()->Prop(Name("value"), 1.0f)->Ease(EaseType::Linear));
    Step(1, 0.25f);
    tween->set_timeScale(2.0f);
    Step(1, 0.25f);
    EXPECT_FLOAT_EQ(0.75f, holder->value);
    tween->Pause();
    // A whole second passes while paused, more than the tween has left, so time that leaked in
    // would show in both the value and Elapsed().
    Step(4, 0.25f);
    EXPECT_FLOAT_EQ(0.75f, holder->value);
    EXPECT_FLOAT_EQ(0.75f, tween->Elapsed());
    tween->Play();
    // The scale of 2 survives the pause: 0.125 s count as the 0.25 s that are missing.
    Step(1, 0.125f);
    EXPECT_FLOAT_EQ(1.0f, holder->value);
}

// A tween added while the kit goes through its list joins the list at once but must not be stepped
// by the pass that made it. Otherwise it would lose part of its run to time that passed before it
// existed.
TEST_F(TweenKitTest, TweensMadeDuringAnUpdateStepFromTheNextOne)
{
    // A callback that starts a tween: made during the pass, first step next.
    struct Maker
    {
        static void Run(TweenKitTests::Holder* target)
        {
            Tweens::To(target, 1.0f,
                       ScriptNew<TweenParams>()
                           ->Prop(ScriptStringNew("value"), 1.0f)
                           ->Ease(EaseType::Linear));
        }
    };
    auto* target = NewHolder();
    auto* holder = NewHolder();
    auto* onStart = ScriptLambda<TweenCallback>([target]() { Maker::Run(target); });
    Tweens::To(holder, 1.0f, Params()->Prop(Name("value"), 1.0f)->OnStart(onStart));
    Step(1, 0.5f);
    // The new tween is linear over 1 s and would stand at 0.5 now if the running pass had stepped
    // it.
    EXPECT_EQ(0.0f, target->value);
    EXPECT_EQ(2, RunningCount());
    Step(1, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, target->value);
}

// Two tweens of one target, one on its own and one inside a sequence. Killing by target may touch
// only the first, because the sequence steps its children itself and goes on with them.
TEST_F(TweenKitTest, KillTweensOfStopsStandAloneTweensOnlyAndKillGivesNoCompletion)
{
    auto* holder = NewHolder();
    Recorder* log = TweenKitTests::NewRecorder();
    Tween* alone = Tweens::To(holder, 1.0f,
                              Params()
                                  ->Prop(Name("value"), 1.0f)
                                  ->Ease(EaseType::Linear)
                                  ->OnComplete(log->Callback(&Recorder::Completed)));
    Tween* inside = Tweens::To(holder, 1.0f,
                               Params()
                                   ->Prop(Name("position"), TweenKitTests::Vec3{1.0f, 0.0f, 0.0f})
                                   ->Ease(EaseType::Linear));
    // Inside the fixture's tests SequenceParams names the fixture's static helper, which hides the
    // kit's type of the same name.
    auto* sequence = ScriptNew<Sequence>(SequenceParams());
    sequence->Insert(0.0f, inside);
    sequence->Play();
    Step(1, 0.5f);
    // The answer counts the tweens killed: one, although two tweens move this holder.
    EXPECT_EQ(1, Tweens::KillTweensOf(holder));
    Step(1, 0.25f);
    EXPECT_FLOAT_EQ(0.5f, holder->value) << "stopped where it was";
    EXPECT_FLOAT_EQ(0.75f, holder->position.x) << "the sequence's tween goes on";
    EXPECT_TRUE(alone->m_IsKilled);
    EXPECT_EQ(0, log->Count("complete"));

    // The second half kills through the tween itself, halfway through its 0.5 s. The two steps
    // that follow go beyond its end, so a completion that was merely late would be seen.
    Tween* killed = Tweens::To(
        holder, 0.5f,
        Params()->Prop(Name("value"), 1.0f)->OnComplete(log->Callback(&Recorder::Completed)));
    Step(1, 0.25f);
    killed->Kill();
    Step(2, 0.25f);
    EXPECT_EQ(0, log->Count("complete"));
    EXPECT_FALSE(killed->IsComplete());
}

// Each bad argument must raise before the tween enters the kit's list, so the count at the end is
// still 0. Not-a-number has a case of its own because it makes every ordered comparison false and
// would slip past a plain test for negative durations.
TEST_F(TweenKitTest, BadArgumentsAreRefusedAndNothingRuns)
{
    auto* holder = NewHolder();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // True only if the call raised a script exception that can be caught as an argument exception.
    // Another script exception or none gives false, and a C++ exception of another type passes
    // through and fails the test.
    const auto raises = [](auto call)
    {
        try
        {
            call();
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            return ScriptCatch<System::ArgumentException>(wrapper) != nullptr;
        }
        return false;
    };
    EXPECT_TRUE(raises([&] { Tweens::To(nullptr, 1.0f, Params()->Prop(Name("value"), 1.0f)); }));
    EXPECT_TRUE(raises([&] { Tweens::To(holder, -1.0f, Params()->Prop(Name("value"), 1.0f)); }));
    EXPECT_TRUE(raises([&] { Tweens::To(holder, nan, Params()->Prop(Name("value"), 1.0f)); }));
    EXPECT_TRUE(raises(
        [&] { Tweens::To(holder, 1.0f, Params()->Prop(Name("value"), 1.0f)->Delay(-0.1f)); }));
    EXPECT_TRUE(raises(
        [&]
        {
            Tweens::To(holder, std::numeric_limits<float>::infinity(),
                       Params()->Prop(Name("value"), 1.0f));
        }));
    EXPECT_EQ(0, RunningCount());
}

// Unlike bad arguments, a property that cannot be tweened raises nothing: To() answers null and
// logs. Callers that keep the tween have to expect that null.
TEST_F(TweenKitTest, UnknownPropertiesAndWrongValueSizesMakeNoTweenAndWarnOnce)
{
    ReportCapture reports;
    // Messages that are logged once are remembered beyond a single test. Without this, a warning
    // already given earlier in the same run could leave the counts below at 0.
    ClearLogMessagesOnce();
    auto* holder = NewHolder();
    EXPECT_EQ(nullptr, Tweens::To(holder, 1.0f, Params()->Prop(Name("missing"), 1.0f)));
    EXPECT_EQ(nullptr, Tweens::To(holder, 1.0f, Params()->Prop(Name("missing"), 1.0f)));
    EXPECT_EQ(1, reports.CountContaining("'missing'"));
    EXPECT_EQ(nullptr, Tweens::To(holder, 1.0f, Params()->Prop(Name("count"), 1.0f)))
        << "an int field is not tweenable";
    // The position has three components and gets a single float. The refusal is repeated to see
    // that this warning, too, comes only once.
    EXPECT_EQ(nullptr, Tweens::To(holder, 1.0f, Params()->Prop(Name("position"), 1.0f)));
    EXPECT_EQ(nullptr, Tweens::To(holder, 1.0f, Params()->Prop(Name("position"), 1.0f)));
    EXPECT_EQ(1, reports.CountContaining("Holder.position"));
    EXPECT_EQ(nullptr, Tweens::To(holder, 1.0f, Params()->PropAxis(Name("value"), 1, 1.0f)))
        << "an axis of a float";
    EXPECT_EQ(1, reports.CountContaining("Holder.value"));
    EXPECT_EQ(0, RunningCount());
}

// A tween whose target is destroyed halfway must end itself without stopping the pass for the
// others.
TEST_F(TweenKitTest, TweenOnADestroyedTargetIsDroppedWithOneWarningAndOthersGoOn)
{
    ReportCapture reports;
    auto* node = ScriptNew<TweenKitTests::Node>();
    auto* holder = NewHolder();
    Tweens::To(node, 1.0f,
               Params()->Prop(Name("localPosition"), TweenKitTests::Vec3{1.0f, 1.0f, 1.0f}));
    Tweens::To(holder, 1.0f, Params()->Prop(Name("value"), 1.0f)->Ease(EaseType::Linear));
    Step(1, 0.25f);
    node->m_IsDestroyed = true;
    // Two steps run after the destruction but only one warning may come, which shows that the
    // tween was dropped at the first and not tried again at the second.
    Step(2, 0.25f);
    EXPECT_EQ(1, reports.CountContaining("'localPosition'"));
    EXPECT_FLOAT_EQ(0.75f, holder->value);
    EXPECT_EQ(1, RunningCount());
}

// An exception from a callback must not leave the update. The raising tween is made first, so a
// pass it cut short would leave the other holder at 0.
TEST_F(TweenKitTest, ACallbackThatRaisesIsLoggedAndThePassGoesOn)
{
    ReportCapture reports;
    Recorder* log = TweenKitTests::NewRecorder();
    auto* failing = NewHolder();
    auto* holder = NewHolder();
    Tweens::To(failing, 1.0f,
               Params()
                   ->Prop(Name("value"), 1.0f)
                   ->Ease(EaseType::Linear)
                   ->OnUpdate(log->Callback(&Recorder::Raise)));
    Tweens::To(holder, 1.0f, Params()->Prop(Name("value"), 1.0f)->Ease(EaseType::Linear));
    Step(2, 0.25f);
    // One report for each of the two updates: the callback is neither removed after its first
    // failure nor silenced as a repeated message.
    EXPECT_EQ(2, reports.CountContaining("callback failed on purpose"));
    EXPECT_FLOAT_EQ(0.5f, holder->value);
    EXPECT_FLOAT_EQ(0.5f, failing->value) << "the failing tween itself goes on too";
}

// The shake is a tween from the given angles back to those the node had, with the elastic ease. z
// goes from 15 to 0, while y is 30 at both ends and has to finish there.
TEST_F(TweenKitTest, ShakeOfARotationReturnsToTheCurrentRotation)
{
    auto* node = ScriptNew<TweenKitTests::Node>();
    node->m_Angles = {0.0f, 30.0f, 0.0f};
    Tween* shake = Tweens::Shake(node, 2.5f, Name("rotation"),
                                 TweenKitTests::Vec3{0.0f, 30.0f, 15.0f}, 6.5f, 0.7f);
    ASSERT_NE(nullptr, shake);
    // A step of no time makes the tween start and write its first values without moving it on.
    Step(1, 0.0f);
    EXPECT_EQ(15.0f, node->m_Angles.z) << "starts at the given value";
    Step(5, 0.25f);
    // Five steps of 0.25 s make 1.25 s of 2.5 s. The expected value comes from the kit's own ease
    // with start 15 and change -15, so this checks how the shake passes its arguments on, not the
    // elastic formula itself.
    EXPECT_FLOAT_EQ(EaseValue(EaseType::EaseOutElastic, 1.25f, 15.0f, -15.0f, 2.5f,
                              EaseShape{1.70158f, 6.5f, 0.7f}),
                    node->m_Angles.z);
    Step(5, 0.25f);
    EXPECT_EQ(0.0f, node->m_Angles.z);
    EXPECT_EQ(30.0f, node->m_Angles.y);
}

// Angles come back in 0..360: a turn from -8 (read as 352) back to 0, or
// from 335 to 20, goes the short way, never through 180; a relative turn
// keeps its size.
TEST_F(TweenKitTest, ARotationTurnsTheShorterWayRound)
{
    // From 352 to 0 the turn is +8 rather than -352, so the middle is 356 and not 176. From 10 to
    // 350 it is -20, through 0 to -10. The written angles are not wrapped: 360, 380 and -10 stay
    // as they are. The relative 270 is not shortened to -90, so its middle is 135.
    const struct
    {
        float from;
        float to;
        bool relative;
        float half;
        float end;
    } cases[] = {
        {352.0f, 0.0f, false, 356.0f, 360.0f},
        {335.0f, 20.0f, false, 357.5f, 380.0f},
        {10.0f, 350.0f, false, 0.0f, -10.0f},
        {0.0f, 270.0f, true, 135.0f, 270.0f},
    };
    for (const auto& c : cases)
    {
        auto* node = ScriptNew<TweenKitTests::Node>();
        node->m_Angles = {c.from, 0.0f, 0.0f};
        Tweens::To(node, 1.0f,
                   Params()
                       ->Prop(Name("rotation"), TweenKitTests::Vec3{c.to, 0.0f, 0.0f}, c.relative)
                       ->Ease(EaseType::Linear));
        Step(1, 0.5f);
        EXPECT_FLOAT_EQ(c.half, node->m_Angles.x) << c.from << " to " << c.to;
        Step(1, 0.5f);
        EXPECT_FLOAT_EQ(c.end, node->m_Angles.x) << c.from << " to " << c.to;
    }
}

// Stepping runs every frame, so it must not feed the garbage collector. The durations and endless
// loops keep all 21 tweens running throughout, so making and completing tweens stay outside the
// measurement.
TEST_F(TweenKitTest, AStepAllocatesNothing)
{
    Recorder* log = TweenKitTests::NewRecorder();
    for (int i = 0; i < 20; ++i)
        Tweens::To(NewHolder(), 100.0f,
                   Params()
                       ->Prop(Name("value"), 1.0f)
                       ->Ease(EaseType::EaseInOutCubic)
                       ->OnUpdate(log->Callback(&Recorder::Ticked))
                       ->Loops(-1, LoopType::Yoyo));
    Tweens::To(ScriptNew<TweenKitTests::Node>(), 100.0f,
               Params()->Prop(Name("localPosition"), TweenKitTests::Vec3{1.0f, 2.0f, 3.0f}));
    // The first step is taken before measuring because it does the work of starting the tweens,
    // which may allocate.
    Step(1, 0.01f);
    // A collection the set-up's allocations started may have left finalisers
    // to the finaliser thread; what they allocate is not the steps'.
    ScriptGCWaitForPendingFinalizers();
    // The collector's total counts all bytes allocated so far and does not go down when memory is
    // freed. Equal totals therefore mean no allocation at all, not just a balanced one.
    const std::size_t before = GC_get_total_bytes();
    Step(200, 0.01f);
    EXPECT_EQ(before, GC_get_total_bytes());
    // Twenty tweens with the callback, each updated in the first step and in the 200 measured
    // ones. The node's tween has no callback and adds nothing.
    EXPECT_EQ(20 * 201, log->m_Ticks);
}

// A kill from a callback of the same pass: the killed tween gets no further
// callback, also when it is the one whose callback killed it.
TEST_F(TweenKitTest, ATweenKilledDuringAnUpdateGetsNoFurtherCallback)
{
    Recorder* log = TweenKitTests::NewRecorder();
    // The callback has to exist before the tweens it kills, so it reaches them through a list that
    // is filled afterwards.
    auto* victims = ScriptNew<System::Collections::Generic::List<Tween*>>();
    auto* killAll = ScriptLambda<TweenCallback>(
        [log, victims]
        {
            log->Add("kill");
            for (Tween* victim : *victims)
                victim->Kill();
        });
    // Made before its victim, so the pass comes to the killer first and the victim is killed
    // before its own start.
    Tweens::To(NewHolder(), 1.0f, Params()->Prop(Name("value"), 1.0f)->OnUpdate(killAll));
    auto* later = NewHolder();
    victims->Add(Tweens::To(later, 1.0f,
                            Params()
                                ->Prop(Name("value"), 1.0f)
                                ->OnStart(log->Callback(&Recorder::Started))
                                ->OnUpdate(log->Callback(&Recorder::Updated))));
    Step(2, 0.25f);
    // The killer's second update kills the same tween again, so killing twice has to be harmless.
    EXPECT_EQ((Strings{"kill", "kill"}), log->Entries()) << "the later tween never started";
    EXPECT_EQ(0.0f, later->value);

    // Killed by its own update of its last step: no step completion, no
    // completion.
    Recorder* self = TweenKitTests::NewRecorder();
    auto* own = ScriptNew<System::Collections::Generic::List<Tween*>>();
    auto* killSelf = ScriptLambda<TweenCallback>(
        [self, own]
        {
            self->Add("update");
            ScriptNullCheck(own->get_Item(0))->Kill();
        });
    // The duration equals one step, so the update that kills the tween belongs to its last step,
    // where the step completion and the completion would otherwise follow directly.
    own->Add(Tweens::To(NewHolder(), 0.25f,
                        Params()
                            ->Prop(Name("value"), 1.0f)
                            ->OnUpdate(killSelf)
                            ->OnStepComplete(self->Callback(&Recorder::StepCompleted))
                            ->OnComplete(self->Callback(&Recorder::Completed))));
    Step(2, 0.25f);
    EXPECT_EQ((Strings{"update"}), self->Entries());
}

// Auto-kill off: complete, it stays with the kit and plays again; Rewind
// goes back to the start values and pauses; Reverse(true) plays a paused
// tween back.
TEST_F(TweenKitTest, AnAutoKillOffTweenStaysCompleteAndReplays)
{
    auto* holder = NewHolder();
    holder->value = 1.0f;
    Recorder* log = TweenKitTests::NewRecorder();
    Tween* tween = Tweens::To(holder, 0.5f,
                              Params()
                                  ->Prop(Name("value"), 3.0f)
                                  ->Ease(EaseType::Linear)
                                  ->AutoKill(false)
                                  ->OnComplete(log->Callback(&Recorder::Completed)));
    // The tween is complete after two steps. The third must not complete it again, or the count of
    // completions below would be 3.
    Step(3, 0.25f);
    ASSERT_TRUE(tween->IsComplete());
    EXPECT_EQ(1, Tweens::s_Running->get_Count()) << "kept, complete";
    // Restart writes the start value at once, without waiting for a step.
    tween->Restart();
    EXPECT_EQ(1.0f, holder->value) << "from its start again";
    Step(1, 0.25f);
    EXPECT_FLOAT_EQ(2.0f, holder->value);
    Step(1, 0.25f);
    EXPECT_EQ(3.0f, holder->value);
    EXPECT_EQ(2, log->Count("complete"));

    tween->Rewind();
    EXPECT_EQ(1.0f, holder->value);
    EXPECT_FALSE(tween->IsComplete());
    Step(2, 0.25f);
    EXPECT_EQ(1.0f, holder->value) << "rewound and paused";
    // After the rewind the tween is moved to its end at 0.5 s and turned round. One step of 0.25 s
    // back gives 2, the middle between 1 and 3, so Reverse(true) must also have ended the pause.
    tween->GoTo(0.5f);
    tween->Reverse(true);
    EXPECT_TRUE(tween->IsReversed());
    Step(1, 0.25f);
    EXPECT_FLOAT_EQ(2.0f, holder->value) << "played back";
}
