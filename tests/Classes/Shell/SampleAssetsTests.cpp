// The sample's shared assets as the player in this process loads them with
// the first scene: the legacy looping clip "Bob", and the "Beacon" whose
// Animation component plays it automatically.
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(0.25f, bob->GetPositionCurves()[0].curve.GetKey(1).value.y);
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
