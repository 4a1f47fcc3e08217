/*
 * Runs a peer on its own thread and hands each received packet to the derived class's Handle. Run
 * records the bytes first, then calls Handle under m_Lock, the lock that also guards the recorded
 * packets.
 */
#include "tests/Support/NetServices/LocalServices.h"

#include <chrono>

LocalService::LocalService() : m_Peer(RakNet::PeerFactory::CreatePeer()) {}

LocalService::~LocalService()
{
    // Does no second join if the derived destructor has already stopped the thread, which must
    // have ended before the peer is destroyed.
    Stop();
    RakNet::PeerFactory::DestroyPeer(m_Peer);
}

void LocalService::Start()
{
    m_Peer->Startup(16, 1, 0);
    m_Peer->SetMaximumIncomingConnections(16);
    m_Thread = std::thread([this] { Run(); });
}

void LocalService::Stop()
{
    // Nothing resets the flag, so a stopped service can't be started again.
    m_Stop = true;
    if (m_Thread.joinable())
        m_Thread.join();
    m_Peer->Shutdown(0);
}

void LocalService::Run()
{
    while (!m_Stop)
    {
        bool any = false;
        for (;;)
        {
            // Taken anew for each packet and released before the sleep, so other threads can get
            // in between packets.
            std::lock_guard<std::mutex> guard(m_Lock);
            RakNet::Packet* packet = m_Peer->ReceiveIgnoreRpc();
            if (packet == nullptr)
                break;
            any = true;
            m_Received.emplace_back(packet->data, packet->data + packet->length);
            Handle(*packet);
            m_Peer->DeallocatePacket(packet);
        }
        if (!any)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

RakNet::SystemAddress LocalService::Address() const
{
    RakNet::SystemAddress address;
    address.FromStringAndPort("127.0.0.1", Port());
    return address;
}

std::uint16_t LocalService::Port() const
{
    return m_Peer->GetInternalID(0).port;
}

std::vector<std::uint8_t> LocalService::Received() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    std::vector<std::uint8_t> identifiers;
    for (const std::vector<std::uint8_t>& bytes : m_Received)
        identifiers.push_back(bytes.empty() ? 0 : bytes[0]);
    return identifiers;
}

std::vector<std::uint8_t> LocalService::FirstReceived(std::uint8_t identifier) const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    for (const std::vector<std::uint8_t>& bytes : m_Received)
        if (!bytes.empty() && bytes[0] == identifier)
            return bytes;
    return {};
}

bool LocalService::SendTo(const RakNet::SystemAddress& target,
                          const std::vector<std::uint8_t>& bytes)
{
    // Takes no lock itself: Handle calls it with m_Lock held, and locking a std::mutex twice on
    // one thread is undefined.
    return m_Peer->Send(bytes.data(), std::uint32_t(bytes.size()), RakNet::HIGH_PRIORITY,
                        RakNet::RELIABLE_ORDERED, 0, target, false);
}
