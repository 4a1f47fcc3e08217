/*
 * Checks the life of engine objects against a live registry: how instance IDs are handed out, what
 * lookups answer while an object is created, used and destroyed, and how events, managed wrappers
 * and names behave. The fixture gives each test a fresh registry with the engine's classes
 * registered, which is why exact IDs such as -12 can be expected. Event callbacks are plain
 * functions that reach a test's data only through their user data and file-level variables, so
 * they append to vectors that the fixture empties first. The persistent manager and the scripting
 * bridge start out unset, and a test that needs one installs it itself.
 */
#include "Runtime/Core/Objects/Object.h"

#include "ObjectTestSupport.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Core/Objects/CursorRecord.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Transfer/ConstantString.h"
#include "Runtime/Base/Strings/CommonString.h"
#include "Scripts/OrvixEngine/Object.h"

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Written by RecordingObject and OnDestroyedRecord alike, so one destruction yields a single
// ordered list.
std::vector<std::string> g_Steps;

// Records the order of the destruction steps and what the registry answers
// at each of them.
class RecordingObject : public EditorExtension
{
public:
    RecordingObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    ~RecordingObject() override { g_Steps.push_back("destructor"); }
    void PrepareForDelete() override
    {
        // Looks up the remembered ID but prints the object's own, so the entry shows separately
        // whether the object still carries its ID and whether the map still holds it.
        g_Steps.push_back(std::string("prepare id=") + std::to_string(GetInstanceID()) +
                          (FindObjectInInstanceIDMap(m_RememberedID) ? " registered" : " gone"));
    }
    // Filled in by the test once the ID is allocated; until then it is 0, which the registry
    // refuses to register.
    InstanceID m_RememberedID = 0;
};

Object* NewRuntimeObject()
{
    // With kInstanceIDNone the next free run-time ID is taken, and the object comes back already
    // registered.
    return Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone, kMemBaseObject,
                                   kCreateObjectDefault);
}

void OnDestroyedRecord(void* userData, Object* object, int eventType)
{
    // The ID is read from the test's own variable, so the lookup does not depend on the state of
    // the dying object. That variable has to outlive the destruction.
    const InstanceID instanceID = *static_cast<InstanceID*>(userData);
    g_Steps.push_back(std::string("event ") + std::to_string(eventType) +
                      (FindObjectInInstanceIDMap(instanceID) == object ? " registered" : " gone"));
}

std::vector<int> g_EventCalls;
// Has to be set before an event reaches RemoveOwnEntry, which dereferences it without a check.
Object* g_SelfRemovingOwner = nullptr;

void RecordEvent(void* userData, Object*, int)
{
    g_EventCalls.push_back(*static_cast<int*>(userData));
}

void RemoveOwnEntry(void* userData, Object* object, int eventType)
{
    RecordEvent(userData, object, eventType);
    // Entries are matched by function and user data together, so this takes out the entry now
    // being called and leaves the RecordEvent ones alone.
    g_SelfRemovingOwner->RemoveEvent(RemoveOwnEntry, userData);
}

// A managed wrapper made by the real script runtime, unconnected.
ScriptingObjectPtr NewWrapper()
{
    return ScriptNew<OrvixEngine::Object>();
}

class ObjectLifetime : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        // Tests create objects by class ID, so the classes have to be registered before the test
        // body runs.
        InitializeEngineClasses();
        // Both vectors outlive a single test; entries left by an earlier one would break the exact
        // comparisons.
        g_Steps.clear();
        g_EventCalls.clear();
    }
};
} // namespace

TEST_F(ObjectLifetime, RuntimeInstanceIDsStartAtMinus12AndJumpPast10000AfterAdvance)
{
    const InstanceID first = NewRuntimeObject()->GetInstanceID();
    const InstanceID second = NewRuntimeObject()->GetInstanceID();
    // An object constructed directly gets its ID the same way.
    Object* direct = NewObjectOfClass<EditorExtension>(kMemBaseObject, kCreateObjectDefault)
                         ->AllocateInstanceID();
    EXPECT_EQ(-12, first);
    EXPECT_EQ(-14, second);
    EXPECT_EQ(-16, direct->GetInstanceID());
    EXPECT_EQ(direct, FindObjectInInstanceIDMap(-16));
    EXPECT_EQ(EditorExtension::kClassID, direct->GetCachedClassID());

    // Three objects have brought the counter to -16. Without the advance the next ID would be -18;
    // with it the next is -10002, and the steps of two go on from there.
    AdvanceRuntimeInstanceIDs();
    EXPECT_EQ(-10002, NewRuntimeObject()->GetInstanceID());
    AdvanceRuntimeInstanceIDs(); // already past: the counter stays
    EXPECT_EQ(-10004, NewRuntimeObject()->GetInstanceID());
}

// Run-time IDs restart with a new registry, so an ID a module kept (its own
// material, made on first use) would name whatever object took the number
// next: a kept ID names nothing once the registry was made again.
TEST_F(ObjectLifetime, AKeptInstanceIDNamesNothingInALaterRegistryThatReusedTheNumber)
{
    KeptInstanceID kept;
    EXPECT_EQ(kept.Find(), nullptr);
    Object* first = NewRuntimeObject();
    kept.Set(first);
    EXPECT_EQ(kept.Find(), first);

    DestroyAllObjectsForTest();
    DestroyObjectRegistry();
    CreateObjectRegistry();
    // The registry has been made anew, so the classes are set up again before anything is created
    // by class ID.
    InitializeEngineClasses();
    Object* second = NewRuntimeObject();
    ASSERT_EQ(second->GetInstanceID(), -12) << "the number is taken again";
    // The kept number -12 now belongs to the second object, so a find that compared the number
    // alone would return the wrong object here.
    EXPECT_EQ(kept.Find(), nullptr);
    kept.Set(second);
    EXPECT_EQ(kept.Find(), second);
    kept.Clear();
    EXPECT_EQ(kept.Find(), nullptr);
}

TEST_F(ObjectLifetime, FlagWordKeepsLabelHideFlagsPersistentBitAndClassIDApart)
{
    Object* object = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                             kMemPoolAlloc, kCreateObjectDefault);
    // If the two surplus bits of 0xFF were not cut off, they would spill into neighbouring fields
    // of the shared word, which the checks below read back.
    object->SetHideFlags(0xFF); // only 6 bits are kept
    object->SetPersistent(true);
    EXPECT_EQ(kMemPoolAlloc, object->GetMemoryLabel());
    EXPECT_EQ(0x3F, object->GetHideFlags());
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(EditorExtension::kClassID, object->GetCachedClassID());
    EXPECT_EQ(0u, object->GetFlagWord() & 0x3000u) << "bits 12-13 stay clear";

    // Going from 0x3F to the single bit 32 shows that the setter clears the old bits; merely
    // adding the new ones would leave 0x3F.
    object->SetHideFlags(32);
    object->SetPersistent(false);
    EXPECT_EQ(32, object->GetHideFlags());
    EXPECT_FALSE(object->IsPersistent());
    EXPECT_EQ(kMemPoolAlloc, object->GetMemoryLabel());
    EXPECT_EQ(EditorExtension::kClassID, object->GetCachedClassID());
}

TEST_F(ObjectLifetime, InstanceIDMapHas131072BucketsFromTheStart)
{
    ASSERT_NE(nullptr, GetInstanceIDMap());
    EXPECT_EQ(131072u, GetInstanceIDMap()->bucket_count());
    // A thousand entries come to under one percent of 131072 buckets, so the map has no reason to
    // grow.
    for (int i = 0; i < 1000; ++i)
        NewRuntimeObject();
    EXPECT_EQ(131072u, GetInstanceIDMap()->bucket_count());
    EXPECT_EQ(1000u, GetRegisteredObjectCount());
}

TEST_F(ObjectLifetime, ReservedInstanceIDsAreRefusedAndTheMapStaysIntact)
{
    ObjectLogCapture log;
    // Built directly and given no ID, so it is not in the map and the loop can try the reserved
    // numbers on it.
    EditorExtension* object =
        NewObjectOfClass<EditorExtension>(kMemBaseObject, kCreateObjectDefault);
    for (InstanceID reserved : {0, -1, -2})
    {
        object->SetInstanceIDForLoading(reserved);
        EXPECT_FALSE(object->RegisterInstanceIDLocked()) << reserved;
    }
    EXPECT_EQ(3, log.CountContaining("cannot be registered"));
    EXPECT_EQ(0u, GetRegisteredObjectCount());
    // The last refused number, -2, is still set on the object, so it is reset before the memory is
    // freed. The map never held the object, so there is nothing to unregister.
    object->SetInstanceIDForLoading(kInstanceIDNone);
    DeleteObjectMemory(object);
}

TEST_F(ObjectLifetime, EventCallbackThatRemovesItselfDoesNotBreakTheWalk)
{
    Object* object = NewRuntimeObject();
    int ids[3] = {1, 2, 3};
    object->AddEvent(RecordEvent, &ids[0]);
    object->AddEvent(RemoveOwnEntry, &ids[1]);
    object->AddEvent(RecordEvent, &ids[2]);
    g_SelfRemovingOwner = object;

    // Entry 2 deletes itself while the walk stands on it. The walk has to know the following entry
    // beforehand, or entry 1 would not be reached.
    object->InvokeEvent(kObjectEventBecameVisible);
    EXPECT_EQ((std::vector<int>{3, 2, 1}), g_EventCalls) << "newest entry first";
    EXPECT_FALSE(object->HasEvent(RemoveOwnEntry, &ids[1]));

    g_EventCalls.clear();
    object->InvokeEvent(kObjectEventBecameInvisible);
    EXPECT_EQ((std::vector<int>{3, 1}), g_EventCalls);
    // Destruction raises the destroyed event for the entries still attached. Left to TearDown,
    // they would read ids after this function's locals are gone.
    DestroyObjectNow(object); // while the user data lives
}

TEST_F(ObjectLifetime, RemoveEventDropsOnlyTheFirstEntryEqualInBoth)
{
    Object* object = NewRuntimeObject();
    int a = 1;
    int b = 2;
    object->AddEvent(RecordEvent, &a);
    object->AddEvent(RecordEvent, &a);
    object->AddEvent(RecordEvent, &b);
    // Two equal entries exist, so the first removal still leaves one to be found, and the second
    // removes it.
    object->RemoveEvent(RecordEvent, &a);
    EXPECT_TRUE(object->HasEvent(RecordEvent, &a));
    object->RemoveEvent(RecordEvent, &a);
    EXPECT_FALSE(object->HasEvent(RecordEvent, &a));
    EXPECT_TRUE(object->HasEvent(RecordEvent, &b));
    object->RemoveEvent(RecordEvent, &a); // not there: nothing changes
    object->InvokeEvent(kObjectEventAnimator);
    EXPECT_EQ((std::vector<int>{2}), g_EventCalls);
    DestroyObjectNow(object); // while the user data lives
}

TEST_F(ObjectLifetime, DestroyedObjectIsFoundDuringItsDestroyedEventAndNotAfter)
{
    RecordingObject* object =
        NewObjectOfClass<RecordingObject>(kMemBaseObject, kCreateObjectDefault);
    // Direct construction leaves the object without an ID; this call assigns one and registers the
    // object.
    object->AllocateInstanceID();
    InstanceID instanceID = object->GetInstanceID();
    object->m_RememberedID = instanceID;
    object->AddEvent(OnDestroyedRecord, &instanceID);

    DestroyObjectNow(object);

    // Event while registered, then PrepareForDelete after the map removal but
    // before the ID is cleared, then the destructor.
    EXPECT_EQ((std::vector<std::string>{"event 2 registered",
                                        "prepare id=" + std::to_string(instanceID) + " gone",
                                        "destructor"}),
              g_Steps);
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(instanceID));
    EXPECT_EQ(nullptr, DereferencePPtr(instanceID));
    EXPECT_EQ(nullptr, InstanceIDToObject(instanceID));
    DestroyObjectNow(nullptr); // ignored
}

TEST_F(ObjectLifetime, DestroyingAnObjectWithAWrapperClearsItsNativePointerAndReleasesTheHandle)
{
    // Without the bridge SetManagedWrapper reports an error and keeps nothing.
    InstallScriptingObjectBridge();
    // Handles are compared with this starting count, since others may already be live in the
    // process.
    const int liveBefore = ScriptGCHandleCountLive();
    Object* object = NewRuntimeObject();
    auto* first = static_cast<OrvixEngine::Object*>(NewWrapper());
    object->SetManagedWrapper(first);
    ASSERT_EQ(liveBefore + 1, ScriptGCHandleCountLive());
    EXPECT_EQ(first, ScriptGCHandleGetTarget(object->GetGCHandle()));

    // Replacing the wrapper releases the handle of the old one.
    auto* second = static_cast<OrvixEngine::Object*>(NewWrapper());
    // NewWrapper returns an unconnected wrapper, so it is tied to the object by hand. Otherwise
    // the cleared fields checked after the destruction would prove nothing.
    second->m_InstanceID = object->GetInstanceID();
    second->m_CachedPtr = object;
    object->SetManagedWrapper(second);
    ASSERT_EQ(liveBefore + 1, ScriptGCHandleCountLive());
    EXPECT_EQ(second, ScriptGCHandleGetTarget(object->GetGCHandle()));

    DestroyObjectNow(object);
    EXPECT_EQ(liveBefore, ScriptGCHandleCountLive());
    EXPECT_EQ(0, second->m_InstanceID) << "scripts see the object gone";
    EXPECT_EQ(nullptr, second->m_CachedPtr);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(second));
}

TEST_F(ObjectLifetime, WrapperWithoutScriptRuntimeIsReportedAndNotKept)
{
    ObjectLogCapture log;
    const int liveBefore = ScriptGCHandleCountLive();
    Object* object = NewRuntimeObject();
    // No bridge is installed in this test, so the wrapper is refused, and the handle count has to
    // stay as it was.
    object->SetManagedWrapper(NewWrapper());
    EXPECT_EQ(nullptr, object->GetManagedWrapper());
    EXPECT_EQ(liveBefore, ScriptGCHandleCountLive());
    EXPECT_EQ(1, log.CountContaining("script runtime is not available"));
}

TEST_F(ObjectLifetime, PersistentObjectsAreDetachedFromTheirFileBeforeDeletion)
{
    FakePersistentManager persistent;
    SetPersistentManagerBridge(&persistent);
    Object* destroyed = NewRuntimeObject();
    destroyed->SetPersistent(true);
    const InstanceID destroyedID = destroyed->GetInstanceID();
    Object* unloaded = NewRuntimeObject();
    const InstanceID unloadedID = unloaded->GetInstanceID();
    Object* transient = NewRuntimeObject();

    DestroyObjectNow(destroyed);
    // This object was never marked persistent, yet the manager is still asked to detach it; only
    // DestroyObjectNow goes by the persistent bit.
    UnloadObjectByInstanceID(unloadedID);
    DestroyObjectNow(transient); // not persistent: the file is not asked

    // The second value is forgetLocation: destroying an object drops its place in the file, while
    // unloading keeps it.
    EXPECT_EQ((std::vector<std::pair<InstanceID, bool>>{{destroyedID, true}, {unloadedID, false}}),
              persistent.m_Unpersisted);
    EXPECT_EQ(0u, GetRegisteredObjectCount());
}

TEST_F(ObjectLifetime, LookupsResolveThroughTheMapAndThePersistentManager)
{
    Object* runtime = NewRuntimeObject();
    const InstanceID runtimeID = runtime->GetInstanceID();

    // No persistent manager: positive IDs resolve to nothing.
    EXPECT_EQ(nullptr, DereferencePPtr(42));
    EXPECT_FALSE(IsObjectAvailable(42));
    EXPECT_EQ(0, InstanceIDToFileAndPathID(runtimeID).pathID);
    EXPECT_EQ(kInstanceIDNone, FileAndPathIDToInstanceID(1, 420));

    FakePersistentManager persistent;
    SetPersistentManagerBridge(&persistent);
    // Has no instance ID and is not in the map; only the fake's list of running loads knows it,
    // under 44. This tells a map hit from a hit on a running load.
    Object* beingLoaded = NewObjectOfClass<EditorExtension>(kMemBaseObject, kCreateObjectDefault);
    persistent.m_BeingLoaded[44] = beingLoaded;
    persistent.m_Loadable.insert(46);

    // Negative and zero IDs never reach the persistent manager.
    EXPECT_EQ(nullptr, InstanceIDToObject(runtimeID));
    EXPECT_EQ(nullptr, InstanceIDToObject(0));
    // Unlike InstanceIDToObject, this finds a live run-time object. The manager is asked only for
    // an ID that the map does not hold, so 42 is the single recorded request.
    EXPECT_EQ(runtime, DereferencePPtr(runtimeID));
    EXPECT_EQ(nullptr, DereferencePPtr(42));
    EXPECT_EQ(std::vector<InstanceID>{42}, persistent.m_LoadRequests);

    EXPECT_EQ(runtime, LookupObjectThreadSafe(runtimeID, kLookupLocked));
    EXPECT_EQ(beingLoaded, LookupObjectThreadSafe(44, kLookupLocked));
    EXPECT_EQ(nullptr, LookupObjectThreadSafe(44, 0)) << "unlocked form does not see loads";
    EXPECT_EQ(beingLoaded, ResolveInstanceID(44, true));
    EXPECT_EQ(runtime, ResolveInstanceID(runtimeID, false));

    EXPECT_TRUE(IsObjectAvailable(runtimeID));
    // 46 is merely marked loadable and no object exists for it, so being available does not mean
    // being loaded; 48 is neither.
    EXPECT_TRUE(IsObjectAvailable(46));
    EXPECT_FALSE(IsObjectAvailable(48));

    // The fake multiplies by ten one way and divides by ten the other, so 4200 and 42 show that
    // both calls now reach the manager.
    EXPECT_EQ(4200, InstanceIDToFileAndPathID(420).pathID);
    EXPECT_EQ(42, FileAndPathIDToInstanceID(1, 420));

    // Only the first ID names a registered object and is zeroed. 48 was never loaded, and
    // runtimeID - 2 has not been handed out yet.
    InstanceID ids[] = {runtimeID, 48, runtimeID - 2};
    ClearLoadedInstanceIDs(ids, 3);
    EXPECT_EQ(0, ids[0]);
    EXPECT_EQ(48, ids[1]);
    EXPECT_EQ(runtimeID - 2, ids[2]);

    // Never registered, so the fixture's cleanup would not find it.
    DeleteObjectMemory(beingLoaded);
}

TEST_F(ObjectLifetime, ListObjectsOfClassFindsDerivedObjectsSortedByInstanceID)
{
    std::vector<Object*> created;
    for (int i = 0; i < 5; ++i)
        created.push_back(NewRuntimeObject());
    dynamic_array<Object*> objects;
    ListObjectsOfClass(Object::kClassID, objects, true);
    ASSERT_EQ(5u, objects.size());
    for (std::size_t i = 1; i < objects.size(); ++i)
        EXPECT_LT(objects[i - 1]->GetInstanceID(), objects[i]->GetInstanceID());
    // The five IDs run from -12 down to -20, so the object created last sorts first.
    EXPECT_EQ(created.back(), objects[0]) << "most negative ID first";

    dynamic_array<InstanceID> ids;
    // EditorExtension does not derive from NamedObject, so none of the five objects matches even
    // with derived classes included.
    ListInstanceIDsOfClass(NamedObject::kClassID, ids, true);
    EXPECT_TRUE(ids.empty());
    ListInstanceIDsOfClass(EditorExtension::kClassID, ids, true);
    EXPECT_EQ(5u, ids.size());
    EXPECT_EQ(-20, ids[0]);
}

TEST_F(ObjectLifetime, NamedObjectKeepsItsStringWhenGivenTheSameName)
{
    TestNamedObject* object =
        NewObjectOfClass<TestNamedObject>(kMemBaseObject, kCreateObjectDefault);
    object->AllocateInstanceID();
    EXPECT_STREQ("", object->GetName());

    object->SetName("Hero");
    const char* stored = object->GetName();
    EXPECT_STREQ("Hero", stored);
    // The same text in another buffer: equality has to be found by comparing the bytes, not the
    // caller's pointer.
    std::string sameText = "Hero";
    object->SetName(sameText.c_str());
    EXPECT_EQ(stored, object->GetName()) << "not interned again";

    // A name from the common string block is shared, not copied.
    std::string common = "m_Name";
    object->SetName(common.c_str());
    EXPECT_TRUE(object->Name().IsShared());
    EXPECT_EQ(FindCommonString("m_Name"), object->GetName());

    object->SetName(nullptr);
    EXPECT_STREQ("", object->GetName());
}

TEST_F(ObjectLifetime, ConstantStringMovesOwnershipAndComparesByBytes)
{
    ConstantString a;
    a.Create("Player Ship", kMemString);
    EXPECT_FALSE(a.IsShared());
    ConstantString b(std::move(a));
    EXPECT_STREQ("Player Ship", b.c_str());
    EXPECT_TRUE(a.empty());
    ConstantString c;
    c.Create("Player Ship", kMemString);
    EXPECT_TRUE(b == c);
    // b already holds a text here, so the assignment has to replace it as well as take over the
    // one of c.
    b = std::move(c);
    EXPECT_STREQ("Player Ship", b.c_str());
    // The source pointer is the text that b itself holds. Releasing the old text before copying
    // would read freed memory.
    b.Create(b.c_str(), kMemString); // re-interning its own text is safe
    EXPECT_STREQ("Player Ship", b.c_str());
}

TEST_F(ObjectLifetime, CursorRecordTakesTheDefaultCursorFromTheTexture)
{
    // The record is shared by the whole process, so one left over from before is dropped first.
    DestroyCursorRecord();
    EXPECT_EQ(nullptr, GetCursorRecord());
    // A null texture still creates the record, but it names no texture and is not flagged as
    // changed.
    CursorRecord* record = SetDefaultCursorRecord(nullptr, 1.0f, 2.0f);
    ASSERT_NE(nullptr, record);
    EXPECT_FALSE(record->changed);
    EXPECT_EQ(kInstanceIDNone, record->defaultCursor.textureInstanceID);

    Object* texture = NewRuntimeObject();
    // The existing record is updated in place, and the current cursor follows the new default.
    EXPECT_EQ(record, SetDefaultCursorRecord(texture, 3.0f, 4.0f));
    EXPECT_EQ(texture->GetInstanceID(), record->defaultCursor.textureInstanceID);
    EXPECT_EQ(4.0f, record->defaultCursor.hotSpotY);
    EXPECT_EQ(texture->GetInstanceID(), record->currentCursor.textureInstanceID);
    EXPECT_EQ(3.0f, record->currentCursor.hotSpotX);
    EXPECT_TRUE(record->changed);
    DestroyCursorRecord();
    EXPECT_EQ(nullptr, GetCursorRecord());
}

// Exposes a race on the run-time ID counter or the map: without the registry
// lock two threads could take the same ID or corrupt the map while it grows.
TEST_F(ObjectLifetime, ConcurrentCreationGivesEveryObjectItsOwnRegisteredID)
{
    constexpr int kThreads = 4;
    constexpr int kObjectsPerThread = 1000;
    // Sized before the threads start, so each thread appends to its own vector and needs no lock
    // for it.
    std::vector<std::vector<InstanceID>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&ids, t]
            {
                for (int i = 0; i < kObjectsPerThread; ++i)
                {
                    ids[t].push_back(NewRuntimeObject()->GetInstanceID());
                    // The result is not checked; the call makes locked lookups run while other
                    // threads insert.
                    LookupObjectThreadSafe(ids[t].back(), kLookupLocked);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::set<InstanceID> unique;
    for (const std::vector<InstanceID>& perThread : ids)
        unique.insert(perThread.begin(), perThread.end());
    EXPECT_EQ(static_cast<std::size_t>(kThreads * kObjectsPerThread), unique.size());
    // A number handed out twice would shrink the set, and a lost insertion would lower the
    // registry's count.
    EXPECT_EQ(unique.size(), GetRegisteredObjectCount());
    EXPECT_EQ(-12, *unique.rbegin());
    // The lowest ID is -12 - 2 * 3999 = -8010: with 4000 different IDs in steps of two, no number
    // was skipped.
    EXPECT_EQ(-12 - 2 * (kThreads * kObjectsPerThread - 1), *unique.begin());
}
