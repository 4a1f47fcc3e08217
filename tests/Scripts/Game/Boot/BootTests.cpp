// The boot sequence over fixture content the data builder makes: shipped
// bundles in the streaming-assets folder and a loopback content server,
// frames of a stepped clock. The start trigger, the offline boot up to the
// hand-over, the online boot and an offline start from its download cache,
// the loading bar's cycle, and a boot stopped for a missing data table that
// completes once the table is served and the connection is verified.
#include "Scripts/Game/Boot/BootLoader.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Boot/ConnectionVerifier.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/ContentUrlSetup.h"
#include "Scripts/Game/Boot/RemoteConfig.h"
#include "Scripts/Game/Boot/SongTable.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/Game/Screens/LoadingScreen.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/Social/SocialServices.h"
#include "Scripts/Game/Utility/MaterialPropertyAnimator.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine.UI/Layout/CanvasScaler.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/TextAsset.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Boot/ContentTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::BootLoader;
using Kelvandor::BundleManager;
using Kelvandor::ConnectionStatus;
using Kelvandor::ConnectionVerifier;
using Kelvandor::RaceContext;
using OrvixEngine::GameObject;
using System::String;

constexpr const char* kStartLog = "Boot: starting, online ";
constexpr const char* kDelayedLog = "Boot: no answer from the connection check, starting";
constexpr const char* kReadLog = "Boot: read data table ";
constexpr const char* kMissingLog = "Boot: missing content";
// GameFlow::StartGame in a scene without game states: the hand-over's mark.
constexpr const char* kHandOverLog = "No game state of id ";

std::string s_StreamingAssets;

String* StreamingAssetsPath()
{
    return ScriptStringNew(s_StreamingAssets.c_str());
}

std::string BundleFile(const char* name)
{
    return std::string(ORVIX_BOOT_BUNDLE_DIR) + "/" + name + "/bundle.orvixraw";
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

String* S(const char* text)
{
    return ScriptStringNew(text);
}

// The fixture bundles under the names their catalog gives.
struct FixtureBundle
{
    const char* fixture;
    const char* name;
};
constexpr FixtureBundle kContentBundles[] = {
    {"data", "boot-data"},
    {"items", "boot-items"},
    {"song1", "boot-song1"},
    {"segments1", "boot-segments1"},
};

class BootTest : public ContentTest
{
protected:
    void SetUp() override
    {
        ContentTest::SetUp();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        ResetBundleManager();
        // Listeners of earlier tests' objects would answer this test's events.
        Kelvandor::EventMessengerTable::listeners->Clear();
        RaceContext::bootDone = false;
        RaceContext::songId = 1;
        RaceContext::mode = 0;
        BootLoader::instance = nullptr;
        Kelvandor::LoadingScreen::instance = nullptr;
        Kelvandor::SocialServices::instance = nullptr;
        s_StreamingAssets = m_Root + "/streaming";
        RegisterInternalCall("OrvixEngine.Application::get_streamingAssetsPath()",
                             reinterpret_cast<const void*>(&StreamingAssetsPath));
        const std::string shipped = s_StreamingAssets + "/Bundles/ios";
        std::filesystem::create_directories(shipped);
        for (const FixtureBundle& bundle : kContentBundles)
            std::filesystem::copy_file(BundleFile(bundle.fixture), shipped + "/" + bundle.name);
        std::filesystem::copy_file(BundleFile("builtin"), shipped + "/boot-builtin");
        std::filesystem::copy_file(BundleFile("builtin-served-data"),
                                   shipped + "/boot-builtin-served-data");
        Kelvandor::ContentUrls::bundleBaseUrl = S(m_Server.Url("/content/").c_str());

        m_Verifier = Keep(Make("Verifier"))->AddComponent<ConnectionVerifier>();
        ASSERT_NE(nullptr, m_Verifier);
        m_Verifier->set_enabled(false);
        m_Verifier->status = ConnectionStatus::NoNetwork;
        Kelvandor::RemoteConfig::verifier = m_Verifier;
        Keep(Make("Bundles"))->AddComponent<BundleManager>();
        m_Race = AddRaceObjects();
        ASSERT_NE(nullptr, m_Race);
        RaceContext::raceController = m_Race;
        m_Race->useDownloadedContent = false;
        GameObject* stores = Keep(Make("Stores"));
        stores->AddComponent<Kelvandor::SaveStore>();
        m_Player = stores->AddComponent<Kelvandor::PlayerStore>();
        stores->AddComponent<Kelvandor::RacerLevelStore>();
        stores->AddComponent<Kelvandor::ProgressManager>();
        m_Granter = Keep(Make("Granter"))->AddComponent<Kelvandor::RewardGranter>();
        ASSERT_NE(nullptr, m_Granter);
        Keep(Make("GameFlow"))->AddComponent<Kelvandor::GameFlow>();

        // The bar on a scaled canvas 640 units wide.
        GameObject* canvas = Keep(Make("Canvas"));
        canvas->AddComponent<OrvixEngine::RectTransform>();
        auto* scaler = canvas->AddComponent<OrvixEngine::UI::CanvasScaler>();
        ASSERT_NE(nullptr, scaler);
        scaler->set_referenceResolution(OrvixEngine::Vector2{640.0f, 960.0f});
        m_Bar = Make("LoadingBar", canvas->get_transform());
        m_Bar->AddComponent<OrvixEngine::RectTransform>();
        m_BarImage = m_Bar->AddComponent<OrvixEngine::UI::Image>();
        ASSERT_NE(nullptr, m_BarImage);
        m_Bar->SetActive(false);

        // A cached download started before the cache has read its index is
        // not stored.
        RunUntil(
            []
            {
                DownloadCache* cache = GetCachingManager().GetCache();
                return cache != nullptr && cache->IsIndexReady();
            });
    }
    void TearDown() override
    {
        ResetBundleManager();
        if (BootLoader::catalogBundle != nullptr)
            BootLoader::catalogBundle->Unload(true);
        BootLoader::catalogBundle = nullptr;
        BootLoader::instance = nullptr;
        RaceContext::raceController = nullptr;
        Kelvandor::PrefabPool::instance = nullptr;
        Kelvandor::RemoteConfig::verifier = nullptr;
        Kelvandor::EventMessengerTable::listeners->Clear();
        ContentTest::TearDown();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }

    // The race behaviours the song content is handed to.
    Kelvandor::RaceController* AddRaceObjects()
    {
        GameObject* race = Keep(Make("Race"));
        auto* controller = race->AddComponent<Kelvandor::RaceController>();
        m_SongPlayer = race->AddComponent<Kelvandor::SongPlayer>();
        m_Audio = race->AddComponent<Kelvandor::GameAudio>();
        m_Streamer = race->AddComponent<Kelvandor::TrackStreamer>();
        return controller;
    }

    // The scene again, as a new start finds it: the bundles closed, the
    // loaded objects gone; the preferences and the download cache kept.
    void RestartScene()
    {
        UnloadScene();
        ResetBundleManager();
        Kelvandor::EventMessengerTable::listeners->Clear();
        RaceContext::bootDone = false;
        Keep(Make("Bundles"))->AddComponent<BundleManager>();
        const ConnectionStatus status = m_Verifier->status;
        m_Verifier = Keep(Make("Verifier"))->AddComponent<ConnectionVerifier>();
        m_Verifier->set_enabled(false);
        m_Verifier->status = status;
        Kelvandor::RemoteConfig::verifier = m_Verifier;
        const bool downloaded = m_Race->useDownloadedContent;
        m_Race = AddRaceObjects();
        m_Race->useDownloadedContent = downloaded;
        RaceContext::raceController = m_Race;
        Keep(Make("Stores"))->AddComponent<Kelvandor::SaveStore>();
        Keep(Make("GameFlow"))->AddComponent<Kelvandor::GameFlow>();
        GameObject* canvas = Keep(Make("Canvas"));
        m_Bar = Make("LoadingBar", canvas->get_transform());
        m_Bar->AddComponent<OrvixEngine::RectTransform>();
        m_BarImage = m_Bar->AddComponent<OrvixEngine::UI::Image>();
    }

    // The loader of the game scene, woken with its scene settings: the
    // built-in catalog of that shipped bundle and the loading bar.
    BootLoader* AddLoader(const char* builtInBundle = "boot-builtin")
    {
        BundleManager::baseDownloadUrl =
            S(("file://" + s_StreamingAssets + "/Bundles/ios/").c_str());
        Kelvandor::BundleLoadOperation* load = BundleManager::LoadAssetAsync(
            S(builtInBundle), S("Catalog"), ScriptTypeObjectOf<OrvixEngine::TextAsset>(), true);
        RunUntil([load] { return load->IsDone(); });
        GameObject* holder = Keep(Make("Boot"));
        holder->SetActive(false);
        auto* loader = holder->AddComponent<BootLoader>();
        EXPECT_NE(nullptr, loader);
        loader->builtInCatalog =
            BundleManager::GetAsset<OrvixEngine::TextAsset>(S(builtInBundle), S("Catalog"));
        EXPECT_NE(nullptr, loader->builtInCatalog);
        loader->loadingBar = m_Bar;
        holder->SetActive(true);
        return loader;
    }

    // The verifier's status, then its broadcast as the remote configuration
    // passes it on.
    void Status(ConnectionStatus status)
    {
        if (status != ConnectionStatus::Checking)
            m_Verifier->status = status;
        Kelvandor::EventMessenger<ConnectionStatus>::Broadcast(
            Kelvandor::EventNames::ConnectionStatusChanged(), status,
            Kelvandor::BroadcastMode::ListenerOptional);
    }

    void Serve(const char* fixture, const char* name)
    {
        const std::string text = FileText(BundleFile(fixture));
        ASSERT_FALSE(text.empty()) << fixture;
        m_Server.AddBody(std::string("/content/") + name, text);
    }

    static bool HandedOver(const ReportCapture& reports)
    {
        return reports.CountContaining(kHandOverLog) > 0;
    }
    // Runs frames until the hand-over; the log goes to the failure.
    // Frames of 0.1 s until the condition holds; downloads take real time,
    // so the limit is 20 s of it.
    static void RunFramesUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            Advance(0.1);
        EXPECT_TRUE(condition()) << "the condition never held";
    }
    static void RunToHandOver(const ReportCapture& reports)
    {
        RunFramesUntil([&reports] { return HandedOver(reports); });
        if (!HandedOver(reports))
        {
            std::string all;
            for (const std::string& message : reports.Messages())
                all += message + "\n";
            for (auto pair : *BundleManager::downloads.Get())
                all += "downloading " + ScriptStringToUTF8(pair.Key) + "\n";
            for (auto pair : *BundleManager::downloadErrors.Get())
                all += "failed " + ScriptStringToUTF8(pair.Key) + ": " +
                       ScriptStringToUTF8(pair.Value) + "\n";
            for (auto pair : *BundleManager::loadedBundles.Get())
                all += "loaded " + ScriptStringToUTF8(pair.Key) + "\n";
            ADD_FAILURE() << all;
        }
    }

    // The data tables' names in the order the boot read them.
    static std::vector<std::string> ReadOrder(const ReportCapture& reports)
    {
        std::vector<std::string> names;
        for (const std::string& message : reports.Messages())
        {
            const auto at = message.find(kReadLog);
            if (at != std::string::npos)
                names.push_back(message.substr(at + std::string(kReadLog).size()));
        }
        return names;
    }

    // Where a message containing the text first came; -1 when none did.
    static long IndexOf(const ReportCapture& reports, const std::string& part)
    {
        const auto& messages = reports.Messages();
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (messages[i].find(part) != std::string::npos)
                return static_cast<long>(i);
        return -1;
    }

    // The bar's upper-right offset.
    OrvixEngine::Vector2 BarOffsetMax() const
    {
        auto* rect = m_Bar->GetComponent<OrvixEngine::RectTransform>();
        const OrvixEngine::Vector2 position = rect->get_anchoredPosition();
        const OrvixEngine::Vector2 size = rect->get_sizeDelta();
        const OrvixEngine::Vector2 pivot = rect->get_pivot();
        return OrvixEngine::Vector2{position.x + size.x * (1.0f - pivot.x),
                                    position.y + size.y * (1.0f - pivot.y)};
    }
    float BarRight() const { return BarOffsetMax().x; }

    RecordingGfxDevice m_Device;
    ConnectionVerifier* m_Verifier = nullptr;
    Kelvandor::RaceController* m_Race = nullptr;
    Kelvandor::PlayerStore* m_Player = nullptr;
    Kelvandor::RewardGranter* m_Granter = nullptr;
    Kelvandor::SongPlayer* m_SongPlayer = nullptr;
    Kelvandor::GameAudio* m_Audio = nullptr;
    Kelvandor::TrackStreamer* m_Streamer = nullptr;
    GameObject* m_Bar = nullptr;
    OrvixEngine::UI::Image* m_BarImage = nullptr;
};

// A listener that notes whether the boot was marked done when BootFinished
// came.
struct BootFinishedProbe : System::Object
{
    bool heard;
    bool doneWhenHeard;

    void Ctor() {}
    void OnBootFinished()
    {
        heard = true;
        doneWhenHeard = RaceContext::bootDone;
    }
};
ORVIX_SCRIPT_CLASS(BootFinishedProbe, "KelvandorTests.dll", "KelvandorBootTests")
{
    ORVIX_FIELDS(heard, doneWhenHeard);
    ORVIX_METHODS(OnBootFinished);
    ORVIX_CONSTRUCTOR();
}

TEST_F(BootTest, TheBootStartsAtTheFirstDefiniteStatusOrFourSecondsAfterAChecking)
{
    // Checking, then Online within 4 s: the boot starts at the Online and the
    // timer never fires.
    {
        ReportCapture reports;
        AddLoader();
        Status(ConnectionStatus::Checking);
        Advance(1.0);
        EXPECT_EQ(0, reports.CountContaining(kStartLog));
        Status(ConnectionStatus::Online);
        EXPECT_EQ(1, reports.CountContaining(std::string(kStartLog) + "True"));
        Advance(5.0);
        EXPECT_EQ(0, reports.CountContaining(kDelayedLog));
        EXPECT_EQ(1, reports.CountContaining(kStartLog));
    }
}

TEST_F(BootTest, NoNetworkFirstStartsAtOnceAndALaterStatusDoesNothing)
{
    ReportCapture reports;
    BootLoader* loader = AddLoader();
    Status(ConnectionStatus::NoNetwork);
    EXPECT_EQ(1, reports.CountContaining(std::string(kStartLog) + "False"));
    EXPECT_TRUE(loader->bootStarted);
    Status(ConnectionStatus::Online);
    Status(ConnectionStatus::Checking);
    Advance(5.0);
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
    EXPECT_EQ(0, reports.CountContaining(kDelayedLog));
}

TEST_F(BootTest, TwoCheckingsStartTwoTimersAndTheFirstToFireBoots)
{
    ReportCapture reports;
    AddLoader();
    Status(ConnectionStatus::Checking);
    Advance(1.0);
    Status(ConnectionStatus::Checking);
    Advance(2.8);
    EXPECT_EQ(0, reports.CountContaining(kStartLog));
    Advance(0.4);
    EXPECT_EQ(1, reports.CountContaining(kDelayedLog));
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
    Advance(2.0);
    EXPECT_EQ(1, reports.CountContaining(kDelayedLog));
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
}

TEST_F(BootTest, AnOfflineBootLoadsTheContentInOrderAndHandsOver)
{
    ReportCapture reports;
    auto* probe = ScriptNew<BootFinishedProbe>();
    Kelvandor::EventMessenger<>::AddListener(
        Kelvandor::EventNames::BootFinished(),
        ScriptDelegateNew<Kelvandor::EventCallback<>, &BootFinishedProbe::OnBootFinished>(probe));
    // The social services, started by the boot's last step.
    auto* social = Keep(Make("Social"))->AddComponent<Kelvandor::SocialServices>();
    ASSERT_NE(nullptr, social);
    social->shareImage = ScriptNew<OrvixEngine::Texture2D>(4, 4);
    const std::string shareImage = m_Root + "/Documents/" + Kelvandor::ScreenTexts::ShareImageFileName;
    BootLoader* loader = AddLoader();
    Status(ConnectionStatus::NoNetwork);
    RunFramesUntil([&reports] { return reports.CountContaining("Boot: content loaded at ") > 0; });
    EXPECT_FALSE(std::filesystem::exists(shareImage)) << "not before the content is in";
    RunToHandOver(reports);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(0, reports.CountContaining(kMissingLog));
    // Started in the hand-over's step, beside the reward granter: the share
    // image is written at the end of that frame.
    EXPECT_TRUE(std::filesystem::exists(shareImage));
    EXPECT_NE(nullptr, m_Granter->giftEntry);

    EXPECT_EQ(
        (std::vector<std::string>{"songs", "levels", "effects", "rewards", "tuning", "catalogue"}),
        ReadOrder(reports));
    ASSERT_NE(nullptr, loader->dataTable0);
    EXPECT_EQ(1, loader->dataTable0->songs->get_Count());
    ASSERT_NE(nullptr, loader->dataTable3);
    EXPECT_EQ("boot-fixture", ScriptStringToUTF8(loader->dataTable3->version));
    EXPECT_NE(nullptr, loader->dataTable1);
    EXPECT_NE(nullptr, loader->dataTable2);
    EXPECT_NE(nullptr, loader->dataTable4);
    EXPECT_NE(nullptr, loader->dataTable5);

    // Done before BootFinished; the stores answered it and saved.
    EXPECT_TRUE(probe->heard);
    EXPECT_TRUE(probe->doneWhenHeard);
    EXPECT_TRUE(RaceContext::bootDone.Get());
    EXPECT_EQ(1u,
              m_Prefs.strings.count(ScriptStringToUTF8(Kelvandor::PlayerStore::PlayerStoreKey())));

    // The content steps' assets.
    EXPECT_NE(nullptr,
              BundleManager::GetAsset<OrvixEngine::Texture2D>(S("boot-items"), S("boot_surface")));
    EXPECT_NE(nullptr, BundleManager::GetAsset<GameObject>(S("boot-items"), S("Comet")));
    EXPECT_NE(nullptr,
              BundleManager::GetAsset<OrvixEngine::Texture2D>(S("boot-items"), S("Pictureet")));
    EXPECT_NE(nullptr,
              BundleManager::GetAsset<OrvixEngine::Texture2D>(S("boot-song1"), S("Cover1")));
    EXPECT_NE(nullptr, BundleManager::GetAsset<GameObject>(S("boot-items"), S("HitEffect_tap_racer_1")));
    EXPECT_NE(nullptr, BundleManager::GetAsset<GameObject>(S("boot-items"), S("HitEffect_hold_racer_1")));
    // The song group's bundles were started too.
    RunFramesUntil([] { return BundleManager::loadedBundles->ContainsKey(S("boot-segments1")); });

    // Song 1's content handed over: its beat map (level 1 of a first run)
    // to the song player, its clip to the game audio.
    System::String* beatMap = nullptr;
    ASSERT_NE(nullptr, m_SongPlayer->beatMapTexts);
    EXPECT_TRUE(m_SongPlayer->beatMapTexts->TryGetValue(1, beatMap));
    EXPECT_EQ("0:1.00 1\n0:2.00 2\n", beatMap != nullptr ? ScriptStringToUTF8(beatMap) : "");
    ASSERT_NE(nullptr, m_Audio->songClips);
    EXPECT_TRUE(m_Audio->songClips->ContainsKey(1));
    ASSERT_NE(nullptr, m_Streamer->songSegmentSpecs);
    EXPECT_TRUE(m_Streamer->songSegmentSpecs->ContainsKey(1));
    // The race tuning applied.
    EXPECT_EQ(loader->dataTable2->meter->meterPerHit, RaceContext::meterPerHit.Get());

    // The bar shows the boot's colour, then the hand-over (the first run:
    // the tutorial state).
    EXPECT_TRUE(m_Bar->get_activeSelf());
    EXPECT_FLOAT_EQ(0.6f, m_BarImage->get_color().a);
    EXPECT_LT(IndexOf(reports, "Boot: read data table catalogue"),
              IndexOf(reports, "Boot: BootFinished"));
    EXPECT_EQ(1, reports.CountContaining(
                     std::string(kHandOverLog) +
                     std::to_string(static_cast<int>(Kelvandor::GameStateId::Tutorial))));
    EXPECT_LT(IndexOf(reports, "Boot: content loaded at "), IndexOf(reports, kHandOverLog));
}

// The scene's pool notes each prefab it asks for, so the log shows when the
// boot's pool calls ran.
struct RecordingPool : Kelvandor::PrefabPool
{
    GameObject* FindContentPrefab_Impl(String* bundle, String* asset)
    {
        OrvixEngine::Debug::Log(String::Concat("Pool asked for ", asset));
        return PrefabPool::FindContentPrefab_Impl(bundle, asset);
    }
};
ORVIX_SCRIPT_CLASS(RecordingPool, "KelvandorTests.dll", "KelvandorBootTests")
{
    builder.Parent<Kelvandor::PrefabPool>();
    ORVIX_OVERRIDES(FindContentPrefab);
}

// With a pool in the scene: the theme effects are pooled once the content
// steps have loaded them, song 1's segments once its content is loaded, both
// before the boot's content time.
TEST_F(BootTest, TheBootBuildsTheContentPoolsThenPreparesTheCurrentSongsLevelPools)
{
    auto* pool = Keep(Make("Pool"))->AddComponent<RecordingPool>();
    ASSERT_NE(nullptr, pool);
    ASSERT_EQ(pool, Kelvandor::PrefabPool::instance);
    ReportCapture reports;
    AddLoader();
    Status(ConnectionStatus::NoNetwork);
    RunToHandOver(reports);
    ASSERT_FALSE(HasFatalFailure());

    const long tap = IndexOf(reports, "Pool asked for HitEffect_tap_racer_1");
    const long hold = IndexOf(reports, "Pool asked for HitEffect_hold_racer_1");
    const long segment = IndexOf(reports, "Pool asked for Track1-Slab");
    EXPECT_LT(IndexOf(reports, std::string(kReadLog) + "catalogue"), tap);
    EXPECT_LT(tap, hold);
    EXPECT_LT(hold, segment);
    EXPECT_LT(segment, IndexOf(reports, "Boot: content loaded at "));
    EXPECT_EQ(1, reports.CountContaining("Pool asked for HitEffect_tap_racer_1"));
    EXPECT_EQ(0, reports.CountContaining("no theme effect prefab"));

    std::vector<std::pair<std::string, int>> items;
    for (std::int32_t i = 0; pool->itemEntries != nullptr && i < pool->itemEntries->Length(); ++i)
        items.emplace_back(ScriptStringToUTF8(pool->itemEntries->At(i)->key),
                           pool->itemFree->At(i)->get_Count());
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"HitEffect_tap_racer_1", 12},
                                                        {"HitEffect_hold_racer_1", 4}}),
              items);
    ASSERT_NE(nullptr, pool->segmentEntries);
    ASSERT_EQ(1, pool->segmentEntries->Length());
    EXPECT_EQ("Track1-Slab", ScriptStringToUTF8(pool->segmentEntries->At(0)->key));
    EXPECT_EQ(2, pool->segmentFree->At(0)->get_Count());
}

// The menu, not the tutorial: with the race controller's skipFirstRun on, or
// with the player record's first run done.
TEST_F(BootTest, ASkippedFirstRunStartsTheGameInTheMenu)
{
    ReportCapture reports;
    m_Race->skipFirstRun = true;
    AddLoader();
    Status(ConnectionStatus::NoNetwork);
    RunToHandOver(reports);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(
        1, reports.CountContaining(std::string(kHandOverLog) +
                                   std::to_string(static_cast<int>(Kelvandor::GameStateId::Menu))));
}

TEST_F(BootTest, ADoneFirstRunStartsTheGameInTheMenu)
{
    ReportCapture reports;
    m_Player->data->flagB = true;
    AddLoader();
    Status(ConnectionStatus::NoNetwork);
    RunToHandOver(reports);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(
        1, reports.CountContaining(std::string(kHandOverLog) +
                                   std::to_string(static_cast<int>(Kelvandor::GameStateId::Menu))));
}

// After the hand-over the game flow loads songs through the same routine:
// a song it cannot find is said, and the finished boot stays finished.
TEST_F(BootTest, MissingSongContentAfterTheHandOverIsOnlyReported)
{
    ReportCapture reports;
    BootLoader* loader = AddLoader();
    Status(ConnectionStatus::NoNetwork);
    RunToHandOver(reports);
    ASSERT_FALSE(HasFatalFailure());
    const OrvixEngine::Color bar = m_BarImage->get_color();

    loader->StartCoroutine(loader->LoadSongContent(9));
    RunFramesUntil([&reports] { return reports.CountContaining(kMissingLog) > 0; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(0, reports.CountContaining("the boot waits"));
    EXPECT_TRUE(loader->bootStarted);
    EXPECT_FALSE(loader->bootFailed);
    EXPECT_EQ(bar.g, m_BarImage->get_color().g);
    Status(ConnectionStatus::Online);
    Advance(5.0);
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
    EXPECT_EQ(1, reports.CountContaining(kHandOverLog));
}

TEST_F(BootTest, AnOnlineBootDownloadsTheContentAndAnOfflineStartLoadsItFromTheCache)
{
    m_Race->useDownloadedContent = true;
    Serve("manifest", "ios");
    Serve("catalog", "catalog");
    for (const FixtureBundle& bundle : kContentBundles)
        Serve(bundle.fixture, bundle.name);
    {
        ReportCapture reports;
        AddLoader();
        Status(ConnectionStatus::Online);
        RunToHandOver(reports);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(0, reports.CountContaining(kMissingLog));
        // The song group's bundles are started, not waited for.
        RunFramesUntil([]
                       { return BundleManager::loadedBundles->ContainsKey(S("boot-segments1")); });
    }
    EXPECT_EQ(1u, Fetches("/content/ios"));
    EXPECT_EQ(1u, Fetches("/content/catalog"));
    for (const FixtureBundle& bundle : kContentBundles)
    {
        EXPECT_EQ(1u, Fetches(std::string("/content/") + bundle.name)) << bundle.name;
        EXPECT_EQ(1u, m_Prefs.strings.count(std::string("KelvandorBundleHash.") + bundle.name))
            << bundle.name;
    }
    EXPECT_FALSE(
        m_Prefs.strings[ScriptStringToUTF8(Kelvandor::ContentKeys::CatalogCacheKey)].empty());

    // A second start, offline: the stored catalog text and the cached
    // bundles; the server is not asked again.
    const std::size_t asked = m_Server.Requests().size();
    RestartScene();
    {
        ReportCapture reports;
        AddLoader();
        Status(ConnectionStatus::NoNetwork);
        RunToHandOver(reports);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(0, reports.CountContaining(kMissingLog));
    }
    EXPECT_EQ(asked, m_Server.Requests().size());

    // A third start, online again: the catalog bundle, still open from the
    // first start's fetch, is closed before the cache opens it again.
    RestartScene();
    {
        ReportCapture reports;
        AddLoader();
        Status(ConnectionStatus::Online);
        RunToHandOver(reports);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(0, reports.CountContaining(kMissingLog));
        EXPECT_EQ(0, reports.CountContaining("Content catalog:"));
    }
}

TEST_F(BootTest, TheBarCycleLastsTheStepsFramesOver45AndAnEmptyStepEmptiesItAtOnce)
{
    BootLoader* loader = AddLoader();
    m_Bar->SetActive(true);
    // A step of 90 frames: the bar fills over 2 s, stays full 2 s, empties.
    loader->stepStartFrame = static_cast<float>(OrvixEngine::Time::get_frameCount() - 90);
    loader->StartProgressAnimation();
    Advance(1.0);
    EXPECT_NEAR(-320.0f, BarRight(), 70.0f);
    // Full but for the last frame's step: the fill stops at the last frame
    // inside the cycle.
    Advance(1.5);
    EXPECT_NEAR(0.0f, BarRight(), 33.0f);
    EXPECT_FLOAT_EQ(2.0f, BarOffsetMax().y);
    const float full = BarRight();
    Advance(1.2);
    EXPECT_EQ(full, BarRight()) << "held for the cycle's length";
    Advance(0.9);
    EXPECT_FLOAT_EQ(-640.0f, BarRight());

    // A step that ended in its own frame.
    loader->stepStartFrame = static_cast<float>(OrvixEngine::Time::get_frameCount());
    m_Bar->GetComponent<OrvixEngine::RectTransform>()->set_offsetMax(
        OrvixEngine::Vector2{0.0f, 2.0f});
    loader->StartProgressAnimation();
    EXPECT_FLOAT_EQ(-640.0f, BarRight());
}

TEST_F(BootTest, AMissingDataTableStopsTheBootUntilItIsServedAndTheConnectionVerified)
{
    m_Server.AddBody("/content/boot-data", "not here", static_cast<std::size_t>(-1), 404);
    ReportCapture reports;
    BootLoader* loader = AddLoader("boot-builtin-served-data");
    Status(ConnectionStatus::NoNetwork);
    RunFramesUntil([&reports] { return reports.CountContaining(kMissingLog) > 0; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(1, reports.CountContaining(std::string(kMissingLog) +
                                         ", the boot waits for the next "
                                         "online status: boot-data / songs"));
    EXPECT_FALSE(loader->bootStarted);
    const OrvixEngine::Color red = m_BarImage->get_color();
    EXPECT_EQ(1.0f, red.r);
    EXPECT_EQ(0.0f, red.g);
    Advance(5.0);
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
    EXPECT_FALSE(HandedOver(reports));
    EXPECT_FALSE(RaceContext::bootDone.Get());

    // Served now; a status that is not Online does not start it (a Checking
    // starts no timer), Online does.
    Serve("data", "boot-data");
    Serve("manifest", "ios");
    Status(ConnectionStatus::NoNetwork);
    Status(ConnectionStatus::Checking);
    Advance(5.0);
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
    Status(ConnectionStatus::Online);
    RunToHandOver(reports);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(2, reports.CountContaining(kStartLog));
    EXPECT_EQ(1, reports.CountContaining(kMissingLog));
    EXPECT_TRUE(RaceContext::bootDone.Get());
    EXPECT_EQ(0.6f, m_BarImage->get_color().a);
}

// A missing catalog stops the boot at once; a timer of an earlier Checking
// that fires after the stop does not start it again.
TEST_F(BootTest, AMissingCatalogStopsTheBootAndAPendingTimerDoesNotStartItAgain)
{
    ReportCapture reports;
    BootLoader* loader = AddLoader();
    loader->builtInCatalog = nullptr;
    Status(ConnectionStatus::Checking);
    Advance(1.0);
    Status(ConnectionStatus::Checking);
    Advance(3.5);
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
    EXPECT_EQ(1, reports.CountContaining(std::string(kMissingLog) + ", the boot waits for the next "
                                                                    "online status: catalog"));
    EXPECT_FALSE(loader->bootStarted);
    EXPECT_EQ(nullptr, loader->catalog);
    Advance(2.0);
    EXPECT_EQ(1, reports.CountContaining(kDelayedLog)) << "the second timer fired after the stop";
    EXPECT_EQ(1, reports.CountContaining(kStartLog));
    EXPECT_FALSE(HandedOver(reports));
}

// A data table that is not JSON, or JSON of another shape, stops the boot
// as a missing one does, naming it.
class BadTableTest : public BootTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(BadTableTest, IsReportedAsMissingContentAndNothingIsHandedOver)
{
    Serve(GetParam(), "boot-data");
    ReportCapture reports;
    BootLoader* loader = AddLoader("boot-builtin-served-data");
    Status(ConnectionStatus::NoNetwork);
    RunFramesUntil([&reports] { return reports.CountContaining(kMissingLog) > 0; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(1, reports.CountContaining("boot-data / songs: "));
    EXPECT_EQ(nullptr, loader->dataTable0);
    Advance(3.0);
    EXPECT_FALSE(HandedOver(reports));
    EXPECT_FALSE(RaceContext::bootDone.Get());
}

INSTANTIATE_TEST_SUITE_P(Tables, BadTableTest,
                         testing::Values("not-json-data", "wrong-shape-data"));
} // namespace
