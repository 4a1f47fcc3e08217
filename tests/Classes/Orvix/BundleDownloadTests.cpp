// Bundles downloaded over HTTP from a loopback server in this process: the
// platform request detects the web stream, the reader puts its files in
// memory, and GetAssetBundle opens it once. Frames are run by hand: the
// transport's pass and the PlayerLoop hook the reader installed.
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"

#include "tests/Runtime/Services/AssetBundles/BundleTestSupport.h"
#include "tests/Runtime/Services/DownloadCache/DownloadCacheTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/LoopbackHttpServer.h"

#include "Classes/Orvix/iPhoneWWW.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleManager.h"
#include "Runtime/Services/AssetBundles/WWWCached.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/DownloadCache/CacheInfoFiles.h"
#include "Runtime/Services/DownloadCache/FileStream.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Services/SceneManager/PreloadData.h"
#include "Runtime/Services/WWW/WWW.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
class AssetBundleDownloadTest : public DownloadCacheTest
{
protected:
    void SetUp() override
    {
        DownloadCacheTest::SetUp();
        StartEngineObjectsForTest();
        AsyncReadManagerCreate();
        m_PreviousFolder = SetCurrentFolder(m_Temp.Path().c_str());
        ASSERT_NE(nullptr, CreatePersistentManager());
        InstallIPhoneWWWFactory();
        ASSERT_TRUE(m_Server.IsListening());
    }
    void TearDown() override
    {
        SetWWWFactory(nullptr);
        while (RunURLLoadingPass(10) > 0)
            ExecuteMessageLoopJobs();
        StopEngineObjectsForTest();
        DestroyPersistentManager();
        AsyncReadManagerDestroy();
        SetCurrentFolder(m_PreviousFolder.c_str());
        DestroyCachingManager();
        DownloadCacheTest::TearDown();
    }

    // A bundle of one asset (a PreloadData named "rock") and a resource file.
    static std::string BundleStreamText()
    {
        AssetBundle* contents = static_cast<AssetBundle*>(Object::CreateByClassID(
            AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        Object* rock = Object::CreateByClassID(PreloadData::kClassID, kInstanceIDNone,
                                               kMemBaseObject, kCreateObjectDefault);
        rock->SetName("rock");
        contents->SetContainer({{"assets/rock.asset", {0, 0, PPtr<Object>(rock)}}});
        const std::vector<std::uint8_t> serialized = SerializedFileBytes({contents, rock});
        DestroyObjectNow(contents);
        DestroyObjectNow(rock);
        const std::vector<std::uint8_t> stream =
            StoredBundleStream({{"CAB-0f2c", serialized}, {"CAB-0f2c.resS", {1, 2, 3}}});
        return std::string(stream.begin(), stream.end());
    }

    int BundleMessages()
    {
        int count = 0;
        for (const auto& message : m_Log.Messages())
            count += message.text.find("AssetBundle") != std::string::npos ? 1 : 0;
        return count;
    }

    // Frames until the request is done (at most 20 s).
    static void RunFramesUntilDone(WWW* request)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!request->IsDone())
        {
            ExecuteMessageLoopJobs();
            RunURLLoadingPass(10);
            CallPlayerLoopHook(GetPlayerLoopHooks().integrateWebStreams);
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the request never ended";
        }
    }

    LoopbackHttpServer m_Server;
    std::string m_PreviousFolder;
};
} // namespace

TEST_F(AssetBundleDownloadTest, ABundleServedOverHttpOpensOnceThroughTheRequest)
{
    m_Server.AddBody("/core", BundleStreamText());
    WWW* request = CreateWWW(m_Server.Url("/core").c_str(), nullptr, -1, {}, false, 0, 0, 0);
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(nullptr, GetAssetBundle(*request)) << "no data yet";
    RunFramesUntilDone(request);
    ASSERT_EQ(nullptr, request->GetError());

    AssetBundle* bundle = GetAssetBundle(*request);
    ASSERT_NE(nullptr, bundle);
    const int streams = GetPersistentManager().GetStreamCount();
    EXPECT_EQ(bundle, GetAssetBundle(*request));
    EXPECT_EQ(streams, GetPersistentManager().GetStreamCount());
    const AssetBundle::Range rock = bundle->GetPathRange("rock");
    ASSERT_EQ(1u, rock.size());
    ASSERT_NE(nullptr, rock.first->second.asset.Get());
    EXPECT_STREQ("rock", rock.first->second.asset->GetName());
    EXPECT_EQ(0, BundleMessages());

    AssetBundle::Unload(*bundle, true);
    request->Release();
}

// A refused status marks the request done before its body arrives; a body
// that is a web stream must never become a bundle, and with part of it still
// to come, waiting for the stream would join a thread that waits for data
// only this thread feeds.
TEST_F(AssetBundleDownloadTest, AnErrorStatusWithAWebStreamBodyGivesNoBundleAndDoesNotHang)
{
    const std::string body = BundleStreamText();
    m_Server.AddBody("/gone", body, static_cast<std::size_t>(-1), 404);
    // Enough for the stream to be detected and started, not its end.
    m_Server.AddBody("/gone-partly", body, 120, 404);
    for (const char* path : {"/gone", "/gone-partly"})
    {
        SCOPED_TRACE(path);
        WWW* request = CreateWWW(m_Server.Url(path).c_str(), nullptr, -1, {}, false, 0, 0, 0);
        ASSERT_NE(nullptr, request);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Until the status is in and, for the partial body, the stream began.
        while (!request->HasDownloadedData() ||
               (path[5] == '-' && request->GetWebStream() == nullptr))
        {
            ExecuteMessageLoopJobs();
            RunURLLoadingPass(10);
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        }
        ASSERT_NE(nullptr, request->GetError());
        EXPECT_EQ(nullptr, GetAssetBundle(*request));
        request->BlockUntilDone();
        EXPECT_EQ(0, BundleMessages());
        request->Cancel();
        request->Release();
    }
}

namespace
{
constexpr std::uint64_t kVersionLow = 0x1122334455667788ull;
constexpr std::uint64_t kVersionHigh = 0x99aabbccddeeff00ull;

class CachedBundleDownloadTest : public AssetBundleDownloadTest
{
protected:
    void SetUp() override
    {
        AssetBundleDownloadTest::SetUp();
        m_Server.AddBody("/cached", BundleStreamText());
        // The first request downloads with caching only once the index is in.
        GetCachingManager().GetCache()->WaitForIndex();
    }

    WWWCached* Request(std::uint32_t crc = 0)
    {
        return new WWWCached(m_Server.Url("/cached").c_str(), kVersionLow, kVersionHigh, crc);
    }

    // Frames (transport, web streams, the loading thread's integration)
    // until the request ends, at most 20 s.
    static void RunUntilDone(WWW& request)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!request.IsDone())
        {
            ExecuteMessageLoopJobs();
            RunURLLoadingPass(10);
            CallPlayerLoopHook(GetPlayerLoopHooks().integrateWebStreams);
            PreloadManagerUpdate();
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the request never ended";
        }
    }

    std::string EntryFolder() const
    {
        return GetEntryFolder(m_Server.Url("/cached"), Hash128FromWords(kVersionLow, kVersionHigh));
    }

    int ConsoleLinesContaining(const std::string& part)
    {
        int count = 0;
        for (const std::string& line : m_Log.ConsoleLines())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    // The first request: downloaded, stored, loaded from the new entry.
    void DownloadIntoCache()
    {
        WWWCached* first = Request();
        RunUntilDone(*first);
        ASSERT_EQ(nullptr, first->GetError());
        AssetBundle* bundle = GetAssetBundle(*first);
        ASSERT_NE(nullptr, bundle);
        AssetBundle::Unload(*bundle, true);
        first->Release();
    }
};
} // namespace

TEST_F(CachedBundleDownloadTest, AFirstRequestDownloadsIntoTheCacheAndASecondLoadsFromIt)
{
    const std::string url = m_Server.Url("/cached");
    WWWCached* first = Request();
    RunUntilDone(*first);
    ASSERT_EQ(nullptr, first->GetError());
    EXPECT_EQ(1.0f, first->GetProgress());
    EXPECT_TRUE(m_Log.HasConsoleLine("starting www download: " + url));
    EXPECT_TRUE(m_Log.HasConsoleLine(url + " cached to " + EntryFolder()));
    EXPECT_TRUE(m_Log.HasConsoleLine("loading from cache: " + url));
    AssetBundle* bundle = GetAssetBundle(*first);
    ASSERT_NE(nullptr, bundle);
    ASSERT_NE(nullptr, bundle->GetCachedEntry());
    EXPECT_EQ(EntryFolder(), bundle->GetCachedEntry()->GetFolder());
    EXPECT_EQ(1u, bundle->GetPathRange("rock").size());
    // Raw data is refused.
    EXPECT_EQ(nullptr, first->GetData());
    int refusals = 0;
    for (const auto& message : m_Log.Messages())
        refusals += message.text.find("WWWCached data can only be accessed using the assetBundle property!") !=
                            std::string::npos
                        ? 1
                        : 0;
    EXPECT_EQ(1, refusals);
    AssetBundle::Unload(*bundle, true);
    first->Release();

    // From the cache: no download line, nothing more asked of the server,
    // progress 1 as soon as the cache leg has the bundle.
    const std::size_t served = m_Server.Requests().size();
    WWWCached* second = Request();
    RunUntilDone(*second);
    EXPECT_EQ(1.0f, second->GetProgress());
    EXPECT_EQ(1, ConsoleLinesContaining("starting www download"));
    EXPECT_EQ(served, m_Server.Requests().size());
    AssetBundle* cached = GetAssetBundle(*second);
    ASSERT_NE(nullptr, cached);
    EXPECT_NE(nullptr, cached->GetCachedEntry());

    // While those files are loaded another request for them ends with the
    // error and downloads nothing.
    WWWCached* third = Request();
    RunUntilDone(*third);
    ASSERT_NE(nullptr, third->GetError());
    EXPECT_STREQ("Cannot load cached AssetBundle. A file of the same name is already loaded from another "
                 "AssetBundle.",
                 third->GetError());
    EXPECT_EQ(nullptr, GetAssetBundle(*third));
    EXPECT_EQ(1, ConsoleLinesContaining("starting www download"));
    third->Release();

    AssetBundle::Unload(*cached, true);
    second->Release();
}

TEST_F(CachedBundleDownloadTest, AChangedEntryFailsItsCrcAndIsDownloadedAgain)
{
    DownloadIntoCache();
    // The CRC of the stored files as the download wrote them, then one byte
    // of the serialized file changed on disk.
    std::vector<std::string> names;
    ASSERT_TRUE(ReadEntryInfo(EntryFolder(), nullptr, &names));
    std::uint32_t state = CRC32Begin();
    std::string changed;
    for (const std::string& name : names)
    {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(bytes, JoinPath(EntryFolder(), name).c_str()));
        state = CRC32Update(state, bytes.data(), bytes.size());
        if (changed.empty())
            changed = JoinPath(EntryFolder(), name);
    }
    const std::uint32_t crc = CRC32Finish(state);
    {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(bytes, changed.c_str()));
        bytes[bytes.size() / 2] ^= 0x5a;
        ASSERT_TRUE(WriteWholeFile(bytes.data(), bytes.size(), changed.c_str()));
    }

    WWWCached* request = Request(crc);
    RunUntilDone(*request);
    ASSERT_EQ(nullptr, request->GetError());
    EXPECT_EQ(2, ConsoleLinesContaining("starting www download"));
    AssetBundle* bundle = GetAssetBundle(*request);
    ASSERT_NE(nullptr, bundle);
    EXPECT_NE(nullptr, bundle->GetCachedEntry());
    AssetBundle::Unload(*bundle, true);
    request->Release();
}

TEST_F(CachedBundleDownloadTest, CancellingBeforeTheBundleIsTakenUnloadsIt)
{
    DownloadIntoCache();
    WWWCached* request = Request();
    request->Cancel();
    EXPECT_TRUE(request->IsDone());
    // The cache leg had made the bundle before the cancel unloaded it.
    EXPECT_EQ(1.0f, request->GetProgress());
    EXPECT_EQ(nullptr, GetAssetBundle(*request));
    EXPECT_EQ(nullptr, GetAssetBundleManager().FindAssetBundleByName(""));
    EXPECT_EQ(0u, GetAssetBundleManager().GetNameCount());
    EXPECT_FALSE(GetPersistentManager().IsStreamLoaded("archive:/CAB-0f2c/CAB-0f2c"));
    request->Release();
}

// A cache miss whose download cannot even be made (no request factory) ends
// the request with an error instead of leaving it waiting for ever.
TEST_F(CachedBundleDownloadTest, AMissWhoseDownloadCannotBeMadeEndsTheRequest)
{
    SetWWWFactory(nullptr);
    WWWCached* request = Request();
    RunUntilDone(*request);
    EXPECT_NE(nullptr, request->GetError());
    EXPECT_EQ(nullptr, GetAssetBundle(*request));
    request->Release();
}
