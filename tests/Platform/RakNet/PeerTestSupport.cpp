#include "tests/Platform/RakNet/PeerTestSupport.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using namespace RakNet;

namespace raknet_test
{
PeerPtr StartPeer(std::uint16_t maxConnections, std::uint16_t maxIncoming)
{
    PeerPtr peer(PeerFactory::CreatePeer());
    // Port 0 leaves the choice of port to the system, so peers do not clash; PortOf tells which
    // one came out. On failure the deleter of PeerPtr destroys the peer.
    if (peer->Startup(maxConnections, 2, 0) != RAKNET_STARTED)
        return nullptr;
    peer->SetMaximumIncomingConnections(maxIncoming);
    return peer;
}

std::uint16_t PortOf(const Peer& peer)
{
    return peer.GetInternalID().port;
}

SystemAddress LoopbackAddress(std::uint16_t port)
{
    SystemAddress address;
    address.FromStringAndPort("127.0.0.1", port);
    return address;
}

bool WaitFor(Peer& peer, const std::function<bool(const Received&)>& wanted, Received* found,
             int timeoutMs, std::vector<Received>* seen, bool ignoreRpc)
{
    // With a timeout of 0 the loop is not entered and no packet is taken.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        Packet* packet = ignoreRpc ? peer.ReceiveIgnoreRpc() : peer.Receive();
        if (packet == nullptr)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // The copy must be complete before DeallocatePacket, since the packet may not be touched
        // after it.
        Received copy;
        copy.identifier = packet->data[0];
        copy.address = packet->systemAddress;
        copy.guid = packet->guid;
        copy.bytes.assign(packet->data, packet->data + packet->length);
        peer.DeallocatePacket(packet);
        // Appended before the test, so the matching packet is the last entry of `seen`.
        if (seen != nullptr)
            seen->push_back(copy);
        if (wanted(copy))
        {
            if (found != nullptr)
                *found = std::move(copy);
            return true;
        }
    }
    return false;
}

bool WaitForIdentifier(Peer& peer, std::uint8_t identifier, Received* found, int timeoutMs,
                       std::vector<Received>* seen)
{
    return WaitFor(
        peer, [identifier](const Received& r) { return r.identifier == identifier; }, found,
        timeoutMs, seen);
}

std::vector<Received> Drain(Peer& peer, int durationMs)
{
    std::vector<Received> seen;
    // A condition that no packet meets keeps WaitFor running for the whole time, so a drain lasts
    // `durationMs` even when packets arrive early.
    WaitFor(
        peer, [](const Received&) { return false; }, nullptr, durationMs, &seen);
    return seen;
}

bool ConnectPair(Peer& client, Peer& server, const char* password, std::uint16_t viaPort,
                 SystemAddress* serverAddress)
{
    const int length = password != nullptr ? int(std::char_traits<char>::length(password)) : 0;
    const std::uint16_t port = viaPort != 0 ? viaPort : PortOf(server);
    Received accepted;
    if (!client.Connect("127.0.0.1", port, password, length))
        return false;
    // Each wait takes and drops what comes before its notice, and each has its own 10 s.
    if (!WaitForIdentifier(client, ID_CONNECTION_REQUEST_ACCEPTED, &accepted, 10000) ||
        !WaitForIdentifier(server, ID_NEW_INCOMING_CONNECTION, nullptr, 10000))
        return false;
    // Through a relay this is the relay's address, the one the client must send to.
    if (serverAddress != nullptr)
        *serverAddress = accepted.address;
    return true;
}

namespace
{
std::mutex s_ErrorLock;
// Shared by all captures: starting a second one while another is alive empties the list for both.
std::vector<std::string> s_Errors;

void CollectError(const char* message, const char*, LogType type)
{
    if (type != kLogTypeError)
        return;
    std::lock_guard<std::mutex> guard(s_ErrorLock);
    s_Errors.push_back(message);
}

bool SilenceConsole(int, const char*, va_list)
{
    return false;
}

int BoundLoopbackSocket(std::uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks one, and getsockname reads it back.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}
} // namespace

ErrorCapture::ErrorCapture()
{
    {
        // Emptied before the callback is set, so errors from an earlier capture do not count. The
        // block frees the lock first, because CollectError takes the same one.
        std::lock_guard<std::mutex> guard(s_ErrorLock);
        s_Errors.clear();
    }
    SetLogTypeCallback(CollectError, true);
    SetConsolePrintHook(SilenceConsole);
}

ErrorCapture::~ErrorCapture()
{
    SetLogTypeCallback(nullptr, false);
    SetConsolePrintHook(nullptr);
}

std::vector<std::string> ErrorCapture::Messages() const
{
    std::lock_guard<std::mutex> guard(s_ErrorLock);
    return s_Errors;
}

bool ErrorCapture::Contains(const std::string& part) const
{
    for (const std::string& message : Messages())
        if (message.find(part) != std::string::npos)
            return true;
    return false;
}

LossyRelay::LossyRelay(std::uint16_t serverPort, int dropEvery)
    : m_ServerPort(serverPort), m_DropEvery(dropEvery)
{
    std::uint16_t backPort = 0;
    m_Front = BoundLoopbackSocket(m_FrontPort);
    m_Back = BoundLoopbackSocket(backPort);
    // Started last, as Run uses both sockets at once.
    m_Thread = std::thread([this] { Run(); });
}

LossyRelay::~LossyRelay()
{
    // Run sees the flag after at most one 10 ms poll without traffic. The sockets are closed after
    // the join because the thread reads them until then.
    m_Stop = true;
    m_Thread.join();
    close(m_Front);
    close(m_Back);
}

void LossyRelay::DropNextLargeFromClient(std::size_t minimumBytes)
{
    // Cleared before arming: the other way round, a drop between the two lines would have its flag
    // wiped.
    m_MarkedDropped = false;
    m_DropNextAtLeast = minimumBytes;
}

void LossyRelay::Run()
{
    sockaddr_in client{};
    bool knowsClient = false;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(m_ServerPort);
    std::uint8_t buffer[65536];
    std::vector<std::uint8_t> held;
    bool holding = false;
    int forwarded = 0;
    int passed = 0;
    int fromClient = 0;
    auto toServer = [&](const std::uint8_t* bytes, std::size_t length)
    { sendto(m_Back, bytes, length, 0, reinterpret_cast<sockaddr*>(&server), sizeof(server)); };
    while (!m_Stop.load())
    {
        pollfd descriptors[2] = {{m_Front, POLLIN, 0}, {m_Back, POLLIN, 0}};
        // The 10 ms bound both the wait for a stop and the time a held datagram stays back when
        // traffic ceases.
        if (poll(descriptors, 2, 10) <= 0)
        {
            // Nothing followed the held datagram: it goes out late.
            if (holding)
                toServer(held.data(), held.size());
            holding = false;
            continue;
        }
        for (int side = 0; side < 2; ++side)
        {
            if ((descriptors[side].revents & POLLIN) == 0)
                continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof(from);
            const ssize_t length = recvfrom(descriptors[side].fd, buffer, sizeof(buffer), 0,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (length < 0)
                continue;
            if (side == 0)
            {
                client = from;
                knowsClient = true;
                const std::size_t marked = m_DropNextAtLeast.load();
                // Works once and disarms itself. Such a loss is not added to m_Dropped and does
                // not advance the count for `m_DropEvery`.
                if (marked != 0 && std::size_t(length) >= marked)
                {
                    m_DropNextAtLeast = 0;
                    m_MarkedDropped = true;
                    continue;
                }
            }
            // One count serves both directions: with 10, the 10th, 20th and 30th datagrams are
            // lost, whichever side sent them. The test for 0 comes first and prevents a division
            // by zero.
            if (m_DropEvery > 0 && ++forwarded % m_DropEvery == 0)
            {
                ++m_Dropped;
                continue;
            }
            const int corruptEvery = m_CorruptEvery.load();
            if (corruptEvery > 0 && length > 0 && ++passed % corruptEvery == 0)
            {
                // XOR with a value other than 0 is sure to change the byte.
                buffer[length / 2] ^= 0x5A;
                ++m_Corrupted;
            }
            if (side == 0)
            {
                const int holdEvery = m_HoldEvery.load();
                // The count stands still while one is held. With 3, datagrams 1 to 8 leave as 1,
                // 2, 4, 3, 5, 6, 8, 7.
                if (holdEvery > 0 && !holding && ++fromClient % holdEvery == 0)
                {
                    held.assign(buffer, buffer + length);
                    holding = true;
                    continue;
                }
                toServer(buffer, std::size_t(length));
                if (holding)
                {
                    toServer(held.data(), held.size());
                    holding = false;
                    ++m_Reordered;
                }
            }
            else if (knowsClient)
                sendto(m_Front, buffer, std::size_t(length), 0,
                       reinterpret_cast<sockaddr*>(&client), sizeof(client));
        }
    }
}
} // namespace raknet_test
