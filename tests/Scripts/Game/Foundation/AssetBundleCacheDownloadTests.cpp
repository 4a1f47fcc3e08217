// The asset-bundle cache against a loopback server: bundles made by the data
// builder are fetched through the engine's cached download, kept, yielded
// once when cached, unloaded and fetched again; a failed request raises and
// caches nothing; disposing a waiting download disposes its request. Frames
// are run by hand as in the engine's own bundle download tests.
#include "Scripts/Game/Foundation/AssetBundleCache.h"

#include "Classes/Orvix/iPhoneWWW.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/WWW/WWW.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
using Kelvandor::AssetBundleCache;
using Request = OrvixEngine::WWW;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string rather than an
// error, so a wrong bundle path shows up only later, as a download without a usable bundle.
std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Fixture that brings up, for each test, the engine services a cached download passes through,
// over a temporary folder of its own, and takes them down again in TearDown. The services have no
// player loop here, so nothing advances unless a test calls RunDownload or RunUntilDone.
class BundleCacheDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/orvix-bundle-cache-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        SetPlatformFolderRoot(m_Root.c_str());
        CreateFileSystem();
        AsyncReadManagerCreate();
        ASSERT_NE(nullptr, CreatePersistentManager());
        InstallIPhoneWWWFactory();
        ASSERT_TRUE(m_Server.IsListening());
        // The cache reads its index on a thread; a download started before that ends is kept
        // in memory only, and these tests take the cached path.
        if (DownloadCache* cache = GetCachingManager().GetCache())
            cache->WaitForIndex();
        // The entries are static and outlive a test, so a key left by an earlier one would turn a
        // download into the cached, request-free path.
        AssetBundleCache::entries->Clear();
        m_Server.AddBody("/core",
                         FileText(std::string(ORVIX_TEST_BUNDLE_DIR) + "/core/bundle.orvixraw"));
    }
    void TearDown() override
    {
        // Bundles are unloaded while the entries still point to them and the managers below still
        // exist. An entry may have no bundle, hence the null check.
        for (auto pair : *AssetBundleCache::entries.Get())
            if (pair.Value->bundle != nullptr)
                pair.Value->bundle->Unload(true);
        AssetBundleCache::entries->Clear();
        SetWWWFactory(nullptr);
        // Runs the remaining URL loads until a pass reports none, with the message loop jobs in
        // between, so that no transfer is still running when the managers go.
        while (RunURLLoadingPass(10) > 0)
            ExecuteMessageLoopJobs();
        // Pending preload operations are waited for and integrated before the persistent manager
        // and the async reader are destroyed.
        GetPreloadManager().WaitForAllOperations();
        PreloadManagerUpdate();
        ResetBehaviourTestWorld();
        DestroyPersistentManager();
        AsyncReadManagerDestroy();
        DestroyCachingManager();
        DestroyFileSystem();
        SetPlatformFolderRoot(nullptr);
        // The folder goes last, after the caching manager and the file system that were set up
        // over it.
        std::filesystem::remove_all(m_Root);
    }

    // Advances the download as the coroutine runner does: each yielded
    // request is run until done before the next step. The requests yielded.
    static int RunDownload(System::Collections::IEnumerator* download)
    {
        // Counts only yielded requests. A first download gives 1, while a cached key yields one
        // null step and gives 0.
        int requests = 0;
        while (download->MoveNext())
        {
            if (auto* www = ScriptAs<Request>(download->get_Current()))
            {
                ++requests;
                RunUntilDone(www);
            }
        }
        return requests;
    }

    // Pumps by hand what a frame would run, until the request is done. After 20 seconds it returns
    // without a failure of its own, so a stuck transfer is noticed by the expectations that follow
    // the call.
    static void RunUntilDone(Request* www)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!www->get_isDone() && std::chrono::steady_clock::now() < deadline)
        {
            ExecuteMessageLoopJobs();
            RunURLLoadingPass(10);
            CallPlayerLoopHook(GetPlayerLoopHooks().integrateWebStreams);
            PreloadManagerUpdate();
        }
    }

    // Counts the requests the server received for exactly this target; another path does not add
    // to it.
    std::size_t Fetches(const std::string& path) const
    {
        std::size_t count = 0;
        for (const LoopbackRequest& request : m_Server.Requests())
            count += request.target == path ? 1 : 0;
        return count;
    }

    std::string m_Root;
    LoopbackHttpServer m_Server;
};

TEST_F(BundleCacheDownload, FetchesOnceKeepsTheBundleAndFetchesAgainAfterUnload)
{
    System::String* url = ScriptStringNew(m_Server.Url("/core").c_str());
    // The first step yields the request; the step after its completion stores the bundle under the
    // URL and version 4 and ends the coroutine.
    EXPECT_EQ(1, RunDownload(AssetBundleCache::Download(url, 4)));
    EXPECT_EQ(1u, Fetches("/core"));
    OrvixEngine::AssetBundle* bundle = AssetBundleCache::Get(url, 4);
    ASSERT_NE(nullptr, bundle);

    System::Collections::IEnumerator* again = AssetBundleCache::Download(url, 4);
    EXPECT_TRUE(again->MoveNext());
    EXPECT_EQ(nullptr, again->get_Current()) << "one empty step";
    EXPECT_FALSE(again->MoveNext());
    EXPECT_EQ(1u, Fetches("/core")) << "no request for a cached key";
    EXPECT_EQ(bundle, AssetBundleCache::Get(url, 4));

    AssetBundleCache::Unload(url, 4, true);
    EXPECT_EQ(nullptr, AssetBundleCache::Get(url, 4));
    // With the key forgotten the coroutine has to yield a request again. The test counts yielded
    // requests here and not server hits, because the engine's own download cache lies between the
    // two.
    EXPECT_EQ(1, RunDownload(AssetBundleCache::Download(url, 4)));
    EXPECT_NE(nullptr, AssetBundleCache::Get(url, 4));
}

TEST_F(BundleCacheDownload, ASecondDownloadOfAKeyCachedMeanwhileFailsAndKeepsTheFirstEntry)
{
    System::String* url = ScriptStringNew(m_Server.Url("/core").c_str());
    // Both coroutines take their first step before either has stored an entry, so neither sees a
    // cached key and each holds a request of its own.
    System::Collections::IEnumerator* first = AssetBundleCache::Download(url, 2);
    System::Collections::IEnumerator* second = AssetBundleCache::Download(url, 2);
    ASSERT_TRUE(first->MoveNext());
    ASSERT_TRUE(second->MoveNext());
    auto* secondRequest = ScriptAs<Request>(second->get_Current());
    ASSERT_NE(nullptr, secondRequest);
    RunUntilDone(ScriptAs<Request>(first->get_Current()));
    EXPECT_FALSE(first->MoveNext());
    OrvixEngine::AssetBundle* kept = AssetBundleCache::Get(url, 2);
    ASSERT_NE(nullptr, kept);
    // The second request is completed only after the first bundle is loaded and cached, which is
    // what makes its load the duplicate one.
    RunUntilDone(secondRequest);
    const std::string raised = RaisedText([&] { second->MoveNext(); });
    // The engine already refuses a second load of the same bundle, so the
    // step fails on the request's error before it could add a duplicate key.
    EXPECT_EQ(0u,
              raised.find(std::string("System.Exception: ") + AssetBundleCache::kDownloadFailed))
        << raised;
    EXPECT_EQ(kept, AssetBundleCache::Get(url, 2));
    EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { secondRequest->get_isDone(); }))
        << "its request was disposed";
}

TEST_F(BundleCacheDownload, AFailedRequestRaisesWithThePrefixAndCachesNothing)
{
    // The server was given no body for this path, so it answers 404 and the request ends with an
    // error instead of a bundle.
    System::String* url = ScriptStringNew(m_Server.Url("/missing").c_str());
    System::Collections::IEnumerator* download = AssetBundleCache::Download(url, 1);
    ASSERT_TRUE(download->MoveNext());
    auto* www = ScriptAs<Request>(download->get_Current());
    ASSERT_NE(nullptr, www);
    RunUntilDone(www);
    const std::string error = Text(www->get_error());
    EXPECT_NE(std::string::npos, error.find("404")) << error;
    const std::string raised = RaisedText([&] { download->MoveNext(); });
    // A position of 0 means the text starts with the exception class, the prefix and the request's
    // own error; whatever follows is not compared.
    EXPECT_EQ(0u, raised.find(std::string("System.Exception: ") +
                              AssetBundleCache::kDownloadFailed + error))
        << raised;
    EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { www->get_isDone(); }))
        << "its request was disposed";
    EXPECT_EQ(0, AssetBundleCache::entries->get_Count());
    // A coroutine that raised is finished: a further step returns false and neither raises again
    // nor starts a new request.
    EXPECT_FALSE(download->MoveNext());
}

TEST_F(BundleCacheDownload, DisposingAWaitingDownloadDisposesItsRequest)
{
    m_Server.AddBody("/stalled", std::string(1000, 'x'), 10);
    System::Collections::IEnumerator* download =
        AssetBundleCache::Download(ScriptStringNew(m_Server.Url("/stalled").c_str()), 1);
    ASSERT_TRUE(download->MoveNext());
    auto* www = ScriptAs<Request>(download->get_Current());
    ASSERT_NE(nullptr, www);
    // Disposes between the first step and the end of the transfer, when the coroutine still owns
    // its request. Stepping it afterwards only returns false.
    static_cast<System::IDisposable*>(static_cast<System::Object*>(download))->Dispose();
    EXPECT_EQ("System.NullReferenceException: WWW class has already been disposed.",
              RaisedText([&] { www->get_isDone(); }));
    EXPECT_FALSE(download->MoveNext());
    EXPECT_EQ(0, AssetBundleCache::entries->get_Count());
}
} // namespace
