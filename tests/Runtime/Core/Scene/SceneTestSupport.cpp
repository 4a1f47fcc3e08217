/*
 * Builds the environment the scene tests run in and turns what happens there into strings they can
 * compare. SetUp makes a new object registry, takes the classes through their start-up stages and
 * then empties the records; TearDown undoes this, with objects going before the registry. The test
 * components append to one shared event list from their message handler, after-load, deactivation
 * and update passes, while the log hook appends to a second shared list. The creation helpers take
 * each object through create, reset and after-load, and attach components to their GameObject
 * before their after-load runs.
 */
#include "SceneTestSupport.h"

#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/PersistentManagerBridge.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"
#include "Runtime/Core/SerializedFile/LoadedObjectHooks.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "tests/Support/EngineClasses.h"

#include <cstring>

#include <cstdarg>

// The list is a function-local static, so it exists from its first use whatever the order of
// static initialisation. It outlives each test, which is why SetUp clears it.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

std::vector<std::string> EventsStartingWith(const std::string& prefix)
{
    std::vector<std::string> result;
    for (const std::string& event : Events())
    {
        // An event shorter than the prefix compares as unequal and is skipped, and an empty prefix
        // matches every event.
        if (event.compare(0, prefix.size(), prefix) == 0)
            result.push_back(event);
    }
    return result;
}

namespace
{
// The hook is a plain function with no object to write to, so it reaches the capture through the
// static Messages().
void CollectLog(const char* message, std::string&, std::string&, int, std::string&, int&, int mode,
                std::int32_t instanceID)
{
    SceneLogCapture::Messages().push_back({message, mode, instanceID});
}

bool SilenceConsole(int, const char*, va_list)
{
    return false;
}

std::string NameOf(const Component& component)
{
    // A component can be recorded while it has no GameObject; "(none)" then stands in for the
    // name, so the null pointer is not followed.
    return component.GetGameObjectPtr() != nullptr ? component.GetGameObjectPtr()->GetName()
                                                   : "(none)";
}

// Records "<message>:<GameObject name>" (with ":<int>" for int data), then
// runs the component's hook.
void RecordMessage(Object* receiver, int messageIndex, MessageData& data)
{
    // The cast is unchecked. It relies on PostInitTestComponent registering this handler for
    // TestComponent's class ID only.
    TestComponent& component = *static_cast<TestComponent*>(receiver);
    const char* message = GetMessageDispatchTable()->GetMessageName(messageIndex);
    std::string event = std::string(message) + ":" + NameOf(component);
    // The type is tested before GetInt, so only int messages get a suffix, as in
    // "OnTransformChanged:moved:32".
    if (data.type == kMessageParameterInt)
        event += ":" + std::to_string(data.GetInt());
    // Recorded before onMessage runs, so events caused by the callback come after the message that
    // caused them.
    Events().push_back(event);
    if (component.onMessage)
        component.onMessage(component, message);
}

template <class T> Object* Factory(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}

void RegisterTestComponent()
{
    EnsureClassRegistered(Component::kClassID);
    // The name is also spelled out in the events of TestComponent's OnAfterLoad and Deactivate;
    // change them together.
    RegisterClassInfo(TestComponent::kClassID, Component::kClassID, "MeshFilter",
                      sizeof(TestComponent), &Factory<TestComponent>, false);
}

// Passed as the post-init callback. SetUp creates the dispatch table before the post-init stage
// and builds it afterwards, so the handlers registered here are in place when the table is built.
void PostInitTestComponent()
{
    // A message left out of this list is not recorded for TestComponent, so a test waiting for it
    // would see no event.
    const EngineMessageInfo* messages[] = {
        &kMessageOnTransformChanged,
        &kMessageOnBeforeTransformParentChanged,
        &kMessageOnTransformParentChanged,
        &kMessageOnTransformChildrenChanged,
        &kMessageOnDidAddComponent,
        &kMessageOnDidRemoveComponent,
        &kMessageOnLayersChanged,
        &kMessageOnRectTransformDimensionsChange,
        &kMessageOnRectTransformRemoved,
        &kMessageOnLevelWasLoaded,
        &kMessageOnCanvasGroupChanged,
        &kMessageOnServerInitialized,
        &kMessageOnPlayerConnected,
        &kMessageOnConnectedToServer,
        &kMessageOnPlayerDisconnected,
        &kMessageOnDisconnectedFromServer,
        &kMessageOnFailedToConnect,
        &kMessageOnFailedToConnectToMasterServer,
        &kMessageOnDisconnectedFromMasterServer,
        &kMessageOnMasterServerEvent,
    };
    for (const EngineMessageInfo* message : messages)
        MessageDispatchTable::RegisterNativeHandler(TestComponent::kClassID, *message,
                                                    &RecordMessage, 0);
}

// Size, class ID and factory come from the same T, so the registered size fits the object the
// factory constructs.
template <class T, int BaseClassID> void RegisterTestClass(const char* name)
{
    EnsureClassRegistered(BaseClassID);
    RegisterClassInfo(T::kClassID, BaseClassID, name, sizeof(T), &Factory<T>, false);
}

void RegisterTestScript()
{
    RegisterTestClass<TestScript, Behaviour::kClassID>("MonoBehaviour");
}
void RegisterTestCanvas()
{
    RegisterTestClass<TestCanvas, Behaviour::kClassID>("Canvas");
}
void RegisterTestCamera()
{
    RegisterTestClass<TestCamera, Behaviour::kClassID>("Camera");
}
void RegisterTestSpriteRenderer()
{
    // The parent is given as the bare ID 25, not as the constant of the C++ base class, which is
    // Component.
    RegisterTestClass<TestSpriteRenderer, 25>("SpriteRenderer");
}

int ScriptExecutionOrder(Object& component)
{
    // Also an unchecked cast: the hook may be called only with TestScript objects.
    return static_cast<TestScript&>(component).executionOrder;
}

bool ScriptClassName(Object&, char* buffer, std::size_t size)
{
    std::strncpy(buffer, "PlayerController", size);
    return true;
}

void SetScriptHooks(bool installed)
{
    // Starts from the hooks now in force and changes only the two script entries, so other hooks
    // survive both installing and removing.
    LoadedObjectHooks hooks = GetLoadedObjectHooks();
    hooks.scriptExecutionOrder = installed ? &ScriptExecutionOrder : nullptr;
    hooks.scriptClassName = installed ? &ScriptClassName : nullptr;
    SetLoadedObjectHooks(hooks);
}

// These objects are constructed during static initialisation, before a test body runs. Only this
// one passes a second callback, because TestComponent is the one test class here that registers
// message handlers.
const EngineClassRegistration s_TestComponent(TestComponent::kClassID, &RegisterTestComponent,
                                              &PostInitTestComponent, nullptr, nullptr);
const EngineClassRegistration s_TestScript(TestScript::kClassID, &RegisterTestScript, nullptr,
                                           nullptr, nullptr);
const EngineClassRegistration s_TestCanvas(TestCanvas::kClassID, &RegisterTestCanvas, nullptr,
                                           nullptr, nullptr);
const EngineClassRegistration s_TestCamera(TestCamera::kClassID, &RegisterTestCamera, nullptr,
                                           nullptr, nullptr);
const EngineClassRegistration s_TestSpriteRenderer(TestSpriteRenderer::kClassID,
                                                   &RegisterTestSpriteRenderer, nullptr, nullptr,
                                                   nullptr);
} // namespace

SceneLogCapture::SceneLogCapture()
{
    // The message list is static, so what an earlier capture collected has to be dropped here.
    Messages().clear();
    SetStackTraceLogType(kStackTraceNone);
    SetLogMessageHook(CollectLog);
    SetConsolePrintHook(SilenceConsole);
}

SceneLogCapture::~SceneLogCapture()
{
    // The hooks are set to null and not put back to what they were, so captures must not overlap:
    // the first one destroyed would end the other's collecting.
    SetLogMessageHook(nullptr);
    SetConsolePrintHook(nullptr);
}

std::vector<SceneLogCapture::Message>& SceneLogCapture::Messages()
{
    static std::vector<Message> messages;
    return messages;
}

// Counts messages, not occurrences: a text holding the part twice adds 1. An empty part is found
// in every text, so CountContaining("") gives the total, which tests compare with 0 to show that
// nothing was logged.
int SceneLogCapture::CountContaining(const std::string& part) const
{
    int count = 0;
    for (const Message& message : Messages())
        count += message.text.find(part) != std::string::npos ? 1 : 0;
    return count;
}

void TestComponent::OnAfterLoad(int mode)
{
    Component::OnAfterLoad(mode);
    Events().push_back("afterload:" + NameOf(*this) + ":MeshFilter:" + std::to_string(mode));
}

void TestComponent::Deactivate(int mode)
{
    Events().push_back("deactivate:" + NameOf(*this) + ":MeshFilter:" + std::to_string(mode));
    if (onDeactivate)
        onDeactivate(*this);
}

void TestBehaviour::Record(const char* what)
{
    Events().push_back(std::string(what) + ":" + NameOf(*this));
}

void TestBehaviour::OnAfterLoad(int mode)
{
    // Scripts show their execution order: "MonoBehaviour(-5)".
    std::string what = ClassNameOfObject(this);
    if (GetClassID() == TestScript::kClassID)
        what += "(" + std::to_string(executionOrder) + ")";
    // Recorded before the base call, the reverse of TestComponent, so whatever
    // Behaviour::OnAfterLoad sets off is listed after this event.
    Events().push_back("afterload:" + NameOf(*this) + ":" + what + ":" + std::to_string(mode));
    Behaviour::OnAfterLoad(mode);
}

void TestBehaviour::Deactivate(int mode)
{
    Events().push_back("deactivate:" + NameOf(*this) + ":" + ClassNameOfObject(this) + ":" +
                       std::to_string(mode));
    Behaviour::Deactivate(mode);
}

void TestBehaviour::Update()
{
    Record("update");
    if (onUpdate)
        onUpdate(*this);
}

void TestBehaviour::FixedUpdate()
{
    Record("fixed");
}

void TestBehaviour::LateUpdate()
{
    Record("late");
}

// Each manager gets a node of its own, as RemoveFromList names no manager and one node cannot
// stand in four lists. The order is passed at this point, so a test sets executionOrder before the
// behaviour joins.
void TestBehaviour::AddToManager()
{
    GetBehaviourManager()->AddBehaviour(m_UpdateNode, executionOrder);
    GetFixedBehaviourManager()->AddBehaviour(m_FixedNode, executionOrder);
    GetLateBehaviourManager()->AddBehaviour(m_LateNode, executionOrder);
    GetUpdateManager()->AddBehaviour(m_EngineUpdateNode, executionOrder);
}

// Must cover every node AddToManager enters, or a pass could still reach a behaviour that has
// left.
void TestBehaviour::RemoveFromManager()
{
    m_UpdateNode.RemoveFromList();
    m_FixedNode.RemoveFromList();
    m_LateNode.RemoveFromList();
    m_EngineUpdateNode.RemoveFromList();
}

void SceneTest::SetUp()
{
    RunStartupCallbacks();
    // Whatever registry exists is destroyed first, so no object of an earlier test can be found in
    // this one.
    DestroyObjectRegistry();
    CreateObjectRegistry();
    ClearGlobalManagerPointers();
    SetScriptingObjectBridge(nullptr);
    SetPersistentManagerBridge(nullptr);
    SetSceneScriptingBridge(&m_ScriptingBridge);
    SetScriptHooks(true);

    RegisterEngineClasses();
    InitializeAllClasses();
    BuildGlobalManagerTable();
    CreateMessageDispatchTable();
    PostInitializeAllClasses();
    BuildMessageDispatchTable();
    InitializeAllClassesGraphics();
    // Cleared last, so that tests count only their own events and messages and not those of the
    // start-up stages above.
    Events().clear();
    m_Log.Clear();
}

void SceneTest::TearDown()
{
    // Objects go first, while classes, hooks and bridges are still in place, because destroying
    // them can call back into the test classes.
    DestroyAllObjectsForTest();
    CleanupAllClasses();
    SetScriptHooks(false);
    // The bridge is a member of the fixture, so the global pointer to it must be gone before the
    // fixture is.
    SetSceneScriptingBridge(nullptr);
    SetScriptingObjectBridge(nullptr);
    SetPersistentManagerBridge(nullptr);
    ClearGlobalManagerPointers();
    DestroyObjectRegistry();
}

Component& SceneTest::AddComponentOfClass(GameObject& gameObject, int classID)
{
    Object* object =
        Object::CreateByClassID(classID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
    // Unchecked, so classID must belong to a registered class derived from Component.
    Component& component = *static_cast<Component*>(object);
    component.Reset();
    // Attached before OnAfterLoad, so the "afterload:" event carries the GameObject's name and not
    // "(none)".
    AttachComponent(gameObject, component);
    component.Reset();
    component.ResetAndNotify();
    component.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    return component;
}

GameObject& SceneTest::MakeGameObject(const char* name, Transform* parent, bool active,
                                      int transformClassID)
{
    GameObject& gameObject = *static_cast<GameObject*>(Object::CreateByClassID(
        GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    gameObject.Reset();
    gameObject.SetName(name);
    gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    Transform& transform =
        static_cast<Transform&>(AddComponentOfClass(gameObject, transformClassID));
    // Local values are kept, so the new Transform keeps its reset local pose under a moved or
    // scaled parent.
    if (parent != nullptr)
        transform.SetParent(parent, Transform::kLocalPositionStays);
    // Activation comes last, when name, Transform and parent are all set.
    if (active)
        gameObject.Activate();
    return gameObject;
}

// With depth 3 this makes n0, n1 below it and n2 below that, and returns n2. depth must be at
// least 1, since the result is the last Transform made.
Transform& SceneTest::MakeChain(int depth, const char* namePrefix)
{
    Transform* parent = nullptr;
    for (int i = 0; i < depth; ++i)
    {
        const std::string name = namePrefix + std::to_string(i);
        parent = &TransformOf(MakeGameObject(name.c_str(), parent));
    }
    return *parent;
}
