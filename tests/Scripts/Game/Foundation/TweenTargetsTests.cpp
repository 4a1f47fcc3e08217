// The tween kit's engine glue under the stepped clock: engine properties
// through their registered accessors, the driver made with the first tween
// and kept across scene loads, frames in scaled time, a destroyed transform,
// a failing callback logged as script exceptions are.
#include "Scripts/Game/Foundation/TweenTargets.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/TweenKit/TweenKit.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace KelvandorTests;
using Kelvandor::TweenKitDriver;
using OrvixEngine::Vector3;
using TweenKit::EaseType;
using TweenKit::TweenParams;
using TweenKit::Tweens;

// The kit keeps its running tweens in static state shared by the whole process, so each test
// begins by clearing what earlier ones left.
class TweenTargetsTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The list can still be null when no tween has been started in this process.
        if (Tweens::s_Running != nullptr)
        {
            for (TweenKit::Tween* tween : *Tweens::s_Running)
                tween->Kill();
        }
        // An update of zero length gives the kit a pass after the kills without moving any tween
        // forward in time.
        Tweens::Update(0.0f);
    }
    void TearDown() override
    {
        // The time scale belongs to the global TimeManager and two tests' worth of seconds would
        // stand still on 0, so it is reset here even if a test stopped early.
        GetTimeManager()->SetTimeScale(1.0f);
        GameScriptTest::TearDown();
    }
    // With linear easing the value is a plain fraction of the elapsed time, so the expected
    // numbers can be worked out by hand.
    static TweenParams* Linear() { return ScriptNew<TweenParams>()->Ease(EaseType::Linear); }
    static System::String* Name(const char* text) { return ScriptStringNew(text); }
};

TEST_F(TweenTargetsTest, LocalPositionTweenFollowsTheFramesThroughTheDriver)
{
    OrvixEngine::Transform* transform = Keep(Make("Mover"))->get_transform();
    TweenKit::Tween* tween = Tweens::To(
        transform, 0.5f, Linear()->Prop(Name("localPosition"), Vector3{2.0f, 4.0f, 0.0f}));
    ASSERT_NE(nullptr, tween);
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(TweenKitDriver::s_Instance))
        << "the first tween made the driver";
    // 0.26 s of 0.5 s is 52 percent, so about x 1.04 and y 2.08. The tolerances are 5 percent of
    // the way, or 25 ms, because the tween moves in whole frames.
    RunSeconds(0.26);
    const Vector3 half = transform->get_localPosition();
    EXPECT_NEAR(1.0f, half.x, 0.1f);
    EXPECT_NEAR(2.0f, half.y, 0.2f);
    // 0.56 s in all, past the end. The end values are compared exactly, since the last step must
    // land on the target and not near it.
    RunSeconds(0.3);
    const Vector3 end = transform->get_localPosition();
    EXPECT_EQ(2.0f, end.x);
    EXPECT_EQ(4.0f, end.y);
    EXPECT_TRUE(tween->IsComplete());
}

TEST_F(TweenTargetsTest, TimeScaleZeroHoldsEveryTween)
{
    OrvixEngine::Transform* transform = Keep(Make("Held"))->get_transform();
    Tweens::To(transform, 0.5f, Linear()->Prop(Name("localScale"), Vector3{3.0f, 3.0f, 3.0f}));
    RunSeconds(0.1);
    const float before = transform->get_localScale().x;
    GetTimeManager()->SetTimeScale(0.0f);
    // Twice the tween's length passes while held, so any use of unscaled time would move the
    // scale.
    RunSeconds(1.0);
    EXPECT_EQ(before, transform->get_localScale().x);
    GetTimeManager()->SetTimeScale(1.0f);
    RunSeconds(1.0);
    EXPECT_EQ(3.0f, transform->get_localScale().x);
}

TEST_F(TweenTargetsTest, TheDriverIsHiddenKeptAcrossSceneLoadsAndMadeAgainWhenGone)
{
    Tweens::To(Keep(Make("First"))->get_transform(), 0.1f,
               Linear()->Prop(Name("position"), Vector3{1.0f, 0.0f, 0.0f}));
    // Kept in a local because s_Instance is replaced later in the test, and the old pointer is
    // needed to tell the two drivers apart.
    TweenKitDriver* driver = TweenKitDriver::s_Instance;
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(driver));
    // Hide flags and the instance ID are read from the engine object behind the script wrapper.
    auto* native = static_cast<Object*>(driver->get_gameObject()->GetCachedPtr());
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(static_cast<int>(OrvixEngine::HideFlags::HideInHierarchy), native->GetHideFlags());
    // Kept by the next single-scene load.
    bool kept = false;
    for (InstanceID id : GetLoadedLevelState().GetKeepInstanceIDs())
        kept = kept || id == native->GetInstanceID();
    EXPECT_TRUE(kept);
    EXPECT_EQ(driver, TweenKitDriver::Ensure()) << "no second driver";
    // Gone anyway (the test's unload takes everything): the next tween makes
    // a new one.
    UnloadScene();
    // The wrapper pointer is still not null after the unload; op_Implicit is what tells that the
    // engine object is gone.
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(driver));
    Tweens::To(Keep(Make("Second"))->get_transform(), 0.1f,
               Linear()->Prop(Name("position"), Vector3{1.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(TweenKitDriver::s_Instance));
    EXPECT_NE(driver, TweenKitDriver::s_Instance);
}

TEST_F(TweenTargetsTest, RotationTweensTakeEulerAngles)
{
    OrvixEngine::Transform* transform = Keep(Make("Turner"))->get_transform();
    // The property is a quaternion but the target is given as three Euler angles. 90 degrees about
    // z is the quaternion with z = sin 45 and w = cos 45, both the square root of 0.5, or 0.7071.
    Tweens::To(transform, 0.2f, Linear()->Prop(Name("localRotation"), Vector3{0.0f, 0.0f, 90.0f}));
    RunSeconds(0.3);
    EXPECT_NEAR(90.0f, transform->get_localEulerAngles().z, 1e-3f);
    const OrvixEngine::Quaternion rotation = transform->get_localRotation();
    EXPECT_NEAR(std::sqrt(0.5f), rotation.z, 1e-5f);
    EXPECT_NEAR(std::sqrt(0.5f), rotation.w, 1e-5f);
}

TEST_F(TweenTargetsTest, ATweenOnADestroyedTransformIsDroppedAndTheNextStillRuns)
{
    ReportCapture reports;
    // Not passed to Keep, since the test destroys it itself while its tween is running.
    OrvixEngine::GameObject* doomed = Make("Doomed");
    OrvixEngine::Transform* other = Keep(Make("Other"))->get_transform();
    Tweens::To(doomed->get_transform(), 1.0f,
               Linear()->Prop(Name("localPosition"), Vector3{5.0f, 0.0f, 0.0f}));
    Tweens::To(other, 0.2f, Linear()->Prop(Name("localPosition"), Vector3{1.0f, 0.0f, 0.0f}));
    // Both tweens are under way at this point: a tenth of the first and half of the second.
    RunSeconds(0.1);
    OrvixEngine::Object::DestroyImmediate(doomed);
    RunSeconds(0.2);
    // Exactly one report over several frames shows that the tween was dropped and not tried again
    // on each frame. The other tween, past its 0.2 s by now, must have reached its end all the
    // same.
    EXPECT_EQ(1, reports.CountContaining("'localPosition' is gone"));
    EXPECT_EQ(1.0f, other->get_localPosition().x);
}

TEST_F(TweenTargetsTest, ACallbackExceptionIsLoggedAsAScriptException)
{
    ReportCapture reports;
    OrvixEngine::Transform* transform = Keep(Make("Failing"))->get_transform();
    // Raised from inside the kit's update, so the exception has to be caught and logged there for
    // the frames to go on.
    auto* fail = ScriptLambda<TweenKit::TweenCallback>(
        [] { ScriptRaise<System::InvalidOperationException>("tween callback broke"); });
    Tweens::To(transform, 0.1f,
               Linear()->Prop(Name("localPosition"), Vector3{1.0f, 0.0f, 0.0f})->OnComplete(fail));
    RunSeconds(0.2);
    EXPECT_EQ(1, reports.CountContaining("InvalidOperationException: tween callback broke"));
    // The end value is in place although the completion callback failed.
    EXPECT_EQ(1.0f, transform->get_localPosition().x);
}
TEST_F(TweenTargetsTest, ShakeOfATransformRotationEndsAtTheCurrentRotation)
{
    OrvixEngine::Transform* transform = Keep(Make("Racer"))->get_transform();
    transform->set_localEulerAngles(Vector3{0.0f, 40.0f, 0.0f});
    // The vector sets where the shake starts, not where it ends: z begins near 15 and settles back
    // to 0, the rotation the transform had when the shake was made.
    TweenKit::Tween* shake = Tweens::Shake(transform, 2.5f, Name("localRotation"),
                                           Vector3{0.0f, 40.0f, 15.0f}, 6.5f, 0.7f);
    ASSERT_NE(nullptr, shake);
    RunSeconds(0.02);
    EXPECT_GT(transform->get_localEulerAngles().z, 10.0f) << "it starts near 15 degrees";
    // 2.62 s in all, just over the 2.5 s duration.
    RunSeconds(2.6);
    EXPECT_TRUE(shake->IsComplete());
    const Vector3 angles = transform->get_localEulerAngles();
    EXPECT_NEAR(0.0f, angles.z, 1e-3f);
    EXPECT_NEAR(40.0f, angles.y, 1e-3f);
}

TEST_F(TweenTargetsTest, AnAnimationCurveServesAsEaseThirtyOne)
{
    auto* keys = ScriptArrayNew<OrvixEngine::Keyframe>(2);
    // Keys are time, value and the two tangents. With all tangents 0 the curve is flat at both
    // ends: 3t² - 2t³, so 0.216 at t = 0.3.
    keys->At(0).Ctor(0.0f, 0.0f, 0.0f, 0.0f);
    keys->At(1).Ctor(1.0f, 1.0f, 0.0f, 0.0f);
    auto* curve = ScriptNew<OrvixEngine::AnimationCurve>(keys);
    OrvixEngine::Transform* transform = Keep(Make("Curved"))->get_transform();
    TweenKit::Tween* tween = Tweens::To(transform, 1.0f,
                                        ScriptNew<TweenParams>()
                                            ->Prop(Name("localScale"), Vector3{3.0f, 1.0f, 1.0f})
                                            ->EaseCurve(Kelvandor::TweenTargets::CurveEase(curve)));
    RunSeconds(0.3);
    // The elapsed time is read from the tween, so the expected scale does not depend on how many
    // frames ran. The duration is 1 s, so it can be passed to the curve as it is.
    const float elapsed = tween->Elapsed();
    // Near t = 0 the curve and a straight line almost meet, and the 0.1 margin below would fail.
    // At 0.1 the gap is already 0.144; at 0.3 it is 1.6 against 1.432.
    ASSERT_GT(elapsed, 0.1f);
    EXPECT_FLOAT_EQ(1.0f + 2.0f * curve->Evaluate(elapsed), transform->get_localScale().x);
    EXPECT_LT(transform->get_localScale().x, 1.0f + 2.0f * elapsed - 0.1f)
        << "the flat-ended curve starts slower than linear";
    // No curve gives no ease, and no exception.
    EXPECT_EQ(nullptr, Kelvandor::TweenTargets::CurveEase(nullptr));
}

// Every engine property the game's screens and race tween, by the names the
// game passes, with the shape its values have; a rect transform finds the
// transform's properties too.
TEST_F(TweenTargetsTest, EveryEnginePropertyTheGameTweensResolvesWithItsShape)
{
    struct Case
    {
        ScriptClass* klass;
        const char* name;
        // Counts the numbers a tween target has, not those the property stores: a rotation is 3
        // because it is given as Euler angles, while a color is 4.
        std::int32_t components;
        bool rotation;
    };
    const Case cases[] = {
        {ScriptClassOf<OrvixEngine::Transform>(), "position", 3, false},
        {ScriptClassOf<OrvixEngine::Transform>(), "localPosition", 3, false},
        {ScriptClassOf<OrvixEngine::Transform>(), "localScale", 3, false},
        {ScriptClassOf<OrvixEngine::Transform>(), "rotation", 3, true},
        {ScriptClassOf<OrvixEngine::Transform>(), "localRotation", 3, true},
        {ScriptClassOf<OrvixEngine::Transform>(), "eulerAngles", 3, false},
        {ScriptClassOf<OrvixEngine::Transform>(), "localEulerAngles", 3, false},
        {ScriptClassOf<OrvixEngine::RectTransform>(), "anchoredPosition", 2, false},
        {ScriptClassOf<OrvixEngine::RectTransform>(), "sizeDelta", 2, false},
        {ScriptClassOf<OrvixEngine::RectTransform>(), "localScale", 3, false},
        {ScriptClassOf<OrvixEngine::Camera>(), "fieldOfView", 1, false},
        {ScriptClassOf<OrvixEngine::AudioSource>(), "volume", 1, false},
        {ScriptClassOf<OrvixEngine::CanvasGroup>(), "alpha", 1, false},
        {ScriptClassOf<OrvixEngine::Material>(), "color", 4, false},
        {ScriptClassOf<OrvixEngine::SpriteRenderer>(), "color", 4, false},
        {ScriptClassOf<OrvixEngine::TextMesh>(), "color", 4, false},
    };
    for (const Case& c : cases)
    {
        const TweenKit::TweenAccessor* accessor =
            TweenKit::TweenAccessors::Resolve(c.klass, c.name);
        // Fatal, because the checks after it read through the pointer.
        ASSERT_NE(nullptr, accessor) << c.klass->name << "." << c.name;
        EXPECT_EQ(c.components, accessor->componentCount) << c.klass->name << "." << c.name;
        EXPECT_EQ(c.rotation, accessor->isRotation) << c.klass->name << "." << c.name;
        // A negative offset marks a property reached through its accessor and not through a field
        // at a fixed place in the object.
        EXPECT_LT(accessor->fieldOffset, 0) << c.klass->name << "." << c.name << ": an accessor";
    }
}
} // namespace
