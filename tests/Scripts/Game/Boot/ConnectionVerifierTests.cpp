// The connection verifier against a loopback server in the game tests'
// engine with its stepped clock: the method chosen by platform, each
// method's address and test (marker positions on both sides of their
// limits, the status-line fallback, the custom method without callback),
// the verification loop's three waits and a reachability change, listeners
// told of unchanged statuses, and a second verifier giving way.
#include "Scripts/Game/Boot/ConnectionVerifier.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/UIKit/PropertyList.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Boot/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
using namespace KelvandorTests;
using Kelvandor::ConnectionStatus;
using Kelvandor::ConnectionVerifier;
using Kelvandor::StatusChangedHandler;
using Kelvandor::VerificationMethod;
using OrvixEngine::WWW;

// Text of that many filler characters, then the marker, then more filler.
std::string MarkerAt(const char* marker, std::size_t position)
{
    // Positions count from zero: for 50 the filler takes places 0 to 49 and the marker starts at
    // 50.
    return std::string(position, '.') + marker + std::string(20, '.');
}

class ConnectionVerifierTest : public ContentTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the addresses below are taken from the loopback
        // server it provides.
        ContentTest::SetUp();
        // A verifier left registered by an earlier test would make the next one destroy its own
        // object, so each test starts with no instance.
        ConnectionVerifier::instance = nullptr;
        // Each method's address on the loopback server.
        PlistValue info = PlistValue::Dictionary();
        // The verifier looks these addresses up by key. The custom method has no entry here
        // because its address comes from the verifier's customUrl field.
        info.Set(Kelvandor::StatusHeaderUrlKey, PlistValue::String(m_Server.Url("/status")));
        info.Set(Kelvandor::EmptyBodyUrlKey, PlistValue::String(m_Server.Url("/empty")));
        info.Set(Kelvandor::TextPrefixUrlKey, PlistValue::String(m_Server.Url("/prefix")));
        info.Set(Kelvandor::MarkerNearStartUrlKey, PlistValue::String(m_Server.Url("/near")));
        info.Set(Kelvandor::MarkerAtOffsetUrlKey, PlistValue::String(m_Server.Url("/offset")));
        info.Set(Kelvandor::RandomPathBaseUrlKey, PlistValue::String(m_Server.Url("/random/")));
        SetInfoPropertyList(info);
    }

    // A verifier on an object of its own; its Start runs on the next frame.
    ConnectionVerifier* MakeVerifier(VerificationMethod method, const char* name = "Verifier")
    {
        OrvixEngine::GameObject* owner = Keep(Make(name));
        auto* verifier = owner->AddComponent<ConnectionVerifier>();
        // The method is set after the component is added but before its Start on the next frame,
        // so the loop begins with the method the test asked for.
        if (verifier != nullptr)
            verifier->method = method;
        return verifier;
    }

    // The finished request of a URL.
    static WWW* Fetch(const std::string& url)
    {
        auto* request = ScriptNew<WWW>(ScriptStringNew(url.c_str()));
        // Steps the engine until the transfer ends. A fatal failure inside a helper only leaves
        // that helper, which is why callers test HasFatalFailure before using the request.
        RunUntil([request] { return request->get_isDone(); });
        return request;
    }

    // Every status the listener heard, as numbers.
    static StatusChangedHandler* Listener(CallLog* log, const char* label)
    {
        // The label is made once and captured by the handler; each call then logs it joined to the
        // status number, so label a with status 1 reads a1.
        auto* text = ScriptStringNew(label);
        return ScriptLambda<StatusChangedHandler>(
            [log, text](ConnectionStatus status)
            { log->Add(System::String::Concat(text, static_cast<std::int32_t>(status))); });
    }
};

struct SelectCase
{
    VerificationMethod given;
    int platform;
    // What the verifier's method field must hold after SelectMethod has run.
    VerificationMethod chosen;
};

TEST_F(ConnectionVerifierTest, SelectMethodReplacesWhatThePlatformCannotUse)
{
    // Only two kinds of choice are replaced: StatusHeader becomes EmptyBody on platforms 8 and 3
    // but stays on 2 and 0, and PlatformDefault becomes RandomPath. Another explicit choice, such
    // as MarkerAtOffset on 8, is left alone.
    const SelectCase cases[] = {
        // The phone player has no usable status line.
        {VerificationMethod::StatusHeader, 8, VerificationMethod::EmptyBody},
        {VerificationMethod::StatusHeader, 2, VerificationMethod::StatusHeader},
        {VerificationMethod::StatusHeader, 0, VerificationMethod::StatusHeader},
        {VerificationMethod::StatusHeader, 3, VerificationMethod::EmptyBody},
        {VerificationMethod::PlatformDefault, 8, VerificationMethod::RandomPath},
        {VerificationMethod::PlatformDefault, 2, VerificationMethod::RandomPath},
        {VerificationMethod::MarkerAtOffset, 8, VerificationMethod::MarkerAtOffset},
    };
    ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::PlatformDefault);
    ASSERT_NE(nullptr, verifier);
    for (const SelectCase& c : cases)
    {
        SetPlatform(c.platform);
        // SelectMethod overwrites this field in place, so it must be set again for each row or the
        // previous result would be the input.
        verifier->method = c.given;
        verifier->SelectMethod();
        EXPECT_EQ(c.chosen, verifier->method)
            << "method " << static_cast<int>(c.given) << " on platform " << c.platform;
    }
}

TEST_F(ConnectionVerifierTest, EachMethodHasItsAddressAndTheRandomPathIsMadeOnce)
{
    ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::PlatformDefault);
    ASSERT_NE(nullptr, verifier);
    const auto url = [verifier](VerificationMethod method)
    { return ScriptStringToUTF8(verifier->UrlForMethod(method)); };
    // PlatformDefault has no address of its own; SelectMethod has to turn it into a real method
    // first.
    EXPECT_EQ("", url(VerificationMethod::PlatformDefault));
    // The number 8 also gives an empty address and raises nothing.
    EXPECT_EQ("", url(static_cast<VerificationMethod>(8)));
    EXPECT_EQ(m_Server.Url("/status"), url(VerificationMethod::StatusHeader));
    EXPECT_EQ(m_Server.Url("/empty"), url(VerificationMethod::EmptyBody));
    EXPECT_EQ(m_Server.Url("/prefix"), url(VerificationMethod::TextPrefix));
    EXPECT_EQ(m_Server.Url("/near"), url(VerificationMethod::MarkerNearStart));
    EXPECT_EQ(m_Server.Url("/offset"), url(VerificationMethod::MarkerAtOffset));

    const std::string random = url(VerificationMethod::RandomPath);
    const std::string base = m_Server.Url("/random/");
    // The 17 added characters are eight lowercase letters, a slash and eight more letters, as in
    // abcdefgh/ijklmnop, which puts the slash at offset 8.
    ASSERT_EQ(base.size() + 17, random.size());
    EXPECT_EQ(base, random.substr(0, base.size()));
    for (std::size_t i = 0; i < 17; ++i)
    {
        const char c = random[base.size() + i];
        if (i == 8)
            EXPECT_EQ('/', c);
        else
            EXPECT_TRUE(c >= 'a' && c <= 'z') << random;
    }
    // Asking again must return the same path: it is drawn once and kept, not drawn anew for each
    // request.
    EXPECT_EQ(random, url(VerificationMethod::RandomPath));

    verifier->customUrl = ScriptStringNew("http://127.0.0.1/config");
    // With the random query off, the custom address has to come back unchanged.
    verifier->appendRandomQuery = false;
    EXPECT_EQ("http://127.0.0.1/config", url(VerificationMethod::Custom));
    verifier->appendRandomQuery = true;
    const std::string query = url(VerificationMethod::Custom);
    const std::string prefix =
        std::string("http://127.0.0.1/config") + Kelvandor::RandomQueryPrefix;
    // Strictly longer, so at least one character follows the prefix and stoll has something to
    // parse.
    ASSERT_GT(query.size(), prefix.size());
    EXPECT_EQ(prefix, query.substr(0, prefix.size()));
    // The random number XOR 0x13377AA7 stays a non-negative 31-bit number.
    const long long number = std::stoll(query.substr(prefix.size()));
    EXPECT_GE(number, 0);
    // The limit is 2 to the power of 31, held in a long long because it does not fit a signed
    // 32-bit number.
    EXPECT_LT(number, 2147483648LL);

    // Without the key the address is empty.
    SetInfoPropertyList(PlistValue::Dictionary());
    // This method had an address earlier in the test, so the property list is read on each call
    // and not remembered.
    EXPECT_EQ("", url(VerificationMethod::EmptyBody));
}

struct ResponseCase
{
    // Used only to tell which row failed.
    const char* name;
    VerificationMethod method;
    std::string body;
    // The HTTP status the loopback server sends along with the body.
    int status;
    bool passes;
};

TEST_F(ConnectionVerifierTest, EachMethodTestsTheAnswerByItsRule)
{
    // Most rows sit on either side of a limit. The near-start marker may begin at 0 to 49 or be
    // absent, and RandomPath follows the same limit; the offset marker must begin at exactly 109,
    // so 108, 110 and a missing marker all fail. The prefix must be the very first text, so one
    // leading space is enough to fail it.
    const ResponseCase cases[] = {
        {"MarkerAbsentPasses", VerificationMethod::MarkerNearStart, "no marker here", 200, true},
        {"MarkerAt0", VerificationMethod::MarkerNearStart, MarkerAt(Kelvandor::NearStartMarker, 0),
         200, true},
        {"MarkerAt49", VerificationMethod::MarkerNearStart,
         MarkerAt(Kelvandor::NearStartMarker, 49), 200, true},
        {"MarkerAt50", VerificationMethod::MarkerNearStart,
         MarkerAt(Kelvandor::NearStartMarker, 50), 200, false},
        {"RandomPathAt49", VerificationMethod::RandomPath, MarkerAt(Kelvandor::NearStartMarker, 49),
         200, true},
        {"RandomPathAt50", VerificationMethod::RandomPath, MarkerAt(Kelvandor::NearStartMarker, 50),
         200, false},
        {"OffsetAt108", VerificationMethod::MarkerAtOffset, MarkerAt(Kelvandor::OffsetMarker, 108),
         200, false},
        {"OffsetAt109", VerificationMethod::MarkerAtOffset, MarkerAt(Kelvandor::OffsetMarker, 109),
         200, true},
        {"OffsetAt110", VerificationMethod::MarkerAtOffset, MarkerAt(Kelvandor::OffsetMarker, 110),
         200, false},
        // The first occurrence counts.
        {"OffsetFirstAt20", VerificationMethod::MarkerAtOffset,
         MarkerAt(Kelvandor::OffsetMarker, 20) + MarkerAt(Kelvandor::OffsetMarker, 69), 200, false},
        {"OffsetAbsent", VerificationMethod::MarkerAtOffset, "nothing", 200, false},
        {"PrefixAtStart", VerificationMethod::TextPrefix,
         std::string(Kelvandor::ExpectedPrefix) + " ok", 200, true},
        {"PrefixLater", VerificationMethod::TextPrefix,
         std::string(" ") + Kelvandor::ExpectedPrefix, 200, false},
        {"EmptyBodyEmpty", VerificationMethod::EmptyBody, "", 200, true},
        {"EmptyBodyNotEmpty", VerificationMethod::EmptyBody, "x", 200, false},
        {"StatusLineOk", VerificationMethod::StatusHeader, "body", 200, true},
        // Served on the loopback server, the 404 page arrives as an error.
        {"NotFoundPage", VerificationMethod::MarkerNearStart, "<html>Not Found</html>", 404, false},
        {"MethodZero", VerificationMethod::PlatformDefault, "", 200, false},
        {"CustomEmptyBodyWithoutExpectedText", VerificationMethod::Custom, "", 200, true},
        {"CustomBodyWithoutExpectedText", VerificationMethod::Custom, "x", 200, false},
    };
    // With the custom method and no address the verifier's own loop disables itself and sends
    // nothing, so it does not mix with the requests made below. CheckResponse still works when
    // called directly.
    ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::Custom);
    ASSERT_NE(nullptr, verifier);
    // The default expected text is not empty. Clearing it makes the custom method demand an empty
    // body, which is what the last two rows test.
    verifier->expectedText = System::String::get_Empty();
    int index = 0;
    for (const ResponseCase& c : cases)
    {
        // Each row gets a path of its own, so no answer replaces that of another row.
        const std::string path = "/case" + std::to_string(index++);
        m_Server.AddBody(path, c.body, static_cast<std::size_t>(-1), c.status);
        WWW* request = Fetch(m_Server.Url(path));
        ASSERT_FALSE(HasFatalFailure());
        // The method is passed in, so the verifier's own method setting does not matter here.
        EXPECT_EQ(c.passes, verifier->CheckResponse(c.method, request)) << c.name;
    }
    // A null request fails even for EmptyBody; having no answer is not the same as having an empty
    // one.
    EXPECT_FALSE(verifier->CheckResponse(VerificationMethod::EmptyBody, nullptr));
}

TEST_F(ConnectionVerifierTest, CustomChecksTheExpectedTextOrTheCallback)
{
    ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::Custom);
    ASSERT_NE(nullptr, verifier);
    // The marker stands in the middle of the body, so the check passes only if it searches the
    // whole text and does not insist on the start.
    m_Server.AddBody("/config", "prefix kelvandor-remote-config suffix");
    WWW* request = Fetch(m_Server.Url("/config"));
    ASSERT_FALSE(HasFatalFailure());
    // The default expected text is the remote configuration's marker.
    EXPECT_TRUE(verifier->CheckResponse(VerificationMethod::Custom, request));
    verifier->expectedText = ScriptStringNew("something else");
    EXPECT_FALSE(verifier->CheckResponse(VerificationMethod::Custom, request));

    auto* log = ScriptNew<CallLog>();
    // Once set, the callback replaces the text search: the body still lacks the expected text, yet
    // the answer passes because the callback returns true.
    verifier->customCheck = ScriptLambda<Kelvandor::CustomCheck>(
        [log](WWW*, System::String* expected)
        {
            log->Add(expected);
            return true;
        });
    EXPECT_TRUE(verifier->CheckResponse(VerificationMethod::Custom, request));
    // The callback ran exactly once and was handed the verifier's current expected text.
    EXPECT_EQ((std::vector<std::string>{"something else"}), Texts(log));
}

TEST_F(ConnectionVerifierTest, AStatusHeaderAnswerWithoutAStatusLineFallsBackToTheEmptyBodyTest)
{
    // File answers carry no headers at all.
    const std::string folder = std::filesystem::temp_directory_path() / "orvix-verifier-files";
    std::filesystem::create_directories(folder);
    // Opening the stream for output creates the file, and nothing is written, so its length stays
    // zero.
    std::ofstream(folder + "/empty").close();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is fetched.
    std::ofstream(folder + "/full") << "content";
    ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::StatusHeader);
    ASSERT_NE(nullptr, verifier);
    WWW* empty = Fetch("file://" + folder + "/empty");
    WWW* full = Fetch("file://" + folder + "/full");
    ASSERT_FALSE(HasFatalFailure());
    // With no status line to read, the body decides: the empty file passes and the one with
    // content fails, just as under EmptyBody.
    EXPECT_TRUE(verifier->CheckResponse(VerificationMethod::StatusHeader, empty));
    EXPECT_FALSE(verifier->CheckResponse(VerificationMethod::StatusHeader, full));
    std::filesystem::remove_all(folder);
}

TEST_F(ConnectionVerifierTest, AnAnswerOverOneMebibyteIsRefusedUnread)
{
    ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::MarkerNearStart);
    ASSERT_NE(nullptr, verifier);
    // 1048576 is 1024 times 1024, the largest size still accepted; the next request asks for one
    // byte more.
    WWW* small = Fetch(m_Server.Url("/bytes/1048576"));
    WWW* large = Fetch(m_Server.Url("/bytes/1048577"));
    ASSERT_FALSE(HasFatalFailure());
    // This method passes a body that lacks its marker, so the size is what separates the two
    // answers.
    EXPECT_TRUE(verifier->CheckResponse(VerificationMethod::MarkerNearStart, small));
    EXPECT_FALSE(verifier->CheckResponse(VerificationMethod::MarkerNearStart, large));
}

TEST_F(ConnectionVerifierTest, TheLoopWaitsFiveThirtyAndSevenSecondsBetweenItsChecks)
{
    // The body lacks the near-start marker, which this method counts as a pass, so the first check
    // leads to Online.
    m_Server.AddBody("/near", "online");
    ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::MarkerNearStart);
    ASSERT_NE(nullptr, verifier);
    RunUntil([&] { return verifier->status == ConnectionStatus::Online; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(verifier->running);
    EXPECT_EQ(1u, Fetches("/near"));

    // Online: the reachability is polled every 5 s, with no new request.
    Advance(12.0);
    // Twelve seconds span two polls of 5 s, and neither may cause a request while the reading
    // stays the same.
    EXPECT_EQ(ConnectionStatus::Online, verifier->status);
    EXPECT_EQ(1u, Fetches("/near"));

    // A reading change while online: one new check.
    SetReachability(1);
    // The change is noticed at the next poll, not at once, so the clock is moved until the second
    // request shows up.
    AdvanceUntil([&] { return Fetches("/near") == 2; });
    RunUntil([&] { return verifier->status == ConnectionStatus::Online; });
    ASSERT_FALSE(HasFatalFailure());
    // Two more polls with the new reading: it has become the known one and must not trigger
    // another check.
    Advance(11.0);
    EXPECT_EQ(2u, Fetches("/near"));

    // Wrong content: the next request 7 s after the mismatch.
    m_Server.AddBody("/near", MarkerAt(Kelvandor::NearStartMarker, 60));
    // The new body alone would go unseen while online; changing the reading from 1 to 2 forces the
    // check that meets the marker at 60, beyond the limit of 50.
    SetReachability(2);
    AdvanceUntil([&] { return verifier->status == ConnectionStatus::ContentMismatch; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(3u, Fetches("/near"));
    // 6.8 s stays just short of the 7 s wait, and the further 0.4 s brings it to 7.2 s. Together
    // the two steps bracket the wait from both sides.
    Advance(6.8);
    EXPECT_EQ(ConnectionStatus::ContentMismatch, verifier->status);
    EXPECT_EQ(3u, Fetches("/near"));
    Advance(0.4);
    // The clock is already past the wait; this only lets frames run until the request reaches the
    // server.
    RunUntil([&] { return Fetches("/near") == 4; });
    ASSERT_FALSE(HasFatalFailure());

    // A transport error (the unserved path answers 404): 30 s.
    verifier->method = VerificationMethod::EmptyBody;
    // The fourth answer from the old path fails under either rule, as its marker is too late and
    // its body is not empty. The loop therefore waits another 7 s and then asks the new method's
    // address.
    AdvanceUntil([&] { return verifier->status == ConnectionStatus::RequestFailed; });
    ASSERT_FALSE(HasFatalFailure());
    // A failed request also leaves its error text behind.
    EXPECT_FALSE(ScriptStringToUTF8(verifier->lastError).empty());
    EXPECT_EQ(1u, Fetches("/empty"));
    // The same bracketing for the 30 s wait: 29.8 s brings no request, 30.2 s brings the second.
    Advance(29.8);
    EXPECT_EQ(ConnectionStatus::RequestFailed, verifier->status);
    EXPECT_EQ(1u, Fetches("/empty"));
    Advance(0.4);
    RunUntil([&] { return Fetches("/empty") == 2; });
    ASSERT_FALSE(HasFatalFailure());

    // No reachability: NoNetwork, and no request.
    SetReachability(0);
    // The loop is in its wait after the second failure, so the new status appears only once the
    // clock has moved on.
    AdvanceUntil([&] { return verifier->status == ConnectionStatus::NoNetwork; });
    ASSERT_FALSE(HasFatalFailure());
    // Counts the requests to all paths, so a check sent to any address would show.
    const std::size_t before = m_Server.Requests().size();
    Advance(12.0);
    EXPECT_EQ(ConnectionStatus::NoNetwork, verifier->status);
    EXPECT_EQ(before, m_Server.Requests().size());
    // The time since Online adds up over the stages above: 7.2 s, about 7 s, 30.2 s and 12 s
    // already make some 56 s. The failed checks in between must not have restarted the count.
    EXPECT_GT(verifier->SecondsSinceOnline(), 50.0f);
}

TEST_F(ConnectionVerifierTest, CustomWithoutAnAddressLogsDisablesAndStops)
{
    // Has to exist before the verifier, because the first message is logged while the component is
    // being activated.
    ReportCapture reports;
    ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::Custom);
    ASSERT_NE(nullptr, verifier);
    // Start runs on the first of these frames; the second frame and the extra second give the loop
    // time to reach its first request.
    RunTestFrame();
    RunTestFrame();
    Advance(1.0);
    EXPECT_EQ(2, reports.CountContaining(Kelvandor::MissingCustomUrlMessage))
        << "once at activation, once at the first request";
    EXPECT_FALSE(verifier->get_enabled());
    EXPECT_FALSE(verifier->running);
    // The loop stops before there is an answer to judge, so the status does not move on to a
    // failure.
    EXPECT_EQ(ConnectionStatus::Checking, verifier->status);
    EXPECT_TRUE(m_Server.Requests().empty());
    // Longer than the longest wait of 30 s, so a loop still running would have logged the message
    // again.
    Advance(40.0);
    EXPECT_EQ(2, reports.CountContaining(Kelvandor::MissingCustomUrlMessage));
}

TEST_F(ConnectionVerifierTest, ListenersHearEveryStatusEvenAnUnchangedOne)
{
    ConnectionVerifier* verifier = MakeVerifier(VerificationMethod::EmptyBody);
    ASSERT_NE(nullptr, verifier);
    // Disabled before its start: no loop sets statuses meanwhile.
    verifier->set_enabled(false);
    auto* log = ScriptNew<CallLog>();
    // Kept in a variable because removal needs the same handler; the second listener stays to the
    // end.
    StatusChangedHandler* first = Listener(log, "a");
    verifier->AddStatusListener(first);
    verifier->AddStatusListener(Listener(log, "b"));
    verifier->SetStatus(ConnectionStatus::Checking);
    // Repeating the status is deliberate: listeners are called on each SetStatus, in the order
    // they were added, and must cope with hearing the same value twice.
    verifier->SetStatus(ConnectionStatus::Checking);
    EXPECT_EQ((std::vector<std::string>{"a1", "b1", "a1", "b1"}), Texts(log));

    // Leaving Online stamps the time; staying off it does not.
    verifier->SetStatus(ConnectionStatus::Online);
    // While the status is Online the elapsed time reads zero.
    EXPECT_EQ(0.0f, verifier->SecondsSinceOnline());
    Advance(2.0);
    verifier->SetStatus(ConnectionStatus::RequestFailed);
    // The stamp made on leaving Online, two seconds after it was reached.
    const float left = verifier->lastOnlineTime;
    Advance(3.0);
    verifier->SetStatus(ConnectionStatus::ContentMismatch);
    // Going from one offline status to another must keep the stamp exactly. The elapsed time is
    // thus 3 s, counted from the moment of leaving Online and not from reaching it, which would
    // give 5 s.
    EXPECT_EQ(left, verifier->lastOnlineTime);
    EXPECT_NEAR(3.0f, verifier->SecondsSinceOnline(), 0.01f);

    log->Clear();
    verifier->RemoveStatusListener(first);
    // Removing a handler that is already gone has no effect and leaves the other listener in
    // place.
    verifier->RemoveStatusListener(first);
    verifier->SetStatus(ConnectionStatus::NoNetwork);
    EXPECT_EQ((std::vector<std::string>{"b0"}), Texts(log));
}

TEST_F(ConnectionVerifierTest, ASecondVerifierDestroysItsOwnObjectAndTheFirstKeepsItsStatus)
{
    m_Server.AddBody("/empty", "");
    ConnectionVerifier* first = MakeVerifier(VerificationMethod::EmptyBody, "First");
    ASSERT_NE(nullptr, first);
    // The first verifier must be online before the second appears, so that a disturbed status or
    // an extra request can be noticed.
    RunUntil([&] { return first->status == ConnectionStatus::Online; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(first, ConnectionVerifier::get_Instance());

    // The object is made by hand because the test needs the object itself, to ask afterwards
    // whether it still exists.
    OrvixEngine::GameObject* second = Keep(Make("Second"));
    second->AddComponent<ConnectionVerifier>();
    // No frame has run since the component was added, so the object is already gone when
    // AddComponent returns, before a Start could begin a second loop.
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(second)) << "destroyed at once";
    EXPECT_EQ(first, ConnectionVerifier::get_Instance());
    Advance(1.0);
    EXPECT_EQ(ConnectionStatus::Online, first->status);
    // Still the first verifier's single request: the second sent none during the extra second.
    EXPECT_EQ(1u, Fetches("/empty"));
}
} // namespace
