// The material property animator on raw images made in the running canvas
// scene: defaults and refusals, the snap at Play, zero durations, the
// mirrored curve, loops, alternating runs, a scene-reversed curve, a looping
// zero-duration animator over ten frames, and a real-time run at time
// scale 0.
#include "Scripts/Game/Utility/MaterialPropertyAnimator.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Screens/ScreensPlayerSupport.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
using namespace ScreensTests;
using Kelvandor::MaterialPropertyAnimator;
using KelvandorTests::StepFrames;
using OrvixEngine::AnimationCurve;
using OrvixEngine::Keyframe;

// Counts the start and finish events of the animators that NewAnimator makes. The counters are
// static, so the animators of a test all add to the same two numbers whichever RunEvents object
// listens. A test must zero them before the run it wants to count.
struct RunEvents : System::Object
{
    static inline int s_Started;
    static inline int s_Finished;
    void OnStart() { ++s_Started; }
    void OnFinish() { ++s_Finished; }
};

// The empty braces zero the whole key before Ctor fills it in. Slopes left out are 0, which makes
// the curve flat at that key.
Keyframe Key(float time, float value, float in = 0.0f, float out = 0.0f)
{
    Keyframe key{};
    key.Ctor(time, value, in, out);
    return key;
}

// A straight rise from `from` at 0 to `to` at 1.
AnimationCurve* Line(float from, float to)
{
    // Both keys get the slope (to - from) / 1, because they lie one unit of time apart, and that
    // keeps the curve between them straight. Line(0.2, 0.9) has slope 0.7 throughout and passes
    // 0.55 at time 0.5.
    auto* curve = ScriptNew<AnimationCurve>();
    curve->AddKey(Key(0.0f, from, to - from, to - from));
    curve->AddKey(Key(1.0f, to, to - from, to - from));
    return curve;
}

// On a raw image of its own, not started yet, with both events counted.
MaterialPropertyAnimator* NewAnimator(const char* name)
{
    auto* holder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew(name));
    auto* image = holder->AddComponent<OrvixEngine::UI::RawImage>();
    // The image gets a material of its own, built from the one it had. Several animators live in
    // one test, and Written could not tell their values apart if they shared a material.
    image->set_material(ScriptNew<OrvixEngine::Material>(image->get_material()));
    auto* animator = holder->AddComponent<MaterialPropertyAnimator>();
    // Cleared before the first frame, since the constructor sets it to true. Each test then
    // decides itself when Play is called.
    animator->playOnStart = false;
    auto* events = ScriptNew<RunEvents>();
    animator->onStart = ScriptNew<OrvixEngine::Events::ScriptEvent<>>();
    animator->onStart->AddListener(
        ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &RunEvents::OnStart>(events));
    animator->onFinish = ScriptNew<OrvixEngine::Events::ScriptEvent<>>();
    animator->onFinish->AddListener(
        ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &RunEvents::OnFinish>(events));
    return animator;
}

// Reads the value back from the material, not from the animator's `value` field. The two can
// differ: the snap at Play changes the field and leaves the material alone.
float Written(MaterialPropertyAnimator* animator)
{
    return animator->CurrentMaterial()->GetFloat(MaterialPropertyAnimator::ValueProperty());
}

template <class F> bool RaisesNullReference(F call)
{
    return Raises<System::NullReferenceException>(call);
}
} // namespace

namespace
{
ORVIX_SCRIPT_CLASS(RunEvents, "KelvandorScreenTests.dll", "KelvandorScreenTests")
{
    ORVIX_METHODS(OnStart, OnFinish);
}
} // namespace

namespace
{
class MaterialPropertyAnimatorInThePlayer : public ScreensPlayerTest
{
};
} // namespace

TEST_F(MaterialPropertyAnimatorInThePlayer, DefaultsRefusalsSnapZeroDurationAndTheMirroredCurve)
{
    auto* fresh = KelvandorTests::FindBehaviour<MaterialPropertyAnimator>("Effect");
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(1.0f, fresh->get_duration());
    EXPECT_EQ(0.0f, fresh->get_value());
    EXPECT_FALSE(fresh->get_intSwitch());
    EXPECT_FALSE(fresh->get_playOnStart()) << "the scene's value";
    EXPECT_EQ(0.0f, fresh->CurrentMaterial()->GetFloat(MaterialPropertyAnimator::SwitchProperty()))
        << "applied on wake";

    MaterialPropertyAnimator* animator = NewAnimator("Animated");
    // Needs a newly constructed animator, because NewAnimator has already cleared the flag on the
    // other one.
    EXPECT_TRUE(ScriptNew<MaterialPropertyAnimator>()->playOnStart) << "constructor default";
    // The negative duration is clamped to 0, and the snap cases below rely on that: with duration
    // 0 a whole run finishes inside Play, so they can check its result without stepping a frame.
    animator->set_duration(-2.0f);
    EXPECT_EQ(0.0f, animator->get_duration());
    animator->SetIntSwitch(true);
    EXPECT_EQ(1.0f,
              animator->CurrentMaterial()->GetFloat(MaterialPropertyAnimator::SwitchProperty()));

    // Duration 0: the snap, onStart, nothing written, the mirror, onFinish.
    struct SnapCase
    {
        float start;
        float snapped;
    };
    // The curve's first value decides the snap: 0.7 goes up to 1, while exactly 0.5 goes down to
    // 0.
    for (const SnapCase& c : {SnapCase{0.7f, 1.0f}, SnapCase{0.5f, 0.0f}})
    {
        RunEvents::s_Started = RunEvents::s_Finished = 0;
        // Puts a marker in the material that is neither a snap result nor a curve end, so any
        // write made by Play would show.
        animator->SetValue(0.25f);
        animator->curve = Line(c.start, 0.1f);
        animator->alternateDirection = true;
        // The flag carries over from the previous pass, so the check is that it changed, not that
        // it has a fixed value. The curve is new in each pass and is mirrored whichever way the
        // flag flips.
        const bool reversed = animator->reversed;
        animator->Play();
        EXPECT_EQ(c.snapped, animator->value) << c.start;
        EXPECT_EQ(0.25f, Written(animator)) << "nothing written";
        EXPECT_EQ(1, RunEvents::s_Started);
        EXPECT_EQ(1, RunEvents::s_Finished);
        EXPECT_NE(reversed, animator->reversed);
        EXPECT_FLOAT_EQ(0.1f, animator->curve->Evaluate(0.0f)) << "mirrored";
    }

    // Mirrored keys: time 1 - t, slopes negated where they are.
    auto* shaped = ScriptNew<AnimationCurve>();
    // Each key has unlike in and out slopes, so exchanging the two would show; the equal slopes of
    // Line could not reveal it.
    shaped->AddKey(Key(0.0f, 0.2f, 1.0f, 3.0f));
    shaped->AddKey(Key(0.4f, 0.8f, -2.0f, 5.0f));
    animator->curve = shaped;
    ScriptArray<Keyframe>* keys = animator->MirroredCurve()->get_keys();
    ASSERT_EQ(2, keys->Length());
    // Mirroring also turns the order round: the key from 0.4 lands at 1 - 0.4 = 0.6 and comes
    // first, and the key from 0 lands at 1.
    const Keyframe& middle = keys->At(0);
    const Keyframe& end = keys->At(1);
    EXPECT_FLOAT_EQ(0.6f, middle.m_Time);
    EXPECT_EQ(0.8f, middle.m_Value);
    EXPECT_EQ(2.0f, middle.m_InSlope);
    EXPECT_EQ(-5.0f, middle.m_OutSlope);
    EXPECT_EQ(1.0f, end.m_Time);
    EXPECT_EQ(0.2f, end.m_Value);
    EXPECT_EQ(-1.0f, end.m_InSlope);
    EXPECT_EQ(-3.0f, end.m_OutSlope);

    // Refusals: no curve; no raw image (the texture is stored first, values
    // are not).
    animator->curve = nullptr;
    // The last snap case left this at 1. At 0 it proves that Play raised before it reached
    // onStart.
    RunEvents::s_Started = 0;
    EXPECT_TRUE(RaisesNullReference([&] { animator->Play(); }));
    EXPECT_EQ(0, RunEvents::s_Started);
    MaterialPropertyAnimator* bare = nullptr;
    {
        ReportCapture report;
        auto* holder = ScriptNew<OrvixEngine::GameObject>(ORVIX_STR("NoImage"));
        // The exception raised on waking is reported and does not reach the caller, so
        // AddComponent still hands back the component for the refusals below.
        bare = holder->AddComponent<MaterialPropertyAnimator>();
        EXPECT_EQ(1, report.CountContaining("NullReferenceException")) << "woke without an image";
        bare->playOnStart = false;
    }
    ASSERT_NE(nullptr, bare);
    OrvixEngine::Texture* texture = fresh->GetComponent<OrvixEngine::UI::RawImage>()->get_texture();
    EXPECT_TRUE(RaisesNullReference([&] { bare->SetTexture(texture); }));
    EXPECT_EQ(texture, bare->texture);
    EXPECT_TRUE(RaisesNullReference([&] { bare->SetValue(0.5f); }));
    EXPECT_EQ(0.0f, bare->value);
    EXPECT_TRUE(RaisesNullReference([&] { bare->SetIntSwitch(true); }));
    EXPECT_FALSE(bare->intSwitch);
}

TEST_F(MaterialPropertyAnimatorInThePlayer, LoopsAlternatesAndMirrorsAReversedCurveAtStart)
{

    // A loop of 0.22 s runs (ending at their fifth frame): forward, mirrored,
    // forward, no event.
    MaterialPropertyAnimator* looping = NewAnimator("Looping");
    looping->curve = Line(0.0f, 1.0f);
    looping->duration = 0.22f;
    looping->loop = true;
    RunEvents::s_Started = RunEvents::s_Finished = 0;
    looping->Play();
    std::vector<float> written;
    std::vector<bool> reversed;
    // Fifteen frames hold three runs of five: indices 0 to 4, 5 to 9 and 10 to 14. The rise and
    // fall checks compare frames within one run only, as the direction turns between runs.
    for (int frame = 0; frame < 15; ++frame)
    {
        StepFrames(1);
        written.push_back(Written(looping));
        reversed.push_back(looping->reversed);
    }
    for (int frame : {1, 2, 3, 11, 12, 13})
        EXPECT_GT(written[frame], written[frame - 1]) << "rising at " << frame;
    for (int frame : {6, 7, 8})
        EXPECT_LT(written[frame], written[frame - 1]) << "falling at " << frame;
    EXPECT_FALSE(reversed[3]);
    // The flag flips on the frame that ends a run, here index 4, so it already announces the
    // direction of the next run.
    EXPECT_TRUE(reversed[4]);
    EXPECT_TRUE(reversed[8]);
    EXPECT_FALSE(reversed[9]);
    EXPECT_EQ(0, RunEvents::s_Started);
    EXPECT_EQ(0, RunEvents::s_Finished);
    // A loop has no end of its own. Both counters are still 0 here, and the alternating runs below
    // count on from there without a reset.
    looping->StopAllCoroutines();

    // Alternating runs: forward, then mirrored; `reversed` toggled by each.
    MaterialPropertyAnimator* alternating = NewAnimator("Alternating");
    alternating->curve = Line(0.0f, 1.0f);
    alternating->duration = 0.22f;
    alternating->alternateDirection = true;
    alternating->Play();
    StepFrames(2);
    const float forward = Written(alternating);
    // Six frames in all, one more than the run needs.
    StepFrames(4);
    EXPECT_TRUE(alternating->reversed);
    EXPECT_EQ(1, RunEvents::s_Finished);
    alternating->Play();
    StepFrames(2);
    // Two frames into either run the curve is read at the same time t, so a forward value of 0.3
    // would come back as 0.7.
    EXPECT_NEAR(1.0f - forward, Written(alternating), 1e-5f) << "the same time, mirrored";
    StepFrames(4);
    EXPECT_FALSE(alternating->reversed);
    EXPECT_EQ(2, RunEvents::s_Started);
    EXPECT_EQ(2, RunEvents::s_Finished);
    EXPECT_FLOAT_EQ(0.0f, alternating->curve->Evaluate(0.0f)) << "back to the authored curve";

    // `reversed` from the scene: Start mirrors once and keeps the flag.
    MaterialPropertyAnimator* authored = NewAnimator("Authored");
    authored->curve = Line(0.2f, 0.9f);
    // Set before the object's first frame, so that Start finds it. No run is played here, so
    // nothing toggles the flag afterwards.
    authored->reversed = true;
    StepFrames(1);
    EXPECT_TRUE(authored->reversed);
    EXPECT_FLOAT_EQ(0.9f, authored->curve->Evaluate(0.0f));

    // Looping with duration 0: one run per frame, each started on the frame
    // after the last ended, never nested.
    MaterialPropertyAnimator* instant = NewAnimator("Instant");
    instant->curve = Line(0.0f, 1.0f);
    instant->duration = 0.0f;
    instant->loop = true;
    instant->Play();
    bool last = instant->reversed;
    EXPECT_TRUE(last) << "the first run ended at once";
    for (int frame = 0; frame < 10; ++frame)
    {
        StepFrames(1);
        // Each run toggles the flag once, so no run at all, or two in one frame, would leave it as
        // it was and fail here.
        EXPECT_NE(last, instant->reversed) << "one run in frame " << frame;
        last = instant->reversed;
    }
}

TEST_F(MaterialPropertyAnimatorInThePlayer, ARealTimeRunGoesOnAtTimeScaleZero)
{
    // The time scale is global, so it holds both animators, and only useRealtime sets them apart.
    OrvixEngine::Time::set_timeScale(0.0f);
    MaterialPropertyAnimator* gameTime = NewAnimator("GameTime");
    gameTime->curve = Line(0.0f, 1.0f);
    gameTime->duration = 0.05f;
    MaterialPropertyAnimator* realTime = NewAnimator("RealTime");
    realTime->curve = Line(0.0f, 1.0f);
    realTime->duration = 0.05f;
    realTime->useRealtime = true;
    gameTime->Play();
    realTime->Play();
    // Neither run can have ended inside Play, as both have a duration above 0, so resetting after
    // the calls loses no event.
    RunEvents::s_Finished = 0;
    // Bounded: the real-time run ends within its 0.05 s of the clock.
    for (int frame = 0; frame < 2000 && RunEvents::s_Finished == 0; ++frame)
    {
        StepFrames(1);
        // Gives the wall clock time to move on between frames. With at least 1 ms each, 2000
        // frames leave 2 s or more for a run of 0.05 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(1, RunEvents::s_Finished) << "the real-time run ended";
    EXPECT_GT(Written(realTime), 0.0f);
    EXPECT_EQ(0.0f, Written(gameTime)) << "game time held";
    // Put back for whatever runs next in this player. The checks above are EXPECTs, so a failed
    // one still gets here.
    OrvixEngine::Time::set_timeScale(1.0f);
}
