/*
 * Drives the network manager's instantiate and destroy calls with one fixture parameter block and
 * checks what is created, logged, passed on and refused. The fixture class builds a prefab, starts
 * a real server and joins one bare client as player 1. The first test sends its calls over the
 * loopback connection; the others hand bytes straight to the RPC handlers together with a sender
 * of their choice. Edits at fixed byte offsets turn the one block into the other cases. Results
 * are read from the object registry, the log, the shared event list and the calls that further
 * peers recorded.
 */
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Views/NetworkView.h"
#include "tests/Runtime/Networking/Manager/NetworkTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The prefab GUID of the parameter fixture, and one whose prefab is gone.
NetworkPrefabGUID FixtureGUID(std::uint32_t first = 0x0A0B0C0Du)
{
    // The last three words are fixed, so the first alone picks the case: 0x0A0B0C0D is mapped to
    // the prefab, 0x0A0B0C0E to an instance ID without an object, and 0x0A0B0C0F is not mapped.
    NetworkPrefabGUID guid;
    guid.data[0] = first;
    guid.data[1] = 0x11121314u;
    guid.data[2] = 0x21222324u;
    guid.data[3] = 0x31323334u;
    return guid;
}

// Byte offsets in the fixture.
constexpr std::size_t kGUIDFirstWordEnd = 7;
// One byte, directly behind the four GUID words at offsets 4 to 19. The prefab's root has three
// components, so 0 to 2 are in range and 3 is the first value refused.
constexpr std::size_t kComponentIndex = 20;
// Last byte of a big-endian count at offsets 49 to 52, so a small count such as the fixture's 2
// sits in this byte alone. The compressed view IDs follow it, two bytes each.
constexpr std::size_t kViewIDCountEnd = 52;

// Compressed allocated IDs 3 and 100, and scene ID 1 with prefix 0.
const std::vector<std::uint8_t> kAllocated3 = {0x40, 0xC0};
// 100 falls into batch 2, which SetUp gives to player 7, so player 1 may not use it.
const std::vector<std::uint8_t> kAllocated100 = {0x59, 0x00};
const std::vector<std::uint8_t> kScene1 = {0x00, 0x04};

// Log lines go into the event list too, so their order against the
// components' after-load calls shows.
void RecordLogAsEvent(const char* message, std::string&, std::string&, int, std::string&, int&,
                      int mode, std::int32_t instanceID)
{
    // The line is kept in the capture's list as well, so checks that count log text go on working
    // while this hook is installed.
    SceneLogCapture::Messages().push_back({message, mode, instanceID});
    Events().push_back(std::string("log:") + message);
}

// Walks the components in order and returns the first view, or null if the object has none. The
// class check comes before the static_cast, which checks nothing itself.
NetworkView* ViewOf(GameObject& gameObject)
{
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentList())
        if (pair.component != nullptr && pair.component->IsDerivedFrom(NetworkView::kClassID))
            return static_cast<NetworkView*>(pair.component);
    return nullptr;
}

// Adds a prefab and a joined client to the manager fixture, with helpers that feed bytes to a
// handler and find the clone it made. gtest builds a new object for each test, so the members
// below start afresh every time.
class NetworkInstantiateTest : public NetworkManagerTest
{
protected:
    // Prefab (Transform, NetworkView, MeshFilter) > Child (Transform,
    // NetworkView holding scene ID 9); a server whose player 1 (a bare
    // client) has batches 0 and 1, and batch 2 given to player 7.
    void SetUp() override
    {
        // The base class goes first, because everything below already works on m_Manager.
        NetworkManagerTest::SetUp();
        m_Prefab = &MakeGameObject("Prefab");
        AddComponent<NetworkView>(*m_Prefab);
        AddComponent<TestComponent>(*m_Prefab);
        GameObject& child = MakeGameObject("Child", &TransformOf(*m_Prefab));
        AddComponent<NetworkView>(child).AssignViewID(NetworkViewID::Scene(0, 9));
        m_Manager->GetAssetToPrefab()[FixtureGUID()] = PPtr<GameObject>(m_Prefab);
        // This GUID is in the map, but its pointer leads to no object. That is a different failure
        // from a GUID the map lacks, and it has its own log line.
        m_Manager->GetAssetToPrefab()[FixtureGUID(0x0A0B0C0Eu)] =
            PPtr<GameObject>(InstanceID(424242));
        m_Fixture = ReadHexFixture("Fixtures/instantiate_parameters.hex");

        // Port 0 leaves the choice of port to the system, so the client has to ask GetOwnPort for
        // the real one.
        ASSERT_TRUE(m_Manager->InitializeServer(4, 0, false));
        m_Client = std::make_unique<BarePeer>();
        ASSERT_TRUE((*m_Client)->Connect("127.0.0.1", m_Manager->GetOwnPort(), "", 0));
        ASSERT_TRUE(PumpUntil([&] { return m_Client->Find(14) >= 0; }, {m_Client.get()}));
        // 0x83 is message 131. Being connected does not yet make the client a player; the wait
        // below ends when the server counts it as one.
        const std::uint8_t init[] = {0x83, 0, 0, 0, 1};
        ASSERT_TRUE((*m_Client)->Send(init, 5, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                      ServerAddress(), false));
        ASSERT_TRUE(
            PumpUntil([&] { return m_Manager->GetConnectionCount() == 1; }, {m_Client.get()}));
        // Getting number 2 shows that batches 0 and 1 were handed out before. The tests rest on
        // this: ID 60 belongs to the client, ID 100 to player 7.
        ASSERT_EQ(2u, m_Manager->GetViewIDAllocator().AllocateBatch(7));
        m_Manager->SetDebugLevel(2);
        // Cleared last, so that lines and events from connecting do not count in the tests.
        Events().clear();
        m_Log.Clear();
    }
    RakNet::SystemAddress ServerAddress() { return Loopback(m_Manager->GetOwnPort()); }
    RakNet::SystemAddress Player() { return m_Client->LoopbackAddress(); }

    // Runs a handler directly, without the network, and returns when it is done. The sender is
    // whatever the test claims, which lets it speak for a system that is not connected. The
    // parameters only point into the bytes, so the bytes must outlive the call.
    static void Call(void (*procedure)(RakNet::RpcParameters*),
                     const std::vector<std::uint8_t>& bytes, const RakNet::SystemAddress& sender)
    {
        RakNet::RpcParameters parameters;
        parameters.input = bytes.data();
        parameters.numberOfBitsOfData = std::uint32_t(bytes.size() * 8);
        parameters.sender = sender;
        procedure(&parameters);
    }
    // The clone whose root view holds allocated ID 1, or null.
    GameObject* FindClone()
    {
        // The prefab itself is skipped, as is a view without a game object. A clone left over from
        // an earlier call would be found again, so tests that make several clones must destroy
        // each one first.
        for (NetworkViewBase* view : m_Manager->GetAllViews())
        {
            NetworkView& networkView = *static_cast<NetworkView*>(view);
            if (networkView.GetViewID() == NetworkViewID::Allocated(1) &&
                networkView.GetGameObjectPtr() != nullptr &&
                networkView.GetGameObjectPtr() != m_Prefab)
                return networkView.GetGameObjectPtr();
        }
        return nullptr;
    }
    NetworkView& ChildViewOf(GameObject& root)
    {
        // Needs a root with at least one child that has a view; neither pointer is checked.
        return *ViewOf(*TransformOf(root).GetChild(0).GetGameObjectPtr());
    }

    GameObject* m_Prefab = nullptr;
    // Kept as read. Tests that need other bytes edit a copy.
    std::vector<std::uint8_t> m_Fixture;
    // Held by pointer because it is made in SetUp, once the server is running.
    std::unique_ptr<BarePeer> m_Client;
};
} // namespace

// The whole path over the network: the client sends the call, pumping delivers it, and the clone
// is then checked for its name, pose, IDs, owner and the order of events. A destroy call sent the
// same way removes it.
TEST_F(NetworkInstantiateTest, AFixtureCallFromAPlayerClonesThePrefabAndGivesItsViewsTheIDs)
{
    SetLogMessageHook(RecordLogAsEvent);
    const std::size_t before = GetRegisteredObjectCount();
    ASSERT_TRUE((*m_Client)->Rpc("__RPCNetworkInstantiate", m_Fixture.data(),
                                 std::uint32_t(m_Fixture.size() * 8), RakNet::HIGH_PRIORITY,
                                 RakNet::RELIABLE_ORDERED, 0, ServerAddress(), false));
    ASSERT_TRUE(PumpUntil([&] { return FindClone() != nullptr; }, {m_Client.get()}));
    // Seven new objects: the root with its transform, view and mesh filter makes four, the child
    // with its transform and view makes three.
    EXPECT_EQ(before + 7, GetRegisteredObjectCount());

    GameObject& clone = *FindClone();
    EXPECT_STREQ("Prefab(Clone)", clone.GetName());
    EXPECT_EQ(Vector3f(1, 2, 3), TransformOf(clone).GetPosition());
    const Quaternionf rotation = TransformOf(clone).GetRotation();
    // 0.6 and 0.8 already form a unit quaternion (0.36 + 0.64 = 1), so normalizing would leave
    // them as sent; the tolerance covers rounding.
    EXPECT_NEAR(0.6f, rotation.y, 1e-6f);
    EXPECT_NEAR(0.8f, rotation.w, 1e-6f);
    NetworkView& childView = ChildViewOf(clone);
    EXPECT_EQ(NetworkViewID::Allocated(2), childView.GetViewID());
    EXPECT_EQ(Player(), childView.GetOwnerAddress()) << "the sender owns batch 0";
    EXPECT_EQ(0, m_Log.CountContaining("non-matching number"));

    // The IDs are set in walk order before the clones wake.
    const std::vector<std::string>& events = Events();
    // An event that is missing gives events.size(), not a negative number.
    const auto at = [&](const std::string& event)
    { return std::find(events.begin(), events.end(), event) - events.begin(); };
    const auto firstID = at("log:Assigning a view ID: old view ID 'AllocatedID: 0', new view ID "
                            "'AllocatedID: 1'\n");
    const auto secondID = at("log:Assigning a view ID: old view ID 'SceneID: 9 Level Prefix: 0', "
                             "new view ID 'AllocatedID: 2'\n");
    const auto awake = at("afterload:Prefab(Clone):MeshFilter:4");
    // This bound must be checked first. Once the wake event is known to be present, the two
    // comparisons below also prove that both log lines are, since a missing one would give the
    // largest index.
    ASSERT_LT(awake, std::ptrdiff_t(events.size()));
    EXPECT_LT(firstID, secondID);
    EXPECT_LT(secondID, awake);

    // Destroyed again by its root view's ID.
    const InstanceID cloneID = clone.GetInstanceID();
    // The fixture ends in two IDs of two bytes each, so the root's ID is the pair before the last
    // two bytes. It is sent as 16 bits.
    const std::vector<std::uint8_t> rootID(m_Fixture.end() - 4, m_Fixture.end() - 2);
    ASSERT_TRUE((*m_Client)->Rpc("__RPCNetworkDestroy", rootID.data(), 16, RakNet::HIGH_PRIORITY,
                                 RakNet::RELIABLE_ORDERED, 0, ServerAddress(), false));
    ASSERT_TRUE(
        PumpUntil([&] { return FindObjectInInstanceIDMap(cloneID) == nullptr; }, {m_Client.get()}));
    EXPECT_EQ(1, m_Log.CountContaining("Network destroying view ID 'AllocatedID: 1'"));
    EXPECT_EQ(nullptr, FindClone());
}

// Each row edits a copy of the fixture and calls the handler as player 1. A wrong number of IDs is
// reported but still gives a clone; a bad GUID, a bad component index or an ID outside the
// sender's batches gives none.
TEST_F(NetworkInstantiateTest, ParameterAndSenderCasesOnAServer)
{
    struct Case
    {
        const char* what;
        // Changes the copied bytes in place and may also change their length.
        std::function<void(std::vector<std::uint8_t>&)> edit;
        const char* error; // null: none
        bool created;
        NetworkViewID childID; // of a clone
    };
    // Makes an edit that swaps the child's ID, the last two bytes, for another. The inner lambda
    // copies the ID, as it is called long after the outer one has returned.
    const auto withSecondID = [](const std::vector<std::uint8_t>& id)
    {
        return [id](std::vector<std::uint8_t>& bytes)
        {
            bytes.resize(bytes.size() - 2);
            bytes.insert(bytes.end(), id.begin(), id.end());
        };
    };
    const Case cases[] = {
        {"the fixture", [](std::vector<std::uint8_t>&) {}, nullptr, true,
         NetworkViewID::Allocated(2)},
        {"three IDs",
         [](std::vector<std::uint8_t>& bytes)
         {
             // The count and the IDs grow together, so the surplus ID can be read but finds no
             // view. The child keeps ID 2.
             bytes[kViewIDCountEnd] = 3;
             bytes.insert(bytes.end(), kAllocated3.begin(), kAllocated3.end());
         },
         "Network.Instantiate received non-matching number of view id's as contained in prefab",
         true, NetworkViewID::Allocated(2)},
        {"one ID",
         [](std::vector<std::uint8_t>& bytes)
         {
             // The only ID goes to the root, so the child is left with the scene ID 9 it copied
             // from the prefab.
             bytes[kViewIDCountEnd] = 1;
             bytes.resize(bytes.size() - 2);
         },
         "Network.Instantiate received non-matching number of view id's as contained in prefab",
         true, NetworkViewID::Scene(0, 9)},
        {"a count of 2147483647 with two IDs sent",
         [](std::vector<std::uint8_t>& bytes)
         {
             // Makes the count 0x7FFFFFFF, the largest signed 32-bit value, while four bytes of
             // IDs follow. The outcome must be the same as for a small mismatch: one error line
             // and both real IDs assigned.
             bytes[kViewIDCountEnd - 3] = 0x7F;
             bytes[kViewIDCountEnd - 2] = 0xFF;
             bytes[kViewIDCountEnd - 1] = 0xFF;
             bytes[kViewIDCountEnd] = 0xFF;
         },
         "Network.Instantiate received non-matching number of view id's as contained in prefab",
         true, NetworkViewID::Allocated(2)},
        {"component 2, the mesh filter",
         [](std::vector<std::uint8_t>& bytes) { bytes[kComponentIndex] = 2; }, nullptr, true,
         NetworkViewID::Allocated(2)},
        {"component index equal to the count",
         [](std::vector<std::uint8_t>& bytes) { bytes[kComponentIndex] = 3; },
         "Network.Instantiate component index is out of bounds.",
         false,
         {}},
        {"unknown GUID",
         [](std::vector<std::uint8_t>& bytes) { bytes[kGUIDFirstWordEnd] = 0x0F; },
         "Network.Instantiate on the receiving client failed because the asset couldn't be found "
         "in the project",
         false,
         {}},
        {"GUID of a prefab that is gone",
         [](std::vector<std::uint8_t>& bytes) { bytes[kGUIDFirstWordEnd] = 0x0E; },
         "Network.Instantiate sent component but found asset is not a prefab.",
         false,
         {}},
        {"an ID of player 7's batch",
         withSecondID(kAllocated100),
         "is not in a batch of the sender",
         false,
         {}},
        {"a scene ID",
         withSecondID(kScene1),
         "view ID SceneID: 1 Level Prefix: 0 is not in a batch",
         false,
         {}},
        {"cut inside the GUID",
         [](std::vector<std::uint8_t>& bytes) { bytes.resize(10); },
         "asset couldn't be found",
         false,
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for every row, so that edits do not add up.
        std::vector<std::uint8_t> bytes = m_Fixture;
        c.edit(bytes);
        m_Log.Clear();
        const std::size_t before = GetRegisteredObjectCount();
        Call(&NetworkManager::RPCNetworkInstantiate, bytes, Player());
        GameObject* clone = FindClone();
        EXPECT_EQ(c.created, clone != nullptr);
        // A refused call must leave the count as it was, which also rules out a half-built clone
        // that FindClone would miss.
        EXPECT_EQ(c.created ? before + 7 : before, GetRegisteredObjectCount());
        // Rows without an error look for the common prefix instead, so that any line containing it
        // fails them.
        EXPECT_EQ(c.error != nullptr ? 1 : 0,
                  m_Log.CountContaining(c.error != nullptr ? c.error : "Network.Instantiate"));
        if (clone != nullptr)
        {
            EXPECT_EQ(c.childID, ChildViewOf(*clone).GetViewID());
            // The next row would otherwise find this clone and take it for its own.
            DestroyObjectChecked(clone);
        }
    }

    // A group the sender's receive mask leaves out creates nothing.
    m_Manager->FindPlayer(Player())->receiveGroups = ~1u;
    const std::size_t before = GetRegisteredObjectCount();
    m_Manager->SetDebugLevel(1);
    // The mask ~1u has only bit 0 clear, so being ignored here shows that the fixture's call is
    // for group 0.
    Call(&NetworkManager::RPCNetworkInstantiate, m_Fixture, Player());
    EXPECT_EQ(before, GetRegisteredObjectCount());
    EXPECT_EQ(1, m_Log.CountContaining(
                     "Network.Instantiate was ignored since the group of the network view is "
                     "disabled."));
    // So does a system that is not a player.
    m_Log.Clear();
    Call(&NetworkManager::RPCNetworkInstantiate, m_Fixture, Loopback(4000));
    EXPECT_EQ(before, GetRegisteredObjectCount());
    EXPECT_EQ(1, m_Log.CountContaining("was ignored since the group"));
    // The stream takes its length in bytes, unlike the RPC parameters, which count bits.
    RakNet::BitStream stream(m_Fixture.data(), std::uint32_t(m_Fixture.size()));
    // Called directly, because the handler stops at the group check for this sender and does not
    // get as far as the line expected here.
    EXPECT_EQ(nullptr, m_Manager->InstantiatePrefab(stream, Loopback(4000), -1.0));
    EXPECT_EQ(1, m_Log.CountContaining("Refused Network.Instantiate from 127.0.0.1:4000: the "
                                       "sender is not a player"));
}

// Sets up one view of the sender, one of player 7 and one with a scene ID, then tries to destroy
// each. Only the first may go, and only when its owner asks.
TEST_F(NetworkInstantiateTest, DestroyOnAServerTakesOnlyTheSendersViews)
{
    NetworkView& owned = AddComponent<NetworkView>(MakeGameObject("Owned"));
    owned.AssignViewID(NetworkViewID::Allocated(60));
    NetworkView& theirs = AddComponent<NetworkView>(MakeGameObject("Theirs"));
    theirs.AssignViewID(NetworkViewID::Allocated(100));
    NetworkView& scene = AddComponent<NetworkView>(MakeGameObject("Scene"));
    scene.AssignViewID(NetworkViewID::Scene(0, 1));
    // Instance IDs are taken now, since the references and object pointers must not be used once
    // an object is destroyed.
    const InstanceID ownedObject = owned.GetGameObjectPtr()->GetInstanceID();
    const InstanceID theirObject = theirs.GetGameObjectPtr()->GetInstanceID();
    const InstanceID sceneObject = scene.GetGameObjectPtr()->GetInstanceID();

    struct Case
    {
        std::vector<std::uint8_t> id;
        RakNet::SystemAddress sender;
        const char* error; // null: destroyed
    };
    // The successful row comes last, because the stranger's attempt on ID 60 needs that object
    // still alive. ID 3 is in the sender's own batch but no view has it, so that row gets past
    // ownership and fails in the lookup.
    const Case cases[] = {
        {kAllocated100, Player(),
         "Refused Network.Destroy of view ID 'AllocatedID: 100' from 127.0.0.1:"},
        {kScene1, Player(), "Refused Network.Destroy of view ID 'SceneID: 1 Level Prefix: 0'"},
        {{0x4F, 0x00}, Loopback(4000), "Refused Network.Destroy of view ID 'AllocatedID: 60'"},
        {kAllocated3, Player(),
         "Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 3' "
         "could not be located."},
        {{0x4F, 0x00}, Player(), nullptr},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        Call(&NetworkManager::RPCNetworkDestroy, c.id, c.sender);
        if (c.error != nullptr)
        {
            EXPECT_EQ(1, m_Log.CountContaining(c.error)) << c.error;
        }
    }
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(ownedObject));
    EXPECT_NE(nullptr, FindObjectInInstanceIDMap(theirObject));
    EXPECT_NE(nullptr, FindObjectInInstanceIDMap(sceneObject));
}

// With the manager as a client, ownership by batch no longer decides: the server's address is
// accepted and any other sender is refused, for both calls.
TEST_F(NetworkInstantiateTest, OnAClientOnlyTheServerInstantiatesAndDestroys)
{
    // This manager becomes a client of a bare server that gives it player
    // index 3; its server record carries index 7.
    m_Manager->Disconnect(0, true);
    BarePeer server(4);
    ASSERT_TRUE(BecomeClientOf(server));
    m_Log.Clear();

    const std::size_t before = GetRegisteredObjectCount();
    Call(&NetworkManager::RPCNetworkInstantiate, m_Fixture, Loopback(4000));
    RakNet::BitStream stream(m_Fixture.data(), std::uint32_t(m_Fixture.size()));
    EXPECT_EQ(nullptr, m_Manager->InstantiatePrefab(stream, Loopback(4000), -1.0));
    // One line from two calls: only the direct call reaches this check, the handler having stopped
    // earlier.
    EXPECT_EQ(1, m_Log.CountContaining("Refused Network.Instantiate from 127.0.0.1:4000: it does "
                                       "not come from the server"));
    EXPECT_EQ(before, GetRegisteredObjectCount());
    Call(&NetworkManager::RPCNetworkInstantiate, m_Fixture, server.LoopbackAddress());
    GameObject* clone = FindClone();
    ASSERT_NE(nullptr, clone) << "the server may use any IDs";
    EXPECT_EQ(RakNet::UNASSIGNED_SYSTEM_ADDRESS, ViewOf(*clone)->GetOwnerAddress());

    const InstanceID cloneID = clone->GetInstanceID();
    const std::vector<std::uint8_t> rootID(m_Fixture.end() - 4, m_Fixture.end() - 2);
    // The same bytes are sent twice, first by a stranger and then by the server, so the sender
    // alone makes the difference.
    Call(&NetworkManager::RPCNetworkDestroy, rootID, Loopback(4000));
    EXPECT_EQ(1, m_Log.CountContaining(
                     "Refused Network.Destroy of view ID 'AllocatedID: 1' from 127.0.0.1:4000: "
                     "it does not come from the server"));
    EXPECT_NE(nullptr, FindObjectInInstanceIDMap(cloneID));
    Call(&NetworkManager::RPCNetworkDestroy, rootID, server.LoopbackAddress());
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(cloneID));
}

// Two more players watch what the server sends on. A call that failed or was refused must reach
// neither them nor the buffer kept by the server; one that worked must reach both.
TEST_F(NetworkInstantiateTest, AServerPassesOnAndBuffersOnlyInstantiationsThatTookPlace)
{
    BarePeer second;
    BarePeer third;
    for (BarePeer* peer : {&second, &third})
    {
        // Recording is set up before the peer joins, so that no call can arrive unrecorded.
        peer->RecordCalls({"__RPCNetworkInstantiate", "__RPCNetworkDestroy", "Marker"});
        ASSERT_TRUE(JoinAsPlayer(*peer, {m_Client.get(), &second, &third}));
    }
    const std::vector<BarePeer*> others = {&second, &third};
    // Marker calls are recorded too but left out here, so the lists compared hold just the two
    // calls under test.
    const auto callsOf = [](const BarePeer& peer)
    {
        std::vector<std::string> names;
        for (const std::string& name : peer.CallNames())
            if (name != "Marker")
                names.push_back(name);
        return names;
    };
    // Gives a default call if there is none. The checks on the list of names come first and stop
    // the test in that case.
    const auto firstCall = [](const BarePeer& peer)
    {
        for (const ReceivedCall& call : peer.Calls())
            if (call.name != "Marker")
                return call;
        return ReceivedCall();
    };

    // Failed (unknown GUID) and refused (an ID of player 7's batch): nothing
    // is passed on or kept.
    std::vector<std::uint8_t> unknown = m_Fixture;
    unknown[kGUIDFirstWordEnd] = 0x0F;
    std::vector<std::uint8_t> foreign = m_Fixture;
    foreign.resize(foreign.size() - 2);
    foreign.insert(foreign.end(), kAllocated100.begin(), kAllocated100.end());
    for (const std::vector<std::uint8_t>* bytes : {&unknown, &foreign})
        Call(&NetworkManager::RPCNetworkInstantiate, *bytes, Player());
    // An empty list means something only behind the fence; without it a call could still be on its
    // way.
    ASSERT_TRUE(Fence(others));
    EXPECT_TRUE(m_Manager->GetRPCBuffer().empty());
    EXPECT_TRUE(callsOf(second).empty());
    EXPECT_TRUE(callsOf(third).empty());

    // A clone made: every other player gets the call with the sender's time
    // stamp, and it is kept.
    RakNet::RpcParameters parameters;
    // Filled by hand, because Call sets no time stamp.
    parameters.input = m_Fixture.data();
    parameters.numberOfBitsOfData = std::uint32_t(m_Fixture.size() * 8);
    parameters.sender = Player();
    parameters.hasRemoteTimestamp = true;
    parameters.remoteTimestamp = 4321;
    NetworkManager::RPCNetworkInstantiate(&parameters);
    ASSERT_NE(nullptr, FindClone());
    ASSERT_TRUE(Fence(others));
    for (BarePeer* peer : others)
    {
        ASSERT_EQ(std::vector<std::string>{"__RPCNetworkInstantiate"}, callsOf(*peer));
        EXPECT_EQ(m_Fixture, firstCall(*peer).parameters);
        EXPECT_EQ(4321u, firstCall(*peer).timeStamp);
    }
    ASSERT_EQ(1u, m_Manager->GetRPCBuffer().size());
    EXPECT_EQ(1, m_Manager->GetRPCBuffer()[0].playerID);
    // The buffered entry belongs to player 1 but to no view, so its view ID is the default one.
    EXPECT_EQ(NetworkViewID(), m_Manager->GetRPCBuffer()[0].viewID);
    EXPECT_EQ(m_Fixture, m_Manager->GetRPCBuffer()[0].parameters.CopyData());

    // Its destruction goes on to the others too, without a time stamp, and
    // is not kept.
    ReceivedCalls().clear();
    const std::vector<std::uint8_t> rootID(m_Fixture.end() - 4, m_Fixture.end() - 2);
    Call(&NetworkManager::RPCNetworkDestroy, rootID, Player());
    EXPECT_EQ(nullptr, FindClone());
    ASSERT_TRUE(Fence(others));
    for (BarePeer* peer : others)
    {
        ASSERT_EQ(std::vector<std::string>{"__RPCNetworkDestroy"}, callsOf(*peer));
        EXPECT_EQ(rootID, firstCall(*peer).parameters);
        EXPECT_FALSE(firstCall(*peer).hasTimeStamp);
    }
    // Still one: the destruction is not added, and the instantiation stays buffered although its
    // clone is gone.
    EXPECT_EQ(1u, m_Manager->GetRPCBuffer().size());

    // A destruction refused by ownership goes nowhere.
    ReceivedCalls().clear();
    Call(&NetworkManager::RPCNetworkDestroy, kAllocated100, Player());
    ASSERT_TRUE(Fence(others));
    EXPECT_TRUE(callsOf(second).empty());
}
