// Loading single objects through the persistent manager: instance IDs of
// stored objects, on-demand loads across files with externals, references
// resolved in the reading context, the recursion guard, broken and missing
// files, and objects the loading thread finished before the main thread asked.
#include "PersistentManagerTestSupport.h"

#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/PersistentManagerBridge.h"
#include "Runtime/Core/PersistentManager/LoadProgress.h"
#include "Runtime/Core/SerializedFile/LoadedObjectHooks.h"

#include <gtest/gtest.h>

namespace
{
// The recursion test compares the logged text with this in full, so a change of wording in the
// manager has to be repeated here.
constexpr const char kRecursionMessage[] =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
    "(Constructors of C# classes may not load objects either eg. a call that loads an asset "
    "should be moved to OnEnable. See stacktrace.)";

// "level0": 1 -> external 1 (shared) path 2, 2 -> local path 1.
// "sharedassets0.assets": 2 (no link), 3 -> external 1 (level0) path 2.
class TwoFiles : public PersistentManagerTest
{
protected:
    // The base SetUp has to run first because it creates the folder the files go to. A row reads
    // path ID, value, link file, link path ID: {1, 10, 1, 2} is object 1 with value 10, linked to
    // path 2 of the first external. The two files name each other as externals, so a chain of
    // references can cross over and come back.
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        WriteLinked("level0", {"sharedassets0.assets"}, {{1, 10, 1, 2}, {2, 20, 0, 1}});
        WriteLinked("sharedassets0.assets", {"level0"}, {{2, 30}, {3, 40, 1, 2}});
    }
};
} // namespace

TEST_F(TwoFiles, ObjectsLoadOnDemandAcrossFilesWithTheirIDs)
{
    MessageCapture capture;
    const InstanceID first = IDOf("level0", 1);
    EXPECT_EQ(2, first) << "the first stored object ever mapped";
    // With false as second argument an unknown name gives -1. This must be checked before the load
    // below, since opening level0 makes the name known.
    EXPECT_EQ(-1, Manager().InsertPathName("sharedassets0.assets", false)) << "not seen yet";

    LinkedAsset* asset = dynamic_cast<LinkedAsset*>(InstanceIDToObject(first));
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(10, asset->m_Value);
    EXPECT_EQ(asset, FindObjectInInstanceIDMap(first));
    EXPECT_TRUE(asset->IsPersistent());
    // One threaded callback and a single entry in afterLoadModes show that the object was read
    // once and integrated once.
    EXPECT_EQ(1, asset->threadedReads.load());
    EXPECT_EQ(std::vector<int>{3}, asset->afterLoadModes);
    // Opening level0 registered its external: the reference got the next ID.
    const int shared = Manager().InsertPathName("SharedAssets0.assets", false);
    // The lookup spells the name with capitals while the file stores it in lower case, so a valid
    // index also shows that case is ignored.
    EXPECT_NE(-1, shared);
    EXPECT_EQ(4, asset->m_Link.GetInstanceID());
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(4)) << "references load only when followed";

    LinkedAsset* target = dynamic_cast<LinkedAsset*>(asset->m_Link.Get());
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(30, target->m_Value);
    // The mapping is checked in the other direction: ID 4 leads back to the shared file's index
    // and path ID 2.
    const SerializedObjectIdentifier location = InstanceIDToFileAndPathID(4);
    EXPECT_EQ(shared, location.fileIndex);
    EXPECT_EQ(2, location.pathID);

    // Back from the second file to the first through its own external.
    LinkedAsset* back = Loaded(IDOf("sharedassets0.assets", 3));
    ASSERT_NE(nullptr, back);
    // Object 3 of the shared file links to level0 path 2, which holds 20. That one links to path 1
    // of its own file, which must come out as the object loaded at the start, with the same ID.
    EXPECT_EQ(20, Loaded(back->m_Link.GetInstanceID())->m_Value);
    EXPECT_EQ(
        first,
        Loaded(Loaded(back->m_Link.GetInstanceID())->m_Link.GetInstanceID())->GetInstanceID());
    EXPECT_EQ(0, capture.Count()) << capture.All();
}

// Reserving the ranges moves only the IDs still to be given out. Path 1 is mapped before and keeps
// 2, while path 2, which would otherwise have received 4, gets 10002.
TEST_F(TwoFiles, StoredObjectsContinueAt10002AfterTheGlobalManagers)
{
    EXPECT_EQ(2, IDOf("level0", 1));
    GetPersistentManagerBridge()->ReserveInstanceIDRanges();
    EXPECT_EQ(10002, IDOf("level0", 2));
    EXPECT_EQ(2, IDOf("level0", 1));
}

// Stores one manager at path ID 3 of mainData, loads it through the player's startup call and then
// checks where both kinds of ID go on: stored objects upwards from 10002, objects created at run
// time at -10002 or below.
TEST_F(PersistentManagerTest, GlobalManagersLoadFromMainDataAndLaterIDsSkipAhead)
{
    const int classID = ClassNameToID("RuntimeInitializeOnLoadManager");
    ASSERT_NE(-1, classID);
    {
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        Object* manager =
            Object::CreateByClassID(classID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, manager);
        ASSERT_TRUE(writer.AddObject(*manager, 3));
        // The writer has taken the manager's data in AddObject, so the object can go before the
        // file is written. It must not be mistaken for the one loaded later.
        DestroyObjectNow(manager);
        ASSERT_TRUE(writer.WriteToFile(PathOf("mainData").c_str()));
    }
    BuildGlobalManagerTable();
    MessageCapture capture;
    // An empty string means success. The second argument is a bit mask of manager indices, here
    // with a single bit set.
    EXPECT_EQ("",
              PlayerLoadGlobalManagers("mainData", 1u << kManagerRuntimeInitializeOnLoadManager));
    GameManager* loaded = GetGlobalManagerByIndex(kManagerRuntimeInitializeOnLoadManager);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(2, loaded->GetInstanceID()) << "the first stored object";
    EXPECT_TRUE(loaded->IsPersistent());
    EXPECT_EQ(10002, IDOf("mainData", 4));
    EXPECT_LE(NewTestObject<LinkedAsset>()->GetInstanceID(), -10002);
    EXPECT_EQ(0, capture.Count()) << capture.All();
}

// A file's local number 0 means the file itself and n its n-th external, so the same pair means
// different objects depending on which file is being read. The hook asks while level0 is read: (0,
// 2) is level0 path 2 and (1, 3) is path 3 of sharedassets0.assets.
TEST_F(TwoFiles, ReferencesResolveInTheContextOfTheFileBeingRead)
{
    // ReadHook is a plain function pointer, so the lambda cannot capture and hands its results
    // over through a static. It is cleared because statics outlive a single run of the test.
    static std::vector<InstanceID> s_Resolved;
    s_Resolved.clear();
    LinkedAsset::s_OnRead = [](LinkedAsset&, TransferFlags)
    {
        PersistentManager& manager = GetPersistentManager();
        s_Resolved.push_back(manager.LocalFileAndPathIDToInstanceID(1, 0)); // path ID 0
        // level0 lists one external, so local number 5 matches nothing and resolves to 0, as does
        // path ID 0 above.
        s_Resolved.push_back(manager.LocalFileAndPathIDToInstanceID(5, 2)); // unknown local ID
        s_Resolved.push_back(manager.LocalFileAndPathIDToInstanceID(0, 2)); // this file
        s_Resolved.push_back(manager.LocalFileAndPathIDToInstanceID(1, 3)); // external 1
    };
    const InstanceID first = IDOf("level0", 1);
    ASSERT_NE(nullptr, Loaded(first));
    LinkedAsset::s_OnRead = nullptr;
    // The IDs are looked up after the read; asking again for an object already mapped returns the
    // ID it was given then.
    EXPECT_EQ((std::vector<InstanceID>{0, 0, IDOf("level0", 2), IDOf("sharedassets0.assets", 3)}),
              s_Resolved);
    EXPECT_EQ(0, Manager().LocalFileAndPathIDToInstanceID(0, 2)) << "no read in progress";
}

// The hook makes a full load request in the middle of a read. The request must return null and log
// one error, while the outer object still ends up complete with value 10.
TEST_F(TwoFiles, LoadingFromInsideAReadOnTheSameThreadIsRefusedAndTheReadCompletes)
{
    // Starts as a non-null dummy that is never dereferenced, so a null afterwards proves that the
    // hook ran and was refused.
    static Object* s_Inner = reinterpret_cast<Object*>(1);
    LinkedAsset::s_OnRead = [](LinkedAsset& asset, TransferFlags)
    {
        // Only level0 path 1 holds the value 10, which limits the hook to the outer object.
        if (asset.m_Value == 10)
            s_Inner = InstanceIDToObject(asset.m_Link.GetInstanceID());
    };
    MessageCapture capture;
    LinkedAsset* outer = Loaded(IDOf("level0", 1));
    LinkedAsset::s_OnRead = nullptr;
    ASSERT_NE(nullptr, outer);
    EXPECT_EQ(10, outer->m_Value);
    EXPECT_EQ(nullptr, s_Inner);
    ASSERT_EQ(1, capture.Count());
    EXPECT_EQ(kRecursionMessage, capture.Messages()[0].text);
    EXPECT_EQ(kLogModeError, capture.Messages()[0].mode);
    // Outside the read the same object loads normally.
    ASSERT_NE(nullptr, outer->m_Link.Get());
    EXPECT_EQ(30, Loaded(outer->m_Link.GetInstanceID())->m_Value);
}

TEST_F(TwoFiles, ReferencesFollowedDuringAThreadedReadAreProducedAndReadAlong)
{
    // A class that resolves its reference while it is read (as the scene
    // classes do) gets a live but unread target; the target is read before
    // anything is integrated, and both are integrated together.
    static Object* s_Target = nullptr;
    LinkedAsset::s_OnRead = [](LinkedAsset& asset, TransferFlags flags)
    {
        // The transfer flags tell whether this read is a threaded load, and ResolveInstanceID is
        // told the same. Unlike InstanceIDToObject in the previous test, this yields an object
        // during the read.
        if (asset.m_Value == 10)
            s_Target = ResolveInstanceID(asset.m_Link.GetInstanceID(),
                                         (flags & kTransferThreadedLoad) != 0);
    };
    LinkedAsset* outer = Loaded(IDOf("level0", 1));
    LinkedAsset::s_OnRead = nullptr;
    ASSERT_NE(nullptr, outer);
    ASSERT_NE(nullptr, s_Target);
    EXPECT_EQ(s_Target, FindObjectInInstanceIDMap(outer->m_Link.GetInstanceID()));
    // Nobody loaded the target explicitly, so the value 30 shows that it was read along with the
    // outer object. The single 3 below shows that it was integrated once.
    EXPECT_EQ(30, static_cast<LinkedAsset*>(s_Target)->m_Value);
    EXPECT_EQ(std::vector<int>{3}, static_cast<LinkedAsset*>(s_Target)->afterLoadModes);
    // An empty load table means both objects were handed over and none is left waiting for
    // integration.
    EXPECT_EQ(0u, Manager().GetLoadTableSize());
}

// Splits a load into its two halves. LoadObjects reads the object and leaves it waiting in the
// manager; InstanceIDToObject then finds it there and only integrates it, which the unchanged read
// count of 1 confirms.
TEST_F(TwoFiles, AnObjectFinishedByTheLoadingThreadIsIntegratedNotReadAgain)
{
    const InstanceID id = IDOf("sharedassets0.assets", 2);
    LoadProgress progress;
    Manager().LoadObjects(&id, 1, progress);
    LinkedAsset* read = static_cast<LinkedAsset*>(Manager().FindThreadedReadObject(id));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(id)) << "not integrated yet";
    // The thread-safe lookup also finds objects that are read but not yet integrated, unlike the
    // instance ID map checked just before.
    EXPECT_EQ(read, LookupObjectThreadSafe(id, kLookupLocked));

    EXPECT_EQ(read, InstanceIDToObject(id));
    EXPECT_EQ(read, FindObjectInInstanceIDMap(id));
    EXPECT_EQ(1, read->threadedReads.load());
    EXPECT_EQ(std::vector<int>{3}, read->afterLoadModes);
}

// Mapping a path to an ID does not need the file to exist, so the ID is valid and the failure
// shows only when something is loaded: null, not available and class ID -1, with nothing logged.
TEST_F(PersistentManagerTest, ObjectOfAMissingFileLoadsAsNullWithoutAMessage)
{
    MessageCapture capture;
    const InstanceID id = IDOf("missing.assets", 1);
    EXPECT_NE(0, id);
    EXPECT_EQ(nullptr, InstanceIDToObject(id));
    EXPECT_FALSE(IsObjectAvailable(id));
    EXPECT_EQ(-1, Manager().GetSerializedClassID(id));
    EXPECT_EQ(0, capture.Count()) << capture.All();
}

TEST_F(PersistentManagerTest, BrokenFilesReportTheirOpenResultAndTheManagerStaysUsable)
{
    struct Case
    {
        const char* fixture;
        int openResult;
        const char* message;
    };
    const Case cases[] = {
        {"assetfile_truncated.hex", -1, "Unknown error occurred while loading '%s'."},
        {"assetfile_v16_header.hex", 1,
         "Failed to load '%s' because its serialized file version is higher than what this "
         "version of Orvix supports."},
    };
    // Written before the broken files and loaded after each of them, to show that a failed open
    // does not disturb other files.
    WriteLinked("good.assets", {}, {{1, 5}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        WriteBytes(c.fixture, LoadHexFixture(c.fixture));
        MessageCapture capture;
        const InstanceID id = IDOf(c.fixture, 1);
        EXPECT_EQ(nullptr, InstanceIDToObject(id));
        EXPECT_EQ(0, capture.Count()) << capture.All();
        // The stream entry remains after a failed open. It has no file but keeps the open result,
        // from which GetLoadErrorMessage can tell the two cases apart.
        StreamEntry* entry = Manager().GetStreamEntry(Manager().InsertPathName(c.fixture, false));
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(nullptr, entry->file);
        EXPECT_EQ(c.openResult, entry->openResult);
        // The message carries the name as the caller passed it, not the full path in the temporary
        // folder.
        EXPECT_EQ(FormatString(c.message, c.fixture), Manager().GetLoadErrorMessage(c.fixture));

        ASSERT_NE(nullptr, Loaded(IDOf("good.assets", 1)));
        EXPECT_EQ("", Manager().GetLoadErrorMessage("good.assets"));
    }
}

TEST_F(PersistentManagerTest, HandWrittenFileLoadsByInstanceID)
{
    WriteBytes("objects.assets", LoadHexFixture("assetfile_v14_objects.hex"));
    TestInt* first = dynamic_cast<TestInt*>(InstanceIDToObject(IDOf("objects.assets", 1)));
    TestInt* second = dynamic_cast<TestInt*>(InstanceIDToObject(IDOf("objects.assets", 2)));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // The two values catch different mistakes: a swapped byte order would turn the first into
    // 0x78563412, and -1 needs all four bytes and the sign.
    EXPECT_EQ(0x12345678, first->m_Value);
    EXPECT_EQ(-1, second->m_Value);
}

TEST_F(PersistentManagerTest, UnproducibleClassIsReportedAndStaysMapped)
{
    const std::uint8_t data[4] = {1, 2, 3, 4};
    SerializedFileWriterSettings settings;
    // The types below are added with a null type tree and the objects as raw bytes, so no instance
    // of either class is needed to write the file.
    settings.typeTreesEnabled = false;
    SerializedFileWriter plain(settings);
    plain.AddType(999, nullptr);
    plain.AddType(130, nullptr);
    ASSERT_TRUE(plain.AddObjectData(1, 999, 999, data, sizeof(data)));
    ASSERT_TRUE(plain.AddObjectData(2, 130, 130, data, sizeof(data)));
    ASSERT_TRUE(plain.WriteToFile(PathOf("odd.assets").c_str()));

    MessageCapture capture;
    const InstanceID unknown = IDOf("odd.assets", 1);
    EXPECT_EQ(nullptr, InstanceIDToObject(unknown));
    ASSERT_EQ(1, capture.Count());
    EXPECT_EQ("Could not produce class with ID 999", capture.Messages()[0].text);
    FileAndPathID location;
    // A failed load must not drop the mapping, or the ID could no longer be traced to its file and
    // path.
    EXPECT_TRUE(Manager().InstanceIDToFileAndPathID(unknown, location)) << "tried again later";
    EXPECT_FALSE(Manager().HasProducibleObject(unknown));
    EXPECT_FALSE(Manager().HasProducibleObject(IDOf("odd.assets", 2))) << "abstract NamedObject";
    // The class ID comes from the file's own object data, so it is known even for a class that
    // cannot be instantiated.
    EXPECT_EQ(130, Manager().GetSerializedClassIDOfPath("odd.assets", 2));
}

TEST_F(PersistentManagerTest, ScriptComponentsGetTheirScriptBeforeTheirDataIsRead)
{
    // Path 1 and 3: script components whose scripts are path 2 of this file
    // and path 4 of the first external; path 2 is loaded first, path 4 never.
    SerializedFileWriterSettings settings;
    settings.typeTreesEnabled = false;
    SerializedFileWriter writer(settings);
    FileIdentifier external;
    external.path = "scripts.assets";
    writer.AddExternal(external);
    writer.AddType(ScriptedAsset::kClassID, nullptr);
    const std::int32_t values[] = {7, 8};
    // The returned index ties an object to its script when passed to AddObjectData. (0, 2) names
    // path 2 of this file, and (1, 4) names path 4 of the first external, scripts.assets, which is
    // never written.
    const int ownScript = writer.AddScriptTypeReference(0, 2);
    const int externalScript = writer.AddScriptTypeReference(1, 4);
    ASSERT_TRUE(writer.AddObjectData(1, ScriptedAsset::kClassID, ScriptedAsset::kClassID,
                                     &values[0], 4, static_cast<std::int16_t>(ownScript)));
    ASSERT_TRUE(writer.AddObjectData(3, ScriptedAsset::kClassID, ScriptedAsset::kClassID,
                                     &values[1], 4, static_cast<std::int16_t>(externalScript)));
    LinkedAsset* script = NewObjectOfClass<LinkedAsset>(kMemBaseObject, kCreateObjectDefault);
    ASSERT_TRUE(writer.AddObject(*script, 2));
    DeleteObjectMemory(script);
    ASSERT_TRUE(writer.WriteToFile(PathOf("behaviours.assets").c_str()));

    struct Assigned
    {
        InstanceID component;
        InstanceID script;
        Object* scriptObject;
        std::int32_t valueWhenAssigned;
    };
    static std::vector<Assigned> s_Assigned;
    s_Assigned.clear();
    LoadedObjectHooks hooks = GetLoadedObjectHooks();
    // The hooks are changed in a copy so the others stay in force, and the old set is kept to be
    // put back.
    const LoadedObjectHooks previous = hooks;
    hooks.assignLoadedScript = [](Object& component, InstanceID scriptID, Object* scriptObject)
    {
        // m_Value is recorded at the moment of the call. A 0 here against the 7 found after
        // loading proves that the script is assigned before the data is read.
        s_Assigned.push_back({component.GetInstanceID(), scriptID, scriptObject,
                              static_cast<ScriptedAsset&>(component).m_Value});
    };
    SetLoadedObjectHooks(hooks);

    // The script is loaded first so that the hook can receive a live object for the first
    // component.
    Object* loadedScript = InstanceIDToObject(IDOf("behaviours.assets", 2));
    ScriptedAsset* first =
        dynamic_cast<ScriptedAsset*>(InstanceIDToObject(IDOf("behaviours.assets", 1)));
    ScriptedAsset* second =
        dynamic_cast<ScriptedAsset*>(InstanceIDToObject(IDOf("behaviours.assets", 3)));
    // Restored before the assertions, because a failing ASSERT leaves the test at once and would
    // keep the lambda installed for later tests.
    SetLoadedObjectHooks(previous);

    ASSERT_NE(nullptr, loadedScript);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(7, first->m_Value);
    EXPECT_EQ(8, second->m_Value);
    // Three objects were loaded but the hook ran twice: the LinkedAsset at path 2 does not count
    // as a script component.
    ASSERT_EQ(2u, s_Assigned.size()) << "only script components";
    EXPECT_EQ(first->GetInstanceID(), s_Assigned[0].component);
    EXPECT_EQ(loadedScript->GetInstanceID(), s_Assigned[0].script);
    EXPECT_EQ(loadedScript, s_Assigned[0].scriptObject);
    EXPECT_EQ(0, s_Assigned[0].valueWhenAssigned) << "before the read";
    // The second component still gets a valid script ID for the external file, with a null object
    // beside it, so the hook has to cope with a script that is not in memory.
    EXPECT_EQ(IDOf("scripts.assets", 4), s_Assigned[1].script);
    EXPECT_EQ(nullptr, s_Assigned[1].scriptObject) << "not loaded";
}
