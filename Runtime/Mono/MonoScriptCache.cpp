/*
 * Builds, shares and frees one record per script class, holding its callback and engine-message
 * methods. An acquire turns the class into a text key, hashes it, and either takes the record
 * found in the scripting manager's map or builds a new one outside the lock and then enters it. A
 * build first decides the script kind; a usable kind gets its entries from name lookups along the
 * class chain, and a method that fails its signature check leaves its entry null. While
 * m_HeldByMap is set, one count of m_RefCount belongs to the map, and Release takes the record out
 * once that is the last one. One mutex guards the map and that flag, while method entries are read
 * without it because they stay fixed after the build.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/MurmurHash.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <cstring>
#include <map>
#include <new>
#include <string_view>

namespace
{
// Script errors of the builder: errors of script code, named by this source.
constexpr int kLogModeScriptError = 2052;
constexpr const char kScriptCacheSource[] = "Runtime/Mono/MonoScriptCache";

// Indexed by ScriptCacheSlot, so the order here must match the enum exactly. "Start" and "Main"
// appear twice on purpose: slots 4 and 5 take the plain form, slots 10 and 11 also take the
// coroutine form. A name left out at the end would compile and leave a null pointer that the name
// lookup can't take.
constexpr const char* kScriptCacheSlotNames[kScriptCacheSlotCount] = {
    "Update",
    "LateUpdate",
    "FixedUpdate",
    "Awake",
    "Start",
    "Main",
    "OnRenderObject",
    "OnEnable",
    "OnDisable",
    "OnDisableINTERNAL",
    "Start",
    "Main",
    "OnRenderImage",
    "OnDrawGizmos",
    "OnGUI",
    "OnValidate",
    "OnSerializeNetworkView",
    "OnNetworkInstantiate",
    "OnDestroy",
    "OnAudioFilterRead",
    "OnDidApplyAnimationProperties",
    "OnStateEnter",
    "OnStateExit",
    "OnStateUpdate",
    "OnStateMove",
    "OnStateIK",
    "OnStateMachineEnter",
    "OnStateMachineExit",
};

// Instance methods by name; the names are the runtime's static metadata.
typedef std::map<std::string_view, ScriptingMethodPtr> ScriptMethodsByName;

// The object and the manager are passed to the log by instance ID, with 0 standing in when either
// is absent, so a build without an object for messages can still report.
void ReportScriptError(const std::string& text, Object* objectForMessages)
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    ReportLogMessage(text.c_str(), 0, kScriptCacheSource, __LINE__, kLogModeScriptError,
                     objectForMessages != nullptr ? objectForMessages->GetInstanceID() : 0,
                     manager != nullptr ? manager->GetInstanceID() : 0);
}

// Gives an empty string for null because the callers append the result to a std::string, which
// must not be given a null pointer.
const char* ClassNameOrEmpty(ScriptingClassPtr klass)
{
    return klass != nullptr ? ScriptingClassGetName(klass) : "";
}

// The index must be below the method's parameter count; callers check the count first. Null means
// the runtime gave no type for the parameter.
ScriptingClassPtr ParameterClass(ScriptingMethodPtr method, int index)
{
    ScriptingTypePtr type = ScriptingMethodGetParamType(method, index);
    return type != nullptr ? ScriptingClassFromType(type) : nullptr;
}

// The order of the tests decides which reason is given: an abstract class derived from
// MonoBehaviour yields kScriptKindAbstract (-4), not 0. Null is handled first so that the later
// calls get a real class. Without a class table nothing can be shown to derive from a script base,
// so the result is kScriptKindNotDerived, and a usable kind therefore proves that the table was
// there.
int ScriptKindOfClass(ScriptingClassPtr klass, const CommonClassTable* table)
{
    if (klass == nullptr)
        return kScriptKindNoClass;
    if (ScriptingClassIsAbstract(klass))
        return kScriptKindAbstract;
    if (ScriptingClassIsGeneric(klass))
        return kScriptKindGeneric;
    if (table == nullptr)
        return kScriptKindNotDerived;
    if (table->m_MonoBehaviour != nullptr &&
        ScriptingClassIsSubclassOf(klass, table->m_MonoBehaviour))
        return kScriptKindMonoBehaviour;
    if (table->m_ScriptableObject != nullptr &&
        ScriptingClassIsSubclassOf(klass, table->m_ScriptableObject))
        return kScriptKindScriptableObject;
    return kScriptKindNotDerived;
}

// The instance methods of the class and its bases up to OrvixEngine.Object,
// base-most first so that a derived class's method replaces its base's of the
// same name; within one class the first declared overload wins.
void CollectInstanceMethods(ScriptingClassPtr klass, ScriptingClassPtr engineObject,
                            ScriptMethodsByName& methods)
{
    dynamic_array<ScriptingClassPtr> chain(kMemTempAlloc);
    // The chain runs from the class towards its bases and includes engineObject itself, since the
    // push comes before the test. If engineObject is null or not among the bases, the walk ends at
    // the root class.
    for (ScriptingClassPtr c = klass; c != nullptr; c = ScriptingClassGetParent(c))
    {
        chain.push_back(c);
        if (c == engineObject)
            break;
    }
    dynamic_array<ScriptingMethodHandle> own(kMemTempAlloc);
    // Counts down without letting the unsigned index wrap: with three classes i takes 2, 1, 0, and
    // an empty chain skips the body.
    for (std::size_t i = chain.size(); i-- > 0;)
    {
        own.clear();
        ScriptingClassGetMethods(chain[i], own);
        // Two maps give two different rules. emplace keeps the first overload within one class,
        // while the assignment below overwrites what a base left. If Base and Derived both declare
        // Update, Base's is stored first and Derived's then replaces it.
        ScriptMethodsByName declared;
        for (const ScriptingMethodHandle& handle : own)
        {
            if (ScriptingMethodIsInstance(handle.method))
                declared.emplace(ScriptingMethodGetName(handle.method), handle.method);
        }
        for (const auto& [name, method] : declared)
            methods[name] = method;
    }
}

// The name must not be null, since it is turned into a string_view for the search; the message
// loop skips nameless messages for this reason.
ScriptingMethodPtr FindCollected(const ScriptMethodsByName& methods, const char* name)
{
    const auto found = methods.find(name);
    return found != methods.end() ? found->second : nullptr;
}

// The state-machine callbacks: a method of that name declared by the class or
// a base below StateMachineBehaviour, static or not.
ScriptingMethodPtr FindStateMachineMethod(ScriptingClassPtr klass,
                                          ScriptingClassPtr stateMachineBehaviour,
                                          const char* name)
{
    // The -1 is passed in place of a parameter count, and the count is looked at afterwards in
    // CheckSlotWithParameters.
    return FindScriptMethodByName(klass, name, -1, stateMachineBehaviour).method;
}

// The signature check of the slots with parameters; false empties the slot.
bool CheckSlotWithParameters(int slot, ScriptingMethodPtr method, ScriptingClassPtr klass,
                             const CommonClassTable& table, Object* objectForMessages)
{
    // Each case lists the expected classes in call order, and the count passed along decides how
    // many of them are compared. It must not exceed the length of that case's array.
    const int count = ScriptingMethodGetParamCount(method);
    switch (slot)
    {
    case kScriptCacheOnRenderImage:
    {
        const ScriptingClassPtr expected[] = {table.m_RenderTexture, table.m_RenderTexture};
        return CheckScriptMethodParameters(method, klass, expected, 2, objectForMessages);
    }
    case kScriptCacheOnSerializeNetworkView:
    {
        const ScriptingClassPtr expected[] = {table.m_BitStream, table.m_NetworkMessageInfo};
        // The second parameter is optional. A method with one parameter is checked against
        // BitStream alone; any count other than 1 is checked as 2, so a method with none or three
        // is refused with an error asking for exactly 2.
        return CheckScriptMethodParameters(method, klass, expected, count == 1 ? 1 : 2,
                                           objectForMessages);
    }
    case kScriptCacheOnNetworkInstantiate:
    {
        const ScriptingClassPtr expected[] = {table.m_NetworkMessageInfo};
        return CheckScriptMethodParameters(method, klass, expected, 1, objectForMessages);
    }
    case kScriptCacheOnAudioFilterRead:
    {
        const ScriptingClassPtr expected[] = {table.m_FloatArray, table.m_SystemInt32};
        return CheckScriptMethodParameters(method, klass, expected, 2, objectForMessages);
    }
    case kScriptCacheOnStateMachineEnter:
    case kScriptCacheOnStateMachineExit:
    {
        const ScriptingClassPtr expected[] = {table.m_Animator, table.m_SystemInt32,
                                              table.m_AnimatorControllerPlayable};
        // Other counts are kept without checks.
        if (count != 2 && count != 3)
            return true;
        // With two parameters just Animator and the integer are compared; the third adds
        // AnimatorControllerPlayable. Leaving off the tail works because the optional class comes
        // last in the array.
        return CheckScriptMethodParameters(method, klass, expected, count, objectForMessages);
    }
    default: // the state callbacks
    {
        const ScriptingClassPtr expected[] = {table.m_Animator, table.m_AnimatorStateInfo,
                                              table.m_SystemInt32,
                                              table.m_AnimatorControllerPlayable};
        // As above, just the two known forms are checked. An OnStateEnter without parameters, for
        // example, is accepted here and fills its slot.
        if (count != 3 && count != 4)
            return true;
        return CheckScriptMethodParameters(method, klass, expected, count, objectForMessages);
    }
    }
}

// Picks the checker for a slot: 12, 16, 17, 19 and everything from 21 up take parameters. The
// open-ended last test relies on the state-machine callbacks staying at the end of the enum; a
// parameterless callback added after them would go to the wrong checker.
bool SlotTakesParameters(int slot)
{
    return slot == kScriptCacheOnRenderImage || slot == kScriptCacheOnSerializeNetworkView ||
           slot == kScriptCacheOnNetworkInstantiate || slot == kScriptCacheOnAudioFilterRead ||
           slot >= kScriptCacheOnStateEnter;
}

// Every other slot: no parameters, and no enumerator result except in the
// Start and Main slots (silently refused in 4 and 5, taken in 10 and 11).
bool CheckSlotWithoutParameters(int slot, ScriptingMethodPtr method, ScriptingClassPtr klass,
                                const CommonClassTable& table, Object* objectForMessages)
{
    const char* className = ScriptingClassGetName(klass);
    const char* methodName = ScriptingMethodGetName(method);
    if (ScriptingMethodGetParamCount(method) != 0)
    {
        ReportScriptError(std::string("Script error (") + className + "): " + methodName +
                              "() can not take parameters.",
                          objectForMessages);
        return false;
    }
    ScriptingTypePtr returnType = ScriptingMethodGetReturnType(method);
    // The return class is compared by identity with the table's IEnumerator, so a method declared
    // to return some other class that implements it doesn't count as a coroutine. Without that
    // table entry no method does.
    const bool returnsEnumerator = table.m_IEnumerator != nullptr && returnType != nullptr &&
                                   ScriptingClassFromType(returnType) == table.m_IEnumerator;
    if (!returnsEnumerator)
        return true;
    if (slot == kScriptCacheCoroutineStart || slot == kScriptCacheCoroutineMain)
        return true;
    // No error is reported because the same method is taken by its coroutine slot. A Start
    // returning IEnumerator leaves slot 4 null and fills slot 10; a Start returning void passes
    // for both, so code that picks between them has to look at slot 4 as well.
    if (slot == kScriptCacheStart || slot == kScriptCacheMain)
        return false;
    ReportScriptError(std::string("Script error (") + className + "): " + methodName +
                          "() can not be a coroutine.",
                      objectForMessages);
    return false;
}

// Whether the one parameter of a message method fits the message.
bool MessageParameterFits(ScriptingClassPtr parameter, const EngineMessageInfo& message,
                          const ScriptingManager& manager)
{
    const CommonClassTable& table = manager.GetCommonClasses();
    // A parameter of type System.Object can receive whatever the message carries, so it fits
    // before the kind is looked at.
    if (parameter == table.m_SystemObject)
        return true;
    // The message may name its script-side type directly; that name is looked up in the engine
    // image under the OrvixEngine namespace and must give exactly the parameter's class.
    if (message.scriptParameterTypeName != nullptr && table.m_EngineImage != nullptr &&
        parameter == ScriptingClassFromName(table.m_EngineImage, "OrvixEngine",
                                            message.scriptParameterTypeName))
        return true;
    // These kinds have no engine class to compare through, so they are settled before the range
    // test below, which treats kinds above 0 and below kMessageParameterInt as engine class IDs.
    switch (message.parameterKind)
    {
    case kMessageParameterCollision2D:
        return parameter == table.m_Collision2D;
    case kMessageParameterCollision:
        return parameter == table.m_Collision;
    case kMessageParameterControllerColliderHit: // any object
        return true;
    case kMessageParameterBool:
        return parameter == table.m_SystemBoolean;
    case kMessageParameterInt:
        return parameter == table.m_SystemInt32;
    case kMessageParameterFloat:
        return parameter == table.m_SystemSingle;
    default:
        break;
    }
    if (message.parameterKind <= 0 || message.parameterKind >= kMessageParameterInt)
        return false;
    // An engine class: the parameter's engine class must be the message's
    // parameter class or one of its bases.
    const int classID = manager.ClassIDForScriptingClassByName(parameter);
    // The ID is -1 when the parameter's class has no engine class. The derivation test runs from
    // the message's class to the parameter's, so a method may ask for a more general class than
    // the one sent, but not for a more specific one.
    return classID != -1 && IsDerivedFromClassID(message.parameterKind, classID);
}

// Supplies the type name for the error text, testing the collision kinds before the class ID range
// as the fit check does. Kinds outside both, such as bool or int, use the message's own type name,
// or nothing if it has none.
std::string ExpectedMessageParameterName(const EngineMessageInfo& message)
{
    if (message.parameterKind == kMessageParameterCollision2D)
        return "Collision2D";
    if (message.parameterKind == kMessageParameterCollision)
        return "Collision";
    if (message.parameterKind > 0 && message.parameterKind < kMessageParameterInt)
        return ClassIDToString(message.parameterKind);
    return message.scriptParameterTypeName != nullptr ? message.scriptParameterTypeName : "";
}

// A method may always leave the parameter out, so a count of 0 passes even for a message that
// carries a value. Past the next two tests the method has exactly one parameter and the message
// has something to send, which is what reading parameter 0 requires.
bool CheckMessageMethod(ScriptingMethodPtr method, const EngineMessageInfo& message,
                        const ScriptingManager& manager, Object* objectForMessages)
{
    const int count = ScriptingMethodGetParamCount(method);
    if (count == 0)
        return true;
    const std::string head = std::string("Script error: ") + message.name + "\n";
    if (count >= 2)
    {
        ReportScriptError(head + "The message must have 0 or 1 parameters.\n" +
                              "The message will be ignored.",
                          objectForMessages);
        return false;
    }
    if (message.parameterKind == kMessageParameterNone)
    {
        ReportScriptError(head + "The message may not have any parameters.\n" +
                              "The message will be ignored.",
                          objectForMessages);
        return false;
    }
    if (MessageParameterFits(ParameterClass(method, 0), message, manager))
        return true;
    ReportScriptError(head + "This message parameter has to be of type: " +
                          ExpectedMessageParameterName(message) + "\n" +
                          "The message will be ignored.",
                      objectForMessages);
    return false;
}

// Needs a cache of a usable kind whose m_Methods already has room for the callback slots and for
// each message; entries are written by index and the array isn't grown here. Refused and absent
// methods look the same afterwards: a null handle.
void FillMethodEntries(ScriptCache& cache, const ScriptingManager& manager,
                       Object* objectForMessages)
{
    const CommonClassTable& table = manager.GetCommonClasses();
    ScriptingClassPtr klass = cache.m_Class;
    ScriptMethodsByName methods;
    CollectInstanceMethods(klass, table.m_EngineObject, methods);

    for (int slot = 0; slot < kScriptCacheSlotCount; ++slot)
    {
        const char* name = kScriptCacheSlotNames[slot];
        // State-machine callbacks go through their own lookup because they may be static, while
        // the collected map holds instance methods alone.
        ScriptingMethodPtr method =
            slot >= kScriptCacheOnStateEnter
                ? FindStateMachineMethod(klass, table.m_StateMachineBehaviour, name)
                : FindCollected(methods, name);
        if (method == nullptr)
            continue;
        const bool accepted =
            SlotTakesParameters(slot)
                ? CheckSlotWithParameters(slot, method, klass, table, objectForMessages)
                : CheckSlotWithoutParameters(slot, method, klass, table, objectForMessages);
        if (accepted)
            cache.m_Methods[static_cast<std::size_t>(slot)] = ScriptingMethodToHandle(method);
    }

    // The message count is read again here and must equal the one BuildScriptCache used for
    // sizing, or the writes below would run past the array.
    const MessageDispatchTable* messages = GetMessageDispatchTable();
    const int messageCount = messages != nullptr ? messages->GetMessageCount() : 0;
    for (int index = 0; index < messageCount; ++index)
    {
        const EngineMessageInfo message = messages->GetMessage(index);
        // A message without the send-to-scripts option keeps a null entry rather than being left
        // out, so a message's index still gives its position directly.
        if ((message.options & kMessageSendToScripts) == 0 || message.name == nullptr)
            continue;
        ScriptingMethodPtr method = FindCollected(methods, message.name);
        if (method != nullptr && CheckMessageMethod(method, message, manager, objectForMessages))
            cache.m_Methods[static_cast<std::size_t>(kScriptCacheSlotCount + index)] =
                ScriptingMethodToHandle(method);
    }
}

// Stored with release and loaded with acquire, so a thread that sees the function pointer also
// sees what was set up before it was installed.
std::atomic<ScriptSerializationCacheDestroyer> s_SerializationCacheDestroyer{nullptr};

// Guards the scripting manager's cache map and the records' m_HeldByMap:
// loading threads build and reference records too.
Mutex& ScriptCacheMapMutex()
{
    // A function-local static is constructed on first use, and the language makes that
    // construction thread-safe, so the lock can be used by any thread at any time after startup.
    static Mutex s_Mutex;
    return s_Mutex;
}

// Declared ahead because AcquireScriptMethodCache calls both before their definitions further
// down.
ScriptCache* ReferenceMappedScriptCache(std::uint32_t hash);
ScriptCache* BuildScriptCache(ScriptingClassPtr klass, std::uint32_t hash,
                              Object* objectForMessages);

// The caller must hold the last claim on the record. The command lists go first, while the pointer
// to them can still be read; then the destructor runs by hand and the memory returns under the
// label it was allocated with, matching the placement new in BuildScriptCache.
void FreeScriptCache(ScriptCache* cache)
{
    if (ScriptSerializationCache* lists =
            cache->m_SerializationCache.load(std::memory_order_acquire))
    {
        // Set before any cache was installed.
        if (ScriptSerializationCacheDestroyer destroy =
                s_SerializationCacheDestroyer.load(std::memory_order_acquire))
            destroy(lists);
    }
    cache->~ScriptCache();
    MemoryFree(cache, kMemScriptManager);
}
} // namespace

// Record ------------------------------------------------------------------------------

ScriptCache::ScriptCache() : m_Methods(kMemScriptManager) {}

void ScriptCache::AddRef()
{
    // Relaxed order is enough: the caller already holds a reference or the map's lock, so the
    // count can't reach zero meanwhile.
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

// With one user and the map the count is 2. The user's release brings it to 1, the record leaves
// the map, and the second subtraction gives 0. A record that was never entered goes straight from
// 1 to 0. A remaining count of 1 without m_HeldByMap belongs to another user and is left alone.
void ScriptCache::Release()
{
    std::int32_t remaining = 0;
    {
        // A record whose count reaches the map's one reference leaves the
        // map in the same step, so no thread can find it there and take a
        // reference while it is on its way out.
        AutoLock lock(ScriptCacheMapMutex());
        remaining = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 1 && m_HeldByMap)
        {
            if (ScriptingManager* manager = GetScriptingManagerPtr())
            {
                ScriptCacheMap& map = manager->GetScriptCacheMap();
                const auto found = map.find(m_NameHash);
                // Erases the entry only if it is this very record, so a different record stored
                // under the same hash stays.
                if (found != map.end() && found->second == this)
                    map.erase(found);
            }
            m_HeldByMap = false;
            remaining = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        }
    }
    // Freed after the lock is gone, so the destroyer doesn't run while other threads wait for the
    // map. The local count is used because the record may already belong to another thread's
    // release.
    if (remaining == 0)
        FreeScriptCache(this);
}

void SetScriptSerializationCacheDestroyer(ScriptSerializationCacheDestroyer destroyer)
{
    s_SerializationCacheDestroyer.store(destroyer, std::memory_order_release);
}

// Clearing m_HeldByMap under the lock hands the map's reference over to this function: a Release
// running at the same time no longer drops it too. Each record is then freed by whichever side
// brings its count to zero, and records still in use outlive the map.
void ReleaseScriptCacheMapReferences(ScriptCacheMap& map)
{
    ScriptCacheMap caches;
    {
        AutoLock lock(ScriptCacheMapMutex());
        caches.swap(map);
        for (const auto& [hash, cache] : caches)
            cache->m_HeldByMap = false;
    }
    for (const auto& [hash, cache] : caches)
    {
        if (cache->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            FreeScriptCache(cache);
    }
}

ScriptingMethodHandle ScriptCache::GetMethod(int slot) const
{
    // The size test also covers records of unusable kinds, whose array is empty, so callers may
    // ask for any slot without looking at the kind.
    if (slot < 0 || static_cast<std::size_t>(slot) >= m_Methods.size())
        return ScriptingMethodHandle();
    return m_Methods[static_cast<std::size_t>(slot)];
}

ScriptingMethodHandle ScriptCache::GetMessageMethod(int messageIndex) const
{
    // The sign has to be tested before the offset is added: -1 would become 27 and return the
    // OnStateMachineExit entry.
    return messageIndex < 0 ? ScriptingMethodHandle()
                            : GetMethod(kScriptCacheSlotCount + messageIndex);
}

// Building -------------------------------------------------------------------------------

std::string BuildScriptCacheKey(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return "ClassNotFound";
    std::string classPart = ScriptingClassGetName(klass);
    // Works outwards from the class, putting each enclosing name in front: C inside B inside A
    // goes from "C" to "B+C" to "A+B+C".
    for (ScriptingClassPtr outer = ScriptingClassGetDeclaringClass(klass); outer != nullptr;
         outer = ScriptingClassGetDeclaringClass(outer))
        classPart = std::string(ScriptingClassGetName(outer)) + "+" + classPart;
    return FormatString("%s:%s:%s", ScriptingClassGetImageName(klass),
                        ScriptingClassGetNamespace(klass), classPart.c_str());
}

// Script errors are reported during a build, so a later call that finds the record reports
// nothing, whatever object it passes. A null class is cached like any other, under the
// "ClassNotFound" key with kind -7.
ScriptCache* AcquireScriptMethodCache(ScriptingClassPtr klass, Object* objectForMessages)
{
    const std::string key = BuildScriptCacheKey(klass);
    const std::uint32_t hash = MurmurHash2(key.data(), key.size(), kMurmurSeedScriptClassName);
    if (ScriptCache* existing = ReferenceMappedScriptCache(hash))
        return existing;
    // Built without the lock: the checks report script errors, and a log
    // hook may run script code that waits for locks a loading thread holds
    // while it waits for this one. Two threads may build the same class at
    // once; the second to enter its record takes the first one's instead.
    ScriptCache* built = BuildScriptCache(klass, hash, objectForMessages);
    AutoLock lock(ScriptCacheMapMutex());
    ScriptingManager* manager = GetScriptingManagerPtr();
    // With no manager there is no map to enter, so the record goes out with its initial count of 1
    // as the caller's, and m_HeldByMap stays false.
    if (manager == nullptr)
        return built;
    const auto [entry, inserted] = manager->GetScriptCacheMap().emplace(hash, built);
    if (!inserted)
    {
        entry->second->AddRef();
        // No other thread has seen this record, so it is freed directly. Release would lock the
        // mutex that is already held here.
        FreeScriptCache(built);
        return entry->second;
    }
    // The map's reference and the caller's.
    built->m_HeldByMap = true;
    built->AddRef();
    return built;
}

namespace
{
ScriptCache* ReferenceMappedScriptCache(std::uint32_t hash)
{
    // The lock covers both the search and the new reference. Between the two, another thread's
    // Release could otherwise take the record out and free it.
    AutoLock lock(ScriptCacheMapMutex());
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return nullptr;
    ScriptCacheMap& map = manager->GetScriptCacheMap();
    const auto found = map.find(hash);
    if (found == map.end())
        return nullptr;
    found->second->AddRef();
    return found->second;
}

ScriptCache* BuildScriptCache(ScriptingClassPtr klass, std::uint32_t hash,
                              Object* objectForMessages)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    void* memory =
        MemoryAllocate(sizeof(ScriptCache), kMemScriptManager, alignof(ScriptCache), "", __LINE__);
    auto* cache = new (memory) ScriptCache();
    cache->m_Class = klass;
    cache->m_NameHash = hash;
    cache->m_ScriptKind =
        ScriptKindOfClass(klass, manager != nullptr ? &manager->GetCommonClasses() : nullptr);
    // Negative kinds stop here with no entries, but the record is still returned and cached, so
    // the class isn't examined again while the record stays in the map.
    if (cache->m_ScriptKind < 0)
        return cache;

    const MessageDispatchTable* messages = GetMessageDispatchTable();
    const int messageCount = messages != nullptr ? messages->GetMessageCount() : 0;
    // The null handles written here are what unfilled entries keep. With the 28 callback slots in
    // front, the message at index 5 lands at entry 33.
    cache->m_Methods.resize(static_cast<std::size_t>(kScriptCacheSlotCount + messageCount),
                            ScriptingMethodHandle());
    // A usable kind implies the scripting manager's classes were there.
    FillMethodEntries(*cache, *manager, objectForMessages);

    const CommonClassTable& table = manager->GetCommonClasses();
    cache->m_IsStateMachineBehaviour =
        table.m_StateMachineBehaviour != nullptr &&
        ScriptingClassIsSubclassOf(klass, table.m_StateMachineBehaviour);
    cache->m_SharedBetweenAnimators =
        table.m_SharedBetweenAnimatorsAttribute != nullptr &&
        ScriptingClassHasAttribute(klass, table.m_SharedBetweenAnimatorsAttribute);
    return cache;
}
} // namespace

// The count is compared first, which also keeps the parameter reads below in range. The array must
// hold at least that many classes; an element may be null, and then just System.Object is accepted
// at that position.
bool CheckScriptMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr scriptClass,
                                 const ScriptingClassPtr* expectedClasses, int count,
                                 Object* objectForMessages)
{
    const char* className = ScriptingClassGetName(scriptClass);
    const char* methodName = ScriptingMethodGetName(method);
    if (ScriptingMethodGetParamCount(method) != count)
    {
        const std::string prefix = FormatString("Script error (%s): %s.\n", className, methodName);
        ReportScriptError(FormatString("%sThe function must have exactly %i parameters.\n%s",
                                       prefix.c_str(), count, "The function will be ignored."),
                          objectForMessages);
        return false;
    }
    const CommonClassTable* table = nullptr;
    if (const ScriptingManager* manager = GetScriptingManagerPtr())
        table = &manager->GetCommonClasses();
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter = ParameterClass(method, i);
        ScriptingClassPtr expected = expectedClasses[i];
        const bool isObject = table != nullptr && parameter == table->m_SystemObject;
        // The test asks whether the expected class derives from the parameter's, not the reverse:
        // the engine passes an object of the expected class, and a parameter typed as one of its
        // bases can receive it.
        if (isObject || (expected != nullptr && parameter != nullptr &&
                         ScriptingClassIsSubclassOf(expected, parameter)))
            continue;
        // The first misfit ends the check, but the message lists the whole expected signature, for
        // example "RenderTexture and RenderTexture", so a single error is enough to correct the
        // method.
        std::string names;
        for (int j = 0; j < count; ++j)
        {
            if (j > 0)
                names += " and ";
            names += ClassNameOrEmpty(expectedClasses[j]);
        }
        ReportScriptError(FormatString("Script error(%s): %s.\n", className, methodName) +
                              "The function parameters have to be of type: " + names + ".\n" +
                              "The function will be ignored.",
                          objectForMessages);
        return false;
    }
    return true;
}

// Names aren't unique: slots 4 and 10 both give "Start".
const char* GetScriptCacheSlotName(int slot)
{
    return slot >= 0 && slot < kScriptCacheSlotCount ? kScriptCacheSlotNames[slot] : nullptr;
}

// The kinds are listed one by one, so an unknown positive value isn't usable either.
bool IsUsableScriptKind(int kind)
{
    return kind == kScriptKindMonoBehaviour || kind == kScriptKindScriptableObject ||
           kind == kScriptKindUsable;
}

// Covers more kinds than a build produces: ScriptKindOfClass returns 0, 1, -2, -4, -6 or -7, and
// the rest can only come from elsewhere, such as the initial -1 of a new record.
std::string ScriptKindMessage(int kind, const char* className)
{
    const char* name = className != nullptr && className[0] != '\0' ? className : "Unknown";
    switch (kind)
    {
    case kScriptKindNotInitialized:
        return FormatString("The class named '%s' is not yet initialized!", name);
    case kScriptKindNotDerived:
        return FormatString(
            "The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
    case kScriptKindClassNotFound:
        return FormatString("The class named '%s' does not exist!", name);
    case kScriptKindAbstract:
        return FormatString("The class named '%s' is abstract. The script class can't be abstract!",
                            name);
    case kScriptKindInterface:
        return FormatString(
            "The class named '%s' is an interface. The script can't be an interface!", name);
    case kScriptKindGeneric:
        return FormatString(
            "The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
    case kScriptKindNoClass:
        return "The referenced script on this Behaviour is missing!";
    default:
        return std::string();
    }
}
