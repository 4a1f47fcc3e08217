// The sample's shared assets as the player in this process loads them with
// the first scene: the legacy looping clip "Bob".
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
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
