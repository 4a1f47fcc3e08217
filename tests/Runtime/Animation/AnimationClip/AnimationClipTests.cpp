#include "Runtime/Animation/AnimationClip/AnimationClip.h"

#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "tests/Runtime/Animation/AnimationClip/ClipTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// A clip written once has a default muscle clip, made by the writer.
ClipMuscleConstant& GiveMuscleClip(AnimationClip& clip)
{
    dynamic_array<std::uint8_t> bytes;
    WriteObjectToMemory(clip, bytes, kTransferNoFlags);
    EXPECT_NE(nullptr, clip.GetMuscleClip());
    return *clip.GetMuscleClip();
}

AnimationClip::Vector3Curve MakePositionCurve(float first, float last)
{
    AnimationClip::Vector3Curve curve;
    const KeyframeTpl<Vector3f> keys[] = {{first, Vector3f(0, 0, 0)}, {last, Vector3f(0, 1, 0)}};
    curve.curve.AssignKeys(keys, 2);
    return curve;
}

// States of the legacy component, as far as the clip sees them.
struct LegacyStates
{
    ListElement nodes[3];
    static int s_Calls;
    static AnimationClip* s_LastClip;
    static std::size_t s_ListedOnLastCall;

    static void Changed(AnimationClip* clip, ListElement& states)
    {
        ++s_Calls;
        s_LastClip = clip;
        s_ListedOnLastCall = 0;
        for (ListElement* node = states.GetNext(); node != &states; node = node->GetNext())
            ++s_ListedOnLastCall;
        // A deleted clip's states let go of it, as the legacy module does for
        // the states it knows; one node is left to the clip to unlink.
        if (clip == nullptr && states.GetNext() != &states)
            states.GetNext()->RemoveFromList();
    }
};
int LegacyStates::s_Calls = 0;
AnimationClip* LegacyStates::s_LastClip = nullptr;
std::size_t LegacyStates::s_ListedOnLastCall = 0;
} // namespace

TEST_F(AnimationClipTest, RangeAndLengthFollowTheCurvesEventsAndMuscleClip)
{
    AnimationClip& empty = NewClip();
    EXPECT_EQ(std::make_pair(0.0f, 0.0f), empty.GetRange()) << "nothing computed before the first load";
    empty.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), empty.GetRange());
    EXPECT_EQ(1.0f, empty.GetLength());
    empty.SetLegacy(true);
    EXPECT_EQ(1.0f, empty.GetLength());

    // An object reference holds one sample past its last key.
    AnimationClip& references = NewClip();
    references.GetPPtrCurves().emplace_back();
    references.GetPPtrCurves().back().curve.push_back({2.0f, PPtr<Object>()});
    references.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(std::make_pair(2.0f, 2.0f + 1.0f / 60.0f), references.GetRange());

    AnimationClip& mixed = NewClip();
    mixed.GetPositionCurves().push_back(MakePositionCurve(0.25f, 3.0f));
    mixed.GetRotationCurves().push_back(MakeRotationCurve({0.5f, 1.0f}));
    mixed.GetEvents().emplace_back();
    mixed.GetEvents().back().time = -1.0f;
    mixed.GetPPtrCurves().emplace_back();
    mixed.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(std::make_pair(-1.0f, 3.0f), mixed.GetRange()) << "events widen; an empty reference curve does not";
    mixed.GetEvents().clear();
    EXPECT_EQ(-1.0f, mixed.GetRange().first) << "cached until the next load";
    mixed.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(0.25f, mixed.GetRange().first);

    // A muscle clip gives the length unless the clip is legacy, which takes
    // the range's stop (not stop - start).
    ClipMuscleConstant& muscle = GiveMuscleClip(mixed);
    muscle.m_StartTime = 0.5f;
    muscle.m_StopTime = 2.5f;
    EXPECT_EQ(2.0f, mixed.GetLength());
    EXPECT_EQ(2.0f, mixed.GetAverageDuration());
    mixed.SetLegacy(true);
    EXPECT_EQ(3.0f, mixed.GetLength());
}

TEST_F(AnimationClipTest, MuscleClipQueriesAndTheirNeutralValues)
{
    AnimationClip& clip = NewClip();
    EXPECT_EQ(0.0f, clip.GetAverageDuration());
    EXPECT_EQ(0.0f, clip.GetAverageAngularSpeed());
    EXPECT_EQ(Vector3f(0, 0, 0), clip.GetAverageSpeed());
    EXPECT_EQ(0.0f, clip.GetEffectiveSpeed());
    EXPECT_FALSE(clip.IsLoopTime());
    EXPECT_EQ(nullptr, clip.GetBuiltMuscleClip());

    ClipMuscleConstant& muscle = GiveMuscleClip(clip);
    EXPECT_EQ(nullptr, clip.GetBuiltMuscleClip()) << "size 0 offers no muscle clip to users";
    muscle.m_AverageSpeed = float4(3.0f, 0.0f, 4.0f, 9.0f);
    muscle.m_AverageAngularSpeed = 2.0f;
    muscle.m_LoopTime = true;
    EXPECT_EQ(Vector3f(3, 0, 4), clip.GetAverageSpeed());
    EXPECT_EQ(10.0f, clip.GetEffectiveSpeed()) << "5 * ((2 / 2)^2 + 1)";
    EXPECT_TRUE(clip.IsLoopTime());

    const dynamic_array<PPtr<AnimationClip>> clips = clip.CollectClips();
    ASSERT_EQ(1u, clips.size());
    EXPECT_EQ(clip.GetInstanceID(), clips[0].GetInstanceID());
}

TEST_F(AnimationClipTest, HumanoidCurvesAreThoseOnTheAnimatorPastTheRootTransforms)
{
    struct Row
    {
        std::int32_t classID;
        const char* attribute;
        bool humanoid;
    };
    const Row rows[] = {
        {95, "RootT.x", false},        {95, "MotionQ.w", false}, {95, "Spine Front-Back", true},
        {95, "LeftHandQ.x", true},     {4, "Spine Front-Back", false}, {95, "Spine front-back", false},
    };
    for (const Row& row : rows)
    {
        AnimationClip& clip = NewClip();
        clip.GetFloatCurves().emplace_back();
        clip.GetFloatCurves().back().classID = row.classID;
        clip.GetFloatCurves().back().attribute = row.attribute;
        EXPECT_EQ(row.humanoid, clip.UsesHumanoidAttributes()) << row.classID << " " << row.attribute;
    }

    // With a muscle clip, a generic binding on the animator counts too.
    AnimationClip& bound = NewClip();
    GenericBinding binding;
    binding.classID = 95;
    bound.GetBindingConstant().genericBindings.push_back(binding);
    EXPECT_FALSE(bound.UsesHumanoidAttributes()) << "no muscle clip yet";
    GiveMuscleClip(bound);
    EXPECT_TRUE(bound.UsesHumanoidAttributes());
}

TEST_F(AnimationClipTest, UsersHearOfRealRenamesLoadsAndDeletion)
{
    AnimationClip& clip = NewClip("Walk");
    MotionUser user;
    clip.LinkUser(user.m_Users);
    ASSERT_EQ(1u, clip.GetUserList().GetLinkCount());

    clip.SetName("Walk");
    EXPECT_EQ(0, user.modified) << "the same name sends nothing";
    clip.SetName("Run");
    EXPECT_EQ(1, user.modified);
    EXPECT_STREQ("Run", clip.GetName());
    clip.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(2, user.modified);

    DestroyObjectNow(&clip);
    EXPECT_EQ(1, user.deleted);
    EXPECT_EQ(0u, user.m_Users.GetLinkCount()) << "the user list is cleared";
}

TEST_F(AnimationClipTest, LegacyStatesAreToldOfLoadsAndLetGoOfADeletedClip)
{
    LegacyStates states;
    LegacyStates::s_Calls = 0;
    AnimationClip::SetStatesChangedCallback(&LegacyStates::Changed);
    AnimationClip& clip = NewClip();
    for (ListElement& node : states.nodes)
        node.InsertBefore(clip.GetStateList());

    clip.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(1, LegacyStates::s_Calls);
    EXPECT_EQ(&clip, LegacyStates::s_LastClip);
    EXPECT_EQ(3u, LegacyStates::s_ListedOnLastCall);

    DestroyObjectNow(&clip);
    EXPECT_EQ(2, LegacyStates::s_Calls);
    EXPECT_EQ(nullptr, LegacyStates::s_LastClip);
    EXPECT_EQ(3u, LegacyStates::s_ListedOnLastCall) << "called while the list still holds the states";
    for (const ListElement& node : states.nodes)
        EXPECT_FALSE(node.IsInList()) << "no state is left linked to the clip";

    // Without a callback the clip still unlinks its states.
    AnimationClip::SetStatesChangedCallback(nullptr);
    AnimationClip& another = NewClip();
    states.nodes[0].InsertBefore(another.GetStateList());
    DestroyObjectNow(&another);
    EXPECT_FALSE(states.nodes[0].IsInList());
    EXPECT_EQ(2, LegacyStates::s_Calls);
}
