/*
 * Keeps a single registry holding a map from class ID to class record, a map from name to ID, and
 * a callback array indexed by class ID. Callbacks are recorded first; the initialisation pass runs
 * the register functions, which fill both maps, and then flattens the base pointers into a bit
 * matrix. Look-ups by ID or name search the maps, while derivation tests read just the matrix
 * through two file-level variables. The registry must exist before anything is recorded, and
 * destroying it resets those variables too.
 */
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <functional>
#include <map>
#include <new>

namespace
{
struct ClassCallbacks
{
    ClassRegisterFunction registerFunction;
    ClassCallbackFunction postInit;
    ClassCallbackFunction graphicsInit;
    ClassCallbackFunction cleanup;
};

typedef std::map<int, ClassInfo, std::less<int>,
                 StlAllocator<std::pair<const int, ClassInfo>, kMemPermanent>>
    ClassInfoMap;
// Byte-wise ordering: string_view compares as unsigned bytes.
typedef std::map<std::string_view, int, std::less<>,
                 StlAllocator<std::pair<const std::string_view, int>, kMemBaseObject>>
    ClassNameMap;

struct ClassRegistry
{
    // Elements of a std::map do not move, so the base pointers into this map stay valid as classes
    // are added.
    ClassInfoMap classes;
    ClassNameMap names;
    dynamic_array<ClassCallbacks> callbacks{kMemBaseObject};
    // (321 * 321 + 31) / 32 = 3,221 words once initialised.
    dynamic_array<std::uint32_t> derivedMatrix{kMemBaseObject};
};

ClassRegistry* s_Registry = nullptr;

// Read by IsDerivedFromClassID without a lock: written only while classes
// are initialised on the main thread, before other threads query.
const std::uint32_t* s_DerivedBits = nullptr;
// Doubles as the ready flag: while it is 0, IsDerivedFromClassID answers false before it touches
// s_DerivedBits, which is null then.
int s_ClassIDCount = 0;

bool IsValidClassID(int classID)
{
    return classID >= 0 && classID < kClassIDCount;
}

// The member pointer picks the phase to run. Because size() is read again each round, a slot added
// during the pass is still reached if its index lies ahead of i; one filled behind i is not run in
// this pass.
template <class Function> void ForEachCallback(Function ClassCallbacks::*field)
{
    if (s_Registry == nullptr)
        return;
    // A callback may register more classes: index, never iterate.
    for (std::size_t i = 0; i < s_Registry->callbacks.size(); ++i)
    {
        // Copied out before the call, because a callback that registers a class can resize the
        // array and move the record.
        const Function function = s_Registry->callbacks[i].*field;
        if (function != nullptr)
            function();
    }
}
} // namespace

void CreateClassRegistry()
{
    if (s_Registry != nullptr)
        return;
    void* memory =
        MemoryAllocate(sizeof(ClassRegistry), kMemBaseObject, alignof(ClassRegistry), "", __LINE__);
    s_Registry = ::new (memory) ClassRegistry();
}

void DestroyClassRegistry()
{
    if (s_Registry == nullptr)
        return;
    // The bits live inside the registry, so the shortcut to them is dropped before the matrix is
    // freed.
    s_DerivedBits = nullptr;
    s_ClassIDCount = 0;
    s_Registry->~ClassRegistry();
    MemoryFree(s_Registry, kMemBaseObject);
    s_Registry = nullptr;
}

void RegisterEngineClass(int classID, ClassRegisterFunction registerFunction,
                         ClassCallbackFunction postInit, ClassCallbackFunction graphicsInit,
                         ClassCallbackFunction cleanup)
{
    ORVIX_CHECK_VOID(s_Registry != nullptr,
                     "RegisterEngineClass: the class registry does not exist");
    ORVIX_PRECONDITION(IsValidClassID(classID), ,
                       "RegisterEngineClass: class ID %d is not in 0..%d", classID,
                       kClassIDCount - 1);
    const std::size_t index = static_cast<std::size_t>(classID);
    if (s_Registry->callbacks.size() <= index)
        s_Registry->callbacks.resize(index + 1);
    ClassCallbacks& record = s_Registry->callbacks[index];
    if (record.registerFunction != nullptr || record.postInit != nullptr ||
        record.graphicsInit != nullptr || record.cleanup != nullptr)
    {
        const std::string message =
            FormatString("ClassID: %d is already registered. ClassID's have to be unique", classID);
        ReportLogMessage(message.c_str(), 0, "", 1305, kLogModeClassRegistration, 0);
    }
    record = {registerFunction, postInit, graphicsInit, cleanup};
}

void RegisterClassInfo(int classID, int baseClassID, const char* name, std::size_t size,
                       ObjectFactoryFunction factory, bool isAbstract, bool isSealed)
{
    ORVIX_CHECK_VOID(s_Registry != nullptr, "RegisterClassInfo: the class registry does not exist");
    ORVIX_PRECONDITION(IsValidClassID(classID), , "RegisterClassInfo: class ID %d is not in 0..%d",
                       classID, kClassIDCount - 1);
    ORVIX_PRECONDITION(name != nullptr, , "RegisterClassInfo: class %d has no name", classID);
    // Repeats are normal: a class pulled in early as a base has its register function run again
    // when the pass reaches its own slot.
    if (s_Registry->classes.count(classID) != 0)
        return;
    // The base is looked up before this class is inserted, so a base chain leads to earlier
    // entries and cannot loop; the walk in InitializeAllClasses relies on that to end.
    const ClassInfo info{
        FindClassInfo(baseClassID), factory, classID, name, size, isAbstract, isSealed};
    s_Registry->classes.emplace(classID, info);
    // The view does not copy the text, so name must outlive the registry. If two IDs share a name,
    // the first one entered keeps it.
    s_Registry->names.emplace(std::string_view(name), classID);
}

// Lets a register function pull in its base whatever the ID order. With the table's row functions,
// class 1 needs base 18, whose slot comes later in the pass, so 18 is registered from here and in
// turn asks for 0.
void EnsureClassRegistered(int classID)
{
    if (classID < 0 || FindClassInfo(classID) != nullptr)
        return;
    ClassRegisterFunction registerFunction = nullptr;
    if (s_Registry != nullptr && static_cast<std::size_t>(classID) < s_Registry->callbacks.size())
        registerFunction =
            s_Registry->callbacks[static_cast<std::size_t>(classID)].registerFunction;
    if (registerFunction == nullptr)
        registerFunction = GetEngineClassRowRegisterFunction(classID);
    ORVIX_CHECK_VOID(registerFunction != nullptr,
                     "EnsureClassRegistered: no register function is known for class ID %d",
                     classID);
    registerFunction();
}

void InitializeAllClasses()
{
    ORVIX_CHECK_VOID(s_Registry != nullptr,
                     "InitializeAllClasses: the class registry does not exist");
    ForEachCallback(&ClassCallbacks::registerFunction);

    // Bit (base + 321 * derived) is set when the walk from derived through
    // the base pointers meets base (derived itself included).
    dynamic_array<std::uint32_t>& bits = s_Registry->derivedMatrix;
    const std::size_t wordCount = (kClassIDCount * kClassIDCount + 31) / 32;
    bits.resize(wordCount);
    for (std::uint32_t& word : bits)
        word = 0;
    for (const auto& [derivedID, info] : s_Registry->classes)
    {
        for (const ClassInfo* base = &info; base != nullptr; base = base->base)
        {
            // For derived class Transform (4) and base Component (2) the bit is 2 + 321 * 4 =
            // 1286: word 40, bit 6. The largest, 320 + 321 * 320 = 103,040, falls in word 3,220,
            // the last one.
            const std::size_t bit =
                static_cast<std::size_t>(base->classID) + kClassIDCount * derivedID;
            bits[bit >> 5] |= 1u << (bit & 31);
        }
    }
    // Published once the matrix is complete; resizing the array afterwards could leave this
    // pointer dangling.
    s_DerivedBits = bits.data();
    s_ClassIDCount = kClassIDCount;

    VerifyEngineClassRows();
}

void PostInitializeAllClasses()
{
    ForEachCallback(&ClassCallbacks::postInit);
}

void InitializeAllClassesGraphics()
{
    ForEachCallback(&ClassCallbacks::graphicsInit);
}

void CleanupAllClasses()
{
    ForEachCallback(&ClassCallbacks::cleanup);
    // Frees just the callback slots; the class maps and the matrix stay, so names and derivation
    // tests keep working until DestroyClassRegistry.
    if (s_Registry != nullptr)
        s_Registry->callbacks.clear_dealloc();
}

const ClassInfo* FindClassInfo(int classID)
{
    if (s_Registry == nullptr)
        return nullptr;
    const auto found = s_Registry->classes.find(classID);
    return found == s_Registry->classes.end() ? nullptr : &found->second;
}

const char* ClassIDToString(int classID)
{
    const ClassInfo* info = FindClassInfo(classID);
    return info != nullptr ? info->name : "";
}

const char* ClassNameOfObject(const Object* object)
{
    return object != nullptr ? ClassIDToString(object->GetCachedClassID()) : "";
}

int ClassNameToID(std::string_view name)
{
    if (s_Registry == nullptr)
        return -1;
    const auto found = s_Registry->names.find(name);
    return found == s_Registry->names.end() ? -1 : found->second;
}

int BaseClassIDOf(int classID)
{
    const ClassInfo* info = FindClassInfo(classID);
    // A result of 0 does not prove a failed look-up: GameManager (9) derives directly from Object
    // and yields 0 too.
    return info != nullptr && info->base != nullptr ? info->base->classID : 0;
}

int GetClassIDCount()
{
    return s_ClassIDCount;
}

bool IsDerivedFromClassID(int derivedClassID, int baseClassID)
{
    // Both IDs below the count (0 before initialisation): out-of-range IDs
    // answer false instead of reading past the matrix.
    const unsigned count = static_cast<unsigned>(s_ClassIDCount);
    // As unsigned, a negative ID becomes huge (-1 turns into 4,294,967,295), so one comparison
    // covers both ends of the range.
    if (static_cast<unsigned>(derivedClassID) >= count ||
        static_cast<unsigned>(baseClassID) >= count)
        return false;
    const unsigned bit =
        static_cast<unsigned>(baseClassID) +
        static_cast<unsigned>(kClassIDCount) * static_cast<unsigned>(derivedClassID);
    return (s_DerivedBits[bit >> 5] >> (bit & 31)) & 1u;
}

void ListDerivedClasses(int baseClassID, dynamic_array<int>& output, bool onlyNonAbstract)
{
    if (s_Registry == nullptr)
        return;
    for (const auto& [classID, info] : s_Registry->classes)
    {
        // Before InitializeAllClasses this test fails for every class, so nothing is appended even
        // if classes are already registered.
        if (!IsDerivedFromClassID(classID, baseClassID))
            continue;
        if (onlyNonAbstract && info.isAbstract)
            continue;
        output.push_back(classID);
    }
}

Object* Object::CreateByClassID(int classID, InstanceID instanceID, MemoryLabel label,
                                ObjectCreationMode mode)
{
    // Checked before the factory runs, so a refusal leaves no object to undo.
    ORVIX_PRECONDITION(label >= 0 && static_cast<std::uint32_t>(label) <= Object::kLabelMask,
                       nullptr, "CreateByClassID: memory label %d does not fit the flag word",
                       label);
    const ClassInfo* info = FindClassInfo(classID);
    if (info == nullptr || info->factory == nullptr)
        return nullptr;
    Object* object = info->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != kInstanceIDNone)
    {
        object->SetInstanceIDForLoading(instanceID);
        object->CacheClassID();
        // With a mode other than these two, the object is returned with its ID set but is not
        // registered here.
        if (mode == kCreateObjectDefault)
            object->RegisterInstanceIDLocked();
        else if (mode == kCreateObjectLockHeld)
            object->RegisterInstanceID();
        return object;
    }
    if (mode == kCreateObjectLockHeld)
        AllocateRuntimeInstanceIDLockHeld(*object);
    else
        object->AllocateInstanceID();
    return object;
}
