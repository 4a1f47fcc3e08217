// The director manager: binding, structure checks, time advances, retiring
// states, script playables and the clear after a scene load.
#include "DirectorScriptClasses.h"
#include "DirectorTestSupport.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <atomic>
#include <thread>

using DirectorManagerTest = DirectorTest;

namespace
{
// Mirrors the manager's structure hash for one node's inputs: each address is multiplied by an odd
// constant, rotated left by its one-based position and XORed in. The rotation makes order count,
// so {a, b} and {b, a} differ. Positions restart for each list, so a graph's hash is the XOR of
// one call per node that has inputs.
std::uint64_t HashOfInputs(std::initializer_list<const Playable*> inputs)
{
    std::uint64_t hash = 0;
    unsigned i = 0;
    for (const Playable* input : inputs)
    {
        const std::uint64_t bits = reinterpret_cast<std::uintptr_t>(input) * 0x106689D45497FDB5ull;
        // Counting up before the rotation keeps the shift at 1 or more; with 0 the right shift
        // would be by 64, which is undefined for a 64-bit value.
        ++i;
        hash ^= (bits << i) | (bits >> (64u - i));
    }
    return hash;
}
} // namespace

TEST_F(DirectorManagerTest, TheManagerFillsTheNinePlayerLoopSlots)
{
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    for (PlayerLoopHookSlot slot :
         {kPlayablesFramePrepareHook, kPlayablesFixedPrepareHook, kPlayablesStage0Hook,
          kPlayablesStage1Hook, kPlayablesStage2Hook, kPlayablesStage3Hook, kPlayablesStage4Hook,
          kPlayablesStage5Hook, kPlayablesStage6Hook})
        EXPECT_NE(nullptr, hooks.slots[slot]) << slot;
}

// Separates three rules: preparing ignores weights but stops at a paused input, hashing takes in
// paused inputs too, and processing does not go down into inputs of weight zero.
TEST_F(DirectorManagerTest, AWeightZeroPlayingInputIsPreparedAndEveryInputIsHashed)
{
    auto* root = Node<RecordingPlayable>();
    auto* playing = Node<RecordingPlayable>();
    auto* paused = Node<RecordingPlayable>();
    auto* below = Node<RecordingPlayable>();
    ASSERT_TRUE(Playable::Connect(playing, root, -1, -1));
    ASSERT_TRUE(Playable::Connect(paused, root, -1, -1));
    ASSERT_TRUE(Playable::Connect(below, playing, -1, -1));
    root->SetInputWeight(0, 0.0f);
    root->SetInputWeight(1, 0.0f);
    paused->SetPlayState(kPlayStatePaused);

    RecordingDirectorPlayer* player = Player();
    player->Play(root, nullptr);
    EXPECT_EQ(1, root->m_Prepared) << "the bind walks the graph once";
    EXPECT_EQ(1, playing->m_Prepared);
    EXPECT_EQ(0, paused->m_Prepared);
    EXPECT_EQ(1, below->m_Prepared);

    // A walk made by hand, apart from the manager's own, to read the hash. It prepares the nodes
    // too, so the counts below reach 3: one from the bind, one from here, one from the update
    // point.
    PlayableTraversal traversal;
    FrameData frame;
    PrepareTraversal(frame, root, player, 0, traversal);
    // The root contributes its two inputs and the playing node its one, each list counted from
    // position 1, hence two calls joined by XOR.
    EXPECT_EQ(HashOfInputs({playing, paused}) ^ HashOfInputs({below}), traversal.structureHash);
    EXPECT_TRUE(traversal.allNative);
    EXPECT_TRUE(player->GetPlayState()->frameData.nativeOnly);
    EXPECT_EQ(1, Manager().GetEntryCount(kDirectorAfterUpdate, true));

    Manager().RunUpdatePoint(kDirectorAfterUpdate);
    EXPECT_EQ(3, root->m_Prepared);
    EXPECT_EQ(3, playing->m_Prepared);
    EXPECT_EQ(0, paused->m_Prepared);
    // The update point found the same hash as the one stored at the bind, so no change is
    // reported.
    EXPECT_EQ(0, player->m_GraphChanges);
    // The process walk follows weights only.
    EXPECT_EQ(1, root->m_Processed);
    EXPECT_EQ(player, root->m_LastPlayer);
    EXPECT_EQ(0, playing->m_Processed);
    EXPECT_EQ(std::vector<int>{kDirectorAfterUpdate}, player->m_CallbackPoints);
}

// Follows one reordering from the hash to the player: the same two nodes in other ports count as a
// new structure, which is reported once and then becomes the stored one.
TEST_F(DirectorManagerTest, SwappingTwoInputsChangesTheHashAndCallsOnGraphChangedOnce)
{
    Playable* root = Node();
    Playable* a = Node();
    Playable* b = Node();
    ASSERT_TRUE(root->SetInputConnection(a, -1));
    ASSERT_TRUE(root->SetInputConnection(b, -1));
    EXPECT_NE(HashOfInputs({a, b}), HashOfInputs({b, a}));

    RecordingDirectorPlayer* player = Player();
    player->Play(root, nullptr);
    Manager().RunUpdatePoint(kDirectorAfterUpdate);
    EXPECT_EQ(0, player->m_GraphChanges);

    // Ports are named explicitly here, unlike the -1 used to add them, so the existing two inputs
    // are replaced and the input count stays at two.
    ASSERT_TRUE(root->SetInputConnection(b, 0));
    ASSERT_TRUE(root->SetInputConnection(a, 1));
    Manager().RunUpdatePoint(kDirectorAfterUpdate);
    EXPECT_EQ(1, player->m_GraphChanges);
    // The player copies the flags inside OnGraphChanged, so this shows that bit 0 was already set
    // when the callback ran, while the next line shows that it is still set afterwards.
    EXPECT_EQ(1u, player->m_FlagsAtLastChange & 1u);
    EXPECT_EQ(1u, player->GetPlayState()->frameData.flags & 1u);
    Manager().RunUpdatePoint(kDirectorAfterUpdate);
    EXPECT_EQ(1, player->m_GraphChanges) << "the new hash was stored";

    Manager().FrameBegin();
    EXPECT_EQ(0u, player->GetPlayState()->frameData.flags) << "an advance clears the flags";
}

// Three players cover the three clocks: fixed steps, scaled frame time and unscaled frame time.
// The update point decides between the fixed and the frame list, and the player's time source
// decides which delta a frame state adds.
TEST_F(DirectorManagerTest, TimeAdvancesByTheSourceOfEachState)
{
    TimeManager* time = GetTimeManager();
    ASSERT_NE(nullptr, time);
    RecordingDirectorPlayer* fixed = Player();
    // Must be set before Play, since ApplyUpdatePoint copies it into the state only while the
    // state has not started.
    fixed->m_UpdatePoint = kDirectorFixedAfterScripts;
    fixed->Play(Node(), nullptr);
    RecordingDirectorPlayer* scaled = Player();
    scaled->Play(Node(), nullptr);
    RecordingDirectorPlayer* unscaled = Player();
    unscaled->m_TimeSource = kDirectorTimeUnscaled;
    unscaled->Play(Node(), nullptr);
    EXPECT_EQ(1, Manager().GetTimeListSize(true));
    EXPECT_EQ(2, Manager().GetTimeListSize(false));

    Manager().FixedStepBegin();
    Manager().FixedStepBegin();
    const double step = time->GetFixedDeltaTime();
    // After two steps the time is two step lengths and previousTime holds the value before the
    // last one, a single step length.
    EXPECT_DOUBLE_EQ(2.0 * step, fixed->GetTime());
    EXPECT_EQ(2, fixed->GetPlayState()->frameData.frameId);
    EXPECT_DOUBLE_EQ(step, fixed->GetPlayState()->frameData.previousTime);
    EXPECT_EQ(0.0, scaled->GetTime());

    // A first update of the time manager moves nothing; get past it.
    GetTestClock().Advance(0.05);
    time->Update();
    const float scale = time->GetTimeScale();
    // With a scale of 0 the scaled delta is zero while the unscaled one still follows the clock,
    // so a single FrameBegin tells the two sources apart.
    time->SetTimeScale(0.0f);
    GetTestClock().Advance(0.05);
    time->Update();
    Manager().FrameBegin();
    EXPECT_EQ(0.0, scaled->GetTime());
    EXPECT_EQ(0.0f, scaled->GetPlayState()->frameData.timeScale);
    EXPECT_GT(unscaled->GetTime(), 0.0);
    EXPECT_DOUBLE_EQ(time->GetUnscaledDeltaTime(), unscaled->GetTime());
    EXPECT_DOUBLE_EQ(2.0 * step, fixed->GetTime()) << "the frame does not move fixed-step states";
    // The time manager outlives this test, so the scale has to be put back; the last part also
    // needs scaled time to move again.
    time->SetTimeScale(scale);

    GetTestClock().Advance(0.05);
    time->Update();
    Manager().FrameBegin();
    // The scaled player stood at 0 until now, so its whole time equals this one delta.
    EXPECT_DOUBLE_EQ(static_cast<double>(time->GetDeltaTime()), scaled->GetTime());
    EXPECT_GT(scaled->GetTime(), 0.0);
}

// Deletes a player while its state is still listed. The lists must forget it immediately, while
// the memory of the state is only released at a later update point.
TEST_F(DirectorManagerTest, APlayerDeletedMidFrameIsDroppedAtOnceAndItsStateFreedOnce)
{
    // Made without Player(), because the fixture destroys each player it handed out and this one
    // is destroyed in the test itself.
    RecordingDirectorPlayer* doomed = CreateRecordingDirectorPlayer();
    RecordingDirectorPlayer* other = Player();
    doomed->Play(Node(), nullptr);
    other->Play(Node(), nullptr);
    Manager().FrameBegin();
    Manager().RunUpdatePoint(kDirectorAfterUpdate);
    ASSERT_EQ(2, Manager().GetTimeListSize(false));
    ASSERT_EQ(1u, doomed->m_CallbackPoints.size());

    DestroyObjectNow(doomed);
    EXPECT_EQ(1, Manager().GetTimeListSize(false)) << "dropped from the lists at once";
    EXPECT_EQ(1, Manager().GetEntryCount(kDirectorAfterUpdate, true));
    // The next update point frees the retired state (AddressSanitizer sees a
    // second free or a late read), the frame after goes on without it.
    Manager().RunUpdatePoint(kDirectorBeforeAnimation);
    Manager().FrameBegin();
    Manager().RunUpdatePoint(kDirectorAfterUpdate);
    // Two runs of kDirectorAfterUpdate give two entries; the kDirectorBeforeAnimation run between
    // them adds none, as the recorder was requested for kDirectorAfterUpdate only. The two
    // FrameBegin calls likewise give frameId 2.
    EXPECT_EQ(2u, other->m_CallbackPoints.size());
    EXPECT_EQ(2, other->GetPlayState()->frameData.frameId);
}

// Each Play replaces the state of the one before, so three plays leave one listed state, and Stop
// leaves none.
TEST_F(DirectorManagerTest, PlayStopAndReplayRetireEveryState)
{
    RecordingDirectorPlayer* player = Player();
    for (int i = 0; i < 3; ++i)
    {
        player->Play(Node(), nullptr);
        Manager().RunUpdatePoint(kDirectorAfterUpdate);
    }
    EXPECT_EQ(1, Manager().GetTimeListSize(false));
    player->Stop();
    EXPECT_EQ(nullptr, player->GetPlayState());
    EXPECT_EQ(0.0, player->GetTime());
    Manager().RunUpdatePoint(kDirectorAfterUpdate);
    EXPECT_EQ(0, Manager().GetTimeListSize(false));
    EXPECT_EQ(0, Manager().GetEntryCount(kDirectorAfterUpdate, true));
    // Still 3, one for each pass of the loop: the update point after Stop no longer lists the
    // player.
    EXPECT_EQ(3u, player->m_CallbackPoints.size());
}

// A null root and a null player are both reported, not fatal. With a null root the player still
// gets a started state, but one with no roots, which brings no callbacks.
TEST_F(DirectorManagerTest, BindingNullReportsAndTheStateFeedsNothing)
{
    RecordingDirectorPlayer* player = Player();
    player->Play(nullptr, nullptr);
    EXPECT_EQ(1, LoggedCount("The playable you are trying to bind is null."));
    ASSERT_NE(nullptr, player->GetPlayState());
    EXPECT_TRUE(player->GetPlayState()->roots.empty());
    Manager().RunUpdatePoint(kDirectorAfterUpdate);
    EXPECT_TRUE(player->m_CallbackPoints.empty());

    // This state is made directly and not through Play, so the player does not hold it and the
    // test has to release it at the end.
    DirectorPlayState* state = Manager().CreatePlayState(*player);
    Playable* root = Node();
    Manager().Bind(*state, nullptr, root, -1, nullptr);
    EXPECT_EQ(1, LoggedCount("The player you are trying to bind is null."));
    // The refused bind leaves the root untouched, with no output attached.
    EXPECT_EQ(nullptr, root->GetOutput(0));
    Manager().Start(*state);
    Manager().Release(*state);
}

// One script node is enough to take a graph off the native-only path, so its entry is counted
// under false. The log then shows the order of a frame: parent prepared, child prepared, parent
// processed.
TEST_F(DirectorManagerTest, ScriptGraphsAreCheckedOnTheMainThreadWithThePlayersData)
{
    Playable* root = ScriptNode("Full");
    Playable* child = ScriptNode("PrepareOnly");
    ASSERT_TRUE(Playable::Connect(child, root, -1, -1));
    RecordingDirectorPlayer* player = Player();
    ScriptLog().clear();
    // The child's managed object serves only as some non-null player data, which Full.ProcessFrame
    // reports as "with data".
    player->Play(root, PlayableGetManagedObject(child));
    EXPECT_FALSE(player->GetPlayState()->frameData.nativeOnly);
    EXPECT_EQ(1, Manager().GetEntryCount(kDirectorAfterUpdate, false));
    // The bind walk prepares the nodes and logs as well; clearing here leaves just the lines of
    // the frame under test.
    ScriptLog().clear();
    Manager().FrameBegin();
    Manager().RunUpdatePoint(kDirectorAfterUpdate);
    ASSERT_EQ(3u, ScriptLog().size());
    // find returning 0 means the line starts with this text, so the time that follows is not
    // compared. The frame is 1 after a single FrameBegin.
    EXPECT_EQ(0u, ScriptLog()[0].find("Full.PrepareFrame frame 1"));
    EXPECT_EQ(0u, ScriptLog()[1].find("PrepareOnly.PrepareFrame frame 1"));
    EXPECT_EQ(0u, ScriptLog()[2].find("Full.ProcessFrame frame 1")) << ScriptLog()[2];
    EXPECT_NE(std::string::npos, ScriptLog()[2].find("with data"));
    EXPECT_EQ(2, static_cast<int>(Manager().GetScriptPlayables().size()));
    player->Stop();
}

// Script nodes belong to the manager and go away with the scene; native nodes belong to whoever
// made them and stay. The method records and the class map are emptied along with the script
// nodes.
TEST_F(DirectorManagerTest, ASceneLoadDeletesScriptPlayablesAndKeepsNativeOnes)
{
    auto* native = Node<RecordingPlayable>();
    Playable* adopted = ScriptNode("PrepareOnly");
    // New script nodes wait in a queue; an update point moves them into the list that
    // GetScriptPlayables returns.
    Manager().RunUpdatePoint(kDirectorAfterLateUpdate);
    ASSERT_EQ(1u, Manager().GetScriptPlayables().size());
    EXPECT_EQ(adopted, Manager().GetScriptPlayables()[0]);
    ScriptNode("Full"); // still queued for adoption
    ASSERT_GE(Manager().GetScriptPlayableMethodRecordCount(), 1);

    GetAfterSceneDestructionCallbacks().Invoke();
    EXPECT_TRUE(Manager().GetScriptPlayables().empty());
    EXPECT_EQ(0, Manager().GetScriptPlayableMethodRecordCount());
    EXPECT_EQ(0, Manager().GetScriptPlayableClassMapSize());
    // The native node lives on.
    native->SetTime(1.0);
    EXPECT_EQ(1.0, native->GetTime());

    // The end of play clears the same way.
    ScriptNode("PrepareOnly");
    GetEngineCallbackLists().playerQuit.Invoke();
    EXPECT_TRUE(Manager().GetScriptPlayables().empty());
}

// Checks the class cache: -1 is a remembered answer for a class without the methods, which takes a
// map entry but no method record.
TEST_F(DirectorManagerTest, AClassWithNoneOfTheFourMethodsIsLookedUpOnce)
{
    // Starting from an empty cache is what makes the exact sizes and the index below predictable.
    Manager().Clear();
    ScriptingClassPtr silent = DirectorTestClass("Silent");
    ASSERT_NE(nullptr, silent);
    EXPECT_EQ(-1, Manager().GetScriptPlayableClassIndex(silent));
    EXPECT_EQ(1, Manager().GetScriptPlayableClassMapSize());
    EXPECT_EQ(0, Manager().GetScriptPlayableMethodRecordCount());
    EXPECT_EQ(-1, Manager().GetScriptPlayableClassIndex(silent));
    EXPECT_EQ(1, Manager().GetScriptPlayableClassMapSize()) << "answered from the map";

    // Methods inherited from a base below the script-playable base count.
    const int index = Manager().GetScriptPlayableClassIndex(DirectorTestClass("FullChild"));
    // Indices start at 1: the first record made gets 1, so 0 and 2 are both outside the range and
    // give null below.
    ASSERT_EQ(1, index);
    const ScriptPlayableMethods* methods = Manager().GetScriptPlayableMethods(index);
    ASSERT_NE(nullptr, methods);
    for (const ScriptingMethodHandle& method : methods->methods)
        EXPECT_FALSE(method.IsNull());
    EXPECT_EQ(nullptr, Manager().GetScriptPlayableMethods(2));
    EXPECT_EQ(nullptr, Manager().GetScriptPlayableMethods(0));
}

// The race this exposes: pushes onto the retired-state and playable queues
// from job threads while other threads push too (lost or doubled nodes);
// the next update point must free each state and delete each node once.
TEST_F(DirectorManagerTest, QueuesTakePlayablesAndStatesFromManyThreads)
{
    constexpr int kPerThread = 50;
    RecordingDirectorPlayer* player = Player();
    std::vector<Playable*> nodes;
    std::vector<DirectorPlayState*> states;
    for (int i = 0; i < 4 * kPerThread; ++i)
    {
        // Created without Node(), since the manager deletes these through its queue and the
        // fixture would free them a second time.
        nodes.push_back(CreatePlayable<Playable>());
        DirectorPlayState* state = Manager().CreatePlayState(*player);
        // These states go straight to QueueRetire without Release, so the flag is set by hand.
        state->destroyed = true;
        states.push_back(state);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                // Each thread owns a separate slice, thread 2 for example 100 to 149, so each node
                // and state is queued by one thread only and the vectors are only read.
                for (int i = t * kPerThread; i < (t + 1) * kPerThread; ++i)
                {
                    Manager().QueueAddScriptPlayable(nodes[i]);
                    Manager().QueueDeletePlayable(nodes[i]);
                    Manager().QueueRetire(*states[i]);
                }
            });
    }
    // The queues are drained only after the pushing threads have ended, so all 200 nodes and
    // states are in them by then.
    for (std::thread& thread : threads)
        thread.join();
    Manager().RunUpdatePoint(kDirectorAfterLateUpdate);
    EXPECT_TRUE(Manager().GetScriptPlayables().empty());
}
