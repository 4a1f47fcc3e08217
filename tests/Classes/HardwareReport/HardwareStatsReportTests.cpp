// The hardware statistics report: the body against a hand-written golden
// text whose hash was taken with md5sum, the escaping and driver-removal
// tables, the flag word, and the gate in front of one POST to a loopback
// server through the shell's HTTP transport.
#include "Classes/HardwareReport/HardwareStatsReport.h"

#include "Classes/Orvix/iPhoneWWW.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Services/CommandLine/CommandLine.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/WWW/WWW.h"
#include "tests/Runtime/Services/Settings/SettingsTestSupport.h"
#include "tests/Support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Reads in binary mode, so the comparison is byte for byte. A file that can't be opened gives an
// empty string, which the caller has to rule out.
std::string ReadStatsFixture(const char* name)
{
    std::ifstream file(std::string(ORVIX_HARDWARE_REPORT_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The digest the system's md5sum gives for the bytes.
std::string Md5sumOf(const std::string& bytes)
{
    // Must be a writable array, because mkstemp replaces the X characters in place with the name
    // it chose.
    char path[] = "/tmp/orvix-md5-XXXXXX";
    const int descriptor = mkstemp(path);
    // Failures here and below give an empty digest. It can't equal a 32-digit hash, so a broken
    // setup fails the test instead of passing it.
    if (descriptor < 0)
        return "";
    const bool written = write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // Closed before md5sum opens the file by its path.
    close(descriptor);
    std::string digest;
    if (written)
    {
        if (std::FILE* pipe = popen((std::string("md5sum ") + path).c_str(), "r"))
        {
            char line[128] = {};
            // md5sum prints 32 hexadecimal digits followed by the file name; only the digits are
            // kept.
            if (std::fgets(line, sizeof(line), pipe) != nullptr)
                digest.assign(line, 32);
            pclose(pipe);
        }
    }
    unlink(path);
    return digest;
}

std::string FieldOf(const std::string& body, const std::string& key)
{
    const std::size_t at = body.find(key);
    if (at == std::string::npos)
        return "<none>";
    const std::size_t start = at + key.size();
    // For the last field find returns npos, and substr cuts the oversized length at the end of the
    // body. Values can't end early, since an "&" inside one is sent as %26.
    return body.substr(start, body.find('&', start) - start);
}

// These values and the fixture report_body.txt belong together: changing one here needs a new
// golden text, and a new hash in it if the value is hashed. Each call returns a fresh object that
// a test may alter.
HardwareStatsFacts GoldenFacts()
{
    HardwareStatsFacts facts;
    facts.operatingSystem = "Linux 6.1.0-13-amd64";
    facts.architecture = "x86_64";
    facts.rendererName = "llvmpipe (LLVM 15.0.6, 256 bits)";
    facts.vendorName = "Mesa";
    facts.versionText = "OpenGL ES 3.2";
    facts.driverText = "Mesa 22.3.6";
    facts.processorCount = 8;
    facts.physicalMemoryMB = 15934;
    facts.videoMemoryMB = 2048.7f;
    facts.screenWidth = 640;
    facts.screenHeight = 1136;
    facts.bundleIdentifier = "com.orvix.kelvandor";
    facts.vendorIdentifier = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    facts.deviceModel = "iPhone8,1";
    facts.buildVersion = "1.6.0";
    return facts;
}

// Goes in front of the hashed values, so the hash in the golden text holds for exactly this
// string.
const char kGoldenIntegrity[] = "OrvixPlayerHardwareSurvey#07";

TEST(HardwareStatsBody, AFixedDeviceGivesTheGoldenTextWithTheMd5sumOfItsRawInputs)
{
    const std::string golden = ReadStatsFixture("report_body.txt");
    // Without this stop a missing fixture would show up as a confusing difference against an empty
    // text.
    ASSERT_FALSE(golden.empty());
    const std::string body = BuildHardwareStatsBody(GoldenFacts(), kGoldenIntegrity);
    EXPECT_EQ(golden, body);
    // The flag word is sent as a signed decimal: 0xC0000842 is 3221227586, and minus 4294967296
    // that gives -1073739710.
    EXPECT_NE(std::string::npos, body.find("&flags=-1073739710&"));
    const HardwareStatsFacts facts = GoldenFacts();
    // The order of the parts matters as much as their values: integrity text, vendor identifier,
    // system, architecture, renderer, vendor, version. The hash is worked out again by an
    // independent program, so a golden text made with a wrong hash would not pass.
    EXPECT_EQ(Md5sumOf(std::string(kGoldenIntegrity) + facts.vendorIdentifier + facts.operatingSystem +
                       facts.architecture + facts.rendererName + facts.vendorName + facts.versionText),
              FieldOf(body, "&hash="));
}

TEST(HardwareStatsBody, EscapedValuesAreSentWhileTheHashTakesTheRawOnes)
{
    HardwareStatsFacts facts = GoldenFacts();
    // Holds a slash, spaces and an ampersand, so the raw and escaped forms differ and hashing the
    // wrong one would be noticed.
    facts.rendererName = "Adreno/Mali & co";
    facts.cloudProjectId = "f00d-cafe";
    const std::string body = BuildHardwareStatsBody(facts, "integrity");
    EXPECT_EQ("Adreno%2fMali+%26+co", FieldOf(body, "&gfxname="));
    EXPECT_EQ(Md5sumOf(std::string("integrity") + facts.vendorIdentifier + facts.operatingSystem + facts.architecture +
                       "Adreno/Mali & co" + facts.vendorName + facts.versionText),
              FieldOf(body, "&hash="));
    // The size is written as "640 x 1136" and then escaped, which turns both spaces into plus
    // signs.
    EXPECT_EQ("640+x+1136", FieldOf(body, "&screen="));
    // A set project identifier is the last field; the golden text has none.
    EXPECT_EQ(body.size() - std::string("&projectId=f00d-cafe").size(), body.find("&projectId=f00d-cafe"));
}

TEST(HardwareStatsBody, FormEscapingTable)
{
    struct Case
    {
        std::string raw;
        std::string escaped;
    };
    // A space becomes "+", so a real plus must become %2b. Hexadecimal digits are lower case, and
    // UTF-8 text is escaped byte by byte. The rows with control bytes and with an embedded zero
    // pass a length; for the latter, the text would otherwise end at the zero.
    const Case cases[] = {
        {"a b", "a+b"},
        {"@&;:<>=?\"'/\\!#%+", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
        {"~-_.,()*$[]{}|^`", "~-_.,()*$[]{}|^`"},
        {std::string("\x01\x1f\x7f", 3), "%01%1f%7f"},
        {"\xc3\xa9", "%c3%a9"},
        {std::string("a\0b", 3), "a%00b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.escaped, UrlEscapeFormValue(c.raw)) << c.raw;
}

TEST(HardwareStatsBody, DriverTextIsRemovedWithTheCharacterBeforeItFromPositionTwoOn)
{
    struct Case
    {
        const char* version;
        const char* driver;
        const char* result;
    };
    // In "abMesa" the driver text starts at position 2, so it goes together with the "b" and
    // leaves "a". In "xMesa" it starts at 1 and nothing changes. Only the first match is removed,
    // so "A Mesa B Mesa" keeps its second one. An empty driver text changes nothing.
    const Case cases[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6", "OpenGL ES 3.2"},
        {"OpenGL ES 3.0 V@1.2 extra", "V@1.2", "OpenGL ES 3.0 extra"},
        {"Mesa 22 rest", "Mesa 22", "Mesa 22 rest"},
        {"xMesa", "Mesa", "xMesa"},
        {"abMesa", "Mesa", "a"},
        {"OpenGL ES 3.2", "", "OpenGL ES 3.2"},
        {"3.2", "longer than the version", "3.2"},
        {"OpenGL ES 3.2", "Other", "OpenGL ES 3.2"},
        {"A Mesa B Mesa", "Mesa", "A B Mesa"},
    };
    for (const Case& c : cases)
    {
        // RemoveDriverText edits its argument in place, so each case works on its own copy.
        std::string version = c.version;
        RemoveDriverText(version, c.driver);
        EXPECT_EQ(c.result, version) << c.version << " / " << c.driver;
    }
}

// The first argument adds 0x01000000 and the second 0x02000000 to the fixed word 0xC0000842; with
// both set the top byte goes from C0 to C3.
TEST(HardwareStatsBody, FlagWordBits)
{
    EXPECT_EQ(0xC0000842u, HardwareStatsFlags(false, false));
    EXPECT_EQ(-1073739710, static_cast<std::int32_t>(HardwareStatsFlags(false, false)));
    EXPECT_EQ(0xC1000842u, HardwareStatsFlags(true, false));
    EXPECT_EQ(0xC2000842u, HardwareStatsFlags(false, true));
    EXPECT_EQ(0xC3000842u, HardwareStatsFlags(true, true));
}

TEST(HardwareStatsBody, Md5MatchesTheKnownDigests)
{
    struct Case
    {
        std::string input;
        const char* hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const Case& c : cases)
    {
        std::uint8_t digest[16];
        ComputeMD5(c.input.data(), c.input.size(), digest);
        char hex[33];
        // Each call writes two digits and a terminator, and the next call overwrites that
        // terminator. The 16 bytes fill 32 characters, and the last terminator takes the 33rd.
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        EXPECT_STREQ(c.hex, hex) << c.input;
    }
}

// Puts a program name at index 0, as in a real argv, so the given options start at index 1. An
// empty list leaves just the program name.
void SetStatsCommandLine(const std::vector<const char*>& options)
{
    std::vector<const char*> arguments{"orvix-player"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

class HardwareStatsSendTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        m_Player = CreateManager<PlayerSettings>(kManagerPlayerSettings);
        m_Player->Reset();
        InstallIPhoneWWWFactory();
        // Checked before the port is used. A fatal failure in SetUp keeps the test body from
        // running, so no report goes to a port nobody listens on.
        ASSERT_TRUE(m_Server.IsListening());
        HardwareStatsSettings settings;
        // The server's port is known only at run time, so the endpoint is put together for each
        // test.
        settings.endpoint = "http://127.0.0.1:" + std::to_string(m_Server.Port());
        SetHardwareStatsSettings(settings);
        SetStatsCommandLine({});
    }
    void TearDown() override
    {
        // The request is released before the factory is removed and before the loop below drains
        // what is left of its connection.
        ReleaseHardwareStatsRequest();
        SetWWWFactory(nullptr);
        // Passes go on until one returns zero, with queued jobs run in between, so no work of this
        // test reaches the next one.
        while (RunURLLoadingPass(10) > 0)
            ExecuteMessageLoopJobs();
        // The settings and the command line outlive the fixture object, so both go back to their
        // defaults here.
        SetHardwareStatsSettings(HardwareStatsSettings());
        SetStatsCommandLine({});
        SettingsTest::TearDown();
    }

    // Frames until the report's request ends (at most 20 s).
    void RunUntilSent()
    {
        WWW* request = GetHardwareStatsRequest();
        // A fatal failure here leaves just this helper. The calling test continues, and its own
        // check on the number of requests stops it.
        ASSERT_NE(nullptr, request);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!request->IsDone())
        {
            // Queued jobs and the transport both have to be driven from this thread; each round
            // runs the jobs, then gives the transport one pass.
            ExecuteMessageLoopJobs();
            RunURLLoadingPass(10);
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the report never ended";
        }
    }

    LoopbackHttpServer m_Server;
    PlayerSettings* m_Player = nullptr;
};

TEST_F(HardwareStatsSendTest, AClosedGateSendsNothingAndLeavesTheMarkerAlone)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> options;
        bool submitAnalytics;
        bool done;
    };
    // Each row closes the gate by one condition alone and leaves the others open, so a failing row
    // names the condition that was not honoured.
    const Case cases[] = {
        {"batch mode", {"-batchmode"}, true, false},
        {"automated", {"-automated"}, true, false},
        {"analytics off", {}, false, false},
        {"already done", {}, true, true},
    };
    for (const Case& c : cases)
    {
        // Clears the marker left by an earlier row, so the gate can't be closed by the wrong
        // condition.
        m_Prefs.DeleteAll();
        if (c.done)
            SetBoolPreference(kHardwareStatsDoneKey, true);
        SetStatsCommandLine(c.options);
        m_Player->submitAnalytics = c.submitAnalytics;
        EXPECT_FALSE(IsHardwareStatsGateOpen()) << c.name;
        SendHardwareStatsReport();
        EXPECT_EQ(nullptr, GetHardwareStatsRequest()) << c.name;
        // The marker must be as the row set it up: absent in the first three, still set in the
        // last. A closed gate must not use up the one report.
        EXPECT_EQ(c.done, GetBoolPreference(kHardwareStatsDoneKey, false)) << c.name;
    }
    EXPECT_TRUE(m_Server.Requests().empty());
}

TEST_F(HardwareStatsSendTest, AnOpenGateMarksDoneFirstAndPostsOnceToTheStatsPath)
{
    m_Prefs.DeleteAll();
    ASSERT_TRUE(IsHardwareStatsGateOpen());
    SendHardwareStatsReport();
    // Read before any message loop or transport pass has run, so the marker can't depend on the
    // server's reply. A report that fails on the way is therefore not sent again.
    EXPECT_EQ("yes", m_Prefs.GetString(kHardwareStatsDoneKey, "")) << "stored before the answer";
    RunUntilSent();
    const std::vector<LoopbackRequest> requests = m_Server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("/HWStats.cgi", requests[0].target);
    EXPECT_EQ("application/x-www-form-urlencoded", requests[0].headers.at("content-type"));
    const std::string& body = requests[0].body;
    // The system name is the first field and has no "&" before it, so FieldOf's usual key form
    // would not find it.
    EXPECT_EQ(0u, body.find("os="));
    EXPECT_EQ(UrlEscapeFormValue(m_Player->bundleIdentifier), FieldOf(body, "&appId="));
    EXPECT_EQ("640+x+480", FieldOf(body, "&screen=")) << "the screen manager's size";
    EXPECT_EQ("<none>", FieldOf(body, "&projectId=")) << "no cloud project";
    // The hashed values come from the machine running the test, so only the length of the hash is
    // checked here; its content is covered by the golden text test.
    EXPECT_EQ(32u, FieldOf(body, "&hash=").size());

    // Not again in this installation, also in a later run.
    SendHardwareStatsReport();
    // Dropping the finished request makes the pointer null, so the check after the next send shows
    // that no new request was created.
    ReleaseHardwareStatsRequest();
    EXPECT_EQ(nullptr, GetHardwareStatsRequest());
    SendHardwareStatsReport();
    EXPECT_EQ(nullptr, GetHardwareStatsRequest());
    EXPECT_EQ(1u, m_Server.Requests().size());
}

TEST_F(HardwareStatsSendTest, AnEmptyEndpointSendsNothingSaysSoOnceAndKeepsTheReportDue)
{
    m_Prefs.DeleteAll();
    // Default settings have an empty endpoint; this replaces the loopback address set in SetUp.
    SetHardwareStatsSettings(HardwareStatsSettings());
    std::vector<std::string> printed;
    // The hook lambda captures nothing, so it reaches the local vector through this static
    // pointer, which is set again on every run.
    static std::vector<std::string>* s_Printed = nullptr;
    s_Printed = &printed;
    SetConsolePrintHook(
        [](int, const char* format, va_list args)
        {
            char line[512];
            // Formats into a fixed buffer; a message longer than 511 characters would be cut,
            // which the expected line is far from.
            std::vsnprintf(line, sizeof(line), format, args);
            s_Printed->push_back(line);
            return false;
        });
    SendHardwareStatsReport();
    // Removed before the checks, so their own output isn't recorded, and before the vector goes
    // out of scope.
    SetConsolePrintHook(nullptr);
    // Compares the whole list, so a second message during the send would fail as well as a missing
    // one.
    EXPECT_EQ(std::vector<std::string>{"Hardware statistics report: no endpoint is set, nothing sent\n"}, printed);
    EXPECT_EQ(nullptr, GetHardwareStatsRequest());
    // The missing endpoint must be noticed before the marker is stored; otherwise the report would
    // count as done without having been sent.
    EXPECT_FALSE(GetBoolPreference(kHardwareStatsDoneKey, false));
    EXPECT_TRUE(m_Server.Requests().empty());
}
} // namespace
