// The bundle manager and its load operations on bundles the data builder
// makes, served by a loopback content server and from a folder: shared
// downloads, the first of two identical loads kept, look-ups before the
// request is done and for another type, the all-assets look-up, the
// manifest's hashes kept for an offline start from the download cache, a
// failed bundle that later arrives, unloading, refused names and stored
// hashes that are no hash.
#include "Scripts/Game/Boot/BundleManager.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/BundleLoadOperation.h"
#include "Scripts/Game/Boot/BundleLoaderBase.h"
#include "Scripts/Game/Boot/ConnectionVerifier.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/ContentUrlSetup.h"
#include "Scripts/Game/Boot/RemoteConfig.h"
#include "Scripts/Game/Boot/SongTable.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Utility/ScriptUtility.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/TextAsset.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Boot/ContentTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace
{
using namespace KelvandorTests;
using Kelvandor::AssetLoadOperation;
using Kelvandor::BundleLoadOperation;
using Kelvandor::BundleManager;
using Kelvandor::ConnectionStatus;
using Kelvandor::ConnectionVerifier;
using OrvixEngine::GameObject;
using System::String;

// Path of the built bundle of a fixture: for "objects" it is the build's bundle folder, then
// "/objects/bundle.orvixraw". Each fixture has a folder of its own, and the file name is the same
// in all of them.
std::string BundleFile(const char* name)
{
    return std::string(ORVIX_CONTENT_BUNDLE_DIR) + "/" + name + "/bundle.orvixraw";
}

// Opened in binary mode so that the bytes come back unchanged, which bundles and exact text
// comparisons need. A file that cannot be opened reads as an empty string and raises nothing, so
// Serve and the catalog set-up test for emptiness themselves.
std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The tests call this anew for the load and for the look-up that follows, so a look-up has to
// match by the text of the name and cannot count on being handed the string object the load was
// given.
String* S(const char* text)
{
    return ScriptStringNew(text);
}

System::Type* GameObjectType()
{
    return ScriptTypeObjectOf<GameObject>();
}

// Base of all the fixtures below. It leaves a test with a manager in the scene, a content server
// and a shipped folder to load from, a recording device for textures and an offline verifier.
// Derived fixtures call this SetUp first and this TearDown last, since their own objects and
// addresses are laid over these.
class BundleManagerTest : public ContentTest
{
protected:
    void SetUp() override
    {
        ContentTest::SetUp();
        // Textures from bundles upload to a device.
        SetGfxDevice(&m_Device);
        // Both device pointers have to name the same recorder, and TearDown clears both, because
        // m_Device is a member of the fixture and is gone once the test is over.
        SetRealGfxDevice(&m_Device);
        // The manager keeps its downloads, loaded bundles, operations and manifest in static
        // members, which outlive a test. What an earlier test left there has to go before this one
        // counts them.
        ResetBundleManager();
        Kelvandor::ContentUrls::bundleBaseUrl = ScriptStringNew(m_Server.Url("/content/").c_str());
        // The shipped bundles' folder holds each bundle's file under its name.
        const std::string shipped = m_Root + "/shipped";
        // This makes the parent folders too. The copy that follows raises an error when its target
        // exists, so m_Root must not still hold an earlier test's copy.
        std::filesystem::create_directories(shipped);
        // Of the fixtures, objects alone is put in the folder. A test of this fixture that reads
        // from the folder can therefore ask for that bundle and no other.
        std::filesystem::copy_file(BundleFile("objects"), shipped + "/objects");
        // The address ends in a slash, as the server's "/content/" does, because the bundle's name
        // follows it directly: ".../shipped/" and "objects" give the path of the file just copied.
        BundleManager::baseDownloadUrl = ScriptStringNew(("file://" + shipped + "/").c_str());
        Serve("objects");
        Serve("props");
        Serve("level");
        // The manifest is served under the platform's folder name, because that is the name
        // LoadManifest is given and the path the tests count fetches of, "/content/ios".
        Serve("manifest", "ios");
        Serve("text");
        Serve("texture");
        Serve("audio");
        // The verifier the manager asks, its loop kept still.
        OrvixEngine::GameObject* startup = Keep(Make("Startup"));
        m_Verifier = startup->AddComponent<ConnectionVerifier>();
        ASSERT_NE(nullptr, m_Verifier);
        m_Verifier->set_enabled(false);
        Kelvandor::RemoteConfig::verifier = m_Verifier;
        // Tests begin offline. In this state LoadManifest gives null, yet ordinary bundle loads
        // still go to the loopback server, so most tests need no call to SetOnline and no
        // manifest.
        SetOnline(false);
        m_Manager = Keep(Make("Bundles"))->AddComponent<BundleManager>();
        ASSERT_NE(nullptr, m_Manager);
        // A cached download started before the cache has read its index is
        // not stored: the tests start theirs once it has.
        RunUntil(
            []
            {
                DownloadCache* cache = GetCachingManager().GetCache();
                return cache != nullptr && cache->IsIndexReady();
            });
    }
    // The order matters: the manager lets go of its bundles first, the static verifier pointer is
    // cleared before the base fixture takes the scene down, and the device goes last, since
    // objects released before that may still hold textures made on it.
    void TearDown() override
    {
        ResetBundleManager();
        Kelvandor::RemoteConfig::verifier = nullptr;
        ContentTest::TearDown();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }

    // The bundle built from a fixture, under /content/<name>.
    void Serve(const char* fixture, const char* name = nullptr)
    {
        // A second call for the same path replaces the earlier answer. The tests rely on this to
        // turn a 404 into a good bundle and to put another manifest under "ios". An empty fixture
        // is a fatal failure, but it ends just this helper and not the test that called it.
        const std::string text = FileText(BundleFile(fixture));
        ASSERT_FALSE(text.empty()) << fixture;
        m_Server.AddBody(std::string("/content/") + (name != nullptr ? name : fixture), text);
    }

    void SetOnline(bool online)
    {
        // The status is written straight into the verifier. It stays as set because the component
        // is disabled in SetUp, so its own loop does not run and put another value there.
        m_Verifier->status = online ? ConnectionStatus::Online : ConnectionStatus::NoNetwork;
    }

    // Runs frames until the operation says it is done, which is also the case after a failed
    // download. A fatal failure inside a helper returns from the helper alone, so tests check
    // HasFatalFailure() after waiting, before they use the result.
    static void WaitDone(BundleLoadOperation* operation)
    {
        RunUntil([operation] { return operation->IsDone(); });
    }

    RecordingGfxDevice m_Device;
    ConnectionVerifier* m_Verifier = nullptr;
    BundleManager* m_Manager = nullptr;
};

// A missing asset gives "(none)", so a comparison with the expected name fails with a readable
// message and no null object is asked for its name.
std::string NameOf(OrvixEngine::Object* object)
{
    return object != nullptr ? ScriptStringToUTF8(object->get_name()) : "(none)";
}

TEST_F(BundleManagerTest, TwoAssetLoadsOfOneBundleShareOneDownload)
{
    // Both loads are asked for before a frame has run, so the second finds the first one's
    // download still under way and has to join it. That is why the count below is one while two
    // operations are waiting.
    BundleLoadOperation* rock =
        BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false);
    BundleLoadOperation* tree =
        BundleManager::LoadAssetAsync(S("objects"), S("tree"), GameObjectType(), false);
    EXPECT_EQ(1, BundleManager::downloads->get_Count());
    WaitDone(rock);
    WaitDone(tree);
    ASSERT_FALSE(HasFatalFailure());
    // The count on the server's side shows that the bundle was sent once, which the size of the
    // download list alone would not prove.
    EXPECT_EQ(1u, Fetches("/content/objects"));
    EXPECT_EQ("rock", NameOf(BundleManager::GetAsset<GameObject>(S("objects"), S("rock"))));
    EXPECT_EQ("tree", NameOf(BundleManager::GetAsset<GameObject>(S("objects"), S("tree"))));
    // The finished request is given up in the frame it finished in.
    EXPECT_EQ(0, BundleManager::downloads->get_Count());
    EXPECT_EQ(1, BundleManager::loadedBundles->get_Count());
    // Loading a loaded bundle again starts nothing.
    BundleManager::LoadBundle(S("objects"), false, false);
    EXPECT_EQ(0, BundleManager::downloads->get_Count());
}

TEST_F(BundleManagerTest, TextAssetsAndTexturesLoadByTheirNames)
{
    // Three loads over two bundles: the two text assets share one, the texture has its own. Each
    // load names the type it wants, and the look-ups below have to name the same type to find the
    // result.
    BundleLoadOperation* notes = BundleManager::LoadAssetAsync(
        S("text"), S("Notes"), ScriptTypeObjectOf<OrvixEngine::TextAsset>(), false);
    BundleLoadOperation* licence = BundleManager::LoadAssetAsync(
        S("text"), S("Licence"), ScriptTypeObjectOf<OrvixEngine::TextAsset>(), false);
    BundleLoadOperation* folder = BundleManager::LoadAssetAsync(
        S("texture"), S("Folder"), ScriptTypeObjectOf<OrvixEngine::Texture2D>(), false);
    WaitDone(notes);
    WaitDone(licence);
    WaitDone(folder);
    ASSERT_FALSE(HasFatalFailure());
    auto* text = BundleManager::GetAsset<OrvixEngine::TextAsset>(S("text"), S("Notes"));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("first line\nsecond line", ScriptStringToUTF8(text->get_text()));
    auto* file = BundleManager::GetAsset<OrvixEngine::TextAsset>(S("text"), S("Licence"));
    ASSERT_NE(nullptr, file);
    // The expected text is read from the machine's own licence file, so the test needs that file
    // installed, with the same content the bundle was built from. It also covers a text much
    // longer than the two lines of Notes.
    EXPECT_EQ(FileText("/usr/share/common-licenses/Apache-2.0"),
              ScriptStringToUTF8(file->get_text()));
    auto* texture = BundleManager::GetAsset<OrvixEngine::Texture2D>(S("texture"), S("Folder"));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(48, texture->get_width());
    EXPECT_EQ(48, texture->get_height());
    // Folder exists in this bundle and is loaded, but as a texture. Asking for it as a text asset
    // has to give null and not an object of the wrong type.
    EXPECT_EQ(nullptr, BundleManager::GetAsset<OrvixEngine::TextAsset>(S("texture"), S("Folder")));
}

TEST_F(BundleManagerTest, AnAudioClipKeepsTheLengthOfItsFile)
{
    BundleLoadOperation* bell = BundleManager::LoadAssetAsync(
        S("audio"), S("Bell"), ScriptTypeObjectOf<OrvixEngine::AudioClip>(), false);
    WaitDone(bell);
    ASSERT_FALSE(HasFatalFailure());
    auto* clip = BundleManager::GetAsset<OrvixEngine::AudioClip>(S("audio"), S("Bell"));
    ASSERT_NE(nullptr, clip);
    // bell.oga: 6151 samples per channel at 44100 Hz, by its last page.
    EXPECT_FLOAT_EQ(static_cast<float>(6151.0 / 44100.0), clip->get_length());
    // The script object is a handle: m_CachedPtr points to the engine's own clip, which holds the
    // sample rate, channel count, format and resource path. The leading :: picks that native class
    // and not the script class of the same name.
    auto* native = static_cast<::AudioClip*>(clip->m_CachedPtr);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(44100, native->m_Frequency);
    EXPECT_EQ(2, native->m_Channels);
    EXPECT_EQ(1, native->m_CompressionFormat) << "Vorbis";
    // The clip's data is the file's bytes, inside the bundle.
    EXPECT_EQ("archive:/CAB-audio/CAB-audio.resS", native->m_Resource.m_Source);
    std::string data;
    // The source is a path inside the bundle's archive and not on the disk, so it has to go
    // through the engine's file layer. FileText would find nothing there. The bundle must still be
    // loaded at this point.
    EXPECT_TRUE(ReadWholeFile(data, native->m_Resource.m_Source.c_str()));
    EXPECT_EQ(FileText("/usr/share/sounds/freedesktop/stereo/bell.oga"), data);
}

TEST_F(BundleManagerTest, TwoIdenticalLoadsBothFinishAndTheFirstIsKept)
{
    // The cast gives access to the operation's own GetAsset, which the result of LoadAssetAsync
    // does not offer as declared. Both loads are started before either can finish, so they are
    // under way together.
    auto* first = ScriptCast<AssetLoadOperation>(
        BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false));
    auto* second = ScriptCast<AssetLoadOperation>(
        BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false));
    WaitDone(first);
    WaitDone(second);
    ASSERT_FALSE(HasFatalFailure());
    // Two operations finished but one is kept. A kept list with both would hold two answers to the
    // same look-up. Comparing the pointer with item 0 shows that the survivor is the one asked for
    // first.
    ASSERT_EQ(1, BundleManager::finishedOperations->get_Count());
    EXPECT_EQ(first, BundleManager::finishedOperations->get_Item(0));
    EXPECT_EQ(0, BundleManager::pendingOperations->get_Count());
    EXPECT_EQ(first->GetAsset<GameObject>(),
              BundleManager::GetAsset<GameObject>(S("objects"), S("rock")));
    // The second operation is dropped from the manager's list but stays usable to whoever holds
    // it, so its caller still gets the asset from it.
    EXPECT_NE(nullptr, second->GetAsset<GameObject>());
}

TEST_F(BundleManagerTest, AnAssetIsNoneBeforeItsRequestIsDoneAndForAnotherType)
{
    auto* operation = ScriptCast<AssetLoadOperation>(
        BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false));
    // Finished (moved to the kept list) in the frame its request starts.
    RunUntil([operation] { return operation->request != nullptr; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(1, BundleManager::finishedOperations->get_Count());
    // The request may already be complete in the frame it starts, and then there is no moment in
    // between to look at. The null result is checked just when that moment is seen, so the test
    // does not depend on timing.
    if (!operation->IsDone())
    {
        EXPECT_EQ(nullptr, BundleManager::GetAsset<GameObject>(S("objects"), S("rock")));
    }
    WaitDone(operation);
    EXPECT_NE(nullptr, BundleManager::GetAsset<GameObject>(S("objects"), S("rock")));
    // Each of the three look-ups changes one thing from the one that succeeds: the type, the asset
    // name, the bundle name. Tree is in the same bundle, but no load asked for it, so it is not
    // found either.
    EXPECT_EQ(nullptr, BundleManager::GetAsset<OrvixEngine::Transform>(S("objects"), S("rock")));
    EXPECT_EQ(nullptr, BundleManager::GetAsset<GameObject>(S("objects"), S("tree")));
    EXPECT_EQ(nullptr, BundleManager::GetAsset<GameObject>(S("props"), S("rock")));
}

TEST_F(BundleManagerTest, FromAllFindsByNameInAnAllAssetsLoadOnly)
{
    // An all-assets load and a named load run side by side, so that the test can show that
    // GetAssetFromAll reads the first kind and passes over the second.
    BundleLoadOperation* all = BundleManager::LoadAllAssetsAsync(S("objects"), false);
    BundleLoadOperation* lamp =
        BundleManager::LoadAssetAsync(S("props"), S("lamp"), GameObjectType(), false);
    WaitDone(all);
    WaitDone(lamp);
    ASSERT_FALSE(HasFatalFailure());
    // Both names come out of the single all-assets operation. Its results are searched by name and
    // by type, so lamp, which belongs to props, and tree asked for as a Transform both give null.
    EXPECT_EQ("tree", NameOf(BundleManager::GetAssetFromAll<GameObject>(S("objects"), S("tree"))));
    EXPECT_EQ("rock", NameOf(BundleManager::GetAssetFromAll<GameObject>(S("objects"), S("rock"))));
    EXPECT_EQ(nullptr, BundleManager::GetAssetFromAll<GameObject>(S("objects"), S("lamp")));
    EXPECT_EQ(nullptr,
              BundleManager::GetAssetFromAll<OrvixEngine::Transform>(S("objects"), S("tree")));
    // The named load of props is no all-assets load.
    EXPECT_NE(nullptr, BundleManager::GetAsset<GameObject>(S("props"), S("lamp")));
    EXPECT_EQ(nullptr, BundleManager::GetAssetFromAll<GameObject>(S("props"), S("lamp")));
}

TEST_F(BundleManagerTest, TheManifestsHashesServeAnOfflineStartFromTheDownloadCache)
{
    // Offline there is no manifest load.
    EXPECT_EQ(nullptr, BundleManager::LoadManifest(S("ios")));
    SetOnline(true);
    BundleLoadOperation* manifest = BundleManager::LoadManifest(S("ios"));
    ASSERT_NE(nullptr, manifest);
    // Waits for the manifest itself to be set and not for the operation, because the hashes
    // checked next are stored when the manager takes the manifest in.
    RunUntil([] { return BundleManager::manifest.Get() != nullptr; });
    ASSERT_FALSE(HasFatalFailure());
    // The hash of each bundle in the manifest is kept in the preferences under the key prefix
    // followed by the bundle's name. This is what a later start without a manifest has to go by.
    EXPECT_EQ("0123456789abcdef0123456789abcdef",
              m_Prefs.strings[std::string(Kelvandor::BundleHashKeyPrefix) + "objects"]);
    EXPECT_EQ("fedcba9876543210fedcba9876543210",
              m_Prefs.strings[std::string(Kelvandor::BundleHashKeyPrefix) + "props"]);
    // A hash with a small value keeps its leading zeros, so the stored text is still 32 digits.
    // Without them it would fail the length check made when it is read back.
    EXPECT_EQ("00000000000000000000000000000abc",
              m_Prefs.strings[std::string(Kelvandor::BundleHashKeyPrefix) + "level"]);

    // Online: downloaded and kept under the manifest's hash.
    BundleLoadOperation* rock =
        BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false);
    WaitDone(rock);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(1u, Fetches("/content/objects"));

    // A later start without a connection: the server no longer answers, the
    // stored hash finds the cached copy.
    ResetBundleManager();
    SetOnline(false);
    // The server now answers with an error, so a load that went to it would fail. The manager's
    // memory was emptied just before, which leaves the stored hash and the download cache as the
    // way to the bundle.
    m_Server.AddBody("/content/objects", "gone", static_cast<std::size_t>(-1), 404);
    BundleLoadOperation* again =
        BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false);
    WaitDone(again);
    ASSERT_FALSE(HasFatalFailure());
    // Answers with an error are counted as fetches too, as the failed-bundle test shows with its
    // count of two. A count still at one therefore means that the second load did not ask the
    // server at all.
    EXPECT_EQ(1u, Fetches("/content/objects"));
    EXPECT_EQ("rock", NameOf(BundleManager::GetAsset<GameObject>(S("objects"), S("rock"))));
}

TEST_F(BundleManagerTest, AShippedBundleOpensOfflineOnAFirstStart)
{
    // The last argument, true, sends the load to the folder in baseDownloadUrl. No manifest and no
    // stored hash exist at this point, so a shipped bundle has to open without either.
    BundleLoadOperation* tree =
        BundleManager::LoadAssetAsync(S("objects"), S("tree"), GameObjectType(), true);
    WaitDone(tree);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(m_Server.Requests().empty());
    EXPECT_EQ("tree", NameOf(BundleManager::GetAsset<GameObject>(S("objects"), S("tree"))));
}

TEST_F(BundleManagerTest, WithNoContentServerAddressTheShippedBundlesServe)
{
    // The load below passes false, which would normally mean the server. With no server address
    // the manager has to turn to the shipped folder by itself, and the empty request list shows
    // that it did.
    Kelvandor::ContentUrls::bundleBaseUrl = nullptr;
    BundleLoadOperation* tree =
        BundleManager::LoadAssetAsync(S("objects"), S("tree"), GameObjectType(), false);
    WaitDone(tree);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(m_Server.Requests().empty());
    EXPECT_EQ("tree", NameOf(BundleManager::GetAsset<GameObject>(S("objects"), S("tree"))));
}

TEST_F(BundleManagerTest, AFailedBundleEndsItsOperationsAndLoadsOnceServed)
{
    m_Server.AddBody("/content/objects", "missing", static_cast<std::size_t>(-1), 404);
    ReportCapture reports;
    auto* failed = ScriptCast<AssetLoadOperation>(
        BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false));
    // A second operation waits on the same bundle without asking for an asset. The failure has to
    // end both, or a routine that yields on either one would wait for good.
    BundleLoadOperation* fetch = BundleManager::LoadBundleOperation(S("objects"), false);
    WaitDone(failed);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(nullptr, failed->downloadError);
    // No request exists because there was no bundle to ask for the asset. The operation is done on
    // account of its download error, so IsDone() alone does not mean that an asset is there.
    EXPECT_EQ(nullptr, failed->request);
    EXPECT_EQ(nullptr, failed->GetAsset<GameObject>());
    EXPECT_TRUE(fetch->IsDone());
    String* error = nullptr;
    // The null result has two meanings, told apart by the second argument: left null while the
    // bundle is merely not there yet, set to the error when its download failed.
    EXPECT_EQ(nullptr, BundleManager::GetLoadedBundle(S("objects"), error));
    EXPECT_NE(nullptr, error);
    EXPECT_EQ(1, BundleManager::pendingOperations->get_Count()) << "it stays pending";

    // Served now: a new load downloads it, its error goes, and the waiting
    // operation completes too.
    Serve("objects");
    BundleLoadOperation* retried =
        BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false);
    // The failed operation already counts as done because of its error, so IsDone() alone would be
    // true at once. Waiting for its request as well makes sure that it has gone on with the bundle
    // that arrived.
    RunUntil([&] { return retried->IsDone() && failed->request != nullptr && failed->IsDone(); });
    ASSERT_FALSE(HasFatalFailure());
    // One fetch for the 404 and one for the good answer. The operation that was waiting joins the
    // new download and does not start a third.
    EXPECT_EQ(2u, Fetches("/content/objects"));
    // Cleared before the call, so that the text from the earlier failure cannot be taken for the
    // result of this one.
    error = nullptr;
    EXPECT_NE(nullptr, BundleManager::GetLoadedBundle(S("objects"), error));
    EXPECT_EQ(nullptr, error);
    EXPECT_EQ("rock", NameOf(BundleManager::GetAsset<GameObject>(S("objects"), S("rock"))));
}

TEST_F(BundleManagerTest, AnAnswerThatIsNoBundleIsRecordedAsTheNamesError)
{
    // The server answers without an error here, so the download itself succeeds and the fault
    // shows when the bytes are opened. That has to end in the same state as a failed download: an
    // error on the operation and nothing in the loaded list.
    m_Server.AddBody("/content/objects", "this is not a bundle");
    ReportCapture reports;
    BundleLoadOperation* operation =
        BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false);
    WaitDone(operation);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(nullptr, operation->downloadError);
    EXPECT_EQ(0, BundleManager::loadedBundles->get_Count());
}

TEST_F(BundleManagerTest, UnloadAllLeavesNothingToFind)
{
    BundleLoadOperation* rock =
        BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false);
    WaitDone(rock);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, BundleManager::GetAsset<GameObject>(S("objects"), S("rock")));
    // The capture starts after the load, so the counts below cover the messages of the unloading
    // and not those of the load before it.
    ReportCapture reports;
    // With one bundle loaded the log runs from 1 before to 0 after. The asset loaded from it must
    // not be found any more either, although its operation had finished.
    BundleManager::UnloadAll();
    EXPECT_EQ(nullptr, BundleManager::GetAsset<GameObject>(S("objects"), S("rock")));
    EXPECT_EQ(0, BundleManager::loadedBundles->get_Count());
    EXPECT_EQ(1, reports.CountContaining("1 bundles loaded before unloading objects"));
    EXPECT_EQ(1, reports.CountContaining("Unloaded bundle objects."));
    EXPECT_EQ(1, reports.CountContaining("0 bundles loaded after unloading objects"));
    // Unloading a name that is not loaded only counts.
    BundleManager::UnloadBundle(S("props"));
    EXPECT_EQ(1, reports.CountContaining("0 bundles loaded before unloading props"));
    EXPECT_EQ(0, reports.CountContaining("Unloaded bundle props"));
}

TEST_F(BundleManagerTest, ARefusedBundleNameDownloadsNothingAndEndsItsOperations)
{
    // Each name would lead out of a single path segment if it were put behind the base address: by
    // a parent folder, a slash of either kind, a scheme, a query, a fragment, an encoded slash or
    // a control character. For example "/content/" and "a?b" would ask for "/content/a" with a
    // query.
    const char* const names[] = {"../objects", "a/b",   "a\\b",  "http:x", "a?b",
                                 "a#b",        "a%2Fb", "a\x01", "a..b"};
    ReportCapture reports;
    for (const char* name : names)
    {
        BundleLoadOperation* operation =
            BundleManager::LoadAssetAsync(S(name), S("rock"), GameObjectType(), false);
        // A fixed stretch of time is run, because nothing is downloaded that could be waited for.
        // The operation must have ended by then with an error and must not hang on a bundle that
        // will not come.
        Advance(0.2);
        EXPECT_TRUE(operation->IsDone()) << name;
        EXPECT_NE(nullptr, operation->downloadError) << name;
        // At least one report for each name is required and more are allowed, since the text to
        // look for is matched as a part of the message.
        EXPECT_LE(1, reports.CountContaining(std::string("Refused bundle name: ") + name)) << name;
    }
    EXPECT_TRUE(m_Server.Requests().empty());
    EXPECT_EQ(0, BundleManager::downloads->get_Count());
}

TEST_F(BundleManagerTest, AStoredHashThatIsNoHashReadsAsNoneAndIsReportedOnce)
{
    // Put into the preferences before any load, in the place where a manifest's hash would be. The
    // load has to treat it as if no hash were stored and still bring the bundle in.
    m_Prefs.strings[std::string(Kelvandor::BundleHashKeyPrefix) + "objects"] = "not-a-hash";
    ReportCapture reports;
    BundleLoadOperation* rock =
        BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false);
    WaitDone(rock);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ("rock", NameOf(BundleManager::GetAsset<GameObject>(S("objects"), S("rock"))));
    // Unloading makes the second load start from the beginning and read the stored hash again. The
    // count of one at the end shows that the bad value is reported for the first reading alone.
    BundleManager::UnloadAll();
    BundleLoadOperation* again =
        BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false);
    WaitDone(again);
    EXPECT_EQ(1,
              reports.CountContaining("Stored bundle hash is not 32 hexadecimal digits: objects"));
}

TEST_F(BundleManagerTest, ALoadWithNoManagerInTheSceneIsReportedOnce)
{
    // Just the static pointer is cleared; the component stays in the scene. The two loads below
    // name different bundles, so a single report shows that the message is given once and not once
    // for each bundle.
    Kelvandor::BundleManager::instance = nullptr;
    ReportCapture reports;
    BundleManager::LoadAssetAsync(S("objects"), S("rock"), GameObjectType(), false);
    BundleManager::LoadAssetAsync(S("props"), S("lamp"), GameObjectType(), false);
    EXPECT_EQ(1, reports.CountContaining("no BundleManager in the scene"));
}
} // namespace

namespace
{
using Kelvandor::BundleLoaderBase;
using Kelvandor::BundleLoaderRoutine;

// Adds a loader component to the manager's fixture. The loader's methods return routines, which do
// nothing until they are started and frames run, so the tests pass them to RunRoutine.
class BundleLoaderTest : public BundleManagerTest
{
protected:
    void SetUp() override
    {
        BundleManagerTest::SetUp();
        // The flag is static and would stay set from an earlier test. The report about a platform
        // without a content folder would then be missing from the test that counts it.
        BundleLoaderBase::reportedNoFolder = false;
        m_Loader = Keep(Make("Loader"))->AddComponent<BundleLoaderBase>();
        ASSERT_NE(nullptr, m_Loader);
    }

    // Starts the loader's routine and runs frames until it has ended.
    void RunRoutine(System::Collections::IEnumerator* routine)
    {
        // The cast gives access to m_State, whose value of -1 marks a routine that has ended. The
        // pointer is taken before the routine is started, so its end can be watched from outside.
        auto* iterator = ScriptCast<BundleLoaderRoutine>(routine);
        m_Loader->StartCoroutine(routine);
        RunUntil([iterator] { return iterator->m_State == -1; });
    }

    BundleLoaderBase* m_Loader = nullptr;
};

TEST_F(BundleLoaderTest, LoadAssetOfAFailedBundleLogsItsLineOnce)
{
    m_Server.AddBody("/content/objects", "missing", static_cast<std::size_t>(-1), 404);
    ReportCapture reports;
    RunRoutine(m_Loader->LoadAsset(S("objects"), S("rock"), GameObjectType(), false));
    ASSERT_FALSE(HasFatalFailure());
    // The routine has ended by now, while the failed operation stays pending in the manager.
    // Another second of frames shows that the line is not logged again as long as it waits there.
    Advance(1.0);
    EXPECT_EQ(1, reports.CountContaining("objects / rock: the bundle failed to load"));
}

TEST_F(BundleLoaderTest, LoadAllAssetsWaitsForTheLoadAndLogsItsFrames)
{
    ReportCapture reports;
    RunRoutine(m_Loader->LoadAllAssets(S("objects"), true));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::LoadAllStartLog));
    // The frame number at the end of the message differs from run to run, so the text to look for
    // stops just before it.
    EXPECT_EQ(1, reports.CountContaining("Loaded all assets of objects at frame "));
    EXPECT_EQ("rock", NameOf(BundleManager::GetAssetFromAll<GameObject>(S("objects"), S("rock"))));
}

TEST_F(BundleLoaderTest, AYieldedBundleFetchResumesWhetherOrNotTheBundleIsLoaded)
{
    // The routine ends although the bundle is not loaded yet. Yielding on a bundle fetch must not
    // be taken as waiting for the bundle, and code that needs its content has to wait for the
    // loaded list.
    RunRoutine(m_Loader->LoadBundle(S("objects"), false));
    ASSERT_FALSE(HasFatalFailure());
    // The fetch only started the download; the bundle arrives later.
    RunUntil([] { return BundleManager::loadedBundles->ContainsKey(S("objects")); });
}

TEST_F(BundleLoaderTest, InitializeSetsTheLocalBaseAndLoadsTheManifestOnlyOnline)
{
    // The expected address is built from the path the engine reports, so the test holds wherever
    // the streaming assets lie on the machine.
    const std::string streaming =
        ScriptStringToUTF8(OrvixEngine::Application::get_streamingAssetsPath());
    RunRoutine(m_Loader->Initialize());
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ("file://" + streaming + "/Bundles/ios/",
              ScriptStringToUTF8(BundleManager::baseDownloadUrl));
    // The local address is set although the start is offline, but no manifest is asked for. The
    // second run, online, makes the one request counted below.
    EXPECT_TRUE(m_Server.Requests().empty());

    SetOnline(true);
    RunRoutine(m_Loader->Initialize());
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(nullptr, BundleManager::manifest.Get()) << "waited for";
    EXPECT_EQ(1u, Fetches("/content/ios"));

    // A platform without a content folder: said once, no manifest.
    SetPlatform(4);
    ReportCapture reports;
    RunRoutine(m_Loader->Initialize());
    RunRoutine(m_Loader->Initialize());
    ASSERT_FALSE(HasFatalFailure());
    // The platform's folder name is empty here, so the two slashes around it meet: "/Bundles/",
    // nothing, "/".
    EXPECT_EQ("file://" + streaming + "/Bundles//",
              ScriptStringToUTF8(BundleManager::baseDownloadUrl));
    EXPECT_EQ(1, reports.CountContaining("No content folder for this platform"));
    // Still the one fetch from before: although the status is online, neither of the two runs
    // without a platform folder asked for a manifest.
    EXPECT_EQ(1u, Fetches("/content/ios"));
}

TEST_F(BundleLoaderTest, LoadLevelLoadsAStreamedSceneFromABundle)
{
    ReportCapture reports;
    RunRoutine(m_Loader->LoadLevel(S("Streamed"), S("level"), true));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(1, reports.CountContaining("Loading level Streamed at frame "));
    EXPECT_EQ(1, reports.CountContaining("Loaded level Streamed at frame "));
    // The log lines show that the routine ran to its end. Finding an object of the streamed scene
    // by name shows that the scene's content is really there.
    EXPECT_NE(nullptr, OrvixEngine::GameObject::Find(S("StreamedMarker")));
}
} // namespace

// The boot loader's content catalog: the look-ups over a hand-written
// catalog (two groups of one name, two entries of one key, a marker in
// another case, song group 12, a value that leaves its path segment) and
// the fetch from the built-in text, the catalog bundle and the stored copy.
namespace
{
using Kelvandor::BootLoader;
using Kelvandor::CatalogRef;
using Kelvandor::ContentKeys;

// Adds a race controller and a boot loader. FetchCatalog chooses between the built-in text and the
// downloaded or stored one by the controller's useDownloadedContent, which is on here; the test of
// the built-in text turns it off.
class BootLoaderCatalogTest : public BundleManagerTest
{
protected:
    void SetUp() override
    {
        BundleManagerTest::SetUp();
        m_Race = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
        ASSERT_NE(nullptr, m_Race);
        Kelvandor::RaceContext::raceController = m_Race;
        m_Race->useDownloadedContent = true;
        m_Loader = Keep(Make("Boot"))->AddComponent<BootLoader>();
        ASSERT_NE(nullptr, m_Loader);
        // The same text that the catalog bundle carries, which lets the tests compare the stored
        // copy with it character by character.
        m_CatalogText = FileText(std::string(ORVIX_CONTENT_FIXTURE_DIR) + "/catalog.json");
        ASSERT_FALSE(m_CatalogText.empty());
    }
    void TearDown() override
    {
        // The bundle of a fetched catalog is held in a static member, apart from the manager's
        // loaded list, so it is closed here by hand. Tests that fetch nothing leave it null.
        if (BootLoader::catalogBundle != nullptr)
            BootLoader::catalogBundle->Unload(true);
        BootLoader::catalogBundle = nullptr;
        Kelvandor::RaceContext::raceController = nullptr;
        BundleManagerTest::TearDown();
    }

    // The catalog fixture's text asset, as the game scene ships it.
    void ShipBuiltInCatalog()
    {
        // The catalog fixture is served under another name on purpose. Loading it this way leaves
        // the count of "/content/catalog" at zero, which the test of the built-in text relies on.
        Serve("catalog", "builtin");
        BundleLoadOperation* load = BundleManager::LoadAssetAsync(
            S("builtin"), S("Catalog"), ScriptTypeObjectOf<OrvixEngine::TextAsset>(), false);
        WaitDone(load);
        m_Loader->builtInCatalog =
            BundleManager::GetAsset<OrvixEngine::TextAsset>(S("builtin"), S("Catalog"));
        ASSERT_NE(nullptr, m_Loader->builtInCatalog);
    }

    // Online with a manifest that lists the catalog bundle, served from the
    // fixture named.
    void GoOnlineServing(const char* catalogFixture)
    {
        // Replaces the manifest from the base set-up, still under "ios". The catalog bundle is
        // served under the name "catalog" whichever fixture it comes from, so a bad one can take
        // the place of the good one.
        Serve("catalog-manifest", "ios");
        Serve(catalogFixture, "catalog");
        SetOnline(true);
        BundleLoadOperation* manifest = BundleManager::LoadManifest(S("ios"));
        ASSERT_NE(nullptr, manifest);
        WaitDone(manifest);
        ASSERT_NE(nullptr, BundleManager::manifest.Get());
    }

    // Starts the fetch and runs frames until its state is -1. It returns after a failed fetch as
    // well, so the tests look at the loader's catalog to see how it went.
    void Fetch()
    {
        System::Collections::IEnumerator* routine = m_Loader->FetchCatalog();
        auto* iterator = ScriptCast<Kelvandor::CatalogFetchRoutine>(routine);
        m_Loader->StartCoroutine(routine);
        RunUntil([iterator] { return iterator->m_State == -1; });
    }

    std::string StoredText()
    {
        return ScriptStringToUTF8(OrvixEngine::PlayerPrefs::GetString(ContentKeys::CatalogCacheKey,
                                                                      System::String::get_Empty()));
    }

    // The look-up's raise, as its message; empty when it returned.
    template <class Lookup> static std::string RaisedBy(Lookup lookup)
    {
        try
        {
            lookup();
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            // The script exception travels inside a C++ wrapper, and the cast gives null when it
            // is of another type. Such a raise is returned as "other", so it fails the comparison
            // and does not pass for a look-up that returned.
            auto* missing =
                ScriptCatch<System::Collections::Generic::KeyNotFoundException>(wrapper);
            return missing != nullptr ? ScriptStringToUTF8(missing->get_Message()) : "other";
        }
        return std::string();
    }

    Kelvandor::RaceController* m_Race = nullptr;
    BootLoader* m_Loader = nullptr;
    std::string m_CatalogText;
};

TEST_F(BootLoaderCatalogTest, LookUpsTakeTheFirstGroupAndEntryAndOnlyTheExactMarkerIsLocal)
{
    m_Loader->catalog = BootLoader::ReadCatalog(S(m_CatalogText.c_str()));
    ASSERT_NE(nullptr, m_Loader->catalog);
    // A songId of 0 sends the case to FindEntry with its group. Any other number goes to
    // FindSongEntry, which needs no group, so those rows leave it null.
    struct Case
    {
        int songId;
        const char* group;
        const char* key;
        CatalogRef expected;
    };
    // The first three rows look in named groups, the last two in song groups. Songs 1 and 12 stand
    // side by side so that a look-up matching just the start of "song12" would be caught. The flag
    // in each row is the isLocal expected from the entry's marker.
    const Case cases[] = {
        {0, "data", "data", {0, S("data"), true}},
        {0, "items", "color", {0, S("textures"), false}},
        {0, "items", "variants", {0, S("variants"), false}},
        {1, nullptr, "music", {1, S("song1"), true}},
        {12, nullptr, "music", {12, S("song12"), false}},
    };
    for (const Case& c : cases)
    {
        const CatalogRef found = c.songId == 0 ? m_Loader->FindEntry(S(c.group), S(c.key))
                                               : m_Loader->FindSongEntry(c.songId, S(c.key));
        EXPECT_TRUE(found.Equals(c.expected))
            << c.key << ": " << found.songId << " " << ScriptStringToUTF8(found.value) << " "
            << found.isLocal;
    }
    // Equal only when all three members are.
    EXPECT_FALSE((CatalogRef{0, S("data"), true}).Equals(CatalogRef{1, S("data"), true}));
    EXPECT_FALSE((CatalogRef{0, S("data"), true}).Equals(CatalogRef{0, S("data"), false}));
    // The two values differ in the case of one letter, so the comparison of values has to be
    // case-sensitive.
    EXPECT_FALSE((CatalogRef{0, S("data"), true}).Equals(CatalogRef{0, S("Data"), true}));
}

TEST_F(BootLoaderCatalogTest, AMissingCatalogGroupOrEntryRaisesOneErrorNamingThem)
{
    // No catalog has been read yet. The look-up raises the same type of exception as for a missing
    // entry, so callers have one kind of failure to handle, with a text that says which it was.
    EXPECT_EQ("Content catalog: none is loaded, looking for entry data in group data",
              RaisedBy([this] { m_Loader->FindEntry(S("data"), S("data")); }));
    m_Loader->catalog = BootLoader::ReadCatalog(S(m_CatalogText.c_str()));
    ASSERT_NE(nullptr, m_Loader->catalog);
    EXPECT_EQ("Content catalog: no entry data in group shop",
              RaisedBy([this] { m_Loader->FindEntry(S("shop"), S("data")); }));
    EXPECT_EQ("Content catalog: no entry songs in group data",
              RaisedBy([this] { m_Loader->FindEntry(S("data"), S("songs")); }));
    // Song groups are not named groups, and song 2 has no group.
    EXPECT_EQ("Content catalog: no entry music in group song1",
              RaisedBy([this] { m_Loader->FindEntry(S("song1"), S("music")); }));
    EXPECT_EQ("Content catalog: no entry music in group song2",
              RaisedBy([this] { m_Loader->FindSongEntry(2, S("music")); }));
}

TEST_F(BootLoaderCatalogTest, WithDownloadedContentOffTheBuiltInTextIsUsedWhateverTheConnection)
{
    ShipBuiltInCatalog();
    ASSERT_FALSE(HasFatalFailure());
    m_Race->useDownloadedContent = false;
    // This stored catalog has no named groups. If it were used by mistake, the count further down
    // would be 0 and not the 3 of the built-in text.
    OrvixEngine::PlayerPrefs::SetString(ContentKeys::CatalogCacheKey, S("{\"namedGroups\": []}"));
    for (const bool online : {false, true})
    {
        SetOnline(online);
        // Cleared on each pass, so that the online pass cannot succeed on the catalog which the
        // offline pass left behind.
        m_Loader->catalog = nullptr;
        Fetch();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(nullptr, m_Loader->catalog) << online;
        EXPECT_EQ(3, m_Loader->catalog->namedGroups->get_Count());
    }
    EXPECT_EQ(0u, Fetches("/content/catalog"));
}

TEST_F(BootLoaderCatalogTest, OnlineTheCatalogBundleIsFetchedThroughTheCacheAndItsTextStored)
{
    GoOnlineServing("catalog");
    ASSERT_FALSE(HasFatalFailure());
    Fetch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, m_Loader->catalog);
    EXPECT_EQ(2, m_Loader->catalog->songGroups->get_Count());
    // What is stored is the text as downloaded, not a form written out again from the parsed
    // catalog, so a later offline start reads exactly the same input.
    EXPECT_EQ(m_CatalogText, StoredText());
    EXPECT_EQ(1u, Fetches("/content/catalog"));
    // A second fetch with the same hash is the download cache's copy.
    BootLoader::catalogBundle->Unload(true);
    // The bundle is closed and the static cleared by hand, so the second fetch has to open it
    // again. The fetch count staying at one then proves that the bytes came from the cache.
    BootLoader::catalogBundle = nullptr;
    m_Loader->catalog = nullptr;
    Fetch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, m_Loader->catalog);
    EXPECT_EQ(1u, Fetches("/content/catalog"));
}

TEST_F(BootLoaderCatalogTest, OfflineTheStoredTextIsUsedAndOnAFirstStartNoCatalogIsSet)
{
    {
        // The capture covers the first fetch alone. Nothing is stored and there is no connection,
        // so the fetch ends with one report and leaves the catalog null, and a look-up after it
        // raises.
        ReportCapture reports;
        Fetch();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(nullptr, m_Loader->catalog);
        EXPECT_EQ(1, reports.CountContaining("Content catalog: no catalog text"));
    }
    EXPECT_FALSE(RaisedBy([this] { m_Loader->FindSongEntry(1, S("music")); }).empty());

    // The second fetch differs from the first in this stored text alone; the connection is still
    // down. The empty request list at the end covers both fetches.
    OrvixEngine::PlayerPrefs::SetString(ContentKeys::CatalogCacheKey, S(m_CatalogText.c_str()));
    Fetch();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, m_Loader->catalog);
    EXPECT_TRUE(m_Loader->FindSongEntry(1, S("music")).isLocal);
    EXPECT_TRUE(m_Server.Requests().empty());
}

TEST_F(BootLoaderCatalogTest, ADownloadThatIsNoCatalogLeavesItUnsetAndTheStoredCopyKept)
{
    OrvixEngine::PlayerPrefs::SetString(ContentKeys::CatalogCacheKey, S(m_CatalogText.c_str()));
    // A good copy is stored and a bad catalog is served. The fetch must neither fall back on the
    // stored copy in this start nor overwrite it, so that a later offline start still has a
    // catalog to read.
    GoOnlineServing("bad-catalog");
    ASSERT_FALSE(HasFatalFailure());
    ReportCapture reports;
    Fetch();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(nullptr, m_Loader->catalog);
    EXPECT_EQ(1, reports.CountContaining("Content catalog: the text is no catalog: "));
    // The report also carries the place in the text where reading stopped, which for this fixture
    // is in its second line.
    EXPECT_EQ(1, reports.CountContaining("Line 2"));
    EXPECT_EQ(m_CatalogText, StoredText());
}

TEST_F(BootLoaderCatalogTest,
       AFailedDownloadLogsItsErrorWithTheAddressThenTheAnswerAndSetsNoCatalog)
{
    OrvixEngine::PlayerPrefs::SetString(ContentKeys::CatalogCacheKey, S(m_CatalogText.c_str()));
    // The same steps as GoOnlineServing, but without serving a catalog bundle: the manifest lists
    // it while the server answers 404 for it.
    Serve("catalog-manifest", "ios");
    SetOnline(true);
    BundleLoadOperation* manifest = BundleManager::LoadManifest(S("ios"));
    WaitDone(manifest);
    ASSERT_NE(nullptr, BundleManager::manifest.Get());
    m_Server.AddBody("/content/catalog", "no such bundle", static_cast<std::size_t>(-1), 404);
    ReportCapture reports;
    Fetch();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(nullptr, m_Loader->catalog);
    // The message joins the server's status with the full address that was asked for, so the log
    // shows which server failed.
    EXPECT_EQ(1, reports.CountContaining("404: Not Found at " + m_Server.Url("/content/catalog")));
    // Then the answer's headers: none reach a failed cached download. The
    // body is not asked for (a cached download refuses its text).
    EXPECT_EQ(2u, reports.Messages().size());
    // These two texts would show that the answer's headers or body had been read from a download
    // that has neither to give. The count of messages above would not say which of them had
    // appeared.
    EXPECT_EQ(0, reports.CountContaining("NullReferenceException"));
    EXPECT_EQ(0, reports.CountContaining("can only be accessed using the assetBundle property"));
    EXPECT_EQ(m_CatalogText, StoredText());
}

TEST_F(BootLoaderCatalogTest, ACatalogValueThatLeavesItsPathSegmentIsRefusedByTheManager)
{
    m_Loader->catalog = BootLoader::ReadCatalog(S(m_CatalogText.c_str()));
    ASSERT_NE(nullptr, m_Loader->catalog);
    // The look-up hands the value back as it stands in the catalog. Checking names is left to the
    // manager, so a value from a catalog must go through it before it becomes part of an address.
    const CatalogRef escape = m_Loader->FindEntry(S("items"), S("escape"));
    EXPECT_EQ("../outside", ScriptStringToUTF8(escape.value));
    ReportCapture reports;
    BundleManager::LoadBundle(escape.value, false, escape.isLocal);
    EXPECT_EQ(0, BundleManager::downloads->get_Count());
    EXPECT_TRUE(m_Server.Requests().empty());
}
TEST_F(BootLoaderCatalogTest, TheNameTablesAreFilledOnFirstUseStableAndTheSixTablesDistinct)
{
    using Kelvandor::StartupAssetNames;
    // The conversion to a string pointer fills the entry on first use. Get() below has to return
    // that same object, which a table that made a new string on each read would fail.
    System::String* first = ContentKeys::SongTableName;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, ContentKeys::SongTableName.Get()) << "the same text object on a second read";
    // Two tables hold a name for the song table. They have to agree in text; whether they share
    // one string object is not tested.
    EXPECT_TRUE(System::String::Equals(first, StartupAssetNames::SongTableName));
    EXPECT_EQ("color", ScriptStringToUTF8(ContentKeys::TextureBundleKey));
    std::set<std::string> names;
    for (int i = 0; i < StartupAssetNames::kCount; ++i)
    {
        ASSERT_NE(nullptr, StartupAssetNames::Get(i)) << i;
        names.insert(ScriptStringToUTF8(StartupAssetNames::Get(i)));
    }
    // Equal names would fall together in the set, so a size of six proves them distinct. Index 6
    // is the first one past the end and gives null, not an error.
    EXPECT_EQ(6u, names.size());
    EXPECT_EQ(nullptr, StartupAssetNames::Get(6));
    // The seven catalog constants are distinct too, but the data group's.
    const std::set<std::string> keys = {ScriptStringToUTF8(ContentKeys::SongTableName),
                                        ScriptStringToUTF8(ContentKeys::SongAllAssetsKey),
                                        ScriptStringToUTF8(ContentKeys::DataGroupName),
                                        ScriptStringToUTF8(ContentKeys::SongBundleKey),
                                        ScriptStringToUTF8(ContentKeys::ItemGroupName),
                                        ScriptStringToUTF8(ContentKeys::TextureBundleKey),
                                        ScriptStringToUTF8(ContentKeys::ItemVariantBundleKey)};
    EXPECT_EQ(7u, keys.size());
}
} // namespace

// The game's content as the build makes it: every bundle of the shipped
// catalog opened from the streaming-assets folder through the bundle
// manager, the data bundle's tables and beat maps, the song bundles, the
// item and segment prefabs, and the manifest's hashes.
namespace
{
using Kelvandor::BootLoader;
using Kelvandor::CatalogRef;
using Kelvandor::ContentKeys;

// Root of the game's raw files. The bundles and their manifest lie below it in Bundles/ios, and
// the beat maps lie directly in it as text files.
const std::string kGameRaw = ORVIX_GAME_RAW_DIR;

// The MD5 of a file as 32 lower-case hexadecimal digits, by md5sum.
std::string FileMd5(const std::string& path)
{
    // md5sum prints the digest first and the file name after it, so the first 32 characters are
    // the digest, and a path too long for the buffer is cut without harm. If the command gives no
    // output, the result is empty and matches no hash.
    std::string text;
    if (FILE* pipe = ::popen(("md5sum '" + path + "'").c_str(), "r"))
    {
        char buffer[128] = {};
        if (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
            text = buffer;
        ::pclose(pipe);
    }
    return text.substr(0, 32);
}

// Works on the bundles the game ships and not on the small fixtures. Tests name a bundle by its
// catalog reference and let Load or Text fetch an asset from it.
class GameContentTest : public BundleManagerTest
{
protected:
    void SetUp() override
    {
        BundleManagerTest::SetUp();
        // Replaces the folder of copied fixtures which the base set-up chose, so that local loads
        // now read the shipped bundles.
        BundleManager::baseDownloadUrl = S(("file://" + kGameRaw + "/Bundles/ios/").c_str());
        m_Loader = Keep(Make("Boot"))->AddComponent<BootLoader>();
        ASSERT_NE(nullptr, m_Loader);
        m_Loader->catalog = BootLoader::ReadCatalog(
            S(FileText(std::string(ORVIX_GAME_CONTENT_SOURCE_DIR) + "/catalog.json").c_str()));
        ASSERT_NE(nullptr, m_Loader->catalog);
    }

    // Loads an asset of the shipped bundle and waits for it.
    template <class T> T* Load(const CatalogRef& ref, const std::string& asset)
    {
        // A reference that is not local is noted as a failure but still loaded. An asset that
        // cannot be loaded comes back as null, which callers have to test before they use it.
        EXPECT_TRUE(ref.isLocal) << asset;
        BundleLoadOperation* load = BundleManager::LoadAssetAsync(
            ref.value, S(asset.c_str()), ScriptTypeObjectOf<T>(), ref.isLocal);
        WaitDone(load);
        return BundleManager::GetAsset<T>(ref.value, S(asset.c_str()));
    }

    std::string Text(const CatalogRef& ref, const std::string& asset)
    {
        auto* text = Load<OrvixEngine::TextAsset>(ref, asset);
        return text != nullptr ? ScriptStringToUTF8(text->get_text()) : std::string("(none)");
    }

    BootLoader* m_Loader = nullptr;
};

TEST_F(GameContentTest, EveryShippedBundleOfTheCatalogOpensFromTheStreamingAssets)
{
    // A set, because several entries may name the same bundle. The size is then the number of
    // different bundles, and that is the number of results to wait for.
    std::set<std::string> names;
    for (auto* groups : {m_Loader->catalog->namedGroups, m_Loader->catalog->songGroups})
        for (Kelvandor::CatalogGroup* group : *groups)
            for (Kelvandor::CatalogEntry* entry : *group->entries)
            {
                EXPECT_TRUE(System::String::Equals(entry->text, ContentKeys::LocalMarker));
                names.insert(ScriptStringToUTF8(entry->value));
                BundleManager::LoadBundle(entry->value, false, true);
            }
    // 1 + 6 + 8 * 3 makes 31 bundles, the last 24 being three for each of the eight songs. A song
    // or an item added to the catalog changes this sum.
    EXPECT_EQ(1u + 6u + 8u * 3u, names.size());
    RunUntil(
        [&names]
        {
            // Loaded and failed bundles are added together, so a bundle that cannot be opened ends
            // the wait as well. The loop after it then names the one that is missing.
            return BundleManager::loadedBundles->get_Count() +
                       BundleManager::downloadErrors->get_Count() >=
                   static_cast<std::int32_t>(names.size());
        });
    ASSERT_FALSE(HasFatalFailure());
    for (const std::string& name : names)
        EXPECT_TRUE(BundleManager::loadedBundles->ContainsKey(S(name.c_str()))) << name;
    EXPECT_EQ(0, BundleManager::downloadErrors->get_Count());
    EXPECT_TRUE(m_Server.Requests().empty());

    // The manifest lists every bundle, the catalog's own too, with its MD5.
    names.insert(ScriptStringToUTF8(ContentKeys::CatalogBundleName));
    // The catalog has no entry for the manifest's own bundle, so a reference is made by hand to go
    // through the same helper.
    auto* manifest = Load<OrvixEngine::AssetBundleManifest>(CatalogRef{0, S("ios"), true},
                                                            "AssetBundleManifest");
    ASSERT_NE(nullptr, manifest);
    ScriptArray<String*>* listed = manifest->GetAllAssetBundles();
    ASSERT_EQ(static_cast<std::int32_t>(names.size()), listed->Length());
    for (std::int32_t i = 0; i < listed->Length(); ++i)
    {
        const std::string name = ScriptStringToUTF8(listed->At(i));
        EXPECT_EQ(1u, names.count(name)) << name;
        // The manifest's hash has to be the MD5 of the bundle file as shipped. A bundle that is
        // changed without its manifest being built again fails here, with its name in the message.
        EXPECT_EQ(FileMd5(kGameRaw + "/Bundles/ios/" + name),
                  ScriptStringToUTF8(manifest->GetAssetBundleHash(listed->At(i)).ToString_Impl()))
            << name;
    }
}

TEST_F(GameContentTest, TheDataBundleHoldsTheSixTablesAndEveryBeatMap)
{
    // The data group's name is also the key of its one bundle, so the same constant is passed
    // twice.
    const CatalogRef data =
        m_Loader->FindEntry(ContentKeys::DataGroupName, ContentKeys::DataGroupName);
    using Kelvandor::StartupAssetNames;
    // The tables are asked for by index, so the order of StartupAssetNames is fixed by this test:
    // songs, levels, race tuning, shop, effects and rewards at 0 to 5. Moving a name would hand a
    // table's text to the wrong type.
    const std::string songs = Text(data, ScriptStringToUTF8(StartupAssetNames::Get(0)));
    auto* table = Kelvandor::GameJson::DeserializeObject<Kelvandor::SongTable>(S(songs.c_str()));
    ASSERT_NE(nullptr, table);
    ASSERT_EQ(8, table->songs->get_Count());
    // The list counts from 0 and the songs from 1, so item 7 is song 8.
    EXPECT_EQ("song8", ScriptStringToUTF8(table->songs->get_Item(7)->name));
    EXPECT_EQ("Cover8", ScriptStringToUTF8(table->songs->get_Item(7)->assets->textureName));
    EXPECT_NE(nullptr, Kelvandor::GameJson::DeserializeObject<Kelvandor::LevelSet>(
                           S(Text(data, ScriptStringToUTF8(StartupAssetNames::Get(1))).c_str())));
    EXPECT_NE(nullptr, Kelvandor::GameJson::DeserializeObject<Kelvandor::RaceTuningTable>(
                           S(Text(data, ScriptStringToUTF8(StartupAssetNames::Get(2))).c_str())));
    auto* shop = Kelvandor::GameJson::DeserializeObject<Kelvandor::ShopCatalogue>(
        S(Text(data, ScriptStringToUTF8(StartupAssetNames::Get(3))).c_str()));
    ASSERT_NE(nullptr, shop);
    EXPECT_EQ(8, shop->tracks->get_Count());
    EXPECT_NE(nullptr, Kelvandor::GameJson::DeserializeObject<Kelvandor::EffectsTable>(
                           S(Text(data, ScriptStringToUTF8(StartupAssetNames::Get(4))).c_str())));
    EXPECT_NE(nullptr, Kelvandor::GameJson::DeserializeObject<Kelvandor::RewardConfig>(
                           S(Text(data, ScriptStringToUTF8(StartupAssetNames::Get(5))).c_str())));
    // 32 beat maps, each the streaming-assets file's text, named without
    // the extension.
    int beatMaps = 0;
    for (int song = 1; song <= 8; ++song)
        for (int level = 1; level <= 4; ++level)
        {
            // Song 3 at level 2 gives "beatmap_3_2" in the bundle and "beatmap_3_2.txt" in the
            // folder. With 8 songs and 4 levels that makes the 32 counted at the end.
            const std::string name =
                "beatmap_" + std::to_string(song) + "_" + std::to_string(level);
            EXPECT_EQ(FileText(kGameRaw + "/" + name + ".txt"), Text(data, name)) << name;
            ++beatMaps;
        }
    EXPECT_EQ(32, beatMaps);
}

TEST_F(GameContentTest, EachSongBundleHoldsItsClipAndTextureAndEachItemItsPrefabAndPicture)
{
    // The table is read from the import folder and not from the data bundle, so this test checks
    // the song bundles against the names the build started from.
    auto* table = Kelvandor::GameJson::DeserializeObject<Kelvandor::SongTable>(
        S(FileText(std::string(ORVIX_GAME_IMPORT_DIR) + "/songs.json").c_str()));
    ASSERT_NE(nullptr, table);
    for (std::int32_t song = 1; song <= 8; ++song)
    {
        Kelvandor::SongAssets* assets = table->songs->get_Item(song - 1)->assets;
        // Songs are numbered from 1 in the catalog, while the table's list starts at 0, hence song
        // here and song - 1 in the line above.
        const CatalogRef ref = m_Loader->FindSongEntry(song, ContentKeys::SongBundleKey);
        auto* clip = Load<OrvixEngine::AudioClip>(ref, ScriptStringToUTF8(assets->musicName));
        ASSERT_NE(nullptr, clip) << song;
        // More than a minute means that the full music is in the bundle and not a short
        // placeholder.
        EXPECT_GT(clip->get_length(), 60.0f) << song;
        auto* cover = Load<OrvixEngine::Texture2D>(ref, ScriptStringToUTF8(assets->textureName));
        ASSERT_NE(nullptr, cover) << song;
        EXPECT_EQ(256, cover->get_width());
        // The segment prefab, by the name the songs table gives.
        String* segment = table->songs->get_Item(song - 1)->segments->get_Item(0)->name;
        // The segment prefab is in a different bundle from the clip and the cover: the same song
        // group, but under the key that is also the song table's name. The first segment of each
        // song is the one tested.
        EXPECT_NE(nullptr,
                  Load<GameObject>(m_Loader->FindSongEntry(song, ContentKeys::SongTableName),
                                   ScriptStringToUTF8(segment)))
            << song;
    }
    // An item's catalogue name keys its prefab and picture, its id the theme
    // hit effects.
    const struct
    {
        const char* item;
        const char* id;
    } items[] = {{"Comet", "racer_1"}, {"Tempest", "racer_4"}};
    for (const auto& [item, id] : items)
    {
        const CatalogRef ref = m_Loader->FindEntry(ContentKeys::ItemGroupName, S(item));
        GameObject* prefab = Load<GameObject>(ref, item);
        ASSERT_NE(nullptr, prefab) << item;
        OrvixEngine::Transform* root = prefab->get_transform();
        EXPECT_NE(nullptr, root->Find(S("Particles")));
        // The slash in the name makes this a search in two steps, a child named Loop below the
        // child named Decor.
        EXPECT_NE(nullptr, root->Find(S("Decor/Loop")));
        EXPECT_NE(nullptr, root->Find(S("Decor/Finish")));
        // item is a plain character pointer, so item + 3 skips its first three letters: "Comet"
        // leaves "et" and the asset is "Pictureet", "Tempest" leaves "pest". The brackets are
        // needed, because without them the whole name would be appended first and then a single
        // character of value 3.
        EXPECT_NE(nullptr, Load<OrvixEngine::Texture2D>(ref, std::string("Picture") + (item + 3)));
        const CatalogRef variants =
            m_Loader->FindEntry(ContentKeys::ItemGroupName, ContentKeys::ItemVariantBundleKey);
        // The hit effects go by the item's id, as in "HitEffect_tap_racer_1", and lie together in
        // one bundle for all items, while prefab and picture are in the item's own.
        EXPECT_NE(nullptr, Load<GameObject>(variants, std::string("HitEffect_tap_") + id));
        EXPECT_NE(nullptr, Load<GameObject>(variants, std::string("HitEffect_hold_") + id));
    }
    const CatalogRef textures =
        m_Loader->FindEntry(ContentKeys::ItemGroupName, ContentKeys::TextureBundleKey);
    for (const char* texture : {"track_surface", "lane_marks", "sky_gradient", "placeholder"})
        EXPECT_NE(nullptr, Load<OrvixEngine::Texture2D>(textures, texture)) << texture;
}
// The item prefabs carry what the carousel drives, under the carousel's own
// names: the renderer's paint material and fade material with the
// properties their shaders declare, the decoration's renderer at full
// alpha, the trail; the texture bundle holds six paints of distinct colours.
TEST_F(GameContentTest, EachItemCarriesThePaintAndFadeMaterialsAndTheTextureBundleTheSixPaints)
{
    using Kelvandor::ItemCarousel;
    for (const char* item : {"Comet", "Viper", "Nova", "Tempest"})
    {
        GameObject* prefab = Load<GameObject>(m_Loader->FindEntry(ContentKeys::ItemGroupName, S(item)), item);
        ASSERT_NE(nullptr, prefab) << item;
        OrvixEngine::Material* paint = ItemCarousel::FindMaterial(prefab, ItemCarousel::HighlightMaterialName());
        OrvixEngine::Material* fade = ItemCarousel::FindMaterial(prefab, ItemCarousel::DecorMaterialName());
        ASSERT_NE(nullptr, paint) << item;
        ASSERT_NE(nullptr, fade) << item;
        // Both materials are looked up by name. If one look-up returned the other's material, the
        // checks below could pass on the wrong one.
        EXPECT_NE(paint, fade) << item;
        // The property names come from the carousel and not from literals here, so a change of a
        // name on either side, script or shader, shows up as a failure.
        for (String* property : {ItemCarousel::SwapTextureProperty(), ItemCarousel::GlowStrengthProperty(),
                                 ItemCarousel::GlowColorProperty(), ItemCarousel::ShineProperty()})
        {
            EXPECT_TRUE(paint->HasProperty(property)) << item << " " << ScriptStringToUTF8(property);
        }
        // The state an item has before the carousel touches it: full shine, no glow, no fade. The
        // numbers are stored constants and not the result of a calculation, so they are compared
        // exactly.
        EXPECT_EQ(1.0f, paint->GetFloat(ItemCarousel::ShineProperty())) << item;
        EXPECT_EQ(0.0f, paint->GetFloat(ItemCarousel::GlowStrengthProperty())) << item;
        EXPECT_TRUE(fade->HasProperty(ItemCarousel::DecorFadeProperty())) << item;
        EXPECT_EQ(0.0f, fade->GetFloat(ItemCarousel::DecorFadeProperty())) << item;
        OrvixEngine::Material* decor = ItemCarousel::DecorMaterial(prefab);
        ASSERT_NE(nullptr, decor) << item;
        EXPECT_EQ(1.0f, decor->get_color().a) << item;
        OrvixEngine::Transform* trail = prefab->get_transform()->Find(ItemCarousel::ItemParticleChild());
        ASSERT_NE(nullptr, trail) << item;
        EXPECT_NE(nullptr, trail->get_gameObject()->GetComponent<OrvixEngine::ParticleSystem>()) << item;
        // Its particles draw with a material (none draws them in the error colour).
        auto* trailRenderer = trail->get_gameObject()->GetComponent<OrvixEngine::Renderer>();
        ASSERT_NE(nullptr, trailRenderer) << item;
        EXPECT_NE(nullptr, trailRenderer->get_sharedMaterial()) << item;
        EXPECT_NE(nullptr, prefab->get_transform()->Find(ItemCarousel::ItemDecorChild())->Find(ItemCarousel::FinishTag()))
            << item;
    }
    // The shipped catalogue lists them, so the boot loads them, and its
    // palette shows each paint's colour on its swatch.
    auto* shop = Kelvandor::GameJson::DeserializeObject<Kelvandor::ShopCatalogue>(
        S(Text(m_Loader->FindEntry(ContentKeys::DataGroupName, ContentKeys::DataGroupName),
               ScriptStringToUTF8(Kelvandor::StartupAssetNames::Get(3)))
              .c_str()));
    ASSERT_NE(nullptr, shop);
    ASSERT_EQ(6, shop->palette->get_Count());
    std::set<std::string> listed;
    for (Kelvandor::TextureEntry* entry : *shop->textures)
        listed.insert(ScriptStringToUTF8(entry->name));
    const CatalogRef textures = m_Loader->FindEntry(ContentKeys::ItemGroupName, ContentKeys::TextureBundleKey);
    std::set<std::string> middles;
    for (int n = 1; n <= 6; ++n)
    {
        // The paints are named by the texture key and a number from 1, so "color1" to "color6".
        // Their swatches are in the palette at one less, 0 to 5.
        const std::string name = ScriptStringToUTF8(ContentKeys::TextureBundleKey) + std::to_string(n);
        EXPECT_EQ(1u, listed.count(name)) << name;
        auto* texture = Load<OrvixEngine::Texture2D>(textures, name);
        ASSERT_NE(nullptr, texture) << name;
        // The pixel in the middle stands for the whole paint and is compared with the swatch the
        // shop shows for it.
        const OrvixEngine::Color middle = texture->GetPixel(texture->get_width() / 2, texture->get_height() / 2);
        EXPECT_EQ(1.0f, middle.a) << name;
        const OrvixEngine::Color swatch = Kelvandor::ScriptUtility::HexToColor(shop->palette->get_Item(n - 1));
        // The tolerance is one and a half steps of an 8-bit channel, about 0.0059. A channel that
        // is off by one step (0.0039) through rounding passes, and one off by two (0.0078) fails.
        EXPECT_NEAR(middle.r, swatch.r, 1.5f / 255.0f) << name;
        EXPECT_NEAR(middle.g, swatch.g, 1.5f / 255.0f) << name;
        EXPECT_NEAR(middle.b, swatch.b, 1.5f / 255.0f) << name;
        char key[32];
        // Two decimals decide what counts as a different colour: 0.498 and 0.502 both become 0.50.
        // Paints that differ by less than that in all three channels would fall together and bring
        // the size below six.
        std::snprintf(key, sizeof(key), "%.2f %.2f %.2f", middle.r, middle.g, middle.b);
        middles.insert(key);
    }
    EXPECT_EQ(6u, middles.size());
}

// The carousel's looks over a real item: the highlight writes the paint
// material's glow, an instant paint puts the paint texture in at full glow
// and shine, an animated one dips the glow and brings the new paint in at
// the bottom of the dip, and the decoration at full strength sets the fade
// material's fade and the decoration's alpha.
TEST_F(GameContentTest, TheCarouselsLooksChangeTheMaterialPropertiesOfARealItem)
{
    using Kelvandor::ItemCarousel;
    const CatalogRef textures = m_Loader->FindEntry(ContentKeys::ItemGroupName, ContentKeys::TextureBundleKey);
    // The paints by their names, which count from 1: "color2" and "color5". The carousel is given
    // the indices 1 and 4 for them further down, as it counts from 0.
    auto* second = Load<OrvixEngine::Texture2D>(textures, ScriptStringToUTF8(ContentKeys::TextureBundleKey) + "2");
    auto* fifth = Load<OrvixEngine::Texture2D>(textures, ScriptStringToUTF8(ContentKeys::TextureBundleKey) + "5");
    ASSERT_NE(nullptr, second);
    ASSERT_NE(nullptr, fifth);
    GameObject* prefab = Load<GameObject>(m_Loader->FindEntry(ContentKeys::ItemGroupName, S("Viper")), "Viper");
    ASSERT_NE(nullptr, prefab);
    auto* item = Keep(static_cast<GameObject*>(OrvixEngine::Object::Instantiate(prefab)));
    ASSERT_NE(nullptr, item);
    auto* carousel = Keep(Make("Carousel"))->AddComponent<ItemCarousel>();
    ASSERT_NE(nullptr, carousel);
    // The two materials are looked up once and read through these pointers to the end, so the
    // carousel has to change the materials the item already has and not put copies in their place.
    OrvixEngine::Material* paint = ItemCarousel::FindMaterial(item, ItemCarousel::HighlightMaterialName());
    OrvixEngine::Material* fade = ItemCarousel::FindMaterial(item, ItemCarousel::DecorMaterialName());
    ASSERT_NE(nullptr, paint);
    ASSERT_NE(nullptr, fade);

    const OrvixEngine::Color colour = ItemCarousel::HighlightColour();
    EXPECT_EQ(paint, carousel->HighlightItem(item, false, colour));
    EXPECT_EQ(0.9f, paint->GetFloat(ItemCarousel::GlowStrengthProperty()));
    EXPECT_FLOAT_EQ(colour.a, paint->GetColor(ItemCarousel::GlowColorProperty()).a);

    // Shine is moved away from its resting 1.0 first. Without this the check below would pass even
    // if the instant paint did not write it.
    paint->SetFloat(ItemCarousel::ShineProperty(), 0.3f);
    carousel->ApplyVariant(item, 1, true, 1, 1.0f);
    EXPECT_EQ(second, paint->GetTexture(ItemCarousel::SwapTextureProperty()));
    EXPECT_EQ(1.0f, paint->GetFloat(ItemCarousel::ShineProperty()));

    carousel->ApplyVariant(item, 4, false, 1, 1.0f);
    // 0.3 seconds into the animated change the old paint is still on, while glow and shine are
    // already on their way down. A swap at this point would be seen as a jump.
    Advance(0.3);
    EXPECT_EQ(second, paint->GetTexture(ItemCarousel::SwapTextureProperty())) << "before the bottom of the dip";
    EXPECT_LT(paint->GetFloat(ItemCarousel::GlowStrengthProperty()), 0.9f);
    EXPECT_LT(paint->GetFloat(ItemCarousel::ShineProperty()), 1.0f);
    Advance(1.0);
    EXPECT_EQ(fifth, paint->GetTexture(ItemCarousel::SwapTextureProperty()));
    // After 1.3 seconds in all the new paint is in and both values are back where they were. They
    // got there in steps over many frames, so a small difference is allowed here, unlike after the
    // instant change.
    EXPECT_NEAR(0.9f, paint->GetFloat(ItemCarousel::GlowStrengthProperty()), 1e-4f);
    EXPECT_NEAR(1.0f, paint->GetFloat(ItemCarousel::ShineProperty()), 1e-4f);

    // This writes to two materials: the fade goes to the one found by the decoration's material
    // name, the alpha to the one the decoration's renderer draws with. Both have to be at 1 for
    // the decoration to be at full strength.
    ItemCarousel::ShowDecoration(item);
    EXPECT_EQ(1.0f, fade->GetFloat(ItemCarousel::DecorFadeProperty()));
    EXPECT_EQ(1.0f, ItemCarousel::DecorMaterial(item)->get_color().a);
}
} // namespace
