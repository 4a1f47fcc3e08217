// Animation states: the advance in every wrap mode, fades and the automatic
// fade-out, speed, deleted clips and the script wrapper's release.
#include "tests/Runtime/Animation/Legacy/LegacyAnimationTestSupport.h"

#include "Runtime/Core/Lifecycle/DestroyObject.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>

namespace
{
// Follows single animation states through time and checks their time, weight, enabled flag and
// resulting pose. Most tests start a clip with Play or CrossFade and then call UpdateAnimation
// with rising absolute times, not with steps, so a state moves by the difference between two calls
// times its speed. The wrap function is also tested directly. The last tests take away what a
// state depends on or belongs to: its clip, and then the whole component while a script wrapper
// still points at the state.
class AnimationStateTest : public LegacyAnimationTest
{
protected:
    // "Hero" with an Animation of one clip "Walk" spanning [0, 2], moving
    // x from 0 to 2, in the wrap mode given.
    Animation& MakeWalker(int wrapMode)
    {
        m_Hero = &MakeGameObject("Hero");
        m_Walk = &MakeClip("Walk");
        // Inside the clip x equals the time in seconds, so HeroX shows directly at which time the
        // clip was sampled.
        AddPositionX(*m_Walk, "", {{0.0f, 0.0f}, {2.0f, 2.0f}});
        m_Walk->SetWrapMode(wrapMode);
        return AddAnimation(*m_Hero, {m_Walk});
    }
    float HeroX() { return TransformOf(*m_Hero).GetLocalPosition().x; }

    // Both pointers follow the latest MakeWalker call; a test that calls it in a loop reads the
    // newest hero.
    GameObject* m_Hero = nullptr;
    AnimationClip* m_Walk = nullptr;
};

TEST(WrapAnimationTimeTest, WrapsByMode)
{
    // Modes 1 and 8 clamp to the range, 2 repeats it, 4 runs it forth and back, and 0 and 3 return
    // the time unchanged. For mode 2, -0.5 wraps to 2 - 0.5 = 1.5; for mode 4, 3.5 is 1.5 into the
    // way back, giving 2 - 1.5 = 0.5.
    const struct
    {
        int mode;
        float time;
        float expected;
    } cases[] = {
        {1, 2.5f, 2.0f}, {8, -1.0f, 0.0f}, {2, 2.3f, 0.3f}, {2, -0.5f, 1.5f},
        {4, 2.5f, 1.5f}, {4, 3.5f, 0.5f},  {0, 2.5f, 2.5f}, {3, -1.0f, -1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(WrapAnimationTime(0.0f, 2.0f, c.mode, c.time), c.expected, 1e-5f) << c.mode << " " << c.time;
    // A range of zero length has nothing to wrap over.
    EXPECT_EQ(WrapAnimationTime(1.0f, 1.0f, 2, 3.0f), 1.0f);
    EXPECT_EQ(WrapAnimationTime(1.0f, 1.0f, 4, 3.0f), 1.0f);
}

TEST_F(AnimationStateTest, OnceStopsInTheFirstUpdatePastTheEndAndKeepsItsPose)
{
    Animation& animation = MakeWalker(AnimationState::kWrapOnce);
    animation.Play("Walk", Animation::kStopSameLayer);
    AnimationState& state = *animation.GetState("Walk");
    animation.UpdateAnimation(1.0);
    EXPECT_NEAR(HeroX(), 1.0f, 1e-5f);
    animation.UpdateAnimation(1.99);
    EXPECT_TRUE(state.IsEnabled());
    // The state stops and its time returns to 0, but the pose must be the end pose. As the
    // previous update left x at 1.99, reaching 2 needs one more sample at the clip's end before
    // the state is switched off.
    animation.UpdateAnimation(2.1);
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(state.GetTime(), 0.0);
    EXPECT_NEAR(HeroX(), 2.0f, 1e-5f);
    // With no enabled state left, a further update must not write the start pose that the reset
    // time would give.
    animation.UpdateAnimation(2.5);
    EXPECT_NEAR(HeroX(), 2.0f, 1e-5f);
}

TEST_F(AnimationStateTest, OnceWithAFadeFadesOutOverItsLastHalfSecond)
{
    Animation& animation = MakeWalker(AnimationState::kWrapOnce);
    animation.CrossFade("Walk", 0.5f, Animation::kStopSameLayer);
    AnimationState& state = *animation.GetState("Walk");
    // Half of the 0.5 s fade has passed, so the weight is half way to 1.
    animation.UpdateAnimation(0.25);
    EXPECT_NEAR(state.GetWeight(), 0.5f, 1e-5f);
    animation.UpdateAnimation(1.0);
    EXPECT_EQ(state.GetWeight(), 1.0f);
    EXPECT_FALSE(state.IsFading());
    // The clip is 2 s long, so the fade-out starts at 1.5. 1.49 lies just before it and 1.6 just
    // inside.
    animation.UpdateAnimation(1.49);
    EXPECT_EQ(state.GetWeight(), 1.0f);
    animation.UpdateAnimation(1.6);
    EXPECT_TRUE(state.IsFading());
    EXPECT_LT(state.GetWeight(), 1.0f);
    EXPECT_TRUE(state.IsEnabled());
    animation.UpdateAnimation(2.05);
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(state.GetWeight(), 0.0f);
}

TEST_F(AnimationStateTest, LoopPingPongClampForeverAndUnknownModes)
{
    const struct
    {
        int mode;
        double time;
        float wrapped;
    } cases[] = {
        {AnimationState::kWrapLoop, 2.3, 0.3f},        {AnimationState::kWrapPingPong, 2.5, 1.5f},
        {AnimationState::kWrapPingPong, 3.5, 0.5f},    {AnimationState::kWrapClampForever, 5.0, 2.0f},
        {3, 2.5, 2.5f},
    };
    for (const auto& c : cases)
    {
        Animation& animation = MakeWalker(c.mode);
        animation.Play("Walk", Animation::kStopSameLayer);
        AnimationState& state = *animation.GetState("Walk");
        // Each case counts its messages from zero, so the two expected below come from its own two
        // updates.
        m_Log.Clear();
        animation.UpdateAnimation(1.0);
        animation.UpdateAnimation(c.time);
        EXPECT_NEAR(state.GetWrappedTime(), c.wrapped, 1e-5f) << c.mode << " at " << c.time;
        // The state's own time runs on unwrapped; the folded value is available from
        // GetWrappedTime alone.
        EXPECT_NEAR(state.GetTime(), c.time, 1e-5) << c.mode;
        EXPECT_TRUE(state.IsEnabled()) << c.mode;
        if (c.mode == 3)
            EXPECT_EQ(Logged("Unknown wrapMode"), 2);
        else
            EXPECT_NEAR(HeroX(), c.wrapped, 1e-4f) << c.mode;
    }
}

TEST_F(AnimationStateTest, ZeroLengthClipsWrapToTheirStartWithoutNaN)
{
    for (int mode : {AnimationState::kWrapLoop, AnimationState::kWrapPingPong})
    {
        GameObject& hero = MakeGameObject("Still");
        AnimationClip& clip = MakeClip("Pose");
        // The single key makes the clip start and end at 1, so wrapping over its length would
        // divide by zero. The updates fall on either side of that key, and both must give 1.
        AddPositionX(clip, "", {{1.0f, 4.0f}});
        clip.SetWrapMode(mode);
        Animation& animation = AddAnimation(hero, {&clip});
        animation.Play("Pose", Animation::kStopSameLayer);
        animation.UpdateAnimation(0.5);
        animation.UpdateAnimation(2.5);
        AnimationState& state = *animation.GetState("Pose");
        EXPECT_EQ(state.GetWrappedTime(), 1.0f) << mode;
        EXPECT_EQ(TransformOf(hero).GetLocalPosition().x, 4.0f) << mode;
    }
}

TEST_F(AnimationStateTest, SpeedZeroKeepsTheTimeWhileTheFadeRunsAndNegativeSpeedEndsAtTheStart)
{
    Animation& animation = MakeWalker(AnimationState::kWrapOnce);
    animation.CrossFade("Walk", 0.4f, Animation::kStopSameLayer);
    AnimationState& state = *animation.GetState("Walk");
    state.SetSpeed(0.0f);
    // Half of the 0.4 s fade is over although the state's time stands still: fades run on the
    // update time, not on the state's speed.
    animation.UpdateAnimation(0.2);
    EXPECT_EQ(state.GetTime(), 0.0);
    EXPECT_NEAR(state.GetWeight(), 0.5f, 1e-5f);

    state.SetSpeed(-1.0f);
    state.SetTime(1.0);
    // 0.5 s after the last update at speed -1, the time goes from 1.0 to 0.5. The next update
    // takes off another 0.7, which passes the start and ends the state.
    animation.UpdateAnimation(0.7);
    EXPECT_NEAR(state.GetTime(), 0.5, 1e-5);
    EXPECT_TRUE(state.IsEnabled());
    animation.UpdateAnimation(1.4);
    EXPECT_FALSE(state.IsEnabled());
}

TEST_F(AnimationStateTest, DeletingAPlayingClipLeavesTheStateWithoutItAndRebinds)
{
    GameObject& hero = MakeGameObject("Hero");
    MakeGameObject("Arm", &TransformOf(hero));
    AnimationClip& walk = MakeClip("Walk");
    AddPositionX(walk, "Arm", {{0.0f, 1.0f}});
    AnimationClip& run = MakeClip("Run");
    AddPositionX(run, "", {{0.0f, 5.0f}});
    // Clips with one key at 0 have no length. Looping keeps their states enabled, where a clip
    // played once would stop as soon as the time passed 0.
    run.SetWrapMode(AnimationState::kWrapLoop);
    walk.SetWrapMode(AnimationState::kWrapLoop);
    Animation& animation = AddAnimation(hero, {&walk, &run});
    animation.Play("Walk", Animation::kStopAllLayers);
    animation.UpdateAnimation(0.5);
    // Both clips contribute a curve, although Walk alone is playing.
    EXPECT_EQ(animation.GetBoundCurves().size(), 2u);
    AnimationState& state = *animation.GetState("Walk");

    // The state outlives its clip, so its clip pointer must be cleared here, or the next update
    // would follow a dangling one.
    DestroyObjectChecked(&walk);
    EXPECT_EQ(state.GetClip(), nullptr);
    animation.UpdateAnimation(1.0);
    EXPECT_TRUE(state.IsEnabled()) << "advanced without a clip";
    // A fade of length 0 hands over to Run at once, so x is exactly 5 after the next update.
    animation.CrossFade("Run", 0.0f, Animation::kStopAllLayers);
    animation.UpdateAnimation(1.5);
    // Rebuilt from the clip that is left: one curve, on the GameObject itself.
    ASSERT_EQ(animation.GetBoundCurves().size(), 1u);
    EXPECT_EQ(animation.GetBoundCurves()[0].targetObject, &TransformOf(hero));
    EXPECT_EQ(animation.GetDirtyFlags() & Animation::kRebuildBindings, 0u);
    EXPECT_EQ(TransformOf(hero).GetLocalPosition().x, 5.0f);
}

// Needs no script runtime: it hands out handle numbers, notes which are freed and which wrappers
// are cleared, and finds no class or method.
class RecordingObjectBridge : public IScriptingObjectBridge
{
public:
    std::uint32_t NewStrongGCHandle(ScriptingObjectPtr) override { return ++handles; }
    void FreeGCHandle(std::uint32_t handle) override { freed.push_back(handle); }
    void ClearNativeObjectPointer(ScriptingObjectPtr wrapper) override { cleared.push_back(wrapper); }
    ScriptingClassPtr LookupScriptingClass(const char*, const char*, const char*) override { return nullptr; }
    ScriptingMethodPtr LookupScriptingMethod(ScriptingClassPtr, const char*, int) override { return nullptr; }
    void InvokeStaticMethod(ScriptingMethodPtr) override {}

    // Counted up before use, so the first handle given out is 41, the number the test expects to
    // be freed.
    std::uint32_t handles = 40;
    std::vector<std::uint32_t> freed;
    std::vector<ScriptingObjectPtr> cleared;
};

// A state's wrapper is the 16-byte object header and the state's address:
// destroying the state nulls that address and touches nothing else (an
// engine object's wrapper fields would lie past its end).
TEST_F(AnimationStateTest, DestroyingAStateCutsItsScriptWrapper)
{
    RecordingObjectBridge bridge;
    // Installed before the wrapper is set, so that the handle for it comes from this bridge.
    SetScriptingObjectBridge(&bridge);
    Animation& animation = MakeWalker(AnimationState::kWrapOnce);
    AnimationState* state = animation.GetState("Walk");
    struct alignas(8) StateWrapperBytes
    {
        unsigned char header[16];
        AnimationState* record;
        unsigned char after[16];
    } bytes;
    // The pattern makes a stray write visible on either side of the address. It is laid down
    // first, as it would otherwise overwrite the state's address.
    std::memset(&bytes, 0xAB, sizeof(bytes));
    bytes.record = state;
    auto* wrapper = reinterpret_cast<ScriptingObjectPtr>(&bytes);
    state->SetManagedWrapper(wrapper);
    // Destroying the component destroys its states too, and that is what releases the wrapper.
    DestroyObjectChecked(&animation);
    EXPECT_EQ(nullptr, bytes.record);
    for (unsigned char byte : bytes.header)
        EXPECT_EQ(0xAB, byte);
    for (unsigned char byte : bytes.after)
        EXPECT_EQ(0xAB, byte) << "nothing written past the wrapper";
    EXPECT_TRUE(bridge.cleared.empty()) << "not cut as an engine object's wrapper";
    EXPECT_EQ(bridge.freed, std::vector<std::uint32_t>{41});
    // The bridge lives on this test's stack and must be removed before it goes out of scope. The
    // checks above are EXPECT, not ASSERT, so a failure still reaches this line.
    SetScriptingObjectBridge(nullptr);
}
} // namespace
