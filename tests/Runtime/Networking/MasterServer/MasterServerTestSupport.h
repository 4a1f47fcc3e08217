// A network manager (slot 13) and a master-server interface (slot 14) in
// the networking test scene; the pump runs both updates. Waits are bounded;
// the interface's times run on a wall clock stepped by hand.
#pragma once

#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Networking/MasterServer/MasterServerInterface.h"
#include "tests/Runtime/Networking/Manager/NetworkTestSupport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Wall-clock time stepped by hand; monotonic time stays the system's, which
// the networking layer runs on.
class SteppedWallClock : public ClockSource
{
public:
    SteppedWallClock();
    ~SteppedWallClock() override;
    SteppedWallClock(const SteppedWallClock&) = delete;
    SteppedWallClock& operator=(const SteppedWallClock&) = delete;
    std::uint64_t MonotonicNanoseconds() override;
    std::int64_t RealTimeNanoseconds() override { return m_Now.load(); }
    void AdvanceMs(std::int64_t ms) { m_Now += ms * 1000000; }

private:
    ClockSource* m_Previous;
    std::atomic<std::int64_t> m_Now{1767225600ll * 1000000000ll};
};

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
