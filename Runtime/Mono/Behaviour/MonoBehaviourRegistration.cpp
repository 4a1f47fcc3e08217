// Registration of class 114 and what the script layer installs for the
// layers below it when the class initialises: the script message dispatcher,
// two field renamings, the two scene bridges, the loader's script hooks, the
// unused-asset collector's script hooks and the delayed-call pass hook that
// applies coroutine releases queued by the finaliser thread. Main thread.
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "Runtime/Mono/Behaviour/MonoBehaviourPropertyBinding.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/SceneScriptingBridge.h"
#include "Runtime/Core/Scene/ScriptComponentBridge.h"
#include "Runtime/Core/SerializedFile/LoadedObjectHooks.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/Time/DelayedCallManager.h"
#include "Runtime/Services/Unload/UnloadUnusedAssets.h"

#include <cstring>
#include <memory>

namespace
{
// Gives null for an object of another class, so each bridge method or hook that receives a plain
// Object or Component falls back to its neutral answer: null, 0, false or no action.
MonoBehaviour* AsScriptComponent(Object& object)
{
    return dynamic_cast<MonoBehaviour*>(&object);
}

// Looked up again on each call because the manager may not exist; callers must handle null. The
// pointer refers to the manager's own table, so use it at once and do not store it.
const CommonClassTable* BridgeCommonClasses()
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// [SECTION] The scene bridges

class RuntimeSceneScriptingBridge final : public ISceneScriptingBridge
{
public:
    ScriptingClassPtr GetScriptComponentClass(Object& scriptComponent) override
    {
        // The class is reported only while a managed instance exists. A component whose script
        // could not be instantiated answers null, even if GetClass could still name something.
        MonoBehaviour* behaviour = AsScriptComponent(scriptComponent);
        return behaviour != nullptr && behaviour->GetInstance() != nullptr ? behaviour->GetClass()
                                                                           : nullptr;
    }
    ScriptingClassPtr GetScriptObjectClass(Object& scriptObject) override
    {
        auto* script = dynamic_cast<MonoScript*>(&scriptObject);
        return script != nullptr ? script->GetClass() : nullptr;
    }
    bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) override
    {
        // The leading :: is essential: without it the name would resolve to this method, which
        // would call itself without end. The null checks come first, so the runtime function only
        // sees two real classes.
        return klass != nullptr && base != nullptr && ::ScriptingClassIsSubclassOf(klass, base);
    }
    ScriptingObjectPtr GetOrCreateManagedWrapper(Object& object) override
    {
        return ::GetOrCreateManagedWrapper(&object);
    }
    void InvokeStaticMethodWithObject(ScriptingMethodPtr method,
                                      ScriptingObjectPtr argument) override
    {
        if (method == nullptr)
            return;
        // The invocation gets a method and no instance, which fits a static method. The argument
        // is its single parameter and the result is dropped.
        ScriptingInvocation invocation(ScriptingMethodToHandle(method));
        invocation.Arguments().AddObject(argument);
        invocation.Invoke();
    }
};

class RuntimeScriptComponentBridge final : public IScriptComponentBridge
{
public:
    Object* FindScriptObjectByClass(ScriptingClassPtr klass) override
    {
        return FindMonoScriptByClass(klass);
    }
    Object* FindScriptObjectByClassName(const char* className) override
    {
        return FindMonoScriptByClassName(className);
    }
    Object* CreateScriptObject(ScriptingClassPtr klass) override { return CreateMonoScript(klass); }
    int GetScriptStateCode(Object& scriptObject) override
    {
        auto* script = dynamic_cast<MonoScript*>(&scriptObject);
        // Tested before the kind, so a script asset whose class did not resolve reports "not
        // compiled" whatever kind it carries.
        if (script == nullptr || script->GetClass() == nullptr)
            return kScriptStateNotCompiled;
        switch (script->GetScriptKind())
        {
        case kScriptKindAbstract:
            return kScriptStateAbstractClass;
        case kScriptKindInterface:
            return kScriptStateInterface;
        case kScriptKindGeneric:
            return kScriptStateGenericClass;
        // The three kinds above have a state of their own. Of the rest, IsUsableScriptKind decides
        // between usable and not compiled, so a new kind that can be attached must be accepted
        // there.
        default:
            return IsUsableScriptKind(script->GetScriptKind()) ? kScriptStateUsable
                                                               : kScriptStateNotCompiled;
        }
    }
    bool IsEditorScript(Object& scriptObject) override
    {
        auto* script = dynamic_cast<MonoScript*>(&scriptObject);
        return script != nullptr && script->IsEditorScript();
    }
    ScriptingClassPtr GetSingleInstanceClass(ScriptingClassPtr klass) override
    {
        const CommonClassTable* table = BridgeCommonClasses();
        // Null here means that no answer is available: no class was passed, there is no scripting
        // manager, or the managed helper was not found.
        if (klass == nullptr || table == nullptr ||
            table->m_GetParentTypeDisallowingMultipleInclusion.IsNull())
            return nullptr;
        ScriptingInvocation invocation(table->m_GetParentTypeDisallowingMultipleInclusion);
        // The managed helper works on System.Type objects, so the class is converted on the way in
        // and the returned type is converted back to a class.
        invocation.Arguments().AddObject(ScriptingClassToSystemType(klass));
        return ScriptingClassFromSystemType(invocation.Invoke());
    }
    void GetRequiredComponentTypes(ScriptingClassPtr klass,
                                   dynamic_array<ScriptingClassPtr>& types) override
    {
        ScriptingArrayPtr array = GetRequiredComponentsForClass(klass);
        // A null array counts as no requirements, so the loop is skipped and the caller's list
        // stays as it was.
        const std::int32_t count = array != nullptr ? ScriptingArrayGetLength(array) : 0;
        for (std::int32_t i = 0; i < count; ++i)
        {
            auto type = static_cast<ScriptingObjectPtr>(ScriptingArrayGetElementPtr(array, i));
            // Types that do not resolve to a class are left out, so an array of three may add only
            // two entries. Results are appended; the list is not cleared first.
            if (ScriptingClassPtr required = ScriptingClassFromSystemType(type))
                types.push_back(required);
        }
    }
    const char* GetClassName(ScriptingClassPtr klass) override
    {
        // Answers an empty string for a null class, so the caller can use the result as text
        // without a null check.
        return klass != nullptr ? ScriptingClassGetName(klass) : "";
    }
    const char* GetClassNamespace(ScriptingClassPtr klass) override
    {
        return klass != nullptr ? ScriptingClassGetNamespace(klass) : "";
    }
    ScriptingClassPtr GetScriptingClassForClassID(int classID) override
    {
        const ScriptingManager* manager = GetScriptingManagerPtr();
        return manager != nullptr ? manager->GetScriptingClassForClassID(classID) : nullptr;
    }
    ScriptingClassPtr GetClassFromTypeObject(ScriptingObjectPtr type) override
    {
        return ScriptingClassFromSystemType(type);
    }
    bool IsScriptBehaviourClass(ScriptingClassPtr klass) override
    {
        const CommonClassTable* table = BridgeCommonClasses();
        return klass != nullptr && table != nullptr && table->m_MonoBehaviour != nullptr &&
               ScriptingClassIsSubclassOf(klass, table->m_MonoBehaviour);
    }
    void SetScript(Orvix::Component& component, Object* scriptObject,
                   ScriptingClassPtr klass) override
    {
        MonoBehaviour* behaviour = AsScriptComponent(component);
        if (behaviour == nullptr)
            return;
        // A script asset takes precedence and klass is then ignored. The class is used only for a
        // component without an asset, such as one whose class is known only from code.
        if (scriptObject != nullptr)
            behaviour->SetScript(scriptObject->GetInstanceID());
        else
            behaviour->SetScriptClass(klass);
    }
    bool IsBeingDestroyed(Orvix::Component& component) override
    {
        MonoBehaviour* behaviour = AsScriptComponent(component);
        return behaviour != nullptr && behaviour->IsDestroying();
    }
    void PrepareClone(Orvix::Component& source, Orvix::Component& clone) override
    {
        MonoBehaviour* from = AsScriptComponent(source);
        MonoBehaviour* to = AsScriptComponent(clone);
        // The script goes from the source to the clone, and only when both are script components;
        // a mixed pair is left alone.
        if (from != nullptr && to != nullptr)
            to->CopyScriptFrom(*from);
    }
};

// Both bridges are stateless objects with static storage. The layers below receive plain pointers
// to them, so clean-up only has to clear those pointers and frees nothing.
RuntimeSceneScriptingBridge s_SceneScriptingBridge;
RuntimeScriptComponentBridge s_ScriptComponentBridge;

// [SECTION] The loader's hooks

int LoadedScriptExecutionOrder(Object& component)
{
    MonoBehaviour* behaviour = AsScriptComponent(component);
    return behaviour != nullptr ? behaviour->GetExecutionOrder() : 0;
}

bool LoadedScriptClassName(Object& component, char* buffer, std::size_t size)
{
    MonoBehaviour* behaviour = AsScriptComponent(component);
    // The zero size must be refused here, because size - 1 below is unsigned and would wrap to a
    // huge length. When the result is false the buffer has not been written.
    if (behaviour == nullptr || size == 0)
        return false;
    const std::string name = behaviour->GetScriptFullClassName();
    if (name.empty())
        return false;
    // Keeps one byte for the terminator and cuts longer names. With size 8, "Game.Player" (11
    // characters) copies 7 bytes, "Game.Pl", and puts the terminator at index 7; "Foo" copies 3
    // and ends at index 3.
    const std::size_t length = name.size() < size - 1 ? name.size() : size - 1;
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return true;
}

void AssignLoadedScript(Object& component, InstanceID scriptInstanceID, Object* scriptObject)
{
    MonoBehaviour* behaviour = AsScriptComponent(component);
    auto* script = dynamic_cast<MonoScript*>(scriptObject);
    // Without the script object the read resolves "m_Script" itself.
    if (behaviour != nullptr && script != nullptr)
        behaviour->SetScriptForLoading(scriptInstanceID, *script);
}

void SetLoaderScriptHooks(bool installed)
{
    // Reads the current set, changes three entries and writes the whole set back, so hooks
    // installed by others survive both installing and clearing.
    LoadedObjectHooks hooks = GetLoadedObjectHooks();
    hooks.scriptExecutionOrder = installed ? &LoadedScriptExecutionOrder : nullptr;
    hooks.scriptClassName = installed ? &LoadedScriptClassName : nullptr;
    hooks.assignLoadedScript = installed ? &AssignLoadedScript : nullptr;
    SetLoadedObjectHooks(hooks);
}

// [SECTION] The unused-asset collector's hooks

struct ScriptReachabilityWalk
{
    // Opened by BeginScriptWalk, passed to each liveness call and closed by FinishScriptWalk.
    ScriptingLivenessState* state = nullptr;
    UnloadScriptHooks::ReportReached report = nullptr;
    void* context = nullptr;
};

// The walk's found callback has no user data of the caller's own during
// begin: one walk runs at a time on the main thread.
ScriptReachabilityWalk* s_ActiveWalk = nullptr;

// Receives reached managed objects in batches and turns them into instance IDs. userData is the
// walk whose address was given to ScriptingLivenessBegin.
void ReportReachedWrappers(ScriptingObjectPtr* objects, int count, void* userData)
{
    auto* walk = static_cast<ScriptReachabilityWalk*>(userData);
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        const InstanceID instanceID = GetInstanceIDFromScriptingWrapper(objects[i]);
        // Wrappers without a native identity have nothing to report and are dropped.
        if (instanceID != kInstanceIDNone)
            instanceIDs.push_back(instanceID);
    }
    // An empty batch is not reported. The IDs live in a local temporary array that is freed on
    // return, so the receiver must copy whatever it wants to keep.
    if (!instanceIDs.empty() && walk->report != nullptr)
        walk->report(instanceIDs.begin(), instanceIDs.size(), walk->context);
}

void* BeginScriptWalk(std::size_t capacity, UnloadScriptHooks::ReportReached report,
                      void* context)
{
    const CommonClassTable* table = BridgeCommonClasses();
    // Refuses to start without the engine object class, which the walk uses as its filter, or
    // while another walk is active. The other walk functions dereference their handle, so they
    // must not be called after a null result.
    if (table == nullptr || table->m_EngineObject == nullptr || s_ActiveWalk != nullptr)
        return nullptr;
    auto walk = std::make_unique<ScriptReachabilityWalk>();
    // Filled in before the begin call, because the callback gets this object's address and reads
    // both fields.
    walk->report = report;
    walk->context = context;
    walk->state = ScriptingLivenessBegin(table->m_EngineObject, static_cast<int>(capacity),
                                         &ReportReachedWrappers, walk.get(), nullptr, nullptr);
    // On failure the unique_ptr frees the walk and s_ActiveWalk is still null, so a later attempt
    // can start normally.
    if (walk->state == nullptr)
        return nullptr;
    s_ActiveWalk = walk.get();
    // Ownership leaves as an opaque pointer; FinishScriptWalk must be called exactly once to take
    // it back.
    return walk.release();
}

void WalkScriptStatics(void* walk)
{
    ScriptingLivenessFromStatics(static_cast<ScriptReachabilityWalk*>(walk)->state);
}

InstanceID ScriptOfBehaviour(Object& behaviour)
{
    MonoBehaviour* script = AsScriptComponent(behaviour);
    return script != nullptr ? script->GetScriptInstanceID() : kInstanceIDNone;
}

void WalkFromBehaviour(void* walk, Object& object)
{
    ScriptingLivenessState* state = static_cast<ScriptReachabilityWalk*>(walk)->state;
    MonoBehaviour* behaviour = AsScriptComponent(object);
    if (behaviour == nullptr)
        return;
    if (ScriptingObjectPtr instance = behaviour->GetInstance())
        ScriptingLivenessFromRoot(instance, state);
    // The instance need not refer to its running enumerators, so each one is walked as a root of
    // its own. Otherwise an asset held only by a local variable of a waiting coroutine would not
    // be reported.
    for (Coroutine* coroutine = behaviour->GetCoroutines().first; coroutine != nullptr;
         coroutine = coroutine->m_Next)
    {
        if (ScriptingObjectPtr enumerator = coroutine->GetEnumerator())
            ScriptingLivenessFromRoot(enumerator, state);
    }
}

void FinishScriptWalk(void* walk)
{
    // Takes ownership back from the caller. The liveness state is ended while the walk still
    // exists, since it was given the walk's address, and the memory goes when this function
    // returns.
    std::unique_ptr<ScriptReachabilityWalk> owned(static_cast<ScriptReachabilityWalk*>(walk));
    ScriptingLivenessEnd(owned->state);
    // Without this reset each later BeginScriptWalk would see a walk in progress and return null.
    s_ActiveWalk = nullptr;
}

void TeardownBehaviour(Object& object)
{
    if (MonoBehaviour* behaviour = AsScriptComponent(object))
        behaviour->PrepareUnload();
}

void SetUnloadScriptHooks(bool installed)
{
    // This is a reference to the collector's own set, so the assignments take effect at once,
    // unlike the loader's hooks, which are copied and set again.
    UnloadScriptHooks& hooks = GetUnloadScriptHooks();
    hooks.beginWalk = installed ? &BeginScriptWalk : nullptr;
    hooks.walkStatics = installed ? &WalkScriptStatics : nullptr;
    hooks.scriptOf = installed ? &ScriptOfBehaviour : nullptr;
    hooks.walkBehaviour = installed ? &WalkFromBehaviour : nullptr;
    hooks.finishWalk = installed ? &FinishScriptWalk : nullptr;
    hooks.teardownBehaviour = installed ? &TeardownBehaviour : nullptr;
}

// [SECTION] The class

Object* CreateMonoBehaviourObject(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<MonoBehaviour>(label, mode);
}

void RegisterMonoBehaviourClass()
{
    // The entry below names Behaviour as its base, so that class is registered first; this frees
    // the code from relying on the order in which classes register.
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(MonoBehaviour::kClassID, Behaviour::kClassID, "MonoBehaviour",
                      sizeof(MonoBehaviour), &CreateMonoBehaviourObject, false);
}

void RegisterRenamedField(const char* className, const char* oldName, const char* newName)
{
    const NameConversionTable* conversions = GetAllowedNameConversions();
    // Adds the renaming only when it is not there yet, so running the initialisation again makes
    // no duplicate; a missing table counts as having none. Mind the argument order: the query
    // takes the new name before the old one, the registration the old before the new.
    if (conversions == nullptr || !conversions->IsAllowedOldName(className, newName, oldName))
        RegisterAllowNameConversion(className, oldName, newName);
}

void PostInitMonoBehaviourClass()
{
    MessageDispatchTable::RegisterFallbackHandler(
        MonoBehaviour::kClassID, &MonoBehaviour::DispatchMessage, &MonoBehaviour::WillHandleMessage);
    // Data saved under the old field name is still read into the field's current name.
    RegisterRenamedField("GUISkin", "customStyles", "m_CustomStyles");
    RegisterRenamedField("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    SetSceneScriptingBridge(&s_SceneScriptingBridge);
    SetScriptComponentBridge(&s_ScriptComponentBridge);
    SetLoaderScriptHooks(true);
    SetUnloadScriptHooks(true);
    SetDelayedCallPassHook(&ApplyQueuedCoroutineReleases);
    RegisterMonoBehaviourPropertyBinding();
}

void CleanupMonoBehaviourClass()
{
    UnregisterMonoBehaviourPropertyBinding();
    // The hook is removed first and the queue is then emptied by hand, so releases queued since
    // the last delayed-call pass are still applied although no further pass will do it.
    SetDelayedCallPassHook(nullptr);
    ApplyQueuedCoroutineReleases();
    SetUnloadScriptHooks(false);
    SetLoaderScriptHooks(false);
    SetScriptComponentBridge(nullptr);
    SetSceneScriptingBridge(nullptr);
}

// The functions above have internal linkage, so the class table reaches them only through the
// pointers given here. A new set-up step belongs in the post-init function, with its counterpart
// in the clean-up.
const EngineClassRegistration s_MonoBehaviour(MonoBehaviour::kClassID, &RegisterMonoBehaviourClass,
                                              &PostInitMonoBehaviourClass, nullptr,
                                              &CleanupMonoBehaviourClass);
} // namespace
