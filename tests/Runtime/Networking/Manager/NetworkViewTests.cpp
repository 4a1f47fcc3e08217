/*
 * Checks network views as the manager tracks them: its lists and lookups by ID, the scope and
 * initial-state bits kept per player slot, owner addresses, incoming state messages and the stored
 * form. Views are built as components of scene objects. The tests that need a player start the
 * manager as a server and then bring in a bare peer over loopback, while state messages are handed
 * straight to ProcessPacket. Many results are read from the log by counting lines exactly, so it
 * matters when the log is cleared.
 */
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Views/NetworkView.h"
#include "tests/Runtime/Networking/Manager/NetworkTestSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
class NetworkViewTest : public NetworkManagerTest
{
protected:
    NetworkView& MakeView(const char* name)
    {
        return AddComponent<NetworkView>(MakeGameObject(name));
    }
    // A real player on the server, with batches 0 and 1.
    void ConnectPlayer(BarePeer& client)
    {
        // Connecting only starts here, so the wait for the peer's packet 14 comes before the init
        // is sent. A failed ASSERT leaves this helper alone, not the test that called it.
        ASSERT_TRUE(client->Connect("127.0.0.1", m_Manager->GetOwnPort(), "", 0));
        ASSERT_TRUE(PumpUntil([&] { return client.Find(14) >= 0; }, {&client}));
        const std::uint8_t init[] = {0x83, 0, 0, 0, 1};
        ASSERT_TRUE(client->Send(init, 5, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                 Loopback(m_Manager->GetOwnPort()), false));
        // Waits for a count of exactly 1, so the helper suits the first player; with one already
        // in, the wait would end before this client's init was handled.
        ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetConnectionCount() == 1; }, {&client}));
    }
    static bool Holds(const std::vector<NetworkViewBase*>& list, NetworkView& view)
    {
        return std::find(list.begin(), list.end(), &view) != list.end();
    }
};
} // namespace

TEST_F(NetworkViewTest, EnabledViewsAreListedAndFoundByID)
{
    NetworkView& plain = MakeView("Plain");
    NetworkView& synced = MakeView("Synced");
    // A view that observes a component belongs in the synced list and not among the others; one
    // that observes nothing stays with the others.
    synced.SetObserved(PPtr<Orvix::Component>(&plain));
    EXPECT_TRUE(Holds(m_Manager->GetAllViews(), plain));
    EXPECT_TRUE(Holds(m_Manager->GetOtherViews(), plain));
    EXPECT_TRUE(Holds(m_Manager->GetSyncedViews(), synced));
    EXPECT_FALSE(Holds(m_Manager->GetOtherViews(), synced));

    // Both views get the number 7, once allocated and once as a scene ID with prefix 2, so a
    // lookup has to compare more than the number.
    plain.AssignViewID(NetworkViewID::Allocated(7));
    synced.AssignViewID(NetworkViewID::Scene(2, 7));
    EXPECT_EQ(&synced, m_Manager->FindView(NetworkViewID::Scene(2, 7)));
    EXPECT_EQ(&plain, m_Manager->FindView(NetworkViewID::Allocated(7)));
    EXPECT_EQ(nullptr, m_Manager->FindView(NetworkViewID::Allocated(8)));
    EXPECT_EQ(1,
              m_Log.CountContaining(
                  "View ID AllocatedID: 8 not found during lookup. Strange behaviour may occur"));

    plain.SetEnabled(false);
    EXPECT_FALSE(Holds(m_Manager->GetAllViews(), plain));
    // With one view disabled and the other destroyed, nothing is left to list. The checks ask for
    // empty lists because `synced` no longer refers to a live object.
    DestroyObjectChecked(&synced);
    EXPECT_TRUE(m_Manager->GetAllViews().empty());
    EXPECT_TRUE(m_Manager->GetSyncedViews().empty());
}

TEST_F(NetworkViewTest, ScopeAndInitialStateBitsPerSlot)
{
    m_Manager->SetDebugLevel(1);
    NetworkView& view = MakeView("View");
    view.AssignViewID(NetworkViewID::Allocated(3));
    EXPECT_EQ(0, view.GetScopeSlotCount());

    // Asking also grows the set: slot 2 of an empty set makes three slots, with 2 in scope and 0
    // and 1 out. The order of these checks matters, since slot 0 asked first would itself lie
    // beyond the set and count as in scope.
    EXPECT_TRUE(view.IsPlayerInScope(2)) << "a slot beyond the set counts as in scope";
    EXPECT_EQ(3, view.GetScopeSlotCount());
    EXPECT_FALSE(view.IsPlayerInScope(0)) << "the slots added on the way are out of scope";
    const SceneLogCapture::Message* line = nullptr;
    for (const SceneLogCapture::Message& message : SceneLogCapture::Messages())
        if (message.text == "New scope index 2 is now in scope for AllocatedID: 3")
            line = &message;
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(view.GetInstanceID(), line->instanceID);

    view.SetPlayerScope(2, false);
    EXPECT_FALSE(view.IsPlayerInScope(2));
    EXPECT_EQ(1, m_Log.CountContaining("Scope index 2 is now out of scope for AllocatedID: 3"));
    // A negative slot is ignored on setting and reads as out of scope, and the set keeps its three
    // slots.
    view.SetPlayerScope(-1, true);
    EXPECT_FALSE(view.IsPlayerInScope(-1));
    EXPECT_EQ(3, view.GetScopeSlotCount());

    view.MarkInitialStateSent(4, false);
    EXPECT_FALSE(view.IsInitialStateSent(4));
    view.MarkInitialStateSent(4, true);
    EXPECT_TRUE(view.IsInitialStateSent(4));
    view.MarkInitialStateSent(4, false);
    // The log has not been cleared since the test began, so the three calls for slot 4 give this
    // line once between them.
    EXPECT_EQ(1, m_Log.CountContaining("Initial state being sent to index 4"));
    view.MarkInitialStateSent(-2, true);
    EXPECT_FALSE(view.IsInitialStateSent(-2));
}

TEST_F(NetworkViewTest, SlotsDisconnectAndOwnerAddresses)
{
    NetworkView& first = MakeView("First");
    NetworkView& second = MakeView("Second");
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0, false));

    BarePeer client;
    ConnectPlayer(client);
    EXPECT_TRUE(first.IsPlayerInScope(0)) << "the new slot is in scope for every view";
    EXPECT_TRUE(second.IsPlayerInScope(0));

    // Owner: this peer's own address, the owning player's, or none.
    first.AssignViewID(NetworkViewID::Scene(0, 1));
    EXPECT_EQ(m_Manager->GetOwnAddress(), first.GetOwnerAddress());
    second.AssignViewID(NetworkViewID::Allocated(60));
    EXPECT_EQ(client.LoopbackAddress(), second.GetOwnerAddress());
    NetworkView& third = MakeView("Third");
    third.AssignViewID(NetworkViewID::Allocated(5000));
    EXPECT_EQ(RakNet::UNASSIGNED_SYSTEM_ADDRESS, third.GetOwnerAddress());
    EXPECT_EQ(1, third.GetScopeSlotCount()) << "sized to the player-slot count";

    // A reused slot is cleared of its initial state and put back in scope.
    second.MarkInitialStateSent(0, true);
    // Both bits are set to the opposite of what a fresh slot should have, so the checks below show
    // that AllocatePlayerSlot resets them.
    second.SetPlayerScope(0, false);
    client->Shutdown(100);
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetConnectionCount() == 0; }, {}));
    EXPECT_EQ(0, m_Manager->AllocatePlayerSlot());
    EXPECT_FALSE(second.IsInitialStateSent(0));
    EXPECT_TRUE(second.IsPlayerInScope(0));

    first.MarkInitialStateSent(1, true);
    m_Manager->Disconnect(0, true);
    EXPECT_FALSE(first.IsInitialStateSent(1));
    EXPECT_EQ(RakNet::UNASSIGNED_SYSTEM_ADDRESS, first.GetOwnerAddress());
    EXPECT_EQ(RakNet::UNASSIGNED_SYSTEM_ADDRESS, second.GetOwnerAddress());
}

TEST_F(NetworkViewTest, StateMessagesAreCheckedBeforeTheyReachAView)
{
    m_Manager->SetDebugLevel(1);
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0, false));
    BarePeer client;
    ConnectPlayer(client);
    NetworkView& owned = MakeView("Owned");
    owned.AssignViewID(NetworkViewID::Allocated(60));
    NetworkView& scene = MakeView("Scene");
    scene.AssignViewID(NetworkViewID::Scene(0, 1));
    m_Log.Clear();

    struct Case
    {
        std::vector<std::uint8_t> bytes;
        RakNet::SystemAddress sender;
        const char* text;
    };
    const RakNet::SystemAddress player = client.LoopbackAddress();
    // The two bytes after the identifier hold the view ID: 0x4F 0x00 is 01 00111100 000000,
    // allocated 60, and 0x40 in the second byte raises the middle part to 61. In the second case
    // the identifier 127 sits at index 9, behind the 27 and eight more bytes.
    const Case cases[] = {
        // Allocated 61: 0 1 | 00111101 000000.
        {{127, 0x4F, 0x40},
         player,
         "Received state update for view id' AllocatedID: 61' but the NetworkView doesn't exist"},
        // Allocated 60 from the player owning its batch, behind a time
        // stamp: the view takes it (and has no initial state, nor anything
        // it observes).
        {{27, 0, 0, 0, 0, 0, 0, 0, 9, 127, 0x4F, 0x00},
         player,
         "Received state update for view ID AllocatedID: 60 but no initial state has ever been "
         "sent. Ignoring message.\n"},
        {{128, 0x4F, 0x00},
         player,
         "Receiving state for an object whose network view exists but the observed object no "
         "longer exists"},
        // Scene 1, prefix 0: 0 0 | 0000 | 00000001 00 — the server's view.
        {{127, 0x00, 0x04}, player, "Refused state update for view 'SceneID: 1 Level Prefix: 0'"},
        {{127, 0x4F, 0x00},
         Loopback(4000),
         "Received state update for view 'AllocatedID: 60' and ignored it because the channel 0 "
         "is disabled."},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        RakNet::Packet packet = MakePacket(c.bytes, c.sender);
        // Handing the packet over directly lets a case name whatever sender it likes.
        // PacketIdentifier has to find the identifier behind the time stamp too.
        m_Manager->ProcessPacket(packet, NetworkManager::PacketIdentifier(packet));
        EXPECT_EQ(1, m_Log.CountContaining(c.text)) << c.text;
    }
    // The disabled-channel line names the view's object.
    ASSERT_EQ(1u, SceneLogCapture::Messages().size());
    // The log is cleared at the start of a round, so the last case's line is still there; that
    // case has to stay last in the table.
    EXPECT_EQ(owned.GetInstanceID(), SceneLogCapture::Messages()[0].instanceID);
}

TEST_F(NetworkViewTest, StoredSettingsMatchTheFixturesThroughEveryKind)
{
    // The stored view refers to game object 18, which must exist for the pointer to resolve.
    // Nothing is made for 20, so only the ID of the observed reference is compared.
    Object::CreateByClassID(GameObject::kClassID, 18, kMemBaseObject, kCreateObjectDefault)
        ->Reset();
    const auto makeView = [](InstanceID instanceID)
    {
        Object* view = Object::CreateByClassID(NetworkView::kClassID, instanceID, kMemBaseObject,
                                               kCreateObjectDefault);
        view->Reset();
        return static_cast<NetworkView*>(view);
    };
    const auto expectStored = [](NetworkView& view)
    {
        EXPECT_TRUE(view.GetEnabled());
        EXPECT_EQ(18, view.GetGameObjectPtr() != nullptr ? view.GetGameObjectPtr()->GetInstanceID()
                                                         : 0);
        EXPECT_EQ(20, view.GetObserved().GetInstanceID());
        // The stored mode 0 differs from the default 1, so a read that missed this field would
        // show.
        EXPECT_EQ(0, view.GetStateSyncMode());
        EXPECT_EQ(5, view.GetGroup());
        EXPECT_EQ(NetworkViewID::Scene(3, 7), view.GetViewID());
    };
    const std::vector<std::uint8_t> little = ReadHexFixture("Fixtures/network_view.hex");
    const std::vector<std::uint8_t> big = ReadHexFixture("Fixtures/network_view_swapped.hex");

    NetworkView& plain = *makeView(26);
    EXPECT_EQ(1, plain.GetStateSyncMode()) << "reliable delta compression by default";
    ASSERT_TRUE(ReadPlain(plain, little));
    expectStored(plain);
    EXPECT_EQ(little, Written(plain));

    NetworkView& swapped = *makeView(28);
    ASSERT_TRUE(ReadSwapped(swapped, big));
    expectStored(swapped);

    TypeTree tree;
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    NetworkView& converted = *makeView(30);
    ReadConverting(converted, tree, little);
    expectStored(converted);

    // The stored fields after the behaviour's, and the references the
    // remapper visits.
    struct Expected
    {
        const char* name;
        const char* type;
    };
    const Expected fields[] = {{"m_GameObject", "PPtr<GameObject>"},
                               {"m_Enabled", "UInt8"},
                               {"m_Observed", "PPtr<Component>"},
                               {"m_StateSynchronization", "int"},
                               {"m_Group", "int"},
                               {"m_ViewID", "NetworkViewID"}};
    TypeTreeCursor field = tree.Root().Children();
    for (const Expected& expected : fields)
    {
        EXPECT_STREQ(expected.name, field.Name());
        EXPECT_STREQ(expected.type, field.Type());
        field = field.Next();
    }
    TypeTreeCursor viewID = tree.Root().Children();
    // Five steps from m_GameObject, the first child, lead to m_ViewID, the sixth.
    for (int i = 0; i < 5; ++i)
        viewID = viewID.Next();
    ASSERT_EQ(3, viewID.CountChildren());
    EXPECT_STREQ("m_LevelPrefix", viewID.Children().Name());
    EXPECT_STREQ("unsigned int", viewID.Children().Type());
    EXPECT_STREQ("m_Type", viewID.Children().Next().Next().Name());

    // With offset 0 a reference maps to itself, so the view keeps its values and only the order of
    // visits is recorded.
    RecordingIDFunctor functor;
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    plain.Transfer(remapper);
    EXPECT_EQ((std::vector<std::int32_t>{18, 20}), functor.seen);
}
