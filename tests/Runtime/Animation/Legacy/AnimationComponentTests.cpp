// The Animation component: state creation, the legacy check, culling by
// renderer visibility, deactivation, playback and the play queue, and its
// stored form against hand-written records.
#include "tests/Runtime/Animation/Legacy/LegacyAnimationTestSupport.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/Lifecycle/BatchDelete.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

namespace
{
// Adds clips of a known length to the shared legacy fixture. Tests that depend on when a clip ends
// use these; tests about states alone use the plain clips.
class AnimationComponentTest : public LegacyAnimationTest
{
protected:
    // A clip spanning [0, length] in the wrap mode, animating x of "Hero".
    AnimationClip& MakeTimedClip(const char* name, float length, int wrapMode)
    {
        AnimationClip& clip = MakeClip(name);
        // Two keys, at 0 and at the given length, make the clip last exactly that long. The empty
        // path binds the curve to the object that carries the component.
        AddPositionX(clip, "", {{0.0f, 0.0f}, {length, length}});
        clip.SetWrapMode(wrapMode);
        return clip;
    }
};

TEST_F(AnimationComponentTest, StatesAreCreatedOnFirstRequestForLegacyClipsOnly)
{
    GameObject& hero = MakeGameObject("Hero");
    AnimationClip& walk = MakeClip("Walk");
    AnimationClip& run = MakeClip("Run");
    // Run gets a wrap mode of its own and Walk does not. The states below show the rule: the
    // component's mode applies where the clip leaves it open, so Walk becomes ping-pong and Run
    // stays a loop.
    run.SetWrapMode(AnimationState::kWrapLoop);
    Animation& animation = AddAnimation(hero, {&walk, &run});
    animation.SetWrapMode(AnimationState::kWrapPingPong);
    EXPECT_TRUE(animation.GetStatesInternal().empty());
    EXPECT_FALSE(animation.GetIsPlaying());
    EXPECT_TRUE(animation.GetStatesInternal().empty()) << "GetIsPlaying creates nothing";
    // Asking for the count is what creates the states. The two checks on the internal list above
    // have to come before it.
    ASSERT_EQ(animation.GetStateCount(), 2);
    EXPECT_EQ(animation.GetStateAtIndex(0)->GetName(), "Walk");
    EXPECT_EQ(animation.GetStateAtIndex(0)->GetWrapMode(), AnimationState::kWrapPingPong);
    EXPECT_EQ(animation.GetStateAtIndex(1)->GetName(), "Run");
    EXPECT_EQ(animation.GetStateAtIndex(1)->GetWrapMode(), AnimationState::kWrapLoop);
    EXPECT_EQ(animation.GetStateByClip(&run), animation.GetStateAtIndex(1));
    EXPECT_EQ(animation.GetState("Sneak"), nullptr);

    GameObject& other = MakeGameObject("Villain");
    AnimationClip& generic = MakeClip("Lurk", false);
    Animation& mixed = AddAnimation(other, {&generic, &walk});
    // Drops earlier messages, so that the single warning expected below must come from creating
    // these states.
    m_Log.Clear();
    // The clip that is not legacy is left out and does not leave a gap: Walk is second in the list
    // of clips but has state index 0. Walk also has a state in the first component, so one clip
    // can serve several components.
    ASSERT_EQ(mixed.GetStateCount(), 1);
    EXPECT_EQ(mixed.GetStateAtIndex(0)->GetName(), "Walk");
    EXPECT_EQ(Logged("The AnimationClip 'Lurk' used by the Animation component 'Villain' must be marked as Legacy."), 1);
}

// The race this guards: destroyed hierarchies are freed on the
// "BatchDeleteObjects" thread; a component that destroyed its states there
// unlinked them from their clips' lists (and took its events off renderers)
// while the main thread went on and destroyed the clips, walking the same
// lists. ThreadSanitizer names it.
TEST_F(AnimationComponentTest, ComponentsFreedOnTheDeleteThreadLeaveTheirClipsToTheMainThread)
{
    ASSERT_TRUE(StartBatchDeleteThread());
    GameObject& keeper = MakeGameObject("Keeper");
    AnimationClip& idle = MakeClip("Idle");
    Animation& kept = AddAnimation(keeper, {&idle});
    for (int round = 0; round < 10; ++round)
    {
        AnimationClip& walk = MakeClip("Walk");
        GameObject& hero = MakeGameObject("Hero");
        // States are created on demand, so they are built explicitly here. Without them there
        // would be nothing to unlink and the test would prove nothing. Idle is shared with the
        // keeper, so its list changes in every round while another component's state stays in it.
        AddAnimation(hero, {&walk, &idle}).BuildAnimationStates();
        // The GameObject goes first and the clip right after it, which puts the clip's destruction
        // on this thread as close as possible to the freeing of the hierarchy on the other.
        DestroyObjectChecked(&hero);
        DestroyObjectNow(&walk);
    }
    // The thread is stopped before the result is inspected, so the checks do not run alongside it.
    StopBatchDeleteThread();
    ASSERT_EQ(kept.GetStateCount(), 1);
    EXPECT_EQ(kept.GetStateAtIndex(0)->GetName(), "Idle");
}

TEST_F(AnimationComponentTest, CullingFollowsTheVisibilityOfTheRenderersBelow)
{
    GameObject& hero = MakeGameObject("Hero");
    GameObject& body = MakeGameObject("Body", &TransformOf(hero));
    GameObject& hat = MakeGameObject("Hat", &TransformOf(body));
    // The hat sits two levels below the component. The list is expected to cover the whole
    // hierarchy, with parents before children.
    TestMeshRenderer& bodyRenderer = AddComponent<TestMeshRenderer>(body);
    TestMeshRenderer& hatRenderer = AddComponent<TestMeshRenderer>(hat);
    AnimationClip& walk = MakeClip("Walk");
    Animation& animation = AddAnimation(hero, {&walk});
    // The setter turns 3 into the renderer-based type. The reader does the same for stored data,
    // as the stored form test checks.
    animation.SetCullingType(3);
    EXPECT_EQ(animation.GetCullingType(), Animation::kCullingBasedOnRenderers);
    animation.BuildAnimationStates();
    ASSERT_EQ(animation.GetCullingRenderers(), (std::vector<Renderer*>{&bodyRenderer, &hatRenderer}));
    EXPECT_FALSE(animation.IsVisible());

    hatRenderer.BecameVisible();
    EXPECT_TRUE(animation.IsVisible());
    // The body comes into view before the hat leaves it. One visible renderer is enough, so the
    // component stays visible throughout.
    bodyRenderer.BecameVisible();
    hatRenderer.BecameInvisible();
    EXPECT_TRUE(animation.IsVisible()) << "the body is still seen";
    // The body is still visible when it is destroyed. Both its entry in the list and its share in
    // the visibility have to go, or the component would count as visible for good.
    DestroyObjectChecked(&bodyRenderer);
    EXPECT_EQ(animation.GetCullingRenderers(), std::vector<Renderer*>{&hatRenderer});
    EXPECT_FALSE(animation.IsVisible());

    // Destroying the component leaves the renderer without its listener.
    DestroyObjectChecked(&animation);
    // Passes if nothing happens. A listener left on the renderer would call into the destroyed
    // component here.
    hatRenderer.BecameVisible();
}

TEST_F(AnimationComponentTest, DeactivationStopsStatesAndEmptiesTheQueue)
{
    GameObject& hero = MakeGameObject("Hero");
    AnimationClip& walk = MakeTimedClip("Walk", 2.0f, AnimationState::kWrapOnce);
    Animation& animation = AddAnimation(hero, {&walk});
    animation.Play("Walk", Animation::kStopSameLayer);
    // Walk is already playing, so this second request has to wait in the queue.
    animation.Play("Walk", Animation::kPlayQueuedInstead);
    // At 0.5 the clip of 2 seconds is still running, so the queue must not have moved yet. That
    // gives the deactivation below both a playing state and a waiting one to clear.
    animation.UpdateAnimation(0.5);
    EXPECT_EQ(animation.GetQueueSize(), 1u);
    hero.SetActive(false);
    EXPECT_FALSE(animation.GetIsPlaying());
    EXPECT_EQ(animation.GetQueueSize(), 0u);
    EXPECT_TRUE(animation.GetBoundCurves().empty());
}

TEST_F(AnimationComponentTest, PlayAndCrossFadeStopOrFadeTheOtherStatesOfTheirLayer)
{
    GameObject& hero = MakeGameObject("Hero");
    AnimationClip& walk = MakeTimedClip("Walk", 2.0f, AnimationState::kWrapLoop);
    AnimationClip& run = MakeTimedClip("Run", 2.0f, AnimationState::kWrapLoop);
    AnimationClip& wave = MakeTimedClip("Wave", 2.0f, AnimationState::kWrapLoop);
    Animation& animation = AddAnimation(hero, {&walk, &run, &wave});
    AnimationState& walkState = *animation.GetState("Walk");
    AnimationState& runState = *animation.GetState("Run");
    AnimationState& waveState = *animation.GetState("Wave");
    // Walk and Run stay on their default layer, so stopping the same layer must leave Wave alone
    // until the call with kStopAllLayers.
    waveState.SetLayer(1);

    // Without a time manager every state's time base is 0: the steps below
    // give absolute times from there.
    EXPECT_TRUE(animation.Play("Wave", Animation::kStopSameLayer));
    EXPECT_TRUE(animation.Play("Walk", Animation::kStopSameLayer));
    animation.UpdateAnimation(0.0);
    EXPECT_TRUE(waveState.IsEnabled()) << "another layer plays on";
    // Stopping is more than disabling: Walk is also rewound to 0 and loses its weight, while Run
    // starts at full weight at once, without a fade.
    EXPECT_TRUE(animation.Play("Run", Animation::kStopSameLayer));
    EXPECT_FALSE(walkState.IsEnabled());
    EXPECT_EQ(walkState.GetTime(), 0.0);
    EXPECT_EQ(walkState.GetWeight(), 0.0f);
    EXPECT_EQ(runState.GetWeight(), 1.0f);

    animation.CrossFade("Walk", 0.3f, Animation::kStopSameLayer);
    // The fade of 0.3 seconds starts at 0, so 0.15 is its middle and both weights are near 0.5. At
    // 0.35 it is over: Walk has exactly 1 and Run is switched off, not just left at weight 0.
    animation.UpdateAnimation(0.15);
    EXPECT_NEAR(walkState.GetWeight(), 0.5f, 1e-4f);
    EXPECT_NEAR(runState.GetWeight(), 0.5f, 1e-4f);
    animation.UpdateAnimation(0.35);
    EXPECT_EQ(walkState.GetWeight(), 1.0f);
    EXPECT_FALSE(runState.IsEnabled());
    EXPECT_TRUE(waveState.IsEnabled());

    animation.Play("Run", Animation::kStopAllLayers);
    EXPECT_FALSE(waveState.IsEnabled());
    EXPECT_FALSE(walkState.IsEnabled());

    m_Log.Clear();
    // Play returns true even for a name it does not know, so the message is the sign of the
    // failure. Run keeps playing, which shows that nothing was stopped for the missing state.
    EXPECT_TRUE(animation.Play("Sneak", Animation::kStopSameLayer));
    EXPECT_EQ(Logged("The animation state Sneak could not be played because it couldn't be found!\nPlease attach an "
                     "animation clip with the name 'Sneak' or call this function only for existing animations."),
              1);
    EXPECT_TRUE(runState.IsEnabled());
}

TEST_F(AnimationComponentTest, QueuedPlaysStartWhenTheOthersEnd)
{
    GameObject& hero = MakeGameObject("Hero");
    AnimationClip& walk = MakeTimedClip("Walk", 2.0f, AnimationState::kWrapOnce);
    AnimationClip& jump = MakeTimedClip("Jump", 1.0f, AnimationState::kWrapOnce);
    Animation& animation = AddAnimation(hero, {&walk, &jump});
    animation.Play("Walk", Animation::kStopSameLayer);
    animation.Play("Jump", Animation::kPlayQueuedInstead);
    // Two states for the clips and one clone for the queued play. The clone lets a clip wait or
    // play without touching the clip's own state.
    ASSERT_EQ(animation.GetStatesInternal().size(), 3u);
    // The reference is good just as long as the clone exists. It is not used after the updates
    // below, which end up destroying it.
    const AnimationState& clone = *animation.GetStatesInternal().back();
    EXPECT_EQ(clone.GetName(), "Jump - Queued Clone");
    EXPECT_EQ(clone.GetParentName(), "Jump");
    EXPECT_FALSE(animation.IsPlaying("Jump"));

    animation.UpdateAnimation(1.0);
    EXPECT_FALSE(animation.IsPlaying("Jump"));
    // Walk ends at 2.0, and this one update both stops it and starts the clone. IsPlaying finds
    // the clone under "Jump" through its parent name, since its own name has the suffix.
    animation.UpdateAnimation(2.1);
    EXPECT_FALSE(animation.IsPlaying("Walk"));
    EXPECT_TRUE(animation.IsPlaying("Jump"));
    EXPECT_EQ(animation.GetQueueSize(), 0u);
    // The clone plays its second, stops, and is gone by the next update.
    animation.UpdateAnimation(2.6);
    // The clone started at the update for 2.1 and lasts 1 second. At 2.6 it is still running, at
    // 3.2 it is past its end, and the extra update at 3.3 leaves time for the removal.
    animation.UpdateAnimation(3.2);
    animation.UpdateAnimation(3.3);
    EXPECT_FALSE(animation.IsPlaying("Jump"));
    EXPECT_EQ(animation.GetStatesInternal().size(), 2u);
}

TEST_F(AnimationComponentTest, ThreeQueuedPlaysRunInTurnAndNothingStartsBehindALoop)
{
    GameObject& hero = MakeGameObject("Hero");
    AnimationClip& jump = MakeTimedClip("Jump", 1.0f, AnimationState::kWrapOnce);
    AnimationClip& idle = MakeTimedClip("Idle", 1.0f, AnimationState::kWrapLoop);
    Animation& animation = AddAnimation(hero, {&jump, &idle});
    for (int i = 0; i < 3; ++i)
        animation.Play("Jump", Animation::kPlayQueuedInstead);
    EXPECT_EQ(animation.GetQueueSize(), 3u);
    std::vector<std::size_t> queueSizes;
    // Starts just after 0 and steps by 0.1 up to about 3.95. Three clips of one second need a
    // little over 3 seconds, because each start waits for an update, so the range leaves room to
    // finish.
    for (double time = 0.05; time < 4.0; time += 0.1)
    {
        animation.UpdateAnimation(time);
        int playing = 0;
        for (const auto& state : animation.GetStatesInternal())
            playing += state->IsEnabled() ? 1 : 0;
        EXPECT_LE(playing, 1) << "one clone at a time, at " << time;
        queueSizes.push_back(animation.GetQueueSize());
    }
    // Nothing was playing, so the first update starts the first clone at once and two remain.
    EXPECT_EQ(queueSizes.front(), 2u);
    EXPECT_EQ(queueSizes.back(), 0u);
    EXPECT_EQ(animation.GetStatesInternal().size(), 2u) << "every clone destroyed after it played";

    animation.Play("Idle", Animation::kStopSameLayer);
    animation.Play("Jump", Animation::kPlayQueuedInstead);
    for (double time = 4.0; time < 10.0; time += 0.5)
        animation.UpdateAnimation(time);
    // Updates run from 4.0 to 9.5, several times the length of Idle. A looping state never ends,
    // so the queued Jump is still waiting and is not dropped either.
    EXPECT_EQ(animation.GetQueueSize(), 1u);
    EXPECT_FALSE(animation.IsPlaying("Jump"));
}

TEST_F(AnimationComponentTest, DefaultClipPlaysOnLoadAndIsQuietWhenAbsent)
{
    GameObject& hero = MakeGameObject("Hero");
    AnimationClip& walk = MakeTimedClip("Walk", 2.0f, AnimationState::kWrapLoop);
    AnimationClip& stray = MakeTimedClip("Stray", 2.0f, AnimationState::kWrapLoop);
    Animation& animation = AddAnimation(hero, {&walk});
    m_Log.Clear();
    // Without a default clip the call fails silently. With a default clip that is not in the list
    // it fails too, but logs a message, as the next step shows.
    EXPECT_FALSE(animation.PlayDefaultAnimation(Animation::kStopAllLayers));
    EXPECT_EQ(m_Log.Messages().size(), 0u);

    animation.SetClip(&stray);
    EXPECT_FALSE(animation.PlayDefaultAnimation(Animation::kStopAllLayers));
    EXPECT_EQ(Logged("Default clip could not be found in attached animations list."), 1);

    // Walk is in the list, so the default clip can be found from here on. Whether it plays on load
    // then depends on the mode passed to OnAfterLoad.
    animation.SetClip(&walk);
    animation.OnAfterLoad(kAfterLoadDefault);
    EXPECT_FALSE(animation.IsPlaying("Walk")) << "a plain load does not play";
    animation.OnAfterLoad(kAfterLoadActivated);
    EXPECT_TRUE(animation.IsPlaying("Walk"));
}

// Stored records: a component of no GameObject, enabled, default clip 60,
// clips 60 and 62, wrap mode 2, play automatically, animate physics, culling
// type 1.
const char* const kAnimationLittle = R"(
00 00 00 00  00 00 00 00 00 00 00 00   # m_GameObject
01 00 00 00                            # m_Enabled, aligned
3C 00 00 00  00 00 00 00 00 00 00 00   # m_Animation: instance 60
02 00 00 00                            # m_Animations: 2
3C 00 00 00  00 00 00 00 00 00 00 00
3E 00 00 00  00 00 00 00 00 00 00 00
02 00 00 00                            # m_WrapMode
01 01 00 00                            # m_PlayAutomatically, m_AnimatePhysics, aligned
01 00 00 00                            # m_CullingType
)";
// The same 68 bytes with the multi-byte numbers reversed: 60 becomes 00 00 00 3C. The lines for
// the enabled flag and for the two bools look the same in both forms because they are single bytes
// followed by padding.
const char* const kAnimationBig = R"(
00 00 00 00  00 00 00 00 00 00 00 00
01 00 00 00
00 00 00 3C  00 00 00 00 00 00 00 00
00 00 00 02
00 00 00 3C  00 00 00 00 00 00 00 00
00 00 00 3E  00 00 00 00 00 00 00 00
00 00 00 02
01 01 00 00
00 00 00 01
)";

// Version 2: "m_AnimateOnlyIfVisible" and "m_PlayFixedFrameRate", no culling
// type. No clips, wrap mode 4, not playing automatically.
struct AnimationVersion2
{
    // Serves to generate the type tree that goes with the version 2 bytes. The values of the
    // members do not matter, but their types, names and order in Transfer do.
    PPtr<Orvix::GameObject> gameObject;
    std::uint8_t enabled = 1;
    PPtr<AnimationClip> clip;
    dynamic_array<PPtr<AnimationClip>> clips{kMemTempAlloc};
    std::int32_t wrapMode = 0;
    bool playAutomatically = false;
    bool animateOnlyIfVisible = false;
    bool playFixedFrameRate = false;

    // Gives the root of the tree the type name of the real component.
    static const char* GetTypeString() { return "Animation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Ends up in the root node of the tree, from which the converting reader can learn that
        // the data is older than the current version 3.
        transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(clip, "m_Animation");
        transfer.Transfer(clips, "m_Animations");
        transfer.Transfer(wrapMode, "m_WrapMode");
        transfer.Transfer(playAutomatically, "m_PlayAutomatically");
        transfer.Transfer(animateOnlyIfVisible, "m_AnimateOnlyIfVisible");
        transfer.Transfer(playFixedFrameRate, "m_PlayFixedFrameRate");
        // Three bools take 3 bytes, and this adds the fourth that closes the record in the bytes
        // below.
        transfer.Align();
    }
};
// These 40 bytes must follow the order in AnimationVersion2::Transfer. The last line turns playing
// automatically off and the other two bools on, so each of them has a visible effect after
// conversion.
const char* const kAnimationVersion2 = R"(
00 00 00 00  00 00 00 00 00 00 00 00   # m_GameObject
01 00 00 00                            # m_Enabled, aligned
00 00 00 00  00 00 00 00 00 00 00 00   # m_Animation: none
00 00 00 00                            # m_Animations: none
04 00 00 00                            # m_WrapMode
00 01 01 00                            # m_PlayAutomatically, m_AnimateOnlyIfVisible, m_PlayFixedFrameRate
)";

// Records every reference with its flags and moves clip 62 to 64.
class RecordingClipFunctor : public GenerateIDFunctor
{
public:
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        // Notes the ID as it was offered, before the replacement, so the test can compare it with
        // the stored record.
        seen.emplace_back(instanceID, metaFlags);
        return instanceID == 62 ? 64 : instanceID;
    }
    std::vector<std::pair<std::int32_t, TransferMetaFlags>> seen;
};

// Supplies components without a GameObject, as the records describe them, and the two clips those
// records refer to. The instance IDs of the components differ from those of the clips.
class AnimationStoredFormTest : public AnimationComponentTest
{
protected:
    Animation& NewAnimation(InstanceID id)
    {
        auto* animation = static_cast<Animation*>(
            Object::CreateByClassID(Animation::kClassID, id, kMemBaseObject, kCreateObjectDefault));
        return *animation;
    }
    void ExpectStored(const Animation& animation)
    {
        EXPECT_TRUE(animation.GetEnabled());
        // Compares the object and not the ID, so the stored reference has to resolve to the live
        // clip made in SetUp.
        EXPECT_EQ(animation.GetClip(), m_Clips[0]);
        ASSERT_EQ(animation.GetClips().size(), 2u);
        EXPECT_EQ(animation.GetClips()[0].GetInstanceID(), 60);
        EXPECT_EQ(animation.GetClips()[1].GetInstanceID(), 62);
        EXPECT_EQ(animation.GetWrapMode(), 2);
        EXPECT_TRUE(animation.GetPlayAutomatically());
        EXPECT_TRUE(animation.GetAnimatePhysics());
        EXPECT_EQ(animation.GetCullingType(), 1);
    }
    void SetUp() override
    {
        AnimationComponentTest::SetUp();
        // 60 and 62 are the 3C and 3E in the records. The clips have to exist under these IDs
        // before a component is read.
        for (InstanceID id : {60, 62})
            m_Clips.push_back(static_cast<AnimationClip*>(
                Object::CreateByClassID(AnimationClip::kClassID, id, kMemBaseObject, kCreateObjectDefault)));
    }
    std::vector<AnimationClip*> m_Clips;
};

TEST_F(AnimationStoredFormTest, RecordsReadWriteAndRoundTripInEveryKind)
{
    const std::vector<std::uint8_t> little = ParseHexFixture(kAnimationLittle);
    const std::vector<std::uint8_t> big = ParseHexFixture(kAnimationBig);
    Animation& animation = NewAnimation(40);
    // The defaults before reading. The culling type starts at 0 while the record holds 1, so the
    // later check cannot pass on an untouched component.
    EXPECT_TRUE(animation.GetPlayAutomatically());
    EXPECT_EQ(animation.GetCullingType(), 0);
    // The return value is the number of bytes consumed. Comparing it with the size of the record
    // catches a field that is missing or read twice.
    ASSERT_EQ(ReadObject<BinaryReader>(animation, little), little.size());
    ExpectStored(animation);
    EXPECT_EQ(WriteObject(animation), little);

    Animation& swapped = NewAnimation(42);
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big), big.size());
    ExpectStored(swapped);

    TypeTree tree;
    GenerateTypeTree(animation, tree, kTransferNoFlags);
    // Marks rows whose flags are not checked. With all bits set it cannot be mistaken for one of
    // the flag values expected in the table.
    constexpr std::uint32_t kAnyFlags = ~0u;
    const struct
    {
        const char* path;
        const char* type;
        std::uint32_t flags;
        // Size in bytes, or -1 for the vector, whose size depends on its contents.
        std::int32_t size;
    } fields[] = {
        {"m_Animation", "PPtr<AnimationClip>", 0x800, 12},
        {"m_Animation.m_PathID", "SInt64", kAnyFlags, 8},
        {"m_Animations", "vector", 0x800, -1},
        {"m_Animations.Array.data", "PPtr<AnimationClip>", kAnyFlags, 12},
        {"m_WrapMode", "int", 0, 4},
        {"m_PlayAutomatically", "bool", 0x800, 1},
        {"m_AnimatePhysics", "bool", kMetaFlagAlignBytes, 1},
        {"m_CullingType", "int", 0, 4},
    };
    for (const auto& field : fields)
    {
        const TypeTreeCursor node = tree.Root().FindChildByPath(field.path);
        ASSERT_TRUE(node) << field.path;
        EXPECT_STREQ(node.Type(), field.type) << field.path;
        if (field.flags != kAnyFlags)
        {
            // The masked bit tells about the children of a node and not about the field itself, so
            // it is taken out before comparing. The alignment of m_AnimatePhysics itself remains
            // and matches the padding after the two bools.
            EXPECT_EQ(node.GetNode().m_MetaFlag & ~kMetaFlagAnyChildAlignsBytes, field.flags) << field.path;
        }
        EXPECT_EQ(node.GetNode().m_ByteSize, field.size) << field.path;
    }
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);

    Animation& converted = NewAnimation(44);
    const dynamic_array<std::uint8_t> bytes = ToByteArray(little);
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(kTransferNoFlags, kMemBaseObject);
    // Reads the current bytes with the current tree, so this checks the converting route itself
    // before the test for version 2 gives it a different layout.
    reader.BeginReading(cache, tree.Root(), 0, bytes.size());
    TransferObjectConverting(converted, reader);
    reader.EndReading();
    ExpectStored(converted);

    // The reference pass offers the default clip and each listed clip, marked
    // as the fields are, and takes the answers.
    RecordingClipFunctor functor;
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    converted.Transfer(remapper);
    // The four references are the GameObject, the default clip 60 and the listed clips 60 and 62,
    // in stored order. The checks therefore start at index 1.
    ASSERT_EQ(functor.seen.size(), 4u);
    EXPECT_EQ(functor.seen[1], std::make_pair(std::int32_t{60}, TransferMetaFlags{0x800}));
    EXPECT_EQ(functor.seen[2].first, 60);
    EXPECT_EQ(functor.seen[3].first, 62);
    // Tests one bit and not the whole value, because a list element may carry further flags.
    EXPECT_EQ(functor.seen[3].second & 0x800u, 0x800u);
    // No clip 64 exists. The check is about the ID written back into the list, and nothing here
    // loads the clip.
    EXPECT_EQ(converted.GetClips()[1].GetInstanceID(), 64);

    // Culling type 3, as older data may hold it, reads as 1 in every reader.
    std::vector<std::uint8_t> three = little;
    // The culling type is the last 4 bytes. In little-endian order its low byte comes first, at
    // index 64 of 68; in the big-endian record below it is the very last byte.
    three[three.size() - 4] = 3;
    Animation& culled = NewAnimation(46);
    ASSERT_EQ(ReadObject<BinaryReader>(culled, three), three.size());
    EXPECT_EQ(culled.GetCullingType(), 1);
    std::vector<std::uint8_t> threeBig = big;
    threeBig.back() = 3;
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(culled, threeBig), threeBig.size());
    EXPECT_EQ(culled.GetCullingType(), 1);
}

TEST_F(AnimationStoredFormTest, VersionTwoTurnsVisibilityIntoCullingAndRenamesFixedFrameRate)
{
    AnimationVersion2 stored;
    // The tree describes the old layout and is handed to the reader together with the old bytes.
    // Fields are matched by name, so those that kept their names arrive directly and the others
    // need the conversion for version 2.
    const TypeTree storedTree = GenerateTree(stored);
    EXPECT_EQ(storedTree.Root().GetNode().m_Version, 2);
    const std::vector<std::uint8_t> bytes = ParseHexFixture(kAnimationVersion2);

    Animation& animation = NewAnimation(48);
    const dynamic_array<std::uint8_t> array = ToByteArray(bytes);
    MemoryCacheReader cache(array);
    ConvertingReader reader(kTransferNoFlags, kMemBaseObject);
    reader.BeginReading(cache, storedTree.Root(), 0, array.size());
    TransferObjectConverting(animation, reader);
    reader.EndReading();
    EXPECT_EQ(animation.GetWrapMode(), 4);
    // A new component plays automatically, so false shows that the stored 0 was read.
    EXPECT_FALSE(animation.GetPlayAutomatically());
    // Comes from m_AnimateOnlyIfVisible, which is 1 in the bytes; without the conversion the
    // default of 0 would remain. The flag checked next comes from m_PlayFixedFrameRate in the same
    // way.
    EXPECT_EQ(animation.GetCullingType(), 1);
    EXPECT_TRUE(animation.GetAnimatePhysics());
    EXPECT_TRUE(animation.GetClips().empty());
}
} // namespace
