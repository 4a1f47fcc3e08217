// Asset bundles made by the data builder, fetched by script code through
// WWW.LoadFromCacheOrDownload over file URLs and from a loopback HTTP server:
// the bundle, its assets loaded at once and from a coroutine that waits for
// an AssetBundleRequest, and the manifest of a build of bundles. Frames are
// run by hand: the transport, the web-stream and loading-thread integration,
// and the script frame of the behaviour tests' engine.
#include "Classes/Orvix/iPhoneWWW.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Services/DownloadCache/FileStream.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/WWW/WWW.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace BundleScriptTests
{
// The coroutine of a script that loads an asset in the background: yields
// the request, then keeps what the request's asset answers.
struct AwaitAsset : ScriptIterator
{
    // The test stores the request here before it starts the coroutine. The body reads it twice,
    // once to yield it and once after the wait to ask for its asset.
    OrvixEngine::AssetBundleRequest* m_Request;
    OrvixEngine::Object* m_Asset;

    // The first step runs as far as the yield and hands the request to whoever drives the
    // coroutine. The step after the wait goes on from there, stores the asset and runs off the
    // end, which leaves m_State at -1, the value the test loops on.
    bool MoveNext_Impl()
    {
        ORVIX_ITERATOR_BEGIN
        ORVIX_YIELD(m_Request);
        // Reading the asset only after the yield is what makes the test meaningful: m_Asset shows
        // what the request answered at the moment of resumption, not what it would answer later.
        m_Asset = ScriptNullCheck(m_Request)->get_asset();
        AppendScriptLog("resumed");
        ORVIX_ITERATOR_END
    }
};

struct Loader : OrvixEngine::MonoBehaviour
{
};
} // namespace BundleScriptTests

namespace
{
using BundleScriptTests::AwaitAsset;
using ScriptBundle = OrvixEngine::AssetBundle;
using Request = OrvixEngine::WWW;

constexpr const char* kTestImage = "BehaviourTests.dll";

ORVIX_SCRIPT_CLASS(BundleScriptTests::AwaitAsset, kTestImage, "BundleScriptTests")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(m_Request, m_Asset);
    ORVIX_OVERRIDES(MoveNext);
}

ORVIX_SCRIPT_CLASS(BundleScriptTests::Loader, kTestImage, "BundleScriptTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
}

// Binary mode keeps the bundle's bytes as they are on disk. A file that can't be opened gives an
// empty string and no error, so a wrong path shows up later, as an empty body from the server.
std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A null string becomes a visible marker, so comparisons and failure messages tell it apart from
// an empty one.
std::string Utf8(System::String* text)
{
    return text != nullptr ? ScriptStringToUTF8(text) : "<null>";
}

// Keeps the order of the array, which the manifest expectations rely on. A null array gives an
// empty list, so a comparison fails with a readable difference rather than a crash.
std::vector<std::string> Texts(ScriptArray<System::String*>* array)
{
    std::vector<std::string> texts;
    for (std::int32_t i = 0; array != nullptr && i < array->Length(); ++i)
        texts.push_back(Utf8(array->At(i)));
    return texts;
}

// Answers the marker text both for a null wrapper and for a wrapper with no native object behind
// it, so the string comparisons always get a real string.
const char* NativeName(OrvixEngine::Object* wrapper)
{
    auto* native = wrapper != nullptr ? static_cast<Object*>(wrapper->GetCachedPtr()) : nullptr;
    return native != nullptr ? native->GetName() : "<none>";
}

// Each test gets its own folder and its own set of engine services, so a cache entry found by a
// test was made by that test.
class BundleDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters in place, so this must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/orvix-bundles-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        // The root is set before the services are created, so that platform folders they ask for
        // lie inside this test's directory.
        SetPlatformFolderRoot(m_Root.c_str());
        CreateFileSystem();
        AsyncReadManagerCreate();
        ASSERT_NE(nullptr, CreatePersistentManager());
        InstallIPhoneWWWFactory();
        ASSERT_TRUE(m_Server.IsListening());
        // The cache reads its index on a thread; a download started before that ends is kept in
        // memory only, and these tests look for the cache entry.
        if (DownloadCache* cache = GetCachingManager().GetCache())
            cache->WaitForIndex();
    }
    // First no new request can find a factory, then the running transfers and loads are drained,
    // and only then are the services they use destroyed. The folder goes last, once nothing above
    // it is left to write there.
    void TearDown() override
    {
        SetWWWFactory(nullptr);
        // Passes are run until one returns zero. The message loop's jobs run in between, so work
        // posted by one pass is handled before the next.
        while (RunURLLoadingPass(10) > 0)
            ExecuteMessageLoopJobs();
        // Waiting ends the background part of the loads; the update after it lets their
        // main-thread part run while the persistent manager still exists.
        GetPreloadManager().WaitForAllOperations();
        PreloadManagerUpdate();
        ResetBehaviourTestWorld();
        DestroyPersistentManager();
        AsyncReadManagerDestroy();
        DestroyCachingManager();
        DestroyFileSystem();
        SetPlatformFolderRoot(nullptr);
        std::filesystem::remove_all(m_Root);
    }

    // The transport, the web streams and the loading thread's integration,
    // until the request is done; at most 20 s.
    static void RunUntilDone(Request* www)
    {
        // A failed ASSERT leaves only this function, not the test that called it. Callers
        // therefore have to check HasFatalFailure before they use the request.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!www->get_isDone())
        {
            // The steps follow the path of the data: transport, then web streams, then loading.
            // What arrives in one turn can so move on in the same turn.
            ExecuteMessageLoopJobs();
            RunURLLoadingPass(10);
            CallPlayerLoopHook(GetPlayerLoopHooks().integrateWebStreams);
            PreloadManagerUpdate();
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the request never ended";
        }
    }

    // BuiltBundle("core") names core/bundle.orvixraw under the directory set by the build.
    static std::string BuiltBundle(const char* name)
    {
        return std::string(ORVIX_TEST_BUNDLE_DIR) + "/" + name + "/bundle.orvixraw";
    }

    std::string m_Root;
    LoopbackHttpServer m_Server;
};
} // namespace

TEST_F(BundleDownload, ACachedDownloadGivesABundleWhoseAssetsLoadAtOnceAndForAWaitingCoroutine)
{
    // The server hands out the same bytes that the file URL points to, so both turns of the loop
    // can expect the same assets.
    m_Server.AddBody("/core", FileText(BuiltBundle("core")));
    const std::string urls[] = {"file://" + BuiltBundle("core"), m_Server.Url("/core")};
    for (const std::string& url : urls)
    {
        SCOPED_TRACE(url);
        Request* www = Request::LoadFromCacheOrDownload(ScriptStringNew(url.c_str()), 5);
        RunUntilDone(www);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(nullptr, www->get_error()) << Utf8(www->get_error());
        ScriptBundle* bundle = www->get_assetBundle();
        ASSERT_NE(nullptr, bundle);

        System::Type* gameObjectType = ScriptTypeObjectOf<OrvixEngine::GameObject>();
        OrvixEngine::Object* rock = bundle->LoadAsset(ScriptStringNew("rock"), gameObjectType);
        ASSERT_NE(nullptr, rock);
        EXPECT_STREQ("rock", NativeName(rock));

        // A coroutine waits for the background load and reads the asset.
        Orvix::GameObject* host = CreateTestGameObject("Host", true);
        // The coroutine needs a behaviour to run on; Loader has no members of its own and serves
        // only as that host.
        MonoBehaviour* loader = AddTestScript(*host, ScriptClassOf<BundleScriptTests::Loader>());
        ASSERT_NE(nullptr, loader);
        OrvixEngine::AssetBundleRequest* request = bundle->LoadAssetAsync(ScriptStringNew("tree"), gameObjectType);
        ASSERT_NE(nullptr, request);
        auto* waiting = ScriptNew<AwaitAsset>();
        waiting->m_Request = request;
        ASSERT_NE(nullptr, StartCoroutine(*loader, waiting, ScriptingMethodHandle()));
        // This loop needs its own time limit, since a coroutine that is never resumed would keep
        // it running. The assertion after it tells the two ways out apart.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (waiting->m_State != -1 && std::chrono::steady_clock::now() < deadline)
        {
            // The update moves the background load forward, and the frame after it gives the
            // coroutine its chance to resume.
            PreloadManagerUpdate();
            RunTestFrame();
        }
        ASSERT_EQ(-1, waiting->m_State) << "the coroutine was never resumed";
        EXPECT_TRUE(request->get_isDone());
        ASSERT_NE(nullptr, waiting->m_Asset);
        EXPECT_STREQ("tree", NativeName(waiting->m_Asset));
        // These compare identity, not names: the coroutine, the request and a later direct load
        // must all give the same managed object.
        EXPECT_EQ(waiting->m_Asset, request->get_asset());
        EXPECT_EQ(waiting->m_Asset, bundle->LoadAsset(ScriptStringNew("tree"), gameObjectType));

        // The version number is the cache entry's hash (0, 0, 0, 5).
        const std::string entry = GetEntryFolder(url, Hash128FromWords(0, 5ull << 32));
        // 5 shifted left by 32 is 0x500000000, so the second 64-bit word has 0 in its lower half
        // and 5 in its upper half. Those are the last two of the four numbers.
        EXPECT_TRUE(std::filesystem::exists(entry)) << entry;

        // The second URL delivers the same bundle again, so this turn unloads its own and empties
        // the world first.
        bundle->Unload(true);
        www->Dispose();
        ResetBehaviourTestWorld();
    }
}

TEST_F(BundleDownload, TheManifestOfABuildListsItsBundlesHashesAndDependencies)
{
    m_Server.AddBody("/manifest", FileText(BuiltBundle("manifest")));
    Request* www = Request::LoadFromCacheOrDownload(ScriptStringNew(m_Server.Url("/manifest").c_str()), 1);
    RunUntilDone(www);
    ASSERT_FALSE(HasFatalFailure());
    ScriptBundle* bundle = www->get_assetBundle();
    ASSERT_NE(nullptr, bundle);
    auto* manifest = ScriptCast<OrvixEngine::AssetBundleManifest>(bundle->LoadAsset(
        ScriptStringNew("AssetBundleManifest"), ScriptTypeObjectOf<OrvixEngine::AssetBundleManifest>()));
    ASSERT_NE(nullptr, manifest);

    typedef std::vector<std::string> Names;
    EXPECT_EQ((Names{"base", "core", "effects"}), Texts(manifest->GetAllAssetBundles()));
    EXPECT_EQ((Names{"effects"}), Texts(manifest->GetAllAssetBundlesWithVariant()));
    // effects needs core and core needs base. A walk from effects would meet core first, yet base
    // leads here, as it does in the list of all bundles.
    EXPECT_EQ((Names{"base", "core"}), Texts(manifest->GetAllDependencies(ScriptStringNew("effects"))))
        << "through core, in the manifest's order";
    EXPECT_EQ((Names{"base"}), Texts(manifest->GetAllDependencies(ScriptStringNew("core"))));
    EXPECT_EQ("00112233445566778899aabbccddeeff",
              Utf8(manifest->GetAssetBundleHash(ScriptStringNew("core")).ToString_Impl()));
    // The capture starts just before the failing lookup, so the count of one below belongs to that
    // lookup alone. An unknown name answers the zero hash and a report, not an exception.
    ReportCapture reports;
    EXPECT_EQ("00000000000000000000000000000000",
              Utf8(manifest->GetAssetBundleHash(ScriptStringNew("missing")).ToString_Impl()));
    EXPECT_EQ(1, reports.CountContaining("AssetBundle with name \"missing\" doesn't exist"));

    bundle->Unload(true);
    www->Dispose();
}
