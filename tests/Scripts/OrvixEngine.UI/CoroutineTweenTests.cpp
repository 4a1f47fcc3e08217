// Colour and float tweens run as coroutines on a script component, frames
// stepped through the engine's stepped clock and time manager: the values a
// tween sends frame by frame, the channel modes, a tween cut by the next,
// an inactive host, scaled and unscaled time, and the refusals.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/OrvixEngine.UI/Tweens/CoroutineTweener.h"
#include "Scripts/OrvixEngine.UI/Tweens/TweenInfo.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace UITweenTests
{
// A component that only hosts coroutines.
struct TweenHost : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
};

// The last name given here is the one Host() passes to TestScriptClass, so the two have to stay
// the same.
ORVIX_SCRIPT_CLASS_NAMED(UITweenTests::TweenHost, "BehaviourTests.dll", "BehaviourTests", "UITweenHost")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR();
}
} // namespace UITweenTests

namespace
{
using OrvixEngine::Color;
using OrvixEngine::UI::ColorTweenChannels;
using OrvixEngine::UI::ColorTweenInfo;
using OrvixEngine::UI::CoroutineTweener;
using OrvixEngine::UI::FloatTweenInfo;
using ColorList = System::Collections::Generic::List<Color>;
using FloatList = System::Collections::Generic::List<float>;

// A thirtieth of a second, rounded up to the stepped clock's whole nanosecond:
// rounded down, three frames would add up to just under 0.1 s in floats and
// take a fourth step.
constexpr double kFrame = 0.033333334;

class CoroutineTween : public ScriptWorldTest
{
protected:
    void TearDown() override
    {
        // The time scale is global and one test sets it to 0. Without this reset, later tests
        // would start with stopped time.
        OrvixEngine::Time::set_timeScale(1.0f);
        ScriptWorldTest::TearDown();
    }

    // Makes an object with the coroutine component and steps one frame before returning it.
    // StartTween takes its first step at once and reads the current frame's time, so without that
    // frame the first progress would not be 1/3.
    OrvixEngine::MonoBehaviour* Host(bool active = true)
    {
        OrvixEngine::GameObject* owner = Make("host", nullptr, active);
        auto* script = AddTestScript(*static_cast<Orvix::GameObject*>(owner->m_CachedPtr),
                                     TestScriptClass("UITweenHost"));
        EXPECT_NE(nullptr, script);
        // One frame first, so the frame time is a thirtieth of a second.
        RunTestFrame(kFrame);
        return WrapperOf<OrvixEngine::MonoBehaviour>(script);
    }
    // Each call makes a separate tweener. A test can therefore run two tweens on one host without
    // the second cutting the first, which happens only when both go through the same tweener.
    template <class T> static CoroutineTweener<T>* Tweener(OrvixEngine::MonoBehaviour* host)
    {
        auto* tweener = ScriptNew<CoroutineTweener<T>>();
        tweener->SetHost(host);
        return tweener;
    }
    // A listener that keeps every value in the list.
    static OrvixEngine::Events::ScriptCallback<Color>* Into(ColorList* values)
    {
        return ScriptLambda<OrvixEngine::Events::ScriptCallback<Color>>([values](Color c) { values->Add(c); });
    }
    static OrvixEngine::Events::ScriptCallback<float>* Into(FloatList* values)
    {
        return ScriptLambda<OrvixEngine::Events::ScriptCallback<float>>([values](float v) { values->Add(v); });
    }
    // White to mid grey: progress p sends red 1 - p / 2.
    static ColorTweenInfo WhiteToGrey(ColorList* values, float duration, bool unscaled = true)
    {
        ColorTweenInfo info{};
        info.set_startColor(Color::get_white());
        info.set_targetColor(Color{0.5f, 0.5f, 0.5f, 1.0f});
        info.set_duration(duration);
        info.set_useUnscaledTime(unscaled);
        info.AddChangeListener(Into(values));
        return info;
    }
    // Undoes WhiteToGrey's mapping to get the progress back from red: a red of 0.75 gives (1 -
    // 0.75) * 2 = 0.5. It holds only for tweens made by that helper.
    static std::vector<float> Progress(ColorList* values)
    {
        std::vector<float> progress;
        for (Color c : *values)
            progress.push_back((1.0f - c.r) * 2.0f);
        return progress;
    }
};

void ExpectProgress(const std::vector<float>& expected, const std::vector<float>& actual, const char* when)
{
    // The sizes are compared first because the loop indexes both vectors by the expected length. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(expected.size(), actual.size()) << when;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-3f) << when << ", value " << i;
}

TEST_F(CoroutineTween, AColourTweenSendsItsFirstValueAtOnceThenOnePerFrameAndOneTwiceAtTheEnd)
{
    auto* tweener = Tweener<ColorTweenInfo>(Host());
    auto* values = ScriptNew<ColorList>();
    // The first step is taken inside this call: 0.0333 of 0.1 seconds is a progress of 1/3, before
    // any further frame has run.
    tweener->StartTween(WhiteToGrey(values, 0.1f));
    ExpectProgress({1.0f / 3}, Progress(values), "within StartTween");
    RunTestFrame(kFrame);
    ExpectProgress({1.0f / 3, 2.0f / 3}, Progress(values), "second frame");
    // The first of these frames brings the elapsed time to 3 * 0.033333334, just past 0.1, and
    // progress to 1. The second sends the closing 1, which is why the list ends in two equal
    // values.
    RunTestFrame(kFrame);
    RunTestFrame(kFrame);
    ExpectProgress({1.0f / 3, 2.0f / 3, 1, 1}, Progress(values), "at the end");
    EXPECT_EQ(1.0f, Progress(values).back()) << "exactly 1";
    // One frame more than the tween needs, to show that the count stays at four.
    RunTestFrame(kFrame);
    EXPECT_EQ(4, values->get_Count()) << "the coroutine has ended";
}

TEST_F(CoroutineTween, ChannelModesKeepTheStartColoursOtherChannels)
{
    struct Case
    {
        ColorTweenChannels channels;
        Color expected;
    };
    // Expected colours at half progress, from white at alpha 0.5 to black at alpha 1. Colour
    // channels that take part reach 0.5 and a participating alpha reaches 0.75; the others keep 1
    // and 0.5.
    const Case cases[] = {
        {ColorTweenChannels::AllChannels, {0.5f, 0.5f, 0.5f, 0.75f}},
        {ColorTweenChannels::ColorOnly, {0.5f, 0.5f, 0.5f, 0.5f}},
        {ColorTweenChannels::AlphaOnly, {1.0f, 1.0f, 1.0f, 0.75f}},
    };
    for (const Case& c : cases)
    {
        auto* values = ScriptNew<ColorList>();
        ColorTweenInfo info{};
        info.set_startColor(Color{1, 1, 1, 0.5f});
        info.set_targetColor(Color{0, 0, 0, 1});
        info.set_channels(c.channels);
        info.AddChangeListener(Into(values));
        info.ApplyProgress(0.5f);
        // Unclamped, a progress of 3 would give a red of 1 + 3 * (0 - 1) = -2. Clamped, it lands
        // on the target's 0, or stays at the start's 1 when only alpha is tweened.
        info.ApplyProgress(3.0f);
        ASSERT_EQ(2, values->get_Count());
        const Color half = values->get_Item(0);
        EXPECT_EQ(c.expected.r, half.r) << static_cast<int>(c.channels);
        EXPECT_EQ(c.expected.a, half.a) << static_cast<int>(c.channels);
        EXPECT_EQ(c.channels == ColorTweenChannels::AlphaOnly ? 1.0f : 0.0f, values->get_Item(1).r)
            << "progress is clamped to 1";
    }
}

TEST_F(CoroutineTween, ASecondTweenCutsTheFirstWithoutAFinalValue)
{
    auto* tweener = Tweener<ColorTweenInfo>(Host());
    auto* first = ScriptNew<ColorList>();
    auto* second = ScriptNew<ColorList>();
    tweener->StartTween(WhiteToGrey(first, 0.1f));
    // Started before any frame passes, so the first tween has sent just the value from its own
    // StartTween. Its end value must not be sent when it is cut.
    tweener->StartTween(WhiteToGrey(second, 0.1f));
    // Three frames finish the second tween. The two extra ones would reveal a late value from
    // either of them.
    for (int frame = 0; frame < 5; ++frame)
        RunTestFrame(kFrame);
    ExpectProgress({1.0f / 3}, Progress(first), "cut after its first value");
    ExpectProgress({1.0f / 3, 2.0f / 3, 1, 1}, Progress(second), "ran whole");
}

TEST_F(CoroutineTween, AnInactiveHostGetsTheEndValueOnceAtOnce)
{
    // An inactive host can't step a coroutine, so the tween goes straight to progress 1, and the
    // frames that follow must add nothing.
    auto* tweener = Tweener<ColorTweenInfo>(Host(false));
    auto* values = ScriptNew<ColorList>();
    tweener->StartTween(WhiteToGrey(values, 0.1f));
    ExpectProgress({1}, Progress(values), "within StartTween");
    RunTestFrame(kFrame);
    RunTestFrame(kFrame);
    EXPECT_EQ(1, values->get_Count());
}

TEST_F(CoroutineTween, UnscaledTweensRunWhileTimeIsStoppedAndScaledOnesWait)
{
    OrvixEngine::MonoBehaviour* host = Host();
    auto* unscaled = ScriptNew<ColorList>();
    auto* scaled = ScriptNew<ColorList>();
    OrvixEngine::Time::set_timeScale(0.0f);
    // Runs one frame at scale 0 before the tweens start. Their first step reads the current
    // frame's time, and the frame from Host() still had a scaled time above zero.
    RunTestFrame(kFrame);
    Tweener<ColorTweenInfo>(host)->StartTween(WhiteToGrey(unscaled, 0.1f, true));
    Tweener<ColorTweenInfo>(host)->StartTween(WhiteToGrey(scaled, 0.1f, false));
    for (int frame = 0; frame < 5; ++frame)
        RunTestFrame(kFrame);
    ExpectProgress({1.0f / 3, 2.0f / 3, 1, 1}, Progress(unscaled), "unscaled");
    // Six zeros: one value from within StartTween and one from each of the five frames. A scaled
    // tween keeps sending its start value while time stands still; it doesn't fall silent.
    ExpectProgress(std::vector<float>(6, 0.0f), Progress(scaled), "scaled");
}

TEST_F(CoroutineTween, EveryListenerReceivesEveryValue)
{
    auto* tweener = Tweener<FloatTweenInfo>(Host());
    auto* first = ScriptNew<FloatList>();
    auto* second = ScriptNew<FloatList>();
    FloatTweenInfo info{};
    info.set_startValue(0.0f);
    info.set_targetValue(30.0f);
    info.set_duration(0.1f);
    info.set_useUnscaledTime(true);
    // Both listeners are added to the same info before it is handed to StartTween. From 0 to 30 in
    // 0.1 seconds, the steps give 10, 20, 30 and the closing 30, and each list has to hold all
    // four.
    info.AddChangeListener(Into(first));
    info.AddChangeListener(Into(second));
    tweener->StartTween(info);
    for (int frame = 0; frame < 4; ++frame)
        RunTestFrame(kFrame);
    for (FloatList* values : {first, second})
    {
        ASSERT_EQ(4, values->get_Count());
        EXPECT_NEAR(10.0f, values->get_Item(0), 1e-3f);
        EXPECT_NEAR(20.0f, values->get_Item(1), 1e-3f);
        EXPECT_EQ(30.0f, values->get_Item(3));
    }
}

TEST_F(CoroutineTween, WithoutAHostOrATargetNothingIsCalled)
{
    auto* values = ScriptNew<ColorList>();
    {
        ReportCapture reports;
        // SetHost is never called on this tweener. The start must be refused with a single report
        // and without touching the listener, so the list is still empty afterwards.
        ScriptNew<CoroutineTweener<ColorTweenInfo>>()->StartTween(WhiteToGrey(values, 0.1f));
        EXPECT_EQ(1u, reports.Messages().size()) << "a warning";
    }
    EXPECT_EQ(0, values->get_Count());

    // No target: the coroutine ends at its first step; a zero duration
    // would otherwise send 1 at once.
    ColorTweenInfo silent{};
    // With no listener added, this call only has to return; there is no value to check.
    silent.ApplyProgress(0.5f);
    auto* tweener = Tweener<ColorTweenInfo>(Host());
    tweener->StartTween(silent);
    RunTestFrame(kFrame);
    EXPECT_FALSE(silent.HasTarget());
    // Steps the coroutine by hand, without a host or frames, so that its end at the very first
    // MoveNext can be seen directly.
    auto* routine = CoroutineTweener<ColorTweenInfo>::MakeCoroutine(silent);
    EXPECT_FALSE(routine->MoveNext()) << "ends at once";

    ColorTweenInfo instant = WhiteToGrey(values, 0.0f);
    // The same tweener is used again after the tween without a target. With a duration of 0 there
    // is one value, not the closing pair that a timed tween sends.
    tweener->StartTween(instant);
    ExpectProgress({1}, Progress(values), "a zero duration ends within StartTween");
}
} // namespace
