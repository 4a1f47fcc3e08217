/*
 * Runs one connectivity test against a remote tester service over a RakNet peer of its own.
 * Creating a tester starts the peer and begins connecting; repeated polling then drains its
 * packets, launches the test once the connection is accepted, and turns the answer or a failure
 * into a result. The state field drives this: positive means a test is running, zero that it is
 * over. The result outlives the test, so later polls keep returning it.
 */
#include "Runtime/Networking/Nat/ConnectionTester.h"

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/NatClients.h"
#include "Platform/RakNet/Peer.h"
#include "Runtime/Networking/Nat/NatMessages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace
{
// Counted from creation, so connecting uses up part of it and launching the test does not restart
// it. A tester created at 100.0 still runs at 160.0 and times out on the first poll after that.
constexpr double kTestTimeoutSeconds = 60.0;

// Declared apart from its definition to carry the format attribute: argument 3 is the format
// string and the values start at 4, which lets the compiler check each call.
void Report(TesterReportFunction report, TesterReportMark mark, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void Report(TesterReportFunction report, TesterReportMark mark, const char* format, ...)
{
    if (report == nullptr)
        return;
    // Longer lines are cut to 511 characters plus the terminator.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    report(mark, text);
}
} // namespace

ConnectionTester::ConnectionTester() = default;

ConnectionTester::~ConnectionTester()
{
    if (peer == nullptr)
        return;
    // The peer holds a raw pointer to the plug-in, so it is detached before the peer goes. The
    // client objects are still alive here, since members are destroyed after this body.
    if (natTypeDetectionClient != nullptr)
        peer->DetachPlugin(natTypeDetectionClient.get());
    RakNet::PeerFactory::DestroyPeer(peer);
    peer = nullptr;
}

std::unique_ptr<ConnectionTester> CreateConnectionTester(const RakNet::SystemAddress& testerAddress,
                                                         std::int32_t state, double now,
                                                         TesterReportFunction report)
{
    auto tester = std::make_unique<ConnectionTester>();
    tester->peer = RakNet::PeerFactory::CreatePeer();
    tester->punchthroughClient = std::make_unique<RakNet::NatPunchthroughClient>();
    tester->natTypeDetectionClient = std::make_unique<RakNet::NatTypeDetectionClient>();
    tester->peer->AttachPlugin(tester->natTypeDetectionClient.get());
    tester->testerAddress = testerAddress;
    tester->state = state;
    tester->testStartTime = now;
    const std::string host = testerAddress.ToString(false);
    // Connect is tried only if Startup succeeded. Its success means just that the attempt has
    // begun; the outcome arrives later as a packet in UpdateConnectionTester.
    if (tester->peer->Startup(1, 30, 0) != RakNet::RAKNET_STARTED ||
        !tester->peer->Connect(host.c_str(), testerAddress.port, "", 0))
    {
        Report(report, TesterReportMark::kError, "Failed to connect to connection tester at %s",
               testerAddress.ToString().c_str());
        // Dropping the local tester runs its destructor, which detaches the plug-in and destroys
        // the peer.
        return nullptr;
    }
    return tester;
}

void StartConnectionTest(ConnectionTester& tester, std::int32_t ownPort,
                         TesterReportFunction report)
{
    // State 1 is answered by ID_NAT_TYPE_DETECTION_RESULT and does not use ownPort; other states
    // send the request below and are answered by kConnectionTestAnswer.
    if (tester.state == 1)
    {
        Report(report, TesterReportMark::kLevel1, "Starting NAT connection test.");
        tester.natTypeDetectionClient->DetectNatType(tester.testerAddress);
        return;
    }
    RakNet::BitStream request;
    Orvix::Nat::WriteConnectionTestRequest(request, ownPort);
    // Sent reliably, as a lost request would leave the test waiting for the time-out.
    tester.peer->Send(request, RakNet::HIGH_PRIORITY, RakNet::RELIABLE, 0, tester.testerAddress,
                      false);
    Report(report, TesterReportMark::kLevel1,
           "Connection Tester requesting test on external IP and port %d", ownPort);
}

void FinishConnectionTest(ConnectionTester& tester)
{
    // Zero also ends the receive loop in UpdateConnectionTester. The result is left alone, and the
    // tester object stays until its owner destroys it.
    tester.state = 0;
    tester.peer->Shutdown(200, 0, RakNet::LOW_PRIORITY);
}

std::int32_t UpdateConnectionTester(ConnectionTester& tester, double now, std::int32_t ownPort,
                                    TesterReportFunction report)
{
    using namespace Orvix::Nat;
    // Checked before the peer's activity, so a test whose peer is no longer active still ends in a
    // failure.
    if (tester.state > 0 && now - tester.testStartTime > kTestTimeoutSeconds)
    {
        Report(report, TesterReportMark::kAlwaysLog, "Timeout during connection test");
        tester.result = kTestFailed;
        tester.state = 0;
        return kTestFailed;
    }
    // With nothing running, the last result is repeated; it is -1 if no test has set one.
    if (!tester.peer->IsActive() || tester.state <= 0)
        return tester.result;
    // State is tested again for each packet, so once a test finishes, packets still queued are not
    // read.
    while (tester.state > 0)
    {
        RakNet::Packet* packet = tester.peer->Receive();
        if (packet == nullptr)
            break;
        const std::string sender = packet->systemAddress.ToString();
        // An empty packet has no identifier byte to read and counts as 0.
        const std::uint8_t identifier = packet->length > 0 ? packet->data[0] : 0;
        // An answer counts only from the tester; from anyone else it is an
        // invalid message.
        const bool answer = identifier == RakNet::ID_NAT_TYPE_DETECTION_RESULT ||
                            identifier == kConnectionTestAnswer;
        // No byte can equal -1, so a stranger's answer, say identifier 253 turned into -1, lands
        // in the default case: it is reported and the test goes on.
        const int handled =
            answer && packet->systemAddress != tester.testerAddress ? -1 : int(identifier);
        // Each case ends the test unless it clears this flag.
        bool finished = true;
        switch (handled)
        {
        // The connection already exists, so no acceptance will follow; falling through launches
        // the test now.
        case RakNet::ID_ALREADY_CONNECTED:
            Report(report, TesterReportMark::kLevel1,
                   "Already connected to connection tester, attempting to trigger new test.");
            [[fallthrough]];
        case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
            StartConnectionTest(tester, ownPort, report);
            finished = false;
            break;
        case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
            Report(report, TesterReportMark::kLevel1,
                   "Failed to connect to connection tester at %s", sender.c_str());
            tester.result = kTestFailed;
            break;
        case RakNet::ID_NO_FREE_INCOMING_CONNECTIONS:
            Report(report, TesterReportMark::kError,
                   "The connection tester is not accepting new connections, test finished.");
            tester.result = kTestFailed;
            break;
        case RakNet::ID_DISCONNECTION_NOTIFICATION:
            Report(report, TesterReportMark::kLevel1, "Disconnected from connection tester.");
            tester.result = kTestFailed;
            break;
        case RakNet::ID_CONNECTION_LOST:
            Report(report, TesterReportMark::kError, "Lost connection to connection tester.");
            tester.result = kTestFailed;
            break;
        case RakNet::ID_CONNECTION_BANNED:
            Report(report, TesterReportMark::kLevel1,
                   "The connection tester has banned this connection.");
            tester.result = kTestFailed;
            break;
        case RakNet::ID_NAT_TYPE_DETECTION_RESULT:
            if (packet->length < 2)
            {
                // Our plug-in posts none without its type; one that comes
                // anyway is reported and changes nothing.
                Report(report, TesterReportMark::kError, "NAT type answer from %s without its type",
                       sender.c_str());
                finished = false;
                break;
            }
            // The type is the byte after the identifier, hence the length check above. A type that
            // maps to kTestFailed ends the test too.
            tester.result = ResultFromNatType(packet->data[1]);
            if (tester.result == kTestFailed)
                Report(report, TesterReportMark::kError,
                       "Connection Tester returned invalid NAT type.");
            break;
        case kConnectionTestAnswer:
            tester.result = kPublicIPPortBlocked;
            break;
        default:
            Report(report, TesterReportMark::kLevel1,
                   "Received invalid message type %d from connection tester at %s", int(identifier),
                   sender.c_str());
            finished = false;
            break;
        }
        // The packet goes back to its peer before FinishConnectionTest can shut that peer down.
        tester.peer->DeallocatePacket(packet);
        if (finished)
            FinishConnectionTest(tester);
    }
    return tester.result;
}

void DestroyConnectionTester(std::unique_ptr<ConnectionTester>& tester)
{
    // The destructor does the peer's teardown; an empty pointer is left as it is.
    tester.reset();
}
