// The connection tester: a peer of its own that asks the connection tester
// service what kind of connectivity this machine has, either by NAT type
// detection (state 1) or by asking the service to connect back (any other
// positive state). NetworkManager owns one while a test runs and polls it
// once a frame. Main thread.
#pragma once

#include "Platform/RakNet/Types.h"

#include <cstdint>
#include <memory>

namespace RakNet
{
class Peer;
class NatPunchthroughClient;
class NatTypeDetectionClient;
} // namespace RakNet

// How the tester's lines are written: the network manager's reporting marks.
enum class TesterReportMark
{
    kLevel1,
    kLevel2,
    kError,
    kAlwaysLog,
};
typedef void (*TesterReportFunction)(TesterReportMark mark, const char* text);

struct ConnectionTester
{
    ConnectionTester();
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    std::int32_t result = -1;
    std::int32_t state = 0;
    RakNet::Peer* peer = nullptr;
    std::unique_ptr<RakNet::NatPunchthroughClient> punchthroughClient;
    std::unique_ptr<RakNet::NatTypeDetectionClient> natTypeDetectionClient;
    RakNet::SystemAddress testerAddress;
    // Wall-clock seconds.
    double testStartTime = 0.0;
};

// A tester with its peer started and its NAT type detection client
// attached, connecting to `testerAddress`; null (reported) when the peer
// cannot start or the connect cannot begin.
std::unique_ptr<ConnectionTester> CreateConnectionTester(const RakNet::SystemAddress& testerAddress,
                                                         std::int32_t state, double now,
                                                         TesterReportFunction report);
// State 1: NAT type detection; otherwise the request 253 with `ownPort`.
void StartConnectionTest(ConnectionTester& tester, std::int32_t ownPort,
                         TesterReportFunction report);
// One poll (`now` wall-clock seconds): the time-out, then every packet of
// the tester's peer. Returns the result to keep.
std::int32_t UpdateConnectionTester(ConnectionTester& tester, double now, std::int32_t ownPort,
                                    TesterReportFunction report);
// A test over: state 0 and the tester's peer shut down.
void FinishConnectionTest(ConnectionTester& tester);
void DestroyConnectionTester(std::unique_ptr<ConnectionTester>& tester);
