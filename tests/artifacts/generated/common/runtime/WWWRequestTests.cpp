// WWW and AsyncOperation objects of the scripting API over their native
// bodies: what a request is made with, its state before and after the
// transfer, disposal, requests served by the download cache, textures, and
// whole downloads through the shell's transport (file URLs and a loopback
// server).
#include "Classes/Orvix/iPhoneWWW.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/Preload/AsyncOperation.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Scripts/OrvixEngine/AsyncOperation.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "Scripts/OrvixEngine/WWWForm.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ScriptAsyncOperation.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/LoopbackHttpServer.h"
#include "tests/Support/RecordingGfxDevice.h"
#include "tests/artifacts/generated/common/runtime/WWWScriptTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::WWW;
using OrvixEngine::WWWForm;
using System::String;

// Compared as a whole string with the message each getter raises after Dispose, so a change of
// wording in the scripting class fails that test.
constexpr char kDisposed[] = "WWW class has already been disposed.";
// Files of the host system, read in place. The transport tests that use them assert on the bytes
// read first, so a machine without them fails there and not in the download.
constexpr char kGplPath[] = "/usr/share/common-licenses/GPL-3";
constexpr char kCratePath[] = "/usr/share/glmark2/textures/crate-base.png";

// A null string becomes a visible marker, so a getter that returned null shows up in the failure
// message instead of being dereferenced.
std::string Utf8Of(String* text)
{
    return text != nullptr ? ScriptStringToUTF8(text) : "<null>";
}

// Binary mode keeps the byte count exact, which matters because it is compared with the size the
// request reports. A file that cannot be opened gives an empty string, so callers check the
// result.
std::string FileBytes(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The cast from the cached pointer is unchecked: pass only wrappers that stand for a Texture2D.
Texture2D* NativeTexture(OrvixEngine::Texture2D* wrapper)
{
    return wrapper != nullptr ? static_cast<Texture2D*>(wrapper->m_CachedPtr) : nullptr;
}

class WWWRequest : public ::testing::Test
{
protected:
    // GoogleTest runs this once per suite, and WWWTransport inherits it, so the registration is
    // repeated when both suites run in one process.
    static void SetUpTestSuite() { RegisterScriptBindings(); }
    // Both device pointers get the same recording device. The counters are static and outlive a
    // test, so they are zeroed here for the checks that expect absolute values.
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        RecordingGfxDevice::SetTextureCaps(2, false, 4096);
        ScriptedWWW::s_Made = 0;
        ScriptedWWW::s_Deleted = 0;
    }
    void TearDown() override
    {
        // The textures go first, while a device is still installed for whatever their destruction
        // asks of it. The pointers are cleared afterwards because m_Device dies with the fixture.
        for (OrvixEngine::Texture2D* texture : m_Textures)
            DestroyObjectNow(NativeTexture(texture));
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }

    // The native texture behind the wrapper, destroyed at the end of the test.
    Texture2D* Keep(OrvixEngine::Texture2D* wrapper)
    {
        // A null wrapper is not stored, so a getter's result can be passed straight in and
        // asserted on afterwards. Duplicates are not filtered: hand each wrapper over once, or
        // teardown destroys its texture twice.
        if (wrapper != nullptr)
            m_Textures.push_back(wrapper);
        return NativeTexture(wrapper);
    }

    RecordingGfxDevice m_Device;
    std::vector<OrvixEngine::Texture2D*> m_Textures;
};

TEST_F(WWWRequest, HeaderPairsBecomeOneMapAndOnlyHttpUrlsCarryTheVersion)
{
    ScriptedWWWFactory factory;
    // Elements are read two at a time as name and value. Three elements give one header and the
    // dangling name is dropped; a repeated name keeps its last value, here 2; an empty array gives
    // an empty map.
    const struct
    {
        std::vector<const char*> pairs;
        WWWHeaders sent;
    } pairCases[] = {
        {{"Accept", "text/plain", "Dangling"}, {{"Accept", "text/plain"}}},
        {{"X-Lane", "1", "X-Lane", "2"}, {{"X-Lane", "2"}}},
        {{}, {}},
    };
    for (const auto& c : pairCases)
    {
        auto* pairs = ScriptArrayNew<String*>(static_cast<std::int64_t>(c.pairs.size()));
        for (std::size_t i = 0; i < c.pairs.size(); ++i)
            pairs->At(static_cast<std::int32_t>(i)) = ScriptStringNew(c.pairs[i]);
        // Allocated without running a constructor, so that InitWWW can be called directly with the
        // raw array of pairs.
        auto* www = ScriptAllocate<WWW>();
        // The file URL keeps the version header out, which lets the whole map be compared below.
        // The null body is what shows up as a post length of -1.
        www->InitWWW(ORVIX_STR("file:///tmp/none"), nullptr, pairs);
        EXPECT_EQ(c.sent, ScriptedWWW::s_Last->m_Headers) << c.pairs.size() << " elements";
        EXPECT_EQ(-1, ScriptedWWW::s_Last->m_PostLength) << "no post data";
        www->Dispose();
    }

    // The scheme is matched with regard to case: the upper-case HTTP URL gets no version header,
    // just like the file URL.
    const struct
    {
        const char* url;
        bool versioned;
    } urlCases[] = {{"http://127.0.0.1/a", true},
                    {"https://example.invalid/a", true},
                    {"file:///usr/share/common-licenses/GPL-3", false},
                    {"HTTP://127.0.0.1/a", false}};
    for (const auto& c : urlCases)
    {
        auto* www = ScriptNew<WWW>(ScriptStringNew(c.url));
        // A reference into the native request, so it is read before Dispose gives that request up.
        const WWWHeaders& sent = ScriptedWWW::s_Last->m_Headers;
        EXPECT_EQ(c.versioned ? 1u : 0u, sent.count(kWWWVersionHeaderName)) << c.url;
        if (c.versioned)
        {
            EXPECT_EQ("7.4.2p3", sent.at(kWWWVersionHeaderName));
        }
        www->Dispose();
    }
}

TEST_F(WWWRequest, AFormPostsItsBodyWithItsContentTypeAndANullFormRaises)
{
    ScriptedWWWFactory factory;
    auto* form = ScriptNew<WWWForm>();
    // The value exercises the form encoding: each space turns into a plus sign and the ampersand
    // into %26, which keeps it from being read as a field separator.
    form->AddField(ORVIX_STR("lane"), ORVIX_STR("2 & 3"));
    auto* www = ScriptNew<WWW>(ORVIX_STR("file:///tmp/post"), form);
    EXPECT_EQ("lane=2+%26+3", ScriptedWWW::s_Last->m_Post);
    EXPECT_EQ((WWWHeaders{{"Content-Type", "application/x-www-form-urlencoded"}}),
              ScriptedWWW::s_Last->m_Headers);
    www->Dispose();

    // A raw body with its own headers goes out as given: the bytes are not encoded and no
    // Content-Type is added to the map.
    auto* headers = ScriptNew<WWW::Headers>();
    headers->set_Item(ORVIX_STR("X-Run"), ORVIX_STR("7"));
    www = ScriptNew<WWW>(ORVIX_STR("file:///tmp/post"), ManagedBytes("raw"), headers);
    EXPECT_EQ("raw", ScriptedWWW::s_Last->m_Post);
    EXPECT_EQ((WWWHeaders{{"X-Run", "7"}}), ScriptedWWW::s_Last->m_Headers);
    www->Dispose();

    // Taken before the failing constructor, since the two requests above have already been
    // counted.
    const int made = ScriptedWWW::s_Made;
    // The exception's type name is 29 characters long; cutting there leaves the rest of the raised
    // text out of the comparison.
    EXPECT_EQ(
        "System.NullReferenceException",
        RaisedText(
            [] { ScriptNew<WWW>(ORVIX_STR("file:///tmp/post"), static_cast<WWWForm*>(nullptr)); })
            .substr(0, 29));
    EXPECT_EQ(made, ScriptedWWW::s_Made) << "no request for a null form";
}

TEST_F(WWWRequest, BeforeTheEndSizeIsZeroBytesAreEmptyAndTheTextureIsThePlaceholder)
{
    ScriptedWWWFactory factory;
    auto* www = ScriptNew<WWW>(ORVIX_STR("http://127.0.0.1/slow"));
    ScriptedWWW* request = ScriptedWWW::s_Last;
    // Seven bytes have arrived but Finish has not been called, so size and bytes must still answer
    // as if there were nothing.
    request->m_Data = "partial";
    request->m_HasData = true;
    EXPECT_FALSE(www->get_isDone());
    EXPECT_EQ(0.25f, www->get_progress());
    EXPECT_EQ(0, www->get_size());
    ScriptArray<std::uint8_t>* early = www->get_bytes();
    ASSERT_NE(nullptr, early);
    EXPECT_EQ(0, early->Length());
    Texture2D* placeholder = Keep(www->get_texture());
    ASSERT_NE(nullptr, placeholder);
    EXPECT_EQ(8, placeholder->GetDataWidth());
    EXPECT_EQ(8, placeholder->GetDataHeight());
    EXPECT_TRUE(placeholder->IsReadable());
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // raised text begins with this type name.
    EXPECT_EQ(0u, RaisedText([&] { www->get_text(); }).rfind("OrvixEngine.OrvixException", 0));
    EXPECT_EQ(
        0u, RaisedText([&] { www->get_responseHeaders(); }).rfind("OrvixEngine.OrvixException", 0));

    // From here the same getters answer from the finished body of ten bytes. The header is sent as
    // Content-Length and looked up below in upper case.
    request->Finish("whole body", "Status: HTTP/1.1 200 OK\nContent-Length: 10\n");
    EXPECT_TRUE(www->get_isDone());
    EXPECT_EQ(10, www->get_size());
    EXPECT_EQ("whole body", NativeBytes(www->get_bytes()));
    // Compares the array pointers, not their contents.
    EXPECT_NE(www->get_bytes(), www->get_bytes()) << "a new array on every call";
    EXPECT_EQ("whole body", Utf8Of(www->get_text()));
    EXPECT_EQ("10", Utf8Of(www->get_responseHeaders()->get_Item(ORVIX_STR("CONTENT-LENGTH"))));
    EXPECT_EQ("http://127.0.0.1/slow", Utf8Of(www->get_url()));
    EXPECT_EQ(nullptr, www->get_error());
    // Not an image: a new placeholder, made non-readable as asked.
    Texture2D* again = Keep(www->GetTexture(true));
    ASSERT_NE(nullptr, again);
    EXPECT_NE(placeholder, again);
    EXPECT_EQ(8, again->GetDataWidth());
    EXPECT_FALSE(again->IsReadable());
    EXPECT_TRUE(IsScreenReadAllowed()) << "every request here may be read";
    www->Dispose();
}

TEST_F(WWWRequest, AFailedRequestHandsOutWhatArrivedAndItsError)
{
    ScriptedWWWFactory factory;
    auto* www = ScriptNew<WWW>(ORVIX_STR("http://127.0.0.1/broken"));
    ScriptedWWW* request = ScriptedWWW::s_Last;
    request->m_Data = "half";
    request->m_HasData = true;
    // An error ends the request as well: the four bytes that arrived are now handed out, whereas
    // an unfinished request gives an empty array.
    request->SetError("Connection reset");
    EXPECT_EQ("half", NativeBytes(www->get_bytes()));
    EXPECT_EQ("Connection reset", Utf8Of(www->get_error()));
    www->Dispose();
}

TEST_F(WWWRequest, ACachedRequestLogsThatOnlyItsBundleIsReadable)
{
    ScriptedWWWFactory factory;
    auto* www = ScriptNew<WWW>(ORVIX_STR("http://127.0.0.1/bundle"));
    ScriptedWWW::s_Last->m_Type = kWWWTypeCached;
    ScriptedWWW::s_Last->Finish("bundle bytes");
    ReportCapture reports;
    EXPECT_EQ(nullptr, www->get_bytes());
    EXPECT_EQ(nullptr, www->get_texture());
    // One report from each of the two getters above. The count is taken before get_text runs, so
    // nothing that call may log can change it.
    EXPECT_EQ(2, reports.CountContaining(
                     "WWWCached data can only be accessed using the assetBundle property!"));
    // The text getter does not return null like the other two; it ends in a null reference
    // exception.
    EXPECT_EQ(0u, RaisedText([&] { www->get_text(); }).rfind("System.NullReferenceException", 0));
    www->Dispose();
}

TEST_F(WWWRequest, DisposeCancelsAndReleasesOnceAndEveryLaterGetterRaises)
{
    ScriptedWWWFactory factory;
    auto* www = ScriptNew<WWW>(ORVIX_STR("http://127.0.0.1/slow"));
    ScriptedWWW* request = ScriptedWWW::s_Last;
    request->AddRef(); // the test's own look after disposal
    www->Dispose();
    EXPECT_TRUE(request->m_Cancelled);
    // The request starts with the wrapper's reference and the test adds a second. Dispose drops
    // the count from 2 to 1, and the Release further down takes it to 0 and deletes the request.
    EXPECT_EQ(1, request->GetRefCount());
    www->Dispose();
    www->Finalize_Impl();
    EXPECT_EQ(1, request->GetRefCount()) << "later releases find nothing";
    request->Release();
    EXPECT_EQ(1, ScriptedWWW::s_Deleted);

    // By now the native request is deleted, so each of these must raise from the wrapper's own
    // state without touching it.
    const std::vector<std::pair<const char*, std::function<void()>>> getters = {
        {"isDone", [&] { www->get_isDone(); }},
        {"progress", [&] { www->get_progress(); }},
        {"error", [&] { www->get_error(); }},
        {"url", [&] { www->get_url(); }},
        {"bytes", [&] { www->get_bytes(); }},
        {"size", [&] { www->get_size(); }},
        {"texture", [&] { www->get_texture(); }},
        {"text", [&] { www->get_text(); }},
        {"responseHeaders", [&] { www->get_responseHeaders(); }},
        {"responseHeadersString", [&] { www->get_responseHeadersString(); }},
    };
    for (const auto& getter : getters)
        EXPECT_EQ(kDisposed, RaisedNullReferenceMessage(getter.second)) << getter.first;

    // The finaliser gives the reference up without cancelling.
    auto* finalised = ScriptNew<WWW>(ORVIX_STR("http://127.0.0.1/slow"));
    ScriptedWWW* dropped = ScriptedWWW::s_Last;
    // Keeps the request alive past the finaliser, so that its cancel flag and count can still be
    // read.
    dropped->AddRef();
    finalised->Finalize_Impl();
    EXPECT_FALSE(dropped->m_Cancelled);
    EXPECT_EQ(1, dropped->GetRefCount());
    dropped->Release();
}

// An operation the test finishes.
class FinishableOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return m_Done; }
    float GetProgress() const override { return m_Done ? 1.0f : 0.0f; }
    bool m_Done = false;
    static inline int s_Deleted = 0;

protected:
    // Protected, so a test can neither delete an operation directly nor put one on the stack; it
    // goes away when its last reference is released.
    ~FinishableOperation() override { ++s_Deleted; }
};

TEST_F(WWWRequest, AsyncOperationHandlesAnswerTheirOperationAndRaiseGetRefWithoutOne)
{
    // Allocated with no native operation behind it, the state a handle is also in after
    // InternalDestroy.
    auto* bare = ScriptAllocate<OrvixEngine::AsyncOperation>();
    EXPECT_EQ("GetRef", RaisedNullReferenceMessage([&] { bare->InternalDestroy(); }));
    EXPECT_EQ("GetRef", RaisedNullReferenceMessage([&] { bare->get_isDone(); }));

    // The handle takes over the reference the operation is created with, so the test does not
    // release it. After InternalDestroy below, this pointer must not be used.
    auto* operation = new FinishableOperation();
    auto* handle =
        reinterpret_cast<OrvixEngine::AsyncOperation*>(NewScriptAsyncOperation(operation));
    ASSERT_NE(nullptr, handle);
    EXPECT_FALSE(handle->get_isDone());
    operation->m_Done = true;
    EXPECT_TRUE(handle->get_isDone());
    FinishableOperation::s_Deleted = 0;
    handle->InternalDestroy();
    EXPECT_EQ(1, FinishableOperation::s_Deleted) << "the handle held the only reference";
    // The first call cleared the handle, so a second one raises instead of releasing again.
    EXPECT_EQ("GetRef", RaisedNullReferenceMessage([&] { handle->InternalDestroy(); }));
    EXPECT_EQ(nullptr, NewScriptAsyncOperation(nullptr));
}

// Whole downloads through the shell's transport ----------------------------------

class WWWTransport : public WWWRequest
{
protected:
    void SetUp() override
    {
        WWWRequest::SetUp();
        InstallIPhoneWWWFactory();
    }
    // The factory is removed first, then loading passes and queued jobs run until a pass returns
    // 0, so that no transfer is carried into the next test. The base teardown comes last because
    // it takes the device away.
    void TearDown() override
    {
        SetWWWFactory(nullptr);
        while (RunURLLoadingPass(10) > 0)
            ExecuteMessageLoopJobs();
        WWWRequest::TearDown();
    }

    // The main thread's frames (connection starts, one loading pass each)
    // until the managed request is done; at most 20 s.
    static void RunUntilDone(WWW* www)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!www->get_isDone())
        {
            // Queued jobs run before the loading pass, so a connection they start can make
            // progress in the same round.
            ExecuteMessageLoopJobs();
            RunURLLoadingPass(10);
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the request never ended";
        }
    }
};

TEST_F(WWWTransport, TheTextOfAFileUrlIsTheFilesText)
{
    const std::string expected = FileBytes(kGplPath);
    ASSERT_FALSE(expected.empty());
    // The path begins with a slash, so the URL has three slashes and an empty host.
    auto* www = ScriptNew<WWW>(ScriptStringNew((std::string("file://") + kGplPath).c_str()));
    RunUntilDone(www);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(nullptr, www->get_error());
    EXPECT_EQ(static_cast<std::int32_t>(expected.size()), www->get_size());
    // The bytes are decoded to a managed string and encoded again, so this equality needs a file
    // that holds valid UTF-8.
    EXPECT_EQ(expected, Utf8Of(www->get_text()));
    www->Dispose();
}

TEST_F(WWWTransport, ALatin1BodyDecodesToTheTextOfItsUtf8Original)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    // Each accented character lies between U+0080 and U+00FF, so it takes two bytes in UTF-8 and
    // one in Latin-1. The loop below handles no longer sequences, so keep to that range.
    const std::string original = "Kelvandor: Ol\u00E1, \u00E9cran, na\u00EFve \u00BD \u00FF";
    std::string latin1;
    for (std::size_t i = 0; i < original.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(original[i]);
        if (c < 0x80)
            latin1.push_back(static_cast<char>(c));
        else
            latin1.push_back(static_cast<char>(((c & 0x1F) << 6) | (original[++i] & 0x3F)));
    }
    // The charset in this header is what tells the client how to decode; a lone byte such as E1
    // between ASCII letters is not valid UTF-8.
    server.AddBody("/latin1", latin1, static_cast<std::size_t>(-1), 200,
                   "Content-Type: text/plain; charset=iso-8859-1\r\n");
    auto* www = ScriptNew<WWW>(ScriptStringNew(server.Url("/latin1").c_str()));
    RunUntilDone(www);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(original, Utf8Of(www->get_text()));
    EXPECT_EQ("text/plain; charset=iso-8859-1",
              Utf8Of(www->get_responseHeaders()->get_Item(ORVIX_STR("CONTENT-TYPE"))));
    // Asserted before the first entry is indexed. The server's record holds header names in lower
    // case.
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ("7.4.2p3", server.Requests()[0].headers["x-orvix-version"]);
    www->Dispose();
}

TEST_F(WWWTransport, TheTextureOfAPngFileUrlHasThePngsSize)
{
    const std::string png = FileBytes(kCratePath);
    // The height ends at byte 23, so this length covers the reads below.
    ASSERT_GT(png.size(), 24u);
    // IHDR: width and height, big-endian, at bytes 16 and 20.
    const auto bigEndian = [&](std::size_t at)
    {
        // The casts to unsigned keep bytes from 80 hex upwards from being sign-extended over the
        // others. The bytes 00 00 02 00 would give 512.
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    auto* www = ScriptNew<WWW>(ScriptStringNew((std::string("file://") + kCratePath).c_str()));
    RunUntilDone(www);
    ASSERT_FALSE(HasFatalFailure());
    // Kept so that teardown destroys the native texture; disposing of the request is a separate
    // matter.
    Texture2D* texture = Keep(www->get_texture());
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(bigEndian(16), texture->GetDataWidth());
    EXPECT_EQ(bigEndian(20), texture->GetDataHeight());
    EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    www->Dispose();
}
} // namespace
