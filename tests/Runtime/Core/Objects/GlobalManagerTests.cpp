/*
 * Tests the table that assigns game managers to numbered slots, and the loaders that fill it. The
 * GlobalManagers fixture registers test classes under the engine's class IDs and builds the table
 * from the registry. A test puts objects into the fake file "mainData" with Store, installs the
 * fake persistent manager and runs a loader, which matches objects to slots by class ID. The
 * loaders that return text report success with an empty one, while the scene fill writes to the
 * log. The last test uses the same fixture to run script methods listed in a
 * RuntimeInitializeOnLoadManager.
 */
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"

#include "ObjectTestSupport.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/Managers/RuntimeInitializeOnLoadManager.h"

#include <string>
#include <vector>

namespace
{
// Reset and OnAfterLoad calls of the test managers, in order. SetUp empties this list, but not
// g_LoadCalls, which the load pass test clears itself.
std::vector<std::string> g_ManagerCalls;
std::vector<std::string> g_LoadCalls;

// Script classes with run-on-load methods, as the script runtime knows them.
struct Boot : System::Object
{
    static void Init() { g_LoadCalls.push_back("Boot.Init"); }
    static void After() { g_LoadCalls.push_back("Boot.After"); }
};
struct Core : System::Object
{
    static void Setup() { g_LoadCalls.push_back("Core.Setup"); }
};

// Assembly, namespace and class name together identify a script class. The load pass test spells
// out the same three parts in its ClassInfo entries.
const ScriptClassRegistration<Boot> s_Boot("Game.dll", "Race", "Boot",
                                           [](ScriptClassBuilder<Boot>& builder)
                                           {
                                               builder.Method<&Boot::Init>("Init");
                                               builder.Method<&Boot::After>("After");
                                           });
const ScriptClassRegistration<Core> s_Core("Engine.dll", "", "Core",
                                           [](ScriptClassBuilder<Core>& builder)
                                           { builder.Method<&Core::Setup>("Setup"); });

// A manager kind of the table whose module is not linked here.
template <int ID, class Base> class TestManager : public Base
{
public:
    // The ID is given twice: as a constant for code that names the type, and through GetClassID
    // for code that has just an object.
    static constexpr int kClassID = ID;
    TestManager(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}
    int GetClassID() const override { return ID; }
    void Reset() override { g_ManagerCalls.push_back("reset " + std::to_string(ID)); }
    void OnAfterLoad(int mode) override
    {
        g_ManagerCalls.push_back("after load " + std::to_string(ID) + " mode " +
                                 std::to_string(mode));
    }
};

// Registers the IDs one after the other with a fold over the comma operator. Each ID needs a row
// in the engine's class table, because the name is read from it without a check. The base class ID
// is a run-time value, so both factories are compiled for each ID and the right one is picked
// here.
template <int... IDs> void RegisterTestManagers(int baseClassID)
{
    (RegisterClassInfo(IDs, baseClassID, FindEngineClassRow(IDs)->name,
                       sizeof(TestManager<IDs, GlobalGameManager>),
                       baseClassID == GlobalGameManager::kClassID
                           ? &TestClassFactory<TestManager<IDs, GlobalGameManager>>
                           : &TestClassFactory<TestManager<IDs, LevelGameManager>>,
                       false),
     ...);
}

// The same type the factory creates for class ID 5, so a typed lookup can be tested against it.
typedef TestManager<5, GlobalGameManager> TestTimeManager;

// Bit n of a mask selects slot n, so this selects each slot a 32-bit mask can name.
constexpr std::uint32_t kAllSlots = 0xFFFFFFFFu;

class GlobalManagers : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        g_ManagerCalls.clear();
        // Every manager kind of the table gets a factory, as their modules
        // will give them; RuntimeInitializeOnLoadManager is this library's.
        RegisterEngineClasses();
        // The two base classes are registered ahead of the managers that name them as their base.
        // The table is built after the whole registry is complete, since it takes its class IDs
        // from there.
        EnsureClassRegistered(GlobalGameManager::kClassID);
        EnsureClassRegistered(LevelGameManager::kClassID);
        RegisterTestManagers<129, 13, 78, 11, 94, 116, 30, 5, 98, 55, 141, 47, 147, 149, 155, 19,
                             292>(GlobalGameManager::kClassID);
        RegisterTestManagers<29, 104, 157>(LevelGameManager::kClassID);
        InitializeAllClasses();
        BuildGlobalManagerTable();
        // The file exists even when a test stores nothing in it, as with the empty mask.
        m_Persistent.m_Files["mainData"] = {};
    }

    void Store(int pathID, int classID)
    {
        m_Persistent.m_Files["mainData"].push_back({pathID, classID});
    }

    // Creates a manager in code, with an instance ID chosen at run time. It is not put into a
    // slot; SetGlobalManager or one of the filling functions does that. The cast is unchecked, so
    // the ID must belong to a registered manager class.
    GameManager* NewManager(int classID)
    {
        return static_cast<GameManager*>(Object::CreateByClassID(
            classID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    }

    // Has no effect until a test passes it to SetPersistentManagerBridge; before that, the loaders
    // find no persistent manager.
    FakePersistentManager m_Persistent;
};
} // namespace

TEST_F(GlobalManagers, TableTakesClassIDsFromTheRegistryAndMinusOneForMissingKinds)
{
    const GlobalManagerTable& table = GetGlobalManagerTable();
    EXPECT_EQ(129, table.classIDs[kManagerPlayerSettings]);
    EXPECT_EQ(5, table.classIDs[kManagerTimeManager]);
    EXPECT_EQ(300, table.classIDs[kManagerRuntimeInitializeOnLoadManager]);
    EXPECT_EQ(157, table.classIDs[kManagerLightmapSettings]);
    // No class is registered for these four kinds in this fixture, so their slots hold -1 instead
    // of a class ID.
    for (int slot : {kManagerNavMeshAreas, kManagerCloudWebServicesManager,
                     kManagerOrvixAnalyticsManager, kManagerNavMeshSettings})
        EXPECT_EQ(-1, table.classIDs[slot]) << GetGlobalManagerSlotClassName(slot);
    EXPECT_STREQ("TagManager", GetGlobalManagerSlotClassName(kManagerTagManager));
    // The count is one past the last slot, and the lookup answers null for it.
    EXPECT_EQ(nullptr, GetGlobalManagerSlotClassName(kGlobalManagerCount));
}

TEST_F(GlobalManagers, ManagerInTwoSlotsIsClearedFromBothWhenDeleted)
{
    GameManager* time = NewManager(5);
    SetGlobalManager(kManagerTimeManager, time);
    // This slot belongs to another kind. Deletion therefore has to search for the pointer itself;
    // clearing just the slot that fits the class would leave a dangling pointer here.
    SetGlobalManager(kManagerDelayedCallManager, time);
    EXPECT_TRUE(IsGlobalManagerSet(kManagerTimeManager));
    EXPECT_EQ(time, GetGlobalManagerAs<TestTimeManager>(kManagerTimeManager));
    // A typed lookup checks the class and returns null when the slot holds another kind.
    EXPECT_EQ(nullptr, GetGlobalManagerAs<LevelGameManager>(kManagerTimeManager));
    EXPECT_STREQ("TimeManager", time->GetName());

    DestroyObjectNow(time);
    EXPECT_EQ(nullptr, GetGlobalManagerByIndex(kManagerTimeManager));
    EXPECT_EQ(nullptr, GetGlobalManagerFromTable(kManagerDelayedCallManager));
}

TEST_F(GlobalManagers, NoGraphicsLoaderFillsTheSixSettingsSlotsFromTheFile)
{
    SetPersistentManagerBridge(&m_Persistent);
    for (int classID : {129, 13, 141, 30, 47, 300})
        Store(classID * 10, classID);
    Store(1, EditorExtension::kClassID); // not a manager: not loaded
    Store(2, 104);                       // a per-scene manager: not loaded

    EXPECT_EQ("", LoadGlobalManagersNoGraphics("mainData"));
    // The objects of the file were listed while the lock was held, and a depth of 0 shows that
    // each lock was released again.
    EXPECT_TRUE(m_Persistent.m_ListedUnderLock);
    EXPECT_EQ(0, m_Persistent.m_LockDepth);
    // Slot numbers in the order the loader takes them, which is not ascending: slot 10 comes
    // third, before slot 6.
    for (int slot : {0, 1, 10, 6, 11, 18})
    {
        ASSERT_NE(nullptr, GetGlobalManagerByIndex(slot)) << slot;
        EXPECT_EQ(GetGlobalManagerTable().classIDs[slot],
                  GetGlobalManagerByIndex(slot)->GetClassID());
    }
    // Eight objects are in the file, and the two that fit none of the six slots were not created.
    EXPECT_EQ(6u, GetRegisteredObjectCount());
}

TEST_F(GlobalManagers, NoGraphicsLoaderStopsAtTheFirstMissingSettingsManager)
{
    SetPersistentManagerBridge(&m_Persistent);
    for (int classID : {129, 13, 30, 47, 300}) // no BuildSettings
        Store(classID * 10, classID);
    // Slots 0 and 1 succeed, then slot 10 finds no object. Counted from zero it is the third step,
    // hence "#10" and "i=2". The text is compared in full, dots and spaces included.
    EXPECT_EQ("Could..... not preload global game manager #10   i=2",
              LoadGlobalManagersNoGraphics("mainData"));
    // Managers loaded before the failure stay in their slots; nothing is rolled back.
    EXPECT_NE(nullptr, GetGlobalManagerByIndex(kManagerInputManager));
    EXPECT_EQ(nullptr, GetGlobalManagerByIndex(kManagerGraphicsSettings)) << "never reached";
}

TEST_F(GlobalManagers, SlotsOfClassesWithoutCodeStayEmptyInTheNoGraphicsLoader)
{
    // A row of the class table that no linked module claims is registered
    // without a factory: this build has no code for it, so no file can hold
    // one. Here the graphics settings slot names such a class.
    const ClassInfo* unlinked = FindClassInfo(65); // BoxCollider: no physics module here
    ASSERT_NE(nullptr, unlinked);
    ASSERT_EQ(nullptr, unlinked->factory);
    // The table is returned by reference, so this changes the real one. SetUp builds it anew for
    // the next test.
    GetGlobalManagerTable().classIDs[kManagerGraphicsSettings] = 65;
    // Replaces the class ID with -1 where the class has no factory, and leaves slots such as 129
    // and 300 alone.
    ClearUnlinkedGlobalManagerSlots();
    EXPECT_EQ(-1, GetGlobalManagerTable().classIDs[kManagerGraphicsSettings]);
    EXPECT_EQ(129, GetGlobalManagerTable().classIDs[kManagerPlayerSettings]);
    EXPECT_EQ(300, GetGlobalManagerTable().classIDs[kManagerRuntimeInitializeOnLoadManager]);

    // A settings slot without a class is skipped, not a failure.
    SetPersistentManagerBridge(&m_Persistent);
    // No object of class 30 is stored. Had the graphics slot kept a class, the loader would stop
    // there, as it does for the missing BuildSettings in the test above.
    for (int classID : {129, 13, 141, 47, 300})
        Store(classID * 10, classID);
    EXPECT_EQ("", LoadGlobalManagersNoGraphics("mainData"));
    EXPECT_EQ(nullptr, GetGlobalManagerByIndex(kManagerGraphicsSettings));
    // This slot comes after the graphics settings in the loader's order, so the loop did go on
    // past the skipped one.
    EXPECT_NE(nullptr, GetGlobalManagerByIndex(kManagerRuntimeInitializeOnLoadManager));
}

TEST_F(GlobalManagers, LoadersWithoutPersistentManagerAnswerNotAvailable)
{
    EXPECT_NE(std::string::npos,
              LoadGlobalManagersNoGraphics("mainData").find("persistent manager is not available"));
    const std::string text = PlayerLoadGlobalManagers("mainData", kAllSlots);
    // A position of 0 means that the text begins with the function's name.
    EXPECT_EQ(0u, text.find("PlayerLoadGlobalManagers: "));
    EXPECT_NE(std::string::npos, text.find("persistent manager is not available"));
    // The player loader can create missing managers from code, so it has to notice the absent
    // persistent manager before it gets that far.
    EXPECT_EQ(0u, GetRegisteredObjectCount()) << "nothing created from code";
}

TEST_F(GlobalManagers, PlayerLoaderCreatesMissingManagersFromCodeAndReservesIDRanges)
{
    ObjectLogCapture log;
    SetPersistentManagerBridge(&m_Persistent);
    for (int classID : {129, 13, 78, 11, 94, 116, 30, 98, 55, 141, 47, 147, 149, 155, 19, 292, 300})
        Store(classID * 10, classID); // everything but the TimeManager

    EXPECT_EQ("", PlayerLoadGlobalManagers("mainData", kAllSlots));

    EXPECT_EQ(std::vector<std::string>{"Loading manager failed, creating from code 5\n"},
              log.ConsoleLines());
    // A manager made from code is reset first and then told that it was loaded, with mode 0. The
    // sixteen test managers that came from the file recorded neither call.
    EXPECT_EQ((std::vector<std::string>{"reset 5", "after load 5 mode 0"}), g_ManagerCalls);
    GameManager* time = GetGlobalManagerByIndex(kManagerTimeManager);
    ASSERT_NE(nullptr, time);
    EXPECT_LT(time->GetInstanceID(), 0) << "created at run time";
    // A slot is filled exactly when it has a class. Kinds without one are neither created nor
    // reported as missing.
    for (int slot = 0; slot <= kLastGlobalManagerSlot; ++slot)
        EXPECT_EQ(GetGlobalManagerTable().classIDs[slot] != -1, IsGlobalManagerSet(slot)) << slot;
    // Per-scene slots are validated too, but a missing one is not an error.
    for (int slot = kManagerSceneSettings; slot < kGlobalManagerCount; ++slot)
        EXPECT_FALSE(IsGlobalManagerSet(slot));
    EXPECT_TRUE(log.Messages().empty());

    EXPECT_EQ(1, m_Persistent.m_ReserveCalls);
    // The same ID as in the empty mask test below, although here the time manager took a run-time
    // ID before the ranges were reserved.
    EXPECT_EQ(-10002, NewManager(5)->GetInstanceID());
}

TEST_F(GlobalManagers, PlayerLoaderWithEmptyMaskLoadsNothingButReservesIDRanges)
{
    SetPersistentManagerBridge(&m_Persistent);
    // With no bit set, no slot is loaded, created from code or reported as missing, and the call
    // still counts as a success.
    EXPECT_EQ("", PlayerLoadGlobalManagers("mainData", 0));
    EXPECT_EQ(0u, GetRegisteredObjectCount());
    EXPECT_EQ(1, m_Persistent.m_ReserveCalls);
    EXPECT_EQ(-10002, NewManager(5)->GetInstanceID());
}

TEST_F(GlobalManagers, ValidationReportsMissingAndDoubledGlobalManagers)
{
    // These managers are in no slot yet; validation finds them among the living objects by their
    // class.
    NewManager(5);
    NewManager(5);
    NewManager(47);
    // The NavMeshAreas slot has no class here, so asking for it adds nothing to the text.
    const std::uint32_t mask = (1u << kManagerInputManager) | (1u << kManagerTimeManager) |
                               (1u << kManagerQualitySettings) | (1u << kManagerNavMeshAreas);
    // Each finding starts with its own space, which is why the text begins with one and why the
    // loader's text below has two after the colon.
    EXPECT_EQ(" Missing InputManager Too many instances of TimeManager",
              ValidateGlobalManagers(mask));
    // With two candidates the slot stays empty, while the single QualitySettings object is put
    // into its slot.
    EXPECT_EQ(nullptr, GetGlobalManagerByIndex(kManagerTimeManager));
    EXPECT_NE(nullptr, GetGlobalManagerByIndex(kManagerQualitySettings));

    // The player loader returns the validation text and reserves nothing: the
    // time manager it creates from code is a third one.
    SetPersistentManagerBridge(&m_Persistent);
    Store(10, 13);
    EXPECT_EQ("PlayerLoadGlobalManagers:  Too many instances of TimeManager\n",
              PlayerLoadGlobalManagers("mainData",
                                       (1u << kManagerInputManager) | (1u << kManagerTimeManager)));
    EXPECT_EQ(0, m_Persistent.m_ReserveCalls);
}

TEST_F(GlobalManagers, SceneFillCreatesMissingManagersAndReportsDoubledOnes)
{
    ObjectLogCapture log;
    SetPersistentManagerBridge(&m_Persistent);
    GameManager* time = NewManager(5);
    GameManager* renderA = NewManager(104);
    GameManager* renderB = NewManager(104);
    // Not a real context, just an address of the right type; the test checks that it is finished
    // once.
    SceneLoadContext* context = reinterpret_cast<SceneLoadContext*>(&m_Persistent);

    FillGlobalManagerTableFromLoadedObjects(context);

    EXPECT_EQ(1, m_Persistent.m_FinishedContexts);
    EXPECT_EQ(time, GetGlobalManagerByIndex(kManagerTimeManager));
    // The two objects are unrelated, so a plain < on their addresses has no specified result,
    // while std::less gives a consistent order. Unlike validation, the scene fill does choose one
    // of the doubled managers and logs the fact.
    EXPECT_EQ(std::less<GameManager*>()(renderA, renderB) ? renderA : renderB,
              GetGlobalManagerByIndex(kManagerRenderSettings))
        << "the first of the group by address";
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Multiple managers are loaded of type: RenderSettings", log.Messages()[0].text);
    // Runs over the per-scene slots too: this function creates those managers when they are
    // missing, which the player loader does not.
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        EXPECT_EQ(GetGlobalManagerTable().classIDs[slot] != -1, IsGlobalManagerSet(slot)) << slot;
    for (const std::string& line : log.ConsoleLines())
        EXPECT_EQ(std::string::npos, line.find("Loading manager failed"))
            << "not when a scene fills";
}

TEST_F(GlobalManagers, DestroyLevelManagersLeavesGlobalManagersAlone)
{
    GameManager* scene = NewManager(29);
    GameManager* lightmaps = NewManager(157);
    GameManager* time = NewManager(5);
    SetGlobalManager(kManagerSceneSettings, scene);
    // Makes sure that a manager held by two slots is destroyed once and removed from both.
    SetGlobalManager(kManagerRenderSettings, scene); // the same manager twice
    SetGlobalManager(kManagerLightmapSettings, lightmaps);
    SetGlobalManager(kManagerTimeManager, time);

    dynamic_array<InstanceID> ids;
    CollectLevelManagerIDs(ids);
    // IDs come in slot order and are not made unique, so the manager with two slots is listed
    // twice.
    EXPECT_EQ((std::vector<InstanceID>{scene->GetInstanceID(), scene->GetInstanceID(),
                                       lightmaps->GetInstanceID()}),
              std::vector<InstanceID>(ids.begin(), ids.end()));

    DestroyLevelManagers();
    // Three managers were created and the two per-scene ones are gone, which leaves the time
    // manager.
    EXPECT_EQ(1u, GetRegisteredObjectCount());
    EXPECT_EQ(time, GetGlobalManagerByIndex(kManagerTimeManager));
    for (int slot = kManagerSceneSettings; slot < kGlobalManagerCount; ++slot)
        EXPECT_FALSE(IsGlobalManagerSet(slot));
}

TEST_F(GlobalManagers, RunLoadPassRunsTheEngineListBeforeTheUserListAndSkipsMissingMethods)
{
    ObjectLogCapture log;
    InstallScriptingObjectBridge();
    g_LoadCalls.clear();

    auto* manager = static_cast<RuntimeInitializeOnLoadManager*>(
        Object::CreateByClassID(300, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, manager);
    EXPECT_TRUE(manager->m_ClassInfos.empty());
    // Names are stored once and referred to by position: assembly 0 is Game.dll and 1 is
    // Engine.dll, namespace 0 is Race and 1 is the empty one.
    manager->m_AssemblyNames.push_back("Game.dll");
    manager->m_AssemblyNames.push_back("Engine.dll");
    manager->m_NamespaceNames.push_back("Race");
    manager->m_NamespaceNames.push_back("");
    // The order of these calls matters, because methods refer to a class by its position in
    // m_ClassInfos.
    auto addClass = [&](int assembly, int ns, const char* name)
    {
        RuntimeInitializeOnLoadManager::ClassInfo info;
        info.m_AssemblyNameIndex = assembly;
        info.m_NamespaceIndex = ns;
        info.m_ClassName = name;
        manager->m_ClassInfos.push_back(info);
    };
    addClass(0, 0, "Boot");    // 0
    addClass(1, 1, "Core");    // 1
    addClass(0, 0, "Removed"); // 2: no longer in the scripts
    // The position in m_ClassMethodInfos is in turn what the execution order lists contain.
    auto addMethod = [&](int klass, const char* name)
    {
        RuntimeInitializeOnLoadManager::ClassMethodInfo info;
        info.m_ClassIndex = klass;
        info.m_MethodName = name;
        manager->m_ClassMethodInfos.push_back(info);
    };
    addMethod(0, "Init");    // 0
    addMethod(1, "Setup");   // 1
    addMethod(2, "Gone");    // 2: class not found
    addMethod(0, "Renamed"); // 3: method not found
    addMethod(0, "After");   // 4
    // Method 1 runs Core.Setup. Method 2 belongs to a class that cannot be found and is skipped
    // without ending the pass.
    for (int index : {1, 2})
        manager->m_BeforeOrvixMethodExecutionOrders.push_back(index);
    // Method 3 is not found, 0 runs Boot.Init, 9 is reported and skipped, and the second 0 runs
    // Boot.Init again, since repeated indices are not filtered out.
    for (int index : {3, 0, 9, 0}) // 9 lies outside the method list
        manager->m_BeforeMethodExecutionOrders.push_back(index);
    manager->m_AfterMethodExecutionOrders.push_back(4);

    manager->RunLoadPass(RuntimeInitializeOnLoadManager::kBeforeFirstSceneLoad);
    EXPECT_EQ((std::vector<std::string>{"Core.Setup", "Boot.Init", "Boot.Init"}), g_LoadCalls);
    EXPECT_EQ(1, log.CountContaining("method index 9 is out of range"));

    // The calls of the first pass are dropped, so the next comparison shows that the second pass
    // runs its own list and nothing from the two earlier ones.
    g_LoadCalls.clear();
    manager->RunLoadPass(RuntimeInitializeOnLoadManager::kAfterFirstSceneLoad);
    EXPECT_EQ(std::vector<std::string>{"Boot.After"}, g_LoadCalls);
}
