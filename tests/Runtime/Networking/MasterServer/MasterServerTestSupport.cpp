/*
 * Builds the fixture's master-server interface on top of the network manager's scene and drives
 * both by hand. PumpAll alternates their updates with the peers' receives, while Deliver bypasses
 * the network and hands a packet straight to the interface.
 */
#include "tests/Runtime/Networking/MasterServer/MasterServerTestSupport.h"

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

void MasterServerTest::SetUp()
{
    // The base set-up comes first, as PumpAll later needs its manager.
    NetworkManagerTest::SetUp();
    m_Master = static_cast<MasterServerInterface*>(Object::CreateByClassID(
        MasterServerInterface::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    ASSERT_NE(nullptr, m_Master);
    SetGlobalManager(kManagerMasterServerInterface, m_Master);
}

bool MasterServerTest::PumpAll(const std::function<bool()>& done, std::vector<BarePeer*> peers,
                               int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end)
    {
        m_Manager->NetworkUpdate();
        m_Master->NetworkUpdate();
        for (BarePeer* peer : peers)
            peer->Receive();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asks once more, so that a condition met during the last round still counts although the time
    // is up.
    return done();
}

void MasterServerTest::Deliver(std::vector<std::uint8_t> bytes)
{
    RakNet::Packet packet = MakePacket(std::move(bytes), m_Master->GetMasterServerAddress());
    m_Master->HandleMasterServerPacket(packet);
}

int MasterServerTest::CountEvents(const std::string& event) const
{
    const std::vector<std::string> events = NetworkEvents();
    return int(std::count(events.begin(), events.end(), event));
}
