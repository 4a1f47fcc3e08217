// Real registrations, host lists, connection outcomes and redirections
// against the local master server on 127.0.0.1.
#include "Platform/RakNet/LightweightDatabaseClient.h"
#include "Runtime/Networking/MasterServer/MasterServerInterface.h"
#include "Runtime/Networking/Ping/Ping.h"
#include "tests/Runtime/Networking/Manager/EndpointProcess.h"
#include "tests/Runtime/Networking/MasterServer/MasterServerTestSupport.h"
#include "tests/Support/NetServices/LocalServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The dotted texts of an address cell's 16-byte slots.
std::vector<std::string> AddressSlots(const RakNet::Cell& cell)
{
    // Cuts the cell into fixed 16-byte steps, so a 48-byte cell gives three texts. A tail shorter
    // than 16 bytes gives none, because the loop needs a whole slot left.
    std::vector<std::string> slots;
    for (std::size_t offset = 0; offset + 16 <= cell.bytes.size(); offset += 16)
    {
        const char* slot = reinterpret_cast<const char*>(cell.bytes.data() + offset);
        // The bound of 16 matters: a text that fills its slot has no terminating zero, and a plain
        // string read would run on into the next slot.
        slots.emplace_back(slot, strnlen(slot, 16));
    }
    return slots;
}

// The connection time-out of the layer is 10 s: a silent drop is noticed
// after it.
constexpr int kLostSeconds = 40;

// A host registers its local IPv4 addresses other than 127.0.0.1; a machine
// with loopback only cannot register at all.
bool HasNonLoopbackAddress()
{
    // The same call that PingLocalAddresses tests in a network namespace; here it runs on the
    // machine's own addresses, so the tests that depend on it skip instead of failing on an
    // isolated machine.
    char addresses[kLocalAddressBufferBytes];
    return GetLocalAddresses(addresses) > 0;
}
constexpr const char* kNoAddress = "host registration needs an IPv4 address other than loopback";
} // namespace

// Adds three bare peers to the master-server fixture, to be connected as players. A registering
// test calls ServeThreePlayers first, then sends the registration and waits in Registered, handing
// Players() to each pump while the players are to stay connected.
class MasterServerSessionTest : public MasterServerTest
{
protected:
    // The manager serves 8 connections, 3 of them taken by bare players.
    void ServeThreePlayers()
    {
        ASSERT_TRUE(m_Manager->InitializeServer(8, 0, false));
        for (BarePeer& player : m_Players)
            ASSERT_TRUE(JoinAsPlayer(player));
        // The exact count matters to the tests below: the advertised numbers are derived from
        // these 3 players and the limit of 8.
        ASSERT_EQ(3, m_Manager->GetConnectionCount());
    }
    bool Registered(LocalMasterServer& master)
    {
        // Pumps until the success event has arrived, then requires exactly one row. The event is
        // compared with >= 1, since the log of events is never emptied here and a repeated
        // registration may add another.
        return PumpAll([&] { return CountEvents("OnMasterServerEvent:Listener:3") >= 1; },
                       Players()) &&
               master.Rows("Race").size() == 1;
    }
    std::vector<BarePeer*> Players() { return {&m_Players[0], &m_Players[1], &m_Players[2]}; }
    // The address under which the master server knows this server: registrations leave through the
    // manager's own port, not through the query peer. Meaningful only once the server has been
    // started, as the port is read back from the manager.
    RakNet::SystemAddress OwnAddress() const { return Loopback(m_Manager->GetOwnPort()); }

    BarePeer m_Players[3];
};

TEST_F(MasterServerSessionTest, AServerRegistersOnAcceptanceRefreshesAtItsRateAndWithdraws)
{
    if (!HasNonLoopbackAddress())
        GTEST_SKIP() << kNoAddress;
    LocalMasterServer master;
    m_Master->SetMasterServerAddress(master.Address());
    m_Manager->SetDebugLevel(2);
    m_Master->SendHostRegistration("Race", "Duel", "fast");
    // Registering while no server runs is answered at once with event 2, without a pump. The
    // connection count of 0 further down shows that this call did not reach the master server
    // either.
    EXPECT_EQ(1, CountEvents("OnMasterServerEvent:Listener:2"));

    ServeThreePlayers();
    EXPECT_EQ(0, master.Connections());
    m_Master->SendHostRegistration("Race", "Duel", "fast");
    // The call itself only leaves the registration pending. The record goes out during the pump,
    // after the master server has accepted the connection.
    EXPECT_TRUE(m_Master->IsRegistrationPending());
    ASSERT_TRUE(Registered(master));
    EXPECT_EQ(1, m_Log.CountContaining("Attempting to connect to master server at " +
                                       master.Address().ToString()));
    // The server is not dedicated yet, so it counts itself as a player: 3 connected players + 1 =
    // 4, and the limit of 8 connections + 1 = 9.
    EXPECT_EQ(1, m_Log.CountContaining(
                     "Sent host registration to master server, registering a non-NAT assisted "
                     "game as\n \"Duel\", 4, 9, not password protected, \"fast\""));

    LocalMasterServer::Row row = master.Rows("Race")[0];
    // The master server chooses the row identifier. The interface must have taken it over by now,
    // because later updates and the removal refer to the row by it.
    EXPECT_EQ(std::int32_t(row.rowId), m_Master->GetHostRowId());
    EXPECT_EQ(0.0, row.Cell("NAT").number);
    EXPECT_EQ("Duel", row.Cell("Game name").Text());
    EXPECT_EQ(4.0, row.Cell("Connected players").number);
    EXPECT_EQ(9.0, row.Cell("Player limit").number);
    EXPECT_EQ(0.0, row.Cell("Password protected").number);
    EXPECT_EQ(double(m_Manager->GetOwnPort()), row.Cell("Port").number);
    EXPECT_EQ("fast", row.Cell("Comment").Text());
    const RakNet::Cell addresses = row.Cell("IP address");
    EXPECT_EQ(RakNet::CellType::Binary, addresses.type);
    ASSERT_FALSE(addresses.bytes.empty());
    // The cell holds whole slots with no remainder, which AddressSlots relies on: it would drop a
    // partial slot silently.
    EXPECT_EQ(0u, addresses.bytes.size() % 16);
    const std::vector<std::string> slots = AddressSlots(addresses);
    EXPECT_EQ(slots.end(), std::find(slots.begin(), slots.end(), "127.0.0.1"));
    ASSERT_EQ(1u, master.Updates().size());
    // The first update cannot name a row, since the identifier comes back only in answer to it.
    // The refresh below must carry it.
    EXPECT_FALSE(master.Updates()[0].hasRowId);
    EXPECT_EQ(1, master.Updates()[0].mode);
    EXPECT_EQ(2, master.Updates()[0].marker[0]);

    // A second registration within 2 s is dropped without a word.
    SceneLogCapture::Messages().clear();
    m_Master->SendHostRegistration("Race", "Other", "x");
    EXPECT_TRUE(SceneLogCapture::Messages().empty());
    // The refused call must leave the stored record alone too; a later refresh would otherwise
    // publish the title "Other".
    EXPECT_EQ("Duel", m_Master->GetGameTitle());

    // Dedicated, at one update a second: the changed counts go out with
    // the row identifier.
    m_Master->SetUpdateRate(1);
    // A dedicated server no longer counts itself, so the record changes from 4 of 9 to 3 of 8.
    // That change is what gives the next refresh something to send.
    m_Master->SetDedicatedServer(true);
    // At rate 1 the interval is one second, so a step of 1.5 s makes the refresh due. The players
    // stay in the pump to keep the count at 3.
    m_Clock.AdvanceMs(1500);
    ASSERT_TRUE(PumpAll([&] { return master.Updates().size() == 2; }, Players()));
    EXPECT_TRUE(master.Updates()[1].hasRowId);
    // The same identifier means that the existing row was changed; a refresh without it would add
    // a second row for the same host.
    EXPECT_EQ(row.rowId, master.Updates()[1].rowId);
    EXPECT_EQ(1, m_Log.CountContaining("Sent host update to master server with identifier " +
                                       std::to_string(row.rowId)));
    row = master.Rows("Race")[0];
    EXPECT_EQ(3.0, row.Cell("Connected players").number);
    EXPECT_EQ(8.0, row.Cell("Player limit").number);

    // Rate 0: no automatic update, although the record changed. The removal
    // follows on the same ordered channel, so nothing was sent before it.
    m_Master->SetUpdateRate(0);
    // Turns the record back to 4 of 9, so that a refresh would have something to send if rate 0
    // did not hold it back.
    m_Master->SetDedicatedServer(false);
    m_Clock.AdvanceMs(5000);
    // Only the interface is updated here, twenty times after a five-second step, which gives an
    // unwanted refresh ample chance to be sent.
    for (int frame = 0; frame < 20; ++frame)
        m_Master->NetworkUpdate();
    m_Manager->Disconnect(200, true);
    // The row disappears because the disconnecting server withdraws it. The players are no longer
    // pumped, as their part ended with the disconnect.
    ASSERT_TRUE(PumpAll([&] { return master.Rows("Race").empty(); }));
    EXPECT_EQ(2u, master.Updates().size());
    // Withdrawing resets the whole registration: identifier -1, empty type and title, no longer
    // registered. Stale values would let a later registration refer to a row that is gone.
    EXPECT_EQ(-1, m_Master->GetHostRowId());
    EXPECT_EQ("", m_Master->GetGameType());
    EXPECT_EQ("", m_Master->GetGameTitle());
    EXPECT_FALSE(m_Master->IsHostRegistered());
}

TEST_F(MasterServerSessionTest, AClientQueryGetsTheRowsSkipsAMalformedOneAndIdlesOut)
{
    LocalMasterServer master;
    BarePeer host;
    RakNet::LightweightDatabaseClient client;
    // The plugin has to be attached before connecting, so that it sees the connection being made
    // and the master server's answers to this peer.
    host->AttachPlugin(&client);
    ASSERT_TRUE(host->Connect("127.0.0.1", master.Port(), "", 0));
    // The row can be sent only over an established connection, so the acceptance is awaited first.
    ASSERT_TRUE(
        PumpAll([&] { return host.Find(RakNet::ID_CONNECTION_REQUEST_ACCEPTED) >= 0; }, {&host}));
    RakNet::CellUpdate cells[8];
    // Each cell is first set as a number; cells 1, 5 and 7 are then overwritten with a text, an
    // address slot and a text. Their zeros here never reach the master server.
    const double numbers[8] = {0, 0, 2, 5, 1, 0, 25000, 0};
    for (int i = 0; i < 8; ++i)
    {
        cells[i].columnName = LocalMasterServer::kHostColumns[i];
        cells[i].cell.SetNumber(numbers[i]);
    }
    cells[1].cell.SetText("Duel");
    const std::uint8_t address[16] = {'1', '0', '.', '1', '.', '2', '.', '3'};
    cells[5].cell.SetBinary(address, 16);
    cells[7].cell.SetText("c");
    const std::uint8_t marker[3] = {2, 0, 0};
    ASSERT_TRUE(
        client.UpdateRow(marker, "Race", nullptr, 1, nullptr, cells, 8, master.Address(), false));
    ASSERT_TRUE(PumpAll([&] { return master.Rows("Race").size() == 1; }, {&host}));

    m_Master->SetMasterServerAddress(master.Address());
    m_Master->QueryHostList("Race");
    EXPECT_TRUE(m_Master->IsQueryPending());
    // Event 4 reports that a host list has arrived. The list is read only after it, since the
    // query runs over several frames.
    ASSERT_TRUE(PumpAll([&] { return CountEvents("OnMasterServerEvent:Listener:4") == 1; }));
    ASSERT_EQ(1u, m_Master->GetHostList().size());
    // The reference points into the interface's own list, so it is read completely before the next
    // query, which may rebuild that list.
    const HostListEntry& entry = m_Master->GetHostList()[0];
    EXPECT_EQ("Race", entry.gameType);
    EXPECT_EQ("Duel", entry.gameTitle);
    EXPECT_EQ(2, entry.connectedPlayers);
    EXPECT_EQ(5, entry.playerLimit);
    // The cell held the number 1; the interface turns it into a flag.
    EXPECT_TRUE(entry.passwordProtected);
    // The zero padding of the slot is gone and exactly one address is left, as the cell held a
    // single slot.
    EXPECT_EQ(std::vector<std::string>{"10.1.2.3"}, entry.localAddresses);
    EXPECT_EQ(25000, entry.hostPort);
    EXPECT_EQ("c", entry.hostComment);
    // The tag was not among the eight cells sent. It matches the guid of the peer that registered
    // the row.
    EXPECT_EQ(host->GetMyGuid().ToString(), entry.hostTag);

    master.AddMalformedRow("Race");
    m_Master->QueryHostList("Race");
    ASSERT_TRUE(PumpAll([&] { return CountEvents("OnMasterServerEvent:Listener:4") == 2; }));
    // One entry proves two things: the malformed row was skipped, and the second answer replaced
    // the first list instead of being appended to it. Appending would have left "Duel" there
    // twice.
    ASSERT_EQ(1u, m_Master->GetHostList().size());
    EXPECT_EQ("Duel", m_Master->GetHostList()[0].gameTitle);
    EXPECT_EQ(1, m_Log.CountContaining(
                     "Received malformed data in the host list from the master server"));

    m_Master->QueryHostList("Nope");
    // A game type the master server does not hold is recognised here by its log line, not by a
    // host-list event.
    ASSERT_TRUE(PumpAll([&] { return m_Log.CountContaining("Unkown game type") == 1; }));

    // Twenty idle seconds shut the query peer down.
    ASSERT_TRUE(m_Master->GetQueryPeer()->IsActive());
    // Checks both sides of the limit: still active after 19 s, shut down after 19 + 2 = 21 s. The
    // peer is closed from within NetworkUpdate, so each step of the clock needs one call.
    m_Clock.AdvanceMs(19000);
    m_Master->NetworkUpdate();
    EXPECT_TRUE(m_Master->GetQueryPeer()->IsActive());
    m_Clock.AdvanceMs(2000);
    m_Master->NetworkUpdate();
    EXPECT_FALSE(m_Master->GetQueryPeer()->IsActive());
    // The client is declared after the host and so destroyed before it. Without the detach the
    // host would still hold a pointer to a destroyed plugin.
    host->DetachPlugin(&client);
}

TEST_F(MasterServerSessionTest, FailedBannedAndClosedConnectionsGiveTheirEvents)
{
    // Finds a port where nobody listens: a peer is started, its port noted, and the peer destroyed
    // at the end of the block.
    std::uint16_t deadPort = 0;
    {
        BarePeer gone;
        deadPort = gone.Port();
    }
    m_Master->SetMasterServerAddress(Loopback(deadPort));
    m_Master->QueryHostList("Race");
    // Nothing answers at that port, so the failure shows only once the connection attempts have
    // run out. That is why this wait gets the long limit.
    ASSERT_TRUE(PumpAll([&]
                        { return CountEvents("OnFailedToConnectToMasterServer:Listener:15") == 1; },
                        {}, kLostSeconds));
    EXPECT_EQ(1, m_Log.CountContaining("Failed to connect to master server at " +
                                       Loopback(deadPort).ToString()));
    // Ends the failed session before the next part starts with another master server; each part
    // counts its own event number.
    m_Master->NetworkQuit();

    {
        LocalMasterServer banning;
        // The ban must stand before the query connects. A banned client gets event 22, distinct
        // from the 15 of an unreachable server.
        banning.Ban("127.0.0.1");
        m_Master->SetMasterServerAddress(banning.Address());
        m_Master->QueryHostList("Race");
        ASSERT_TRUE(PumpAll(
            [&] { return CountEvents("OnFailedToConnectToMasterServer:Listener:22") == 1; }));
        EXPECT_EQ(1, m_Log.CountContaining("Temporarily banned from the master server"));
        // Quits while the banning server still exists, as it is destroyed at the end of this
        // block.
        m_Master->NetworkQuit();
    }

    LocalMasterServer master;
    m_Master->SetMasterServerAddress(master.Address());
    m_Master->QueryHostList("Race");
    // This master server has no "Race" rows, so the log line is the sign that the query was
    // answered. The connection stays open afterwards, which the closing below needs.
    ASSERT_TRUE(PumpAll([&] { return m_Log.CountContaining("Unkown game type") == 1; }));
    ASSERT_EQ(1, master.Connections());
    // Closed with notice: the client is told and reports event 19 within the normal wait.
    master.Close(master.Connected()[0], true);
    ASSERT_TRUE(
        PumpAll([&] { return CountEvents("OnDisconnectedFromMasterServer:Listener:19") == 1; }));
    EXPECT_FALSE(m_Master->IsQueryPending());

    // A silent drop: the client loses the connection.
    m_Master->QueryHostList("Race");
    // Log lines add up over the test, so the second answer is awaited as a count of 2. The query
    // had to open a new connection first, because the old one was closed.
    ASSERT_TRUE(PumpAll([&] { return m_Log.CountContaining("Unkown game type") == 2; }));
    ASSERT_EQ(1, master.Connections());
    // Closed without notice: the client learns of it only through its own time-out, hence event 20
    // instead of 19 and the longer wait.
    master.Close(master.Connected()[0], false);
    ASSERT_TRUE(PumpAll([&]
                        { return CountEvents("OnDisconnectedFromMasterServer:Listener:20") == 1; },
                        {}, kLostSeconds));
    EXPECT_EQ(1, m_Log.CountContaining("Connection with master server lost"));
}

TEST_F(MasterServerSessionTest, AServerThatLosesTheMasterServerReconnectsAndRegistersAgain)
{
    if (!HasNonLoopbackAddress())
        GTEST_SKIP() << kNoAddress;
    LocalMasterServer master;
    m_Master->SetMasterServerAddress(master.Address());
    m_Manager->SetDebugLevel(1);
    ServeThreePlayers();
    m_Master->SendHostRegistration("Race", "Duel", "fast");
    ASSERT_TRUE(Registered(master));
    // Drops the server's connection without telling it, so the loss is noticed by time-out, as in
    // the silent drop of a query client.
    master.Close(OwnAddress(), false);
    // Past the 2-second guard by the time the new connection is accepted.
    m_Clock.AdvanceMs(3000);
    // The second update comes without another call to SendHostRegistration: the interface
    // reconnects and sends the stored record by itself.
    ASSERT_TRUE(PumpAll([&] { return master.Updates().size() == 2; }, Players(), kLostSeconds));
    EXPECT_EQ(1, m_Log.CountContaining(
                     "Lost connection to master server, reconnecting and resending host info"));
    EXPECT_EQ(2, m_Log.CountContaining("Attempting to connect to master server at "));
    // One row and not two: the new registration must not leave the earlier one listed beside it.
    ASSERT_EQ(1u, master.Rows("Race").size());
    EXPECT_TRUE(m_Master->IsHostRegistered());
}

TEST_F(MasterServerSessionTest, ARedirectionMovesAServersRegistration)
{
    if (!HasNonLoopbackAddress())
        GTEST_SKIP() << kNoAddress;
    LocalMasterServer first;
    LocalMasterServer second;
    LocalFacilitator facilitator;
    m_Master->SetMasterServerAddress(first.Address());
    m_Manager->SetDebugLevel(1);
    ServeThreePlayers();
    m_Master->SendHostRegistration("Race", "Duel", "fast");
    ASSERT_TRUE(Registered(first));

    // The master server addresses the registered server by its own port and names both a new
    // master server and a new facilitator.
    ASSERT_TRUE(first.Redirect(OwnAddress(), second.Address(), facilitator.Address()));
    // Steps past the 2-second guard, which would otherwise drop the registration at the second
    // master server.
    m_Clock.AdvanceMs(3000);
    ASSERT_TRUE(PumpAll([&] { return second.Rows("Race").size() == 1; }, Players()));
    EXPECT_EQ(1, m_Log.CountContaining("Redirecting master server host updates to " +
                                       second.Address().ToString()));
    EXPECT_EQ(1, m_Log.CountContaining("Changing facilitator location to " +
                                       facilitator.Address().ToString()));
    // Both addresses are changed for good, so later registrations and connections use the new
    // places.
    EXPECT_EQ(second.Address(), m_Master->GetMasterServerAddress());
    EXPECT_EQ(facilitator.Address(), m_Manager->GetFacilitatorAddress());
    EXPECT_EQ("Duel", second.Rows("Race")[0].Cell("Game name").Text());
    // The old connection was closed.
    ASSERT_TRUE(PumpAll([&] { return first.Connections() == 0; }, Players()));
}

TEST_F(MasterServerSessionTest, ARedirectionMakesAClientQueryTheSecondMasterServer)
{
    LocalMasterServer first;
    LocalMasterServer second;
    LocalFacilitator facilitator;
    // Each table gets one row that cannot be read. The game type is therefore known and event 4
    // arrives, although no host can be listed.
    first.AddMalformedRow("Race");
    second.AddMalformedRow("Race");
    m_Manager->SetDebugLevel(1);
    m_Master->SetMasterServerAddress(first.Address());
    m_Master->QueryHostList("Race");
    ASSERT_TRUE(PumpAll([&] { return CountEvents("OnMasterServerEvent:Listener:4") == 1; }));
    ASSERT_EQ(1, first.Connections());

    // Queries run on a peer of their own, so its address is taken from the master server's list of
    // connections and not from OwnAddress.
    ASSERT_TRUE(first.Redirect(first.Connected()[0], second.Address(), facilitator.Address()));
    // The test queries once only; the second event shows that the interface repeats the query at
    // the new master server unasked.
    ASSERT_TRUE(PumpAll([&] { return CountEvents("OnMasterServerEvent:Listener:4") == 2; }));
    EXPECT_EQ(1, m_Log.CountContaining("Redirecting master server host list queries to " +
                                       second.Address().ToString()));
    EXPECT_EQ(1, m_Log.CountContaining("Changing facilitator location to " +
                                       facilitator.Address().ToString()));
    // Confirms at the receiving end that the second answer came from the second master server and
    // not again from the first.
    EXPECT_FALSE(second.FirstReceived(RakNet::ID_DATABASE_QUERY_REQUEST).empty());
}

TEST_F(MasterServerSessionTest, EndpointProcessesRegisterQueryAndWithdraw)
{
    if (!HasNonLoopbackAddress())
        GTEST_SKIP() << kNoAddress;
    LocalMasterServer master;
    const std::string where = "masterserver 127.0.0.1 " + std::to_string(master.Port());
    EndpointProcess server;
    // WaitFor gives back the matching line, and an empty text counts as failure. READY has to be
    // seen before commands are sent.
    ASSERT_NE("", server.WaitFor("READY"));
    server.Send(where);
    server.Send("dedicated 1");
    server.Send("register Race Duel fast");
    // As in the first test, registering before serving gives event 2, so the command is sent again
    // once the server runs.
    ASSERT_NE("", server.WaitFor("EVENT OnMasterServerEvent:Listener:2"));
    server.Send("serve 0 8");
    // "SERVING " has 8 characters, so substr(8) is the port that the process reports. It is
    // compared with the port in the row and in the client's list.
    const std::string serving = server.WaitFor("SERVING ");
    ASSERT_NE("", serving);
    server.Send("register Race Duel fast");
    ASSERT_NE("", server.WaitFor("LOG Attempting to connect to master server at " +
                                 master.Address().ToString()));
    ASSERT_NE("", server.WaitFor("EVENT OnMasterServerEvent:Listener:3"));
    ASSERT_EQ(1u, master.Rows("Race").size());
    const LocalMasterServer::Row row = master.Rows("Race")[0];
    // Dedicated and without players, the server advertises 0 of 8; not dedicated it would be 1 of
    // 9.
    EXPECT_EQ(0.0, row.Cell("Connected players").number);
    EXPECT_EQ(8.0, row.Cell("Player limit").number);
    EXPECT_EQ(serving.substr(8), std::to_string(int(row.Cell("Port").number)));

    EndpointProcess client;
    ASSERT_NE("", client.WaitFor("READY"));
    client.Send(where);
    client.Send("query Race");
    ASSERT_NE("", client.WaitFor("EVENT OnMasterServerEvent:Listener:4"));
    const std::string host = client.WaitFor("HOST ");
    // A position of 0 means that the line starts with this text. The space after the port keeps a
    // longer number with the same beginning from matching.
    EXPECT_EQ(0u, host.find("HOST Duel 0/8 " + serving.substr(8) + " ")) << host;

    server.Send("disconnect");
    // The processes run on their own; the pump here serves as a bounded wait until the row has
    // been withdrawn.
    ASSERT_TRUE(PumpAll([&] { return master.Rows("Race").empty(); }));
}
