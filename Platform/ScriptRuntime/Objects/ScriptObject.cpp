// Allocation, class initialisation, boxing, interface dispatch and
// System.Object's own members.
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include "Platform/ScriptRuntime/Internal/GCBackend.h"
#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Recursive: a static constructor may touch its own class again (it sees the
// class as initialised, as script code expects) or start other classes.
Mutex& ClassInitLock()
{
    // One lock serves all classes, so static constructors of different classes never run at the
    // same time on two threads.
    static Mutex s_Lock;
    return s_Lock;
}

} // namespace

// Collected-object checks ------------------------------------------------------------

#ifdef NDEBUG
std::atomic<bool> g_ScriptCollectedChecks{false};
#else
std::atomic<bool> g_ScriptCollectedChecks{true};
#endif

namespace
{
// Mark bits are read and set under the allocation lock, so never in the
// middle of a collection.
void* SetMarkLocked(void* memory)
{
    // Collections set mark bits on survivors; setting one by hand makes a new object look like a
    // survivor until the next collection decides.
    GC_set_mark_bit(memory);
    return nullptr;
}

struct CollectedProbe
{
    const void* object;
    bool collected;
};

// GC_base gives the start of the block that contains an address, or null when there is none. An
// object counts as live only if it still starts a block and that block is marked.
void* ProbeLocked(void* data)
{
    auto* probe = static_cast<CollectedProbe*>(data);
    void* base = GC_base(const_cast<void*>(probe->object));
    // A block freed whole, or reused for objects of another size, no longer
    // starts an object here.
    probe->collected = base != probe->object || !GC_is_marked(base);
    return nullptr;
}
} // namespace

// Without this mark an object made since the last collection would be reported by
// ScriptIsCollectedObject as collected.
void ScriptMarkAllocated(void* memory)
{
    GC_call_with_alloc_lock(&SetMarkLocked, memory);
}

void ScriptSetCollectedObjectChecks(bool enabled)
{
    // The exchange tells a real switch from off to on apart from a repeated call, so only the
    // former pays for a collection.
    const bool wasEnabled = g_ScriptCollectedChecks.exchange(enabled);
    // Objects made while the checks were off carry no mark until a
    // collection gives every survivor one.
    if (enabled && !wasEnabled)
        ScriptGCCollect();
}

bool ScriptGetCollectedObjectChecks()
{
    return g_ScriptCollectedChecks.load(std::memory_order_relaxed);
}

// Answers false whenever the checks are off, so false does not prove that the object is alive. The
// cheap tests come first, and the allocation lock is taken only for heap addresses.
bool ScriptIsCollectedObject(const System::Object* object)
{
    // Objects outside the collected heap (static storage) are never collected.
    if (object == nullptr || !g_ScriptCollectedChecks.load(std::memory_order_relaxed) ||
        !GC_is_heap_ptr(object))
        return false;
    CollectedProbe probe{object, false};
    GC_call_with_alloc_lock(&ProbeLocked, &probe);
    return probe.collected;
}

void ScriptCheckNotCollected(const System::Object* object)
{
    // Null passes here as not collected; callers that need an object follow with ScriptNullCheck.
    if (!ScriptIsCollectedObject(object)) [[likely]]
        return;
    char message[200];
    std::snprintf(message, sizeof(message),
                  "The managed object at %p was collected while native code still used it: "
                  "keep it in a ScriptHandle or a ScriptScannedVector.",
                  static_cast<const void*>(object));
    ScriptRaiseNew(ScriptClassOf<System::NullReferenceException>(), message);
}

// Allocation ----------------------------------------------------------------------------

System::Object* ScriptObjectNew(ScriptClass* klass)
{
    // The class's static constructor, then each base's, before any instance
    // constructor runs (a base's runs before its constructor is reached).
    for (ScriptClass* c = klass; c != nullptr; c = c->parent)
        ScriptRunClassConstructor(c);
    // Reached after the static constructors, so asking for an abstract class starts them before
    // this raises.
    if ((klass->flags & (kScriptTypeAttrInterface | kScriptTypeAttrAbstract)) != 0) [[unlikely]]
    {
        const std::string message =
            "Cannot create an instance of the abstract class or interface '" +
            ScriptClassFullName(klass) + "'.";
        ScriptRaise<System::InvalidOperationException>(message.c_str());
    }
    assert(klass->rank == 0 && "arrays are made by ScriptArrayNew");
    const std::size_t size = klass->instanceSize;
    ScriptRequireAttachedThread("allocated a managed object");
    // Memory for classes without references is never scanned, so hasReferences must be true for
    // any class with a reference field, or the objects it points to could be collected.
    void* memory = klass->hasReferences ? GC_MALLOC(size) : GC_MALLOC_ATOMIC(size);
    if (memory == nullptr) [[unlikely]]
        ScriptRaiseOutOfMemory();
    // GC_MALLOC returns cleared memory and GC_MALLOC_ATOMIC does not. Fields must start as zero
    // either way, since no constructor has run yet.
    if (!klass->hasReferences)
        std::memset(memory, 0, size);
    ScriptNoteAllocation(memory);
    System::Object* object = static_cast<System::Object*>(memory);
    // Must follow the memset, which would wipe the header, and precede the finaliser registration,
    // which receives the finished object.
    object->m_Class = klass;
    if (klass->hasFinalizer)
        ScriptRegisterFinalizer(object);
    return object;
}

// Runs the static constructor at most once per class. The state goes from not initialised to
// initialising, then to initialised or failed, and both end states are final here.
void ScriptRunClassConstructorSlow(ScriptClass* klass)
{
    if (!klass->isLinked) [[unlikely]]
    {
        // A class with no registration raises a script exception that can be caught; a registered
        // class that is not linked yet means the runtime has not started, which is fatal.
        if (klass->registration == nullptr)
        {
            const std::string message = "The script class " + ScriptNativeClassName(klass) +
                                        " is used but was never registered";
            OrvixReportCheckFailure(__FILE__, __LINE__, "%s", message.c_str());
            ScriptRaise<System::InvalidOperationException>(message.c_str());
        }
        OrvixFatal("Script class %s is used before the script runtime started",
                   ScriptClassFullName(klass).c_str());
    }
    AutoLock lock(ClassInitLock());
    // Read again under the lock, because another thread may have finished the class while this one
    // waited.
    const int state = klass->initState.load(std::memory_order_acquire);
    // The lock is held for the whole static constructor, so seeing the initialising state here
    // means this same thread has come back in. Returning lets it go on instead of recursing
    // without end.
    if (state == kScriptClassInitialized || state == kScriptClassInitializing)
        return;
    System::Exception* inner = nullptr;
    if (state == kScriptClassNotInitialized)
    {
        klass->initState.store(kScriptClassInitializing, std::memory_order_relaxed);
        try
        {
            klass->staticConstructor();
            // Release publishes the static fields written by the constructor together with the
            // state.
            klass->initState.store(kScriptClassInitialized, std::memory_order_release);
            return;
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            // The failure is kept: later uses skip the constructor and raise a new exception,
            // whose inner exception is null because only the first failure has one to attach.
            klass->initState.store(kScriptClassInitFailed, std::memory_order_release);
            inner = wrapper.GetException();
        }
    }
    const std::string name = ScriptClassFullName(klass);
    const std::string message = "The type initializer for '" + name + "' threw an exception.";
    auto* exception = static_cast<System::TypeInitializationException*>(
        ScriptExceptionNew(ScriptClassOf<System::TypeInitializationException>(), message.c_str()));
    exception->m_InnerException = inner;
    exception->m_TypeName = ScriptStringNew(name.c_str());
    ScriptRaise(exception);
}

// Kept out of line: inlined into a caller that boxes a known value type, GCC
// takes the reference-type branch for a read past the value.
[[gnu::noinline]] System::Object* ScriptBox(ScriptClass* klass, const void* value)
{
    // For a reference type, value points to a variable holding a reference, so that object is
    // returned as it is and nothing is allocated.
    if (!klass->isValueType)
        return *static_cast<System::Object* const*>(value);
    System::Object* box = ScriptObjectNew(klass);
    // instanceSize includes the object header. With a 16-byte header and an instanceSize of 24, 8
    // bytes are copied to just behind the header.
    std::memcpy(reinterpret_cast<char*>(box) + kScriptObjectHeaderSize, value,
                klass->instanceSize - kScriptObjectHeaderSize);
    return box;
}

// Returns an address inside the box, not a copy: writes through it change the box, and it is good
// only while the box is alive.
void* ScriptUnboxAddress(System::Object* box, const ScriptClass* klass)
{
    const ScriptClass* actual = ScriptNullCheck(box)->m_Class;
    if (actual != klass)
    {
        // An enumeration and its underlying integer type unbox as each other.
        const ScriptClass* from = actual->isEnum ? actual->elementClass : actual;
        const ScriptClass* to = klass->isEnum ? klass->elementClass : klass;
        // A boxed enumeration over a 32-bit integer unboxes as that integer, since from and to are
        // then the same class; asking for a 64-bit integer raises. Two enumerations over the same
        // integer type also pass.
        if (from != to || !actual->isValueType || !klass->isValueType)
            ScriptRaiseInvalidCast(actual, klass);
    }
    return reinterpret_cast<char*>(box) + kScriptObjectHeaderSize;
}

// Finds the interface in the object's class by linear search and adds the slot to the place where
// that interface's methods start in the vtable. An object that does not implement the interface
// raises an invalid cast.
const ScriptVTableEntry& ScriptInterfaceEntry(const System::Object* self,
                                              const ScriptClass* interfaceClass, std::int32_t slot)
{
    // Has to come before m_Class is read, since the memory of a collected object may already hold
    // something else.
    if (g_ScriptCollectedChecks.load(std::memory_order_relaxed)) [[unlikely]]
        ScriptCheckNotCollected(self);
    const ScriptClass* klass = ScriptNullCheck(self)->m_Class;
    for (std::int32_t i = 0; i < klass->interfaceOffsetCount; ++i)
    {
        const ScriptInterfaceOffset& offset = klass->interfaceOffsets[i];
        // An entry with a negative offset has no place in the vtable and is passed over as if the
        // interface were absent.
        if (offset.interfaceClass == interfaceClass && offset.offset >= 0)
        {
            if (slot < 0 || slot >= interfaceClass->virtualSlotCount) [[unlikely]]
            {
                const std::string what = ScriptClassFullName(interfaceClass) + " slot " +
                                         std::to_string(slot) + " (not registered)";
                ScriptRaiseMissingMethod(what.c_str());
            }
            // With an interface offset of 5, slot 2 is vtable entry 7. The range check above keeps
            // the index within this interface's own block.
            return klass->vtable[offset.offset + slot];
        }
    }
    ScriptRaiseInvalidCast(klass, interfaceClass);
}

// Reads the class straight from self, so the caller must have ruled out null already.
void ScriptRaiseBadSlot(const System::Object* self, std::int32_t slot)
{
    const std::string what = ScriptClassFullName(self->m_Class) + " virtual slot " +
                             std::to_string(slot) + " (not registered)";
    ScriptRaiseMissingMethod(what.c_str());
}

// An unregistered class has no script name, so the name is cut out of the compiler's text for its
// C++ type.
std::string ScriptNativeClassName(const ScriptClass* klass)
{
    if (klass->name != nullptr)
        return ScriptClassFullName(klass);
    // "... [with T = Samples::Racer]" -> "Samples::Racer".
    std::string pretty = klass->nativeTypeName != nullptr ? klass->nativeTypeName : "";
    const std::size_t start = pretty.find("T = ");
    if (start == std::string::npos)
        return "<unknown C++ type>";
    std::size_t end = pretty.find_first_of(";]", start);
    // In "[with T = Samples::Racer]" the match starts at 6 and the bracket is at 24, so 24 - 6 - 4
    // = 14 characters are taken from position 10.
    return pretty.substr(start + 4, end == std::string::npos ? std::string::npos : end - start - 4);
}

// Builds the attribute objects on first use and shares one array among all callers. If a
// constructor raises, nothing is stored and the next call starts again.
System::Object* ScriptAttributesGetObjects(ScriptAttributeList& attributes)
{
    if (System::Object* existing = attributes.objects.load(std::memory_order_acquire))
        return existing;
    ScriptArray<System::Object*>* objects = ScriptArrayNew<System::Object*>(attributes.count);
    for (std::int32_t i = 0; i < attributes.count; ++i)
    {
        const ScriptAttribute& attribute = attributes.items[i];
        System::Object* object = nullptr;
        if (attribute.create != nullptr)
        {
            object = attribute.create();
        }
        else
        {
            object = ScriptObjectNew(attribute.klass);
            // A class without a parameterless constructor keeps its zeroed fields.
            if (ScriptMethod* constructor = ScriptClassFindMethod(attribute.klass, ".ctor", 0,
                                                                  kScriptMethodSearchInstanceOnly))
                constructor->invoker(constructor, object, nullptr);
        }
        objects->AtUnchecked(i) = object;
    }
    System::Object* expected = nullptr;
    // Two threads may both build an array, so attribute constructors can run more than once. The
    // first to store wins; the other finds the winner in expected and returns that, dropping its
    // own.
    if (!attributes.objects.compare_exchange_strong(expected, objects, std::memory_order_acq_rel))
        return expected;
    return objects;
}

// System.Object ----------------------------------------------------------------

std::int32_t System::Object::GetHashCode_Impl()
{
    // Objects never move, so the address is stable; mix in the high bits.
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(this) >> 4;
    // The shift by 4 drops low bits that barely differ between aligned objects: addresses 0x1000
    // and 0x1010 hash to 0x100 and 0x101.
    return static_cast<std::int32_t>(address ^ (address >> 32));
}

// Uses the class stored in the object, so a derived class without its own ToString still reports
// its own name.
System::String* System::Object::ToString_Impl()
{
    return ScriptStringNew(ScriptClassFullName(m_Class).c_str());
}
