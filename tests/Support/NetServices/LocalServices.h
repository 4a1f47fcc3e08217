// Small stand-ins of the services a multiplayer session meets outside the
// system: the NAT facilitator, the connection proxy and the connection
// tester. Each is a layer peer on 127.0.0.1 and an ephemeral port, served by
// a thread of its own; a test steers it through the few calls below, which
// any thread may make. They speak only the messages the engine's side
// needs. On one machine there is no address translation: every path a
// facilitator opens is open already, and NAT types other than 0 come only
// from a tester told to report them.
#pragma once

#include "Platform/RakNet/LightweightDatabaseClient.h"
#include "Platform/RakNet/Peer.h"
#include "Platform/RakNet/Types.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The peer and its thread; a service handles each packet under its lock.
class LocalService
{
public:
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;
    virtual ~LocalService();

    // 127.0.0.1 and the service's port.
    RakNet::SystemAddress Address() const;
    std::uint16_t Port() const;
    // Identifiers of every packet the service took, in order.
    std::vector<std::uint8_t> Received() const;
    // The raw bytes of the first packet that started with `identifier`
    // (empty when none came).
    std::vector<std::uint8_t> FirstReceived(std::uint8_t identifier) const;

protected:
    LocalService();
    // Starts the peer and the thread; the derived constructor calls it last.
    void Start();
    // Stops the thread; the derived destructor calls it first.
    void Stop();
    virtual void Handle(RakNet::Packet& packet) = 0;
    bool SendTo(const RakNet::SystemAddress& target, const std::vector<std::uint8_t>& bytes);

    RakNet::Peer* m_Peer;
    mutable std::mutex m_Lock;

private:
    void Run();
    std::vector<std::vector<std::uint8_t>> m_Received;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// Keeps the GUID and address of every connected peer; on an open request it
// tells both sides each other's address (kNatConnectAt), or the asker that
// the target is not there (kNatTargetUnknown) or left while the request was
// held (kNatTargetLost).
class LocalFacilitator : public LocalService
{
public:
    LocalFacilitator();
    ~LocalFacilitator() override;
    // Requests are taken and never answered.
    void SetSilent(bool silent);
    // Requests wait until Release; a target that leaves meanwhile gives
    // kNatTargetLost.
    void SetHoldRequests(bool hold);
    void Release();
    int HeldRequests() const;
    // Closes every connection, as a facilitator that restarts.
    void DropAll();
    int ConnectedPeers() const;

protected:
    void Handle(RakNet::Packet& packet) override;

private:
    struct Request
    {
        RakNet::SystemAddress asker;
        RakNet::Guid askerGuid;
        RakNet::Guid target;
    };
    void Answer(const Request& request);
    std::map<std::uint64_t, RakNet::SystemAddress> m_Peers;
    std::vector<Request> m_Held;
    bool m_Silent = false;
    bool m_Hold = false;
};

// A server asks it for a relay (136) and gets the version and a relay port;
// a client's proxied init (132) reaches the server as 135 + the client's
// address + 131, the proxy's version and the client's protocol version;
// everything else a client sends goes on in 135 (a state message without
// its 133, a disconnection as 19); the server's 134 messages reach the
// client without the prefix and the address. The password a client's init
// carries is the server's business.
class LocalConnectionProxy : public LocalService
{
public:
    static constexpr std::int32_t kVersion = 2;
    static constexpr std::uint16_t kRelayPort = 10750;
    explicit LocalConnectionProxy(const std::string& incomingPassword = "");
    ~LocalConnectionProxy() override;
    // The relay port offered to servers (0: none available).
    void SetOfferedPort(std::uint16_t port);

protected:
    void Handle(RakNet::Packet& packet) override;

private:
    void Relay(const RakNet::SystemAddress& client, const std::uint8_t* data, std::uint32_t length);
    std::uint16_t m_OfferedPort = kRelayPort;
    RakNet::SystemAddress m_Server;
    // Each client's server.
    std::map<std::uint64_t, RakNet::SystemAddress> m_Clients;
};

// Answers a connection test request (253) by connecting back to the
// requester's address on the port it names, or with 254; answers NAT type
// detection with type 0 or the one set.
class LocalConnectionTester : public LocalService
{
public:
    LocalConnectionTester();
    ~LocalConnectionTester() override;
    void SetAnswerWith254(bool answer);
    // -1: an answer without its type byte.
    void SetNatType(int natType);
    // Requests are taken and never answered.
    void SetSilent(bool silent);

protected:
    void Handle(RakNet::Packet& packet) override;

private:
    bool m_Answer254 = false;
    int m_NatType = 0;
    bool m_Silent = false;
};

// A table of host rows per game type. A row update inserts the sender's row
// (answered with 200 and the row's identifier) or replaces it; a removal
// drops the row by identifier; a query is answered with 78 and the table:
// the sender's address text, its port, the row identifier and the time of
// the last update, the eight host columns, then the sender's GUID text in
// column 12; 79 for an unknown table, 80 for a wrong password.
class LocalMasterServer : public LocalService
{
public:
    struct Row
    {
        RakNet::SystemAddress sender;
        std::string guid;
        std::uint32_t rowId = 0;
        double lastUpdate = 0.0;
        std::vector<RakNet::CellUpdate> cells;
        // The value of the named cell (empty when the row has none).
        RakNet::Cell Cell(const std::string& column) const;
    };
    static const char* const kHostColumns[8];

    LocalMasterServer();
    ~LocalMasterServer() override;
    // Queries must carry it (empty: any password).
    void SetPassword(const std::string& password);
    std::vector<Row> Rows(const std::string& table) const;
    // Row updates taken, with or without a row identifier.
    std::vector<RakNet::DatabaseRowUpdate> Updates() const;
    int Connections() const;
    std::vector<RakNet::SystemAddress> Connected() const;

    // Controls. 201 towards a new master server and facilitator; 202 with
    // the text (its length as announced unless `announced` is given).
    bool Redirect(const RakNet::SystemAddress& to, const RakNet::SystemAddress& master,
                  const RakNet::SystemAddress& facilitator);
    bool SendText(const RakNet::SystemAddress& to, const std::string& text, int announced = -1);
    // Later connections from the address are answered with 22.
    void Ban(const char* dottedAddress);
    // With the notice (19 at the other side), or without a word (the other
    // side loses the connection when its time-out runs out).
    void Close(const RakNet::SystemAddress& peer, bool notify);
    // A row from a made-up sender whose port cell is 0.
    void AddMalformedRow(const std::string& table);

protected:
    void Handle(RakNet::Packet& packet) override;

private:
    void Query(RakNet::Packet& packet);
    void Update(RakNet::Packet& packet);
    void Remove(RakNet::Packet& packet);
    std::map<std::string, std::vector<Row>> m_Tables;
    std::vector<RakNet::DatabaseRowUpdate> m_Updates;
    std::vector<RakNet::SystemAddress> m_Connected;
    std::string m_Password;
    std::uint32_t m_NextRowId = 1;
};
