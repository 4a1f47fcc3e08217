/*
 * Exercises download requests without a network, using a request class whose bytes and completion
 * flag the tests set directly. The tests cover creation through an installed factory, reference
 * counting, recognizing a web stream as bytes arrive, waits driven by the delayed call manager,
 * and the calls a request makes on its stream. Appending bytes feeds the detection at once, while
 * waits move only when a frame is run. The factory and the stream operations are global, so the
 * tests that install them set them back to null.
 */
#include "Runtime/Services/WWW/WWW.h"
#include "Runtime/Services/WWW/WWWWait.h"

#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Services/Time/DelayedCallManager.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A request whose data and state the test sets; counts its destruction.
class ScriptedWWW : public WWW
{
public:
    // The counter is optional; when given, it is written from the destructor and so must outlive
    // the request.
    ScriptedWWW(int* destroyed = nullptr) : WWW(false, 0, 0, 0), m_Destroyed(destroyed) {}
    ~ScriptedWWW() override
    {
        if (m_Destroyed != nullptr)
            ++*m_Destroyed;
    }

    // Null stands for no data yet. The pointer is good only until the next Append, which may
    // reallocate the vector.
    const std::uint8_t* GetData() override { return m_Data.empty() ? nullptr : m_Data.data(); }
    const std::uint8_t* GetPartialData() override { return GetData(); }
    std::int32_t GetSize() override { return std::int32_t(m_Data.size()); }
    std::int32_t GetPartialSize() override { return GetSize(); }
    double GetETA() override { return 0.0; }
    // Counts up on lock and down on unlock, so a test that reads 0 afterwards knows that every
    // lock was paired.
    void LockPartialData() override { ++m_Locks; }
    void UnlockPartialData() override { --m_Locks; }
    void Cancel() override {}
    float GetProgress() override { return m_Done ? 1.0f : 0.0f; }
    float GetUploadProgress() override { return 0.0f; }
    const char* GetUrl() override { return "http://127.0.0.1/stream"; }
    bool HasDownloadedData() override { return m_Done; }
    void BlockUntilDone() override {}
    std::int32_t GetType() override { return kWWWTypePlatform; }
    bool IsDownloadDone() override { return m_Done; }

    void Append(const std::vector<std::uint8_t>& bytes)
    {
        m_Data.insert(m_Data.end(), bytes.begin(), bytes.end());
        // False says that more bytes may follow, so an incomplete signature stays undecided.
        FeedWebStream(false);
    }

    std::vector<std::uint8_t> m_Data;
    bool m_Done = false;
    int m_Locks = 0;
    int* m_Destroyed;
};

struct FactoryCall
{
    std::string url;
    std::int32_t postLength = 0;
    WWWHeaders headers;
    std::uint64_t hash[2] = {};
    std::uint32_t crc = 0;
};
FactoryCall g_FactoryCall;

WWW* ScriptedFactory(const char* url, const void*, std::int32_t postLength,
                     const WWWHeaders& headers, bool, std::uint64_t hashLow,
                     std::uint64_t hashHigh, std::uint32_t crc)
{
    // The url is copied into a string, so the record can still be compared after the request has
    // been released.
    g_FactoryCall = {url, postLength, headers, {hashLow, hashHigh}, crc};
    return new ScriptedWWW();
}

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}
} // namespace

TEST(WWW, VersionHeaderOnlyForUrlsStartingWithHttpReplacingTheCallersValue)
{
    // The setter returns the factory it replaces: null here, since none was installed, and
    // ScriptedFactory when it is removed below.
    ASSERT_EQ(nullptr, SetWWWFactory(&ScriptedFactory));
    // The two keys differ only in case. Keeping both, with just the first one replaced, shows that
    // header names are compared case-sensitively here.
    const WWWHeaders given = {{"X-Orvix-Version", "caller"}, {"x-orvix-version", "lower"}};
    struct
    {
        const char* url;
        bool versioned;
    } cases[] = {{"http://127.0.0.1/a", true},
                 {"https://example.invalid/b", true},
                 {"httpx", true}, // only the first four bytes count
                 {"HTTP://127.0.0.1/c", false},
                 {"file:///usr/share/d", false},
                 {"/usr/share/e", false},
                 {"htt", false}};
    for (const auto& c : cases)
    {
        WWW* request = CreateWWW(c.url, nullptr, -1, given, false, 1, 2, 3);
        ASSERT_NE(nullptr, request) << c.url;
        EXPECT_EQ(1, request->GetRefCount());
        // The count is 1, so this destroys the request; the checks below read only what the
        // factory recorded.
        request->Release();
        EXPECT_EQ(c.url, g_FactoryCall.url);
        EXPECT_EQ(c.versioned ? "7.4.2p3" : "caller", g_FactoryCall.headers["X-Orvix-Version"])
            << c.url;
        EXPECT_EQ("lower", g_FactoryCall.headers["x-orvix-version"]) << c.url;
        EXPECT_EQ(2u, g_FactoryCall.headers.size()) << c.url;
        // The arguments 1, 2, 3 are low hash, high hash and checksum, so index 1 must hold 2;
        // swapped halves would show as 1.
        EXPECT_EQ(2u, g_FactoryCall.hash[1]);
    }
    EXPECT_EQ(&ScriptedFactory, SetWWWFactory(nullptr));

    LogCapture log;
    EXPECT_EQ(nullptr, CreateWWW("http://127.0.0.1/", nullptr, -1, {}, false, 0, 0, 0));
    EXPECT_EQ(1, log.Count("no download transport is installed"));
}

TEST(WWW, LastReleaseDestroysAndErrorsAreText)
{
    int destroyed = 0;
    ScriptedWWW* request = new ScriptedWWW(&destroyed);
    EXPECT_EQ(nullptr, request->GetError());
    request->SetError("Bad file length.");
    EXPECT_STREQ("Bad file length.", request->GetError());
    EXPECT_EQ(1, request->GetSecurityPolicy());
    EXPECT_EQ(2, request->GetThreadPriority());
    // The count goes from 1 to 2, then back to 1 with the object still alive, and the last release
    // brings it to 0.
    request->AddRef();
    request->Release();
    EXPECT_EQ(0, destroyed);
    request->Release();
    EXPECT_EQ(1, destroyed);
}

TEST(WWW, DetectionDecidesPlainDataAtItsFirstBytesAndWaitsOnSignaturePrefixes)
{
    ScriptedWWW text;
    // The first byte is '0', which cannot begin "OrvixRaw", so there is no reason to wait for
    // more.
    text.Append(Bytes("0:01.5\t0\t1\n"));
    EXPECT_TRUE(text.IsStreamChecked()); // a beat map: decided at once
    EXPECT_EQ(0, text.m_Locks);

    ScriptedWWW undecided;
    // Feeding an empty request must not settle the question, or the signature that follows would
    // be missed.
    undecided.FeedWebStream(false); // nothing yet
    undecided.Append(Bytes("Orvix"));
    EXPECT_FALSE(undecided.IsStreamChecked());
    undecided.Append(Bytes("Raw"));
    EXPECT_FALSE(undecided.IsStreamChecked());
    // "Orvix" and "OrvixRaw" could both still grow into a header. The ninth byte decides: the
    // header used below has a zero there, and '!' rules it out.
    undecided.Append(Bytes("!"));
    EXPECT_TRUE(undecided.IsStreamChecked());
    EXPECT_EQ(nullptr, undecided.GetWebStream());

    // A complete header: reported once, then kept as plain data.
    LogCapture log;
    ScriptedWWW stream;
    stream.Append(ParseHexFixture(R"("OrvixRaw" 00 00000001 00 00 00000000 0000001b
                                     00000000 00000000 "body")"));
    EXPECT_TRUE(stream.IsStreamChecked());
    stream.Append(Bytes("more"));
    // Neither further bytes nor the final feed may report the stream again, so the count stays at
    // 1. GetWebStream stays null because this test installs no stream operations.
    stream.FeedWebStream(true);
    EXPECT_EQ(1, log.Count("is a web stream"));
    EXPECT_EQ(nullptr, stream.GetWebStream());
    EXPECT_EQ(0, stream.m_Locks);
}

namespace
{
std::vector<std::string> g_WaitEvents;

void RecordResume(Object*, void* userData)
{
    // The user data is the label the test passed in, so that array has to live until the cleanup
    // has run.
    g_WaitEvents.push_back(std::string("resume ") + static_cast<const char*>(userData));
}
void RecordCleanup(void* userData)
{
    g_WaitEvents.push_back(std::string("cleanup ") + static_cast<const char*>(userData));
}

class WWWWaitTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        g_WaitEvents.clear();
        // The waits are queued on this manager, so it has to exist before a test schedules one.
        m_Calls = CreateManager<DelayedCallManager>(kManagerDelayedCallManager);
        m_Behaviour = CreateObject<EditorExtension>();
    }
    // The frame's pass after Update.
    void Frame()
    {
        // The clock moves first, then the time manager takes the new time, and only then do the
        // queued calls run against it. In another order the calls would see the previous frame.
        m_Clock.Advance(0.02);
        m_Time->Update();
        m_Calls->Update(kRunAfterUpdate);
    }

    DelayedCallManager* m_Calls = nullptr;
    EditorExtension* m_Behaviour = nullptr;
};
} // namespace

TEST_F(WWWWaitTest, FinishedRequestResumesOnTheNextPassAndTheWaitLetsGo)
{
    Frame();
    int destroyed = 0;
    ScriptedWWW* done = new ScriptedWWW(&destroyed);
    done->m_Done = true;
    char label[] = "done";
    ScheduleWWWWait(done, &RecordResume, m_Behaviour, label, &RecordCleanup);
    // One reference belongs to the test and one to the wait, so the request cannot vanish while
    // the wait is queued.
    EXPECT_EQ(2, done->GetRefCount());
    m_Calls->Update(kRunAfterUpdate); // the same frame: not yet
    EXPECT_TRUE(g_WaitEvents.empty());
    Frame();
    // Resume comes before cleanup, because cleanup ends the use of the user data that resume still
    // needs.
    EXPECT_EQ((std::vector<std::string>{"resume done", "cleanup done"}), g_WaitEvents);
    EXPECT_EQ(0u, m_Calls->GetQueuedCallCount());
    // The wait has dropped its reference and the test's own is left, so the release below is the
    // one that destroys.
    EXPECT_EQ(1, done->GetRefCount());
    done->Release();
    EXPECT_EQ(1, destroyed);
}

TEST_F(WWWWaitTest, RunningRequestIsCheckedEveryPassUntilDone)
{
    ScriptedWWW* running = new ScriptedWWW();
    char label[] = "running";
    ScheduleWWWWait(running, &RecordResume, m_Behaviour, label, &RecordCleanup);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(g_WaitEvents.empty());
    // Still one entry after three passes: checking again neither loses the wait nor piles up
    // further calls.
    EXPECT_EQ(1u, m_Calls->GetQueuedCallCount());
    running->m_Done = true;
    Frame();
    EXPECT_EQ((std::vector<std::string>{"resume running", "cleanup running"}), g_WaitEvents);
    running->Release();

    // Without a behaviour the wait ends unresumed on its first pass.
    ScriptedWWW* orphan = new ScriptedWWW();
    // The request is finished, so the missing behaviour is the only thing that can keep it from
    // being resumed.
    orphan->m_Done = true;
    char other[] = "orphan";
    ScheduleWWWWait(orphan, &RecordResume, nullptr, other, &RecordCleanup);
    Frame();
    Frame();
    EXPECT_EQ("cleanup orphan", g_WaitEvents.back());
    // Even a wait that never resumes gives its reference back.
    EXPECT_EQ(1, orphan->GetRefCount());
    orphan->Release();
}

namespace
{
// A reader table that records what a request asks of its stream; the
// stream itself is a token the request never looks into.
std::vector<std::string> g_StreamCalls;
char g_StreamToken;

WebStream* RecordingCreate(const char*, std::uint64_t, std::uint64_t, std::uint32_t)
{
    g_StreamCalls.push_back("create");
    // Only the address is used, as a non-null handle. None of the recording functions look behind
    // it, and any new one must not either.
    return reinterpret_cast<WebStream*>(&g_StreamToken);
}
void RecordingRelease(WebStream&) { g_StreamCalls.push_back("release"); }
void RecordingFeed(WebStream&, const std::uint8_t*, std::size_t, bool finished)
{
    // The final feed gets its own name so that the order of the last data and the wait can be read
    // from the list.
    g_StreamCalls.push_back(finished ? "feed last" : "feed");
}
void RecordingPriority(WebStream&, std::int32_t) {}
// The stream never claims to be finished, so a recorded wait cannot be explained by a stream that
// was already done.
bool RecordingIsDone(WebStream&) { return false; }
const char* RecordingFailedError(WebStream&) { return nullptr; }
bool RecordingWritesToCache(WebStream&) { return false; }
void RecordingWait(WebStream&) { g_StreamCalls.push_back("wait"); }

// The entries are matched by position, so their order has to follow the members of
// WebStreamOperations.
const WebStreamOperations kRecordingOperations = {
    &RecordingCreate,  &RecordingRelease,     &RecordingFeed,          &RecordingPriority,
    &RecordingIsDone,  &RecordingFailedError, &RecordingWritesToCache, &RecordingWait};
} // namespace

// A request refused by status is done before its body arrives; the stream's
// thread waits for data only the main thread feeds, so joining it then would
// never return.
TEST(WWW, WaitingForTheWebStreamWaitsOnlyOnceItsLastDataWasFed)
{
    g_StreamCalls.clear();
    // Installed before any bytes arrive, because the stream is created while the header is being
    // fed.
    SetWebStreamOperations(&kRecordingOperations);
    {
        // The inner scope ends the request's life before the checks after it, so that the release
        // made on destruction can be seen.
        ScriptedWWW request;
        request.Append(ParseHexFixture(R"("OrvixRaw" 00 00000001 00 00 00000000 0000001b
                                          00000000 00000000 "body")"));
        ASSERT_NE(nullptr, request.GetWebStream());
        // The header and body are in, but the last feed is not, so this call must return without
        // recording a wait.
        request.WaitForWebStream();
        EXPECT_EQ((std::vector<std::string>{"create", "feed"}), g_StreamCalls);

        request.FeedWebStream(true);
        request.WaitForWebStream();
        EXPECT_EQ((std::vector<std::string>{"create", "feed", "feed last", "wait"}), g_StreamCalls);
    }
    EXPECT_EQ("release", g_StreamCalls.back());
    // Taken out only after the request is gone, since its destruction still goes through this
    // table.
    SetWebStreamOperations(nullptr);
}
