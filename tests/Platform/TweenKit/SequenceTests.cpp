// Sequences: items on the sequence's clock, inserted callbacks both ways, the
// rewind callback, time scale changes, replay, pause and go-to.
#include "tests/Platform/TweenKit/TweenTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

using namespace TweenKit;
using TweenKitTests::Recorder;
using Strings = std::vector<std::string>;

namespace
{
// Tweens at 0 (0.5 s) and 0.6 (0.4 s) and a callback at 0.35: 1 s in all.
struct ShowSetup
{
    TweenKitTests::Holder* first;
    TweenKitTests::Holder* second;
    Recorder* log;
    Sequence* sequence;
};

// Builds the sequence without playing it, so each test chooses how to run it. With autoKill false
// it stays usable after completion, which the replay tests depend on.
ShowSetup BuildShow(bool autoKill)
{
    ShowSetup setup{};
    setup.first = ScriptNew<TweenKitTests::Holder>();
    setup.second = ScriptNew<TweenKitTests::Holder>();
    setup.log = TweenKitTests::NewRecorder();
    setup.sequence =
        ScriptNew<Sequence>(ScriptNew<TweenKit::SequenceParams>()
                                ->AutoKill(autoKill)
                                ->OnStart(setup.log->Callback(&Recorder::Started))
                                ->OnRewind(setup.log->Callback(&Recorder::Rewound))
                                ->OnComplete(setup.log->Callback(&Recorder::Completed)));
    // Linear easing lets the tests work out values by hand, such as 0.3 s of 0.5 s giving 0.6.
    auto* linear = [] { return ScriptNew<TweenParams>()->Ease(EaseType::Linear); }();
    setup.sequence->Insert(
        0.0f, Tweens::To(setup.first, 0.5f, linear->Prop(ScriptStringNew("value"), 1.0f)));
    // Starts 0.1 s after the first tween has ended and finishes at 0.6 + 0.4 = 1 s, which sets the
    // length of the sequence.
    setup.sequence->Insert(0.6f, Tweens::To(setup.second, 0.4f,
                                            ScriptNew<TweenParams>()
                                                ->Ease(EaseType::Linear)
                                                ->Prop(ScriptStringNew("value"), 2.0f)));
    // 0.35 lies between two frames of 0.1 s, so rounding in the summed time cannot decide on which
    // frame it is crossed.
    setup.sequence->InsertCallback(0.35f, setup.log->Callback(&Recorder::Marked));
    return setup;
}
} // namespace

TEST_F(TweenKitTest, SequenceIsCreatedPausedAndMovesItsItemsOnItsClock)
{
    ShowSetup show = BuildShow(true);
    EXPECT_FLOAT_EQ(1.0f, show.sequence->Duration());
    Step(3, 0.1f);
    EXPECT_EQ(0.0f, show.first->value) << "created paused";
    show.sequence->Play();
    Step(3, 0.1f);
    EXPECT_NEAR(0.6f, show.first->value, 1e-5f);
    // The clock is at 0.3 s, short of the callback; the next frame goes to 0.4 s and passes it.
    EXPECT_EQ(0, show.log->Count("mark"));
    Step(1, 0.1f);
    EXPECT_EQ(1, show.log->Count("mark"));
    Step(3, 0.1f); // 0.7 s
    EXPECT_EQ(1.0f, show.first->value);
    // The second tween is 0.1 s into its 0.4 s, so a quarter of the way to 2.
    EXPECT_NEAR(0.5f, show.second->value, 1e-5f);
    // Four frames reach 1.1 s, past the end, so rounding in the summed steps cannot leave the
    // sequence just short of completion.
    Step(4, 0.1f);
    EXPECT_EQ(2.0f, show.second->value);
    EXPECT_EQ((Strings{"start", "mark", "complete"}), show.log->Entries());
    EXPECT_TRUE(show.sequence->m_IsKilled) << "auto-kill";
}

TEST_F(TweenKitTest, PlayingBackwardsCrossesTheCallbackAgainAndRewindsOnce)
{
    ShowSetup show = BuildShow(false);
    show.sequence->PlayForward();
    Step(11, 0.1f);
    ASSERT_TRUE(show.sequence->IsComplete());
    show.sequence->PlayBackwards();
    // Accepts either state after turning round: no longer complete, or complete but marked as
    // reversed. Only complete and still forward would fail.
    EXPECT_FALSE(show.sequence->IsComplete() && !show.sequence->IsReversed());
    // Half a second back leaves the clock before 0.6, where the second tween starts, but still
    // after the callback at 0.35.
    Step(5, 0.1f);
    EXPECT_EQ(0.0f, show.second->value) << "the later tween is back at its start";
    EXPECT_EQ(1, show.log->Count("mark"));
    // Two more frames take the clock below 0.35, so the callback fires a second time, now from the
    // other side.
    Step(2, 0.1f);
    EXPECT_EQ(2, show.log->Count("mark")) << "0.35 crossed backwards";
    Step(5, 0.1f);
    EXPECT_EQ(0.0f, show.first->value);
    EXPECT_EQ(1, show.log->Count("rewind"));
    EXPECT_TRUE(show.sequence->IsReversed());
    // Further frames at the start must not raise the rewind callback again.
    Step(5, 0.1f);
    EXPECT_EQ(1, show.log->Count("rewind")) << "once";
    // Forward again from the start: the same sequence replays.
    show.sequence->PlayForward();
    // A full forward pass after the rewind must bring a second completion, so the first one may
    // not leave the sequence spent.
    Step(11, 0.1f);
    EXPECT_EQ(2.0f, show.second->value);
    EXPECT_EQ(2, show.log->Count("complete"));
}

// The turn comes at 0.3 s, before the sequence has ever completed. Five frames back are more than
// the three played, so the start is surely reached and the rewind callback fires.
TEST_F(TweenKitTest, ReversingMidwayTurnsTheSameSequenceAround)
{
    ShowSetup show = BuildShow(false);
    show.sequence->PlayForward();
    Step(3, 0.1f); // 0.3 s: before the callback
    show.sequence->PlayBackwards();
    Step(5, 0.1f);
    EXPECT_EQ(0, show.log->Count("mark")) << "0.35 never reached";
    EXPECT_EQ(1, show.log->Count("rewind"));
    EXPECT_EQ(0.0f, show.first->value);
}

TEST_F(TweenKitTest, ARewindCallbackThatClearsAndKillsLeavesItEmptyForTheNextBuild)
{
    Recorder* panel = TweenKitTests::NewRecorder();
    auto* holder = ScriptNew<TweenKitTests::Holder>();
    // Each build makes a new sequence over the same panel and holder, as a panel would that shows
    // its animation again.
    const auto build = [&]
    {
        Sequence* sequence =
            ScriptNew<Sequence>(ScriptNew<TweenKit::SequenceParams>()->AutoKill(false)->OnRewind(
                panel->Callback(&Recorder::ClearAndKill)));
        sequence->Insert(0.0f, Tweens::To(holder, 0.5f,
                                          ScriptNew<TweenParams>()
                                              ->Ease(EaseType::Linear)
                                              ->Prop(ScriptStringNew("value"), 1.0f)));
        // Must be set before the sequence can rewind: ClearAndKill works on this pointer, and the
        // second build redirects it to the new sequence.
        panel->m_Sequence = sequence;
        return sequence;
    };
    Sequence* first = build();
    first->PlayForward();
    Step(3, 0.25f);
    first->PlayBackwards();
    // 0.75 s back covers the whole 0.5 s, so the rewind callback clears and kills the sequence
    // from within its own update.
    Step(3, 0.25f);
    EXPECT_EQ(1, panel->Count("rewind"));
    EXPECT_TRUE(first->IsEmpty());
    EXPECT_TRUE(first->m_IsKilled);
    first->PlayForward(); // a killed sequence stays still
    Step(1, 0.25f);
    // The rewind left the value at 0, and a frame after the kill must not move it.
    EXPECT_EQ(0.0f, holder->value);

    holder->value = 0.0f;
    Sequence* second = build();
    EXPECT_FALSE(second->IsEmpty());
    second->PlayForward();
    Step(1, 0.25f);
    EXPECT_FLOAT_EQ(0.5f, holder->value) << "the new build starts afresh";
}

TEST_F(TweenKitTest, TimeScaleSetMidRunPlaysTheRestFaster)
{
    // The jump's swipe down: 1.5 s, sped up to 2.2 after 0.5 s.
    auto* holder = ScriptNew<TweenKitTests::Holder>();
    Sequence* sequence = ScriptNew<Sequence>(SequenceParams());
    sequence->Append(
        Tweens::To(holder, 1.5f, Params()->Prop(Name("value"), 1.0f)->Ease(EaseType::Linear)));
    sequence->Play();
    Step(500, 0.001f);
    // The half second already played is kept. The remaining 1 s should take 1 / 2.2 = 0.4545 s,
    // about 455 frames of 1 ms.
    sequence->set_timeScale(2.2f);
    int frames = 0;
    // The cap ends the loop if the sequence never completes; the check below then fails instead of
    // the test hanging.
    while (!sequence->IsComplete() && frames < 5000)
    {
        Step(1, 0.001f);
        ++frames;
    }
    // The tolerance is one and a half frames, since completion is only seen on whole frames.
    EXPECT_NEAR((1.5 - 0.5) / 2.2, frames * 0.001, 0.0015);
}

TEST_F(TweenKitTest, ElapsedOverDurationFallsLinearly)
{
    // The boost's meter: 1 - elapsed / duration over a 6 s sequence.
    Recorder* log = TweenKitTests::NewRecorder();
    Sequence* sequence = ScriptNew<Sequence>(SequenceParams());
    // The callback is the only item, so its position alone makes the sequence 6 s long.
    sequence->InsertCallback(6.0f, log->Callback(&Recorder::Marked));
    sequence->Play();
    for (int second = 1; second <= 5; ++second)
    {
        // Four steps of 0.25 s add up to exactly 1 s in float, so the elapsed time carries no
        // rounding error.
        Step(4, 0.25f);
        EXPECT_FLOAT_EQ(1.0f - static_cast<float>(second) / 6.0f,
                        1.0f - sequence->Elapsed() / sequence->Duration());
    }
    Step(4, 0.25f);
    EXPECT_EQ(1, log->Count("mark"));
    EXPECT_FLOAT_EQ(6.0f, sequence->FullDuration());
}

TEST_F(TweenKitTest, PauseThenPlayResumesAtTheSameElapsed)
{
    ShowSetup show = BuildShow(false);
    show.sequence->Play();
    Step(2, 0.125f);
    show.sequence->Pause();
    // Half a second passes while paused and must not count: elapsed stays at 0.25 s and the value
    // at 0.25 / 0.5 = 0.5.
    Step(4, 0.125f);
    EXPECT_FLOAT_EQ(0.25f, show.sequence->Elapsed());
    EXPECT_FLOAT_EQ(0.5f, show.first->value);
    show.sequence->Play();
    Step(1, 0.125f);
    EXPECT_FLOAT_EQ(0.375f, show.sequence->Elapsed());
    EXPECT_FLOAT_EQ(0.75f, show.first->value);
}

TEST_F(TweenKitTest, GoToSetsValuesWithoutPlaying)
{
    ShowSetup show = BuildShow(false);
    // Lands 0.2 s into the second tween, half of its 0.4 s, so its value is 1, while the first
    // tween is past its end and holds its final value.
    show.sequence->GoTo(0.8f);
    EXPECT_EQ(1.0f, show.first->value);
    EXPECT_NEAR(1.0f, show.second->value, 1e-5f);
    Step(3, 0.1f);
    EXPECT_NEAR(1.0f, show.second->value, 1e-5f) << "still paused";
    EXPECT_EQ(0, show.log->Count("mark")) << "a jump fires no callback";
    // A jump back must also undo items that lie wholly after the new position: the second tween
    // returns to 0, and the first shows 0.25 / 0.5 = 0.5.
    show.sequence->GoTo(0.25f);
    EXPECT_EQ(0.0f, show.second->value);
    EXPECT_FLOAT_EQ(0.5f, show.first->value);
    EXPECT_FALSE(show.sequence->IsComplete());
}

TEST_F(TweenKitTest, AnAutoKillOffSequenceRestartsAndCompletesAgain)
{
    ShowSetup show = BuildShow(false);
    show.sequence->Play();
    Step(11, 0.1f);
    EXPECT_EQ(1, show.log->Count("complete"));
    EXPECT_FALSE(show.sequence->m_IsKilled);
    // Restart puts the values back at once, before any frame runs, and also starts playback, as no
    // Play call follows.
    show.sequence->Restart();
    EXPECT_EQ(0.0f, show.first->value);
    Step(11, 0.1f);
    EXPECT_EQ(2, show.log->Count("complete"));
    // The callback fires once per pass, so restarting must arm it again.
    EXPECT_EQ(2, show.log->Count("mark"));
    EXPECT_EQ(2.0f, show.second->value);
}

TEST_F(TweenKitTest, LoopingSequencesRestartOrYoyoTheirItems)
{
    auto* holder = ScriptNew<TweenKitTests::Holder>();
    Recorder* log = TweenKitTests::NewRecorder();
    Sequence* restart = ScriptNew<Sequence>(
        SequenceParams()->Loops(2)->OnStepComplete(log->Callback(&Recorder::StepCompleted)));
    restart->Append(
        Tweens::To(holder, 1.0f, Params()->Prop(Name("value"), 1.0f)->Ease(EaseType::Linear)));
    restart->Play();
    // 1.25 s is a quarter into the second loop, so the value has dropped back and risen to 0.25.
    Step(5, 0.25f);
    EXPECT_FLOAT_EQ(0.25f, holder->value) << "the second loop starts over";
    Step(3, 0.25f);
    EXPECT_EQ(1.0f, holder->value);
    // The step callback fires at the end of each loop, the last one included.
    EXPECT_EQ(2, log->Count("step"));

    auto* other = ScriptNew<TweenKitTests::Holder>();
    Sequence* yoyo = ScriptNew<Sequence>(SequenceParams()->Loops(-1, LoopType::Yoyo));
    yoyo->Append(
        Tweens::To(other, 1.0f, Params()->Prop(Name("value"), 1.0f)->Ease(EaseType::Linear)));
    yoyo->Play();
    // The same 1.25 s in yoyo mode is a quarter of the way back, 1 - 0.25 = 0.75. One second later
    // the third pass runs forward at 0.25.
    Step(5, 0.25f);
    EXPECT_FLOAT_EQ(0.75f, other->value) << "the second loop runs back";
    Step(4, 0.25f);
    EXPECT_FLOAT_EQ(0.25f, other->value) << "and the third forwards again";
    EXPECT_FALSE(yoyo->IsComplete());
}
