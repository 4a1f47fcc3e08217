// The master server's messages, the host-list reply and the table and
// request forms against hand-written bytes; the routing of the manager's
// packets from the master-server address.
#include "Platform/RakNet/LightweightDatabaseClient.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Networking/MasterServer/MasterServerInterface.h"
#include "tests/Runtime/Networking/MasterServer/MasterServerTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The name is given without its folder, which is added here.
std::vector<std::uint8_t> Fixture(const char* name)
{
    return ReadHexFixture(std::string("Fixtures/") + name);
}
} // namespace

TEST_F(MasterServerTest, TheRowIdentifierIsStoredWithEvent3AndAShortOneIsRefused)
{
    m_Manager->SetDebugLevel(1);
    // A row identifier is the message byte and a four-byte number, five bytes in all. With three
    // the stored ID stays at -1 and event 3 is not sent.
    Deliver({200, 0, 0});
    EXPECT_EQ(-1, m_Master->GetHostRowId());
    EXPECT_EQ(1, m_Log.CountContaining("Malformed row identifier from master server: 3 bytes"));
    EXPECT_EQ(0, CountEvents("OnMasterServerEvent:Listener:3"));

    Deliver(Fixture("row_id_7.hex"));
    EXPECT_EQ(7, m_Master->GetHostRowId());
    EXPECT_EQ(1, m_Log.CountContaining("Received identifier 7 from master server"));
    EXPECT_EQ(1, CountEvents("OnMasterServerEvent:Listener:3"));
}

TEST_F(MasterServerTest, TextMessagesAreLoggedAlwaysEmptyOnesIgnoredOverlongOnesRefused)
{
    // A negative level silences the report of unknown messages, but text from the master server is
    // logged even so.
    m_Manager->SetDebugLevel(-1);
    Deliver(Fixture("text_hello.hex"));
    ASSERT_EQ(1, m_Log.CountContaining("Message from master server: hello"));
    m_Log.Clear();
    Deliver(Fixture("text_empty.hex"));
    EXPECT_EQ(0, m_Log.CountContaining("Message from master server"));
    // An empty text leaves no trace at all, neither a message line nor a complaint about its form.
    EXPECT_TRUE(SceneLogCapture::Messages().empty());

    Deliver(Fixture("text_overlong.hex"));
    EXPECT_EQ(0, m_Log.CountContaining("Message from master server:"));
    EXPECT_EQ(1, m_Log.CountContaining("16 bytes announced, 2 sent"));
    // This message ends before its text length is complete, a different refusal from a length that
    // promises more than was sent.
    Deliver({202, 0, 0});
    EXPECT_EQ(1, m_Log.CountContaining("Malformed text message from master server: 3 bytes"));
}

TEST_F(MasterServerTest, ARedirectionTakesBothAddressesAndASentOnlyInPartIsRefused)
{
    m_Manager->SetDebugLevel(1);
    const RakNet::SystemAddress before = m_Master->GetMasterServerAddress();
    Deliver({201, 0x80, 0xFF, 0xFF, 0xFE, 0x5B, 0xAB});
    EXPECT_EQ(before, m_Master->GetMasterServerAddress());
    EXPECT_EQ(1, m_Log.CountContaining("Malformed redirection from master server: 7 bytes"));

    Deliver(Fixture("redirect.hex"));
    EXPECT_EQ("127.0.0.1:23467", m_Master->GetMasterServerAddress().ToString());
    EXPECT_EQ("127.0.0.1:50006", m_Manager->GetFacilitatorAddress().ToString());
    EXPECT_EQ(1, m_Log.CountContaining("Redirecting master server host list queries to "
                                       "127.0.0.1:23467"));
    EXPECT_EQ(1, m_Log.CountContaining("Changing facilitator location to 127.0.0.1:50006"));
    // After the move the manager counts as unregistered, with no registration under way.
    EXPECT_FALSE(m_Master->IsHostRegistered());
    EXPECT_FALSE(m_Master->IsRegistrationPending());
}

TEST_F(MasterServerTest, TheReplyFixtureGivesTwoEntriesAndSkipsTheRowWithoutAPort)
{
    // One bad row costs that row alone. It is reported once, the rows around it become entries,
    // and event 4 is still sent once for the whole reply.
    Deliver(Fixture("host_list_reply.hex"));
    EXPECT_EQ(1, CountEvents("OnMasterServerEvent:Listener:4"));
    EXPECT_EQ(1, m_Log.CountContaining(
                     "Received malformed data in the host list from the master server\n"));
    const std::vector<HostListEntry>& hosts = m_Master->GetHostList();
    ASSERT_EQ(2u, hosts.size());
    EXPECT_EQ(0, hosts[0].natAssisted);
    EXPECT_EQ("Duel", hosts[0].gameTitle);
    EXPECT_EQ(2, hosts[0].connectedPlayers);
    EXPECT_EQ(8, hosts[0].playerLimit);
    EXPECT_TRUE(hosts[0].passwordProtected);
    EXPECT_EQ(std::vector<std::string>{"10.0.0.5"}, hosts[0].localAddresses);
    EXPECT_EQ(25000, hosts[0].hostPort);
    EXPECT_EQ("hi", hosts[0].hostComment);
    EXPECT_EQ("77", hosts[0].hostTag);

    EXPECT_EQ(1, hosts[1].natAssisted);
    EXPECT_EQ("Relay", hosts[1].gameTitle);
    EXPECT_FALSE(hosts[1].passwordProtected);
    // A host may list several local addresses; they keep the order they have in the row.
    EXPECT_EQ((std::vector<std::string>{"10.0.0.7", "192.168.1.7"}), hosts[1].localAddresses);
    EXPECT_EQ(25001, hosts[1].hostPort);
    EXPECT_EQ("", hosts[1].hostComment);
    EXPECT_EQ("79", hosts[1].hostTag);
}

TEST_F(MasterServerTest, AnOddAddressLengthFormatsItsNumberAndABadTableStillEmptiesTheList)
{
    // An address cell of unexpected size leaves the entry in the list, just without local
    // addresses. The size appears as 20.000000 because it is logged as a floating-point number.
    Deliver(Fixture("bad_address_length.hex"));
    ASSERT_EQ(1u, m_Master->GetHostList().size());
    EXPECT_TRUE(m_Master->GetHostList()[0].localAddresses.empty());
    EXPECT_EQ(1, m_Log.CountContaining("Malformed data inside IP information packet. Size was "
                                       "20.000000"));

    // A table that claims more rows than the packet holds.
    std::vector<std::uint8_t> cut = Fixture("host_list_reply.hex");
    // Taking 40 bytes off the end cuts into the last rows. A table that cannot be read whole gives
    // no entries, so the host from the delivery above goes too, and event 4 is sent all the same.
    // The event counts in this test add up: 1, 2, then 3.
    cut.resize(cut.size() - 40);
    Deliver(cut);
    EXPECT_TRUE(m_Master->GetHostList().empty());
    EXPECT_EQ(2, CountEvents("OnMasterServerEvent:Listener:4"));
    EXPECT_EQ(1, m_Log.CountContaining("Table: row 2 is cut short or holds a bad cell"));
    // The packet ends in a row count of 0x7FFFFFFF with no rows behind it. The count is checked
    // against the remaining data, so it is refused before a row is read.
    Deliver({78, 0x00, 0x01, 0x00, 0x01, 'x', 0x00, 0x7F, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(1, m_Log.CountContaining("Table: the row count is cut short or beyond the data"));
    EXPECT_EQ(3, CountEvents("OnMasterServerEvent:Listener:4"));
}

TEST_F(MasterServerTest, ACellOfTheWrongTypeMakesTheRowMalformed)
{
    std::vector<std::uint8_t> bytes = Fixture("host_list_reply.hex");
    // Row 1's tag (the last cell of the row) becomes numeric.
    RakNet::Table table;
    // The first byte is the message number 78 and not part of the table, so it is skipped here and
    // put in front again before the table is serialized.
    ASSERT_TRUE(RakNet::TableSerializer::Deserialize(bytes.data() + 1,
                                                     std::uint32_t(bytes.size() - 1), table));
    table.rows[0].cells[12].SetNumber(3.0);
    std::vector<std::uint8_t> changed = {78};
    RakNet::TableSerializer::Serialize(table, changed);
    Deliver(changed);
    ASSERT_EQ(1u, m_Master->GetHostList().size());
    EXPECT_EQ("Relay", m_Master->GetHostList()[0].gameTitle);
    // The count is 2 because the fixture's own row without a port is reported as well as the one
    // changed here.
    EXPECT_EQ(2, m_Log.CountContaining("Received malformed data in the host list"));
}

TEST_F(MasterServerTest, TheRequestFormsMatchTheirFixtures)
{
    const std::uint8_t marker[3] = {2, 0, 0};
    // The same marker goes into both requests, and the row update is later read back to find its
    // first byte, 2, again.
    EXPECT_EQ(Fixture("query_race.hex"), RakNet::LightweightDatabaseClient::WriteQuery(
                                             marker, "Race", nullptr, nullptr, 0, nullptr, 0));
    RakNet::CellUpdate cells[2];
    cells[0].columnName = "NAT";
    cells[0].cell.SetNumber(1.0);
    cells[1].columnName = "Game name";
    cells[1].columnType = RakNet::CellType::Text;
    cells[1].cell.SetText("Duel");
    const std::vector<std::uint8_t> update = Fixture("row_update_two_cells.hex");
    // No row ID is passed, which is why the reader reports hasRowId as false below. The first cell
    // leaves its column type at the default, while the text cell has to set it.
    EXPECT_EQ(update, RakNet::LightweightDatabaseClient::WriteRowUpdate(marker, "Race", nullptr, 1,
                                                                        nullptr, cells, 2));
    RakNet::DatabaseRowUpdate read;
    ASSERT_TRUE(RakNet::ReadDatabaseRowUpdate(update.data(), std::uint32_t(update.size()), read));
    EXPECT_EQ(2, read.marker[0]);
    EXPECT_EQ("Race", read.table);
    EXPECT_EQ(1, read.mode);
    EXPECT_FALSE(read.hasRowId);
    ASSERT_EQ(2u, read.cells.size());
    EXPECT_EQ("Duel", read.cells[1].cell.Text());
    // Each shorter prefix is tried, from no bytes up to one less than the full size. All must be
    // refused, so a request cut at any point is not taken for a smaller valid one.
    for (std::size_t cut = 0; cut < update.size(); ++cut)
        EXPECT_FALSE(RakNet::ReadDatabaseRowUpdate(update.data(), std::uint32_t(cut), read)) << cut;
}

TEST_F(MasterServerTest, OtherIdentifiersAreReportedUnlessTheLevelIsNegative)
{
    Deliver({99});
    EXPECT_EQ(1, m_Log.CountContaining("Unknown message from master server (0.0.0.0:23466) 99"));
    m_Manager->SetDebugLevel(-1);
    Deliver({99});
    // The count covers both deliveries, as the log is not cleared between them: still 1 means the
    // second was silent.
    EXPECT_EQ(1, m_Log.CountContaining("Unknown message from master server"));
    // The level is still -1 here, and these two refusals are logged nonetheless.
    Deliver({79});
    Deliver({80});
    EXPECT_EQ(1, m_Log.CountContaining("Unkown game type"));
    EXPECT_EQ(1, m_Log.CountContaining("Incorrect master server password"));
}

TEST_F(MasterServerTest, RegistrationsAreRefusedWithTheirEvents)
{
    const struct
    {
        const char* type;
        const char* name;
        const char* text;
        int event;
    } cases[] = {
        {"", "Duel", "Empty game type given during host registration, aborting", 0},
        {"Race", "", "Empty game name given during host registration, aborting", 1},
        {"Race", "Duel", "It's not possible to register a host until it is running.", 2},
    };
    // No server runs in any of the cases, so the first two also show the order of the checks:
    // type, then name, then whether the host is running. Events and log are cleared each time
    // because the counts must be exactly 1.
    for (const auto& refused : cases)
    {
        Events().clear();
        m_Log.Clear();
        m_Master->SendHostRegistration(refused.type, refused.name, "c");
        EXPECT_EQ(1, m_Log.CountContaining(refused.text)) << refused.event;
        EXPECT_EQ(1, CountEvents("OnMasterServerEvent:Listener:" + std::to_string(refused.event)));
        // The third case passes a valid type, Race, yet it is not kept: a refused registration
        // stores nothing.
        EXPECT_EQ("", m_Master->GetGameType());
        EXPECT_FALSE(m_Master->IsRegistrationPending());
    }
    m_Master->QueryHostList("");
    EXPECT_EQ(1,
              m_Log.CountContaining("Empty game type given in QueryHostList(), aborting query."));
    EXPECT_FALSE(m_Master->IsQueryPending());
}

TEST_F(MasterServerTest, PacketsFromTheMasterServerAddressNeverReachThePump)
{
    BarePeer master;
    // The address is set before the peer connects, so its connection notice is already routed to
    // the interface.
    m_Master->SetMasterServerAddress(master.LoopbackAddress());
    BarePeer other;
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0, false));
    for (BarePeer* peer : {&master, &other})
    {
        // The server was started with port 0, so the port actually in use has to be asked for.
        ASSERT_TRUE((*peer)->Connect("127.0.0.1", m_Manager->GetOwnPort(), "", 0));
        ASSERT_TRUE(PumpAll([&] { return peer->Find(RakNet::ID_CONNECTION_REQUEST_ACCEPTED) >= 0; },
                            {peer}));
    }
    const RakNet::SystemAddress server = Loopback(m_Manager->GetOwnPort());
    // The number is sent with its high byte first, so these four bytes after the 200 read as 9.
    const std::uint8_t rowId[] = {200, 0, 0, 0, 9};
    // Both peers send the same bytes, which leaves the sender's address as the one thing that can
    // route them differently.
    ASSERT_TRUE(
        other->Send(rowId, 5, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false));
    ASSERT_TRUE(
        master->Send(rowId, 5, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false));
    const std::string pumped = "Unhandled message 200 from " + other.LoopbackAddress().ToString();
    // The two packets may arrive in either order, so the pump runs until both effects are seen.
    ASSERT_TRUE(
        PumpAll([&] { return m_Master->GetHostRowId() == 9 && m_Log.CountContaining(pumped); }));
    // One event and one unhandled report for two packets show that neither packet took both ways.
    EXPECT_EQ(1, CountEvents("OnMasterServerEvent:Listener:3"));
    EXPECT_EQ(1, m_Log.CountContaining("Unhandled message 200"));
    // The master server's connection notice (17) went to the interface too.
    EXPECT_EQ(1, m_Log.CountContaining("Unknown message from master server (" +
                                       master.LoopbackAddress().ToString() + ") 17"));
}
