// Files as a whole: path names and remapping, lazy opening with companion
// files, explicitly loaded streams, closing unused files, bulk loads with
// progress and preallocated scene ranges, detaching objects, reloading and
// the queries about stored objects.
#include "PersistentManagerTestSupport.h"

#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Objects/PersistentManagerBridge.h"
#include "Runtime/Core/PersistentManager/LoadProgress.h"
#include "Runtime/Core/PersistentManager/SceneLoadContext.h"
#include "Runtime/Core/SerializedFile/AwakeQueue.h"

#include <gtest/gtest.h>

#include <cstdarg>

namespace
{
// The tests write small asset files, open them through the manager and check what it keeps about
// names, streams, IDs and loaded objects. The usual path is to write a file, turn its name and a
// path ID into an instance ID, and load the object by that ID; bulk loads instead fill a list of
// IDs whose objects are integrated or taken later. This vector is shared state: the console hook
// appends to it, so a test clears it before installing the hook.
std::vector<std::string> s_ConsoleLines;

// The text is formatted into a fixed buffer, so vsnprintf cuts a line after 511 characters. Lines
// pile up in s_ConsoleLines as long as the hook is installed.
bool CollectConsoleLine(int, const char* format, va_list args)
{
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    s_ConsoleLines.push_back(line);
    return false;
}

// Copies the IDs so that a whole list can be compared with a std::vector in one check, order
// included.
std::vector<InstanceID> ToVector(const dynamic_array<InstanceID>& ids)
{
    return std::vector<InstanceID>(ids.begin(), ids.end());
}
} // namespace

TEST_F(PersistentManagerTest, PathNamesIgnoreLetterCaseAndKeepTheirFirstForm)
{
    const int index = Manager().InsertPathName("Assets/Level0", true);
    EXPECT_EQ(index, Manager().InsertPathName("assets/LEVEL0", true));
    EXPECT_EQ(index, Manager().InsertPathName(std::string("ASSETS/level0"), false));
    EXPECT_EQ("Assets/Level0", Manager().PathIndexToPathName(index));
    // With false the call only looks the name up. The next line proves that the failed lookup used
    // up no index, since the name then gets index + 1.
    EXPECT_EQ(-1, Manager().InsertPathName("other", false));
    EXPECT_EQ(index + 1, Manager().InsertPathName("other", true));

    // The empty name gets an index, but there is never a file behind it.
    const int empty = Manager().InsertPathName("", true);
    ASSERT_NE(-1, empty);
    EXPECT_EQ(nullptr, Manager().GetStreamEntry(empty)->file);
    EXPECT_EQ(nullptr, Manager().GetStreamEntry(empty + 1)) << "out of range";
}

TEST_F(PersistentManagerTest, RemapsAreCaseInsensitiveAndTheFirstWins)
{
    Manager().SetPathRemap("Resources/Extra", "first");
    Manager().SetPathRemap("resources/extra", "second");
    EXPECT_EQ("first", Manager().RemapPath("RESOURCES/EXTRA"));
    // A name without a remap is resolved against the current folder.
    EXPECT_EQ(GetCurrentFolder() + "/plain", Manager().RemapPath("plain"));
    // An empty target takes the remap away again, whatever the case of the key. The name then
    // resolves like an unmapped one and keeps the letter case of the request.
    Manager().SetPathRemap("resources/EXTRA", "");
    EXPECT_EQ(GetCurrentFolder() + "/Resources/Extra", Manager().RemapPath("Resources/Extra"));
}

TEST_F(PersistentManagerTest, BuiltinResourceFileIsOpenedThroughItsRemapWithAllHideFlags)
{
    WriteLinked("default resources", {}, {{7, 70}});
    Manager().SetPathRemap("library/orvix default resources", PathOf("default resources").c_str());
    // The remap was set in lower case and the name is asked for in mixed case, so the value 70
    // also proves that the lookup ignores case.
    LinkedAsset* asset = Loaded(IDOf("Library/Orvix Default Resources", 7));
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(70, asset->m_Value);
    EXPECT_EQ(0x3F, asset->GetHideFlags());
}

TEST_F(PersistentManagerTest, OnlyTheCompanionFilesThatExistBecomeResourceImages)
{
    WriteLinked("level1", {}, {{1, 1}});
    // Of the possible companions just this one is written, so the first two image slots must stay
    // without data.
    WriteBytes("level1.resS", {1, 2, 3});
    const int index = Manager().InsertPathName("level1", true);
    // No call opens the file explicitly: inserting the name and asking for its entry is enough.
    AssetFile* file = Manager().GetStreamEntry(index)->file.get();
    ASSERT_NE(nullptr, file);
    const ResourceImageSet& images = file->GetResourceImages();
    EXPECT_FALSE(images.images[0].HasData());
    EXPECT_FALSE(images.images[1].HasData());
    // The path tells this slot from the absent ones, because HasData is false for all three.
    EXPECT_EQ(PathOf("level1.resS"), images.images[2].GetPath());
    EXPECT_FALSE(images.images[2].HasData()) << "streamed: read on demand";
}

TEST_F(PersistentManagerTest, ExplicitStreamsStayOpenWhileUnusedFilesClose)
{
    WriteLinked("bundle.file", {}, {{1, 1}});
    WriteLinked("lazy.assets", {}, {{1, 2}, {2, 3}});
    WriteLinked("kept.assets", {}, {{1, 4}, {2, 5}});
    // The stream name differs from the file name on disk. Later lookups use the stream name, and
    // the path serves only to open the file.
    ASSERT_TRUE(Manager().LoadStream("CAB-bundle", PathOf("bundle.file").c_str(), 0, 0,
                                     static_cast<std::uint32_t>(-1)));
    EXPECT_TRUE(Manager().IsStreamLoaded("CAB-bundle"));
    EXPECT_FALSE(Manager().IsStreamLoaded("cab-bundle")) << "loaded names are exact";
    {
        MessageCapture capture;
        EXPECT_FALSE(Manager().LoadStream("CAB-bundle", PathOf("lazy.assets").c_str(), 0, 0,
                                          static_cast<std::uint32_t>(-1)));
        ASSERT_EQ(1, capture.Count());
        EXPECT_EQ("Tryng to load a stream which is already loaded.", capture.Messages()[0].text);
    }
    // Had the second call replaced the file, this would be 2, the value lazy.assets stores under
    // path ID 1.
    EXPECT_EQ(1, Loaded(IDOf("CAB-bundle", 1))->m_Value) << "the open file is untouched";
    EXPECT_FALSE(Manager().LoadStream("nothing", PathOf("nothing").c_str(), 0, 0, 0));

    // Loading an object by ID opens its file implicitly. Such a file may be closed when unused,
    // unlike one opened with LoadStream.
    ASSERT_NE(nullptr, Loaded(IDOf("lazy.assets", 1)));
    LinkedAsset* doomed = Loaded(IDOf("kept.assets", 1));
    ASSERT_NE(nullptr, doomed);
    // Destroying the object makes the open file remember that path ID 1 is gone. Closing the file
    // would lose this, and reopening it would bring the object back.
    DestroyObjectNow(doomed);

    s_ConsoleLines.clear();
    // The hook is installed around the one call only, so that lines printed by other steps cannot
    // enter the exact comparison below.
    SetConsolePrintHook(CollectConsoleLine);
    Manager().UnloadUnusedStreams();
    SetConsolePrintHook(nullptr);
    // Three files are open here: the explicit stream, lazy.assets and kept.assets. Closing
    // lazy.assets leaves two.
    EXPECT_EQ(
        std::vector<std::string>{
            "Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n"},
        s_ConsoleLines);
    EXPECT_FALSE(Manager().IsStreamOpen("lazy.assets"));
    EXPECT_TRUE(Manager().IsStreamOpen("CAB-bundle"));
    EXPECT_TRUE(Manager().IsStreamOpen("kept.assets")) << "it knows a destroyed object";

    // The destroyed object's file no longer yields it, under any new ID.
    MessageCapture capture;
    EXPECT_EQ(nullptr, InstanceIDToObject(IDOf("kept.assets", 1)));
    // Only the destroyed object is withheld; its neighbour in the same file still loads.
    EXPECT_EQ(5, Loaded(IDOf("kept.assets", 2))->m_Value);
    EXPECT_EQ(3, Loaded(IDOf("lazy.assets", 2))->m_Value) << "reopened on demand";
    EXPECT_EQ(0, capture.Count()) << capture.All();

    Manager().UnloadStream("CAB-bundle", true);
    EXPECT_FALSE(Manager().IsStreamLoaded("CAB-bundle"));
    EXPECT_FALSE(Manager().IsStreamOpen("CAB-bundle"));
}

TEST_F(PersistentManagerTest, WholeFileLoadAdvancesProgressAndRunsCallbacks)
{
    WriteLinked("shared.assets", {}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    struct Seen
    {
        // The callback entry takes a plain function and a user pointer, so the target vector
        // travels through user. The cast back must match the type of &seen passed below.
        static void Record(Object& object, void* user)
        {
            static_cast<std::vector<int>*>(user)->push_back(
                static_cast<LinkedAsset&>(object).m_Value);
        }
    };
    std::vector<int> seen;
    float progressValue = 0.0f;
    LoadProgress progress;
    progress.progress = &progressValue;
    progress.callbacks.push_back({Seen::Record, &seen});

    // Two of the four are loaded already: they are neither read again nor
    // reported, but count for the progress.
    ASSERT_NE(nullptr, Loaded(IDOf("shared.assets", 2)));
    ASSERT_NE(nullptr, Loaded(IDOf("shared.assets", 4)));
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // A null list with count -1 asks for the whole file. False means success here: the absent file
    // at the end of the test returns true.
    EXPECT_FALSE(Manager().LoadFileCompletely("shared.assets", nullptr, -1, ids, false, progress));
    EXPECT_EQ(4.0f, progress.total);
    EXPECT_EQ(4.0f, progress.done);
    // Even with 4 of 4 objects done the reported value stops at 0.9, so a caller must not wait for
    // 1.0 from this call.
    EXPECT_FLOAT_EQ(0.9f, progressValue);
    EXPECT_EQ((std::vector<int>{1, 3}), seen);
    // The list keeps one slot per stored object in file order, with 0 for those that were loaded
    // before. Whoever walks it must skip the zeros.
    EXPECT_EQ((std::vector<InstanceID>{IDOf("shared.assets", 1), 0, IDOf("shared.assets", 3), 0}),
              ToVector(ids));

    dynamic_array<InstanceID> ring(kMemTempAlloc);
    Manager().QueueLoadedObjectsForIntegration(ring);
    EXPECT_EQ(2u, ring.size());
    for (InstanceID id : ring)
    {
        // IntegrateLoadedObject is entered with the integration mutex held, and the test does not
        // unlock it itself. The same holds for the call below that finds nothing.
        Manager().GetIntegrationMutex().Lock();
        ASSERT_NE(nullptr, Manager().IntegrateLoadedObject(id));
    }
    Manager().GetIntegrationMutex().Lock();
    EXPECT_EQ(nullptr, Manager().IntegrateLoadedObject(ring[0])) << "already integrated";
    // One entry means the object was awakened once, at integration; looking it up afterwards adds
    // none.
    EXPECT_EQ(std::vector<int>{3}, Loaded(IDOf("shared.assets", 3))->afterLoadModes);
    EXPECT_TRUE(Manager().LoadFileCompletely("absent.assets", nullptr, -1, ids, false, progress));
}

TEST_F(PersistentManagerTest, PreallocatedSceneObjectsTakeTheRangeAndLeaveNoLocation)
{
    // The third and fourth numbers are a reference: object 1 points to path ID 3 in the same file,
    // and object 3 points back to 1.
    WriteLinked("level2", {}, {{1, 1, 0, 3}, {3, 3, 0, 1}, {5, 5}});
    // This takes ID 2 for an object that is not loaded below, so the range has to start at 4.
    IDOf("level2", 5); // highest 2
    const std::int64_t pathIDs[] = {1, 3};
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    LoadProgress progress;
    progress.total = 2;
    EXPECT_FALSE(Manager().LoadFileCompletely("level2", pathIDs, 2, ids, true, progress));
    EXPECT_EQ((std::vector<InstanceID>{6, 10}), ToVector(ids)) << "start 4 + 2 * path ID";
    EXPECT_EQ(-1, Manager().GetRemapper().GetPreallocatedFileIndex()) << "range cleared";
    FileAndPathID location;
    // Range objects get no map entries, so once the range is cleared their IDs lead to no file.
    EXPECT_FALSE(Manager().InstanceIDToFileAndPathID(6, location));

    // The object has no location any more, but it still waits in the load table under its ID, 4 +
    // 2 * 1 = 6.
    LinkedAsset* first = static_cast<LinkedAsset*>(Manager().FindThreadedReadObject(6));
    ASSERT_NE(nullptr, first);
    EXPECT_FALSE(first->IsPersistent());
    // Path ID 3 becomes 4 + 2 * 3 = 10. The reference must be resolved while the range exists, as
    // afterwards the same pair would get another ID.
    EXPECT_EQ(10, first->m_Link.GetInstanceID()) << "references inside the range";

    // The scene load takes its objects and hands them back through the
    // global manager refill, which registers them.
    AwakeQueue queue(kMemTempAlloc);
    Manager().TakeObjectsForAwake(ids.data(), ids.size(), queue);
    // Taking the objects moves them out of the load table, so from here on the queue is what leads
    // to them.
    EXPECT_EQ(0u, Manager().GetLoadTableSize());
    SceneLoadContext context;
    context.awakeQueue = &queue;
    GetPersistentManagerBridge()->FinishLoadContext(context);
    EXPECT_EQ(first, FindObjectInInstanceIDMap(6));
    EXPECT_TRUE(first->afterLoadModes.empty()) << "the scene load awakes its queue";

    // Preallocating with nothing to load loads nothing and leaves no range.
    EXPECT_FALSE(Manager().LoadFileCompletely("level2", nullptr, 0, ids, true, progress));
    EXPECT_EQ(-1, Manager().GetRemapper().GetPreallocatedFileIndex());
    EXPECT_EQ(0u, Manager().GetLoadTableSize());
}

TEST_F(PersistentManagerTest, DetachedObjectsKeepLivingAndFilesReopenAfterUnloading)
{
    WriteLinked("a.assets", {}, {{1, 1}, {2, 2}});
    LinkedAsset* asset = Loaded(IDOf("a.assets", 1));
    ASSERT_NE(nullptr, asset);
    // The ID is kept because the file's pair for this object gets a different one after the
    // detach.
    const InstanceID id = asset->GetInstanceID();
    Manager().MakeObjectUnpersistent(id, kUnpersistentDetach);
    EXPECT_FALSE(asset->IsPersistent());
    FileAndPathID location;
    EXPECT_FALSE(Manager().InstanceIDToFileAndPathID(id, location));
    EXPECT_NE(id, IDOf("a.assets", 1)) << "the file yields a new copy";
    // The stored data loads again as a second object, while the detached one lives on under its
    // old ID.
    EXPECT_NE(nullptr, Loaded(IDOf("a.assets", 1)));

    const InstanceID second = IDOf("a.assets", 2);
    // The same disk file is opened under a second name. It counts as a file of its own, so its
    // objects get IDs apart from those of a.assets.
    ASSERT_TRUE(Manager().LoadStream("b.stream", PathOf("a.assets").c_str(), 0, 0,
                                     static_cast<std::uint32_t>(-1)));
    const InstanceID streamed = IDOf("b.stream", 2);
    Manager().UnloadStream("b.stream", true);
    EXPECT_TRUE(Manager().InstanceIDToFileAndPathID(streamed, location)) << "IDs stay mapped";
    // The mapping alone is not enough to load: b.stream was only a stream name, and no file on
    // disk can be reopened under it.
    EXPECT_EQ(nullptr, InstanceIDToObject(streamed)) << "no file behind the stream name";
    EXPECT_EQ(2, Loaded(second)->m_Value);
}

TEST_F(PersistentManagerTest, ReloadFromDiskRestoresTheStoredData)
{
    WriteLinked("r.assets", {}, {{1, 11}});
    LinkedAsset* asset = Loaded(IDOf("r.assets", 1));
    ASSERT_NE(nullptr, asset);
    // Only the object in memory changes, so a value of 11 after the reload can only come from the
    // file.
    asset->m_Value = 99;
    EXPECT_TRUE(Manager().ReloadFromDisk(*asset));
    EXPECT_EQ(11, asset->m_Value);
    // The first entry comes from the load and the second from the reload, which awakens the object
    // again in the same mode.
    EXPECT_EQ((std::vector<int>{3, 3}), asset->afterLoadModes);

    MessageCapture capture;
    LinkedAsset* runtime = NewTestObject<LinkedAsset>();
    EXPECT_FALSE(Manager().ReloadFromDisk(*runtime));
    // Detaching drops the stored location, so the asset is now refused just like an object that
    // was never in a file.
    Manager().MakeObjectUnpersistent(asset->GetInstanceID(), kUnpersistentDetach);
    EXPECT_FALSE(Manager().ReloadFromDisk(*asset));
    ASSERT_EQ(2, capture.Count());
    EXPECT_EQ("Trying to reload asset from disk that is not stored on disk",
              capture.Messages()[0].text);
    EXPECT_EQ("Trying to reload asset from disk that is not stored on disk",
              capture.Messages()[1].text);
}

TEST_F(PersistentManagerTest, StoredDataIsReadIntoARuntimeCopyThatStaysUnpersistent)
{
    WriteLinked("c.assets", {}, {{1, 11}});
    LinkedAsset* asset = Loaded(IDOf("c.assets", 1));
    ASSERT_NE(nullptr, asset);
    asset->m_Value = 99;
    LinkedAsset* copy = NewTestObject<LinkedAsset>();
    // The source only names the place in the file. The copy receives the stored 11, not the 99 now
    // in memory.
    EXPECT_TRUE(Manager().ReadStoredDataInto(*asset, *copy));
    EXPECT_EQ(11, copy->m_Value);
    EXPECT_EQ(99, asset->m_Value) << "the source is left alone";
    EXPECT_FALSE(copy->IsPersistent());
    EXPECT_TRUE(copy->afterLoadModes.empty()) << "the caller awakes the copy";

    MessageCapture capture;
    LinkedAsset* runtime = NewTestObject<LinkedAsset>();
    EXPECT_FALSE(Manager().ReadStoredDataInto(*runtime, *copy));
    // Source and target must be two objects; passing the same one is refused and also reports a
    // message, hence the count of 2.
    EXPECT_FALSE(Manager().ReadStoredDataInto(*asset, *asset));
    ASSERT_EQ(2, capture.Count());
    EXPECT_EQ("Trying to copy an asset from disk that is not stored on disk", capture.Messages()[0].text);
    // Neither refused call touched the copy.
    EXPECT_EQ(11, copy->m_Value);
}

TEST_F(PersistentManagerTest, QueriesAnswerFromTheStoredObjectTable)
{
    WriteLinked("q.assets", {}, {{1, 1}, {4, 4}, {9, 9}});
    dynamic_array<std::int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<int> classIDs(kMemTempAlloc);
    GetPersistentManagerBridge()->ListFileObjects("q.assets", pathIDs, classIDs);
    EXPECT_EQ((std::vector<std::int64_t>{1, 4, 9}),
              std::vector<std::int64_t>(pathIDs.begin(), pathIDs.end()));
    // The two lists run in parallel, one class ID for each path ID.
    EXPECT_EQ((std::vector<int>{14, 14, 14}), std::vector<int>(classIDs.begin(), classIDs.end()));

    const InstanceID four = GetPersistentManagerBridge()->LoadFileObject("q.assets", 4);
    EXPECT_EQ(4, Loaded(four)->m_Value);
    EXPECT_EQ(LinkedAsset::kClassID, Manager().GetSerializedClassID(four));
    // An object is available when it could be loaded. Object 9 is not in memory, as the set of
    // loaded objects below shows.
    EXPECT_TRUE(IsObjectAvailable(IDOf("q.assets", 9)));
    // No object is stored under path ID 2, and -1 says so.
    EXPECT_EQ(-1, Manager().GetSerializedClassIDOfPath("q.assets", 2));

    std::set<InstanceID> loaded;
    Manager().CollectLoadedObjectsOfFile("q.assets", loaded);
    EXPECT_EQ(std::set<InstanceID>{four}, loaded);

    // Destroyed objects leave the listing; forgotten mappings give new IDs.
    DestroyObjectNow(Loaded(four));
    pathIDs.clear();
    Manager().GetPathIDsOfFile("q.assets", pathIDs);
    EXPECT_EQ((std::vector<std::int64_t>{1, 9}),
              std::vector<std::int64_t>(pathIDs.begin(), pathIDs.end()));
    const InstanceID nine = IDOf("q.assets", 9);
    EXPECT_TRUE(Manager().RemoveFileMappings("q.assets"));
    EXPECT_FALSE(Manager().RemoveFileMappings("unknown"));
    // The file is unchanged, but its pair was forgotten and is now numbered as a new one.
    EXPECT_NE(nine, IDOf("q.assets", 9));
}

TEST_F(PersistentManagerTest, WrittenReferencesBecomeExternalsOfTheWrittenFile)
{
    WriteLinked("w.assets", {"x.assets"}, {{1, 1}});
    const int written = Manager().InsertPathName("w.assets", true);
    // The file has to be open, because the local file numbers checked below come from its list of
    // externals.
    ASSERT_NE(nullptr, Manager().GetStreamEntry(written)->file);
    const InstanceID own = IDOf("w.assets", 1);
    const InstanceID external = IDOf("x.assets", 3);
    // y.assets is not among the externals yet, so writing a reference to it has to add an entry.
    const InstanceID fresh = IDOf("y.assets", 5);
    struct Expected
    {
        InstanceID id;
        LocalObjectIdentifier local;
    };
    // Local file 0 is the written file itself and externals count from 1: x.assets keeps 1 and
    // y.assets is appended as 2. Asking for it twice must not append it again. ID 0 and an ID
    // without a stored location both become the null reference {0, 0}.
    for (const Expected& e :
         {Expected{own, {0, 1}}, Expected{external, {1, 3}}, Expected{fresh, {2, 5}},
          Expected{fresh, {2, 5}}, Expected{0, {0, 0}}, Expected{-12, {0, 0}}})
    {
        const LocalObjectIdentifier local = Manager().InstanceIDToLocalFileAndPathID(written, e.id);
        EXPECT_EQ(e.local.localFileID, local.localFileID) << e.id;
        EXPECT_EQ(e.local.pathID, local.pathID) << e.id;
    }
}
