// Script methods called with network arguments, "OnNetworkInstantiate" of
// instantiated scripts and a script's "OnSerializeNetworkView", in the
// process-wide engine of the script component tests. A network manager
// serves one bare player on 127.0.0.1.
#include "tests/Runtime/Networking/Manager/NetworkScriptClasses.h"

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Peer.h"
#include "Platform/RakNet/StringCompressor.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Manager/NetworkScriptInvocation.h"
#include "Runtime/Networking/Views/NetworkView.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Runtime/Networking/Manager/NetworkLogCapture.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
ScriptingClassPtr NetworkTestClass(const char* name)
{
    return FindScriptingClass("BehaviourTests.dll", "NetworkTests", name);
}

RakNet::SystemAddress Loopback(std::uint16_t port)
{
    RakNet::SystemAddress address;
    address.FromStringAndPort("127.0.0.1", port);
    return address;
}

// SetUp installs a fresh manager and a Receiver script on "Host" for each test. Tests that need a
// real sender call ServeOnePlayer first; the others hand bytes straight to Invoke. What the
// scripts did is read from ScriptLog and what the engine reported from m_Log, so a test clears
// both before the step it checks.
class NetworkScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = static_cast<NetworkManager*>(Object::CreateByClassID(
            NetworkManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        // The manager is reached through a process-wide slot, so it has to be registered before a
        // test runs and unregistered before TearDown destroys it.
        SetGlobalManager(kManagerNetworkManager, m_Manager);
        m_Manager->SetSendrate(0.0f);
        m_Host = CreateTestGameObject("Host", true);
        m_Receiver = AddTestScript(*m_Host, NetworkTestClass("Receiver"));
        // A fatal failure here skips the test body but still runs TearDown, which is why TearDown
        // has to cope with a half-built fixture.
        ASSERT_NE(nullptr, m_Receiver);
        // ScriptLog outlives a single test, so lines left from earlier work are dropped before the
        // exact comparisons.
        ScriptLog().clear();
    }
    void TearDown() override
    {
        // Null unless ServeOnePlayer ran, since most of the work here needs no connection.
        if (m_Client != nullptr)
        {
            m_Client->Shutdown(0);
            RakNet::PeerFactory::DestroyPeer(m_Client);
        }
        ResetBehaviourTestWorld();
        // The slot is emptied before the manager is destroyed, so that it does not point at a dead
        // object in between.
        SetGlobalManager(kManagerNetworkManager, nullptr);
        DestroyObjectChecked(m_Manager);
    }
    // The manager serves; a bare peer joins as player 1.
    void ServeOnePlayer()
    {
        // No port is fixed here; the one in use is read back with GetOwnPort for both the
        // connection and the message below.
        ASSERT_TRUE(m_Manager->InitializeServer(4, 0, false));
        m_Client = RakNet::PeerFactory::CreatePeer();
        ASSERT_EQ(RakNet::RAKNET_STARTED, m_Client->Startup(1, 1, 0));
        ASSERT_TRUE(m_Client->Connect("127.0.0.1", m_Manager->GetOwnPort(), "", 0));
        bool accepted = false;
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                while (RakNet::Packet* packet = m_Client->Receive())
                {
                    // Once set, the flag stays set: later packets in the same drain must not undo
                    // it, because PumpUntil asks the predicate again before it returns.
                    accepted =
                        accepted || packet->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED;
                    // Packets from Receive belong to the peer and have to be handed back to it one
                    // by one.
                    m_Client->DeallocatePacket(packet);
                }
                return accepted;
            }));
        // An accepted connection is not yet a player. The manager counts the peer after this
        // five-byte message has arrived, so the order is connect, wait for acceptance, send, then
        // wait for the count.
        const std::uint8_t init[] = {0x83, 0, 0, 0, 1};
        ASSERT_TRUE(m_Client->Send(init, 5, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                   Loopback(m_Manager->GetOwnPort()), false));
        ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetConnectionCount() == 1; }));
    }
    // Runs the manager for up to 1000 passes of 5 ms, roughly five seconds, so a lost packet fails
    // the test instead of hanging it. The predicate is evaluated again after the loop, so it must
    // keep returning true once it has.
    bool PumpUntil(const std::function<bool()>& done)
    {
        for (int pass = 0; pass < 1000 && !done(); ++pass)
        {
            m_Manager->NetworkUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // The client's address as the server sees it: loopback plus the client's own port. It
    // dereferences m_Client, so ServeOnePlayer must have run before.
    RakNet::SystemAddress Player() { return Loopback(m_Client->GetInternalID(0).port); }
    ScriptingMethodHandle Method(const char* name)
    {
        return FindScriptMethodByName(m_Receiver->GetClass(), name, -1, nullptr);
    }
    // Calls the Receiver's method with the bytes as its packed arguments. Sender, view ID 9 and
    // time stamp travel beside the stream and fill the message info, with milliseconds turned into
    // seconds: 2500.0 is logged as 2.500000. The default sender matches no player and is logged as
    // -1.
    bool Invoke(const char* name, const std::vector<std::uint8_t>& bytes,
                const RakNet::SystemAddress& sender = RakNet::UNASSIGNED_SYSTEM_ADDRESS,
                double timeStampMs = 2500.0)
    {
        RakNet::BitStream stream(bytes.data(), std::uint32_t(bytes.size()));
        return InvokeNetworkScriptMethod(*m_Receiver, Method(name), stream, sender,
                                         NetworkViewID::Allocated(9), timeStampMs, m_Host);
    }

    NetworkManager* m_Manager = nullptr;
    Orvix::GameObject* m_Host = nullptr;
    MonoBehaviour* m_Receiver = nullptr;
    RakNet::Peer* m_Client = nullptr;
    // As a member it exists before SetUp and until after TearDown, so it also sees messages from
    // building and joining; tests clear it first.
    NetworkLogCapture m_Log;
};

// The fixed front part of the refusal; the method and class names are appended where it is
// compared.
const char* const kMismatch =
    "Failed to invoke arriving RPC method because the parameters didn't match the function "
    "declaration.";
} // namespace

TEST_F(NetworkScriptTest, ArgumentsAreDecodedByTheDeclaredTypes)
{
    // Without a joined player the sender's address could not be resolved to the 1 expected in the
    // first log line.
    ServeOnePlayer();
    ScriptLog().clear();
    m_Log.Clear();
    EXPECT_TRUE(Invoke("IntFloatInfo", ReadHexFixture("Fixtures/args_int_float_info.hex"), Player(),
                       2500.0));
    EXPECT_TRUE(Invoke("IntsThenInt", ReadHexFixture("Fixtures/args_int_array_and_int.hex")));
    EXPECT_TRUE(Invoke("Nothing", {}));
    EXPECT_EQ((std::vector<std::string>{"IntFloatInfo 7 2.500000 2.500000 1 9@setup",
                                        "IntsThenInt 1 2 3 / 4@setup", "Nothing@setup"}),
              ScriptLog());
    EXPECT_TRUE(m_Log.Lines().empty());

    // Every kind at once: bool, int, float, string, player, view ID,
    // vector, rotation, the message info and a Vector3 array.
    RakNet::BitStream all;
    all.Write(true);
    all.Write(std::int32_t(-3));
    all.Write(0.25f);
    ASSERT_TRUE(RakNet::StringCompressor::Encode("lane two", all));
    all.Write(std::int32_t(6));
    ASSERT_TRUE(NetworkViewID::Allocated(100).Write(all));
    // Seven floats in a row: the vector (1, 2, 3), then the rotation (0, 0, 0, 1). The script logs
    // 3.000000 and 1.000000 from them, the last component of each, so a slip of one float would
    // show.
    for (float value : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        all.Write(value);
    // Nothing is written for the message info, although it stands before the array in the
    // parameter list: it takes no bits from the stream. This count of 2 therefore follows the
    // rotation directly.
    all.Write(std::int32_t(2));
    const float points[6] = {1, 2, 3, 4, 5, 6};
    // The elements are copied as they lie in memory, 6 floats or 192 bits, whereas the count
    // before them goes through Write.
    all.WriteBits(reinterpret_cast<const std::uint8_t*>(points), sizeof(points) * 8, true);
    ScriptLog().clear();
    // A negative time is passed on as it is, -1000 ms becoming -1.000000, and the unassigned
    // sender gives player -1. The closing 9 and 2 are the view ID and the array's length.
    EXPECT_TRUE(Invoke("Everything", all.CopyData(), RakNet::UNASSIGNED_SYSTEM_ADDRESS, -1000.0));
    EXPECT_EQ(std::vector<std::string>{"Everything 1 -3 0.250000 lane two 6 100 3.000000 "
                                       "1.000000 -1.000000 -1 9 2@setup"},
              ScriptLog());
}

TEST_F(NetworkScriptTest, MismatchesAndShortStreamsCallNothing)
{
    const std::vector<std::uint8_t> intFloat = ReadHexFixture("Fixtures/args_int_float_info.hex");
    std::vector<std::uint8_t> fourInts = ReadHexFixture("Fixtures/args_int_array_and_int.hex");
    // Byte 3 is the low byte of the array's count. Raising it from 3 to 4 makes the array swallow
    // 1, 2, 3 and 4, which leaves nothing for the int after it.
    fourInts[3] = 4;
    struct Case
    {
        const char* method;
        std::vector<std::uint8_t> bytes;
    };
    // TakesDouble gets eight bytes, enough for a double, so its type is what is refused. Six bytes
    // for IntFloatInfo cover the int and half of the float. The last two cases are array counts of
    // -1 and 2147483647 with no elements behind them, which must be refused from the count and the
    // bits left.
    const Case cases[] = {
        {"TakesDouble", {0x40, 0, 0, 0, 0, 0, 0, 0}},
        {"TakesStrings", {0, 0, 0, 0}},
        {"Bytes", {0, 0, 0, 1, 7}} /* a byte array is taken: see below */,
        {"IntFloatInfo", {intFloat.begin(), intFloat.begin() + 6}},
        {"IntFloatInfo", {}},
        {"IntsThenInt", fourInts},
        {"IntsThenInt", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"IntsThenInt", {0x7F, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        // Marks the one case that must succeed; it turns the expectations below around and skips
        // the check of the error text.
        const bool bytes = std::string(c.method) == "Bytes";
        ScriptLog().clear();
        m_Log.Clear();
        EXPECT_EQ(bytes, Invoke(c.method, c.bytes));
        EXPECT_EQ(bytes ? 1u : 0u, ScriptLog().size());
        if (bytes)
            continue;
        const std::string text = std::string(kMismatch) + " '" + c.method + "' of 'Receiver'.";
        // Exactly one message per refused call. The assertion also guards the next line, which
        // dereferences what Find returns.
        ASSERT_EQ(1, m_Log.Count(text)) << text;
        // A mismatch is reported against the object handed in as the last argument, here the host,
        // not against the script component.
        EXPECT_EQ(m_Host->GetInstanceID(), m_Log.Find(text)->instanceID);
    }
}

TEST_F(NetworkScriptTest, StringsExceptionsAndCoroutines)
{
    RakNet::BitStream text;
    ASSERT_TRUE(RakNet::StringCompressor::Encode("hello", text));
    EXPECT_TRUE(Invoke("TakesString", text.CopyData()));
    // A text that cannot be decoded is passed as null.
    EXPECT_TRUE(Invoke("TakesString", {0x7F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ((std::vector<std::string>{"TakesString hello@setup", "TakesString null@setup"}),
              ScriptLog());

    m_Log.Clear();
    // The exception does not reach the caller: it is logged, and the call returns false as a
    // mismatch does.
    EXPECT_FALSE(Invoke("Throws", {}));
    ASSERT_EQ(1, m_Log.Count("thrown on purpose"));
    // Unlike a mismatch, an exception is reported against the component whose script threw it.
    EXPECT_EQ(m_Receiver->GetInstanceID(), m_Log.Find("thrown on purpose")->instanceID);

    // An enumerator runs as a coroutine of the component: its first step at
    // once, the next in a later frame.
    ScriptLog().clear();
    EXPECT_TRUE(Invoke("Steps", {}));
    EXPECT_EQ((std::vector<std::string>{"Steps@setup", "step 0@setup"}), ScriptLog());
    RunTestFrame();
    // The two lines from the call plus one for the step taken in the new frame.
    EXPECT_EQ(3u, ScriptLog().size());
}

TEST_F(NetworkScriptTest, InstantiatedScriptsHearOnNetworkInstantiateWithTheSender)
{
    ServeOnePlayer();
    // The fixture's prefab: a root and a child, each with a network view
    // and a Receiver; the child also has a script component without its
    // script.
    Orvix::GameObject& prefab = *CreateTestGameObject("Prefab", true);
    AddComponentByName(prefab, "NetworkView", nullptr);
    AddTestScript(prefab, NetworkTestClass("Receiver"));
    Orvix::GameObject& child = *CreateTestGameObject("Child", true);
    child.GetTransform()->SetParent(prefab.GetTransform());
    AddComponentByName(child, "NetworkView", nullptr);
    AddTestScript(child, NetworkTestClass("Receiver"));
    AddComponentByName(child, "MonoBehaviour", nullptr);
    NetworkPrefabGUID guid;
    // These four words must equal the GUID inside instantiate_parameters.hex, because the manager
    // finds the prefab by this key.
    guid.data[0] = 0x0A0B0C0Du;
    guid.data[1] = 0x11121314u;
    guid.data[2] = 0x21222324u;
    guid.data[3] = 0x31323334u;
    m_Manager->GetAssetToPrefab()[guid] = PPtr<Orvix::GameObject>(&prefab);
    ScriptLog().clear();
    m_Log.Clear();

    const std::vector<std::uint8_t> call = ReadHexFixture("Fixtures/instantiate_parameters.hex");
    RakNet::BitStream stream(call.data(), std::uint32_t(call.size()));
    // The time is given in seconds here and reaches the scripts unchanged, unlike the milliseconds
    // of Invoke.
    Object* clone = m_Manager->InstantiatePrefab(stream, Player(), 4.5);
    ASSERT_NE(nullptr, clone);
    // One line each from the cloned root and the cloned child; the prefab's own scripts are not
    // called. The values are the time, player 1 as the sender, and 0 where calls through Invoke
    // show their view ID.
    EXPECT_EQ((std::vector<std::string>{"OnNetworkInstantiate 4.500000 1 0@setup",
                                        "OnNetworkInstantiate 4.500000 1 0@setup"}),
              ScriptLog());
    const std::string missing =
        "Network instantiated object, Child(Clone), has a missing script component attached";
    // The search uses the end of the sentence; the whole sentence is what a failure prints.
    ASSERT_EQ(1, m_Log.Count("has a missing script component attached")) << missing;
    const auto* root = static_cast<Orvix::GameObject*>(clone);
    const Orvix::GameObject* clonedChild = root->GetTransform()->GetChild(0).GetGameObjectPtr();
    // The message must point at the clone's child, not at the clone's root or at the prefab's
    // child, so that it leads to the object that lacks the script.
    EXPECT_EQ(clonedChild->GetInstanceID(),
              m_Log.Find("has a missing script component attached")->instanceID);
    DestroyObjectChecked(clone);
}

TEST_F(NetworkScriptTest, AScriptPacksItsOwnStateThroughABitStreamBoundForTheCall)
{
    Orvix::GameObject& sending = *CreateTestGameObject("Sending", true);
    auto* packer = AddTestScript(sending, NetworkTestClass("Packer"));
    ASSERT_NE(nullptr, packer);
    // Unwraps the script instance to its class to reach its fields. The cast is unchecked and
    // holds because the component was created with the Packer class just above.
    auto* script =
        static_cast<NetworkTests::Packer*>(static_cast<System::Object*>(packer->GetInstance()));
    script->m_Number = 5;
    script->m_Value = 1.5f;
    AddComponentByName(sending, "NetworkView", nullptr);
    auto& out =
        *static_cast<NetworkView*>(sending.QueryComponentExactClassID(NetworkView::kClassID));
    out.SetObserved(PPtr<Orvix::Component>(packer));
    out.AssignViewID(NetworkViewID::Allocated(60));

    // The state last sent, empty for a first send. PackViewState compares against it and writes
    // the new state to record, which then serves as the baseline for the second call.
    const std::vector<std::uint8_t> empty;
    std::vector<std::uint8_t> record;
    RakNet::BitStream stream;
    ASSERT_TRUE(out.PackViewState(stream, &empty, &record, kNetworkInitialState));
    std::vector<std::uint8_t> message = stream.CopyData();
    // The fixture has zeros in bytes 1 to 8, so these are cleared first; byte 0 and everything
    // from byte 9 on must match exactly.
    for (std::size_t i = 1; i < 9; ++i)
        message[i] = 0;
    EXPECT_EQ(ReadHexFixture("../Views/Fixtures/script_initial_delta.hex"), message);
    // While writing there is no received message to describe, so time and sender are both -1; the
    // view ID is already the real one.
    EXPECT_EQ(std::vector<std::string>{"OnSerializeNetworkView writing -1.000000 -1 60@setup"},
              ScriptLog());
    // Unchanged: no update.
    EXPECT_FALSE(out.PackViewState(stream, &record, nullptr, kNetworkStateUpdate));

    // The stream the script kept is dead once its call returned.
    ASSERT_NE(nullptr, NetworkTests::Packer::s_Kept);
    std::int32_t number = 0;
    // Needed because a Serialize that simply returned would skip the catch block and its checks
    // unnoticed.
    bool raised = false;
    try
    {
        NetworkTests::Packer::s_Kept->Serialize(number);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // Yields null for a script exception of another type, which the next line turns into a
        // failure.
        auto* invalid = ScriptCatch<System::InvalidOperationException>(wrapper);
        ASSERT_NE(nullptr, invalid);
        EXPECT_EQ("the stream belongs to a finished serialization",
                  ScriptStringToUTF8(invalid->get_Message()));
        raised = true;
    }
    EXPECT_TRUE(raised);
    // A static would carry the dead stream into later tests. It is cleared again further down,
    // after the reading call.
    NetworkTests::Packer::s_Kept = nullptr;

    // The receiving side reads the values into its script.
    Orvix::GameObject& receiving = *CreateTestGameObject("Receiving", true);
    auto* reader = AddTestScript(receiving, NetworkTestClass("Packer"));
    AddComponentByName(receiving, "NetworkView", nullptr);
    auto& in =
        *static_cast<NetworkView*>(receiving.QueryComponentExactClassID(NetworkView::kClassID));
    in.SetObserved(PPtr<Orvix::Component>(reader));
    in.AssignViewID(NetworkViewID::Allocated(60));
    const std::vector<std::uint8_t> fixture =
        ReadHexFixture("../Views/Fixtures/script_initial_delta.hex");
    RakNet::BitStream received(fixture.data(), std::uint32_t(fixture.size()));
    // The offset counts in bits: 12 * 8 = 96 skips the message's first 12 bytes, leaving the
    // stream at the state that ApplyReceivedState reads.
    ASSERT_TRUE(received.SetReadOffset(12 * 8));
    ::NetworkMessageInfo info;
    // The info is handed to the script as filled in here, so the log shows 3.000000, 4 and 60;
    // this time is in seconds already.
    info.timeStamp = 3.0;
    info.sender = 4;
    info.viewID = in.GetViewID();
    ScriptLog().clear();
    in.ApplyReceivedState(received, info, kNetworkInitialState);
    auto* read =
        static_cast<NetworkTests::Packer*>(static_cast<System::Object*>(reader->GetInstance()));
    EXPECT_EQ(5, read->m_Number);
    EXPECT_EQ(1.5f, read->m_Value);
    EXPECT_EQ(std::vector<std::string>{"OnSerializeNetworkView reading 3.000000 4 60@setup"},
              ScriptLog());
    NetworkTests::Packer::s_Kept = nullptr;

    // A script that packs nothing changes nothing; an inactive one is not
    // called.
    Orvix::GameObject& quiet = *CreateTestGameObject("Quiet", true);
    auto* silent = AddTestScript(quiet, NetworkTestClass("Silent"));
    AddComponentByName(quiet, "NetworkView", nullptr);
    auto& still =
        *static_cast<NetworkView*>(quiet.QueryComponentExactClassID(NetworkView::kClassID));
    still.SetObserved(PPtr<Orvix::Component>(silent));
    ScriptLog().clear();
    // The script was called but wrote nothing, which gives false. The inactive case below returns
    // false as well, so the log is what tells the two apart.
    EXPECT_FALSE(still.PackViewState(stream, &empty, nullptr, kNetworkInitialState));
    EXPECT_EQ(std::vector<std::string>{"Silent@setup"}, ScriptLog());
    quiet.SetActive(false);
    ScriptLog().clear();
    EXPECT_FALSE(still.PackViewState(stream, &empty, nullptr, kNetworkInitialState));
    EXPECT_TRUE(ScriptLog().empty());
}

TEST_F(NetworkScriptTest, AScriptThatPacksNothingSendsItsInitialStateButNoUpdate)
{
    ServeOnePlayer();
    // The two counts at the end of this test look at the manager's debug output about sending.
    m_Manager->SetDebugLevel(2);
    Orvix::GameObject& quiet = *CreateTestGameObject("Quiet", true);
    auto* silent = AddTestScript(quiet, NetworkTestClass("Silent"));
    AddComponentByName(quiet, "NetworkView", nullptr);
    auto& view =
        *static_cast<NetworkView*>(quiet.QueryComponentExactClassID(NetworkView::kClassID));
    view.SetObserved(PPtr<Orvix::Component>(silent));
    view.AssignViewID(NetworkViewID::Scene(0, 5));
    m_Log.Clear();
    // The first send is an initial state and goes out even though the script wrote nothing. The
    // second is an update with nothing changed and is dropped, though the script is still asked,
    // hence two "Silent" lines.
    view.SendViewStateToAllButOwner();
    view.SendViewStateToAllButOwner();
    EXPECT_EQ(1, m_Log.Count("Sending generic initial state update, broadcast on"));
    // This text is not part of the "initial state" message, so the first send cannot be counted
    // here by mistake.
    EXPECT_EQ(0, m_Log.Count("Sending generic state update"));
    EXPECT_EQ((std::vector<std::string>{"Silent@setup", "Silent@setup"}), ScriptLog());
}
