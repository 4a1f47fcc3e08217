// The ping's byte table, reference count and failure paths run everywhere.
// The measured cases run in a child process that made its own network
// namespace (loopback up, its own ping sysctls, its own addresses), so they
// neither depend on nor change the machine's network; where the system
// refuses a namespace they are skipped with the reason.
#include "Runtime/Networking/Ping/Ping.h"

#include "Platform/RakNet/Types.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Threads/Thread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Guards s_Lines, because the ping writes its lines on its own thread while the test's thread
// reads them.
std::mutex s_LinesLock;
std::vector<std::string> s_Lines;

bool CollectConsole(int, const char* format, va_list args)
{
    char line[512];
    // A line longer than 511 characters is cut here, so a test should search for text near the
    // beginning of a line.
    vsnprintf(line, sizeof(line), format, args);
    std::lock_guard<std::mutex> guard(s_LinesLock);
    s_Lines.push_back(line);
    return false;
}

void CollectLog(const char* message, const char*, LogType)
{
    std::lock_guard<std::mutex> guard(s_LinesLock);
    s_Lines.push_back(message);
}

// Console and log lines written while alive.
class LineCapture
{
public:
    // Empties the shared list before setting the hooks, so that lines of an earlier capture cannot
    // satisfy a later search.
    LineCapture()
    {
        std::lock_guard<std::mutex> guard(s_LinesLock);
        s_Lines.clear();
        SetConsolePrintHook(CollectConsole);
        SetLogTypeCallback(CollectLog, true);
    }
    // Sets the hooks to null and does not restore earlier ones. Two captures must therefore not
    // overlap: the end of the inner one would silence the outer one.
    ~LineCapture()
    {
        SetConsolePrintHook(nullptr);
        SetLogTypeCallback(nullptr, false);
    }
    // Joins the lines with a bar after each, so "a" and "b" give "a|b|". One string can then be
    // searched, or sent through a pipe.
    std::string All() const
    {
        std::lock_guard<std::mutex> guard(s_LinesLock);
        std::string all;
        for (const std::string& line : s_Lines)
            all += line + "|";
        return all;
    }
};

// The defaults are those of a ping that has not finished: not done, and -1 for no measured time.
struct PingOutcome
{
    bool isDone = false;
    std::int32_t time = -1;
    double seconds = 0;
    std::string lines;
};

// Counts directory entries, which include the dot entries and the descriptor opened for the
// listing itself. That surplus is the same on each call, so only the difference between two counts
// means something.
int OpenDescriptorCount()
{
    int count = 0;
    if (DIR* directory = opendir("/proc/self/fd"))
    {
        while (readdir(directory) != nullptr)
            ++count;
        closedir(directory);
    }
    return count;
}

// Runs one ping on an engine thread as the network manager does: the
// requester keeps a reference, the thread gets the queue's.
PingOutcome RunPing(const char* ip)
{
    LineCapture capture;
    PingTime* ping = CreatePingTime(ip);
    RetainPing(ping);
    // Creation gives the first reference and RetainPing the second. The thread releases one of
    // them when it ends.
    EXPECT_EQ(ping->referenceCount.load(), 2);
    Thread thread;
    ThreadInit(thread);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ThreadRun(thread, PingThreadMain, ping));
    // Waiting for the exit comes before the results are read, so the thread has written its last
    // value and released its reference.
    ThreadWaitForExit(thread, 0);
    PingOutcome outcome;
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Exactly one reference is left, the requester's. It keeps the ping alive while its results
    // are copied, and the release below frees it.
    EXPECT_EQ(ping->referenceCount.load(), 1);
    outcome.isDone = IsPingDone(ping);
    outcome.time = GetPingResult(ping);
    ReleasePing(ping);
    outcome.lines = capture.All();
    return outcome;
}

bool WriteFile(const char* path, const char* text)
{
    // Opens without creating, as the paths are existing kernel settings; a missing setting is a
    // failure. A partial write counts as one too.
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text));
    close(fd);
    return written;
}

bool SetInterfaceUp(int control, const char* name)
{
    // The request starts zeroed and at most IFNAMSIZ - 1 characters are copied, so the name stays
    // terminated.
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(control, SIOCGIFFLAGS, &request) != 0)
        return false;
    // The current flags are read first and IFF_UP is added to them; writing IFF_UP alone would
    // clear the others.
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    return ioctl(control, SIOCSIFFLAGS, &request) == 0;
}

// Adds 10.77.0.<n> for n = 1..count on loopback, each under its own label.
bool AddLoopbackAddresses(int count)
{
    // The socket carries no traffic; it only gives the ioctl calls a descriptor. The loop ends at
    // the first failure, and a count of 0 succeeds if the socket could be opened.
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool added = control >= 0;
    for (int n = 1; added && n <= count; ++n)
    {
        ifreq request{};
        // Gives labels such as "lo:3". Setting an address under a name replaces the one it had, so
        // without separate labels only the last address would remain.
        std::snprintf(request.ifr_name, IFNAMSIZ, "lo:%d", n);
        auto* address = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
        address->sin_family = AF_INET;
        const std::string dotted = "10.77.0." + std::to_string(n);
        inet_pton(AF_INET, dotted.c_str(), &address->sin_addr);
        added = ioctl(control, SIOCSIFADDR, &request) == 0;
    }
    if (control >= 0)
        close(control);
    return added;
}

struct NamespaceRun
{
    bool available = false;
    std::string text; // the body's result, or why no namespace could be made
};

// Forks a child that makes its own network namespace with loopback up,
// writes `pingGroupRange` when given, runs `body` and sends back its text.
NamespaceRun RunInNetworkNamespace(const char* pingGroupRange,
                                   const std::function<std::string()>& body)
{
    // The body's text comes back through this pipe, because the child has its own copy of the
    // memory and nothing it stores is seen by the parent.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {false, std::string("pipe: ") + std::strerror(errno)};
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeEnds[0]);
        std::string text;
        // Only the child moves into the new namespace. Loopback starts there switched off and has
        // to be brought up before anything can be pinged.
        if (unshare(CLONE_NEWNET) != 0)
            text = std::string("!cannot create a network namespace: ") + std::strerror(errno);
        else
        {
            const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (control < 0 || !SetInterfaceUp(control, "lo"))
                text = std::string("!cannot bring loopback up: ") + std::strerror(errno);
            else if (pingGroupRange != nullptr &&
                     !WriteFile("/proc/sys/net/ipv4/ping_group_range", pingGroupRange))
                text = std::string("!cannot set ping_group_range: ") + std::strerror(errno);
            else
                text = body();
            if (control >= 0)
                close(control);
        }
        // This text is all that the parent gets. A failed EXPECT inside the body is counted in the
        // child's copy of the test framework only, so the body must put whatever matters into its
        // text.
        [[maybe_unused]] ssize_t written = write(pipeEnds[1], text.data(), text.size());
        // Ends the child at once, without running the exit handlers and destructors copied from
        // the test process.
        _exit(0);
    }
    // The parent has to close its writing end. Otherwise the read loop would never see the end of
    // the data, as a writer would still be open.
    close(pipeEnds[1]);
    std::string text;
    char chunk[256];
    ssize_t length = 0;
    // Reads to the end before waiting for the child. In the other order a text larger than the
    // pipe's buffer would leave the child blocked in write and the parent in waitpid.
    while ((length = read(pipeEnds[0], chunk, sizeof(chunk))) > 0)
        text.append(chunk, std::size_t(length));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A leading exclamation mark means that the case could not be set up; the rest is the reason.
    // Bodies use the same sign, so ordinary result text must not begin with it.
    if (!text.empty() && text[0] == '!')
        return {false, text.substr(1)};
    return {true, text};
}

// A macro and not a function, because GTEST_SKIP has to return from the test itself and `run` has
// to be declared in its scope. A comma in the body outside parentheses would split the macro's
// argument.
#define RUN_IN_NAMESPACE_OR_SKIP(run, range, body)                                                 \
    const NamespaceRun run = RunInNetworkNamespace(range, body);                                   \
    if (!run.available)                                                                            \
    GTEST_SKIP() << "ping cases unavailable: " << run.text

// Puts done, time and seconds first, separated by spaces, because ParsePing reads them back in
// that order. An answered ping begins like "1 0 0.000412 ".
std::string DescribePing(const PingOutcome& outcome)
{
    return std::to_string(outcome.isDone) + " " + std::to_string(outcome.time) + " " +
           std::to_string(outcome.seconds) + " " + outcome.lines;
}

void ParsePing(const std::string& text, PingOutcome& outcome)
{
    int done = 0;
    std::sscanf(text.c_str(), "%d %d %lf", &done, &outcome.time, &outcome.seconds);
    outcome.isDone = done != 0;
    // Keeps the whole text, numbers included; the tests only search it for messages.
    outcome.lines = text;
}
} // namespace

TEST(Ping, EchoRequestMatchesTheHandWrittenBytes)
{
    // clang-format off
    const std::uint8_t expected[kEchoRequestBytes] = {
        0x08, 0x00, 0x4E, 0x56, 0x00, 0x00, 0x00, 0x00,
        'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X',
        'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X',
        'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X',
        'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X',
    };
    // clang-format on
    std::uint8_t request[kEchoRequestBytes];
    // The buffer is not initialised before this call, and the comparison covers its full length.
    // BuildEchoRequest therefore has to set each byte, padding included.
    BuildEchoRequest(request);
    EXPECT_EQ(0, std::memcmp(request, expected, sizeof(expected)));
}

TEST(Ping, EmptyIpReportsAndEndsDoneWithoutASocket)
{
    const int before = OpenDescriptorCount();
    const PingOutcome outcome = RunPing("");
    EXPECT_TRUE(outcome.isDone);
    EXPECT_EQ(outcome.time, -1);
    EXPECT_NE(outcome.lines.find("No IP present in PingTime structure."), std::string::npos);
    // No line about a failed system call may appear: the empty address is refused before a socket
    // is opened, which the unchanged descriptor count confirms.
    EXPECT_EQ(outcome.lines.find("Ping: Error"), std::string::npos);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(Ping, TheLastOfRequesterAndThreadFreesThePing)
{
    // The thread may release first or last; each order frees exactly once
    // (the AddressSanitizer run checks the free).
    for (bool requesterFirst : {true, false})
    {
        // PingThreadMain is called directly on the test's thread below, so the order of the two
        // releases is fixed and not left to scheduling.
        PingTime* ping = CreatePingTime("");
        EXPECT_EQ(ping->referenceCount.load(), 1);
        EXPECT_EQ(GetPingResult(ping), -1);
        EXPECT_FALSE(IsPingDone(ping));
        EXPECT_EQ(GetPingIP(ping), "");
        RetainPing(ping);
        LineCapture quiet;
        if (requesterFirst)
        {
            ReleasePing(ping);
            EXPECT_EQ(ping->referenceCount.load(), 1);
            // This call drops the last reference, so the ping is gone afterwards and nothing may
            // be checked through the pointer. In the other branch the requester still holds it and
            // can look.
            PingThreadMain(ping);
        }
        else
        {
            PingThreadMain(ping);
            EXPECT_EQ(ping->referenceCount.load(), 1);
            EXPECT_TRUE(IsPingDone(ping));
            ReleasePing(ping);
        }
    }
}

TEST(Ping, BadAddressTextFailsAtConnectAndEndsDone)
{
    // The range lets all groups open a datagram ICMP socket, so the failure comes from connecting
    // with the bad address and not from creating the socket.
    RUN_IN_NAMESPACE_OR_SKIP(run, "0 2147483647",
                             [] { return DescribePing(RunPing("not an address")); });
    PingOutcome outcome;
    ParsePing(run.text, outcome);
    EXPECT_TRUE(outcome.isDone);
    EXPECT_EQ(outcome.time, -1);
    EXPECT_NE(outcome.lines.find("Ping: Error during connect: Invalid argument"),
              std::string::npos);
}

TEST(Ping, LoopbackAnswersAndAnIgnoredEchoTimesOutAfterOneSecond)
{
    RUN_IN_NAMESPACE_OR_SKIP(run, "0 2147483647",
                             []
                             {
                                 const int before = OpenDescriptorCount();
                                 std::string text = DescribePing(RunPing("127.0.0.1"));
                                 // Switches off echo answers inside the child's namespace only,
                                 // between the two pings, so the second one has to run into its
                                 // time-out.
                                 if (!WriteFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"))
                                     return std::string("!cannot set icmp_echo_ignore_all");
                                 text += "##" + DescribePing(RunPing("127.0.0.1"));
                                 // Measured after both pings, so a socket left open on either the
                                 // answered or the timed-out path would show as a difference above
                                 // 0.
                                 text += "##" + std::to_string(OpenDescriptorCount() - before);
                                 return text;
                             });
    // The text has three parts, answered##ignored##difference. The 2 added to each position skips
    // the separator.
    const std::size_t firstEnd = run.text.find("##");
    const std::size_t secondEnd = run.text.find("##", firstEnd + 2);
    ASSERT_NE(secondEnd, std::string::npos) << run.text;
    PingOutcome answered, ignored;
    ParsePing(run.text.substr(0, firstEnd), answered);
    ParsePing(run.text.substr(firstEnd + 2, secondEnd - firstEnd - 2), ignored);
    EXPECT_TRUE(answered.isDone) << answered.lines;
    // A time of 0 is a valid answer, since loopback can reply in less than a millisecond; -1 alone
    // means no result.
    EXPECT_GE(answered.time, 0) << answered.lines;
    EXPECT_LT(answered.seconds, 0.5);
    EXPECT_TRUE(ignored.isDone) << ignored.lines;
    EXPECT_EQ(ignored.time, -1);
    // Leaves room around the one-second time-out: slightly less for timer rounding, up to one
    // second more for a busy machine.
    EXPECT_GE(ignored.seconds, 0.9);
    EXPECT_LT(ignored.seconds, 2.0);
    EXPECT_NE(
        ignored.lines.find("Ping: Error receiving ICMP packet response. Possibly a timeout.: "),
        std::string::npos);
    // Every socket was closed.
    EXPECT_EQ(run.text.substr(secondEnd + 2), "0");
}

TEST(Ping, RefusedSocketEndsDoneWithNoTime)
{
    // The kernel's default range "1 0" lets no group open a datagram ICMP
    // socket, as on a machine that forbids unprivileged pings.
    RUN_IN_NAMESPACE_OR_SKIP(run, nullptr, [] { return DescribePing(RunPing("127.0.0.1")); });
    PingOutcome outcome;
    ParsePing(run.text, outcome);
    EXPECT_TRUE(outcome.isDone) << outcome.lines;
    EXPECT_EQ(outcome.time, -1);
    EXPECT_NE(outcome.lines.find("Ping: Error creating socket: "), std::string::npos);
}

TEST(PingLocalAddresses, CountsAddressesOtherThanLoopbackUpToTen)
{
    struct Case
    {
        int extra;
        int expected;
    };
    // Covers no address at all, a few, and more than fit: with 12 added, only 10 may be reported.
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{12, 10}})
    {
        SCOPED_TRACE(c.extra);
        RUN_IN_NAMESPACE_OR_SKIP(
            run, nullptr,
            [c]
            {
                if (!AddLoopbackAddresses(c.extra))
                    return std::string("!cannot add addresses: ") + std::strerror(errno);
                // Loopback carries ::1 as well; it must not be listed.
                bool hasIPv6 = false;
                // Looks up whether the namespace has an IPv6 address at all; without one, the
                // check that none is listed proves nothing.
                ifaddrs* list = nullptr;
                if (getifaddrs(&list) == 0)
                {
                    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
                        hasIPv6 |=
                            entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET6;
                    freeifaddrs(list);
                }
                char buffer[kLocalAddressBufferBytes];
                const int count = GetLocalAddresses(buffer);
                std::string text = std::to_string(count) + (hasIPv6 ? " ipv6" : " no-ipv6");
                for (int i = 0; i < count; ++i)
                    text += std::string(" ") + (buffer + i * kLocalAddressSlotBytes);
                return text;
            });
        const std::string& text = run.text;
        // Reading the number stops at the first space, so the words after the count do not disturb
        // it.
        EXPECT_EQ(std::atoi(text.c_str()), c.expected) << text;
        EXPECT_EQ(text.find("127.0.0.1"), std::string::npos) << text;
        // A colon occurs in IPv6 addresses but not in dotted ones, nor in the words put before the
        // list.
        EXPECT_EQ(text.find(':'), std::string::npos) << text;
        if (c.extra > 0)
        {
            EXPECT_NE(text.find(" 10.77.0.1"), std::string::npos) << text;
        }
        if (text.find("no-ipv6") != std::string::npos)
            std::printf(
                "note: this kernel gives loopback no IPv6 address; the IPv6 case is empty\n");
    }
}

TEST(PingResolveEndpoint, LeavesASetAddressAloneAndResolvesLocalhostIntoAnUnsetOne)
{
    RakNet::SystemAddress set;
    set.FromStringAndPort("10.1.2.3", 50005);
    // An address that is already set counts as success, and the name is not looked up: "localhost"
    // would have given 127.0.0.1.
    EXPECT_TRUE(ResolveEndpoint(set, "localhost", "unused", "unused"));
    EXPECT_EQ(set.ToString(), "10.1.2.3:50005");

    RakNet::SystemAddress unset;
    // A binary address of 0 marks the endpoint as unset. Only that part is filled in; the port
    // 10746 set beforehand has to survive.
    unset.binaryAddress = 0;
    unset.port = 10746;
    EXPECT_TRUE(ResolveEndpoint(unset, "localhost", "unused", "cannot resolve"));
    EXPECT_EQ(unset.ToString(), "127.0.0.1:10746");

    LineCapture capture;
    RakNet::SystemAddress failing;
    failing.binaryAddress = 0;
    // Names under .invalid are reserved and never resolve. The third argument would resolve, yet
    // the call fails and the address stays 0, so it is no substitute for the name.
    EXPECT_FALSE(
        ResolveEndpoint(failing, "no-such-host.invalid", "localhost", "Cannot resolve proxy"));
    EXPECT_EQ(failing.binaryAddress, 0u);
    EXPECT_NE(capture.All().find("Cannot resolve proxy"), std::string::npos);
}
