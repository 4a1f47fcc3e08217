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
#include "Runtime/Services/AssetBundles/AssetBundle.h"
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
