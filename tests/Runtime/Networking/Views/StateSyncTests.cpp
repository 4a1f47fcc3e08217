/*
 * Tests how a network view's transform state is packed, sent, received and applied. The sending
 * tests run the manager as a server with real loopback peers and compare the bytes each peer gets
 * with recorded messages, while the applying tests make it a client and hand such messages
 * straight to its packet handler. Time bytes are zeroed before a comparison, since they differ on
 * every run. Delta mode relies on a base, the last state both sides agree on, so the order of
 * sends, moves and joins within a test decides whether an initial state, an update or nothing goes
 * out. The remaining tests cover refused sends, cut messages, ownership and the route through a
 * proxy.
 */
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Nat/NatMessages.h"
#include "Runtime/Networking/Views/NetworkView.h"
#include "tests/Runtime/Networking/Manager/NetworkTestSupport.h"
#include "tests/Support/HexFixture.h"
#include "tests/Support/NetServices/LocalServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Bytes 1 to 8 of a state message hold the sender's clock.
constexpr std::size_t kTimeStart = 1;
// One past the last time byte, so the half-open range 1 to 9 covers eight bytes.
constexpr std::size_t kTimeEnd = 9;
// The byte right after the time tells an initial state from an update; byte 0 only says that a
// timestamp follows.
constexpr std::size_t kIdentifierAt = 9;

// Takes the message by value, so the caller's copy keeps its time. The offset is the number of
// bytes in front of the state message: 1 behind the proxy prefix, 7 behind a relay header.
std::vector<std::uint8_t> MaskTime(std::vector<std::uint8_t> message, std::size_t offset = 0)
{
    // The size check lets a short message pass through, so that a mismatch shows up in the
    // comparison and not as a write past the end.
    for (std::size_t i = offset + kTimeStart; i < offset + kTimeEnd && i < message.size(); ++i)
        message[i] = 0;
    return message;
}

std::vector<std::uint8_t> Fixture(const char* name)
{
    return ReadHexFixture(std::string("Fixtures/") + name);
}

// The state messages (27 first) a bare peer received, in order.
std::vector<std::vector<std::uint8_t>> StateMessages(const BarePeer& peer)
{
    // Copies, so the result stays valid after Send clears the peer's list.
    std::vector<std::vector<std::uint8_t>> messages;
    for (const std::vector<std::uint8_t>& packet : peer.received)
        if (packet.size() > kIdentifierAt && packet[0] == RakNet::ID_TIMESTAMP &&
            (packet[kIdentifierAt] == kNetworkStateUpdate ||
             packet[kIdentifierAt] == kNetworkInitialState))
            messages.push_back(packet);
    return messages;
}

// A server manager whose own batches hold allocated 60, a transform view
// "Mover" at (1, 2, 3) with that ID, and bare players joining on request.
class NetworkStateSyncTest : public NetworkManagerTest
{
protected:
    // The order matters: the server must run before batches are allocated, and the batches must
    // belong to it before the view takes its ID, because the view's owner is worked out from the
    // ID.
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        ASSERT_TRUE(m_Manager->InitializeServer(8, 0, false));
        // The tests send by hand: the update's own sends would come at
        // whatever moment the machine's clock says.
        m_Manager->SetSendrate(0.0f);
        // Batches hold 50 IDs, so allocated 60 lies in batch 1 (60 / 50 = 1). Both batches 0 and 1
        // therefore go to player 0, the server itself.
        ASSERT_EQ(0u, m_Manager->GetViewIDAllocator().AllocateBatch(0));
        ASSERT_EQ(1u, m_Manager->GetViewIDAllocator().AllocateBatch(0));
        m_Mover = &MakeGameObject("Mover");
        TransformOf(*m_Mover).SetLocalPosition(Vector3f(1, 2, 3));
        m_View = &AddComponent<NetworkView>(*m_Mover);
        // The observed transform is what gets packed; without it the view would have no state to
        // send.
        m_View->SetObserved(PPtr<Orvix::Component>(&TransformOf(*m_Mover)));
        m_View->AssignViewID(NetworkViewID::Allocated(60));
        // Guards the set-up: sends skip the owner, so the joined players get states only while the
        // server owns the view.
        ASSERT_EQ(m_Manager->GetOwnAddress(), m_View->GetOwnerAddress());
        m_Manager->SetDebugLevel(2);
    }
    // Adds the new peer to the list before collecting all peers, so that the earlier ones are
    // served too while the newcomer joins. The returned reference survives later joins, because
    // growing the vector moves the unique_ptr and not the peer behind it.
    BarePeer& Join()
    {
        m_Players.push_back(std::make_unique<BarePeer>());
        m_Players.back()->RecordCalls({"Marker"});
        std::vector<BarePeer*> all = Peers();
        EXPECT_TRUE(JoinAsPlayer(*m_Players.back(), all));
        return *m_Players.back();
    }
    std::vector<BarePeer*> Peers()
    {
        std::vector<BarePeer*> peers;
        for (auto& peer : m_Players)
            peers.push_back(peer.get());
        return peers;
    }
    // One send of the view's state, then every reliable message sent so far
    // has arrived.
    void Send()
    {
        // Cleared first, so that StateMessages afterwards counts what arrived since this call.
        for (BarePeer* peer : Peers())
            peer->received.clear();
        m_View->SendViewStateToAllButOwner();
        ASSERT_TRUE(Fence(Peers()));
    }
    // Changes x alone; y and z keep the values from SetUp, so an update has one changed value to
    // carry.
    void MoveX(float x) { TransformOf(*m_Mover).SetLocalPosition(Vector3f(x, 2, 3)); }

    GameObject* m_Mover = nullptr;
    NetworkView* m_View = nullptr;
    std::vector<std::unique_ptr<BarePeer>> m_Players;
};
} // namespace

// Follows one player through the three outcomes of a delta send: the initial state, silence for a
// tiny move, and an update holding only what changed.
TEST_F(NetworkStateSyncTest, TransformStatesInDeltaModeMatchTheFixtures)
{
    BarePeer& player = Join();
    m_Log.Clear();
    Send();
    ASSERT_EQ(1u, StateMessages(player).size());
    EXPECT_EQ(Fixture("transform_initial_delta.hex"), MaskTime(StateMessages(player)[0]));
    EXPECT_EQ(1, m_Log.CountContaining("Sending generic initial state update, broadcast on, view "
                                       "ID 'AllocatedID: 60'\n"));
    // The two log texts do not contain each other ("generic initial state" against "generic
    // state"), so each count covers its own kind.
    EXPECT_EQ(0, m_Log.CountContaining("Sending generic state update"));

    // Within the tolerance: nothing goes out and the base stays.
    const std::vector<std::uint8_t> base = m_View->GetPreviousState();
    // Ten floats of 4 bytes: three for position, four for rotation and three for scale.
    ASSERT_EQ(40u, base.size());
    MoveX(1.000005f);
    Send();
    EXPECT_TRUE(StateMessages(player).empty());
    EXPECT_EQ(base, m_View->GetPreviousState());

    // Beyond it, measured from the last value sent.
    MoveX(1.000011f);
    // The base is still x = 1, so the step is 0.000011. Had the silent send moved the base to
    // 1.000005, the step would be only 0.000006; slow drift is thus caught once it adds up.
    Send();
    ASSERT_EQ(1u, StateMessages(player).size());
    EXPECT_EQ(Fixture("transform_update_delta.hex"), MaskTime(StateMessages(player)[0]));
    EXPECT_EQ(1, m_Log.CountContaining("Sending generic state update, broadcast on, view ID "
                                       "'AllocatedID: 60'\n"));
    EXPECT_NE(base, m_View->GetPreviousState());
}

// Mode 0 keeps no base, so an update repeats all values and its size does not depend on what
// moved.
TEST_F(NetworkStateSyncTest, OutsideDeltaModeEverySendCarriesTheWholeState)
{
    m_View->SetStateSyncMode(0);
    BarePeer& player = Join();
    Send();
    ASSERT_EQ(1u, StateMessages(player).size());
    EXPECT_EQ(Fixture("transform_initial_full.hex"), MaskTime(StateMessages(player)[0]));
    EXPECT_TRUE(m_View->GetPreviousState().empty());
    MoveX(1.000011f);
    // Cleared by hand because Send is not used here. Otherwise the initial state received earlier
    // would satisfy the wait below at once.
    player.received.clear();
    m_View->SendViewStateToAllButOwner();
    // Unreliable sequenced: waited for, not fenced.
    ASSERT_TRUE(PumpUntil([&] { return !StateMessages(player).empty(); }, {&player}));
    EXPECT_EQ(Fixture("transform_update_full.hex"), MaskTime(StateMessages(player)[0]));
}

// Whether a player has had its initial state is tracked per player, so one send can produce both
// kinds of message.
TEST_F(NetworkStateSyncTest, ALaterPlayerGetsTheInitialStateWhileTheFirstGetsAnUpdate)
{
    BarePeer& first = Join();
    Send();
    BarePeer& second = Join();
    MoveX(1.000011f);
    Send();
    ASSERT_EQ(1u, StateMessages(first).size());
    EXPECT_EQ(Fixture("transform_update_delta.hex"), MaskTime(StateMessages(first)[0]));
    ASSERT_EQ(1u, StateMessages(second).size());
    std::vector<std::uint8_t> initial = Fixture("transform_initial_delta.hex");
    // x is now 1.000011: 1 3F80005C shifted in after the view ID.
    const std::vector<std::uint8_t> moved = MaskTime(StateMessages(second)[0]);
    // The second player has no base yet, so it needs every value even though only x moved since
    // the first send.
    EXPECT_EQ(kNetworkInitialState, moved[kIdentifierAt]);
    EXPECT_EQ(initial.size(), moved.size());
    EXPECT_EQ(std::vector<std::uint8_t>(initial.begin(), initial.begin() + 14),
              std::vector<std::uint8_t>(moved.begin(), moved.begin() + 14));
    // A change bit goes before each value, which pushes the float's bytes one bit to the right.
    // Byte 15 thus holds the last bit of 0x00 and the upper seven bits of 0x5C: 0x5C >> 1 = 0x2E.
    EXPECT_EQ(0x2E, moved[15]) << "the low bits of 0x3F80005C";
    // The lowest bit of 0x5C spills into byte 16, but it is 0 just as in 1.0, so everything from
    // there on equals the fixture.
    EXPECT_EQ(std::vector<std::uint8_t>(initial.begin() + 16, initial.end()),
              std::vector<std::uint8_t>(moved.begin() + 16, moved.end()));

    // Out of scope: nothing at all.
    m_View->SetPlayerScope(m_Manager->FindPlayer(first.LoopbackAddress())->playerSlot, false);
    // A real change, 0.000011 back from the last value sent. The second player's message proves
    // it, so the first player's silence comes from the scope alone.
    MoveX(1.0f);
    Send();
    EXPECT_TRUE(StateMessages(first).empty());
    EXPECT_EQ(1u, StateMessages(second).size());
}

// A refused send must not count as delivered: an update would build on a base the player never
// got, so the next message to it has to be a whole state again.
TEST_F(NetworkStateSyncTest, APlayerWhoseSendWasRefusedGetsAnInitialStateNext)
{
    BarePeer& first = Join();
    BarePeer& second = Join();
    Send();
    m_Log.Clear();
    MoveX(1.000011f);
    m_Manager->GetPeer()->RefuseSendsForTesting(first.LoopbackAddress());
    // Called directly instead of through Send, as nothing may be pumped yet: the second player's
    // update stays undelivered until the fence below.
    m_View->SendViewStateToAllButOwner();
    // The unassigned address matches no player, which ends the refusal.
    m_Manager->GetPeer()->RefuseSendsForTesting(RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_EQ(1, m_Log.CountContaining("Failed to send state update"));
    // Another 0.000011 beyond the value just sent, so the second player is due an update again.
    MoveX(1.000022f);
    Send();
    ASSERT_EQ(1u, StateMessages(first).size());
    EXPECT_EQ(kNetworkInitialState, StateMessages(first)[0][kIdentifierAt]);
    // The player that got the first update gets the next one as an update.
    ASSERT_EQ(2u, StateMessages(second).size());
    EXPECT_EQ(kNetworkStateUpdate, StateMessages(second)[0][kIdentifierAt]);
    EXPECT_EQ(kNetworkStateUpdate, StateMessages(second)[1][kIdentifierAt]);
}

// Passes its own times to SendViewStates, so the result does not depend on the machine's clock.
TEST_F(NetworkStateSyncTest, SendsFollowTheSendRateInRealTimeAndNeedAPlayer)
{
    // The object never moves in this test. In delta mode an unchanged state is not sent, so only
    // mode 0 gives a log line for each due send.
    m_View->SetStateSyncMode(0);
    m_Manager->SetSendrate(15.0f);
    m_Log.Clear();
    m_Manager->SendViewStates(0.0);
    m_Manager->SendViewStates(1.0);
    EXPECT_EQ(0, m_Log.CountContaining("Sending generic")) << "no player is connected";

    // Sending is off during the join, because the manager's own updates would otherwise send at
    // clock times and upset the schedule that starts at 0 below.
    m_Manager->SetSendrate(0.0f);
    Join();
    m_Manager->SetSendrate(15.0f);
    m_Log.Clear();
    std::vector<int> sentAt;
    for (int frame = 0; frame <= 25; ++frame)
    {
        const int before = m_Log.CountContaining("Sending generic");
        m_Manager->SendViewStates(frame * 0.01);
        if (m_Log.CountContaining("Sending generic") > before)
            sentAt.push_back(frame);
    }
    // At 15 sends a second the interval is about 0.0667 s. Counted from the last send, it is first
    // over at 0.07 (frame 7), then past 0.137 at frame 14 and past 0.207 at frame 21; the next
    // would be due after frame 25.
    EXPECT_EQ((std::vector<int>{0, 7, 14, 21}), sentAt);

    // A view whose group may not send is skipped.
    m_View->SetGroup(3);
    // Every bit but bit 3 stays set, so the player's other groups may still send and only the
    // view's new group is shut.
    m_Manager->FindPlayer(m_Players[0]->LoopbackAddress())->sendGroups = ~(1u << 3);
    m_Log.Clear();
    // 10.0 is far beyond the interval, so the silence cannot come from the send rate.
    m_Manager->SendViewStates(10.0);
    EXPECT_EQ(0, m_Log.CountContaining("Sending generic"));
}

// A bare peer plays the proxy here: it only records what it is sent, which lets the test look at
// the relay header itself.
TEST_F(NetworkStateSyncTest, ARelayedPlayersStateGoesToTheProxyBehindItsAddress)
{
    BarePeer& player = Join();
    BarePeer proxy;
    ASSERT_TRUE(proxy->Connect("127.0.0.1", m_Manager->GetOwnPort(), "", 0));
    ASSERT_TRUE(PumpUntil([&] { return proxy.Find(RakNet::ID_CONNECTION_REQUEST_ACCEPTED) >= 0; },
                          {&proxy}));
    m_Manager->SetProxyAddress(proxy.LoopbackAddress());
    m_Manager->FindPlayer(player.LoopbackAddress())->relayed = true;
    m_Log.Clear();
    m_View->SendViewStateToAllButOwner();
    ASSERT_TRUE(PumpUntil([&] { return proxy.Find(kNetworkRelayRequest) >= 0; }, {&proxy}));
    std::vector<std::uint8_t> relayed =
        proxy.received[std::size_t(proxy.Find(kNetworkRelayRequest))];
    // The player's port (bytes 5 and 6) is the bare peer's own.
    ASSERT_GT(relayed.size(), 7u);
    // The port is stored high byte first: bytes 0x1F and 0x90 would give 0x1F90 = 8080.
    EXPECT_EQ(player.Port(), std::uint16_t(relayed[5] << 8 | relayed[6]));
    // The port differs on every run, so it is zeroed like the time before the comparison. The
    // state message starts at byte 7, hence the offset passed to MaskTime.
    relayed[5] = relayed[6] = 0;
    EXPECT_EQ(Fixture("transform_initial_delta_relayed.hex"), MaskTime(relayed, 7));
    EXPECT_EQ(1, m_Log.CountContaining("Sending initial state relay message through proxy, "
                                       "destination is 127.0.0.1:"));

    // Now the proxy's address is refused and not the player's, since the relayed message goes
    // there.
    m_Manager->GetPeer()->RefuseSendsForTesting(proxy.LoopbackAddress());
    m_Manager->FindPlayer(player.LoopbackAddress())->relayed = true;
    MoveX(5.0f);
    m_View->SendViewStateToAllButOwner();
    m_Manager->GetPeer()->RefuseSendsForTesting(RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_EQ(1, m_Log.CountContaining("Failed to send relayed state update"));
}

// The prefix depends on the manager's proxy setting at the time of packing, so the same view is
// packed once with it off and once with it on.
TEST_F(NetworkManagerTest, AProxiedClientPrefixesItsStateMessagesWith133)
{
    BarePeer server(4);
    ASSERT_TRUE(BecomeClientOf(server));
    NetworkView& view = AddComponent<NetworkView>(MakeGameObject("Mine"));
    GameObject& mine = *view.GetGameObjectPtr();
    TransformOf(mine).SetLocalPosition(Vector3f(1, 2, 3));
    view.SetObserved(PPtr<Orvix::Component>(&TransformOf(mine)));
    view.AssignViewID(NetworkViewID::Allocated(60));
    const std::vector<std::uint8_t> empty;
    RakNet::BitStream stream;
    ASSERT_TRUE(view.PackViewState(stream, &empty, nullptr, kNetworkInitialState));
    EXPECT_EQ(Fixture("transform_initial_delta.hex"), MaskTime(stream.CopyData()));
    m_Manager->SetUseProxy(true);
    // The same stream is passed again without a reset. The comparison below holds only because
    // PackViewState starts the stream over.
    ASSERT_TRUE(view.PackViewState(stream, &empty, nullptr, kNetworkInitialState));
    std::vector<std::uint8_t> prefixed = Fixture("transform_initial_delta.hex");
    // One byte in front moves the time to bytes 2 to 9, which is why MaskTime gets offset 1.
    prefixed.insert(prefixed.begin(), kNetworkProxyState);
    EXPECT_EQ(prefixed, MaskTime(stream.CopyData(), 1));
    m_Manager->SetUseProxy(false);
}

namespace
{
// This manager as a client of a bare server (player 3; the server's record
// is player 7), with a transform view "Copy" holding allocated 60, which the
// client does not own.
class NetworkStateApplyTest : public NetworkManagerTest
{
protected:
    // The client must exist before the view gets its ID, as the owner is looked up at that moment.
    // The log is cleared last, so that the tests count only their own lines.
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        m_Server = std::make_unique<BarePeer>(4);
        ASSERT_TRUE(BecomeClientOf(*m_Server));
        m_Manager->SetSendrate(0.0f);
        m_Copy = &MakeGameObject("Copy");
        m_View = &AddComponent<NetworkView>(*m_Copy);
        m_View->SetObserved(PPtr<Orvix::Component>(&TransformOf(*m_Copy)));
        m_View->AssignViewID(NetworkViewID::Allocated(60));
        // This client has no address for the owner of allocated 60, so the view is one whose state
        // comes from the server.
        ASSERT_EQ(RakNet::UNASSIGNED_SYSTEM_ADDRESS, m_View->GetOwnerAddress());
        m_Manager->SetDebugLevel(2);
        m_Log.Clear();
    }
    // Skips the network: the bytes go to the manager as a packet from the server's address, and
    // their effect can be checked as soon as the call returns.
    void Receive(const std::vector<std::uint8_t>& message)
    {
        RakNet::Packet packet = MakePacket(message, m_Manager->GetServerAddress());
        m_Manager->ProcessPacket(packet, NetworkManager::PacketIdentifier(packet));
    }
    Vector3f Position() { return TransformOf(*m_Copy).GetLocalPosition(); }

    std::unique_ptr<BarePeer> m_Server;
    GameObject* m_Copy = nullptr;
    NetworkView* m_View = nullptr;
};
} // namespace

// One view goes through all four recorded messages, so the order counts: a delta update needs the
// base that the initial state left behind.
TEST_F(NetworkStateApplyTest, TheFixturesSetTheTransformInEitherMode)
{
    // An update before any initial state is ignored.
    Receive(Fixture("transform_update_delta.hex"));
    // Still the position the object was made with; without a base the unchanged values of the
    // update could not be filled in.
    EXPECT_EQ(Vector3f(0, 0, 0), Position());
    EXPECT_EQ(1, m_Log.CountContaining("Received state update for view ID AllocatedID: 60 but no "
                                       "initial state has ever been sent. Ignoring message.\n"));

    Receive(Fixture("transform_initial_delta.hex"));
    EXPECT_TRUE(m_View->IsInitialStateReceived());
    EXPECT_EQ(Vector3f(1, 2, 3), Position());
    EXPECT_EQ(Vector3f(1, 1, 1), TransformOf(*m_Copy).GetLocalScale());
    EXPECT_EQ(1, m_Log.CountContaining("Received state update for view ID AllocatedID: 60\n"));
    Receive(Fixture("transform_update_delta.hex"));
    // The message carries x alone, while y, z, rotation and scale come from the base.
    EXPECT_EQ(Vector3f(1.000011f, 2, 3), Position());
    EXPECT_EQ(Vector3f(1, 1, 1), TransformOf(*m_Copy).GetLocalScale())
        << "unchanged values keep the base";

    m_View->SetStateSyncMode(0);
    // A position no fixture contains, so that each of the three values has to be written by the
    // next message to pass.
    TransformOf(*m_Copy).SetLocalPosition(Vector3f(9, 9, 9));
    Receive(Fixture("transform_initial_full.hex"));
    EXPECT_EQ(Vector3f(1, 2, 3), Position());
    Receive(Fixture("transform_update_full.hex"));
    EXPECT_EQ(Vector3f(1.000011f, 2, 3), Position());
    // The base from the delta messages is gone once a full state has been applied.
    EXPECT_TRUE(m_View->GetPreviousState().empty());

    // A rotation too short to normalise becomes the identity, another one
    // is normalised by the setter.
    std::vector<std::uint8_t> turned = Fixture("transform_initial_full.hex");
    // The values start at byte 12; position and the rotation's x, y and z take 24 bytes, so this
    // is the first byte of w. Clearing it turns 1.0 (0x3F800000) into 0x00800000, about 1.2e-38,
    // whose square underflows to 0 in a float.
    turned[12 + 24] = 0x00; // w = 0: all four 0
    Receive(turned);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), TransformOf(*m_Copy).GetLocalRotation());
    // This makes w 0x40800000, which is 4.0. With x, y and z at 0, normalising divides by the
    // length and gives the identity again, this time through the setter.
    turned[12 + 24] = 0x40; // w = 2
    Receive(turned);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), TransformOf(*m_Copy).GetLocalRotation());
}

// All values must be read before any is written, otherwise a cut message would leave the object
// with a new position and its old scale.
TEST_F(NetworkStateApplyTest, ACutMessageChangesNothingAndIsReported)
{
    Receive(Fixture("transform_initial_delta.hex"));
    const std::vector<std::uint8_t> base = m_View->GetPreviousState();
    const std::vector<std::uint8_t> update = Fixture("transform_update_delta.hex");
    const std::vector<std::uint8_t> initial = Fixture("transform_initial_delta.hex");
    const std::vector<std::uint8_t> full = Fixture("transform_initial_full.hex");
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int32_t mode;
    };
    // The cuts fall at different depths: 12 bytes end right after the view ID, and 14 leave the
    // change bit and only 15 bits of x. The scale is 12 bytes in a full state, but 13 are cut from
    // the delta one because its change bits take room too.
    const Case cases[] = {
        {"update without its last byte", {update.begin(), update.end() - 1}, 1},
        {"update inside the new x", {update.begin(), update.begin() + 14}, 1},
        {"initial state without its scale", {initial.begin(), initial.end() - 13}, 1},
        {"full state without its scale", {full.begin(), full.end() - 12}, 0},
        {"nothing after the view ID", {update.begin(), update.begin() + 12}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_View->SetStateSyncMode(c.mode);
        // Set anew for each case to values that neither the base nor the messages hold, so even a
        // partial write would show.
        TransformOf(*m_Copy).SetLocalPositionRotationScale(
            Vector3f(4, 5, 6), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
        m_Log.Clear();
        Receive(c.bytes);
        EXPECT_EQ(Vector3f(4, 5, 6), Position());
        EXPECT_EQ(Vector3f(2, 2, 2), TransformOf(*m_Copy).GetLocalScale());
        // The base must survive as well, or the next good update would be applied to wrong values.
        // This includes the mode 0 case: switching the mode alone does not drop it.
        EXPECT_EQ(base, m_View->GetPreviousState());
        EXPECT_EQ(1, m_Log.CountContaining("for view ID AllocatedID: 60: it ends before its "
                                           "values do"));
        const SceneLogCapture::Message* line = nullptr;
        for (const auto& message : SceneLogCapture::Messages())
            if (message.text.find("it ends before") != std::string::npos)
                line = &message;
        // Stops here if no line was found, as the next check reads through the pointer.
        ASSERT_NE(nullptr, line);
        // The line must carry the view's instance ID, so that it can be traced to its object in
        // the log.
        EXPECT_EQ(m_View->GetInstanceID(), line->instanceID);
    }
}

// Two different failures: the observed component may exist but be of a kind that cannot be
// synchronized, or it may have been destroyed while the view still refers to it.
TEST_F(NetworkStateApplyTest, AViewWhoseObservedObjectIsGoneOrUnsupportedWritesItsLine)
{
    NetworkView& other = AddComponent<NetworkView>(MakeGameObject("Other"));
    // A network view is itself a component, which makes it a handy example of an unsupported kind.
    m_View->SetObserved(PPtr<Orvix::Component>(&other));
    Receive(Fixture("transform_initial_delta.hex"));
    EXPECT_EQ(1, m_Log.CountContaining("Network View synchronization error. Received packet but "
                                       "the observed class is not supported as a synchronization "
                                       "type"));
    GameObject& doomed = MakeGameObject("Doomed");
    m_View->SetObserved(PPtr<Orvix::Component>(&TransformOf(doomed)));
    // The view keeps its reference, which now leads to nothing when it is resolved.
    DestroyObjectChecked(&doomed);
    Receive(Fixture("transform_initial_delta.hex"));
    EXPECT_EQ(1, m_Log.CountContaining("Receiving state for an object whose network view exists "
                                       "but the observed object no longer exists"));

    // The sending side: an unsupported kind is reported, a gone one is
    // silent, and neither counts as a change.
    RakNet::BitStream stream;
    const std::vector<std::uint8_t> empty;
    m_Log.Clear();
    // m_View still refers to the destroyed transform here, so this is the silent case; a return of
    // false tells the caller there is nothing to send.
    EXPECT_FALSE(m_View->PackViewState(stream, &empty, nullptr, kNetworkInitialState));
    EXPECT_TRUE(SceneLogCapture::Messages().empty());
    m_View->SetObserved(PPtr<Orvix::Component>(&other));
    EXPECT_FALSE(m_View->PackViewState(stream, &empty, nullptr, kNetworkInitialState));
    EXPECT_EQ(1, m_Log.CountContaining("Network View synchronization of  NetworkView is not "
                                       "supported. Pack the state manually from a script."));
}

// The server accepts a state only from the player who owns the view's ID. The same message is sent
// for a view of the server, of another player and of the sender, and only the last may move.
TEST_F(NetworkStateSyncTest, APlayersStateForAViewItDoesNotOwnChangesNothing)
{
    BarePeer& player = Join();
    // A view of the player's own batch (2), and one of another player's (3).
    const std::uint32_t theirs = m_Manager->GetViewIDAllocator().AllocateBatch(9);
    NetworkView& own = AddComponent<NetworkView>(MakeGameObject("PlayersOwn"));
    own.SetObserved(PPtr<Orvix::Component>(&TransformOf(*own.GetGameObjectPtr())));
    // 100 is the first ID of batch 2 (2 * 50), which went to the player when it joined.
    own.AssignViewID(NetworkViewID::Allocated(100));
    NetworkView& foreign = AddComponent<NetworkView>(MakeGameObject("Foreign"));
    foreign.SetObserved(PPtr<Orvix::Component>(&TransformOf(*foreign.GetGameObjectPtr())));
    // The first ID of the batch just allocated; batch 3 would give 150.
    foreign.AssignViewID(NetworkViewID::Allocated(theirs * 50));
    ASSERT_EQ(1, m_Manager->GetViewIDOwner(NetworkViewID::Allocated(100)));

    struct Case
    {
        NetworkView* view;
        const char* refusal; // null: applied
    };
    const Case cases[] = {
        {m_View, "Refused state update for view 'AllocatedID: 60' from 127.0.0.1:"},
        {&foreign, "the sender does not own it"},
        {&own, nullptr},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        const std::vector<std::uint8_t> empty;
        RakNet::BitStream message;
        GameObject& source = MakeGameObject("Source");
        TransformOf(source).SetLocalPosition(Vector3f(7, 7, 7));
        NetworkView& packer = AddComponent<NetworkView>(source);
        packer.SetObserved(PPtr<Orvix::Component>(&TransformOf(source)));
        // The packer borrows the target's ID, so that the message names the target while its
        // values come from the source at (7, 7, 7).
        packer.AssignViewID(c.view->GetViewID());
        ASSERT_TRUE(packer.PackViewState(message, &empty, nullptr, kNetworkInitialState));
        // Destroyed before the message arrives, so that the ID leads to the target view again and
        // not to the packer.
        DestroyObjectChecked(&source);
        ASSERT_TRUE(player->Send(message, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                 Loopback(m_Manager->GetOwnPort()), false));
        // Waits for either outcome, so a wrong one fails in the checks below at once instead of
        // running into the timeout.
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                return m_Log.CountContaining("Refused state update") +
                           m_Log.CountContaining("Received state update for view ID") >
                       0;
            },
            Peers()));
        const Vector3f position = TransformOf(*c.view->GetGameObjectPtr()).GetLocalPosition();
        if (c.refusal != nullptr)
        {
            EXPECT_EQ(1, m_Log.CountContaining(c.refusal)) << c.refusal;
            EXPECT_NE(Vector3f(7, 7, 7), position);
        }
        else
            EXPECT_EQ(Vector3f(7, 7, 7), position);
    }
}

// Runs the whole route with a working local proxy: the server registers there, a client reaches it
// through the proxy, and the client's state must come out on the server's object.
TEST_F(NetworkManagerTest, AProxiedClientsStateReachesTheServerThroughTheLocalProxy)
{
    LocalConnectionProxy proxy;
    m_Manager->SetDebugLevel(2);
    m_Manager->SetUseProxy(true);
    m_Manager->SetProxyAddress(proxy.Address());
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0, false));
    // The relay port stays 0 until the proxy has answered, and the client cannot be passed on to
    // the server before that.
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetRelayPort() != 0; }, {}));

    BarePeer client;
    ASSERT_TRUE(client->Connect("127.0.0.1", proxy.Port(), "", 0));
    ASSERT_TRUE(PumpUntil([&] { return client.Find(14) >= 0; }, {&client}));
    // The client is connected to the proxy only; this message tells the proxy which server it
    // wants to reach.
    Orvix::Nat::ProxiedClientInit init;
    init.server = Loopback(m_Manager->GetOwnPort());
    RakNet::BitStream initMessage;
    Orvix::Nat::WriteProxiedClientInit(initMessage, init);
    ASSERT_TRUE(client->Send(initMessage, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                             proxy.Address(), false));
    // Once this arrives the server has accepted the client as a player, so the batch looked up
    // next exists.
    ASSERT_TRUE(PumpUntil([&] { return client.Find(kNetworkServerInit) >= 0; }, {&client}));

    // A view in the client's first batch, on the server.
    const std::vector<std::int32_t>& owners = m_Manager->GetViewIDAllocator().GetBatchOwners();
    // The index in this list is the batch number and the value is the owning player, so this finds
    // the first batch of player 1.
    const auto batch = std::find(owners.begin(), owners.end(), 1);
    ASSERT_NE(owners.end(), batch);
    // Batch number times batch size is the first ID of the batch, and 1 is added to take the
    // second: batch 2 of size 50 gives 101.
    const NetworkViewID id = NetworkViewID::Allocated(
        std::uint32_t(batch - owners.begin()) * m_Manager->GetViewIDAllocator().GetBatchSize() + 1);
    GameObject& object = MakeGameObject("ClientsOwn");
    NetworkView& view = AddComponent<NetworkView>(object);
    view.SetObserved(PPtr<Orvix::Component>(&TransformOf(object)));
    view.AssignViewID(id);

    // The client's initial state behind 133, as a proxied client sends it.
    GameObject& source = MakeGameObject("Source");
    TransformOf(source).SetLocalPosition(Vector3f(7, 8, 9));
    NetworkView& packer = AddComponent<NetworkView>(source);
    packer.SetObserved(PPtr<Orvix::Component>(&TransformOf(source)));
    packer.AssignViewID(id);
    const std::vector<std::uint8_t> empty;
    RakNet::BitStream state;
    ASSERT_TRUE(packer.PackViewState(state, &empty, nullptr, kNetworkInitialState));
    // As the packer shares the view's ID, it has to go before the server looks that ID up.
    DestroyObjectChecked(&source);
    RakNet::BitStream prefixed;
    // The manager is the server here, so the prefix a proxied client would add is written by hand.
    prefixed.Write(std::uint8_t(kNetworkProxyState));
    prefixed.Write(state);
    ASSERT_TRUE(client->Send(prefixed, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                             proxy.Address(), false));
    // The position is both the signal to stop waiting and the proof that the state was applied.
    ASSERT_TRUE(PumpUntil(
        [&] { return TransformOf(object).GetLocalPosition() == Vector3f(7, 8, 9); }, {&client}));
    // The line names the client's own port and not the proxy's, so the server has traced the
    // relayed message back to the player who sent it.
    EXPECT_EQ(1, m_Log.CountContaining("State update from client 127.0.0.1:" +
                                       std::to_string(client.Port()) + ", through proxy"));
}
