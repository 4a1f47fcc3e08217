// Script utilities: destroying later, script objects made by type, by name
// and with `new`, object searches, component queries and the m_Enabled
// animation binding.
#include "Runtime/Mono/Behaviour/ScriptUtilities.h"

#include "BehaviourTestClasses.h"
#include "BehaviourTestSupport.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/ComponentQueries.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/MonoBehaviourPropertyBinding.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Exercises the script utilities and checks their results by resolving managed wrappers back to
// native objects, owner names or instance IDs. MakeObject builds GameObjects whose first script
// sits at component index 1, and the component query tests add a small fixed hierarchy on top of
// the same fixture. Callbacks are read from a shared script log that is cleared once the objects
// are built. Script objects made outside a GameObject are either unloaded by the test or handed to
// Keep, whose list the teardown destroys.
typedef std::vector<std::string> Log;

ScriptingObjectPtr TypeOf(const char* name)
{
    return ScriptingClassToSystemType(TestScriptClass(name));
}

// The GameObject names of the wrappers of an array of components.
std::vector<std::string> OwnerNames(ScriptingArrayPtr array)
{
    std::vector<std::string> names;
    // A null array is read as an empty one and gives no names.
    for (std::int32_t i = 0; array != nullptr && i < ScriptingArrayGetLength(array); ++i)
    {
        auto wrapper = static_cast<ScriptingObjectPtr>(ScriptingArrayGetElementPtr(array, i));
        Object* native = GetCachedPtrFromScriptingWrapper(wrapper);
        // A wrapper without a native object shows up as "?" in the comparison instead of being
        // dereferenced.
        names.push_back(native != nullptr ? native->GetName() : "?");
    }
    return names;
}

class ScriptUtilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RunTestFrame();
        RunTestFrame();
        // Cleared after the two frames, so nothing logged during them ends up among a test's
        // expected entries.
        ScriptLog().clear();
        // Callbacks that run directly from a test body, outside a frame, are logged with this
        // suffix, as in "OnDisable@setup".
        SetCurrentPhase("setup");
    }
    void TearDown() override
    {
        // Looked up by ID because the test may have destroyed the object already, which would
        // leave a stored pointer dangling.
        for (InstanceID instanceID : m_Objects)
            DestroyObjectChecked(FindObjectInInstanceIDMap(instanceID));
        ResetBehaviourTestWorld();
    }

    // The script is added while the object is still active and has no parent; parenting and the
    // active flag follow. An object asked for as inactive has therefore been active for a while,
    // and the log is cleared last so that callbacks from these steps stay out of the test.
    Orvix::GameObject* MakeObject(const char* name, const char* script,
                                  Orvix::GameObject* parent = nullptr, bool active = true)
    {
        Orvix::GameObject* gameObject = CreateTestGameObject(name, true);
        if (script != nullptr)
            AddTestScript(*gameObject, TestScriptClass(script));
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform());
        gameObject->SetActive(active);
        ScriptLog().clear();
        return gameObject;
    }
    // The cast is unchecked, so this is only for objects made with a script. That script is added
    // right after creation and lands at index 1.
    static Behaviour& FirstBehaviour(Orvix::GameObject& gameObject)
    {
        return *static_cast<Behaviour*>(gameObject.GetComponentPtrAtIndex(1));
    }
    // Objects the test makes outside any GameObject; destroyed at its end.
    void Keep(Object* object)
    {
        // Null is skipped, so the result of a failed creation can be passed in directly.
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
    }

    std::vector<InstanceID> m_Objects;
};

// [SECTION] Destroying

TEST_F(ScriptUtilityTest, DestroyWithoutDelayDisablesAtOnceAndDestroysLater)
{
    Orvix::GameObject* gameObject = MakeObject("D", "Recorder");
    Behaviour& behaviour = FirstBehaviour(*gameObject);
    const InstanceID id = behaviour.GetInstanceID();
    // With no delay the behaviour is disabled inside this call, while the object itself stays
    // registered until the next frame.
    DestroyWithDelay(id, 0.0f);
    EXPECT_EQ((Log{"OnDisable@setup"}), ScriptLog());
    EXPECT_NE(nullptr, FindObjectInInstanceIDMap(id));
    RunTestFrame();
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(id));
    EXPECT_EQ((Log{"OnDisable@setup", "OnDestroy@f3:fixed"}).size(), ScriptLog().size());
}

TEST_F(ScriptUtilityTest, DestroyWithADelayKeepsTheBehaviourEnabledUntilThen)
{
    Orvix::GameObject* gameObject = MakeObject("D", "Recorder");
    Behaviour& behaviour = FirstBehaviour(*gameObject);
    const InstanceID id = behaviour.GetInstanceID();
    DestroyWithDelay(id, 2.0f);
    // Fifteen frames of 0.1 s make 1.5 s, still short of the 2 s delay.
    for (int i = 0; i < 15; ++i)
        RunTestFrame(0.1);
    // Has to hold before the next line reads the behaviour through its reference.
    ASSERT_EQ(&behaviour, FindObjectInInstanceIDMap(id));
    EXPECT_TRUE(behaviour.GetEnabled());
    // Ten more frames bring the total to 2.5 s, far enough past 2 s that rounding in the summed
    // steps does not matter.
    for (int i = 0; i < 10; ++i)
        RunTestFrame(0.1);
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(id));
    // Nothing happens for an ID that names no object.
    DestroyWithDelay(id, 0.0f);
}

TEST_F(ScriptUtilityTest, DestroyingAGameObjectDisablesItsAndItsChildrensBehavioursOneLevelDeep)
{
    Orvix::GameObject* root = MakeObject("Root", "Recorder");
    Orvix::GameObject* child = MakeObject("Child", "Recorder", root);
    Orvix::GameObject* grandchild = MakeObject("Grandchild", "Recorder", child);
    // Root and its direct child are disabled at once, which gives the two log entries below. The
    // grandchild keeps its flag and simply goes with the hierarchy in the next frame.
    DestroyWithDelay(root->GetInstanceID(), 0.0f);
    EXPECT_FALSE(FirstBehaviour(*root).GetEnabled());
    EXPECT_FALSE(FirstBehaviour(*child).GetEnabled());
    EXPECT_TRUE(FirstBehaviour(*grandchild).GetEnabled());
    EXPECT_EQ(2u, ScriptLog().size());
    // Read before the frame runs, as the pointer is no longer valid after it.
    const InstanceID grandchildID = grandchild->GetInstanceID();
    RunTestFrame();
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(grandchildID));
}

TEST_F(ScriptUtilityTest, AnUnloadedAssetLeavesTheRegistry)
{
    ScriptingObjectPtr instance = CreateScriptableObjectFromType(TypeOf("DataObject"));
    ASSERT_NE(nullptr, instance);
    const InstanceID id = GetInstanceIDFromScriptingWrapper(instance);
    UnloadAssetObject(FindObjectInInstanceIDMap(id));
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(id));
    // Null has to be accepted as well.
    UnloadAssetObject(nullptr);
}

// [SECTION] Script objects

TEST_F(ScriptUtilityTest, ScriptObjectsMadeByTypeGetTheirCallbacks)
{
    ScriptingObjectPtr instance = CreateScriptableObjectFromType(TypeOf("DataObject"));
    ASSERT_NE(nullptr, instance);
    Keep(GetCachedPtrFromScriptingWrapper(instance));
    EXPECT_EQ(TestScriptClass("DataObject"), ScriptingObjectGetClass(instance));
    EXPECT_EQ((Log{"Awake@setup", "OnEnable@setup"}), ScriptLog());
    // A null type gives a null instance.
    EXPECT_EQ(nullptr, CreateScriptableObjectFromType(nullptr));
}

TEST_F(ScriptUtilityTest, ScriptObjectsByNameNeedAScriptableObjectScript)
{
    // The lookup by name works on script assets, so both classes get one. Recorder then fails for
    // its base class and not for a missing script, which sets its message apart from the one for
    // Nowhere.
    Keep(CreateMonoScript(TestScriptClass("DataObject")));
    Keep(CreateMonoScript(TestScriptClass("Recorder")));
    ReportCapture reports;
    ScriptingObjectPtr instance = CreateScriptableObjectByName("DataObject");
    ASSERT_NE(nullptr, instance);
    Keep(GetCachedPtrFromScriptingWrapper(instance));
    auto* behaviour = dynamic_cast<MonoBehaviour*>(GetCachedPtrFromScriptingWrapper(instance));
    ASSERT_NE(nullptr, behaviour);
    // An object made by name keeps a link to the script asset it was found through.
    EXPECT_NE(kInstanceIDNone, behaviour->GetScriptInstanceID());

    EXPECT_EQ(nullptr, CreateScriptableObjectByName("Nowhere"));
    EXPECT_EQ(nullptr, CreateScriptableObjectByName("Recorder"));
    EXPECT_EQ((std::vector<std::string>{
                  "Instance of Nowhere couldn't be created because there is no script with that "
                  "name.",
                  "Instance of Recorder couldn't be created. The the script class needs to derive "
                  "from ScriptableObject."}),
              reports.Messages());
}

TEST_F(ScriptUtilityTest, AScriptObjectMadeWithNewWarnsAndStillWorks)
{
    ReportCapture reports;
    // Only the managed object exists at this point; the call below makes the native one, ties the
    // two together and returns its ID.
    auto* managed = ScriptNew<BehaviourTests::DataObject>();
    const InstanceID id = CreateScriptableObjectForNew(managed);
    ASSERT_NE(kInstanceIDNone, id);
    Keep(FindObjectInInstanceIDMap(id));
    EXPECT_EQ((std::vector<std::string>{
                  "BehaviourTests.DataObject must be instantiated using the "
                  "ScriptableObject.CreateInstance method instead of new DataObject."}),
              reports.Messages());
    EXPECT_EQ(id, GetInstanceIDFromScriptingWrapper(managed));
    EXPECT_EQ((Log{"Awake@setup", "OnEnable@setup"}), ScriptLog());
    // Made by the engine: the ID it has, and no second warning.
    EXPECT_EQ(id, CreateScriptableObjectForNew(managed));
    // Still the single report from the first call.
    EXPECT_EQ(1u, reports.Messages().size());
}

// [SECTION] Object searches

TEST_F(ScriptUtilityTest, SceneSearchSkipsWhatTheFullSearchReturns)
{
    MakeObject("Live", "Recorder");
    MakeObject("Sleeping", "Recorder", nullptr, false);
    Orvix::GameObject* hidden = MakeObject("Hidden", "Recorder");
    // With this flag set the scene search skips the object, but the full search still returns it.
    hidden->SetHideFlags(4);
    ScriptingObjectPtr loose = CreateScriptableObjectFromType(TypeOf("DataObject"));
    Object* looseObject = GetCachedPtrFromScriptingWrapper(loose);
    Keep(looseObject);
    looseObject->SetName("Loose");
    ScriptingObjectPtr stored = CreateScriptableObjectFromType(TypeOf("DataObject"));
    Object* storedObject = GetCachedPtrFromScriptingWrapper(stored);
    Keep(storedObject);
    storedObject->SetName("Stored");
    // A persistent object is likewise left out of the scene search, so only Loose is found there.
    storedObject->SetPersistent(true);

    struct Case
    {
        const char* type;
        int mode;
        std::vector<std::string> found;
    };
    // Live, Sleeping and Hidden are created in that order, so Hidden has the lowest ID and comes
    // first in the full search. Stored precedes Loose for the same reason.
    const Case cases[] = {
        {"Recorder", kFindObjectsInScene, {"Live"}},
        // In instance-ID order: run-time IDs count down.
        {"Recorder", kFindObjectsAll, {"Hidden", "Sleeping", "Live"}},
        {"DataObject", kFindObjectsInScene, {"Loose"}},
        {"DataObject", kFindObjectsAll, {"Stored", "Loose"}},
    };
    for (const Case& test : cases)
    {
        ScriptingArrayPtr found = FindObjectsOfTypeImpl(TypeOf(test.type), test.mode);
        EXPECT_EQ(test.found, OwnerNames(found)) << test.type << " mode " << test.mode;
    }
    // Undone before the teardown destroys the object.
    storedObject->SetPersistent(false);
}

TEST_F(ScriptUtilityTest, SearchesForNoTypeOrANonObjectTypeAreRefused)
{
    ReportCapture reports;
    // Both refusals return null, and each has a message of its own; the one for a wrong type also
    // names that type.
    EXPECT_EQ(nullptr, FindObjectsOfTypeImpl(nullptr, kFindObjectsAll));
    EXPECT_EQ(nullptr, FindObjectsOfTypeImpl(ScriptingClassToSystemType(FindScriptingClass(
                                                 "mscorlib.dll", "System", "String")),
                                             kFindObjectsAll));
    EXPECT_EQ((std::vector<std::string>{"FindAllObjectsOfType: Invalid Type",
                                        "FindAllObjectsOfType: The type has to be derived from "
                                        "OrvixEngine.Object. Type is String."}),
              reports.Messages());
}

// [SECTION] Component queries

class ComponentQueryTest : public ScriptUtilityTest
{
protected:
    void SetUp() override
    {
        // The base setup comes first because it runs frames and clears the log; the hierarchy is
        // built on that clean state.
        ScriptUtilityTest::SetUp();
        // Root{Messenger} > A (inactive){Messenger} > A1{Messenger};
        // Root > B{DerivedMessenger, Marked}.
        m_Root = MakeObject("Root", "Messenger");
        // Only A is switched off. A1 keeps its own active flag and is inactive merely because its
        // parent is.
        m_A = MakeObject("A", "Messenger", m_Root, false);
        m_A1 = MakeObject("A1", "Messenger", m_A);
        m_B = MakeObject("B", "DerivedMessenger", m_Root);
        // Marked becomes component 2 of B, after DerivedMessenger at 1; the lookup tests rely on
        // these indexes.
        AddTestScript(*m_B, TestScriptClass("Marked"));
    }

    // Only for queries that return an array, that is, without firstOnly and without a result list.
    std::vector<std::string> Query(ComponentQuery query)
    {
        return OwnerNames(ScriptingObjectToArray(GetComponentsImpl(query)));
    }

public:
    // Public because the case table forms pointers to these members from a class derived from this
    // one. C++ refuses &ComponentQueryTest::m_Root there for a protected member.
    Orvix::GameObject* m_Root = nullptr;
    Orvix::GameObject* m_A = nullptr;
    Orvix::GameObject* m_A1 = nullptr;
    Orvix::GameObject* m_B = nullptr;
};

TEST_F(ComponentQueryTest, VisitOrderAndTheInactiveRule)
{
    struct Case
    {
        Orvix::GameObject* ComponentQueryTest::*from;
        const char* type;
        bool recursive;
        bool parents;
        bool includeInactive;
        std::vector<std::string> found;
    };
    // The inactive rule applies to the starting object too: searching upwards from A1 without
    // inactive ones drops A1, which is inactive through A, then A itself, and leaves only Root.
    // Interface types and base classes match as well, so "IMarked" finds Marked, and "Messenger"
    // finds the DerivedMessenger on B.
    const Case cases[] = {
        {&ComponentQueryTest::m_Root, "Messenger", false, false, false, {"Root"}},
        // An inactive child's whole subtree contributes nothing...
        {&ComponentQueryTest::m_Root, "Messenger", true, false, false, {"Root", "B"}},
        // ... unless inactive ones are included; depth first, in child order.
        {&ComponentQueryTest::m_Root, "Messenger", true, false, true, {"Root", "A", "A1", "B"}},
        {&ComponentQueryTest::m_A1, "Messenger", true, true, true, {"A1", "A", "Root"}},
        {&ComponentQueryTest::m_A1, "Messenger", true, true, false, {"Root"}},
        {&ComponentQueryTest::m_Root, "IMarked", true, false, false, {"B"}},
        {&ComponentQueryTest::m_Root, "DerivedMessenger", true, false, true, {"B"}},
    };
    for (const Case& test : cases)
    {
        ComponentQuery query;
        query.gameObject = this->*test.from;
        query.type = TypeOf(test.type);
        query.recursive = test.recursive;
        query.searchParents = test.parents;
        query.includeInactive = test.includeInactive;
        EXPECT_EQ(test.found, Query(query))
            << (this->*test.from)->GetName() << " " << test.type << " " << test.recursive
            << test.parents << test.includeInactive;
    }
}

TEST_F(ComponentQueryTest, FirstOnlyAndTheArrayElementClass)
{
    ComponentQuery query;
    query.gameObject = m_Root;
    query.type = TypeOf("Messenger");
    query.recursive = true;
    query.includeInactive = true;
    // With firstOnly the result is the component's wrapper itself and not an array. The search
    // starts at Root, so Root's own script is the answer.
    query.firstOnly = true;
    ScriptingObjectPtr first = GetComponentsImpl(query);
    EXPECT_EQ(m_Root->GetComponentPtrAtIndex(1), GetCachedPtrFromScriptingWrapper(first));

    query.firstOnly = false;
    const ScriptingClassPtr component = ScriptClassOf<OrvixEngine::Component>();
    // By default the array's element class is Component, whatever type was searched for.
    EXPECT_EQ(ScriptingClassGetArrayClass(component, 1),
              ScriptingObjectGetClass(GetComponentsImpl(query)));
    // Now the element class follows the search type, giving an array of Messenger.
    query.useSearchTypeAsArrayReturnType = true;
    EXPECT_EQ(ScriptingClassGetArrayClass(TestScriptClass("Messenger"), 1),
              ScriptingObjectGetClass(GetComponentsImpl(query)));
}

TEST_F(ComponentQueryTest, ANullTypeRaisesAnArgumentException)
{
    ComponentQuery query;
    // The type is deliberately left unset.
    query.gameObject = m_Root;
    try
    {
        // The managed exception arrives as a C++ exception, so the FAIL below is reached only if
        // nothing was thrown.
        GetComponentsImpl(query);
        FAIL() << "no exception";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // The text is the full name of the exception class followed by its message.
        EXPECT_EQ("System.ArgumentException: Type cannot be null.", std::string(wrapper.what()));
    }
}

TEST_F(ComponentQueryTest, AResultListIsReusedWhenLongEnoughAndReplacedWhenNot)
{
    using ComponentList = System::Collections::Generic::List<OrvixEngine::Component*>;
    ComponentQuery query;
    query.gameObject = m_Root;
    query.type = TypeOf("Messenger");
    query.recursive = true;
    query.includeInactive = true;

    // Room for eight, while the query finds four components: those on Root, A, A1 and B.
    auto* roomy = ScriptNew<ComponentList>(std::int32_t{8});
    ScriptArray<OrvixEngine::Component*>* items = roomy->m_Items;
    // A leftover entry beyond the four results. With the old size of 7 it counts as list content,
    // so filling the list again has to clear it.
    items->At(6) = ScriptNew<OrvixEngine::Component>();
    roomy->m_Size = 7;
    const std::int32_t version = roomy->m_Version;
    query.resultList = reinterpret_cast<ScriptingObjectPtr>(roomy);
    // When a result list is given the components go into it and the return value is null.
    EXPECT_EQ(nullptr, GetComponentsImpl(query));
    EXPECT_EQ(items, roomy->m_Items);
    EXPECT_EQ(4, roomy->m_Size);
    // One fill moves the version by exactly one, however many entries it writes.
    EXPECT_EQ(version + 1, roomy->m_Version);
    EXPECT_EQ(nullptr, items->At(6));
    EXPECT_EQ(m_Root->GetComponentPtrAtIndex(1),
              GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(items->At(0))));

    // Room for two is too little for four results, so the list gets a new array with exactly four
    // places.
    auto* tight = ScriptNew<ComponentList>(std::int32_t{2});
    query.resultList = reinterpret_cast<ScriptingObjectPtr>(tight);
    GetComponentsImpl(query);
    EXPECT_EQ(4, tight->m_Items->Length());
    EXPECT_EQ(4, tight->m_Size);
}

TEST_F(ComponentQueryTest, FastPathAndLookupByName)
{
    // Messenger is the only class given a script asset here. That separates the two ways to look
    // up a name: "Messenger" goes through the asset, and "BehaviourTests.Marked" can only match by
    // full class name.
    Keep(CreateMonoScript(TestScriptClass("Messenger")));
    Object* derived = m_B->GetComponentPtrAtIndex(1);
    Object* marked = m_B->GetComponentPtrAtIndex(2);
    struct Case
    {
        ScriptingObjectPtr wrapper;
        Object* expected;
    };
    // The full class name is compared exactly, without regard to base classes. The component on B
    // is a DerivedMessenger, so "BehaviourTests.Messenger" finds nothing, although plain
    // "Messenger" does through the asset.
    const Case cases[] = {
        // By engine class, then by script class (derived classes count).
        {GetComponentFastPathImpl(
             *m_B, ScriptingClassToSystemType(ScriptClassOf<OrvixEngine::MonoBehaviour>())),
         derived},
        {GetComponentFastPathImpl(*m_B, TypeOf("Messenger")), derived},
        {GetComponentFastPathImpl(*m_B, TypeOf("IMarked")), marked},
        {GetComponentFastPathImpl(*m_B, TypeOf("Recorder")), nullptr},
        {GetComponentByNameImpl(*m_B, "MonoBehaviour"), derived},
        // The script asset's class, derived classes included...
        {GetComponentByNameImpl(*m_B, "Messenger"), derived},
        // ... else the full class name of a script component here.
        {GetComponentByNameImpl(*m_B, "BehaviourTests.Messenger"), nullptr},
        {GetComponentByNameImpl(*m_B, "BehaviourTests.Marked"), marked},
        {GetComponentByNameImpl(*m_B, "Nothing"), nullptr},
        {GetComponentByNameImpl(*m_B, ""), nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].expected, GetCachedPtrFromScriptingWrapper(cases[i].wrapper)) << i;
}

// [SECTION] The m_Enabled binding

class RecordingAnimation : public IAnimation
{
public:
    // Only remembers what was registered. The binding is not owned here and is used until it is
    // unregistered.
    void RegisterBinding(int classID, int bindingKind, IAnimationBinding* binding) override
    {
        m_ClassID = classID;
        m_Kind = bindingKind;
        m_Binding = binding;
    }
    void DirectorPlayerSetTime(Object&, double) override {}
    int m_ClassID = 0;
    int m_Kind = 0;
    IAnimationBinding* m_Binding = nullptr;
};

TEST_F(ScriptUtilityTest, TheEnabledBindingRegistersWithTheAnimationModuleAndDrivesTheFlag)
{
    RecordingAnimation animation;
    // The recorder is a local object, so it is installed just for the registration and taken out
    // again before anything else can reach it.
    SetIAnimation(&animation);
    RegisterMonoBehaviourPropertyBinding();
    SetIAnimation(nullptr);
    ASSERT_NE(nullptr, animation.m_Binding);
    EXPECT_EQ(114, animation.m_ClassID);
    EXPECT_EQ(24, animation.m_Kind);
    const IAnimationBinding& binding = *animation.m_Binding;

    std::uint32_t attribute = 7;
    // Accepted only for the name m_Enabled and with the second argument false; changing either one
    // is enough to be refused.
    EXPECT_TRUE(binding.GenerateBinding("m_Enabled", false, attribute));
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, attribute));
    EXPECT_FALSE(binding.GenerateBinding("m_Name", false, attribute));
    BoundCurve bound;
    EXPECT_EQ(100001, binding.BindValue(0, bound));

    Orvix::GameObject* gameObject = MakeObject("Anim", "Recorder");
    // The target is filled in by hand, so the float accessors work directly on this behaviour.
    bound.targetObject = &FirstBehaviour(*gameObject);
    struct Case
    {
        float value;
        bool enabled;
    };
    // The size of the value decides, not its sign: 0.002 and -0.002 enable, 0.0005 and -0.0005 do
    // not. The behaviour starts enabled and each case flips the flag, so a write without effect
    // would fail.
    const Case cases[] = {{0.0f, false},   {0.002f, true},    {0.0005f, false},
                          {-0.002f, true}, {-0.0005f, false}, {1.0f, true}};
    for (const Case& test : cases)
    {
        binding.SetFloatValue(bound, test.value);
        EXPECT_EQ(test.enabled, FirstBehaviour(*gameObject).GetEnabled()) << test.value;
        // Reading gives the state of the flag and not the number written: after writing 0.002 it
        // returns 1.
        EXPECT_EQ(test.enabled ? 1.0f : 0.0f, binding.GetFloatValue(bound)) << test.value;
    }
    // The binding reference above must not be used after this.
    UnregisterMonoBehaviourPropertyBinding();
}
} // namespace
