// Opening bundles from web streams fed in the test (stored streams of
// serialized files written with the engine's writer), the checks that refuse
// them with nothing left open, the registry they land in, and unloading.
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"

#include "BundleTestSupport.h"
#include "tests/Runtime/Services/SceneManager/SceneLoadTestSupport.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleArchivePaths.h"
#include "Runtime/Services/AssetBundles/AssetBundleManager.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "Runtime/Services/WWW/WWW.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Builds bundles in memory, feeds them through a web stream and opens them, then checks what the
// open produced and what a refusal or an unload leaves behind. MakeBundleFile writes live objects
// to bytes and destroys them, so whatever a test finds later was read back from the stream.
// CoreBundleFiles adds a resource file beside it, StoredBundleStream packs the two, and
// FedWebStream hands the result to the loader. The persistent manager and the bundle registry are
// reached through global getters, so a test must unload what it opened before TearDown counts what
// is still filed.
constexpr const char kDisplayName[] = "http://example.invalid/bundle";
// The zero in the middle matters: a read that treated the data as a C string would lose the last
// four bytes.
const std::vector<std::uint8_t> kResourceBytes = {'r', 'e', 's', 'S', 0, 1, 2, 3};

class AssetBundleOpenTest : public SceneLoadTest
{
protected:
    void TearDown() override
    {
        // Nothing a test opened may stay filed.
        EXPECT_EQ(0u, GetAssetBundleManager().GetNameCount());
        // Scenes are counted apart from bundle names, so both counts have to be back at zero.
        EXPECT_EQ(0u, GetAssetBundleManager().GetSceneCount());
        SceneLoadTest::TearDown();
    }

    // A serialized file holding an AssetBundle named bundleName at path ID 1
    // and a mesh per name at 2, 3, ... filed under "assets/<name>.asset".
    std::vector<std::uint8_t> MakeBundleFile(const std::vector<std::string>& meshNames,
                                         const char* bundleName = "core", bool withBundle = true)
    {
        std::vector<Object*> objects;
        // Created even when withBundle is false, because SetContainer is called on it either way;
        // it is then left out of the file.
        AssetBundle* bundle = static_cast<AssetBundle*>(Object::CreateByClassID(
            AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        bundle->m_AssetBundleName.Create(bundleName, kMemString);
        std::vector<AssetBundleEntry> entries;
        if (withBundle)
            objects.push_back(bundle);
        for (const std::string& name : meshNames)
        {
            TestMesh& mesh = MakeMesh(name.c_str());
            objects.push_back(&mesh);
            // The name rock is filed as assets/rock.asset, with 0 and 0 as its preload index and
            // size.
            entries.push_back({"assets/" + name + ".asset", {0, 0, PPtr<Object>(&mesh)}});
        }
        bundle->SetContainer(entries);
        // Path IDs follow the order of the list, so the bundle has to be pushed before the meshes.
        // Without it the numbering starts at 2, which leaves rock at 2 and tree at 3 in both
        // forms. The file is written while the meshes are alive, since the entries refer to them.
        std::vector<std::uint8_t> bytes = SerializedFileBytes(objects, withBundle ? 1 : 2);
        // With the originals gone, a later look-up can only succeed with objects made from the
        // bytes.
        for (Object* object : objects)
            DestroyObjectNow(object);
        // It was never put in the list, so the loop above did not reach it.
        if (!withBundle)
            DestroyObjectNow(bundle);
        return bytes;
    }

    // Used after a refusal or an unload to show that no object of the class was left behind.
    static int LiveCountOf(int classID)
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        ListObjectsOfClass(classID, objects, false);
        return static_cast<int>(objects.size());
    }

    // Takes the first entry the name resolves to. Null means either that no entry matched or that
    // the entry's reference found no object.
    static Object* LoadEntry(AssetBundle& bundle, const char* name)
    {
        const AssetBundle::Range range = bundle.GetPathRange(name);
        return range.empty() ? nullptr : range.first->second.asset.Get();
    }
};

// A finished request over a stream the test fed; finishing it may fail it.
class FinishedWWW : public WWW
{
public:
    FinishedWWW(WebStream* stream, bool failsWhenFinished)
        : WWW(false, 0, 0, 0), m_Stream(stream), m_FailsWhenFinished(failsWhenFinished)
    {
    }
    const std::uint8_t* GetData() override { return nullptr; }
    const std::uint8_t* GetPartialData() override { return nullptr; }
    std::int32_t GetSize() override { return 0; }
    std::int32_t GetPartialSize() override { return 0; }
    double GetETA() override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    float GetProgress() override { return 1.0f; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetUrl() override { return "http://127.0.0.1/finished"; }
    bool HasDownloadedData() override { return true; }
    // The failure appears only here, while progress already reads 1.0 and the download counts as
    // done. A caller that looked for an error before finishing the request would miss it.
    void BlockUntilDone() override
    {
        if (m_FailsWhenFinished)
            SetError("CRC check failed");
    }
    std::int32_t GetType() override { return kWWWTypePlatform; }
    WebStream* GetWebStream() override { return m_Stream; }
    bool IsDownloadDone() override { return true; }

private:
    // Not owned: it belongs to a test's FedWebStream, which has to outlive the request.
    WebStream* m_Stream;
    bool m_FailsWhenFinished;
};

// The serialized file goes first, where the checked open expects the AssetBundle object. The
// resource shares its stem and lands in the same folder, as archive:/CAB-0f2c/CAB-0f2c.resS.
std::vector<BundleFile> CoreBundleFiles(std::vector<std::uint8_t> serialized)
{
    return {{"CAB-0f2c", std::move(serialized)}, {"CAB-0f2c.resS", kResourceBytes}};
}
} // namespace

TEST(AssetBundleArchivePaths, PrefixesAndSerializedFileNames)
{
    // The folder is the name without its extension, so BuildPlayer-Level2.sharedAssets gives
    // BuildPlayer-Level2. A name that does not begin in one of the known ways gets the bare root,
    // as MyCABinet does although it contains CAB.
    const std::pair<const char*, const char*> prefixes[] = {
        {"CAB-0f2c", "archive:/CAB-0f2c/"},
        {"CustomAssetBundle-1", "archive:/CustomAssetBundle-1/"},
        {"BuildPlayer-Level2.sharedAssets", "archive:/BuildPlayer-Level2/"},
        {"BuildPlayer-Level1", "archive:/BuildPlayer-Level1/"},
        {"MyCABinet", "archive:/"},
        {"data.resS", "archive:/"},
        {"", "archive:/"},
    };
    for (const auto& [name, prefix] : prefixes)
        EXPECT_EQ(prefix, GetArchivePathPrefix(name)) << name;

    // The extension decides, and only that of the last path part: the dot in dir.v2 does not
    // count. No extension, or an empty one as in "x.", means a serialized file. Case matters, so
    // .sharedAssets passes and .sharedassets does not.
    const std::pair<const char*, bool> serialized[] = {
        {"CAB-0f2c", true},         {"level.assets", true},   {"Level1.sharedAssets", true},
        {"CAB-0f2c.resS", false},   {"audio.resource", false}, {"x.", true},
        {"dir.v2/CAB-0f2c", true},  {"x.sharedassets", false},
    };
    for (const auto& [path, expected] : serialized)
        EXPECT_EQ(expected, IsSerializedFileName(path)) << path;
}

TEST_F(AssetBundleOpenTest, OpensOnceAndASecondReadOfTheSameDownloadOpensNothing)
{
    FedWebStream stream(StoredBundleStream(CoreBundleFiles(MakeBundleFile({"rock", "tree"}))));
    ASSERT_EQ("", stream.Error());
    PersistentManager& persistent = GetPersistentManager();
    // Taken as a baseline, since streams may be open before the test begins.
    const int streamsBefore = persistent.GetStreamCount();

    // The last argument turns the compatibility checks on. With false they are skipped, though the
    // file names still have to be valid.
    AssetBundle* bundle = LoadAssetBundleFromWebStream(stream.Get(), kDisplayName, true);
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(0, m_Log.CountContaining("AssetBundle"));
    // The stream records the ID of the bundle opened from it, and reads 0 while there is none.
    EXPECT_EQ(bundle->GetInstanceID(), stream.Get()->GetAssetBundleID());
    EXPECT_EQ(bundle, GetAssetBundleManager().FindAssetBundleByName("core"));
    EXPECT_TRUE(persistent.IsStreamLoaded("archive:/CAB-0f2c/CAB-0f2c"));
    // Streamed resource data is never a stream, but reachable by its path.
    EXPECT_FALSE(persistent.IsStreamOpen("archive:/CAB-0f2c/CAB-0f2c.resS"));
    std::string resource;
    ASSERT_TRUE(ReadWholeFile(resource, "archive:/CAB-0f2c/CAB-0f2c.resS"));
    EXPECT_EQ(std::string(kResourceBytes.begin(), kResourceBytes.end()), resource);

    // Rock finds assets/rock.asset: folder and extension may be left out, and case is ignored.
    Object* rock = LoadEntry(*bundle, "Rock");
    ASSERT_NE(nullptr, rock);
    EXPECT_STREQ("rock", rock->GetName());
    EXPECT_EQ(1u, bundle->GetPathRange("assets/tree.asset").size());

    // Counted after the entries were looked up, so a stream opened by that is not blamed on the
    // second open.
    const int streamsAfterOpen = persistent.GetStreamCount();
    EXPECT_EQ(bundle, LoadAssetBundleFromWebStream(stream.Get(), kDisplayName, true));
    EXPECT_EQ(streamsAfterOpen, persistent.GetStreamCount());
    EXPECT_GE(streamsAfterOpen, streamsBefore);
    EXPECT_EQ(0, m_Log.CountContaining("AssetBundle"));

    // Unloading withdraws the whole archive, so the resource path stops resolving along with the
    // serialized stream.
    AssetBundle::Unload(*bundle, true);
    EXPECT_FALSE(persistent.IsStreamLoaded("archive:/CAB-0f2c/CAB-0f2c"));
    EXPECT_FALSE(ReadWholeFile(resource, "archive:/CAB-0f2c/CAB-0f2c.resS"));
    EXPECT_EQ(0, LiveCountOf(AssetBundle::kClassID));
}

TEST_F(AssetBundleOpenTest, ACompressedDownloadOpensLikeAStoredOne)
{
    std::vector<std::uint8_t> compressed;
    std::string error;
    ASSERT_TRUE(WriteCompressedWebStream(CoreBundleFiles(MakeBundleFile({"rock", "tree"})),
                                         compressed, error))
        << error;
    // Nine bytes take in the terminating zero after the eight letters.
    ASSERT_EQ(0, std::memcmp(compressed.data(), "OrvixWeb", 9));
    FedWebStream stream(compressed);
    ASSERT_EQ("", stream.Error());
    AssetBundle* bundle = LoadAssetBundleFromWebStream(stream.Get(), kDisplayName, true);
    ASSERT_NE(nullptr, bundle);
    Object* tree = LoadEntry(*bundle, "tree");
    ASSERT_NE(nullptr, tree);
    EXPECT_STREQ("tree", tree->GetName());
    std::string resource;
    EXPECT_TRUE(ReadWholeFile(resource, "archive:/CAB-0f2c/CAB-0f2c.resS"));
    AssetBundle::Unload(*bundle, true);
}

TEST_F(AssetBundleOpenTest, ARequestThatFailsWhileFinishingGivesNoBundle)
{
    FedWebStream stream(StoredBundleStream(CoreBundleFiles(MakeBundleFile({"rock"}))));
    // The stream itself is good, so the refusal can only come from the error set while the request
    // finishes.
    FinishedWWW failing(stream.Get(), true);
    EXPECT_EQ(nullptr, GetAssetBundle(failing));
    EXPECT_EQ(0, stream.Get()->GetAssetBundleID());
    EXPECT_FALSE(GetPersistentManager().IsStreamOpen("archive:/CAB-0f2c/CAB-0f2c"));

    // The same stream in a request that finishes without an error: the earlier refusal must have
    // left it usable.
    FinishedWWW finished(stream.Get(), false);
    AssetBundle* bundle = GetAssetBundle(finished);
    ASSERT_NE(nullptr, bundle);
    // Asking again gives the same object, as a second call of the direct loader does.
    EXPECT_EQ(bundle, GetAssetBundle(finished));
    AssetBundle::Unload(*bundle, true);
}

TEST_F(AssetBundleOpenTest, FileNamesDecideValidityAndTheArchiveFolder)
{
    // The same serialized bytes serve each case, so the outcome depends on the names alone.
    const std::vector<std::uint8_t> serialized = MakeBundleFile({"rock"});
    struct Case
    {
        std::vector<std::string> names;
        // The serialized file's archive path; empty when refused by name.
        const char* openedPath;
    };
    // The folder comes from the first file's name. After data.resS, which has none,
    // BuildPlayer-Level1 opens directly under archive:/ and not in the folder its own name would
    // give.
    const Case cases[] = {
        {{"CAB-0f2c"}, "archive:/CAB-0f2c/CAB-0f2c"},
        {{"CustomAssetBundle-7"}, "archive:/CustomAssetBundle-7/CustomAssetBundle-7"},
        {{"BuildPlayer-Level1"}, "archive:/BuildPlayer-Level1/BuildPlayer-Level1"},
        // "CAB" anywhere passes; the folder needs the name to begin with it.
        {{"MyCABinet"}, "archive:/MyCABinet"},
        // A streamed resource first, a streamed scene second.
        {{"data.resS", "BuildPlayer-Level1"}, "archive:/BuildPlayer-Level1"},
        {{"level.assets"}, ""},
        {{"data.resS", "level.assets"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases)
    {
        // The empty list needs its own label, because back() on an empty vector is undefined.
        SCOPED_TRACE(c.names.empty() ? std::string("(no files)") : c.names.back());
        m_Log.Clear();
        std::vector<BundleFile> files;
        // Contents follow the name: data.resS gets the resource bytes, anything that counts as a
        // serialized file gets the serialized ones.
        for (const std::string& name : c.names)
            files.push_back({name, IsSerializedFileName(name) ? serialized : kResourceBytes});
        FedWebStream stream(StoredBundleStream(files));
        ASSERT_EQ("", stream.Error());
        // Without checks, so that a bundle whose first file is no table of
        // contents still opens.
        AssetBundle* bundle = LoadAssetBundleFromWebStream(stream.Get(), kDisplayName, false);
        // An empty path marks a refusal by name, which applies even though the checks are off.
        if (c.openedPath[0] == '\0')
        {
            EXPECT_EQ(nullptr, bundle);
            EXPECT_EQ(1, m_Log.CountContaining("The orvix3d file is not a valid AssetBundle."));
            continue;
        }
        ASSERT_NE(nullptr, bundle);
        EXPECT_TRUE(GetPersistentManager().IsStreamLoaded(c.openedPath));
        AssetBundle::Unload(*bundle, true);
        // The stream must be closed again, since the next case opens its files in the same
        // manager.
        EXPECT_FALSE(GetPersistentManager().IsStreamOpen(c.openedPath));
    }
}

TEST_F(AssetBundleOpenTest, ABundleWithTheSameFilesAsAnOpenOneIsRefusedAndOpensNothing)
{
    // Two downloads with equal file names: the clash is between archive paths, unlike a second
    // read of one stream, which gives back the open bundle.
    FedWebStream first(StoredBundleStream(CoreBundleFiles(MakeBundleFile({"rock"}))));
    FedWebStream second(StoredBundleStream(CoreBundleFiles(MakeBundleFile({"rock"}))));
    AssetBundle* bundle = LoadAssetBundleFromWebStream(first.Get(), kDisplayName, true);
    ASSERT_NE(nullptr, bundle);
    // Counted with the first bundle open, so that the refused one has to bring the number back to
    // exactly this.
    const int streams = GetPersistentManager().GetStreamCount();

    EXPECT_EQ(nullptr, LoadAssetBundleFromWebStream(second.Get(), "second", true));
    EXPECT_EQ(1, m_Log.CountContaining("The AssetBundle 'second' can't be loaded because another "
                                       "AssetBundle with the same files are already loaded"));
    EXPECT_EQ(streams, GetPersistentManager().GetStreamCount());
    EXPECT_EQ(0, second.Get()->GetAssetBundleID());
    // The one left is the first bundle; the refused download leaves no object of its own.
    EXPECT_EQ(1, LiveCountOf(AssetBundle::kClassID));
    EXPECT_NE(nullptr, LoadEntry(*bundle, "rock")) << "the open bundle is untouched";
    AssetBundle::Unload(*bundle, true);
}

TEST_F(AssetBundleOpenTest, AFileThatFailsToOpenClosesTheFilesOpenedBeforeIt)
{
    // These bytes are no serialized file, but the .sharedAssets name makes the loader open them as
    // one.
    const std::vector<std::uint8_t> garbage(64, 0xEE);
    // The good file comes first, so it is already open when the second one fails and has to be
    // closed again.
    FedWebStream stream(StoredBundleStream(
        {{"CAB-0f2c", MakeBundleFile({"rock"})}, {"CAB-0f2c.sharedAssets", garbage}}));
    EXPECT_EQ(nullptr, LoadAssetBundleFromWebStream(stream.Get(), kDisplayName, true));
    EXPECT_EQ(1, m_Log.CountContaining(std::string("The AssetBundle '") + kDisplayName +
                                       "' can't be loaded because it was not built with the "
                                       "right version or build target."));
    EXPECT_FALSE(GetPersistentManager().IsStreamOpen("archive:/CAB-0f2c/CAB-0f2c"));
    EXPECT_FALSE(GetPersistentManager().IsStreamOpen("archive:/CAB-0f2c/CAB-0f2c.sharedAssets"));
    EXPECT_EQ(0, LiveCountOf(AssetBundle::kClassID));
}

TEST_F(AssetBundleOpenTest, ATypeMismatchInTheSecondFileClosesTheFirstToo)
{
    // One changed word is enough to make the type hash in the file differ from the running one.
    SerializedHash changed;
    changed.words[0] = 0x1234;
    struct Case
    {
        std::int32_t classID;
        const char* message;
    };
    // The class ID that the changed hash is recorded under picks the message: the mesh's gives the
    // one on run-time classes, -5 the one on scripts.
    const Case cases[] = {
        {TestMesh::kClassID, "could not be loaded because it contains run-time classes of "
                             "incompatible version. Rebuild the AssetBundle to fix this error."},
        {-5, "could not be loaded because it references scripts that are not compatible with "
             "the currently loaded ones. Rebuild the AssetBundle to fix this error."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classID);
        m_Log.Clear();
        TestMesh& mesh = MakeMesh("plain");
        const std::vector<std::uint8_t> untyped =
            SerializedFileBytes({&mesh}, 1, false, {{c.classID, changed}});
        // Only needed for writing the file, so it goes before the open.
        DestroyObjectNow(&mesh);
        FedWebStream stream(StoredBundleStream(
            {{"CAB-0f2c", MakeBundleFile({"rock"})}, {"CAB-0f2c.assets", untyped}}));
        EXPECT_EQ(nullptr, LoadAssetBundleFromWebStream(stream.Get(), kDisplayName, true));
        EXPECT_EQ(1, m_Log.CountContaining(c.message));
        // Both paths have to be closed, or the unchecked open below would be refused as a bundle
        // with the same files as an open one.
        EXPECT_FALSE(GetPersistentManager().IsStreamOpen("archive:/CAB-0f2c/CAB-0f2c"));
        EXPECT_FALSE(GetPersistentManager().IsStreamOpen("archive:/CAB-0f2c/CAB-0f2c.assets"));

        // Without checks the same bundle opens.
        AssetBundle* unchecked = LoadAssetBundleFromWebStream(stream.Get(), kDisplayName, false);
        ASSERT_NE(nullptr, unchecked);
        AssetBundle::Unload(*unchecked, true);
    }
}

TEST_F(AssetBundleOpenTest, AFirstFileWithoutAnAssetBundleIsRefusedAndTheEmptyBundleUnloaded)
{
    // The file holds only the mesh, at path ID 2, and nothing at 1, where an AssetBundle normally
    // is.
    FedWebStream stream(StoredBundleStream(CoreBundleFiles(MakeBundleFile({"rock"}, "", false))));
    EXPECT_EQ(nullptr, LoadAssetBundleFromWebStream(stream.Get(), kDisplayName, true));
    EXPECT_EQ(1, m_Log.CountContaining(std::string("The AssetBundle '") + kDisplayName +
                                       "' could not be loaded because it is not compatible with "
                                       "this newer version of the Orvix runtime. Rebuild the "
                                       "AssetBundle to fix this error."));
    // The empty bundle made for such a file has to go too, and no mesh may stay behind.
    EXPECT_EQ(0, LiveCountOf(AssetBundle::kClassID));
    EXPECT_EQ(0, LiveCountOf(TestMesh::kClassID));
    EXPECT_FALSE(GetPersistentManager().IsStreamOpen("archive:/CAB-0f2c/CAB-0f2c"));
    // After that unload the download opens again from the start.
    AssetBundle* unchecked = LoadAssetBundleFromWebStream(stream.Get(), kDisplayName, false);
    ASSERT_NE(nullptr, unchecked);
    // The empty bundle carries 0, where a newly created one starts at 1.
    EXPECT_EQ(0u, unchecked->m_RuntimeCompatibility);
    AssetBundle::Unload(*unchecked, true);
}

TEST_F(AssetBundleOpenTest, UnloadingKeepsOrDestroysTheLoadedObjects)
{
    FedWebStream stream(StoredBundleStream(CoreBundleFiles(MakeBundleFile({"rock"}))));

    // Keeping them: they survive, cut off from the file; a reopen makes new ones.
    AssetBundle* bundle = LoadAssetBundleFromWebStream(stream.Get(), kDisplayName, true);
    ASSERT_NE(nullptr, bundle);
    Object* kept = LoadEntry(*bundle, "rock");
    ASSERT_NE(nullptr, kept);
    // Kept for the comparison further down, which tells a reloaded rock from this one.
    const InstanceID keptID = kept->GetInstanceID();
    AssetBundle::Unload(*bundle, false);
    EXPECT_EQ(kept, FindObjectInInstanceIDMap(keptID));
    EXPECT_STREQ("rock", kept->GetName());
    // The name leaves the registry even though the bundle's objects stay alive.
    EXPECT_EQ(nullptr, GetAssetBundleManager().FindAssetBundleByName("core"));

    AssetBundle* reopened = LoadAssetBundleFromWebStream(stream.Get(), kDisplayName, true);
    ASSERT_NE(nullptr, reopened);
    Object* fresh = LoadEntry(*reopened, "rock");
    ASSERT_NE(nullptr, fresh);
    // The file no longer answers with the kept object, so two separate rocks now exist.
    EXPECT_NE(keptID, fresh->GetInstanceID());
    // Read before the unload destroys the object, after which the pointer must not be used.
    const InstanceID freshID = fresh->GetInstanceID();

    // Destroying them: references to them find nothing afterwards.
    PPtr<Object> reference(freshID);
    AssetBundle::Unload(*reopened, true);
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(freshID));
    EXPECT_EQ(nullptr, reference.Get());
    // The kept object was cut off by the first unload, so destroying the second bundle's objects
    // passes it by.
    EXPECT_EQ(kept, FindObjectInInstanceIDMap(keptID));
    EXPECT_EQ(0, LiveCountOf(AssetBundle::kClassID));
    // No bundle owns it any more, so the test has to destroy it.
    DestroyObjectNow(kept);
}

TEST_F(AssetBundleOpenTest, UnloadingABundleWithoutASourceReportsAndOnlyUnregistersIt)
{
    // Created and registered by hand, so the registry knows the name but no archive stands behind
    // it.
    AssetBundle* bundle = static_cast<AssetBundle*>(Object::CreateByClassID(
        AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    bundle->m_AssetBundleName.Create("loose", kMemString);
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    ASSERT_EQ(bundle, GetAssetBundleManager().FindAssetBundleByName("loose"));

    // Destruction is asked for, but without a source the unload ends once the name is taken off
    // the registry.
    AssetBundle::Unload(*bundle, true);
    EXPECT_EQ(1, m_Log.CountContaining("Resource file has already been unloaded."));
    EXPECT_EQ(nullptr, GetAssetBundleManager().FindAssetBundleByName("loose"));
    // Still alive after the unload, which is why the test destroys it itself.
    EXPECT_EQ(bundle, FindObjectInInstanceIDMap(bundle->GetInstanceID()));
    DestroyObjectNow(bundle);
}
