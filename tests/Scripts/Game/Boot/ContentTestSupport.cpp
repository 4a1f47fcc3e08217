/*
 * Fixture code that runs the game's scripts against a loopback server and a throwaway folder on
 * disk. SetUp builds the file, read and persistent managers over that folder and points the
 * engine's platform, reachability and preference hooks at test doubles; TearDown drains the
 * transport and undoes this. Between the two, the frame helpers alternate one transport pass with
 * one script frame, so a finished transfer is seen by the scripts in the same round. The platform
 * and reachability values are file statics, because the hooks are plain functions with no fixture
 * to ask.
 */
#include "tests/Scripts/Game/Boot/ContentTestSupport.h"

#include "Classes/Orvix/iPhoneWWW.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/UIKit/PropertyList.h"
#include "Platform/UIKit/ReachabilitySource.h"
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
#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace KelvandorTests
{
namespace
{
int s_Platform = 8;
int s_Reachability = 2;

std::int32_t Platform()
{
    return s_Platform;
}
int Reachability()
{
    return s_Reachability;
}

// The shell's part of a frame: transfers, streamed bundles, loads.
void RunTransport()
{
    ExecuteMessageLoopJobs();
    RunURLLoadingPass(1);
    CallPlayerLoopHook(GetPlayerLoopHooks().integrateWebStreams);
    PreloadManagerUpdate();
}
} // namespace

void ContentTest::SetUp()
{
    GameScriptTest::SetUp();
    ASSERT_TRUE(m_Server.IsListening());
    // The download cache and bundle files live in a fresh folder.
    char pattern[] = "/tmp/orvix-content-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // is copied into m_Root only afterwards.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_Root = pattern;
    SetPlatformFolderRoot(m_Root.c_str());
    CreateFileSystem();
    AsyncReadManagerCreate();
    ASSERT_NE(nullptr, CreatePersistentManager());
    // The statics outlive a test, so a value set by the previous one is put back here.
    s_Platform = 8;
    s_Reachability = 2;
    RegisterInternalCall("OrvixEngine.Application::get_platform()",
                         reinterpret_cast<const void*>(&Platform));
    SetInternetReachabilitySource(&Reachability);
    SetPreferenceStore(&m_Prefs);
    SetInfoPropertyList(PlistValue::Dictionary());
    InstallIPhoneWWWFactory();
}

void ContentTest::TearDown()
{
    UnloadScene();
    SetWWWFactory(nullptr);
    // Passes repeat until one returns zero or less, with the queued jobs run in between.
    while (RunURLLoadingPass(10) > 0)
        ExecuteMessageLoopJobs();
    GetPreloadManager().WaitForAllOperations();
    PreloadManagerUpdate();
    // The store is a member of this fixture and dies with it, so the engine must let go of the
    // pointer first.
    SetPreferenceStore(nullptr);
    SetInternetReachabilitySource(nullptr);
    SetInfoPropertyList(PlistValue::Dictionary());
    GameScriptTest::TearDown();
    // The managers go in the reverse of their creation order, and the folder is deleted last.
    DestroyPersistentManager();
    AsyncReadManagerDestroy();
    DestroyCachingManager();
    DestroyFileSystem();
    SetPlatformFolderRoot(nullptr);
    std::filesystem::remove_all(m_Root);
}

void ContentTest::SetPlatform(int platform)
{
    s_Platform = platform;
}

void ContentTest::SetReachability(int reachability)
{
    s_Reachability = reachability;
}

void ContentTest::RunUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition())
    {
        // A fatal assertion only leaves this helper; the calling test carries on unless it checks
        // for the failure itself.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the condition never held";
        RunTransport();
        RunTestFrame(0.0);
    }
}

void ContentTest::Advance(double seconds)
{
    // Rounds to the nearest whole frame: 0.25 gives 3 frames, 0.04 gives none.
    const int frames = static_cast<int>(seconds * 10.0 + 0.5);
    for (int i = 0; i < frames; ++i)
    {
        RunTransport();
        RunTestFrame(0.1);
    }
}

void ContentTest::AdvanceUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int frame = 0; !condition(); ++frame)
    {
        // 1200 frames of 0.1 s make the 120 s; the condition is still tested once after the last
        // of them.
        ASSERT_LT(frame, 1200) << "the condition never held in engine time";
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the condition never held";
        RunTransport();
        RunTestFrame(0.1);
    }
}

void ContentTest::ResetBundleManager()
{
    using Kelvandor::BundleManager;
    ReportCapture quiet;
    // Unloading comes before the clear, since the bundles are reached through this table.
    for (auto pair : *BundleManager::loadedBundles.Get())
        pair.Value->assetBundle->Unload(true);
    BundleManager::loadedBundles->Clear();
    BundleManager::UnloadAll();
    for (auto pair : *BundleManager::downloads.Get())
        pair.Value->Dispose();
    BundleManager::downloads->Clear();
    BundleManager::downloadErrors->Clear();
    BundleManager::pendingOperations->Clear();
    BundleManager::finishedOperations->Clear();
    BundleManager::reportedHashes->Clear();
    BundleManager::manifest = nullptr;
    BundleManager::reportedNoBehaviour = false;
}

std::size_t ContentTest::Fetches(const std::string& path) const
{
    std::size_t count = 0;
    // Without a '?', find returns npos and the whole target is compared. "/a/b?v=3" counts for
    // "/a/b", "/a/bc" does not.
    for (const LoopbackRequest& request : m_Server.Requests())
        count += request.target.substr(0, request.target.find('?')) == path ? 1 : 0;
    return count;
}
} // namespace KelvandorTests
