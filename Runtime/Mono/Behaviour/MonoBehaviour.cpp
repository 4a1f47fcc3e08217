/*
 * Ties a native component to its managed script instance: it picks the class, creates the instance
 * and turns engine events into script calls. Assigning a script fills m_ScriptCache and m_Methods,
 * from which GetMethod serves the lifecycle slots. AddToManager queues Start, joins the callback
 * lists, runs Awake and OnEnable and then adds the filters; RemoveFromManager takes this back. A
 * script may destroy its own behaviour during a call, so a local copy of the instance is tested
 * with IsScriptInstanceAlive between calls.
 */
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Core/Callbacks/IAudio.h"
#include "Runtime/Core/Callbacks/IPhysics2D.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Mono/Behaviour/ScriptBehaviourModuleHooks.h"
#include "Runtime/Mono/Behaviour/ScriptMessages.h"
#include "Runtime/Mono/CollisionRecord.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/Time/DelayedCallManager.h"

namespace
{
constexpr int kLogModeScriptWarning = 512;
// Camera: the component that takes image filters.
constexpr int kCameraClassIDForFilters = 20;
// OnAfterLoad mode bit: animation properties were just applied.
constexpr int kAfterLoadAnimationApplied = 0x10;
// Option bit of messages that reach enabled behaviours only.
constexpr int kMessageEnabledBehavioursOnly = 0x4;
// Start is due at once and runs in the first of the frame-start,
// after-fixed-step and after-Update passes.
constexpr int kStartCallMode = kRunFixedStep | kRunAfterUpdate | kRunFrameStart;
constexpr float kStartCallDelay = -10.0f;

// GetHandledMessages bits of the component notification scheme.
constexpr std::uint32_t kHandlesCollisionStay = 0x1;
constexpr std::uint32_t kHandlesCollisionEnterExit = 0x2;
constexpr std::uint32_t kHandlesWillRenderObject = 0x10;
constexpr std::uint32_t kHandlesAnimatorMove = 0x40;
constexpr std::uint32_t kHandlesAnimatorIK = 0x80;
constexpr std::uint32_t kHandlesCollision2D = 0x100;
constexpr std::uint32_t kHandlesTriggerStay = 0x200;

void ReportForBehaviour(const std::string& text, int mode, InstanceID instanceID)
{
    ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, mode, instanceID);
}

// The static cast holds because AddToManager, which queues this callback, passes a MonoBehaviour's
// own instance ID.
void CallStartDelayed(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->CallStart();
}

// Null while there is no scripting manager; AddFilters then treats both image-effect attributes as
// absent.
const CommonClassTable* CommonClasses()
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// The script asset among objects in memory, without loading.
MonoScript* FindLoadedScript(InstanceID instanceID)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    // An ID that belongs to another kind of object gives null, just like one that is not in
    // memory, so callers have a single case to handle.
    return dynamic_cast<MonoScript*>(LookupObjectThreadSafe(instanceID, kLookupLocked));
}

// Joins namespace and name with a dot: Game and Door give "Game.Door". A class in the global
// namespace gives just "Door", and a null class gives an empty string.
std::string FullNameOfClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return std::string();
    const char* namespaceName = ScriptingClassGetNamespace(klass);
    if (namespaceName == nullptr || namespaceName[0] == '\0')
        return ScriptingClassGetName(klass);
    return std::string(namespaceName) + "." + ScriptingClassGetName(klass);
}

// A message's engine message index -> method name, for logs.
int FindMessageIndexByName(const char* name)
{
    const MessageDispatchTable* table = GetMessageDispatchTable();
    return table != nullptr ? table->FindMessageIndex(name) : -1;
}
} // namespace

// The managed object can outlive its native one, so a non-null reference proves nothing by itself;
// the cached native pointer must be set too. Callers pass an instance they saved before a script
// call, because the behaviour itself may be gone afterwards.
bool IsScriptInstanceAlive(ScriptingObjectPtr instance)
{
    return instance != nullptr && GetCachedPtrFromScriptingWrapper(instance) != nullptr;
}

ScriptBehaviourModuleHooks& GetScriptBehaviourModuleHooks()
{
    // Built on first use, so it can be reached during start-up whatever the order in which other
    // statics are initialised. Hooks that nobody has set are null, and callers test for that.
    static ScriptBehaviourModuleHooks s_Hooks;
    return s_Hooks;
}

MonoBehaviour::MonoBehaviour(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this),
      m_LateUpdateNode(this), m_GUINode(this), m_RenderObjectNode(this)
{
}

// Detaching and releasing repeat what PrepareForDelete does, which covers an object that gets here
// without it. The second round finds an empty coroutine list and a null cache, and does nothing.
MonoBehaviour::~MonoBehaviour()
{
    const ScriptBehaviourModuleHooks& hooks = GetScriptBehaviourModuleHooks();
    if (m_GUIState != nullptr && hooks.destroyGUIState != nullptr)
        hooks.destroyGUIState(m_GUIState);
    m_GUIState = nullptr;
    DetachAllCoroutines(m_Coroutines);
    ReleaseScriptCache();
}

// [SECTION] Object operations ---------------------------------------------------------

void MonoBehaviour::PrepareForDelete()
{
    // Leaving the lists here runs no script: the teardown messages were sent
    // when destruction began.
    UnlinkCallbackLists();
    // The flag is cleared directly, without going through RemoveFromManager, which would call
    // OnDisable.
    m_IsAddedToManager = 0;
    Behaviour::PrepareForDelete();
    if (m_AudioCustomFilter != nullptr)
    {
        if (IAudio* audio = GetIAudio())
            audio->DestroyAudioCustomFilter(m_AudioCustomFilter);
    }
    // Cleared even when there is no audio module, so that GetAudioFilterDSP cannot hand out a
    // filter that was destroyed.
    m_AudioCustomFilter = nullptr;
    // Pending resumptions keep their records; they are released without a
    // step once this object is gone.
    DetachAllCoroutines(m_Coroutines);
    ReleaseScriptCache();
}

// With a GameObject the base class supplies the name; m_Name serves objects that have none.
const char* MonoBehaviour::GetName() const
{
    if (GetGameObjectPtr() != nullptr)
        return Behaviour::GetName();
    return m_Name.c_str();
}

// Follows the same split as GetName. Without a GameObject, a null name leaves m_Name as it was.
void MonoBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr() != nullptr)
    {
        Behaviour::SetName(name);
        return;
    }
    if (name != nullptr && m_Name != name)
        m_Name = name;
}

// False in a single case: a StateMachineBehaviour that is persistent and not shared between
// animators. Without a script cache the answer is true, so callers test for an instance
// separately.
bool MonoBehaviour::RunsScripts() const
{
    return m_ScriptCache == nullptr || !m_ScriptCache->m_IsStateMachineBehaviour ||
           m_ScriptCache->m_SharedBetweenAnimators || !IsPersistent();
}

// For the objects accepted here OnAfterLoad sends OnEnable, since AddToManager sends it only on an
// active GameObject and these may have none. It is sent once: CallAwake sets m_AwakeCalled, and
// from then on the answer is false.
bool MonoBehaviour::WantsOnEnableAfterLoad() const
{
    if (m_AwakeCalled != 0 || m_ScriptCache == nullptr)
        return false;
    // A StateMachineBehaviour is a script object too, but a template of one
    // gets nothing.
    if (m_ScriptCache->m_IsStateMachineBehaviour)
        return RunsScripts();
    const int kind = m_ScriptCache->m_ScriptKind;
    return kind == kScriptKindScriptableObject || kind == kScriptKindUsable;
}

void MonoBehaviour::OnAfterLoad(int mode)
{
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr)
        gameObject->RefreshHandledMessages();
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
    {
        Behaviour::OnAfterLoad(mode);
        return;
    }
    const bool active = gameObject != nullptr && gameObject->IsActive();
    if ((mode & kAfterLoadAnimationApplied) != 0 && active && RunsScripts())
    {
        ScriptingMethodHandle method = GetMethod(kScriptCacheOnDidApplyAnimationProperties);
        if (!method.IsNull())
        {
            CallMethod(method);
            // The callback may have destroyed this object, so the method ends without touching a
            // member or calling the base class.
            if (!IsScriptInstanceAlive(instance))
                return;
        }
    }
    // No Awake or OnEnable is called here for an enabled behaviour on an active GameObject,
    // because AddToManager makes both calls.
    if (RunsScripts() && m_Enabled != 0 && active)
    {
        Behaviour::OnAfterLoad(mode);
        return;
    }
    // Reached with a disabled behaviour on an active GameObject, which still gets its Awake, or
    // with an object that has no active GameObject and may want OnEnable.
    const bool needsAwake = m_AwakeCalled == 0 && RunsScripts() && active;
    // Read before CallAwake, which sets m_AwakeCalled and would turn the answer to false.
    const bool wantsOnEnable = WantsOnEnableAfterLoad();
    if (!needsAwake && !wantsOnEnable)
    {
        Behaviour::OnAfterLoad(mode);
        return;
    }
    CallAwake();
    if (!IsScriptInstanceAlive(instance))
        return;
    if (wantsOnEnable)
    {
        ScriptingMethodHandle onEnable = GetMethod(kScriptCacheOnEnable);
        if (!onEnable.IsNull())
        {
            CallMethod(onEnable);
            if (!IsScriptInstanceAlive(instance))
                return;
        }
    }
    Behaviour::OnAfterLoad(mode);
}

// [SECTION] The script and its instance --------------------------------------------------

void MonoBehaviour::ReleaseScriptCache()
{
    // Cleared first because it points into the cache's own method array, which may go away with
    // the reference released below.
    m_Methods = nullptr;
    if (m_ScriptCache != nullptr)
    {
        ScriptCache* cache = m_ScriptCache;
        // The member is null before Release runs, so nothing reaches the cache through this object
        // while its reference is being given up.
        m_ScriptCache = nullptr;
        cache->Release();
    }
}

// Replaces the instance together with its method table. For a kind that cannot be used, the cache
// stays set but m_Methods stays null: GetClass and GetScriptKind still answer, while GetMethod
// returns null handles, so no lifecycle method is called.
void MonoBehaviour::CreateScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr existingObject,
                                         MonoScript* script)
{
    SetManagedWrapper(nullptr);
    ReleaseScriptCache();

    // The script asset's own class wins; klass serves when there is no asset, or when the asset
    // has not resolved its class yet.
    ScriptingClassPtr cacheClass =
        script != nullptr && script->GetClass() != nullptr ? script->GetClass() : klass;
    ScriptCache* cache = AcquireScriptMethodCache(cacheClass, this);
    m_ScriptCache = cache;

    const int kind = cache->m_ScriptKind;
    if (!IsUsableScriptKind(kind))
    {
        std::string name = GetScriptFullClassName();
        if (name.empty())
            name = "Unknown";
        ReportForBehaviour(ScriptKindMessage(kind, name.c_str()), kLogModeScriptWarning,
                           GetInstanceID());
        return;
    }
    // Valid only while m_ScriptCache holds its reference, which is why ReleaseScriptCache clears
    // the two together.
    m_Methods = cache->m_Methods.begin();

    // An object supplied by the caller is connected as it is, without a constructor call from
    // here.
    if (existingObject != nullptr)
    {
        ConnectScriptingWrapper(existingObject, this);
        return;
    }
    ScriptingObjectPtr instance = ScriptingObjectNew(cache->m_Class);
    if (instance == nullptr)
    {
        // Back to null, so that GetMethod hands out no methods for an instance that does not
        // exist.
        m_Methods = nullptr;
        ReportForBehaviour(FormatString("The script behaviour '%s' could not be instantiated!",
                                        GetScriptFullClassName().c_str()),
                           kLogModeScriptWarning, GetInstanceID());
        return;
    }
    // Connected before the constructor runs, so the constructor already sees
    // a live component.
    ConnectScriptingWrapper(instance, this);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectInvokeDefaultConstructor(instance, &exception);
    // A constructor that throws is logged and nothing more: the instance stays connected and in
    // use.
    if (exception != nullptr)
        LogScriptingException(exception, GetInstanceIDFromScriptingWrapper(instance), "");
}

void MonoBehaviour::ReportMissingScriptIfNeeded()
{
    // Two states count as missing: no cache at all, or a cache that found no class.
    if (m_ScriptCache == nullptr || m_ScriptCache->m_Class == nullptr)
        ReportForBehaviour("The referenced script on this Behaviour is missing!",
                           kLogModeScriptWarning, GetInstanceID());
}

void MonoBehaviour::SetScript(InstanceID scriptInstanceID, ScriptingObjectPtr existingObject)
{
    AssignScript(scriptInstanceID, existingObject, false);
}

void MonoBehaviour::AssignScript(InstanceID scriptInstanceID, ScriptingObjectPtr existingObject,
                                 bool onLoadingThread)
{
    // Assigning the ID already held rebuilds nothing; the current instance stays, and
    // existingObject is not looked at.
    if (scriptInstanceID == m_Script)
    {
        ReportMissingScriptIfNeeded();
        return;
    }
    m_Script = scriptInstanceID;
    // A load from the loading thread would register the script in the
    // instance-ID map, which the main thread reads without the lock: there the
    // script is one of the objects already registered or being loaded.
    Object* scriptObject = onLoadingThread ? ResolveInstanceID(scriptInstanceID, true)
                                           : DereferencePPtr(scriptInstanceID);
    MonoScript* script = dynamic_cast<MonoScript*>(scriptObject);
    // A script read in the same load is not awakened yet: its names give the
    // class.
    ScriptingClassPtr klass = nullptr;
    if (script != nullptr)
        klass = script->GetClass() != nullptr ? script->GetClass() : script->FindClassByNames();
    // The behaviour leaves the managers with its old instance and rejoins with the new one. The
    // order matters: OnDisable and RemoveFilters look up the old method table, which
    // CreateScriptInstance drops. RemoveFromManager does not clear the added flag itself, so the
    // second test below can still see that a rejoin is due.
    if (IsAddedToManager())
        RemoveFromManager();
    CreateScriptInstance(klass, existingObject, script);
    if (IsAddedToManager())
        AddToManager();
}

void MonoBehaviour::SetScriptForLoading(InstanceID scriptInstanceID, MonoScript& script)
{
    ScriptingClassPtr klass =
        script.GetClass() != nullptr ? script.GetClass() : script.FindClassByNames();
    // When the class cannot be found, m_Script keeps its old value, so a later SetScript with this
    // ID is not taken for a repeat. Unlike AssignScript, this path logs no warning for a missing
    // script and does not leave or rejoin the managers.
    if (klass == nullptr || scriptInstanceID == m_Script)
        return;
    m_Script = scriptInstanceID;
    CreateScriptInstance(klass, nullptr, &script);
}

// Builds the instance from a class alone, in the same leave, create, rejoin order as AssignScript.
// m_Script is left untouched.
void MonoBehaviour::RebuildScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr existingObject)
{
    if (IsAddedToManager())
        RemoveFromManager();
    CreateScriptInstance(klass, existingObject, nullptr);
    if (IsAddedToManager())
        AddToManager();
}

// Looks for the script asset of the class first, so that m_Script gets set through SetScript.
// Where no asset fits, it falls back to RebuildScriptInstance with the bare class.
void MonoBehaviour::SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr existingObject)
{
    if (klass == nullptr)
    {
        ReportMissingScriptIfNeeded();
        return;
    }
    MonoScript* script = FindMonoScriptByClass(klass);
    if (script == nullptr)
    {
        RebuildScriptInstance(klass, existingObject);
        return;
    }
    // A kind of -1 is let through here, so the class test further down decides about it.
    if (!IsUsableScriptKind(script->GetScriptKind()) && script->GetScriptKind() != -1)
    {
        ReportForBehaviour(FormatString("Instance of %s couldn't be created. The the script class "
                                        "needs to derive from ScriptableObject.",
                                        ScriptingClassGetName(klass)),
                           kLogModeError, GetInstanceID());
        // The error does not end the work: the object is still tied to the class, and the kind
        // found in the cache decides in CreateScriptInstance whether it gets an instance.
        RebuildScriptInstance(klass, existingObject);
        return;
    }
    if (script->GetClass() == nullptr)
    {
        ReportForBehaviour(FormatString("Instance of %s couldn't be created. All script needs to "
                                        "successfully compile first!",
                                        ScriptingClassGetName(klass)),
                           kLogModeError, GetInstanceID());
        RebuildScriptInstance(klass, existingObject);
        return;
    }
    SetScript(script->GetInstanceID(), existingObject);
}

// Copies the choice of script, not the state: a null existing object makes CreateScriptInstance
// build a fresh instance. The class is the fallback when the source has no script asset or the
// asset is not available.
void MonoBehaviour::CopyScriptFrom(MonoBehaviour& other)
{
    if (other.m_Script != kInstanceIDNone && IsObjectAvailable(other.m_Script))
        SetScript(other.m_Script, nullptr);
    else
        SetScriptClass(other.GetClass(), nullptr);
}

ScriptingClassPtr MonoBehaviour::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->m_Class : nullptr;
}

int MonoBehaviour::GetScriptKind() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->m_ScriptKind : kScriptKindNotInitialized;
}

std::string MonoBehaviour::GetScriptClassName() const
{
    // The asset's stored name comes first, so there can be a name even when the class was not
    // resolved. The lookup stays among loaded objects, so asking for a name loads nothing.
    if (MonoScript* script = FindLoadedScript(m_Script))
        return script->GetScriptClassName();
    ScriptingClassPtr klass = GetClass();
    return klass != nullptr ? std::string(ScriptingClassGetName(klass)) : std::string();
}

std::string MonoBehaviour::GetScriptFullClassName() const
{
    if (MonoScript* script = FindLoadedScript(m_Script))
        return script->GetScriptFullClassName();
    return FullNameOfClass(GetClass());
}

// A script whose asset is not in memory sorts at order 0.
int MonoBehaviour::GetExecutionOrder() const
{
    MonoScript* script = FindLoadedScript(m_Script);
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

// [SECTION] Calls ------------------------------------------------------------------------

ScriptingMethodHandle MonoBehaviour::GetMethod(int slot) const
{
    // The slot is not range-checked, so it must be one of the kScriptCache indices. Without a
    // table the handle is null, which lets callers test IsNull alone instead of first asking
    // whether the script is usable.
    return m_Methods != nullptr ? m_Methods[slot] : ScriptingMethodHandle();
}

ScriptingMethodHandle MonoBehaviour::FindMethodForMessage(const char* name) const
{
    if (GetInstance() == nullptr || name == nullptr)
        return ScriptingMethodHandle();
    return ScriptingClassFindMethodWithFlags(GetClass(), name, -1, kScriptingMethodInstanceOnly);
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || name == nullptr)
        return false;
    ScriptingMethodHandle method =
        ScriptingClassFindMethodWithFlags(GetClass(), name, 0, kScriptingMethodParameterless);
    if (method.IsNull())
        return false;
    ScriptingInvocation invocation(method);
    // The lookup can also find a static method, which is called without a target.
    invocation.m_Target = ScriptingMethodIsInstance(method.method) ? instance : nullptr;
    invocation.m_ObjectInstanceID = GetInstanceID();
    invocation.Invoke();
    // True means that a method was found and invoked, not that it succeeded. CallMethod differs:
    // it returns false when the call threw.
    return true;
}

bool MonoBehaviour::CallMethod(ScriptingMethodHandle method)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || method.IsNull())
        return false;
    ScriptingInvocation invocation(method);
    invocation.m_Target = instance;
    invocation.m_ObjectInstanceID = GetInstanceIDFromScriptingWrapper(instance);
    invocation.Arguments().ClampToParamCount(method);
    invocation.CheckAndInvoke();
    return invocation.m_Exception == nullptr;
}

void MonoBehaviour::CallAwake()
{
    // Set before the script runs, so that AddToManager or OnAfterLoad entered from inside Awake
    // does not call it again. It is also set when the script has no Awake, because OnDisable and
    // OnDestroy are sent only once this flag is set.
    m_AwakeCalled = 1;
    ScriptingMethodHandle awake = GetMethod(kScriptCacheAwake);
    if (awake.IsNull())
        return;
    ScriptingObjectPtr instance = GetInstance();
    // An Awake that throws disables the behaviour, and AddToManager then skips OnEnable. The
    // liveness test guards the member call, since Awake may have destroyed this object.
    if (!CallMethod(awake) && IsScriptInstanceAlive(instance))
        SetEnabled(false);
}

void MonoBehaviour::CallStart()
{
    if (m_StartCalled != 0)
        return;
    // Set before any script code runs. Start can come from the delayed call or from the first
    // update, GUI or image callback, whichever is earlier, and the later ones must find it done.
    m_StartCalled = 1;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    ScriptingMethodHandle main = GetMethod(kScriptCacheCoroutineMain);
    if (!main.IsNull())
    {
        CallMethodOrStartCoroutine(*this, main, nullptr);
        // A Main that destroys the object also ends the sequence; GetMethod below would read
        // members of a deleted behaviour.
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    ScriptingMethodHandle start = GetMethod(kScriptCacheCoroutineStart);
    if (!start.IsNull())
        CallMethodOrStartCoroutine(*this, start, nullptr);
}

void MonoBehaviour::CallUpdateMethod(int slot)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || !RunsScripts())
        return;
    // The queued Start may still be pending when the first callback arrives, so it is run here to
    // keep Start ahead of it.
    if (m_StartCalled == 0)
    {
        CallStart();
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    ScriptingMethodHandle method = GetMethod(slot);
    // Looked up after Start, which may have changed things: a Start that deactivates the
    // GameObject also suppresses the callback that was about to follow.
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (method.IsNull() || gameObject == nullptr || !gameObject->IsActive())
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.m_Target = instance;
    invocation.m_ObjectInstanceID = GetInstanceID();
    invocation.Invoke();
}

void MonoBehaviour::Update()
{
    CallUpdateMethod(kScriptCacheUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    CallUpdateMethod(kScriptCacheFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    CallUpdateMethod(kScriptCacheLateUpdate);
}

void MonoBehaviour::CallOnRenderObject()
{
    CallUpdateMethod(kScriptCacheOnRenderObject);
}

bool MonoBehaviour::CallOnGUI(int layoutType, int skinMode)
{
    ScriptingObjectPtr instance = GetInstance();
    ScriptingMethodHandle onGUI = GetMethod(kScriptCacheOnGUI);
    // Tested before GetGUIState, so a behaviour without OnGUI gets no GUI state made for it on
    // this path.
    if (instance == nullptr || onGUI.IsNull())
        return false;
    if (m_StartCalled == 0)
    {
        CallStart();
        if (!IsScriptInstanceAlive(instance))
            return false;
    }
    const ScriptBehaviourModuleHooks& hooks = GetScriptBehaviourModuleHooks();
    void* state = GetGUIState();
    if (hooks.runBehaviourGUI == nullptr || state == nullptr)
        return false;
    return hooks.runBehaviourGUI(state, layoutType, skinMode, onGUI, GetInstanceID());
}

void MonoBehaviour::CallOnRenderImage(Object* source, Object* destination)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || !RunsScripts())
        return;
    if (m_StartCalled == 0)
    {
        CallStart();
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    ScriptingMethodHandle method = GetMethod(kScriptCacheOnRenderImage);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.m_Target = instance;
    invocation.m_ObjectInstanceID = GetInstanceID();
    // The order of the two arguments is the order of the script method's parameters: source first,
    // then destination.
    invocation.Arguments().AddObject(GetOrCreateManagedWrapper(source));
    invocation.Arguments().AddObject(GetOrCreateManagedWrapper(destination));
    invocation.Invoke();
}

// Made on first use and kept until the destructor returns it through destroyGUIState. Without a
// create hook it stays null, and CallOnGUI gives up.
void* MonoBehaviour::GetGUIState()
{
    const ScriptBehaviourModuleHooks& hooks = GetScriptBehaviourModuleHooks();
    if (m_GUIState == nullptr && hooks.createGUIState != nullptr)
        m_GUIState = hooks.createGUIState();
    return m_GUIState;
}

AudioKit::DSP MonoBehaviour::GetOrCreateAudioFilterDSP()
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return AudioKit::DSP();
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    // A new filter needs both an OnAudioFilterRead method and an active GameObject. One that
    // already exists is used whatever the active state.
    if (m_AudioCustomFilter == nullptr && !GetMethod(kScriptCacheOnAudioFilterRead).IsNull() &&
        gameObject != nullptr && gameObject->IsActive())
        m_AudioCustomFilter = audio->CreateAudioCustomFilter(this);
    return m_AudioCustomFilter != nullptr ? audio->GetOrCreateFilterDSP(m_AudioCustomFilter) : AudioKit::DSP();
}

AudioKit::DSP MonoBehaviour::GetAudioFilterDSP() const
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr || m_AudioCustomFilter == nullptr)
        return AudioKit::DSP();
    return audio->GetFilterDSP(m_AudioCustomFilter);
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return;
    // Removal only touches an existing filter; adding makes one when the
    // script wants it.
    const AudioKit::DSP dsp = bypass ? GetAudioFilterDSP() : GetOrCreateAudioFilterDSP();
    // Empty when there is nothing to switch, for instance because the script has no
    // OnAudioFilterRead.
    if (dsp)
        audio->SetFilterBypass(dsp, bypass);
}

// [SECTION] Managers -----------------------------------------------------------------

void MonoBehaviour::RegisterCallbackLists()
{
    // Used for the three update managers, where it sets the script's place among the others; the
    // render-object and GUI nodes are added without it.
    const int order = GetExecutionOrder();
    // A node joins a list only when the script has the method, so a script without Update costs
    // nothing in the update pass.
    if (!GetMethod(kScriptCacheUpdate).IsNull())
        if (BaseBehaviourManager* manager = GetBehaviourManager())
            manager->AddBehaviour(m_UpdateNode, order);
    if (!GetMethod(kScriptCacheFixedUpdate).IsNull())
        if (BaseBehaviourManager* manager = GetFixedBehaviourManager())
            manager->AddBehaviour(m_FixedUpdateNode, order);
    if (!GetMethod(kScriptCacheLateUpdate).IsNull())
        if (BaseBehaviourManager* manager = GetLateBehaviourManager())
            manager->AddBehaviour(m_LateUpdateNode, order);
    const ScriptBehaviourModuleHooks& hooks = GetScriptBehaviourModuleHooks();
    if (!GetMethod(kScriptCacheOnRenderObject).IsNull() && hooks.addRenderObject != nullptr)
        hooks.addRenderObject(m_RenderObjectNode);
    if (!GetMethod(kScriptCacheOnGUI).IsNull() && hooks.addGUIBehaviour != nullptr)
        hooks.addGUIBehaviour(m_GUINode);
}

void MonoBehaviour::UnlinkCallbackLists()
{
    // All five nodes are taken out without asking the method table which of them were added.
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
}

void MonoBehaviour::AddFilters()
{
    const ScriptBehaviourModuleHooks& hooks = GetScriptBehaviourModuleHooks();
    ScriptingMethodHandle onRenderImage = GetMethod(kScriptCacheOnRenderImage);
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (!onRenderImage.IsNull() && gameObject != nullptr && hooks.addImageFilter != nullptr)
    {
        // The filter belongs to a camera on the same GameObject; without one, OnRenderImage is not
        // registered.
        if (Object* camera = gameObject->QueryComponentDerivedFrom(kCameraClassIDForFilters))
        {
            const CommonClassTable* table = CommonClasses();
            // Both flags are read from attributes on the script's method and stay false when the
            // class table or the attribute class is not there.
            const bool opaque =
                table != nullptr && table->m_ImageEffectOpaque != nullptr &&
                ScriptingMethodHasAttribute(onRenderImage.method, table->m_ImageEffectOpaque);
            const bool toLDR = table != nullptr && table->m_ImageEffectTransformsToLDR != nullptr &&
                               ScriptingMethodHasAttribute(onRenderImage.method,
                                                           table->m_ImageEffectTransformsToLDR);
            hooks.addImageFilter(*camera, *this, opaque, toLDR);
        }
    }
    // Runs for scripts without OnRenderImage too; turning the bypass off is what creates the audio
    // filter for a script that wants one.
    SetAudioFilterBypass(false);
}

void MonoBehaviour::RemoveFilters()
{
    const ScriptBehaviourModuleHooks& hooks = GetScriptBehaviourModuleHooks();
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    // Only the image filter is handled here. The audio filter is bypassed at the end of
    // RemoveFromManager and kept for the next time the behaviour is enabled.
    if (GetMethod(kScriptCacheOnRenderImage).IsNull() || gameObject == nullptr ||
        hooks.removeImageFilter == nullptr)
        return;
    if (Object* camera = gameObject->QueryComponentDerivedFrom(kCameraClassIDForFilters))
        hooks.removeImageFilter(*camera, *this);
}

void MonoBehaviour::AddToManager()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || !RunsScripts())
        return;
    // Start is only queued here, while Awake and OnEnable are called directly further down, so
    // they come first.
    if (!GetMethod(kScriptCacheCoroutineStart).IsNull() ||
        !GetMethod(kScriptCacheCoroutineMain).IsNull())
    {
        // Testing m_StartCalled keeps a behaviour that is disabled and enabled again from queuing
        // a second Start.
        if (DelayedCallManager* calls = GetDelayedCallManager(); calls != nullptr && m_StartCalled == 0)
            calls->CallDelayed(&CallStartDelayed, GetInstanceID(), nullptr, nullptr,
                               kStartCallMode, kStartCallDelay, 0.0f);
    }
    RegisterCallbackLists();
    if (m_AwakeCalled == 0)
    {
        CallAwake();
        // Awake may have destroyed the object or switched it off, by its own code or by throwing;
        // OnEnable and the filters are then left out.
        if (!IsScriptInstanceAlive(instance) || m_Enabled == 0)
            return;
    }
    ScriptingMethodHandle onEnable = GetMethod(kScriptCacheOnEnable);
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (!onEnable.IsNull() && gameObject != nullptr && gameObject->IsActive())
    {
        ScriptingInvocationNoArgs invocation(onEnable);
        invocation.m_Target = instance;
        invocation.m_ObjectInstanceID = GetInstanceID();
        invocation.Invoke();
        // Tested again after OnEnable. If the script disabled itself there, RemoveFilters may
        // already have run, and adding filters now would leave them on a disabled behaviour.
        if (!IsScriptInstanceAlive(instance) || m_Enabled == 0)
            return;
    }
    AddFilters();
}

void MonoBehaviour::RemoveFromManager()
{
    // Done before the early returns and before any script runs, so neither a missing instance nor
    // an OnDisable that destroys the object can leave list nodes or the image filter behind.
    UnlinkCallbackLists();
    RemoveFilters();
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || !RunsScripts())
        return;
    // A behaviour that never had its Awake gets no OnDisable either.
    if (m_AwakeCalled != 0)
    {
        ScriptingMethodHandle onDisable = GetMethod(kScriptCacheOnDisable);
        if (!onDisable.IsNull())
            CallMethod(onDisable);
        ScriptingMethodHandle onDisableInternal = GetMethod(kScriptCacheOnDisableInternal);
        if (!onDisableInternal.IsNull() && IsScriptInstanceAlive(instance))
            CallMethod(onDisableInternal);
    }
    if (!IsScriptInstanceAlive(instance))
        return;
    if (!GetMethod(kScriptCacheCoroutineStart).IsNull() ||
        !GetMethod(kScriptCacheCoroutineMain).IsNull())
    {
        // Drops a Start that is still waiting. m_StartCalled is then still 0, so AddToManager
        // queues it again when the behaviour is next enabled.
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CancelCallDelayed(GetInstanceID(), &CallStartDelayed);
    }
    SetAudioFilterBypass(true);
}

void MonoBehaviour::Deactivate(int mode)
{
    // Coroutines end with deactivation, not with disabling: RemoveFromManager leaves them alone.
    StopAllCoroutines(*this);
    Behaviour::Deactivate(mode);
}

// [SECTION] Destruction and unloading ------------------------------------------------

void MonoBehaviour::OnComponentDestroying()
{
    // A script can ask for its own destruction again from OnDisable or OnDestroy. The flag stays
    // set after the first call, so the second one is refused instead of sending the messages
    // twice.
    if (m_IsDestroying != 0)
    {
        ReportForBehaviour("DestroyImmediate should not be called on the same game object when "
                           "destroying a MonoBehaviour",
                           kLogModeError, GetInstanceID());
        return;
    }
    m_IsDestroying = 1;
    ScriptingObjectPtr instance = GetInstance();
    // An object that was never awakened gets no teardown messages, not even OnDestroy.
    if (instance == nullptr || m_AwakeCalled == 0 || !RunsScripts())
        return;
    const int kind = GetScriptKind();
    // The same two kinds for which WantsOnEnableAfterLoad lets OnAfterLoad send OnEnable; their
    // closing OnDisable is sent here. Other kinds get theirs from RemoveFromManager.
    if (kind == kScriptKindScriptableObject || kind == kScriptKindUsable)
    {
        ScriptingMethodHandle onDisable = GetMethod(kScriptCacheOnDisable);
        if (!onDisable.IsNull())
            CallMethod(onDisable);
        ScriptingMethodHandle onDisableInternal = GetMethod(kScriptCacheOnDisableInternal);
        if (!onDisableInternal.IsNull() && IsScriptInstanceAlive(instance))
            CallMethod(onDisableInternal);
    }
    ScriptingMethodHandle onDestroy = GetMethod(kScriptCacheOnDestroy);
    // OnDestroy comes last and is left out when one of the disable callbacks has already destroyed
    // the object.
    if (!onDestroy.IsNull() && IsScriptInstanceAlive(instance))
        CallMethod(onDestroy);
}

// False means that a disable callback destroyed the object, so the caller must not go on using it.
// The paths that run no script return true.
bool MonoBehaviour::PrepareUnload()
{
    ScriptingObjectPtr instance = GetInstance();
    // A script asset that is no longer available is treated like a missing instance. An ID of none
    // is not, since an instance built from a class alone has no asset.
    if (instance == nullptr || (m_Script != kInstanceIDNone && !IsObjectAvailable(m_Script)))
        return true;
    const int kind = GetScriptKind();
    const bool sendsDisable =
        m_ScriptCache->m_IsStateMachineBehaviour
            ? RunsScripts()
            : kind == kScriptKindScriptableObject || kind == kScriptKindUsable;
    if (!sendsDisable)
        return true;
    ScriptingMethodHandle onDisable = GetMethod(kScriptCacheOnDisable);
    if (!onDisable.IsNull())
        CallMethod(onDisable);
    ScriptingMethodHandle onDisableInternal = GetMethod(kScriptCacheOnDisableInternal);
    if (!onDisableInternal.IsNull() && IsScriptInstanceAlive(instance))
        CallMethod(onDisableInternal);
    return IsScriptInstanceAlive(instance);
}

// [SECTION] Engine messages ----------------------------------------------------------

std::uint32_t MonoBehaviour::GetHandledMessages()
{
    if (GetInstance() == nullptr)
        return 0;
    auto has = [this](const char* name)
    {
        const int index = FindMessageIndexByName(name);
        // An index below 0 means that the message is unknown or that there is no dispatch table;
        // either way it counts as not handled.
        return index >= 0 && m_ScriptCache->GetMessageMethod(index).method != nullptr;
    };
    // Each handled group adds its bit: a script with OnCollisionExit and OnTriggerStay gives 0x2 |
    // 0x200 = 0x202.
    std::uint32_t mask = 0;
    if (has("OnCollisionStay"))
        mask |= kHandlesCollisionStay;
    if (has("OnCollisionEnter") || has("OnCollisionExit"))
        mask |= kHandlesCollisionEnterExit;
    if (has("OnWillRenderObject"))
        mask |= kHandlesWillRenderObject;
    if (has("OnAnimatorMove"))
        mask |= kHandlesAnimatorMove;
    if (has("OnAnimatorIK"))
        mask |= kHandlesAnimatorIK;
    // Enter, exit and stay share one bit for 2D collisions, whereas OnCollisionStay has a bit of
    // its own.
    if (has("OnCollisionEnter2D") || has("OnCollisionExit2D") || has("OnCollisionStay2D"))
        mask |= kHandlesCollision2D;
    if (has("OnTriggerStay"))
        mask |= kHandlesTriggerStay;
    return mask;
}

// Says that the script has a method for the message, not that a call will follow: DispatchMessage
// also tests RunsScripts and, for some messages, the enabled state.
bool MonoBehaviour::WillHandleMessage(Object* receiver, int messageIndex)
{
    auto* behaviour = static_cast<MonoBehaviour*>(receiver);
    return behaviour->GetInstance() != nullptr &&
           !behaviour->m_ScriptCache->GetMessageMethod(messageIndex).IsNull();
}

void MonoBehaviour::DispatchMessage(Object* receiver, int messageIndex, MessageData& data)
{
    auto* behaviour = static_cast<MonoBehaviour*>(receiver);
    ScriptingObjectPtr instance = behaviour->GetInstance();
    if (instance == nullptr || !behaviour->RunsScripts())
        return;
    ScriptingMethodHandle method = behaviour->m_ScriptCache->GetMessageMethod(messageIndex);
    if (method.IsNull())
        return;
    const MessageDispatchTable* table = GetMessageDispatchTable();
    // A disabled behaviour still receives messages whose options lack this bit.
    if (behaviour->m_Enabled == 0 && table != nullptr &&
        (table->GetMessage(messageIndex).options & kMessageEnabledBehavioursOnly) != 0)
        return;

    const InstanceID instanceID = behaviour->GetInstanceID();
    ScriptingInvocation invocation(method);
    invocation.m_Target = instance;
    invocation.m_ObjectInstanceID = instanceID;
    ScriptCallArguments& arguments = invocation.Arguments();
    switch (data.type)
    {
    case kMessageParameterNone:
        break;
    case kMessageParameterInt:
        arguments.AddInt(data.GetInt());
        break;
    case kMessageParameterBool:
        arguments.AddBoolean(data.GetBool());
        break;
    case kMessageParameterFloat:
        arguments.AddFloat(data.GetFloat());
        break;
    case kMessageParameterControllerColliderHit:
    {
        // The payload is already a managed object, so its class is checked against the handler's
        // first parameter; otherwise the script would receive an object of the wrong type. When no
        // parameter class is found the check is skipped, and the argument list is fitted to the
        // method further down.
        auto object = static_cast<ScriptingObjectPtr>(data.GetPointer());
        ScriptingTypePtr parameterType = ScriptingMethodGetParamType(method.method, 0);
        ScriptingClassPtr parameterClass =
            parameterType != nullptr ? ScriptingClassFromType(parameterType) : nullptr;
        if (object != nullptr && parameterClass != nullptr &&
            !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(object), parameterClass))
        {
            ReportForBehaviour(
                FormatString("%s couldn't be called because the expected parameter %s doesn't "
                             "match %s.",
                             ScriptingMethodGetName(method.method),
                             ScriptingClassGetName(parameterClass),
                             ScriptingClassGetName(ScriptingObjectGetClass(object))),
                kLogModeError, instanceID);
            return;
        }
        arguments.AddObject(object);
        break;
    }
    case kMessageParameterCollision:
    {
        const auto* pair = static_cast<const CollisionContactPair*>(data.GetPointer());
        // A null pair still adds an argument, a null one, so the handler is called all the same.
        arguments.AddObject(pair != nullptr ? CreateCollisionRecord(*pair) : nullptr);
        break;
    }
    case kMessageParameterCollision2D:
    {
        IPhysics2D* physics2D = GetIPhysics2D();
        if (physics2D == nullptr)
        {
            ReportLogMessageOnce("Collision2D messages need the 2D physics module; the message is "
                                 "not delivered",
                                 kLogModeError, instanceID);
            return;
        }
        // A handler without a parameter gets no Collision2D built for it.
        if (ScriptingMethodGetParamCount(method.method) > 0)
            arguments.AddObject(static_cast<ScriptingObjectPtr>(physics2D->CreateCollision2D(data.GetPointer())));
        break;
    }
    default:
        // Types without a case of their own are taken as engine objects and passed as their
        // managed wrappers.
        arguments.AddObject(GetOrCreateManagedWrapper(data.GetObject()));
        break;
    }
    // A handler may declare fewer parameters than the message carries, so surplus arguments are
    // dropped before the call.
    arguments.ClampToParamCount(method);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(exception);
    // A handler can be written as a coroutine, and an enumerator it returns is then started on
    // this behaviour. The liveness test has to come first because the handler may have destroyed
    // the behaviour that is used again here.
    if (result != nullptr && exception == nullptr && IsScriptInstanceAlive(instance))
        StartCoroutineIfEnumerator(*behaviour, method, result);
}

// [SECTION] Registration ------------------------------------------------------------

// (class registration, dispatcher and bridges: MonoBehaviourRegistration.cpp)
