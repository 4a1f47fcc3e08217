// The sample's shared assets as the player in this process loads them with
// the first scene: the legacy looping clips "Bob" and "Sway", and the
// "Beacon" whose Animation component plays Bob automatically; the player then
// advances it and its listener fades Sway in.
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Sample/BeaconListener.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

TEST(SampleAssets, TheBobClipIsLoadedWithTheSceneWithItsCurvesRangeAndEvent)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());

    dynamic_array<Object*> clips(kMemTempAlloc);
    ListObjectsOfClass(AnimationClip::kClassID, clips, false);
    AnimationClip* bob = nullptr;
    for (Object* object : clips)
    {
        if (std::string(object->GetName()) == "Bob")
            bob = static_cast<AnimationClip*>(object);
    }
    ASSERT_NE(nullptr, bob);
    EXPECT_TRUE(bob->IsLegacy());
    EXPECT_EQ(2, bob->GetWrapMode()) << "loops";
    ASSERT_EQ(1u, bob->GetPositionCurves().size());
    ASSERT_EQ(3, bob->GetPositionCurves()[0].curve.GetKeyCount());
    EXPECT_EQ(0.9f, bob->GetPositionCurves()[0].curve.GetKey(1).value.y);
    ASSERT_EQ(1u, bob->GetRotationCurves().size());
    ASSERT_EQ(3, bob->GetRotationCurves()[0].curve.GetKeyCount());
    EXPECT_EQ(1.0f, bob->GetRotationCurves()[0].curve.GetKey(1).value.y) << "half a turn about y at 1 s";
    EXPECT_EQ(std::make_pair(0.0f, 2.0f), bob->GetRange());
    EXPECT_EQ(2.0f, bob->GetLength());
    ASSERT_EQ(1u, bob->GetEvents().size());
    EXPECT_EQ(1.0f, bob->GetEvents()[0].time);
    EXPECT_EQ("OnBob", bob->GetEvents()[0].functionName);

    InProcessPlayer::Forget();
}

TEST(SampleAssets, TheBeaconPlaysBobAfterLoad)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());

    dynamic_array<Object*> animations(kMemTempAlloc);
    ListObjectsOfClass(Animation::kClassID, animations, false);
    Animation* beacon = nullptr;
    for (Object* object : animations)
    {
        if (std::string(object->GetName()) == "Beacon")
            beacon = static_cast<Animation*>(object);
    }
    ASSERT_NE(nullptr, beacon);
    ASSERT_NE(nullptr, beacon->GetClip());
    EXPECT_STREQ("Bob", beacon->GetClip()->GetName());
    AnimationState* bob = beacon->GetState("Bob");
    ASSERT_NE(nullptr, bob);
    EXPECT_TRUE(bob->IsEnabled());
    EXPECT_EQ(1.0f, bob->GetWeight());
    EXPECT_TRUE(beacon->IsPlaying("Bob"));

    InProcessPlayer::Forget();
}

// The player advances the Beacon every frame: its Transform follows "Bob" at
// the state's wrapped time, and its listener counts the clip event at 1 s
// once per loop.
TEST(SampleAssets, TheBeaconBobsWithItsClipAndItsListenerCountsEachLoopsEvent)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    Animation* beacon = InProcessPlayer::FindComponentOn<Animation>("Beacon");
    MonoBehaviour* script = InProcessPlayer::FindComponentOn<MonoBehaviour>("Beacon");
    ASSERT_NE(nullptr, beacon);
    ASSERT_NE(nullptr, script);
    ASSERT_EQ("Sample.BeaconListener", script->GetScriptFullClassName());
    auto* listener = reinterpret_cast<Sample::BeaconListener*>(script->GetInstance());
    ASSERT_NE(nullptr, listener);
    AnimationState* bob = beacon->GetState("Bob");
    ASSERT_NE(nullptr, bob);
    ::Vector3Curve position = bob->GetClip()->GetPositionCurves()[0].curve;
    Transform& transform = *beacon->GetGameObjectPtr()->GetTransform();
    GetTimeManager()->SetCaptureFramerate(30);

    double lastTime = bob->GetTime();
    for (int frame = 0; frame < 90; ++frame)
    {
        PlayerRunFrame();
        const Vector3f expected = position.EvaluateClamp(bob->GetWrappedTime());
        const Vector3f actual = transform.GetLocalPosition();
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << "frame " << frame;
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << "frame " << frame;
        EXPECT_GT(bob->GetTime(), lastTime) << "frame " << frame;
        lastTime = bob->GetTime();
    }
    // The event at 1 s of a 2 s loop: at 1, 3, 5... seconds of play.
    const int loops = static_cast<int>(std::floor((bob->GetTime() - 1.0) / 2.0)) + 1;
    EXPECT_GE(loops, 2);
    EXPECT_EQ(loops, listener->m_Bobs);

    InProcessPlayer::Forget();
}

// At Bob's event the listener cross-fades "Sway" in on the layer above Bob's:
// its weight climbs to 1 within the 0.3 s fade while Bob plays on.
TEST(SampleAssets, TheBeaconListenerCrossFadesSwayInAtTheEvent)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    Animation* beacon = InProcessPlayer::FindComponentOn<Animation>("Beacon");
    MonoBehaviour* script = InProcessPlayer::FindComponentOn<MonoBehaviour>("Beacon");
    ASSERT_NE(nullptr, beacon);
    ASSERT_NE(nullptr, script);
    auto* listener = reinterpret_cast<Sample::BeaconListener*>(script->GetInstance());
    ASSERT_NE(nullptr, listener);
    AnimationState* bob = beacon->GetState("Bob");
    AnimationState* sway = beacon->GetState("Sway");
    ASSERT_NE(nullptr, bob);
    ASSERT_NE(nullptr, sway);
    GetTimeManager()->SetCaptureFramerate(30);

    int guard = 0;
    while (listener->m_Bobs == 0 && ++guard < 60)
    {
        PlayerRunFrame();
        if (listener->m_Bobs == 0)
        {
            EXPECT_FALSE(sway->IsEnabled()) << "nothing sways before the event";
        }
    }
    ASSERT_EQ(1, listener->m_Bobs);
    EXPECT_EQ(1, sway->GetLayer()) << "the listener's Start put Sway on the layer above";
    EXPECT_TRUE(sway->IsEnabled());
    EXPECT_LT(sway->GetWeight(), 1.0f) << "fading in, not cut in";
    float last = sway->GetWeight();
    int frames = 0;
    while (sway->GetWeight() < 1.0f && frames < 20)
    {
        PlayerRunFrame();
        ++frames;
        EXPECT_GE(sway->GetWeight(), last);
        last = sway->GetWeight();
    }
    EXPECT_EQ(1.0f, sway->GetWeight());
    EXPECT_LE(frames, 10) << "within the 0.3 s fade at 30 frames a second";
    EXPECT_TRUE(bob->IsEnabled());
    EXPECT_EQ(1.0f, bob->GetWeight()) << "the fade left Bob's layer alone";

    InProcessPlayer::Forget();
}

// The Beacon is drawn where it bobs: at the top of its loop its centre pixel
// shows its own green, where half a loop earlier the pixel showed what lies
// above it.
TEST(SampleAssets, TheBackBufferShowsTheBeaconWhereItBobs)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    Animation* beacon = InProcessPlayer::FindComponentOn<Animation>("Beacon");
    auto* camera = InProcessPlayer::FindComponentOn<Camera>("Main Camera");
    ASSERT_NE(nullptr, beacon);
    ASSERT_NE(nullptr, camera);
    AnimationState* bob = beacon->GetState("Bob");
    ASSERT_NE(nullptr, bob);
    Transform& transform = *beacon->GetGameObjectPtr()->GetTransform();
    GetTimeManager()->SetCaptureFramerate(30);

    using Pixel = std::array<int, 3>;
    auto pixelAt = [](const Vector3f& screen) {
        std::uint8_t rgba[4] = {};
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(static_cast<int>(std::floor(screen.x)),
                                                     static_cast<int>(std::floor(screen.y)), 1, 1, rgba));
        return Pixel{rgba[0], rgba[1], rgba[2]};
    };
    // Run to the bottom of a loop (wrapped time near 0 or 2), then half a loop.
    int guard = 0;
    do
    {
        PlayerRunFrame();
    } while (std::fmod(bob->GetTime() + 0.02, 2.0) > 0.04 && ++guard < 90);
    ASSERT_LT(guard, 90);
    const Vector3f bottom = transform.GetPosition();
    for (int frame = 0; frame < 30; ++frame)
        PlayerRunFrame();
    const Vector3f top = transform.GetPosition();
    ASSERT_GT(top.y - bottom.y, 0.5f) << "a second later the Beacon is at the top";

    const Vector3f topScreen = camera->WorldToScreenPoint(top);
    const Pixel lit = pixelAt(topScreen);
    EXPECT_GT(lit[1], lit[0] + 40) << "the Beacon's green at " << topScreen.x << ", " << topScreen.y;
    EXPECT_GT(lit[1], lit[2] + 20);
    // Half a loop on it is back at the bottom and the same pixel shows what
    // lies behind.
    for (int frame = 0; frame < 30; ++frame)
        PlayerRunFrame();
    ASSERT_LT(transform.GetPosition().y - bottom.y, 0.05f);
    const Pixel behind = pixelAt(topScreen);
    EXPECT_GT(std::abs(behind[1] - lit[1]) + std::abs(behind[0] - lit[0]) + std::abs(behind[2] - lit[2]), 60);

    InProcessPlayer::Forget();
}
