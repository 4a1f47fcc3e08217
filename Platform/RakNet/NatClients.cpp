/*
 * Carries out NAT punch-through and NAT type detection from the asking peer's side, driven by the
 * peer's Receive loop. OpenNat sends a request and records an attempt; OnReceive then takes the
 * facilitator's reply, stores the other side's address in the attempt and pings it, and a pong
 * from that address completes it. Update fails attempts whose deadline has passed. Type detection
 * keeps no list, just the tester's address, and turns that system's answer into a notice. Both
 * classes need OnAttach first, because their requests go out through the stored peer pointer.
 */
#include "Platform/RakNet/NatClients.h"

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Internal/PeerState.h"

#include <algorithm>
#include <string>

namespace RakNet
{
namespace
{
// Writes the highest byte first, whatever the machine's own byte order: 0x0102030405060708 gives
// out[0] = 0x01 (shift 56) and out[7] = 0x08 (shift 0). The buffer must hold 8 bytes.
void WriteGuidBytes(std::uint8_t* out, Guid guid)
{
    for (int i = 0; i < 8; ++i)
        out[i] = std::uint8_t(guid.g >> (56 - 8 * i));
}
} // namespace

bool NatPunchthroughClient::OpenNat(Guid target, const SystemAddress& facilitator)
{
    if (m_Peer == nullptr)
        return false;
    m_Facilitator = facilitator;
    BitStream request;
    request.Write(std::uint8_t(kNatOpenRequest));
    request.Write(target.g);
    // The attempt is recorded after the send succeeds, so a false return leaves nothing behind
    // that could later post a failure notice.
    if (!m_Peer->Send(request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false))
        return false;
    Attempt attempt;
    attempt.target = target;
    attempt.initiator = true;
    attempt.deadline = GetTime() + m_TimeoutMs;
    m_Attempts.push_back(attempt);
    return true;
}

void NatPunchthroughClient::OnAttach(Peer& peer)
{
    m_Peer = &peer;
}

void NatPunchthroughClient::OnDetach(Peer&)
{
    // Pending attempts are dropped without notices. OpenNat returns false until the plug-in is
    // attached again.
    m_Peer = nullptr;
    m_Attempts.clear();
}

void NatPunchthroughClient::Fail(Peer& peer, const Attempt& attempt)
{
    const std::uint8_t direction = attempt.initiator ? 0x80 : 0x00;
    // An attempt the facilitator never answered has no address yet, so its notice comes from the
    // facilitator instead.
    peer.PostPluginNotice(ID_NAT_PUNCHTHROUGH_FAILED,
                          attempt.address != UNASSIGNED_SYSTEM_ADDRESS ? attempt.address
                                                                       : m_Facilitator,
                          attempt.target, &direction, 1);
}

void NatPunchthroughClient::Update(Peer& peer)
{
    const std::uint64_t now = GetTime();
    for (std::size_t i = 0; i < m_Attempts.size();)
    {
        if (now < m_Attempts[i].deadline)
        {
            // The index moves on here alone; after an erase the next attempt has already slid into
            // slot i.
            ++i;
            continue;
        }
        // Copied because the erase destroys the element that Fail still needs.
        const Attempt attempt = m_Attempts[i];
        m_Attempts.erase(m_Attempts.begin() + std::ptrdiff_t(i));
        Fail(peer, attempt);
    }
}

bool NatPunchthroughClient::OnReceive(Peer& peer, Packet& packet)
{
    if (packet.length == 0)
        return false;
    const std::uint8_t identifier = packet.data[0];
    if (identifier == ID_PONG)
    {
        for (std::size_t i = 0; i < m_Attempts.size(); ++i)
        {
            // Attempts still waiting for the facilitator have no address to compare. A pong that
            // matches no attempt is passed on, since it may answer an ordinary ping.
            if (m_Attempts[i].address == UNASSIGNED_SYSTEM_ADDRESS ||
                m_Attempts[i].address != packet.systemAddress)
                continue;
            const Attempt attempt = m_Attempts[i];
            m_Attempts.erase(m_Attempts.begin() + std::ptrdiff_t(i));
            const std::uint8_t asked = attempt.initiator ? 1 : 0;
            peer.PostPluginNotice(ID_NAT_PUNCHTHROUGH_SUCCEEDED, attempt.address, attempt.target,
                                  &asked, 1);
            return true;
        }
        return false;
    }
    // The test relies on 61 to 63 being consecutive. Other identifiers, such as 65 for type
    // detection, go on to the next plug-in.
    if (identifier < kNatConnectAt || identifier > kNatTargetLost)
        return false;
    if (packet.systemAddress != m_Facilitator)
    {
        Internal::ReportPeerError("NAT punch-through: refused message %u from %s, which is not "
                                  "the facilitator",
                                  unsigned(identifier), packet.systemAddress.ToString().c_str());
        return true;
    }
    BitStream body(packet.data + 1, packet.length - 1);
    std::uint64_t guid = 0;
    if (!body.Read(guid))
    {
        Internal::ReportPeerError("NAT punch-through: message %u from the facilitator is cut "
                                  "short",
                                  unsigned(identifier));
        return true;
    }
    // Looks just at attempts this peer started, so an attempt begun by the other side cannot be
    // taken for the answer to a request.
    const auto pending = std::find_if(m_Attempts.begin(), m_Attempts.end(),
                                      [&](const Attempt& attempt)
                                      { return attempt.initiator && attempt.target.g == guid; });
    if (identifier == kNatTargetUnknown || identifier == kNatTargetLost)
    {
        if (pending == m_Attempts.end())
            return true;
        m_Attempts.erase(pending);
        std::uint8_t details[8];
        WriteGuidBytes(details, Guid{guid});
        peer.PostPluginNotice(identifier == kNatTargetUnknown ? ID_NAT_TARGET_NOT_CONNECTED
                                                              : ID_NAT_TARGET_CONNECTION_LOST,
                              packet.systemAddress, Guid{guid}, details, 8);
        return true;
    }
    SystemAddress other;
    std::uint8_t asked = 0;
    if (!body.Read(other) || !body.Read(asked))
    {
        Internal::ReportPeerError("NAT punch-through: message %u from the facilitator is cut "
                                  "short",
                                  unsigned(identifier));
        return true;
    }
    if (asked != 0 && pending == m_Attempts.end())
        return true; // an answer to nothing this peer asked
    Attempt attempt;
    if (asked != 0)
    {
        // Taken out of the list while it is updated; it goes back in below once the ping is
        // queued.
        attempt = *pending;
        m_Attempts.erase(pending);
    }
    attempt.target = Guid{guid};
    attempt.initiator = asked != 0;
    attempt.address = other;
    // The wait for the pong gets a full timeout of its own: with 10000 ms, a reply at 9 s moves
    // the deadline to 19 s after the request.
    attempt.deadline = GetTime() + m_TimeoutMs;
    const std::string host = other.ToString(false);
    if (!peer.Ping(host.c_str(), other.port, false))
    {
        Fail(peer, attempt);
        return true;
    }
    m_Attempts.push_back(attempt);
    return true;
}

// Returning true means the request was handed to Send, not that an answer will come; no deadline
// is kept here. A later call replaces the tester, and answers from the earlier one are then no
// longer taken.
bool NatTypeDetectionClient::DetectNatType(const SystemAddress& tester)
{
    if (m_Peer == nullptr)
        return false;
    m_Tester = tester;
    const std::uint8_t request = kNatTypeRequest;
    return m_Peer->Send(&request, 1, HIGH_PRIORITY, RELIABLE, 0, tester, false);
}

bool NatTypeDetectionClient::OnReceive(Peer& peer, Packet& packet)
{
    // An answer from anyone else is left to the caller, who reports it.
    if (packet.length == 0 || packet.data[0] != kNatTypeAnswer ||
        m_Tester == UNASSIGNED_SYSTEM_ADDRESS || packet.systemAddress != m_Tester)
        return false;
    if (packet.length < 2)
    {
        Internal::ReportPeerError("NAT type detection: the answer from %s has no type",
                                  packet.systemAddress.ToString().c_str());
        return true;
    }
    // Just the one type byte is passed on; further bytes in the answer are ignored.
    peer.PostPluginNotice(ID_NAT_TYPE_DETECTION_RESULT, packet.systemAddress, packet.guid,
                          packet.data + 1, 1);
    return true;
}
} // namespace RakNet
