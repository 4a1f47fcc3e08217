// A scene with a listener that records the networking messages, a network
// manager in slot 13, and bare layer peers on loopback that the tests drive
// themselves. Every wait is bounded.
#pragma once

#include "Platform/RakNet/Peer.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// A remote call that a bare peer ran, with its parameter bits.
struct ReceivedCall
{
    RakNet::Peer* recipient = nullptr;
    std::string name;
    std::vector<std::uint8_t> parameters;
    std::uint32_t bitCount = 0;
    bool hasTimeStamp = false;
    std::uint64_t timeStamp = 0;
};
// Every call run through RecordCall, in the order the peers ran them.
std::vector<ReceivedCall>& ReceivedCalls();

// A started peer of its own; destroyed with the object.
class BarePeer
{
public:
    explicit BarePeer(std::uint16_t incoming = 0);
    ~BarePeer();
    BarePeer(const BarePeer&) = delete;
    BarePeer& operator=(const BarePeer&) = delete;

    RakNet::Peer& operator*() { return *m_Peer; }
    RakNet::Peer* operator->() { return m_Peer; }
    // 127.0.0.1 with this peer's port: the address other local peers see.
    RakNet::SystemAddress LoopbackAddress() const;
    std::uint16_t Port() const;
    // Packets taken so far; Receive drains the peer into it.
    std::vector<std::vector<std::uint8_t>> received;
    std::vector<RakNet::SystemAddress> senders;
    void Receive();
    // The first received packet starting with `identifier`, or -1.
    int Find(std::uint8_t identifier) const;
    // Calls of these names are recorded in ReceivedCalls.
    void RecordCalls(std::initializer_list<const char*> names);
    // The recorded calls this peer ran, in order.
    std::vector<ReceivedCall> Calls() const;
    std::vector<std::string> CallNames() const;

private:
    RakNet::Peer* m_Peer;
};

// Records the references a remapper visits, in order; each is mapped to
// itself plus `offset`.
struct RecordingIDFunctor : GenerateIDFunctor
{
    explicit RecordingIDFunctor(std::int32_t offsetBy = 0) : offset(offsetBy) {}
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID + offset;
    }
    std::int32_t offset;
    std::vector<std::int32_t> seen;
};

class NetworkManagerTest : public SceneTest
{
protected:
    void SetUp() override;

    // Runs the manager's update and the peers' receives until `done` holds
    // or about 5 seconds have passed; returns `done()`.
    bool PumpUntil(const std::function<bool()>& done, std::vector<BarePeer*> peers);
    // A packet as the layer hands it over.
    static RakNet::Packet MakePacket(std::vector<std::uint8_t> bytes,
                                     const RakNet::SystemAddress& sender);
    static RakNet::SystemAddress Loopback(std::uint16_t port);
    // Connects the manager to the bare server, which answers with the
    // fixture server init (player 3, server 7, batches 4 and 9); whether the
    // manager became a client.
    bool BecomeClientOf(BarePeer& server);
    // The manager, a server, takes the peer as a player: the peer connects,
    // sends its client init and gets the server init.
    bool JoinAsPlayer(BarePeer& peer, std::vector<BarePeer*> others = {});
    // The manager sends a "Marker" call to every peer (each records it) and
    // waits until each ran it: what was sent before has arrived.
    bool Fence(std::vector<BarePeer*> peers);
    std::vector<std::string> NetworkEvents() const;
    bool HasNetworkEvent(const std::string& event) const;

    NetworkManager* m_Manager = nullptr;
};
