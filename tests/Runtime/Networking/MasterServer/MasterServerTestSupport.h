// A network manager (slot 13) and a master-server interface (slot 14) in
// the networking test scene; the pump runs both updates. Waits are bounded;
// the interface's times run on a wall clock stepped by hand.
#pragma once

#include "Runtime/Networking/MasterServer/MasterServerInterface.h"
#include "tests/Runtime/Networking/Manager/NetworkTestSupport.h"
#include "tests/Runtime/Networking/Manager/SteppedWallClock.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MasterServerTest : public NetworkManagerTest
{
protected:
    void SetUp() override;
    // Both updates and the peers' receives until `done` holds or about
    // `seconds` have passed.
    bool PumpAll(const std::function<bool()>& done, std::vector<BarePeer*> peers = {},
                 int seconds = 10);
    // The packet as if it came from the master server.
    void Deliver(std::vector<std::uint8_t> bytes);
    int CountEvents(const std::string& event) const;

    // Installed before any peer starts, removed after every peer thread has
    // ended (they read the monotonic clock through it).
    SteppedWallClock m_Clock;
    MasterServerInterface* m_Master = nullptr;
};
