// The boot loader's song content on bundles the data builder makes from the
// descriptions under Fixtures/SongContent (a built-in catalog, a data bundle
// with the songs table and beat maps, songs 1-3's music, segment and
// all-assets bundles), shipped in a folder: one all-assets load per song
// digit, one prefab load per distinct name, the release of every song but
// song 1 and the reload after the unused-asset sweep, the built-in look-up,
// refused segment names and missing song assets reported by name.
#include "Scripts/Game/Boot/SongContent.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Boot/ConnectionVerifier.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/RemoteConfig.h"
#include "Scripts/Game/Boot/SongTable.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/TextAsset.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Boot/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A namespace of its own: the test program compiles its files in batches.
namespace SongContentTesting
{
namespace
{
using namespace KelvandorTests;
using Kelvandor::BootLoader;
using Kelvandor::BundleLoadOperation;
using Kelvandor::BundleManager;
using Kelvandor::CatalogRef;
using Kelvandor::RaceContext;
using OrvixEngine::GameObject;
using System::String;

// Each name serves twice, as the build folder the bundle is read from and as the file name it
// ships under. Song 4 has no bundle of its own here, which the missing-asset test relies on.
const char* const kBundles[] = {"sc-catalog",      "sc-data",        "sc-music1",
                                "sc-music2",       "sc-music3",      "sc-segments1",
                                "sc-segmentsall1", "sc-segments2",   "sc-segmentsall2",
                                "sc-segments3",    "sc-segmentsall3"};

String* S(const char* text)
{
    return ScriptStringNew(text);
}

// Null becomes a visible word, so the helpers below can compare and print names without a null
// check.
std::string Utf8(String* text)
{
    return text != nullptr ? ScriptStringToUTF8(text) : std::string("(null)");
}

// Song content hands its results to three race behaviours: beat maps to the song player, clips to
// the audio and segment specs to the streamer. The helpers read them back from there, so the tests
// check what the loader delivered and not only its own state.
class SongContentTest : public ContentTest
{
protected:
    // The order matters: the bundles are on disk before the bundle manager is made, and the race
    // behaviours and save records exist before the loader runs. A fatal assertion here skips the
    // test body, but TearDown still runs.
    void SetUp() override
    {
        ContentTest::SetUp();
        ResetBundleManager();
        // Every fixture bundle ships in one folder, under its name.
        const std::string shipped = m_Root + "/shipped";
        std::filesystem::create_directories(shipped);
        for (const char* name : kBundles)
        {
            const std::string built =
                std::string(ORVIX_SONG_CONTENT_BUNDLE_DIR) + "/" + name + "/bundle.orvixraw";
            // Names the missing build output, which is clearer than the exception copy_file would
            // throw.
            ASSERT_TRUE(std::filesystem::exists(built)) << built;
            // copy_file refuses to overwrite by default, so the shipped folder has to be new for
            // each test.
            std::filesystem::copy_file(built, shipped + "/" + name);
        }
        BundleManager::baseDownloadUrl = S(("file://" + shipped + "/").c_str());
        // Offline, the verifier's loop kept still.
        m_Verifier = Keep(Make("Startup"))->AddComponent<Kelvandor::ConnectionVerifier>();
        ASSERT_NE(nullptr, m_Verifier);
        m_Verifier->set_enabled(false);
        m_Verifier->status = Kelvandor::ConnectionStatus::NoNetwork;
        Kelvandor::RemoteConfig::verifier = m_Verifier;
        ASSERT_NE(nullptr, Keep(Make("Bundles"))->AddComponent<BundleManager>());
        // Frames run until the download cache has its index, so the first bundle load below
        // doesn't meet a cache that is still starting.
        RunUntil(
            []
            {
                DownloadCache* cache = GetCachingManager().GetCache();
                return cache != nullptr && cache->IsIndexReady();
            });

        // The scene's race behaviours the song content hands over to.
        GameObject* race = Keep(Make("Race"));
        m_Race = race->AddComponent<Kelvandor::RaceController>();
        ASSERT_NE(nullptr, m_Race);
        // Set by hand to the controller of this scene; TearDown clears it again.
        RaceContext::raceController = m_Race;
        m_Race->useDownloadedContent = false;
        m_Player = race->AddComponent<Kelvandor::SongPlayer>();
        m_Audio = race->AddComponent<Kelvandor::GameAudio>();
        m_Streamer = race->AddComponent<Kelvandor::TrackStreamer>();
        ASSERT_NE(nullptr, m_Player);
        ASSERT_NE(nullptr, m_Audio);
        ASSERT_NE(nullptr, m_Streamer);
        // The save records give the beat-map levels: 1, 2, 1, 1.
        auto* store = race->AddComponent<Kelvandor::SaveStore>();
        ASSERT_NE(nullptr, store);
        Kelvandor::SaveStore::Instance = store;
        // Built by hand in place of a loaded save: one entry per song, in song order, so the entry
        // at index 3 belongs to song 4.
        store->data = ScriptNew<Kelvandor::TrackSaveData>();
        store->data->entries = ScriptNew<Kelvandor::RecordList<Kelvandor::TrackEntry*>>();
        for (int song = 1; song <= 4; ++song)
        {
            auto* entry = ScriptNew<Kelvandor::TrackEntry>();
            entry->name = String::Concat("Level", song);
            entry->record0 = ScriptNew<Kelvandor::TrackResult>();
            entry->record1 = ScriptNew<Kelvandor::TrackResult>();
            // Only record0 gets a level, as the tests run in mode 0. Song 2 gets level 2, so a
            // loader that assumed level 1 would store the wrong beat map for it.
            entry->record0->beatMapNumber = song == 2 ? 2 : 1;
            store->data->entries->Add(entry);
        }
        RaceContext::mode = 0;

        // The boot loader with the built-in catalog and the songs table.
        m_Loader = Keep(Make("Boot"))->AddComponent<BootLoader>();
        ASSERT_NE(nullptr, m_Loader);
        // This load and the one of the songs table below leave their bundles open, which is why a
        // test that loads nothing more still finds two loaded bundles.
        m_Loader->builtInCatalog = Load<OrvixEngine::TextAsset>("sc-catalog", "Catalog");
        ASSERT_NE(nullptr, m_Loader->builtInCatalog);
        Run<Kelvandor::CatalogFetchRoutine>(m_Loader->FetchCatalog());
        ASSERT_NE(nullptr, m_Loader->catalog);
        auto* songs = Load<OrvixEngine::TextAsset>("sc-data", "songs");
        ASSERT_NE(nullptr, songs);
        // The table is parsed directly from its text asset, so the tests can look up song records
        // without running the rest of the boot.
        m_Loader->dataTable0 =
            Kelvandor::GameJson::DeserializeObject<Kelvandor::SongTable>(songs->get_text());
        ASSERT_NE(nullptr, m_Loader->dataTable0);
    }
    // The statics set here or by the scene's behaviours are cleared before the base fixture takes
    // the scene down, so none points at an object of a finished test.
    void TearDown() override
    {
        ResetBundleManager();
        Kelvandor::RemoteConfig::verifier = nullptr;
        RaceContext::raceController = nullptr;
        Kelvandor::SaveStore::Instance = nullptr;
        Kelvandor::SongPlayer::instance = nullptr;
        Kelvandor::GameAudio::instance = nullptr;
        Kelvandor::TrackStreamer::instance = nullptr;
        BootLoader::instance = nullptr;
        // Runs the static set-up again, so that the mode, song and level a test changed don't
        // carry over into the next.
        RaceContext::StaticCtor();
        ContentTest::TearDown();
    }

    // Waits with RunUntil directly, so these loads are not noted in m_AssetLoads. It gives null
    // when the bundle has no such asset, and the callers assert on that.
    template <class T> static T* Load(const char* bundle, const char* asset)
    {
        BundleLoadOperation* load =
            BundleManager::LoadAssetAsync(S(bundle), S(asset), ScriptTypeObjectOf<T>(), true);
        RunUntil([load] { return load->IsDone(); });
        return BundleManager::GetAsset<T>(S(bundle), S(asset));
    }

    // Starts the loader's routine and runs frames until it has ended, noting
    // every asset load operation it starts (each stays pending for a frame
    // at least) as "bundle/asset", an all-assets load as "bundle/".
    template <class Routine> Routine* Run(System::Collections::IEnumerator* routine)
    {
        // The typed iterator is kept so that the caller can read its result, such as "failed",
        // after the routine has ended.
        auto* iterator = ScriptCast<Routine>(routine);
        m_Loader->StartCoroutine(routine);
        RunUntil(
            [this, iterator]
            {
                for (BundleLoadOperation* operation : *BundleManager::pendingOperations.Get())
                {
                    // The insert succeeds only the first time an operation is seen, so a load that
                    // stays pending for several frames is noted once.
                    if (auto* load = ScriptAs<Kelvandor::AssetLoadOperation>(operation);
                        load != nullptr && m_Seen.insert(operation).second)
                        m_AssetLoads.push_back(Utf8(load->bundleName) + "/" +
                                               Utf8(load->assetName));
                }
                // State -1 marks an iterator that has finished. It is read between frames, when
                // the routine is not in the middle of a step.
                return iterator->m_State == -1;
            });
        // Returned even if the wait failed, so callers check HasFatalFailure before relying on the
        // result.
        return iterator;
    }

    // Counts exact keys: "sc-segments3/Track3-Slab" doesn't match the all-assets key
    // "sc-segmentsall3/".
    int AssetLoads(const std::string& key) const
    {
        int count = 0;
        for (const std::string& seen : m_AssetLoads)
            count += seen == key ? 1 : 0;
        return count;
    }

    // Keeps the registered order and any repeated names. The result is empty both for a song never
    // registered and for one registered with null.
    std::vector<std::pair<std::string, int>> Specs(int songId)
    {
        std::vector<std::pair<std::string, int>> specs;
        ScriptArray<Kelvandor::SegmentSpec*>* registered = nullptr;
        if (!m_Streamer->songSegmentSpecs->TryGetValue(songId, registered) || registered == nullptr)
            return specs;
        for (std::int32_t i = 0; i < registered->Length(); ++i)
            specs.emplace_back(Utf8(registered->At(i)->prefabName), registered->At(i)->count);
        return specs;
    }

    // Gives "song:bundle:origin", for example "3:sc-segmentsall3:local", so one comparison covers
    // the song, the bundle and where it came from.
    std::vector<std::string> LoadedSongBundles()
    {
        std::vector<std::string> refs;
        if (m_Loader->loadedSongBundles == nullptr)
            return refs;
        for (const CatalogRef& ref : *m_Loader->loadedSongBundles)
            refs.push_back(std::to_string(ref.songId) + ":" + Utf8(ref.value) +
                           (ref.isLocal ? ":local" : ":server"));
        return refs;
    }

    // Where a message containing the text first came; -1 when none did.
    static long IndexOf(const ReportCapture& reports, const std::string& part)
    {
        // Finds a part of a message, since the loader's lines end in details such as a frame
        // number.
        const auto& messages = reports.Messages();
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (messages[i].find(part) != std::string::npos)
                return static_cast<long>(i);
        return -1;
    }

    // The pool's segment entries with their parked counts.
    static std::vector<std::pair<std::string, int>> Pools(Kelvandor::PrefabPool* pool)
    {
        // The entries and their free lists are parallel arrays, matched by index. A pool that has
        // no entries yet gives an empty list.
        std::vector<std::pair<std::string, int>> pools;
        for (std::int32_t i = 0; pool->segmentEntries != nullptr && i < pool->segmentEntries->Length();
             ++i)
            pools.emplace_back(Utf8(pool->segmentEntries->At(i)->key),
                               pool->segmentFree->At(i)->get_Count());
        return pools;
    }

    // The word "(none)" keeps a beat map that was never stored apart from one stored as empty
    // text, which is what song 4 has.
    std::string StoredBeatMap(int songId)
    {
        String* text = nullptr;
        return m_Player->beatMapTexts->TryGetValue(songId, text) ? Utf8(text) : "(none)";
    }

    OrvixEngine::AudioClip* RegisteredClip(int songId)
    {
        OrvixEngine::AudioClip* clip = nullptr;
        m_Audio->songClips->TryGetValue(songId, clip);
        return clip;
    }

    // Counts finished operations of every kind for the bundle, so a release has to bring it to 0.
    static int FinishedOf(const char* bundle)
    {
        int count = 0;
        for (BundleLoadOperation* operation : *BundleManager::finishedOperations.Get())
            count += String::Equals(operation->bundleName, S(bundle)) ? 1 : 0;
        return count;
    }

    // The scene's objects own these components; the fixture only borrows them.
    Kelvandor::ConnectionVerifier* m_Verifier = nullptr;
    Kelvandor::RaceController* m_Race = nullptr;
    Kelvandor::SongPlayer* m_Player = nullptr;
    Kelvandor::GameAudio* m_Audio = nullptr;
    Kelvandor::TrackStreamer* m_Streamer = nullptr;
    BootLoader* m_Loader = nullptr;
    // Holds addresses for identity alone; the operations are not read through it.
    std::set<BundleLoadOperation*> m_Seen;
    // In the order the loads were first seen, so a test can compare the whole sequence.
    std::vector<std::string> m_AssetLoads;
};

TEST_F(SongContentTest, TwoNamesWithOneSongDigitLoadItsAllAssetsBundleOnceAndBothPrefabs)
{
    ReportCapture reports;
    auto* routine = Run<Kelvandor::SongContentRoutine>(m_Loader->LoadSongContent(3));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(routine->failed);
    EXPECT_FALSE(m_Loader->bootFailed);
    // The level comes from the song's save record, which SetUp gave level 1.
    EXPECT_EQ(1, RaceContext::level.Get());
    EXPECT_EQ("0:03.00\t\t\tTAP\n", StoredBeatMap(3));
    ASSERT_NE(nullptr, RegisteredClip(3));
    EXPECT_EQ("Music3", Utf8(RegisteredClip(3)->get_name()));
    // Both prefabs one by one from the segment bundle, the all-assets bundle
    // of song 3 once.
    EXPECT_EQ(1, AssetLoads("sc-segments3/Track3-Slab"));
    EXPECT_EQ(1, AssetLoads("sc-segments3/Track3-Ramp"));
    EXPECT_NE(nullptr, BundleManager::GetAsset<GameObject>(S("sc-segments3"), S("Track3-Slab")));
    EXPECT_NE(nullptr, BundleManager::GetAsset<GameObject>(S("sc-segments3"), S("Track3-Ramp")));
    EXPECT_EQ(1, reports.CountContaining("Loaded all assets of sc-segmentsall3 at frame"));
    // The same count without a bundle name: no other bundle was loaded as a whole, not even that
    // of song 1.
    EXPECT_EQ(1, reports.CountContaining("Loaded all assets of "));
    EXPECT_EQ(std::vector<std::string>{"3:sc-segmentsall3:local"}, LoadedSongBundles());
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"Track3-Slab", 1}, {"Track3-Ramp", 2}}),
              Specs(3));
    // The song's assets are found in its all-assets load by name.
    GameObject* ramp = m_Loader->GetSongAsset<GameObject>(3, S("Track3-Ramp"));
    ASSERT_NE(nullptr, ramp);
    EXPECT_EQ("Track3-Ramp", Utf8(ramp->get_name()));
    // Names are matched with their case, so the lower-case spelling finds nothing.
    EXPECT_EQ(nullptr, m_Loader->GetSongAsset<GameObject>(3, S("track3-ramp")));
}

TEST_F(SongContentTest, ANameListedTwiceGivesTwoSpecsAndOneLoad)
{
    ReportCapture reports;
    // Runs the segment part alone, so no music or beat-map load enters the list compared below.
    auto* routine = Run<Kelvandor::SongSegmentsRoutine>(m_Loader->LoadSongSegments(2));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(routine->failed);
    // The two entries are not merged into one of count 4; each keeps its own count and place.
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"Track2-Slab", 1}, {"Track2-Slab", 3}}),
              Specs(2));
    // One prefab load, then the all-assets load (no asset name).
    EXPECT_EQ((std::vector<std::string>{"sc-segments2/Track2-Slab", "sc-segmentsall2/"}),
              m_AssetLoads);
    EXPECT_EQ(1, reports.CountContaining("Loaded all assets of sc-segmentsall2 at frame"));
    EXPECT_EQ(std::vector<std::string>{"2:sc-segmentsall2:local"}, LoadedSongBundles());
}

TEST_F(SongContentTest, AfterUnloadOtherSongsSong2LoadsItsAllAssetsAgainAndSong1DoesNot)
{
    ReportCapture reports;
    // Song 1 is loaded first and song 2 second, so the release has one song to keep and one to
    // give up.
    EXPECT_FALSE(Run<Kelvandor::SongContentRoutine>(m_Loader->LoadSongContent(1))->failed);
    EXPECT_FALSE(Run<Kelvandor::SongContentRoutine>(m_Loader->LoadSongContent(2))->failed);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ("0:02.00\t\tHOLD\t\n", StoredBeatMap(2)) << "song 2 plays its level 2";
    EXPECT_EQ((std::vector<std::string>{"1:sc-segmentsall1:local", "2:sc-segmentsall2:local"}),
              LoadedSongBundles());

    m_Loader->UnloadOtherSongs();
    // Song 2's operations go (all-assets, song, segments); song 1's stay.
    EXPECT_EQ(std::vector<std::string>{"1:sc-segmentsall1:local"}, LoadedSongBundles());
    // Giving songs up is not missing content, so the boot must not be marked as failed by it.
    EXPECT_FALSE(m_Loader->bootFailed);
    EXPECT_EQ(0, FinishedOf("sc-segmentsall2"));
    EXPECT_EQ(0, FinishedOf("sc-music2"));
    EXPECT_EQ(0, FinishedOf("sc-segments2"));
    EXPECT_EQ(1, FinishedOf("sc-segmentsall1"));
    EXPECT_EQ(1, FinishedOf("sc-music1"));
    EXPECT_EQ(1, FinishedOf("sc-segments1"));
    // The asset can't be found any more although its bundle is still open: the look-up depends on
    // the finished all-assets load, not on the bundle.
    EXPECT_EQ(nullptr, m_Loader->GetSongAsset<GameObject>(2, S("Track2-Slab")));
    EXPECT_NE(nullptr, m_Loader->GetSongAsset<GameObject>(1, S("Track1-Slab")));
    // The bundles stay open.
    EXPECT_TRUE(BundleManager::loadedBundles->ContainsKey(S("sc-segmentsall2")));
    // The sweep runs.
    Advance(0.5);

    // Song 2 loads its assets again from its open bundles, its all-assets
    // bundle as a whole again; song 1's all-assets bundle is not reloaded.
    EXPECT_FALSE(Run<Kelvandor::SongContentRoutine>(m_Loader->LoadSongContent(2))->failed);
    EXPECT_FALSE(Run<Kelvandor::SongContentRoutine>(m_Loader->LoadSongContent(1))->failed);
    ASSERT_FALSE(HasFatalFailure());
    // The capture has run since the start of the test, so 2 is the first load and the reload. Song
    // 1 was also asked for twice but stays at 1.
    EXPECT_EQ(2, reports.CountContaining("Loaded all assets of sc-segmentsall2 at frame"));
    EXPECT_EQ(1, reports.CountContaining("Loaded all assets of sc-segmentsall1 at frame"));
    EXPECT_EQ((std::vector<std::string>{"1:sc-segmentsall1:local", "2:sc-segmentsall2:local"}),
              LoadedSongBundles());
    GameObject* slab = m_Loader->GetSongAsset<GameObject>(2, S("Track2-Slab"));
    ASSERT_NE(nullptr, slab);
    EXPECT_EQ("Track2-Slab", Utf8(slab->get_name()));
    OrvixEngine::AudioClip* clip = RegisteredClip(2);
    // Uses the engine object's own validity test rather than a pointer comparison, since the
    // unused-asset sweep has run and the clip has to be a live one. Its length then shows that
    // audio came with it.
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(clip));
    EXPECT_GT(clip->get_length(), 0.0f);
}

// With a pool in the scene the song content prepares the song's level pools
// once its segments are loaded, and giving up the other songs releases the
// pools of the scene's song but the names song 1 shares.
TEST_F(SongContentTest, TheSongContentPreparesTheLevelPoolsAndUnloadOtherSongsReleasesTheScenesSong)
{
    // Made inactive and switched on only once the pool is added; the next assertion checks that
    // the pool has registered itself by then.
    GameObject* poolObject = Keep(Make("Pool", nullptr, false));
    auto* pool = poolObject->AddComponent<Kelvandor::PrefabPool>();
    poolObject->SetActive(true);
    ASSERT_EQ(pool, Kelvandor::PrefabPool::instance);
    BootLoader::instance = m_Loader;
    ReportCapture reports;
    EXPECT_FALSE(Run<Kelvandor::SongContentRoutine>(m_Loader->LoadSongContent(1))->failed);
    EXPECT_FALSE(Run<Kelvandor::SongContentRoutine>(m_Loader->LoadSongContent(2))->failed);
    ASSERT_FALSE(HasFatalFailure());
    // The pools are built from the loaded prefabs, so the all-assets load must be reported before
    // the first pool of song 2.
    EXPECT_LT(IndexOf(reports, "Loaded all assets of sc-segmentsall2"),
              IndexOf(reports, "Level pool prefab: Track2-Slab"));
    // Song 2 lists Track2-Slab twice, with counts 1 and 3, but gets one pool of two instances: the
    // pools go by name and not by the listed counts.
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"Track1-Slab", 2}, {"Track2-Slab", 2}}),
              Pools(pool));

    // The scene's song decides whose pools are released. With song 2 only song 1's pool is left.
    RaceContext::sceneSongId = 2;
    m_Loader->UnloadOtherSongs();
    EXPECT_EQ(1, reports.CountContaining("Releasing level pool 0: Track2-Slab"));
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"Track1-Slab", 2}}), Pools(pool));
    // Song 1's own pools stay when the scene's song is song 1.
    RaceContext::sceneSongId = 1;
    m_Loader->UnloadOtherSongs();
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"Track1-Slab", 2}}), Pools(pool));
    // TearDown doesn't clear this one, and the pool belongs to this test's scene.
    Kelvandor::PrefabPool::instance = nullptr;
}

// Song id -1 selects the loader's list of built-in objects in place of a song's bundles.
TEST_F(SongContentTest, SongMinusOneFindsABuiltInObjectByNameWithoutTheCatalog)
{
    GameObject* first = Keep(Make("Splash"));
    GameObject* second = Keep(Make("Splash"));
    GameObject* bar = Keep(Make("Bar"));
    // With the catalog gone, a look-up that still needed it could not pass.
    m_Loader->catalog = nullptr;
    EXPECT_EQ(nullptr, m_Loader->GetSongAsset<GameObject>(-1, S("Splash"))) << "no list yet";
    m_Loader->builtInObjects =
        ScriptNew<System::Collections::Generic::List<OrvixEngine::Object*>>();
    // A null entry at the front: the search has to step over it to reach the named objects.
    m_Loader->builtInObjects->Add(nullptr);
    m_Loader->builtInObjects->Add(bar);
    m_Loader->builtInObjects->Add(first);
    m_Loader->builtInObjects->Add(second);
    ReportCapture reports;
    // Two objects share the name, and the first in the list is the answer.
    EXPECT_EQ(first, m_Loader->GetSongAsset<GameObject>(-1, S("Splash")));
    EXPECT_EQ(bar, m_Loader->GetSongAsset<GameObject>(-1, S("Bar")));
    EXPECT_EQ(nullptr, m_Loader->GetSongAsset<GameObject>(-1, S("splash")));
    EXPECT_EQ(nullptr, m_Loader->GetSongAsset<GameObject>(-1, S("Logo")));
    // A name that isn't found gives null quietly and is not reported as missing content.
    EXPECT_TRUE(reports.Messages().empty());
}

TEST_F(SongContentTest, SegmentNamesCarryTheirSongDigitAtTheSixthCharacterBeforeTheHyphen)
{
    struct Case
    {
        const char* name;
        int songId;
    };
    // In "Track3-Slab" the sixth character is '3', which gives 3. "Track12-Slab" gives 1, as only
    // that one character counts, and "Tra-ck3" fails because its hyphen comes earlier. '/' and ':'
    // are the neighbours of '0' and '9' in ASCII, so they test both ends of the digit range. Song
    // 0 is a valid result, so failure has to be -1.
    const Case cases[] = {
        {"Track3-Slab", 3},  {"Track3-Ramp", 3}, {"Track0-Slab", 0}, {"Track9", 9},
        {"Track12-Slab", 1}, {"AbcdeF7-x", -1},  {"Track", -1},      {"Tra-ck3", -1},
        {"TrackX-Slab", -1}, {"Track-3", -1},    {"", -1},           {"Track/-Slab", -1},
        {"Track:-Slab", -1}, {"-Track3", -1},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.songId, BootLoader::SegmentSongId(S(test.name))) << test.name;
    // A full-width digit is no digit of the scheme.
    EXPECT_EQ(-1, BootLoader::SegmentSongId(ScriptStringNewUTF16(u"Track\uFF13-Slab", 11)));
    // A null name gives the same -1 as a malformed one and does not raise.
    EXPECT_EQ(-1, BootLoader::SegmentSongId(nullptr));
    // The digit leads through the catalog to the song's two bundles, the one for single prefabs
    // and the one loaded as a whole.
    EXPECT_EQ("sc-segments3", Utf8(m_Loader->SegmentBundleRef(S("Track3-Ramp")).value));
    EXPECT_EQ("sc-segmentsall3", Utf8(m_Loader->SegmentAllAssetsRef(S("Track3-Ramp")).value));
    EXPECT_EQ(3, m_Loader->SegmentAllAssetsRef(S("Track3-Ramp")).songId);
}

TEST_F(SongContentTest, ABadSegmentNameIsRefusedNamingItAndNoBundleIsGuessed)
{
    const char* const badNames[] = {"Track", "Tra-ck3", "TrackX-Slab", "Track-3", "", "Trk1"};
    for (const char* bad : badNames)
    {
        SCOPED_TRACE(bad);
        // The quotes are part of what is searched for, so even the empty name leaves something to
        // find: a pair of quotes.
        const std::string quoted = std::string("\"") + bad + "\"";
        // The look-ups raise, naming it.
        for (auto lookUp : {&BootLoader::SegmentBundleRef, &BootLoader::SegmentAllAssetsRef})
        {
            // Stays empty if nothing is raised, so the search below fails in that case too.
            std::string raised;
            try
            {
                (m_Loader->*lookUp)(S(bad));
            }
            catch (const ZolvacExceptionWrapper& wrapper)
            {
                // Gives null for an exception of another class, which then turns into "other" and
                // fails the search for the name.
                auto* refused = ScriptCatch<System::ArgumentException>(wrapper);
                raised = refused != nullptr ? Utf8(refused->get_Message()) : "other";
            }
            EXPECT_NE(std::string::npos, raised.find(quoted)) << raised;
        }
        // Song 1's record with the bad name after a good one: refused before
        // anything loads, nothing registered.
        Kelvandor::SongRecord* record = m_Loader->FindSongRecord(1);
        ASSERT_NE(nullptr, record);
        auto* segment = ScriptNew<Kelvandor::SongSegment>();
        segment->name = S(bad);
        segment->count = 1;
        // The record belongs to the loader's songs table and is changed in place, so each pass
        // empties the list left by the pass before.
        record->segments->Clear();
        auto* good = ScriptNew<Kelvandor::SongSegment>();
        good->name = S("Track1-Slab");
        good->count = 1;
        record->segments->Add(good);
        record->segments->Add(segment);
        // Everything the passes share is reset here, so the checks below see this pass only.
        m_AssetLoads.clear();
        m_Loader->bootFailed = false;
        ReportCapture reports;
        auto* routine = Run<Kelvandor::SongSegmentsRoutine>(m_Loader->LoadSongSegments(1));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(routine->failed);
        EXPECT_TRUE(m_Loader->bootFailed) << "reported as missing content";
        EXPECT_EQ(1, reports.CountContaining("segment name " + quoted));
        // The good name comes first in the list and still isn't loaded: all names are checked
        // before the first load starts.
        EXPECT_TRUE(m_AssetLoads.empty());
        EXPECT_EQ(0, BundleManager::downloads->get_Count());
        EXPECT_EQ(2, BundleManager::loadedBundles->get_Count()) << "the catalog and data only";
        EXPECT_TRUE(Specs(1).empty());
        EXPECT_TRUE(LoadedSongBundles().empty());
    }
}

// The steps run in order, so the results show where the routine stopped: what came before the
// missing asset is stored and what comes after is not.
TEST_F(SongContentTest, AMissingSongAssetIsReportedByNameAndEndsTheRoutine)
{
    struct Case
    {
        int songId;
        int level;
        const char* reported;
        const char* beatMap;
    };
    // Song 4's beat map is empty and handed over so; its clip is not in its
    // bundle. Song 2 at level 3 has no beat map.
    const Case cases[] = {
        {4, 1, "music clip Music4 in bundle sc-music1", ""},
        {2, 3, "beat map beatmap_2_3 in bundle sc-data", "(none)"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.reported);
        // Changes the record the loader reads the level from; level 3 of song 2 asks for
        // beatmap_2_3.
        Kelvandor::SaveStore::Instance->GetRecord(0, test.songId)->beatMapNumber = test.level;
        m_Loader->bootFailed = false;
        ReportCapture reports;
        auto* routine = Run<Kelvandor::SongContentRoutine>(m_Loader->LoadSongContent(test.songId));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(routine->failed);
        EXPECT_TRUE(m_Loader->bootFailed);
        // Exactly one report: the routine ends at the first missing asset and doesn't go on to
        // report others.
        EXPECT_EQ(1, reports.CountContaining(std::string("Boot: missing content")));
        EXPECT_EQ(1, reports.CountContaining(test.reported));
        // Song 4 has its empty beat map stored before the clip is found missing, while song 2
        // fails at the beat map itself.
        EXPECT_EQ(test.beatMap, StoredBeatMap(test.songId));
        EXPECT_EQ(nullptr, RegisteredClip(test.songId));
        EXPECT_TRUE(Specs(test.songId).empty());
    }
    // A song the songs table does not list.
    ReportCapture reports;
    // Without a record there is nothing to load, and the report names the record instead of an
    // asset.
    EXPECT_TRUE(Run<Kelvandor::SongContentRoutine>(m_Loader->LoadSongContent(7))->failed);
    EXPECT_EQ(1, reports.CountContaining("song record song7 in the songs table"));
}
} // namespace

// The game flow's mode-0 chain over this catalogue with three tracks in the
// save store: the ends of songs 1 and 2 load songs 2 and 3 through the real
// song content, the end of song 3 queues the finish gate; the prefab pool
// prepares a song's segment pools from the loaded prefabs and releases them.
TEST_F(SongContentTest, TheGameFlowChainsTheSongsThroughTheirContentAndThePoolsFollow)
{
    // Removes the entry of song 4, so that song 3 is the last one and its end finishes the chain.
    Kelvandor::SaveStore::Instance->data->entries->RemoveAt(3);
    // Inactive while the player and the streamer are assigned, so that the flow has both when it
    // wakes.
    GameObject* flowObject = Keep(Make("Flow", nullptr, false));
    auto* flow = flowObject->AddComponent<Kelvandor::GameFlow>();
    flow->songPlayer = m_Player;
    flow->trackBuilder = m_Streamer;
    flowObject->SetActive(true);
    GameObject* poolObject = Keep(Make("Pool", nullptr, false));
    auto* pool = poolObject->AddComponent<Kelvandor::PrefabPool>();
    poolObject->SetActive(true);
    // The race controller's own song-end and gate handlers need a whole race.
    Kelvandor::EventMessengerTable::listeners->Clear();
    flow->AddSequenceListeners();
    m_Streamer->segments = ScriptNew<Kelvandor::TrackStreamer::DescriptorList>();
    // Two ordinary segments already queued. Their names differ from the gate's, so they don't
    // enter the count of the gate's segments later on.
    m_Streamer->segments->Add(Kelvandor::SegmentDescriptor::Make(S("Slab"), 0, false));
    m_Streamer->segments->Add(Kelvandor::SegmentDescriptor::Make(S("Slab"), 1, false));
    RaceContext::mode = 0;
    RaceContext::songId = 1;

    ReportCapture reports;
    for (int song = 1; song <= 2; ++song)
    {
        Kelvandor::EventMessenger<std::int32_t>::Broadcast(
            Kelvandor::EventNames::SongFinished(), song,
            Kelvandor::BroadcastMode::ListenerOptional);
        // The next song's content loads over several frames. Its beat map, clip and specs are
        // checked as soon as the song number moves, so the number may change only once they are in
        // place.
        RunUntil([song] { return RaceContext::songId.Get() == song + 1; });
        EXPECT_EQ(song, RaceContext::previousSongId.Get());
        EXPECT_NE("(none)", StoredBeatMap(song + 1)) << "song " << song + 1 << "'s beat map";
        EXPECT_NE(nullptr, RegisteredClip(song + 1)) << "song " << song + 1 << "'s music";
        EXPECT_FALSE(Specs(song + 1).empty()) << "song " << song + 1 << "'s segments";
    }
    // No frames are run after this broadcast: the end of the last song has to be handled within
    // the call.
    Kelvandor::EventMessenger<std::int32_t>::Broadcast(
        Kelvandor::EventNames::SongFinished(), 3, Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(RaceContext::allSongsDone.Get());
    // There is no song 4 to go to, so the song number stays at 3.
    EXPECT_EQ(3, RaceContext::songId.Get());
    int runout = 0;
    for (Kelvandor::SegmentDescriptor* d : *m_Streamer->segments)
        runout += Utf8(d->prefabName) == "GateSegmentRunout" ? 1 : 0;
    EXPECT_EQ(6, runout) << "the finish gate is queued";
    EXPECT_EQ(0, reports.CountContaining("No boot loader"));

    // Each song's content pooled its loaded prefabs, two instances of each;
    // preparing song 2 again adds nothing, its release takes its pool away.
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{
                  {"Track2-Slab", 2}, {"Track3-Slab", 2}, {"Track3-Ramp", 2}}),
              Pools(pool));
    EXPECT_LT(IndexOf(reports, "Level pool prefab: Track2-Slab"),
              IndexOf(reports, "Level pool prefab: Track3-Slab"));
    pool->PrepareLevelPools(2);
    // Still one line after two preparations, so a name that already has a pool is skipped.
    EXPECT_EQ(1, reports.CountContaining("Level pool prefab: Track2-Slab"));
    EXPECT_EQ("Track2-Slab", Utf8(pool->segmentEntries->At(0)->prefab->get_name()));
    pool->ReleaseLevelPools(2);
    // Only song 2's pool goes; the pools of song 3 keep their order and their parked instances.
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"Track3-Slab", 2}, {"Track3-Ramp", 2}}),
              Pools(pool));
    // Neither static is cleared by TearDown, so both are dropped here before their objects go.
    Kelvandor::GameFlow::instance = nullptr;
    Kelvandor::PrefabPool::instance = nullptr;
}
} // namespace SongContentTesting
