// The script method cache: what the engine knows about one script class
// before it runs it. AcquireScriptMethodCache finds the class's kind and its
// callback and engine-message methods once, checking each signature and
// reporting script errors; every behaviour and script asset of the class then
// shares the record through the scripting manager's cache map. Records are
// acquired and released on the main thread and on loading threads (scene
// loads create script instances there): the map and each record's place in
// it are guarded by one lock; the count and the serialization cache pointer
// are atomic. A record's entries never change after its build.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class Object;
struct ScriptSerializationCache;

// What kind of script a class is. 0 to 2 are usable; the others say why not.
enum ScriptKind : int
{
    kScriptKindMonoBehaviour = 0,
    kScriptKindScriptableObject = 1,
    // Usable; never produced by the builder.
    kScriptKindUsable = 2,
    kScriptKindNotInitialized = -1,
    kScriptKindNotDerived = -2,
    kScriptKindClassNotFound = -3,
    kScriptKindAbstract = -4,
    kScriptKindInterface = -5,
    kScriptKindGeneric = -6,
    kScriptKindNoClass = -7,
};

// The callback slots, each with the method name looked up for it.
enum ScriptCacheSlot : int
{
    kScriptCacheUpdate = 0,
    kScriptCacheLateUpdate = 1,
    kScriptCacheFixedUpdate = 2,
    kScriptCacheAwake = 3,
    // "Start" and "Main" when they return no enumerator.
    kScriptCacheStart = 4,
    kScriptCacheMain = 5,
    kScriptCacheOnRenderObject = 6,
    kScriptCacheOnEnable = 7,
    kScriptCacheOnDisable = 8,
    kScriptCacheOnDisableInternal = 9,
    // "Start" and "Main" whatever they return (started as coroutines).
    kScriptCacheCoroutineStart = 10,
    kScriptCacheCoroutineMain = 11,
    kScriptCacheOnRenderImage = 12,
    kScriptCacheOnDrawGizmos = 13,
    kScriptCacheOnGUI = 14,
    kScriptCacheOnValidate = 15,
    kScriptCacheOnSerializeNetworkView = 16,
    kScriptCacheOnNetworkInstantiate = 17,
    kScriptCacheOnDestroy = 18,
    kScriptCacheOnAudioFilterRead = 19,
    kScriptCacheOnDidApplyAnimationProperties = 20,
    kScriptCacheOnStateEnter = 21,
    kScriptCacheOnStateExit = 22,
    kScriptCacheOnStateUpdate = 23,
    kScriptCacheOnStateMove = 24,
    kScriptCacheOnStateIK = 25,
    kScriptCacheOnStateMachineEnter = 26,
    kScriptCacheOnStateMachineExit = 27,
    kScriptCacheSlotCount = 28,
};

// The record of one script class. Entries are method handles, null when
// empty: the 28 callback slots, then one per engine message (index 28 + the
// message's index). They never change after the build.
struct ScriptCache
{
    // One reference is the cache map's (while the record is in it), one per
    // user.
    std::atomic<std::int32_t> m_RefCount{1};
    ScriptingClassPtr m_Class = nullptr;
    dynamic_array<ScriptingMethodHandle> m_Methods;
    int m_ScriptKind = kScriptKindNotInitialized;
    // The record's key in the cache map.
    std::uint32_t m_NameHash = 0;
    bool m_IsStateMachineBehaviour = false;
    bool m_SharedBetweenAnimators = false;
    // Whether the cache map holds the record and its reference; under the
    // cache map's lock.
    bool m_HeldByMap = false;
    // The script-field command lists of the class: null until the first
    // transfer of one of its scripts installs them with one compare-and-swap
    // (any thread); the record owns them from then on and frees them with
    // itself.
    std::atomic<ScriptSerializationCache*> m_SerializationCache{nullptr};

    ScriptCache();

    // Takes one more reference of a record already held.
    void AddRef();
    // Drops a reference; when only the map's is left the record leaves the
    // map, and at zero it is freed. Any thread.
    void Release();

    // Null for an empty slot and for a record without entries.
    ScriptingMethodHandle GetMethod(int slot) const;
    ScriptingMethodHandle GetMessageMethod(int messageIndex) const;
};

// How a record frees the serialization cache it owns. Script-field
// serialization sits above this library: it installs its destroyer before it
// installs its first cache.
typedef void (*ScriptSerializationCacheDestroyer)(ScriptSerializationCache* cache);
void SetScriptSerializationCacheDestroyer(ScriptSerializationCacheDestroyer destroyer);

// Empties the map, dropping the reference it held of each record and freeing
// those it was the last user of (the scripting manager's destructor).
void ReleaseScriptCacheMapReferences(std::map<std::uint32_t, ScriptCache*>& map);

// The key text of a class ("image:namespace:Outer+Inner"), "ClassNotFound"
// for null.
std::string BuildScriptCacheKey(ScriptingClassPtr klass);

// The class's record (never null) with one reference taken for the caller,
// who drops it with Release: the one in the scripting manager's map when the
// key has one, else a new one entered into the map (the map holds a
// reference of its own; without a scripting manager the caller's is the
// only one). Finding or entering the record and taking the reference are
// one step under the cache map's lock, so the main thread and loading
// threads may call it at once. Script errors are reported against the
// object for messages (the behaviour or script asset the cache is built
// for; may be null).
ScriptCache* AcquireScriptMethodCache(ScriptingClassPtr klass, Object* objectForMessages);

// Parameter check of one callback: the method must take exactly `count`
// parameters, each of System.Object or a base of the expected class.
// Reports the script error and answers false otherwise.
bool CheckScriptMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr scriptClass,
                                 const ScriptingClassPtr* expectedClasses, int count,
                                 Object* objectForMessages);

// The method name looked up for a callback slot; null outside the slots.
const char* GetScriptCacheSlotName(int slot);

bool IsUsableScriptKind(int kind);
// Why a kind is not usable ("The class named 'X' is abstract. ..."); empty
// for usable and unknown kinds. An empty class name reads "Unknown".
std::string ScriptKindMessage(int kind, const char* className);
