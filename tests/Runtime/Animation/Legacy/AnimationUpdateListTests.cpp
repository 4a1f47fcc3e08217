// The animation module's update lists and its PlayerLoop hook: which
// components are listed, which pass advances them and with which time.
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationBindingCache.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Core/Callbacks/IAnimationStateNetworkProvider.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Animation/Legacy/LegacyAnimationTestSupport.h"

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kFramesPerSecond = 10;
constexpr float kFixedStep = 0.04f;

class AnimationUpdateListTest : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        m_Time = static_cast<TimeManager*>(
            Object::CreateByClassID(TimeManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->ResetTime(true);
        // Frames of exactly 0.1 s, whatever the real clock does.
        m_Time->SetCaptureFramerate(kFramesPerSecond);
        m_Time->SetFixedDeltaTime(kFixedStep);
        SetGlobalManager(kManagerTimeManager, m_Time);
    }
    void TearDown() override
    {
        SetGlobalManager(kManagerTimeManager, nullptr);
        LegacyAnimationTest::TearDown();
    }

    // One frame as PlayerLoop runs it: the fixed steps, then the frame pass.
    void Frame()
    {
        m_Time->Update();
        while (m_Time->StepFixedTime())
        {
            ++m_FixedSteps;
            CallPlayerLoopHook(kAnimationFixedAndUpdateHook);
        }
        CallPlayerLoopHook(kAnimationFixedAndUpdateHook);
    }

    // A looping clip moving x from 0 to 1 over a second, played.
    Animation& AddPlaying(GameObject& gameObject, const char* clipName)
    {
        AnimationClip& clip = MakeClip(clipName);
        AddPositionX(clip, "", {{0.0f, 0.0f}, {1.0f, 1.0f}});
        clip.SetWrapMode(AnimationState::kWrapLoop);
        Animation& animation = AddAnimation(gameObject, {&clip});
        EXPECT_TRUE(animation.Play(clipName, Animation::kStopSameLayer));
        return animation;
    }
    static BehaviourList& FrameList() { return GetAnimationUpdateLists()->lists[AnimationUpdateLists::kFrameList]; }

    TimeManager* m_Time = nullptr;
    int m_FixedSteps = 0;
};

TEST_F(AnimationUpdateListTest, EveryFramePassAdvancesTheListedComponentsWithTheFrameTime)
{
    GameObject& beacon = MakeGameObject("Beacon");
    Animation& animation = AddPlaying(beacon, "Bob");
    ASSERT_TRUE(animation.IsInUpdateList());
    // Enabled and active, but without states: never listed.
    GameObject& idle = MakeGameObject("Idle");
    Animation& empty = AddAnimation(idle, {});
    empty.AddToManager();
    EXPECT_FALSE(empty.IsInUpdateList());

    for (int frame = 1; frame <= 3; ++frame)
    {
        Frame();
        EXPECT_NEAR(animation.GetState("Bob")->GetTime(), m_Time->GetCurTime(), 1e-6) << "frame " << frame;
        EXPECT_NEAR(TransformOf(beacon).GetLocalPosition().x, static_cast<float>(m_Time->GetCurTime()), 1e-5f);
    }

    // Disabled: off the list and held; enabled again: back on it.
    animation.SetEnabled(false);
    EXPECT_FALSE(animation.IsInUpdateList());
    const double held = animation.GetState("Bob")->GetTime();
    Frame();
    EXPECT_EQ(animation.GetState("Bob")->GetTime(), held);
    animation.SetEnabled(true);
    EXPECT_TRUE(animation.IsInUpdateList());

    // Destroyed while listed: the pass never sees it again.
    DestroyObjectChecked(&animation);
    EXPECT_TRUE(FrameList().IsEmpty());
    Frame();
}

TEST_F(AnimationUpdateListTest, ComponentsAdvanceInTheOrderTheyWereLastAdded)
{
    GameObject& first = MakeGameObject("First");
    GameObject& second = MakeGameObject("Second");
    Animation& a = AddPlaying(first, "A");
    Animation& b = AddPlaying(second, "B");
    EXPECT_EQ(FrameList().Front().GetOwner(), &a);
    a.SetEnabled(false);
    a.SetEnabled(true);
    EXPECT_EQ(FrameList().Front().GetOwner(), &b) << "a re-added component goes to the tail";
    // A pass requeues each component before advancing it and keeps the order.
    Frame();
    EXPECT_EQ(FrameList().Front().GetOwner(), &b);
}

TEST_F(AnimationUpdateListTest, CulledComponentsWaitUntilVisibleAndAdvanceAtOnceThen)
{
    GameObject& hero = MakeGameObject("Hero");
    TestMeshRenderer& renderer = AddComponent<TestMeshRenderer>(MakeGameObject("Body", &TransformOf(hero)));
    AnimationClip& clip = MakeClip("Walk");
    AddPositionX(clip, "", {{0.0f, 0.0f}, {1.0f, 1.0f}});
    clip.SetWrapMode(AnimationState::kWrapLoop);
    Animation& animation = AddAnimation(hero, {&clip});
    animation.SetCullingType(Animation::kCullingBasedOnRenderers);
    ASSERT_TRUE(animation.Play("Walk", Animation::kStopSameLayer));
    EXPECT_FALSE(animation.IsInUpdateList());

    Frame();
    Frame();
    EXPECT_EQ(animation.GetState("Walk")->GetTime(), 0.0) << "invisible: not advanced";
    renderer.BecameVisible();
    EXPECT_TRUE(animation.IsInUpdateList());
    EXPECT_NEAR(animation.GetState("Walk")->GetTime(), m_Time->GetCurTime(), 1e-6) << "advanced in the same call";
    EXPECT_NEAR(TransformOf(hero).GetLocalPosition().x, 0.2f, 1e-5f);
    Frame();
    EXPECT_NEAR(animation.GetState("Walk")->GetTime(), m_Time->GetCurTime(), 1e-6);
    renderer.BecameInvisible();
    EXPECT_FALSE(animation.IsInUpdateList());
}

TEST_F(AnimationUpdateListTest, AnimatePhysicsAdvancesOncePerFixedStepWithTheFixedTime)
{
    GameObject& crate = MakeGameObject("Crate");
    AnimationClip& clip = MakeClip("Lift");
    AddPositionX(clip, "", {{0.0f, 0.0f}, {1.0f, 1.0f}});
    clip.SetWrapMode(AnimationState::kWrapLoop);
    Animation& animation = AddAnimation(crate, {&clip});
    animation.SetAnimatePhysics(true);
    ASSERT_TRUE(animation.Play("Lift", Animation::kStopSameLayer));
    EXPECT_TRUE(FrameList().IsEmpty());

    // Frames of 0.1 s over steps of 0.04 s: the state lands on the last step
    // before the frame time, never on the frame time itself.
    Frame();
    EXPECT_EQ(m_FixedSteps, 3) << "the first step at 0, then 0.04 and 0.08";
    EXPECT_NEAR(animation.GetState("Lift")->GetTime(), 0.08, 1e-6);
    Frame();
    EXPECT_NEAR(animation.GetState("Lift")->GetTime(), 0.2, 1e-6);
    EXPECT_NEAR(TransformOf(crate).GetLocalPosition().x, 0.2f, 1e-5f);
    // Calling the hook outside a fixed step leaves it alone.
    UpdateAnimationList();
    EXPECT_NEAR(animation.GetState("Lift")->GetTime(), 0.2, 1e-6);
}

// The module object: registered as the engine's animation interface between
// start-up and shut-down; custom bindings land in the binding cache.
TEST_F(AnimationUpdateListTest, TheModuleRegistersItsInterfaceAndKeepsCustomBindings)
{
    struct NoBinding final : IAnimationBinding
    {
        float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
        void SetFloatValue(const BoundCurve&, float) const override {}
        void SetPPtrValue(const BoundCurve&, std::int32_t) const override {}
        std::int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
        bool GenerateBinding(std::string_view, bool, std::uint32_t&) const override { return false; }
        int BindValue(std::uint32_t, BoundCurve&) const override { return -1; }
    } binding;

    ASSERT_EQ(GetIAnimation(), nullptr);
    AnimationModuleRegister();
    ASSERT_NE(GetIAnimation(), nullptr);
    GetIAnimation()->RegisterBinding(23, 23, &binding);
    EXPECT_EQ(GetAnimationBindingCache().GetCustomBinding(23), &binding);
    GetIAnimation()->RegisterBinding(23, 25, &binding);
    EXPECT_EQ(Logged("Custom animation binding kind 25 of class 23 is out of range"), 1);
    GetIAnimation()->RegisterBinding(23, 23, nullptr);
    AnimationModuleUnregister();
    EXPECT_EQ(GetIAnimation(), nullptr);
}
} // namespace

namespace
{
// The network provider registered with the Animation class: states travel as
// 12-byte records of the enabled flag, the weight and the unwrapped time.
TEST_F(AnimationUpdateListTest, TheNetworkProviderCopiesStatesAndRefusesNonFiniteValues)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr);
    std::vector<AnimationClip*> clips;
    for (const char* name : {"A", "B", "C"})
    {
        AnimationClip& clip = MakeClip(name);
        AddPositionX(clip, "", {{0.0f, 0.0f}, {1.0f, 1.0f}});
        clip.SetWrapMode(AnimationState::kWrapLoop);
        clips.push_back(&clip);
    }
    Animation& sender = AddAnimation(MakeGameObject("Sender"), clips);
    Animation& receiver = AddAnimation(MakeGameObject("Receiver"), clips);
    ASSERT_EQ(provider->GetStateCount(sender), 3);
    sender.GetStateAtIndex(1)->SetEnabled(true);
    sender.GetStateAtIndex(1)->SetWeight(0.5f);
    sender.GetStateAtIndex(1)->SetTime(0.25);
    sender.GetStateAtIndex(2)->SetTime(2.5);

    AnimationStateRecord records[3];
    static_assert(sizeof(records) == 36);
    provider->WriteStates(sender, records, 3);
    EXPECT_EQ(records[0].enabled, 0);
    EXPECT_EQ(records[1].enabled, 1);
    EXPECT_EQ(records[1].weight, 0.5f);
    EXPECT_EQ(records[1].time, 0.25f);
    EXPECT_EQ(records[2].time, 2.5f);

    Frame();
    Frame();
    // A count beyond the receiver's states touches only the states it has.
    AnimationStateRecord beyond[4] = {records[0], records[1], records[2], records[2]};
    provider->ReadStates(receiver, beyond, 4);
    AnimationState& started = *receiver.GetStateAtIndex(1);
    EXPECT_TRUE(started.IsEnabled());
    EXPECT_EQ(started.GetWeight(), 0.5f);
    EXPECT_EQ(started.GetTime(), 0.25);
    EXPECT_FALSE(receiver.GetStateAtIndex(0)->IsEnabled());
    EXPECT_FLOAT_EQ(receiver.GetStateAtIndex(2)->GetWrappedTime(), 0.5f) << "2.5 wraps in the loop";
    // The stopped state took the enabled flag with its time base now: the
    // next frame moves it by one frame only.
    Frame();
    EXPECT_NEAR(started.GetTime(), 0.25 + 1.0 / kFramesPerSecond, 1e-6);

    // Refused records leave state 0 as it was (sampling has sorted the
    // states since).
    AnimationState& first = *receiver.GetStateAtIndex(0);
    const bool firstEnabled = first.IsEnabled();
    const float firstWeight = first.GetWeight();
    const double firstTime = first.GetTime();
    AnimationStateRecord bad = records[1];
    bad.weight = std::numeric_limits<float>::quiet_NaN();
    bad.enabled = firstEnabled ? 0 : 1;
    provider->ReadStates(receiver, &bad, 1);
    EXPECT_EQ(Logged("not a number was ignored"), 1);
    EXPECT_EQ(first.IsEnabled(), firstEnabled);
    EXPECT_EQ(first.GetWeight(), firstWeight);
    bad = records[1];
    bad.time = std::numeric_limits<float>::infinity();
    provider->ReadStates(receiver, &bad, 1);
    EXPECT_EQ(Logged("not a number was ignored"), 2);
    EXPECT_EQ(first.GetTime(), firstTime);

    // No states: nothing is written or read.
    Animation& empty = AddAnimation(MakeGameObject("Empty"), {});
    AnimationStateRecord untouched[1];
    untouched[0].weight = 7.0f;
    EXPECT_EQ(provider->GetStateCount(empty), 0);
    provider->WriteStates(empty, untouched, 1);
    provider->ReadStates(empty, records, 1);
    EXPECT_EQ(untouched[0].weight, 7.0f);
}
} // namespace

namespace
{
// A fake Animator's answers.
struct FakeAnimator
{
    static inline bool disabled = false;
    static inline bool skeleton = true;
    static inline const char* name = "Hero";
    static inline JobWaitHandle* fence = nullptr;
};
} // namespace

// The Animator side of the module, through a fake Animator's queries: a
// disabled mapping or no skeleton maps nothing; a miss stops the mapping
// with the error naming the avatar.
TEST_F(AnimationUpdateListTest, MapBonesToSkeletonThroughTheAnimatorQueries)
{
    AnimatorQueries queries;
    queries.isSkeletonMappingDisabled = [](Object&) { return FakeAnimator::disabled; };
    queries.hasAvatarSkeleton = [](Object&) { return FakeAnimator::skeleton; };
    queries.skeletonIndexOfBone = [](Object&, std::uint32_t hash) {
        return hash < 100 ? static_cast<int>(hash) * 2 : -1;
    };
    queries.avatarName = [](Object&) { return FakeAnimator::name; };
    queries.avatarInstanceID = [](Object&) { return std::int32_t(77); };
    queries.poseJobFence = [](Object&) { return FakeAnimator::fence; };

    AnimationModuleRegister();
    IAnimation& module = *GetIAnimation();
    GameObject& animator = MakeGameObject("animator");
    const std::uint32_t bones[] = {3, 5, 500, 7};
    std::uint16_t indices[4] = {9, 9, 9, 9};
    EXPECT_FALSE(module.MapBonesToSkeleton(animator, bones, 4, indices)) << "no queries installed";
    EXPECT_EQ(nullptr, module.GetPoseJobFence(animator));

    SetAnimatorQueries(queries);
    EXPECT_TRUE(module.MapBonesToSkeleton(animator, bones, 0, indices));
    EXPECT_TRUE(module.MapBonesToSkeleton(animator, bones, 2, indices));
    EXPECT_EQ(6, indices[0]);
    EXPECT_EQ(10, indices[1]);
    EXPECT_FALSE(module.MapBonesToSkeleton(animator, bones, 4, indices));
    EXPECT_EQ(0xFFFF, indices[2]);
    EXPECT_EQ(9, indices[3]) << "nothing after the first miss";
    EXPECT_EQ(Logged("The input bones do not match the skeleton of the Avatar(Hero)."), 1);
    FakeAnimator::name = nullptr;
    EXPECT_FALSE(module.MapBonesToSkeleton(animator, bones, 4, indices));
    EXPECT_EQ(Logged("the Avatar(NULL)"), 1);
    // Mapping turned off, then no skeleton.
    for (const bool disabled : {true, false})
    {
        FakeAnimator::disabled = disabled;
        FakeAnimator::skeleton = disabled;
        indices[0] = 9;
        EXPECT_FALSE(module.MapBonesToSkeleton(animator, bones, 1, indices));
        EXPECT_EQ(9, indices[0]);
    }
    SetAnimatorQueries(AnimatorQueries());
    AnimationModuleUnregister();
}

// Which events the Animator's playback passes, in each direction.
TEST_F(AnimationUpdateListTest, ClipEventsBetweenTwoPlaybackTimes)
{
    static std::vector<std::string> fired;
    AnimationClip::SetEventDispatcher(
        [](AnimationEvent& event, Object&, const void*, const void*) { fired.push_back(event.functionName); });
    AnimationClip* clip = &MakeClip("Events", false);
    const std::vector<std::pair<float, const char*>> events = {{0.1f, "a"}, {0.2f, "b"}, {0.5f, "c"}, {0.9f, "d"}};
    for (const auto& [time, name] : events)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = name;
        clip->GetEvents().push_back(event);
    }
    struct Case
    {
        bool backwards;
        float from;
        float to;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, 0.2f, 0.5f, {"c"}},
        {false, 0.5f, 0.5f, {}},
        {false, 0.9f, 0.1f, {}},
        {false, 0.8f, 0.15f, {"d", "a"}},
        {true, 0.5f, 0.2f, {"b"}},
        {true, 0.15f, 0.85f, {"a", "d"}},
    };
    GameObject& receiver = MakeGameObject("receiver");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.backwards << " " << c.from << " -> " << c.to);
        fired.clear();
        clip->FireAnimationEvents(receiver, nullptr, nullptr, c.backwards, c.from, c.to);
        EXPECT_EQ(c.expected, fired);
    }
    AnimationClip::SetEventDispatcher(nullptr);
}
