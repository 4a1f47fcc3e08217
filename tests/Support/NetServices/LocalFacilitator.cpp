/*
 * Introduces connected peers to each other by GUID. Handle keeps m_Peers in step with connections
 * and either answers an open request at once or parks it in m_Held, which Release later drains
 * through Answer. Both containers are guarded by m_Lock, which Run already holds when Handle calls
 * Answer.
 */
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/NatClients.h"
#include "tests/Support/NetServices/LocalServices.h"

#include <algorithm>

LocalFacilitator::LocalFacilitator()
{
    Start();
}

LocalFacilitator::~LocalFacilitator()
{
    Stop();
}

void LocalFacilitator::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Silent = silent;
}

void LocalFacilitator::SetHoldRequests(bool hold)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Hold = hold;
}

void LocalFacilitator::Release()
{
    // Held across the whole drain, so no new request or disconnection can come between the
    // answers, which go out in order of arrival.
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Hold = false;
    for (const Request& request : m_Held)
        Answer(request);
    m_Held.clear();
}

int LocalFacilitator::HeldRequests() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return int(m_Held.size());
}

void LocalFacilitator::DropAll()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    for (const auto& entry : m_Peers)
        m_Peer->CloseConnection(entry.second, true);
    // Cleared here without waiting for disconnection packets; held requests stay in m_Held.
    m_Peers.clear();
}

int LocalFacilitator::ConnectedPeers() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return int(m_Peers.size());
}

void LocalFacilitator::Answer(const Request& request)
{
    // Looked up when the answer is made, not when the request came, so a released request uses the
    // target's current address.
    const auto target = m_Peers.find(request.target.g);
    if (target == m_Peers.end())
    {
        RakNet::BitStream unknown;
        unknown.Write(std::uint8_t(RakNet::kNatTargetUnknown));
        unknown.Write(request.target.g);
        m_Peer->Send(unknown, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, request.asker,
                     false);
        return;
    }
    const auto tell = [&](const RakNet::SystemAddress& to, RakNet::Guid otherGuid,
                          const RakNet::SystemAddress& other, std::uint8_t asked)
    {
        RakNet::BitStream message;
        message.Write(std::uint8_t(RakNet::kNatConnectAt));
        message.Write(otherGuid.g);
        message.Write(other);
        message.Write(asked);
        m_Peer->Send(message, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, to, false);
    };
    // Each side gets the other's GUID and address; the last byte is 1 for the side that asked and
    // 0 for the target.
    tell(target->second, request.askerGuid, request.asker, 0);
    tell(request.asker, request.target, target->second, 1);
}

void LocalFacilitator::Handle(RakNet::Packet& packet)
{
    switch (packet.data[0])
    {
    case RakNet::ID_NEW_INCOMING_CONNECTION:
        m_Peers[packet.guid.g] = packet.systemAddress;
        return;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
    case RakNet::ID_CONNECTION_LOST:
    {
        m_Peers.erase(packet.guid.g);
        for (auto held = m_Held.begin(); held != m_Held.end();)
        {
            // Only requests for the departed peer are dropped; erase returns the next element, so
            // the iterator advances by hand only on this branch.
            if (held->target != packet.guid)
            {
                ++held;
                continue;
            }
            RakNet::BitStream lost;
            lost.Write(std::uint8_t(RakNet::kNatTargetLost));
            lost.Write(held->target.g);
            m_Peer->Send(lost, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, held->asker,
                         false);
            held = m_Held.erase(held);
        }
        return;
    }
    case RakNet::kNatOpenRequest:
    {
        RakNet::BitStream body(packet.data + 1, packet.length - 1);
        Request request;
        request.asker = packet.systemAddress;
        request.askerGuid = packet.guid;
        if (m_Silent || !body.Read(request.target.g))
            return;
        // Holding applies only to targets that are connected; a request for an unknown one is
        // answered immediately, even while m_Hold is set.
        if (m_Hold && m_Peers.count(request.target.g) != 0)
            m_Held.push_back(request);
        else
            Answer(request);
        return;
    }
    default:
        return;
    }
}
