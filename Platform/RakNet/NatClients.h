// The NAT plug-ins. NatPunchthroughClient opens a path to another peer
// through a facilitator; NatTypeDetectionClient asks a connection tester
// what kind of address translation lies between it and this peer. Attach
// either to a peer; both run on the thread that calls the peer's Receive.
//
// Their messages to and from the services are this layer's own (only our
// services speak them); numbers big-endian, an address in the layer's
// 48-bit form:
//   kNatOpenRequest  (60) client -> facilitator: target GUID (64 bits)
//   kNatConnectAt    (61) facilitator -> each side: the other side's GUID
//                         (64), its address (48), one byte: 1 to the side
//                         that asked, 0 to the other
//   kNatTargetUnknown(62) facilitator -> asker: the target's GUID
//   kNatTargetLost   (63) facilitator -> asker: the target's GUID
//   kNatTypeRequest  (64) client -> tester: the identifier alone
//   kNatTypeAnswer   (65) tester -> client: the type byte (0-4)
// The notices they post (a peer's message with these identifiers is
// dropped by the layer, so only a plug-in posts them):
//   69 + target GUID    the target is not connected to the facilitator
//   71 + target GUID    the target left during the attempt
//   73 + one byte       punch-through failed; 0x80 when this peer initiated;
//                       the packet's GUID is the target's
//   74 + one byte       punch-through succeeded; the sender is the other
//                       side; 1 when this peer asked, 0 when it was asked
//   108 + type byte     the NAT type detection answer
// A side told where to meet sends the other an unconnected ping as its
// opening datagram; the other side's pong is the proof that the path is
// open. On one machine there is no address translation: punch-through
// succeeds whenever both sides and the facilitator are reachable.
#pragma once

#include "Platform/RakNet/Peer.h"
#include "Platform/RakNet/Types.h"

#include <cstdint>
#include <vector>

namespace RakNet
{
enum NatMessage : std::uint8_t
{
    kNatOpenRequest = 60,
    kNatConnectAt = 61,
    kNatTargetUnknown = 62,
    kNatTargetLost = 63,
    kNatTypeRequest = 64,
    kNatTypeAnswer = 65,
};

enum NatNotice : std::uint8_t
{
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_TARGET_CONNECTION_LOST = 71,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
    ID_NAT_TYPE_DETECTION_RESULT = 108,
};

class NatPunchthroughClient : public PluginInterface
{
public:
    // Asks the facilitator (which the peer must be connected to) to open a
    // path to `target`; false when the request cannot be sent.
    bool OpenNat(Guid target, const SystemAddress& facilitator);
    // The only system whose messages this plug-in takes (OpenNat sets it).
    void SetFacilitatorAddress(const SystemAddress& facilitator) { m_Facilitator = facilitator; }
    const SystemAddress& GetFacilitatorAddress() const { return m_Facilitator; }
    // How long an attempt may wait for the facilitator or the other side's
    // pong before it fails (73); 10 s unless set.
    void SetTimeoutMs(std::uint32_t milliseconds) { m_TimeoutMs = milliseconds; }

    void OnAttach(Peer& peer) override;
    void OnDetach(Peer& peer) override;
    void Update(Peer& peer) override;
    bool OnReceive(Peer& peer, Packet& packet) override;

private:
    struct Attempt
    {
        Guid target;
        SystemAddress address; // unassigned until the facilitator names it
        bool initiator = false;
        std::uint64_t deadline = 0;
    };
    void Fail(Peer& peer, const Attempt& attempt);

    Peer* m_Peer = nullptr;
    SystemAddress m_Facilitator;
    std::uint32_t m_TimeoutMs = 10000;
    std::vector<Attempt> m_Attempts;
};

class NatTypeDetectionClient : public PluginInterface
{
public:
    // Asks the tester (which the peer must be connected to); the answer
    // comes as notice 108 from the tester's address.
    bool DetectNatType(const SystemAddress& tester);

    void OnAttach(Peer& peer) override { m_Peer = &peer; }
    void OnDetach(Peer&) override { m_Peer = nullptr; }
    bool OnReceive(Peer& peer, Packet& packet) override;

private:
    Peer* m_Peer = nullptr;
    SystemAddress m_Tester;
};
} // namespace RakNet
