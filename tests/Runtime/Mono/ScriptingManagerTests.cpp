// The scripting manager over the real runtime: its serialized form, the
// image list and class lookups, the common class table, the class-ID table,
// managed wrappers, thread attachment, stack traces, logged exceptions and
// the run-on-load lists.
#include "Runtime/Mono/MonoManager.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "MonoTestClasses.h"
#include "MonoTestEnvironment.h"
#include "Platform/ScriptRuntime/BaseLibrary/AppDomain.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Managers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/StackTraceUtility.h"
#include "tests/Runtime/Core/Support/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace MonoTests;

namespace
{
// What reached the log: every dispatched message with its callback stack
// trace, and every console line. The console stays quiet.
class LogCollector
{
public:
    struct Entry
    {
        std::string message;
        std::string stackTrace;
        LogType type;
    };

    // The callbacks are plain functions without a context pointer, so the collected lines have to
    // be static. Clearing them gives each collector an empty start, and just one collector may be
    // alive at a time.
    LogCollector()
    {
        s_Entries.clear();
        s_Console.clear();
        SetLogTypeCallback(&Collect, true);
        SetConsolePrintHook(&Console);
    }
    // Takes both callbacks out again. With nested collectors the inner one would leave the outer
    // one deaf, so a test that needs two puts the first in a block of its own.
    ~LogCollector()
    {
        SetLogTypeCallback(nullptr, false);
        SetConsolePrintHook(nullptr);
    }
    // A copy would unhook the callbacks in its destructor while the original is still collecting.
    LogCollector(const LogCollector&) = delete;
    LogCollector& operator=(const LogCollector&) = delete;

    const std::vector<Entry>& Entries() const { return s_Entries; }
    // Counts the entries that contain the text, so an entry that contains it twice adds one.
    int Count(const std::string& part) const
    {
        int count = 0;
        for (const Entry& entry : s_Entries)
            count += entry.message.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    int ConsoleCount(const std::string& part) const
    {
        int count = 0;
        for (const std::string& line : s_Console)
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    // Copies the texts into the entry. The list has no lock, so a test that logs from another
    // thread must join it before reading.
    static void Collect(const char* message, const char* stackTrace, LogType type)
    {
        s_Entries.push_back({message, stackTrace, type});
    }
    static bool Console(int, const char* format, va_list args)
    {
        char line[1024];
        // A line longer than the buffer is cut to 1023 characters plus the terminator.
        std::vsnprintf(line, sizeof(line), format, args);
        s_Console.push_back(line);
        return false;
    }

    static inline std::vector<Entry> s_Entries;
    static inline std::vector<std::string> s_Console;
};

// Copies the set in its own order, so comparing with a vector checks the order and the absence of
// duplicates at once.
std::vector<InstanceID> Scripts(const MonoManager& manager)
{
    return std::vector<InstanceID>(manager.GetScriptAssets().begin(),
                                   manager.GetScriptAssets().end());
}

const CommonClassTable& Common()
{
    // Reads the table of the manager that is global at the moment of the call, so the answer
    // changes when a test installs another manager.
    return GetMonoManagerPtr()->GetCommonClasses();
}

// A loaded manager whose missing API classes are reported into the collector
// of the caller.
MonoManager* LoadManager(std::initializer_list<const char*> assemblyNames)
{
    // The caller owns the manager and destroys it with DestroyObjectNow. It is not made the global
    // one here, so code that goes through GetMonoManagerPtr does not see it.
    MonoManager* manager = CreateTestMonoManager(assemblyNames);
    // Not a fatal assertion, because those return without a value and this function returns a
    // pointer. Hence the separate null check before the load step.
    EXPECT_NE(nullptr, manager);
    if (manager != nullptr)
        manager->OnAfterLoad(kAfterLoadDefault);
    return manager;
}

// Start-up ----------------------------------------------------------------------------

TEST(ScriptingRuntimeStartup, RegistersTheBindingsOnceBeforeTheRuntimeStarts)
{
    EXPECT_EQ(1, g_BindingRegistration.calls);
    // The flag was recorded at the time of the registration; the runtime is running by now, as the
    // next check shows. The bindings must be in place before any script code can call them.
    EXPECT_FALSE(g_BindingRegistration.runtimeWasStarted);
    EXPECT_TRUE(ScriptRuntimeIsStarted());
    EXPECT_STREQ("ZOLVAC Root Domain", ScriptDomainGetName(ScriptDomainGet()));
    EXPECT_NE(nullptr, GetScriptingObjectBridge()) << "the runtime serves the object model";
}

// Serialized form ------------------------------------------------------------------

TEST(MonoManagerTransfer, MatchesItsFixtureAndReadsTheSetOrderedWithoutDuplicates)
{
    // The empty assembly name is deliberate: names keep their positions, so an empty one must
    // survive writing and reading.
    MonoManager* manager = CreateTestMonoManager({"OrvixEngine.dll", ""});
    // Inserted in falling order, while the fixture holds what the ordered set writes, 2 before 4.
    manager->GetScriptAssets().Insert(4);
    manager->GetScriptAssets().Insert(2);
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/MonoManagerTwoScripts.hex");
    EXPECT_EQ(fixture, WriteObject(*manager));

    MonoManager* read = CreateTestMonoManager({});
    // An ID that the stored data does not contain. It must be gone after the read, which replaces
    // the set instead of adding to it.
    read->GetScriptAssets().Insert(99);
    // The read returns the number of bytes it used. Comparing it with the fixture's size shows
    // that nothing was left over at the end.
    EXPECT_EQ(fixture.size(), ReadObject<BinaryReader>(*read, fixture));
    EXPECT_EQ((std::vector<InstanceID>{2, 4}), Scripts(*read));
    ASSERT_EQ(2u, read->GetAssemblyNames().size());
    EXPECT_EQ("OrvixEngine.dll", read->GetAssemblyNames()[0]);
    EXPECT_EQ("", read->GetAssemblyNames()[1]);

    // A second read replaces the set; stored order and duplicates do not
    // survive.
    const std::vector<std::uint8_t> unordered =
        ReadHexFixture("Fixtures/MonoManagerUnorderedScripts.hex");
    EXPECT_EQ(unordered.size(), ReadObject<BinaryReader>(*read, unordered));
    EXPECT_EQ((std::vector<InstanceID>{2, 6}), Scripts(*read));

    DestroyObjectNow(manager);
    DestroyObjectNow(read);
}

// A remapping pass that writes back may map two scripts onto one ID or
// reverse their order; the set stays ordered and without duplicates.
TEST(MonoManagerTransfer, RemappedScriptIDsLeaveTheSetOrderedWithoutDuplicates)
{
    struct Remap : GenerateIDFunctor
    {
        std::vector<std::int32_t> seen;
        std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
        {
            seen.push_back(instanceID);
            // 8 becomes 1 and every other ID becomes 20, which gives a changed order and a
            // collision in one pass.
            return instanceID == 8 ? 1 : 20;
        }
    } remap;
    MonoManager* manager = CreateTestMonoManager({"OrvixEngine.dll"});
    for (InstanceID instanceID : {4, 8, 2})
        manager->GetScriptAssets().Insert(instanceID);
    PPtrRemapper remapper(kTransferNoFlags, remap, true);
    manager->Transfer(remapper);
    EXPECT_EQ((std::vector<std::int32_t>{2, 4, 8}), remap.seen) << "visited in set order";
    // 2, 4 and 8 turn into 20, 20 and 1. Changing the elements in place would leave a set that is
    // out of order and holds 20 twice, so the set has to be built anew.
    EXPECT_EQ((std::vector<InstanceID>{1, 20}), Scripts(*manager));
    DestroyObjectNow(manager);
}

TEST(MonoManagerTransfer, TypeTreeDescribesTheScriptSetAndTheAssemblyNames)
{
    MonoManager* manager = CreateTestMonoManager({});
    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    // The root node is opened and closed by hand around Transfer, which adds just the manager's
    // own fields beneath it.
    generator.TypeTreeAddNode("Base", "MonoManager", manager, kMetaFlagNone);
    manager->Transfer(generator);
    generator.TypeTreeEndNode();
    const TypeTreeCursor root = tree.Root();
    EXPECT_EQ(2, root.GetNode().m_Version);
    // The manager has no scripts here. The tree describes types and not contents, so a single data
    // node under Array stands for any number of elements.
    EXPECT_STREQ("set", root.FindChildByPath("m_Scripts").Type());
    EXPECT_STREQ("PPtr<MonoScript>", root.FindChildByPath("m_Scripts.Array.data").Type());
    struct Field
    {
        const char* path;
        const char* type;
        int byteSize;
    };
    for (const Field& field : {Field{"m_Scripts.Array.data.m_FileID", "int", 4},
                               Field{"m_Scripts.Array.data.m_PathID", "SInt64", 8}})
    {
        const TypeTreeCursor node = root.FindChildByPath(field.path);
        // Fatal, since the checks below read the node and a wrong path gives a cursor without one.
        ASSERT_TRUE(node) << field.path;
        EXPECT_STREQ(field.type, node.Type());
        EXPECT_EQ(field.byteSize, node.GetNode().m_ByteSize);
        EXPECT_EQ(1u, node.GetNode().m_MetaFlag & 1u) << field.path;
    }
    EXPECT_STREQ("vector", root.FindChildByPath("m_AssemblyNames").Type());
    EXPECT_STREQ("string", root.FindChildByPath("m_AssemblyNames.Array.data").Type());
    DestroyObjectNow(manager);
}

// Images and lookups ---------------------------------------------------------------

TEST(MonoManager, AssemblyNamesResolveOnlyToImagesBuiltIntoTheProgram)
{
    LogCollector log;
    // One name for each rule: a plain match, an empty name, a name without ".dll", an unknown
    // image, a path that ends in a known name, and a second test image.
    MonoManager* manager = LoadManager({"OrvixEngine.dll", "", "MonoTests", "Missing.dll",
                                        "/tmp/scripts/OrvixEngine.dll", "MonoTestsExtra.dll"});
    // Names that resolve to nothing keep their place as null images, so an image's index is always
    // that of its name in the list.
    ASSERT_EQ(6, manager->GetImageCount());
    EXPECT_EQ(ScriptingFindImage("OrvixEngine.dll"), manager->GetImage(0));
    EXPECT_EQ(nullptr, manager->GetImage(1)) << "an empty name";
    EXPECT_EQ(ScriptingFindImage("MonoTests.dll"), manager->GetImage(2)) << "\".dll\" appended";
    EXPECT_EQ(nullptr, manager->GetImage(3));
    EXPECT_EQ(nullptr, manager->GetImage(4)) << "a path is no image name";
    EXPECT_EQ(5, manager->GetImageIndex(ScriptingFindImage("MonoTestsExtra.dll")));
    // The core library is not among the listed names and so has no index, although FindClass still
    // finds its classes below.
    EXPECT_EQ(-1, manager->GetImageIndex(ScriptingGetCorlibImage()));

    // The image name passed to FindClass does not limit the search: String comes from the core
    // library although "Anything.dll" is no image at all.
    ScriptingClassPtr string = manager->FindClass("Anything.dll", "System", "String");
    ASSERT_NE(nullptr, string);
    EXPECT_EQ(ScriptingGetCorlibImage(), ScriptingClassGetImage(string));
    // The class is asked for in MonoTestsExtra.dll, at index 5, but MonoTests.dll at index 2
    // declares it too and is searched earlier.
    ScriptingClassPtr twin = manager->FindClass("MonoTestsExtra.dll", "MonoTests", "TwinWidget");
    ASSERT_NE(nullptr, twin);
    EXPECT_EQ(ScriptingFindImage("MonoTests.dll"), ScriptingClassGetImage(twin))
        << "the image listed first wins";
    EXPECT_EQ(nullptr, manager->FindClass("MonoTests.dll", "MonoTests", "Nowhere"));

    // The load itself may have logged rows it could not find, so the silent lookup is checked
    // against the count before it and not against zero.
    const std::size_t before = log.Entries().size();
    EXPECT_EQ(nullptr, manager->GetEngineClass("NoSuchClass", true));
    EXPECT_EQ(before, log.Entries().size()) << "optional lookups are silent";
    EXPECT_EQ(nullptr, manager->GetEngineClass("NoSuchClass", false));
    EXPECT_EQ(1, log.Count("Mono Class NoSuchClass couldn't be found! This might lead to random "
                           "crashes later on!"));
    EXPECT_NE(nullptr, manager->GetEngineClass("Object", false));
    DestroyObjectNow(manager);
}

TEST(MonoManager, AfterLoadRegistersTheCatcherAndFillsTheCommonTable)
{
    LogCollector log;
    // The hook may still be on the event from an earlier load. Clearing it first makes sure that
    // the check below sees what this load did.
    System::AppDomain::get_CurrentDomain()->m_UnhandledException = nullptr;
    MonoManager* manager = LoadManager({"OrvixEngine.dll", "MonoTests.dll"});
    EXPECT_NE(nullptr, System::AppDomain::get_CurrentDomain()->m_UnhandledException)
        << "the unhandled-exception hook is on the domain's event";

    const CommonClassTable& table = manager->GetCommonClasses();
    // The next line asks this class for its image, so a null class has to end the test here.
    ASSERT_NE(nullptr, table.m_EngineObject);
    EXPECT_EQ(ScriptingClassGetImage(table.m_EngineObject), table.m_EngineImage);
    EXPECT_EQ(FindScriptingClass("mscorlib.dll", "System", "String"), table.m_SystemString);
    EXPECT_NE(nullptr, table.m_MonoBehaviour);
    EXPECT_NE(nullptr, table.m_FloatArray);
    EXPECT_FALSE(table.m_ExtractStringFromExceptionInternal.IsNull());
    EXPECT_FALSE(table.m_SetProjectFolder.IsNull());

    // Missing required rows are reported once each; optional ones are not.
    // (The social API's classes are a library this program does not link.)
    EXPECT_EQ(nullptr, table.m_GameCenterPlatform);
    EXPECT_EQ(1, log.Count("Unable to find type [OrvixEngine.dll]OrvixEngine.SocialPlatforms.GameCenter.GameCenterPlatform"));
    EXPECT_NE(nullptr, table.m_Resolution);
    // The pointer messages' two entry points resolve.
    EXPECT_FALSE(table.m_DoSendMouseEvents.IsNull());
    EXPECT_FALSE(table.m_SetMouseMoved.IsNull());
    EXPECT_EQ(0, log.Count("SendMouseEvents"));
    // The camera's render events resolve.
    EXPECT_NE(nullptr, table.m_Camera);
    EXPECT_FALSE(table.m_CameraFireOnPreCull.IsNull());
    EXPECT_FALSE(table.m_CameraFireOnPreRender.IsNull());
    EXPECT_FALSE(table.m_CameraFireOnPostRender.IsNull());
    EXPECT_EQ(0, log.Count("OrvixEngine.Camera"));
    // An optional row: the class is not found, the field stays null, and no message mentions it.
    // Users of the table must expect null in such fields.
    EXPECT_EQ(nullptr, table.m_Terrain);
    EXPECT_EQ(0, log.Count("Terrain"));
    // The handles on engine values that script fields serialize (the GUI
    // style's class is the managed GUI library's, which this program links).
    EXPECT_NE(nullptr, table.m_AnimationCurve);
    EXPECT_NE(nullptr, table.m_Gradient);
    EXPECT_NE(nullptr, table.m_RectOffset);
    EXPECT_NE(nullptr, table.m_GUIStyle);
    EXPECT_EQ(0, log.Count("NetworkIdentity"));
    DestroyObjectNow(manager);
}

TEST(MonoManager, TheEngineAssemblyResolvesTheMathValueTypeRows)
{
    LogCollector log;
    MonoManager* manager = LoadManager({"OrvixEngine.dll"});
    ASSERT_NE(nullptr, manager);
    const CommonClassTable& table = manager->GetCommonClasses();
    // Pairs the table's field with the name it should stand for. The class is looked up again by
    // name, so two fields filled the wrong way round would be noticed.
    const struct
    {
        ScriptingClassPtr klass;
        const char* name;
    } rows[] = {{table.m_Vector3, "Vector3"},     {table.m_Vector4, "Vector4"},
                {table.m_Rect, "Rect"},           {table.m_Quaternion, "Quaternion"},
                {table.m_Matrix4x4, "Matrix4x4"}, {table.m_Bounds, "Bounds"},
                {table.m_Color, "Color"},         {table.m_LayerMask, "LayerMask"},
                {table.m_Vector2, "Vector2"},     {table.m_Color32, "Color32"}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(FindScriptingClass("OrvixEngine.dll", "OrvixEngine", row.name), row.klass)
            << row.name;
        // Needed besides the comparison above, which would also hold if both the field and the
        // lookup were null.
        EXPECT_NE(nullptr, row.klass) << row.name;
        const std::string missing =
            std::string("Unable to find type [OrvixEngine.dll]OrvixEngine.") + row.name;
        // Compares whole messages, because one name can be the start of another: a search for the
        // text about Color would also hit the one about Color32.
        for (const LogCollector::Entry& entry : log.Entries())
            EXPECT_NE(missing, entry.message);
    }
    DestroyObjectNow(manager);
}

TEST(MonoManager, TheEngineAssemblyResolvesTheMeshAndBoneWeightRows)
{
    LogCollector log;
    MonoManager* manager = LoadManager({"OrvixEngine.dll"});
    ASSERT_NE(nullptr, manager);
    const CommonClassTable& table = manager->GetCommonClasses();
    EXPECT_EQ(FindScriptingClass("OrvixEngine.dll", "OrvixEngine", "BoneWeight"), table.m_BoneWeight);
    // The comparison with the lookup would pass with null on both sides, so the class is checked
    // for being there as well.
    EXPECT_NE(nullptr, table.m_BoneWeight);
    EXPECT_NE(nullptr, table.m_Mesh);
    EXPECT_EQ(0, log.Count("OrvixEngine.BoneWeight"));
    DestroyObjectNow(manager);
}

TEST(MonoManager, TheEngineAssemblyResolvesTheAnimationAndParticleRows)
{
    LogCollector log;
    MonoManager* manager = LoadManager({"OrvixEngine.dll"});
    ASSERT_NE(nullptr, manager);
    const CommonClassTable& table = manager->GetCommonClasses();
    // These rows mix classes with plain records such as Keyframe and HumanBone. All of them come
    // from the engine assembly, the single one loaded here.
    const struct
    {
        ScriptingClassPtr klass;
        const char* name;
    } rows[] = {{table.m_AnimationCurve, "AnimationCurve"},
                {table.m_Keyframe, "Keyframe"},
                {table.m_Particle, "Particle"},
                {table.m_AnimationState, "AnimationState"},
                {table.m_AnimationEvent, "AnimationEvent"},
                {table.m_Animator, "Animator"},
                {table.m_AnimatorStateInfo, "AnimatorStateInfo"},
                {table.m_AnimatorTransitionInfo, "AnimatorTransitionInfo"},
                {table.m_AnimatorClipInfo, "AnimatorClipInfo"},
                {table.m_SkeletonBone, "SkeletonBone"},
                {table.m_HumanBone, "HumanBone"}};
    for (const auto& row : rows)
    {
        EXPECT_NE(nullptr, row.klass) << row.name;
        EXPECT_EQ(FindScriptingClass("OrvixEngine.dll", "OrvixEngine", row.name), row.klass) << row.name;
    }
    // These counts search for a part of the message, so they would also catch a type whose name
    // merely begins with Keyframe, Particle or AnimationCurve.
    EXPECT_EQ(0, log.Count("Unable to find type [OrvixEngine.dll]OrvixEngine.Keyframe"));
    EXPECT_EQ(0, log.Count("Unable to find type [OrvixEngine.dll]OrvixEngine.Particle"));
    EXPECT_EQ(0, log.Count("Unable to find type [OrvixEngine.dll]OrvixEngine.AnimationCurve"));
    DestroyObjectNow(manager);
}

TEST(MonoManager, TheEngineAssemblyResolvesTheGradientKeyAndCullingGroupRows)
{
    LogCollector log;
    MonoManager* manager = LoadManager({"OrvixEngine.dll"});
    ASSERT_NE(nullptr, manager);
    const CommonClassTable& table = manager->GetCommonClasses();
    EXPECT_NE(nullptr, table.m_GradientColorKey);
    EXPECT_NE(nullptr, table.m_GradientAlphaKey);
    // A method row is a handle and not a pointer, so whether it was found is asked with IsNull.
    EXPECT_FALSE(table.m_CullingGroupSendEvents.IsNull());
    // Searches for the bare names, which covers reports about a class and about a method whatever
    // the wording around the name.
    for (const char* name : {"GradientColorKey", "GradientAlphaKey", "SendEvents"})
        EXPECT_EQ(0, log.Count(name)) << name;
    DestroyObjectNow(manager);
}

TEST(MonoManager, TheEngineAssemblyResolvesThePhysicsAndAudioRecordRows)
{
    MonoManager* manager = LoadManager({"OrvixEngine.dll"});
    ASSERT_NE(nullptr, manager);
    const CommonClassTable& table = manager->GetCommonClasses();
    // No collector is needed in this test: it judges the table's fields alone, and a row that was
    // not found shows as null.
    const struct
    {
        ScriptingClassPtr klass;
        const char* name;
    } rows[] = {{table.m_Collider, "Collider"},
                {table.m_RaycastHit, "RaycastHit"},
                {table.m_RaycastHit2D, "RaycastHit2D"},
                {table.m_Collision, "Collision"},
                {table.m_ContactPoint, "ContactPoint"},
                {table.m_Collision2D, "Collision2D"},
                {table.m_ContactPoint2D, "ContactPoint2D"},
                {table.m_ControllerColliderHit, "ControllerColliderHit"},
                {table.m_WebCamDevice, "WebCamDevice"}};
    for (const auto& row : rows)
    {
        EXPECT_NE(nullptr, row.klass) << row.name;
        EXPECT_EQ(FindScriptingClass("OrvixEngine.dll", "OrvixEngine", row.name), row.klass)
            << row.name;
    }
    DestroyObjectNow(manager);
}

TEST(ScriptingManager, ClassIDTableMapsEachClassToItsNearestManagedClass)
{
    const ScriptingManager& manager = *GetMonoManagerPtr();
    const CommonClassTable& table = manager.GetCommonClasses();
    ASSERT_NE(nullptr, table.m_EngineObject);
    ASSERT_NE(nullptr, table.m_MonoBehaviour);
    EXPECT_EQ(table.m_EngineObject, manager.GetScriptingClassForClassID(0));
    // The table has an entry for a native class without a managed counterpart as well, filled from
    // the nearest base that has one.
    EXPECT_EQ(table.m_EngineObject, manager.GetScriptingClassForClassID(EditorExtension::kClassID))
        << "no managed class of its own: its base's";
    EXPECT_EQ(table.m_MonoBehaviour, manager.GetScriptingClassForClassID(114));
    EXPECT_EQ(114, manager.GetClassIDForScriptingClass(table.m_MonoBehaviour));
    // Several native classes share the managed Object class, ID 0 and EditorExtension among them.
    // The way back gives 0, so going from ID to class and back need not return the same ID.
    EXPECT_EQ(0, manager.GetClassIDForScriptingClass(table.m_EngineObject));
    ScriptingClassPtr widget = FindScriptingClass("", "MonoTests", "Widget");
    // -1 means that no native class belongs to the script class. It cannot be 0, which is a valid
    // ID.
    EXPECT_EQ(-1, manager.GetClassIDForScriptingClass(widget));

    ScriptingClassPtr scriptCamera = FindScriptingClass("", "MonoTests", "Camera");
    ASSERT_NE(nullptr, scriptCamera);
    EXPECT_EQ(114, manager.ClassIDForScriptingClassByName(scriptCamera))
        << "a script named Camera is a MonoBehaviour, not the engine's Camera";
    EXPECT_EQ(0, manager.ClassIDForScriptingClassByName(table.m_EngineObject));
    EXPECT_EQ(-1, manager.ClassIDForScriptingClassByName(widget));
    EXPECT_EQ(nullptr, GetRequiredComponentsForClass(scriptCamera))
        << "the scripting API's attribute helper is not in this build";
}

// Managed wrappers -----------------------------------------------------------------

TEST(ManagedWrappers, MadeOncePerObjectOfTheNearestManagedClassAndCutWhenTheObjectDies)
{
    Object* native = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                             kMemBaseObject, kCreateObjectDefault);
    // Taken while the object lives, because the lookups after its destruction need the ID and may
    // no longer touch the object.
    const InstanceID instanceID = native->GetInstanceID();
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(native);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(Common().m_EngineObject, ScriptingObjectGetClass(wrapper));
    // The wrapper is made on the first request and returned again on later ones, so script code
    // can compare engine objects by reference.
    EXPECT_EQ(wrapper, GetOrCreateManagedWrapper(native));
    EXPECT_EQ(instanceID, GetInstanceIDFromScriptingWrapper(wrapper));
    EXPECT_EQ(native, GetCachedPtrFromScriptingWrapper(wrapper));
    // The ID leads to the same wrapper by two routes, the direct lookup and the general one that
    // is told not to load anything.
    EXPECT_EQ(wrapper, ScriptingWrapperForInstanceID(instanceID));
    EXPECT_EQ(wrapper,
              InstanceIDToScriptingObject(instanceID, nullptr, kInstanceIDLookupNoLoading));
    // A second managed object offered for the same native object is dropped.
    ScriptingObjectPtr other = ScriptingObjectNew(Common().m_EngineObject);
    // The call returns the wrapper that is in force, not the one offered, so a caller must go on
    // with the result. The offered object stays unconnected and keeps the ID 0.
    EXPECT_EQ(wrapper, ConnectScriptingWrapper(other, native));
    EXPECT_EQ(0, GetInstanceIDFromScriptingWrapper(other));

    DestroyObjectNow(native);
    // The managed object outlives the native one, since scripts may still hold it. Its ID and
    // native pointer are cleared, so it reads as belonging to nothing instead of pointing at freed
    // memory.
    EXPECT_EQ(0, GetInstanceIDFromScriptingWrapper(wrapper));
    EXPECT_EQ(nullptr, GetCachedPtrFromScriptingWrapper(wrapper));
    EXPECT_EQ(nullptr, ScriptingWrapperForInstanceID(instanceID));
    EXPECT_EQ(nullptr,
              InstanceIDToScriptingObject(instanceID, nullptr, kInstanceIDLookupNoLoading));
    EXPECT_EQ(nullptr, ScriptingWrapperForInstanceID(kInstanceIDNone));
    EXPECT_EQ(nullptr, GetOrCreateManagedWrapper(nullptr));
}

TEST(ManagedWrappers, TrackedWrapperLivesInItsRecordsHandle)
{
    struct Record
    {
        // 0 means that no wrapper has been made yet. The first request stores a handle here, and
        // later requests find the wrapper through it.
        std::uint32_t handle = 0;
    } record;
    ScriptingClassPtr klass = FindScriptingClass("", "MonoTests", "Widget");
    ScriptingObjectPtr first = GetOrCreateTrackedWrapper(record.handle, &record, klass);
    ASSERT_NE(nullptr, first);
    EXPECT_NE(0u, record.handle);
    EXPECT_EQ(first, GetOrCreateTrackedWrapper(record.handle, &record, klass));
    void* stored = nullptr;
    // Reads the pointer stored 16 bytes into the wrapper, directly after the object header. memcpy
    // avoids reading the object through an unrelated type.
    std::memcpy(&stored, reinterpret_cast<char*>(first) + 16, sizeof(stored));
    EXPECT_EQ(&record, stored);
    // Freeing ends the handle but leaves its number in the record. The next request finds no
    // target behind it and, with a null class, has nothing to make a new wrapper from, so it
    // returns null.
    ScriptingGCHandleFree(record.handle);
    EXPECT_EQ(nullptr, GetOrCreateTrackedWrapper(record.handle, &record, nullptr));
}

// Threads ----------------------------------------------------------------------------

TEST(ScriptingThreads, AtMostFourOtherThreadsAttachAndEachDetachesByItsCount)
{
    // One thread more than may be attached, so exactly one has to be turned away, whichever comes
    // last.
    constexpr int kThreads = kMaxScriptingAttachedThreads + 1;
    std::atomic<int> attached{0};
    std::atomic<int> arrived{0};
    std::atomic<int> refused{0};
    std::atomic<int> balanced{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        // The threads use the counters by reference, which holds because all of them are joined
        // before the counters go out of scope.
        threads.emplace_back(
            [&]
            {
                ScriptingThreadPtr thread = AttachCurrentThreadToScripting(ScriptingDomainGet());
                if (thread != nullptr)
                {
                    ++attached;
                    // A second attachment of the same thread only counts.
                    if (AttachCurrentThreadToScripting(ScriptingDomainGet()) == thread)
                        ++balanced;
                }
                // Everyone holds its entry until all have tried.
                ++arrived;
                // Without this wait a quick thread could detach before the last one tries. That
                // one would then get the freed entry, and no thread would be refused.
                while (arrived.load() < kThreads)
                    std::this_thread::yield();
                if (thread == nullptr)
                {
                    // A refused thread holds no attachment, so its detach must answer false. The
                    // counter rises just when it does.
                    refused += DetachCurrentThreadFromScripting() ? 0 : 1;
                    return;
                }
                // Two attachments need two detachments. The first merely lowers the count and
                // leaves the thread attached, the second really detaches it, and a third finds
                // nothing to do.
                const bool first = DetachCurrentThreadFromScripting();
                const bool attachedStill = ScriptingThreadCurrent() != nullptr;
                const bool second = DetachCurrentThreadFromScripting();
                const bool third = DetachCurrentThreadFromScripting();
                if (first && attachedStill && second && !third &&
                    ScriptingThreadCurrent() == nullptr)
                    ++balanced;
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(kMaxScriptingAttachedThreads, attached.load());
    EXPECT_EQ(1, refused.load());
    // An attached thread adds one for its repeated attachment and one for the right sequence of
    // detachments, so four threads give 8.
    EXPECT_EQ(2 * kMaxScriptingAttachedThreads, balanced.load());
}

// Stack traces and logged exceptions -----------------------------------------------

TEST(ScriptingStackTraces, MainThreadLogMessagesInsideScriptCallsGetTheManagedTrace)
{
    LogCollector log;
    // The hook is global and the collector does not remove it, so a test that installs it also has
    // to remove it before it ends.
    InstallScriptingLogMessageHook();
    {
        // Inside a script call: LoadHooks.First is running.
        ScriptFrameScope running(
            ScriptingClassFindMethod(ScriptClassOf<LoadHooks>(), "First", 0).method);
        struct Case
        {
            int mode;
            const char* expected;
        };
        // An engine message gets the script frames and then the native position in brackets; a
        // message logged by a script gets the frames alone. The last mode switches the trace off
        // although a script is running.
        const Case cases[] = {
            {kLogModeError, "MonoTests.LoadHooks:First()\n[Engine.cpp line 12]\n"},
            {0x4000 | 0x400,
             "MonoTests.LoadHooks:First()\n"}, // logged by a script: no native position
            {kLogModeError | 0x40000, ""},     // asks for no trace
        };
        for (const Case& c : cases)
        {
            ReportLogMessage("native says", 0, "Engine.cpp", 12, c.mode, 0);
            ASSERT_FALSE(log.Entries().empty());
            EXPECT_EQ(c.expected, log.Entries().back().stackTrace) << c.mode;
        }

        std::thread worker([]
                           { ReportLogMessage("from a worker", 0, "W.cpp", 3, kLogModeError, 0); });
        // Joining first makes sure that the worker's message is the last entry and that the
        // collector's list is not read while it is being written.
        worker.join();
        EXPECT_EQ("", log.Entries().back().stackTrace) << "only the main thread";
    }
    // The frame scope has ended, so no script is running and the trace is empty, with no native
    // position either.
    ReportLogMessage("outside scripts", 0, "Engine.cpp", 20, kLogModeError, 0);
    EXPECT_EQ("", log.Entries().back().stackTrace);
    RemoveScriptingLogMessageHook();

    EXPECT_EQ("ZOLVACTOBEIMPLEMENTED",
              ScriptingStringToUTF8(OrvixEngine::StackTraceUtility::projectFolder))
        << "the project folder is handed over";
}

TEST(ScriptingStackTraces, EachScriptLogLineTakesItsTraceThroughTheCommonTable)
{
    // A script logging every frame takes the trace through the table's
    // handle; each line still gets the frame running when it was logged.
    ASSERT_FALSE(Common().m_ExtractStackTrace.IsNull());
    LogCollector log;
    InstallScriptingLogMessageHook();
    // First comes back after Second, so a trace that was kept from an earlier line and used again
    // would show up.
    const char* const methods[] = {"First", "Second", "First"};
    const char* const expected[] = {"MonoTests.LoadHooks:First()\n",
                                    "MonoTests.LoadHooks:Second()\n",
                                    "MonoTests.LoadHooks:First()\n"};
    for (int i = 0; i < 3; ++i)
    {
        // The frame lasts for one turn of the loop, so the frames do not pile up and each trace
        // has a single line.
        ScriptFrameScope running(
            ScriptingClassFindMethod(ScriptClassOf<LoadHooks>(), methods[i], 0).method);
        ReportLogMessage("level line", 0, "Meter.cpp", 7, 0x4000 | 0x400, 0);
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(expected[i], log.Entries().back().stackTrace) << i;
    }
    RemoveScriptingLogMessageHook();
}

// Builds an exception without raising it and writes the trace into its field, so the tests know
// exactly which text goes into the processing.
__attribute__((noinline)) ScriptingExceptionPtr NewException(const char* message, const char* trace)
{
    auto* exception = ScriptExceptionNew(ScriptClassOf<System::ArgumentException>(), message);
    exception->m_StackTrace = ScriptStringNew(trace);
    return exception;
}

TEST(ScriptingExceptions, LoggedExceptionCarriesItsMessageAndPostprocessedTrace)
{
    LogCollector log;
    // Two frames in the runtime's own form, the first with a source position and the second
    // without. Processing drops the leading "at", puts a colon before the method name and turns
    // "in file:line" into "(at file:line)".
    ScriptingExceptionPtr exception = NewException(
        "bad", "  at Game.Mover.Step(int) in /src/Game/Mover.cpp:31\n  at Game.Mover.Update ()\n");
    LogScriptingException(exception, 42, "In Update: ");
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("In Update: ArgumentException: bad\n"
              "Game.Mover:Step(int) (at /src/Game/Mover.cpp:31)\nGame.Mover:Update()\n",
              log.Entries()[0].message);
    EXPECT_EQ(kLogTypeException, log.Entries()[0].type);

    ScriptingExceptionInfo info;
    ExtractScriptingExceptionInfo(exception, info);
    EXPECT_EQ("ArgumentException: bad", info.message);
    // The raw trace is kept beside the processed one, with its indentation and the "at" words
    // unchanged.
    EXPECT_EQ("  at Game.Mover.Step(int) in /src/Game/Mover.cpp:31\n  at Game.Mover.Update ()\n",
              info.stackTrace);
    EXPECT_EQ("Game.Mover:Step(int) (at /src/Game/Mover.cpp:31)\nGame.Mover:Update()\n",
              info.strippedStackTrace);
    EXPECT_EQ(0, info.errorNumber);
    EXPECT_EQ("/src/Game/Mover.cpp", info.file) << "where the script raised";
    // File and line come from the frame that has a position, and are also given separately so that
    // the log entry can point to the source.
    EXPECT_EQ(31, info.line);

    // An outer exception wrapping it: the inner one's message and position.
    auto* outer = static_cast<System::Exception*>(
        ScriptExceptionNew(ScriptClassOf<System::InvalidOperationException>(), "step failed"));
    outer->m_InnerException = exception;
    outer->m_StackTrace = ScriptStringNew("  at Game.Mover.Update ()\n");
    ScriptingExceptionInfo wrapped;
    ExtractScriptingExceptionInfo(outer, wrapped);
    // The innermost exception supplies the message, as it is the cause. The trace likewise starts
    // with its frames, and the outer exception follows after a "Wrapped by" line.
    EXPECT_EQ("ArgumentException: bad", wrapped.message);
    EXPECT_EQ("Game.Mover:Step(int) (at /src/Game/Mover.cpp:31)\nGame.Mover:Update()\n"
              "Wrapped by InvalidOperationException: step failed\nGame.Mover:Update()\n",
              wrapped.strippedStackTrace);
    EXPECT_EQ(31, wrapped.line);

    // The extraction refuses what is not an exception; the report says so and
    // the info keeps what it had.
    ScriptingExceptionInfo untouched;
    // A value that the extraction would overwrite if it filled the info, so finding 7 again shows
    // that it was left alone.
    untouched.line = 7;
    // The cast passes an ordinary object off as an exception. The managed extraction method then
    // throws in its turn, and that second exception is what the report names.
    ExtractScriptingExceptionInfo(
        reinterpret_cast<ScriptingExceptionPtr>(ScriptingObjectNew(ScriptClassOf<LoadHooks>())),
        untouched);
    EXPECT_EQ(7, untouched.line);
    EXPECT_EQ(1, log.Count("Couldn't extract exception string from exception (another exception "
                           "of class 'ArgumentException' was thrown while processing the "
                           "stack trace)"));
}

TEST(ScriptingExceptions, WithoutTheEngineAssemblyTheRuntimesRecordedTraceServes)
{
    // Kept so that the global manager can be put back at the end; later tests depend on its table.
    MonoManager* original = GetMonoManagerPtr();
    MonoManager* bare = nullptr;
    {
        // A collector of its own for the load, whose reports about classes that were not found
        // would otherwise be counted as entries of the actual test.
        LogCollector loading;
        bare = LoadManager({"", "MonoTests.dll"});
    }
    // Logging an exception takes its handles from the global manager's table, so the manager
    // without the engine assembly has to become the global one to have an effect.
    SetGlobalManager(kManagerMonoManager, bare);
    LogCollector log;

    LogScriptingException(NewException("bad", "A.B()"), 0, "");
    ASSERT_EQ(1u, log.Entries().size());
    // The extraction method of the engine assembly is not available, so the text keeps the full
    // class name and the trace stays as recorded, without the rewriting seen in the test before.
    EXPECT_EQ("System.ArgumentException: bad\nA.B()", log.Entries()[0].message);
    EXPECT_EQ("", ScriptingExceptionStackTrace(NewException("none", "")));

    // The order matters: the global entry must point to the original again before the other
    // manager is destroyed.
    SetGlobalManager(kManagerMonoManager, original);
    DestroyObjectNow(bare);
}

// Run-on-load lists ------------------------------------------------------------------

TEST(RunOnLoad, ListsRunInOrderSkippingMissingEntriesSilentlyAndLoggingAThrowOnce)
{
    LogCollector log;
    // The call list is static and may hold calls from elsewhere, so it is emptied before each pass
    // that is checked.
    LoadHooks::s_Calls.clear();
    auto* manager = static_cast<RuntimeInitializeOnLoadManager*>(
        Object::CreateByClassID(RuntimeInitializeOnLoadManager::kClassID, kInstanceIDNone,
                                kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, manager);
    // The manager stores names once and links them by index: a class entry points to its
    // namespace, a method entry to its class, and the order lists point to methods.
    manager->m_AssemblyNames.push_back("Assembly-CSharp.dll");
    manager->m_NamespaceNames.push_back("MonoTests");
    manager->m_NamespaceNames.push_back("Gone");
    for (int ns : {0, 1})
    {
        RuntimeInitializeOnLoadManager::ClassInfo info;
        info.m_NamespaceIndex = ns;
        // Class 0 exists as MonoTests.LoadHooks, while class 1 names a class and a namespace that
        // do not, like a script deleted after the list was stored.
        info.m_ClassName = ns == 0 ? "LoadHooks" : "Removed";
        manager->m_ClassInfos.push_back(info);
    }
    // The order lists use positions in this array: 0 First, 1 Second, 2 Throws, 3 a method that
    // LoadHooks does not have, 4 a method of the class that does not exist.
    const std::pair<int, const char*> methods[] = {
        {0, "First"}, {0, "Second"}, {0, "Throws"}, {0, "Renamed"}, {1, "First"}};
    for (const auto& [klass, name] : methods)
    {
        RuntimeInitializeOnLoadManager::ClassMethodInfo info;
        info.m_ClassIndex = klass;
        info.m_MethodName = name;
        manager->m_ClassMethodInfos.push_back(info);
    }
    // This list runs before the other one of the same pass. That is why Second is called first
    // although its index is in a list of its own.
    manager->m_BeforeOrvixMethodExecutionOrders.push_back(1);
    // Throws runs, 3 and 4 are skipped, and First at the end shows that neither the exception nor
    // the skipped entries stop the pass.
    for (int index : {2, 3, 4, 0})
        manager->m_BeforeMethodExecutionOrders.push_back(index);
    // The same method twice: an order list is carried out as it stands, so First is called two
    // times.
    for (int index : {0, 0})
        manager->m_AfterMethodExecutionOrders.push_back(index);

    manager->RunLoadPass(RuntimeInitializeOnLoadManager::kBeforeFirstSceneLoad);
    EXPECT_EQ((std::vector<std::string>{"Second", "Throws", "First"}), LoadHooks::s_Calls);
    ASSERT_EQ(1u, log.Entries().size()) << "only the throw is logged";
    EXPECT_EQ(kLogTypeException, log.Entries()[0].type);
    EXPECT_EQ("ArgumentException: hook failed\nMonoTests.LoadHooks.Throws()\n",
              log.Entries()[0].message);

    LoadHooks::s_Calls.clear();
    manager->RunLoadPass(RuntimeInitializeOnLoadManager::kAfterFirstSceneLoad);
    EXPECT_EQ((std::vector<std::string>{"First", "First"}), LoadHooks::s_Calls);
    // Still the single entry from the first pass, so the second pass logged nothing.
    EXPECT_EQ(1u, log.Entries().size());
    DestroyObjectNow(manager);
}
} // namespace
