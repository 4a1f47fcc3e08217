// Object: the root of the native object model. Every engine object carries an
// instance ID, its memory label, hide flags, the persistent bit, its cached
// class ID and the link to its managed wrapper, and may carry a list of event
// callbacks. Objects are registered in the process-wide instance-ID map
// (ObjectRegistry.h) and created by class ID through the class registry.
//
// Objects are made and destroyed on the main thread (or under the registry
// lock by the loader); see ObjectRegistry.h for the locking rules.
#pragma once

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Objects/EventEntryPool.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"

#include <cstddef>
#include <cstdint>
#include <new>

// The six transfer kinds (Runtime/Core/Transfer/TransferKinds.h).
class BinaryWriter;
class BinaryReader;
class PPtrRemapper;
class TypeTreeGenerator;
class SwappedBinaryReader;
class ConvertingReader;

// How a factory and Object::CreateByClassID treat the new object.
enum ObjectCreationMode
{
    // Registered in the instance-ID map under the registry lock.
    kCreateObjectDefault = 0,
    // From a loading thread: an object given an instance ID is returned
    // unregistered; the loader registers it later.
    kCreateObjectFromLoadingThread = 1,
    // The caller already holds the registry lock.
    kCreateObjectLockHeld = 2,
};

// Event types passed to object event callbacks.
enum ObjectEventType
{
    kObjectEventBecameVisible = 0,
    kObjectEventBecameInvisible = 1,
    kObjectEventDestroyed = 2,
    kObjectEventAnimator = 3,
};

// Object::OnAfterLoad modes with engine-wide meaning.
enum : int
{
    kAfterLoadDefault = 0,
    kAfterLoadCreatedAtRuntime = 4,
    kAfterLoadActivated = 8,
};

class Object
{
public:
    static constexpr int kClassID = 0;

    // Instance ID 0, no events, no wrapper; the label is kept in bits 0-11 of
    // the flag word (labels above 4,095 do not fit and are refused by
    // CreateByClassID); every other bit is clear until registration.
    explicit Object(MemoryLabel label);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // Virtual operations, in the engine's slot order.
    // Runs while the object is unregistered for destruction, after its
    // destroyed event and the removal of its ID from the map.
    virtual void PrepareForDelete() {}
    virtual void OnAfterLoad(int mode) {}
    // On the loading thread, right after the object's data was read.
    virtual void OnAfterLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetAndNotify() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    // True for classes whose references the unload collector never follows.
    virtual bool IsReachabilityLeaf() const { return false; }
    // Keeps the low 6 bits in bits 14-19 of the flag word.
    virtual void SetHideFlags(int flags);
    virtual std::size_t GetMemoryFootprint() const { return 0; }
    virtual int GetClassID() const { return kClassID; }
    // Non-null: takes a strong GC handle on the wrapper and keeps both. Null:
    // clears the stored wrapper's native pointer and releases the handle.
    virtual void SetManagedWrapper(ScriptingObjectPtr wrapper);
    virtual bool IsScriptObject() const { return false; }
    // The six transfer operations, one per transfer kind, in this order. Object
    // has no serialized fields. A class with fields overrides all six with
    // ORVIX_DECLARE_OBJECT_TRANSFER / ORVIX_IMPLEMENT_OBJECT_TRANSFER
    // (ObjectTransfer.h): each calls its base class's operation first.
    virtual void Transfer(BinaryWriter& transfer) {}
    virtual void Transfer(BinaryReader& transfer) {}
    virtual void Transfer(PPtrRemapper& transfer) {}
    virtual void Transfer(TypeTreeGenerator& transfer) {}
    virtual void Transfer(SwappedBinaryReader& transfer) {}
    virtual void Transfer(ConvertingReader& transfer) {}

    InstanceID GetInstanceID() const { return m_InstanceID; }
    MemoryLabel GetMemoryLabel() const { return static_cast<MemoryLabel>(m_Flags & kLabelMask); }
    int GetHideFlags() const { return static_cast<int>((m_Flags >> kHideFlagsShift) & 0x3F); }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetPersistent(bool persistent);
    // The class ID cached at registration (0 before).
    int GetCachedClassID() const { return static_cast<int>(m_Flags >> kClassIDShift); }
    // Whether the cached class is classID or derives from it.
    bool IsDerivedFrom(int classID) const;
    std::uint32_t GetFlagWord() const { return m_Flags; }
    // A temporary mark that only the legacy animation's curve binding sets
    // and clears while it finds the animated transforms.
    bool HasAnimatedMark() const { return (m_Flags & kAnimatedMarkBit) != 0; }
    void SetAnimatedMark(bool marked)
    {
        m_Flags = marked ? (m_Flags | kAnimatedMarkBit) : (m_Flags & ~kAnimatedMarkBit);
    }

    ScriptingObjectPtr GetManagedWrapper() const { return m_ManagedWrapper; }
    std::uint32_t GetGCHandle() const { return m_GCHandle; }

    // Instance IDs. AllocateInstanceID takes the registry lock, gives the next
    // run-time ID (-12, -14, ...), caches the class ID and enters the object
    // in the map; returns this. RegisterInstanceID enters (ID, this) and needs
    // the caller to hold the lock; RegisterInstanceIDLocked takes it;
    // RegisterInstanceIDCachingClassID caches the class ID first (the loader's
    // form; lock held). A registration of ID 0, -1 or -2 (the map's reserved
    // keys) is refused with a report.
    Object* AllocateInstanceID();
    bool RegisterInstanceID();
    bool RegisterInstanceIDLocked();
    bool RegisterInstanceIDCachingClassID();
    // Stores an ID given by the loader before registration; no map change.
    void SetInstanceIDForLoading(InstanceID instanceID) { m_InstanceID = instanceID; }
    void CacheClassID();

    // Creates an object through its class's factory (ClassRegistry.h). Null
    // for an unregistered or abstract class, or when the factory fails. A
    // non-zero instanceID is kept: mode 0 registers it under the lock, mode 2
    // without taking it, mode 1 not at all. Instance ID 0 gets a run-time ID.
    static Object* CreateByClassID(int classID, InstanceID instanceID, MemoryLabel label,
                                   ObjectCreationMode mode);

    // Destruction, in this order: destroyed event and event list freed, ID
    // erased from the map, PrepareForDelete, ID := 0, managed wrapper cut.
    // Only the map change takes the registry lock (see ObjectRegistry.h).
    void UnregisterForDestruction();
    // UnregisterForDestruction, destructor, then the memory is freed under the
    // object's own label.
    static void DeleteObject(Object* object);

    // Event callbacks, called as callback (userData, object, type). Main thread.
    // A new entry goes first; RemoveEvent drops the first entry equal in both.
    void AddEvent(ObjectEventCallback callback, void* userData);
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    // Calls every entry from the first; a callback may remove its own entry.
    void InvokeEvent(int eventType);

    // Flag word layout.
    static constexpr std::uint32_t kLabelMask = 0xFFF;
    static constexpr std::uint32_t kAnimatedMarkBit = 1u << 13;
    static constexpr int kHideFlagsShift = 14;
    static constexpr std::uint32_t kHideFlagsMask = 0x3Fu << kHideFlagsShift;
    static constexpr std::uint32_t kPersistentBit = 1u << 20;
    static constexpr int kClassIDShift = 21;
    static constexpr int kMaxCachedClassID = 2047;

private:
    InstanceID m_InstanceID = kInstanceIDNone;
    std::uint32_t m_Flags;
    EventEntry* m_EventIndex = nullptr;
    std::uint32_t m_GCHandle = 0;
    ScriptingObjectPtr m_ManagedWrapper = nullptr;
};

// Allocates a T under the label and constructs it as T (label, mode); the
// usual body of a class factory. Null when the memory layer refuses.
template <class T> T* NewObjectOfClass(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = MemoryAllocate(sizeof(T), label, alignof(T), "", __LINE__);
    if (memory == nullptr)
        return nullptr;
    return ::new (memory) T(label, mode);
}

// A persistent object about to be destroyed leaves its file for good (without
// a persistent manager only its persistent bit goes).
void DetachObjectFromFileForDestruction(Object& object);
// Destroys an object at once: a persistent object is first detached from its
// file, then Object::DeleteObject runs (the registry lock is taken for the
// map change only, so destroyed events may load). Null is ignored.
void DestroyObjectNow(Object* object);
// Object::DeleteObject, the map changed under the registry lock; null is
// ignored.
void DeleteObjectLocked(Object* object);
// Detaches the ID's object from its file (keeping its location), then deletes
// it when the ID is registered.
void UnloadObjectByInstanceID(InstanceID instanceID);
// Destructor and free without unregistering; for objects already
// unregistered (batch deletion frees them on its own thread).
void DeleteObjectMemory(Object* object);

// A process-wide word that physics callbacks, animation events and validation
// set around their work; immediate destruction of components checks it.
void SetDisallowImmediateDestruction(int value);
int IsImmediateDestructionDisallowed();
