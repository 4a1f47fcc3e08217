// Playable graph nodes: ports, connections, weights and script calls.
#include "DirectorScriptClasses.h"
#include "DirectorTestSupport.h"
#include "Runtime/Animation/Director/PlayablePortPool.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <cstddef>

using PlayableTest = DirectorTest;

TEST_F(PlayableTest, ANewNodeHasNoInputsOneFreeOutputAndPlays)
{
    // Node() is the fixture's helper for a native node, so no script class is behind it; that is
    // why the callback index and the managed object below are the "none" values.
    Playable* node = Node();
    EXPECT_EQ(0, node->GetInputCount());
    ASSERT_EQ(1, node->GetOutputCount());
    // Null here means a free port, not a missing one: the count above already shows that port 0
    // exists.
    EXPECT_EQ(nullptr, node->GetOutput(0));
    EXPECT_EQ(0, node->GetConnections().sizeClass);
    EXPECT_EQ(kPlayStatePlaying, node->GetPlayState());
    EXPECT_EQ(0.0, node->GetTime());
    EXPECT_TRUE(node->HasNoScriptCallbacks());
    EXPECT_EQ(-1, node->GetScriptCallbackIndex());
    EXPECT_EQ(nullptr, PlayableGetManagedObject(node));
    // A port can hold the player mark or nothing instead of a node, so the lookup has to answer
    // null for both of them as well.
    EXPECT_EQ(nullptr, PlayableGetManagedObject(PlayerOutputMark()));
    EXPECT_EQ(nullptr, PlayableGetManagedObject(nullptr));
}

TEST_F(PlayableTest, AppendingAFourthInputMovesToAClassOneRecordAndFreesTheOld)
{
    Playable* node = Node();
    Playable* sources[4] = {Node(), Node(), Node(), Node()};
    for (int i = 0; i < 3; ++i)
    {
        // Index -1 appends a new input port. Three of them still fit the class 0 record, which the
        // assertion after the loop confirms.
        ASSERT_TRUE(node->SetInputConnection(sources[i], -1));
        // The weights 0, 0.25 and 0.5 differ, so a lost or shifted copy would show after the move.
        // They are exact in binary, which allows plain equality.
        node->SetInputWeight(i, 0.25f * static_cast<float>(i));
    }
    // After the fourth append this address belongs to a record handed back to the pool. From then
    // on the test compares the pointer and must not read through it.
    const PlayableConnections* old = &node->GetConnections();
    ASSERT_EQ(0, old->sizeClass);

    ASSERT_TRUE(node->SetInputConnection(sources[3], -1));
    const PlayableConnections& moved = node->GetConnections();
    EXPECT_NE(old, &moved);
    EXPECT_EQ(1, moved.sizeClass);
    // The move goes to a record with room for eight inputs, so four more appends would fit after
    // this one.
    EXPECT_EQ(8u, moved.inputs.capacity());
    ASSERT_EQ(4, node->GetInputCount());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(sources[i], node->GetInput(i));
        EXPECT_EQ(0.25f * static_cast<float>(i), node->GetInputWeight(i));
    }
    EXPECT_EQ(sources[3], node->GetInput(3));
    // No weight was set for the fourth input, so this is the weight that an append gives.
    EXPECT_EQ(1.0f, node->GetInputWeight(3));
    EXPECT_EQ(1, node->GetOutputCount()) << "the output port moved with the inputs";

    PlayableConnections* reused = GetPlayablePortPool().Take(0);
    EXPECT_EQ(old, reused) << "the old record is the next class-0 take";
    // Taking the record was only a probe; it has to go back so that the pool keeps it for other
    // nodes.
    GetPlayablePortPool().Return(reused);
}

TEST_F(PlayableTest, SixtyFiveAppendsGrowTheTopClassToOneHundredTwentyEightPorts)
{
    Playable* node = Node();
    std::vector<Playable*> sources;
    for (int i = 0; i < 65; ++i)
    {
        // These are made-up, distinct addresses 16 bytes apart, from 0x1000 to 0x1400. They work
        // because setting an input only stores the pointer and does not touch the source node.
        sources.push_back(
            reinterpret_cast<Playable*>(static_cast<std::uintptr_t>(0x1000 + 16 * i)));
        ASSERT_TRUE(node->SetInputConnection(sources.back(), -1));
    }
    EXPECT_EQ(4, node->GetConnections().sizeClass);
    // 65 is one input more than 64, so the record that holds them has the next power of two as its
    // capacity.
    EXPECT_EQ(128u, node->GetConnections().inputs.capacity());
    ASSERT_EQ(65, node->GetInputCount());
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(sources[i], node->GetInput(i)) << i;
    // The fake sources must not be visited: empty the ports again.
    for (int i = 0; i < 65; ++i)
        node->SetInputConnection(nullptr, i);
}

TEST_F(PlayableTest, InputAndOutputConnectionsFollowTheirIndexRules)
{
    // The two setters each write one end of a link. Below, x can still take node as its output
    // although node already holds x as an input, since the first call left x's own port alone.
    Playable* node = Node();
    Playable* x = Node();
    Playable* y = Node();
    ASSERT_TRUE(node->SetInputConnection(x, -1));
    node->SetInputWeight(0, 0.5f);

    // y over x at index 0: replaced silently, weight kept.
    EXPECT_TRUE(node->SetInputConnection(y, 0));
    EXPECT_EQ(y, node->GetInput(0));
    EXPECT_EQ(0.5f, node->GetInputWeight(0));

    // Other indices are refused without a message.
    for (int index : {1, 7, -2})
        EXPECT_FALSE(node->SetInputConnection(x, index)) << index;
    // A port holding the player mark refuses to be overwritten.
    ASSERT_TRUE(node->SetInputConnection(PlayerOutputMark(), -1));
    EXPECT_FALSE(node->SetInputConnection(x, 1));
    // The refused call must leave the mark in place, because the return value alone would not show
    // a port that was overwritten first.
    EXPECT_EQ(PlayerOutputMark(), node->GetInput(1));
    EXPECT_TRUE(Logged().empty());

    // Output -1 twice: the second reports port 0 as connected.
    EXPECT_TRUE(x->SetOutputConnection(node, -1));
    // For outputs, -1 settles on the existing port 0 instead of appending as it does for inputs,
    // so a second call meets an occupied port.
    EXPECT_FALSE(x->SetOutputConnection(y, -1));
    EXPECT_EQ(node, x->GetOutput(0));
    EXPECT_EQ(
        1,
        LoggedCount(
            "Cannot connect output 0, it is already connected, the tree topology will be invalid. "
            "Disconnect it first"));

    // Output 1 on a node with one output.
    EXPECT_FALSE(y->SetOutputConnection(node, 1));
    EXPECT_EQ(1, LoggedCount(
                     "attempting to explicitely set an output connection to a non-existing port"));
    // The refused index must not fall back to the free port 0.
    EXPECT_EQ(nullptr, y->GetOutput(0));
    node->SetInputConnection(nullptr, 1);
}

TEST_F(PlayableTest, AConnectAfterBindingTakesOverThePlayersOutput)
{
    Playable* root = Node();
    Playable* parent = Node();
    RecordingDirectorPlayer* player = Player();
    // Playing a root puts the player mark in its output port, where a parent node would otherwise
    // stand.
    player->Play(root, nullptr);
    ASSERT_EQ(PlayerOutputMark(), root->GetOutput(0));

    // The arguments are source, target, the source's output port and the target's input port. The
    // mark does not count as a connection here, so no "already connected" message appears, unlike
    // with a real node in the port.
    EXPECT_TRUE(Playable::Connect(root, parent, 0, -1));
    EXPECT_EQ(parent, root->GetOutput(0));
    ASSERT_EQ(1, parent->GetInputCount());
    EXPECT_EQ(root, parent->GetInput(0));
    EXPECT_TRUE(Logged().empty());
    player->Stop();
}

TEST_F(PlayableTest, DisconnectKeepsThePortAndClearsTheSourcesOutput)
{
    Playable* node = Node();
    Playable* a = Node();
    Playable* b = Node();
    ASSERT_TRUE(Playable::Connect(a, node, -1, -1));
    ASSERT_TRUE(Playable::Connect(b, node, -1, -1));
    node->SetInputWeight(1, 0.75f);

    // Only inputs 0 and 1 exist, so index 5 is logged once and both links stay.
    Playable::Disconnect(node, 5);
    EXPECT_EQ(1, LoggedCount("Attempt to disconnect invalid input (5)"));
    EXPECT_EQ(b, node->GetInput(1));

    // Disconnecting clears both ends of the link but keeps the port, so later inputs would keep
    // their indices and the weight 0.75 stays for whatever is connected there next.
    Playable::Disconnect(node, 1);
    EXPECT_EQ(2, node->GetInputCount());
    EXPECT_EQ(nullptr, node->GetInput(1));
    EXPECT_EQ(0.75f, node->GetInputWeight(1));
    EXPECT_EQ(nullptr, b->GetOutput(0));
    EXPECT_EQ(a, node->GetInput(0));
    EXPECT_EQ(node, a->GetOutput(0));
    // A null node is accepted; there is nothing to check beyond the call returning.
    Playable::Disconnect(nullptr, 0);
}

TEST_F(PlayableTest, NegativeWeightsAreIgnoredAndOutOfRangeWeightsReadMinusOne)
{
    Playable* node = Node();
    ASSERT_TRUE(node->SetInputConnection(Node(), -1));
    ASSERT_TRUE(node->SetInputConnection(Node(), -1));
    // The refused value leaves the weight of 1 from the append, instead of being clamped to 0.
    node->SetInputWeight(0, -0.5f);
    EXPECT_EQ(1.0f, node->GetInputWeight(0));
    // Index 2 is one past the last input, so this write has no port to go to.
    node->SetInputWeight(2, 0.5f);
    // Zero is the lowest accepted weight; only values below it are ignored.
    node->SetInputWeight(0, 0.0f);
    EXPECT_EQ(0.0f, node->GetInputWeight(0));
    // Since negative weights are not stored, -1 cannot be mistaken for the weight of a real port.
    EXPECT_EQ(-1.0f, node->GetInputWeight(7));
    EXPECT_EQ(-1.0f, node->GetInputWeight(-1));
}

TEST_F(PlayableTest, SetTimeAndSetPlayStateFollowTheScriptClass)
{
    struct Case
    {
        const char* scriptClass; // null: native
        // Tells whether the inputs receive the time and the play state; both follow the same rule.
        bool forwards;
        const char* scriptCall; // logged script call, null for none
    };
    const Case cases[] = {
        {nullptr, true, nullptr},
        // Defines "PrepareFrame" but not "OnSetTime": neither calls nor forwards.
        {"PrepareOnly", false, nullptr},
        {"Full", true, "Full.OnSetTime 3.500000"},
        {"Silent", true, nullptr},
    };
    for (const Case& c : cases)
    {
        // The log is shared by the cases, so it is emptied before each one to make the counts
        // below belong to a single node.
        ScriptLog().clear();
        Playable* node = c.scriptClass != nullptr ? ScriptNode(c.scriptClass) : Node();
        auto* input = Node<RecordingPlayable>();
        ASSERT_TRUE(node->SetInputConnection(input, -1));
        ASSERT_TRUE(node->SetInputConnection(nullptr, -1)) << "empty ports are skipped";
        node->SetTime(3.5);
        EXPECT_EQ(c.forwards ? 3.5 : 0.0, input->GetTime())
            << (c.scriptClass ? c.scriptClass : "native");
        if (c.scriptCall != nullptr)
        {
            ASSERT_EQ(1u, ScriptLog().size());
            // Finding the text at position 0 is a prefix check, which leaves the rest of the log
            // line free.
            EXPECT_EQ(0u, ScriptLog()[0].find(c.scriptCall)) << ScriptLog()[0];
        }
        else
            EXPECT_TRUE(ScriptLog().empty()) << (c.scriptClass ? c.scriptClass : "native");

        node->SetPlayState(kPlayStatePaused);
        EXPECT_EQ(kPlayStatePaused, node->GetPlayState());
        EXPECT_EQ(c.forwards ? kPlayStatePaused : kPlayStatePlaying, input->GetPlayState());
        // Script nodes are queued for deletion here and the queue is worked off after the loop, at
        // the update point.
        if (c.scriptClass != nullptr)
            Manager().QueueDeletePlayable(node);
    }
    Manager().RunUpdatePoint(kDirectorAfterLateUpdate);
}

TEST_F(PlayableTest, ScriptFrameCallsCarryTheFrameDataAndExceptionsAreOnlyLogged)
{
    // The native and the script frame data must agree field by field. A moved field would compile
    // and still hand scripts the wrong value under the right name.
    static_assert(offsetof(DirectorTests::FrameData, m_FrameID) ==
                  offsetof(ScriptFrameData, frameId));
    static_assert(offsetof(DirectorTests::FrameData, m_Time) == offsetof(ScriptFrameData, time));
    static_assert(offsetof(DirectorTests::FrameData, m_PreviousTime) ==
                  offsetof(ScriptFrameData, previousTime));
    static_assert(offsetof(DirectorTests::FrameData, m_TimeScale) ==
                  offsetof(ScriptFrameData, timeScale));
    static_assert(sizeof(DirectorTests::FrameData) == sizeof(ScriptFrameData));

    Playable* prepareOnly = ScriptNode("PrepareOnly");
    Playable* throwing = ScriptNode("Throwing");
    Playable* full = ScriptNode("Full");
    EXPECT_FALSE(prepareOnly->HasNoScriptCallbacks());
    EXPECT_NE(nullptr, PlayableGetManagedObject(prepareOnly));
    EXPECT_NE(0u, prepareOnly->GetGCHandle());

    FrameData frame;
    frame.frameId = 7;
    frame.time = 1.5;
    frame.previousTime = 1.25;
    prepareOnly->PrepareFrame(frame);
    // PrepareOnly does not define this call, so nothing is logged: four calls give the three log
    // lines expected below.
    prepareOnly->ProcessFrame(frame, nullptr);
    // The exception ends inside this call. The next node is still processed and the message
    // reaches the log once.
    throwing->PrepareFrame(frame);
    full->ProcessFrame(frame, nullptr);
    ASSERT_EQ(3u, ScriptLog().size());
    EXPECT_EQ(0u, ScriptLog()[0].find("PrepareOnly.PrepareFrame frame 7 time 1.500000"));
    EXPECT_EQ(0u, ScriptLog()[1].find("Throwing.PrepareFrame"));
    EXPECT_EQ(0u, ScriptLog()[2].find("Full.ProcessFrame frame 7 time 1.500000 no data"));
    EXPECT_EQ(1, LoggedCount("prepare failed"));

    // The handle is released before the deletion below, so deleting a node must also work with a
    // handle that is already 0.
    prepareOnly->ReleaseScriptHandle();
    EXPECT_EQ(0u, prepareOnly->GetGCHandle());
    for (Playable* node : {prepareOnly, throwing, full})
        Manager().QueueDeletePlayable(node);
    Manager().RunUpdatePoint(kDirectorAfterLateUpdate);
}
