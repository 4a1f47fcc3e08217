// The class registry: builds the registered classes at start-up, links them
// (ancestry, vtables, interface blocks), makes array classes on demand and
// answers the metadata queries. Building and linking run under the metadata
// lock; dispatch and type tests read linked records without it.
//
// [SECTION] Registration list and images
// [SECTION] Building
// [SECTION] Linking
// [SECTION] Array classes
// [SECTION] Queries
#include "Platform/ScriptRuntime/ScriptMetadata.h"

#include "Platform/ScriptRuntime/Internal/ClassBuildState.h"
#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace System
{
// Turns queued registrations into linked class records that the runtime can dispatch through and
// query. Registration nodes queue up during static initialisation; ScriptMetadataBuildAndLink then
// builds the records, indexes them by name and links them, in separate passes because a class may
// refer to one registered after it. A node that arrives later takes the same three steps at once.
// The lookup tables live in one MetadataState behind ScriptMetadataLock, while type tests and
// virtual dispatch read just the linked records. ScriptMetadataRelease empties the tables and
// leaves the records in place.
struct ValueType;
struct Enum;
} // namespace System

namespace
{
// [SECTION] Registration list and images --------------------------------------

constinit ScriptClassRegistrationNode* s_RegistrationHead = nullptr;
// Set once the first ScriptMetadataBuildAndLink has gone through the registered classes, and not
// reset by ScriptMetadataRelease. While it is false, new registrations are queued and new array
// classes are left unfinished; once it is true, both are completed on the spot. Constant
// initialisation gives it and the list head their values before registrations in other sources
// run.
constinit bool s_IsLinked = false;

// Held through a unique_ptr, so its address stays the same when the image list grows; class
// records point at the `image` inside it.
struct ImageRecord
{
    ScriptImage image;
    std::string name;
    // "namespace\nname" -> class.
    std::unordered_map<std::string, ScriptClass*> classes;
};

struct MetadataState
{
    std::vector<std::unique_ptr<ImageRecord>> images;
    // The first method registered with a thunk keeps the entry. Linking uses this table to turn an
    // explicit implementation, which is recorded as a thunk, back into its method.
    std::unordered_map<const void*, const ScriptMethod*> methodsByThunk;
    std::unordered_map<const ScriptClass*, std::vector<ScriptExplicitImplementation>> explicitImpls;
    // Registered classes in build order; array classes are not in it.
    std::vector<ScriptClass*> classes;
    // Addresses of registered class records and of array classes, for telling a class pointer from
    // other words.
    std::unordered_set<const void*> classRecords;
    // Array classes requested before linking was done, in creation order, waiting for
    // LinkArrayClass.
    std::vector<ScriptClass*> pendingArrayClasses;
};

MetadataState& GetState()
{
    // Never destroyed: at exit the engine's allocators may be gone already,
    // and blocks freed then are never returned. The tables go at engine
    // shut-down instead (ScriptMetadataRelease).
    static MetadataState* s_State = new MetadataState();
    return *s_State;
}

const char kCorlibName[] = "mscorlib.dll";

ImageRecord* FindImageRecord(const char* name)
{
    for (const std::unique_ptr<ImageRecord>& record : GetState().images)
    {
        if (record->name == name)
            return record.get();
    }
    return nullptr;
}

ImageRecord* GetOrCreateImageRecord(const char* name)
{
    if (ImageRecord* record = FindImageRecord(name))
        return record;
    auto record = std::make_unique<ImageRecord>();
    record->name = name;
    record->image.name = nullptr;
    ImageRecord* raw = record.get();
    GetState().images.push_back(std::move(record));
    // Points into the record's own string, set once that string has its final place. The name must
    // not change afterwards, because klass->image->name reads these characters.
    raw->image.name = raw->name.c_str();
    return raw;
}

// A null namespace and an empty one give the same key, so callers may pass either. The line break
// keeps the two parts apart: "A" with "BC" and "AB" with "C" give different keys.
std::string ClassKey(const char* namespaceName, const char* name)
{
    std::string key = namespaceName != nullptr ? namespaceName : "";
    key += '\n';
    key += name;
    return key;
}

// "Outer/Inner" for nested classes, the plain name otherwise.
std::string NestedName(const ScriptClass* klass)
{
    if (klass->declaringClass == nullptr)
        return klass->name;
    return NestedName(klass->declaringClass) + "/" + klass->name;
}

// Copies attributes out of the build state, which is gone once BuildRegistration returns. An empty
// list gives null; the caller stores the count 0 beside it, so loops over the items do not touch
// the pointer.
ScriptAttribute* CopyAttributes(const std::vector<ScriptAttribute>& attributes)
{
    if (attributes.empty())
        return nullptr;
    ScriptAttribute* items = ScriptHeapNewArray<ScriptAttribute>(attributes.size());
    for (std::size_t i = 0; i < attributes.size(); ++i)
        items[i] = attributes[i];
    return items;
}

bool IsInterface(const ScriptClass* klass)
{
    return (klass->flags & kScriptTypeAttrInterface) != 0;
}

bool IsAbstract(const ScriptClass* klass)
{
    return (klass->flags & kScriptTypeAttrAbstract) != 0;
}

const ScriptClass* ObjectClass()
{
    return ScriptClassOf<System::Object>();
}

// [SECTION] Building --------------------------------------------------------------

bool BuildRegistration(ScriptClassRegistrationNode* node)
{
    ScriptClass* klass = node->klass;
    ORVIX_CHECK(klass->registration == nullptr, false,
                "Script class %s.%s is registered twice; the second registration is ignored",
                node->namespaceName, node->name);
    klass->registration = node;
    // A non-null name marks a class as registered: LinkClass tests it on parents, interfaces, and
    // the types of fields and methods. It therefore has to be set on the registered classes before
    // linking starts.
    klass->name = node->name;
    klass->namespaceName = node->namespaceName != nullptr ? node->namespaceName : "";
    ImageRecord* image = GetOrCreateImageRecord(node->imageName);
    klass->image = &image->image;
    klass->byvalType.klass = klass;
    klass->byrefType.klass = klass;
    klass->byrefType.byRef = true;
    GetState().classRecords.insert(klass);

    // The build function gathers members in this local state, and ScriptCommitClassBuild copies
    // them into fixed arrays once their number is known. Pointers into the state must not outlive
    // this call.
    ScriptClassBuildState state;
    state.klass = klass;
    ScriptClassBuilderBase builder(state);
    node->build(builder, *node);
    ScriptCommitClassBuild(state);
    GetState().classes.push_back(klass);
    return true;
}

// The declaring class must be built first, because NestedName reads its name. A class Inner
// declared in Outer, with namespace Samples, is stored under "Samples" and "Outer/Inner". If
// another class already has the key, that one keeps it and the clash is reported.
void IndexClassName(ScriptClass* klass)
{
    // Generic instances are found through their definitions' C++ types, not
    // by name.
    if (klass->genericArgumentCount > 0)
        return;
    ImageRecord* image = FindImageRecord(klass->image->name);
    const std::string key = ClassKey(klass->namespaceName, NestedName(klass).c_str());
    auto inserted = image->classes.emplace(key, klass);
    ORVIX_CHECK_VOID(inserted.second || inserted.first->second == klass,
                     "Script class %s.%s is defined twice in %s", klass->namespaceName, klass->name,
                     klass->image->name);
}

// [SECTION] Linking ----------------------------------------------------------------

bool LinkClass(ScriptClass* klass);

// Looks for a recorded explicit implementation, starting at the class itself so that its own
// mapping beats an inherited one. An entry with a method name is compared with the name of the
// interface method in that slot, so the interface must be linked already; an entry without a name
// is compared by slot number. A thunk that belongs to no registered method is passed over.
const ScriptMethod* FindExplicitImplementation(const ScriptClass* klass,
                                               const ScriptClass* interfaceClass, std::int32_t slot)
{
    MetadataState& state = GetState();
    for (const ScriptClass* c = klass; c != nullptr; c = c->parent)
    {
        auto found = state.explicitImpls.find(c);
        if (found == state.explicitImpls.end())
            continue;
        for (const ScriptExplicitImplementation& impl : found->second)
        {
            if (impl.interfaceClass != interfaceClass)
                continue;
            const bool sameSlot =
                impl.methodName != nullptr
                    ? std::strcmp(interfaceClass->vtable[slot].method->name, impl.methodName) == 0
                    : impl.slot == slot;
            if (!sameSlot)
                continue;
            auto method = state.methodsByThunk.find(impl.thunk);
            if (method != state.methodsByThunk.end())
                return method->second;
        }
    }
    return nullptr;
}

// The instance method of that name and signature, most derived class first.
const ScriptMethod* FindImplementation(const ScriptClass* klass, const ScriptMethod* wanted)
{
    for (const ScriptClass* c = klass; c != nullptr; c = c->parent)
    {
        for (std::int32_t i = 0; i < c->methodCount; ++i)
        {
            const ScriptMethod* method = c->methods[i];
            // Static methods cannot fill an interface slot, and abstract ones have no body to run.
            // Comparing the signature as well keeps overloads apart: of two methods named Add, the
            // one with the wanted signature is taken.
            if ((method->flags & kScriptMethodStatic) == 0 &&
                (method->flags & kScriptMethodAbstract) == 0 &&
                method->signature == wanted->signature &&
                std::strcmp(method->name, wanted->name) == 0)
                return method;
        }
    }
    return nullptr;
}

// Adds an interface and what it extends, depth first and without duplicates. Returning early on a
// known interface is enough, since its bases were added together with it; a list inherited from a
// parent class is complete in the same way. The position in `all` later decides the order of the
// interface blocks in the vtable.
void AddInterfaceWithBases(std::vector<ScriptClass*>& all, ScriptClass* interfaceClass)
{
    for (ScriptClass* present : all)
    {
        if (present == interfaceClass)
            return;
    }
    all.push_back(interfaceClass);
    for (std::int32_t i = 0; i < interfaceClass->interfaceOffsetCount; ++i)
        AddInterfaceWithBases(all, interfaceClass->interfaceOffsets[i].interfaceClass);
}

// Called for slots the linker picks; a slot number given in the registration is not written
// through slotStorage. Storing the number lets code that holds the static find the slot chosen at
// link time.
void AssignSlot(ScriptMethod* method, std::int32_t slot)
{
    method->slot = slot;
    if (method->slotStorage != nullptr)
        *method->slotStorage = slot;
}

// The slot of the inherited virtual method an auto-slot override replaces:
// the last one of that name and signature.
std::int32_t FindOverriddenSlot(const std::vector<ScriptVTableEntry>& entries,
                                const ScriptMethod* method)
{
    // Searches from the end so that, if a method hid an inherited one by opening a new slot, the
    // newer one is overridden: with Describe in slots 2 and 5, the result is 5. The decrement
    // inside the test makes the unsigned index run from size - 1 down to 0 and skips an empty
    // table.
    for (std::size_t i = entries.size(); i-- > 0;)
    {
        const ScriptMethod* inherited = entries[i].method;
        if (inherited != nullptr && inherited->signature == method->signature &&
            std::strcmp(inherited->name, method->name) == 0)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Gives an interface its own slot numbers from 0, in declaration order. The table leaves out the
// methods of the interfaces it extends, because an implementing class gets a separate block for
// each of those. A declared slot must equal the next free index; otherwise the method is reported
// and left out of the table.
bool LinkInterfaceClass(ScriptClass* klass, const std::vector<ScriptClass*>& allInterfaces)
{
    bool ok = true;
    std::vector<ScriptVTableEntry> entries;
    for (std::int32_t i = 0; i < klass->methodCount; ++i)
    {
        ScriptMethod* method = klass->methods[i];
        if (method->slot == kScriptSlotAuto)
            AssignSlot(method, static_cast<std::int32_t>(entries.size()));
        // A slot still negative here marks a method that takes no place in the table.
        if (method->slot < 0)
            continue;
        if (method->slot != static_cast<std::int32_t>(entries.size()))
        {
            OrvixReportCheckFailure(__FILE__, __LINE__,
                                    "Interface %s.%s: method %s declares slot %d, expected %d",
                                    klass->namespaceName, klass->name, method->name, method->slot,
                                    static_cast<int>(entries.size()));
            ok = false;
            continue;
        }
        entries.push_back({method->thunk, method});
    }
    klass->vtable = ScriptHeapNewArray<ScriptVTableEntry>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        klass->vtable[i] = entries[i];
    klass->vtableCount = static_cast<std::int32_t>(entries.size());
    klass->virtualSlotCount = klass->vtableCount;
    // An interface lists the interfaces it extends, without blocks.
    klass->interfaceOffsets = ScriptHeapNewArray<ScriptInterfaceOffset>(allInterfaces.size());
    // Offset -1 says that no block of methods stands behind the entry. ScriptClassIsSubclassOf
    // reads just the interface pointer, and ScriptClassResolveVirtualMethod skips negative
    // offsets.
    for (std::size_t i = 0; i < allInterfaces.size(); ++i)
        klass->interfaceOffsets[i] = {allInterfaces[i], -1};
    klass->interfaceOffsetCount = static_cast<std::int32_t>(allInterfaces.size());
    return ok;
}

// Builds the table in two parts: the virtual slots, starting with the parent's, and then one block
// per interface. A fault is reported and the loop goes on, so a single start-up can show several;
// the result is false if there was one. The parent and the interfaces must be linked before this
// runs.
bool LinkVTable(ScriptClass* klass, const std::vector<ScriptClass*>& allInterfaces)
{
    bool ok = true;
    std::vector<ScriptVTableEntry> entries;
    // Copies the parent's virtual slots but not its interface blocks, which are rebuilt so that
    // they pick up this class's overrides. Say the parent has 6 virtual slots and an interface
    // block of 2, 8 entries in all: the child starts from 6, a new virtual method takes slot 6,
    // and its interface block begins at 7.
    if (klass->parent != nullptr)
        entries.assign(klass->parent->vtable,
                       klass->parent->vtable + klass->parent->virtualSlotCount);
    for (std::int32_t i = 0; i < klass->methodCount; ++i)
    {
        ScriptMethod* method = klass->methods[i];
        if ((method->flags & kScriptMethodVirtual) == 0)
            continue;
        if (method->slot == kScriptSlotAuto)
        {
            // A new slot is the next free index at this moment, so declaration order fixes the
            // numbering. An override takes over the index of the method it replaces.
            if ((method->flags & kScriptMethodNewSlot) != 0)
            {
                AssignSlot(method, static_cast<std::int32_t>(entries.size()));
            }
            else
            {
                const std::int32_t inherited = FindOverriddenSlot(entries, method);
                if (inherited < 0)
                {
                    OrvixReportCheckFailure(__FILE__, __LINE__,
                                            "Script class %s: method %s overrides no virtual "
                                            "method of that name and signature in its bases",
                                            ScriptClassFullName(klass).c_str(), method->name);
                    ok = false;
                    continue;
                }
                AssignSlot(method, inherited);
            }
        }
        const std::int32_t slot = method->slot;
        // Slots assigned above pass this test by construction. A number written in the
        // registration has to name the next free index: with 6 inherited slots the first new
        // method must declare 6, since 5 would collide with an inherited method and 7 would leave
        // a gap.
        if ((method->flags & kScriptMethodNewSlot) != 0)
        {
            if (slot != static_cast<std::int32_t>(entries.size()))
            {
                OrvixReportCheckFailure(__FILE__, __LINE__,
                                        "Script class %s.%s: virtual method %s declares slot %d, "
                                        "the next free slot is %d",
                                        klass->namespaceName, klass->name, method->name, slot,
                                        static_cast<int>(entries.size()));
                ok = false;
                continue;
            }
            entries.push_back({method->thunk, method});
            continue;
        }
        if (slot < 0 || slot >= static_cast<std::int32_t>(entries.size()))
        {
            OrvixReportCheckFailure(__FILE__, __LINE__,
                                    "Script class %s.%s: method %s overrides slot %d, which no "
                                    "base class declares",
                                    klass->namespaceName, klass->name, method->name, slot);
            ok = false;
            continue;
        }
        const ScriptMethod* overridden = entries[static_cast<std::size_t>(slot)].method;
        // Callers go through the slot with the base method's signature, so a method with a
        // different one cannot stand in for it.
        if (overridden->signature != method->signature)
        {
            OrvixReportCheckFailure(__FILE__, __LINE__,
                                    "Script class %s.%s: method %s overrides %s with another "
                                    "signature",
                                    klass->namespaceName, klass->name, method->name,
                                    overridden->name);
            ok = false;
            continue;
        }
        entries[static_cast<std::size_t>(slot)] = {method->thunk, method};
    }
    // Taken before the interface blocks are appended. Indexes below this count are class slots
    // that subclasses inherit; those from it upwards belong to the blocks.
    const std::int32_t virtualSlotCount = static_cast<std::int32_t>(entries.size());
    // An abstract class may keep abstract entries for a subclass to fill; a concrete one may not,
    // whether they are its own or inherited.
    if (!IsAbstract(klass))
    {
        for (const ScriptVTableEntry& entry : entries)
        {
            if ((entry.method->flags & kScriptMethodAbstract) != 0)
            {
                OrvixReportCheckFailure(__FILE__, __LINE__,
                                        "Script class %s.%s does not implement the abstract "
                                        "method %s",
                                        klass->namespaceName, klass->name, entry.method->name);
                ok = false;
            }
        }
    }

    std::vector<ScriptInterfaceOffset> offsets;
    for (ScriptClass* interfaceClass : allInterfaces)
    {
        // The block starts at the current end of the table, so interface slot s of this class is
        // found at vtable[offset + s]. With 7 entries so far, slot 1 of the next interface lands
        // at index 8.
        offsets.push_back({interfaceClass, static_cast<std::int32_t>(entries.size())});
        for (std::int32_t slot = 0; slot < interfaceClass->virtualSlotCount; ++slot)
        {
            const ScriptMethod* wanted = interfaceClass->vtable[slot].method;
            // The explicit mapping is tried first, so a class can answer an interface method with
            // a body other than its method of the same name and signature.
            const ScriptMethod* impl = FindExplicitImplementation(klass, interfaceClass, slot);
            if (impl == nullptr)
                impl = FindImplementation(klass, wanted);
            if (impl == nullptr)
            {
                if (!IsAbstract(klass))
                {
                    OrvixReportCheckFailure(
                        __FILE__, __LINE__, "Script class %s.%s does not implement %s.%s",
                        klass->namespaceName, klass->name, interfaceClass->name, wanted->name);
                    ok = false;
                }
                // The interface's own entry fills the place, so that the slots after it keep their
                // positions in the block. In an abstract class this is normal and not reported.
                entries.push_back({wanted->thunk, wanted});
                continue;
            }
            // A virtual implementation dispatches to the override in effect.
            if ((impl->flags & kScriptMethodVirtual) != 0 && impl->slot >= 0 &&
                impl->slot < virtualSlotCount && !IsInterface(impl->klass))
                entries.push_back(entries[static_cast<std::size_t>(impl->slot)]);
            else
                entries.push_back({impl->thunk, impl});
        }
    }

    klass->vtable = ScriptHeapNewArray<ScriptVTableEntry>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        klass->vtable[i] = entries[i];
    klass->vtableCount = static_cast<std::int32_t>(entries.size());
    klass->virtualSlotCount = virtualSlotCount;
    klass->interfaceOffsets = ScriptHeapNewArray<ScriptInterfaceOffset>(offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i)
        klass->interfaceOffsets[i] = offsets[i];
    klass->interfaceOffsetCount = static_cast<std::int32_t>(offsets.size());
    return ok;
}

// A class whose own fields start past its registered parent's end has C++
// base fields no registered parent accounts for: its registration forgot
// builder.Parent<...>().
bool ParentCoversBaseFields(const ScriptClass* klass)
{
    if (klass->isValueType || IsInterface(klass) || klass->parent == nullptr)
        return true;
    // Stays -1 when the class declares no instance fields. Static fields carry a negative offset
    // and are passed over.
    std::int32_t firstOwn = -1;
    for (std::int32_t i = 0; i < klass->fieldCount; ++i)
    {
        const ScriptField& field = klass->fields[i];
        if (field.offset >= 0 && (firstOwn < 0 || field.offset < firstOwn))
            firstOwn = field.offset;
    }
    // Rounds the parent's end up to a multiple of 8 to allow for alignment padding: 20 gives 24,
    // and 24 stays 24. A first own field at byte 24 is then accepted, and one at byte 32 is
    // reported.
    const std::uint32_t parentEnd = (klass->parent->instanceSize + 7u) & ~7u;
    if (firstOwn < 0 || static_cast<std::uint32_t>(firstOwn) <= parentEnd)
        return true;
    OrvixReportCheckFailure(__FILE__, __LINE__,
                            "Script class %s: its fields start at byte %d, but its parent %s "
                            "ends at byte %u; register its C++ base with builder.Parent<...>()",
                            ScriptClassFullName(klass).c_str(), firstOwn,
                            ScriptClassFullName(klass->parent).c_str(),
                            klass->parent->instanceSize);
    return false;
}

// Links the parent and the interfaces first, by recursion, so that their tables can be copied
// whatever the registration order was. An unregistered parent, interface or field type stops the
// work with isLinked still false; other faults clear `ok` and linking carries on to the end.
bool LinkClass(ScriptClass* klass)
{
    if (klass->isLinked)
        return true;
    bool ok = true;
    if (klass->parent != nullptr)
    {
        ORVIX_CHECK(klass->parent->name != nullptr, false,
                    "Script class %s: its parent class %s is not registered",
                    ScriptClassFullName(klass).c_str(),
                    ScriptNativeClassName(klass->parent).c_str());
        ok = LinkClass(klass->parent) && ok;
    }
    std::vector<ScriptClass*> allInterfaces;
    if (klass->parent != nullptr)
    {
        // The parent's list already contains the interfaces that its interfaces extend, so it is
        // copied as it is. Inherited interfaces thus keep their order at the front, and naming one
        // again in this class adds nothing.
        for (std::int32_t i = 0; i < klass->parent->interfaceOffsetCount; ++i)
            allInterfaces.push_back(klass->parent->interfaceOffsets[i].interfaceClass);
    }
    for (std::int32_t i = 0; i < klass->interfaceCount; ++i)
    {
        ScriptClass* interfaceClass = klass->interfaces[i];
        ORVIX_CHECK(interfaceClass->name != nullptr && IsInterface(interfaceClass), false,
                    "Script class %s: interface %d (%s) is not a registered interface",
                    ScriptClassFullName(klass).c_str(), i,
                    ScriptNativeClassName(interfaceClass).c_str());
        ok = LinkClass(interfaceClass) && ok;
        AddInterfaceWithBases(allInterfaces, interfaceClass);
    }

    // supertypes holds the chain from the root down to the class itself, indexed by depth. For
    // Racer under Vehicle under Object, Object has depth 0, Racer has depth 2, and its array is
    // {Object, Vehicle, Racer}. ScriptClassIsSubclassOf relies on this layout to answer with one
    // lookup.
    const std::uint16_t depth =
        klass->parent != nullptr ? static_cast<std::uint16_t>(klass->parent->depth + 1) : 0;
    klass->depth = depth;
    klass->supertypes = ScriptHeapNewArray<ScriptClass*>(depth + 1u);
    for (std::uint16_t i = 0; i < depth; ++i)
        klass->supertypes[i] = klass->parent->supertypes[i];
    klass->supertypes[depth] = klass;

    if (IsInterface(klass))
        ok = LinkInterfaceClass(klass, allInterfaces) && ok;
    else
        ok = LinkVTable(klass, allInterfaces) && ok;

    // Object's own Finalize does not count: a class has a finalizer when the method in that slot
    // comes from another class, either this one or a base. The count test keeps the read inside
    // the table.
    if (!klass->isValueType && !IsInterface(klass) &&
        klass->virtualSlotCount > System::Object::kSlotFinalize)
    {
        klass->hasFinalizer =
            klass->vtable[System::Object::kSlotFinalize].method->klass != ObjectClass();
    }
    for (std::int32_t i = 0; i < klass->fieldCount; ++i)
    {
        const ScriptField& field = klass->fields[i];
        // An array class may have no name yet, because arrays requested during building are
        // finished after linking. A non-zero rank is therefore accepted in place of a name, here
        // and for method types below.
        ORVIX_CHECK(field.type != nullptr && field.type->klass != nullptr &&
                        (field.type->klass->name != nullptr || field.type->klass->rank != 0),
                    false, "Script class %s: the type of field %s (%s) is not registered",
                    ScriptClassFullName(klass).c_str(), field.name,
                    field.type != nullptr && field.type->klass != nullptr
                        ? ScriptNativeClassName(field.type->klass).c_str()
                        : "none");
        // Negative offsets belong to static fields and are left out. The test looks at a field's
        // first byte: with an instance size of 32, offset 31 passes and offset 32 is reported.
        if (field.offset >= 0 && !IsInterface(klass) &&
            static_cast<std::uint32_t>(field.offset) >= klass->instanceSize)
        {
            OrvixReportCheckFailure(__FILE__, __LINE__,
                                    "Script class %s.%s: field %s lies outside the instance",
                                    klass->namespaceName, klass->name, field.name);
            ok = false;
        }
    }
    if (!ParentCoversBaseFields(klass))
        ok = false;
    for (std::int32_t i = 0; i < klass->methodCount; ++i)
    {
        const ScriptMethod* method = klass->methods[i];
        bool typesKnown =
            method->returnType->klass->name != nullptr || method->returnType->klass->rank != 0;
        for (std::int32_t p = 0; p < method->parameterCount; ++p)
        {
            typesKnown = typesKnown && (method->parameters[p]->klass->name != nullptr ||
                                        method->parameters[p]->klass->rank != 0);
        }
        if (!typesKnown)
        {
            OrvixReportCheckFailure(__FILE__, __LINE__,
                                    "Script class %s.%s: method %s uses a class that is not "
                                    "registered",
                                    klass->namespaceName, klass->name, method->name);
            ok = false;
        }
    }
    // A class without a static constructor counts as initialised from the start, as there is
    // nothing to run for it.
    klass->initState.store(klass->staticConstructor != nullptr ? kScriptClassNotInitialized
                                                               : kScriptClassInitialized,
                           std::memory_order_release);
    // Set even when `ok` is false, so that a faulty class is not linked and reported again when a
    // subclass reaches it.
    klass->isLinked = true;
    return ok;
}

// [SECTION] Array classes ------------------------------------------------------

void LinkArrayClass(ScriptClass* arrayClass)
{
    // The element class and System.Array must be complete by now, because the name, supertypes and
    // vtable are taken from them.
    ScriptClass* element = arrayClass->elementClass;
    ScriptClass* arrayBase = ScriptClassOf<System::Array>();
    const std::string name = std::string(element->name) + "[]";
    char* storedName = static_cast<char*>(ScriptHeapAllocateUncollectable(name.size() + 1));
    std::memcpy(storedName, name.c_str(), name.size() + 1);
    arrayClass->name = storedName;
    arrayClass->namespaceName = element->namespaceName;
    arrayClass->image = element->image;
    arrayClass->parent = arrayBase;
    arrayClass->flags = kScriptTypeAttrPublic | kScriptTypeAttrSealed | kScriptTypeAttrSerializable;
    // Just the header: the number of elements differs from object to object, so their bytes are
    // not part of this size.
    arrayClass->instanceSize = static_cast<std::uint32_t>(kScriptArrayHeaderSize);
    arrayClass->elementSize = ScriptClassValueSize(element);
    // Elements of a class type are references themselves; value types count when they contain
    // references. The liveness pass uses the flag to skip the contents of an array of plain
    // numbers.
    arrayClass->hasReferences = !element->isValueType || element->hasReferences;
    arrayClass->depth = static_cast<std::uint16_t>(arrayBase->depth + 1);
    arrayClass->supertypes = ScriptHeapNewArray<ScriptClass*>(arrayClass->depth + 1u);
    for (std::uint16_t i = 0; i < arrayClass->depth; ++i)
        arrayClass->supertypes[i] = arrayBase->supertypes[i];
    arrayClass->supertypes[arrayClass->depth] = arrayClass;
    // Array classes add no virtual methods, so they share System.Array's table and interface list
    // by pointer. The offsets stay valid because they index this same table. A write through one
    // array class would show up in System.Array and in the other array classes.
    arrayClass->vtable = arrayBase->vtable;
    arrayClass->vtableCount = arrayBase->vtableCount;
    arrayClass->virtualSlotCount = arrayBase->virtualSlotCount;
    arrayClass->interfaceOffsets = arrayBase->interfaceOffsets;
    arrayClass->interfaceOffsetCount = arrayBase->interfaceOffsetCount;
    arrayClass->initState.store(kScriptClassInitialized, std::memory_order_release);
    arrayClass->isLinked = true;
}

} // namespace

// Registration and start-up --------------------------------------------------------

void ScriptRegisterClassNode(ScriptClassRegistrationNode* node)
{
    // Before start-up the node is chained to the front of the list through its own `next` member,
    // so nothing is allocated. The node has to stay alive afterwards too, since
    // klass->registration keeps pointing at it.
    if (!s_IsLinked)
    {
        node->next = s_RegistrationHead;
        s_RegistrationHead = node;
        return;
    }
    AutoLock lock(ScriptMetadataLock());
    // No later pass picks this class up, so its parent, interfaces and member types must have been
    // registered before it. A second registration of the same class stops here and leaves the
    // linked record as it was.
    if (BuildRegistration(node))
    {
        IndexClassName(node->klass);
        LinkClass(node->klass);
    }
}

// Moves what the build function gathered into arrays of exact size on the class record, keeping
// declaration order. The caller holds the metadata lock, because the thunk and
// explicit-implementation tables are filled here as well.
void ScriptCommitClassBuild(ScriptClassBuildState& state)
{
    ScriptClass* klass = state.klass;
    MetadataState& metadata = GetState();

    klass->fieldCount = static_cast<std::int32_t>(state.fields.size());
    klass->fields = ScriptHeapNewArray<ScriptField>(state.fields.size());
    for (std::size_t i = 0; i < state.fields.size(); ++i)
    {
        const ScriptFieldBuild& build = state.fields[i];
        ScriptField& field = klass->fields[i];
        field.name = build.name;
        field.parent = klass;
        field.type = build.type;
        field.offset = build.offset;
        field.flags = build.flags;
        field.staticAddress = build.staticAddress;
        field.attributes.items = CopyAttributes(build.attributes);
        field.attributes.count = static_cast<std::int32_t>(build.attributes.size());
    }

    klass->methodCount = static_cast<std::int32_t>(state.methods.size());
    klass->methods = ScriptHeapNewArray<ScriptMethod*>(state.methods.size());
    // The method records sit in one block whose size is fixed here, so the addresses given to
    // klass->methods and methodsByThunk stay valid.
    ScriptMethod* methods = ScriptHeapNewArray<ScriptMethod>(state.methods.size());
    for (std::size_t i = 0; i < state.methods.size(); ++i)
    {
        const ScriptMethodBuild& build = state.methods[i];
        ScriptMethod& method = methods[i];
        method.name = build.description.name;
        method.klass = klass;
        method.returnType = build.description.returnType;
        method.parameters = build.description.parameters;
        method.parameterCount = build.description.parameterCount;
        method.flags = build.description.flags;
        // An automatic slot is still unresolved at this point; LinkInterfaceClass or LinkVTable
        // replaces it with a number.
        method.slot = build.description.slot;
        method.slotStorage = build.description.slotStorage;
        method.thunk = build.description.thunk;
        method.invoker = build.description.invoker;
        method.signature = build.description.signature;
        method.attributes.items = CopyAttributes(build.attributes);
        method.attributes.count = static_cast<std::int32_t>(build.attributes.size());
        klass->methods[i] = &method;
        metadata.methodsByThunk.emplace(method.thunk, &method);
        // A static constructor listed as an ordinary method leaves klass->staticConstructor null,
        // and LinkClass would then mark the class as initialised without running it.
        if (method.name != nullptr && std::strcmp(method.name, ".cctor") == 0 &&
            klass->staticConstructor == nullptr)
            OrvixReportCheckFailure(__FILE__, __LINE__,
                                    "Script class %s.%s: register static constructors with "
                                    "StaticConstructor",
                                    klass->namespaceName, klass->name);
    }

    klass->attributes.items = CopyAttributes(state.attributes);
    klass->attributes.count = static_cast<std::int32_t>(state.attributes.size());

    klass->interfaceCount = static_cast<std::int32_t>(state.interfaces.size());
    klass->interfaces = ScriptHeapNewArray<ScriptClass*>(state.interfaces.size());
    for (std::size_t i = 0; i < state.interfaces.size(); ++i)
        klass->interfaces[i] = state.interfaces[i];

    // Classes without mappings get no entry, and FindExplicitImplementation steps over them to the
    // parent. The thunks are resolved during linking, when the methods of the whole hierarchy are
    // in methodsByThunk.
    if (!state.explicitImplementations.empty())
        metadata.explicitImpls[klass] = state.explicitImplementations;
}

bool ScriptMetadataBuildAndLink()
{
    AutoLock lock(ScriptMetadataLock());
    if (s_IsLinked)
        return true;
    MetadataState& state = GetState();
    // Created before a registration can bring in another image, which puts the core library first
    // in the list that ScriptFindClass searches.
    GetOrCreateImageRecord(kCorlibName);
    // Registrations are listed last-first; build in static-initialisation
    // order.
    std::vector<ScriptClassRegistrationNode*> nodes;
    for (ScriptClassRegistrationNode* node = s_RegistrationHead; node != nullptr; node = node->next)
        nodes.push_back(node);
    bool ok = true;
    // The call stands before `&& ok`, so a failure does not keep the remaining classes from being
    // built and reported. The linking loop below does the same.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        ok = BuildRegistration(*it) && ok;
    for (ScriptClass* klass : state.classes)
        IndexClassName(klass);
    // A class may come before its own parent in this list. LinkClass follows the reference itself
    // and returns at once when the loop later reaches a class that is already linked.
    for (ScriptClass* klass : state.classes)
        ok = LinkClass(klass) && ok;
    s_IsLinked = true;
    // Creation order matters for arrays of arrays: "Counter[]" has to exist before an array of it
    // can be requested, so it comes first and has its name by the time "Counter[][]" is put
    // together from it.
    for (ScriptClass* arrayClass : state.pendingArrayClasses)
        LinkArrayClass(arrayClass);
    state.pendingArrayClasses.clear();
    return ok;
}

bool ScriptMetadataIsLinked()
{
    return s_IsLinked;
}

// Swapping with an empty temporary gives the memory back, which clear() need not do. Linked
// records can still serve type tests and virtual calls afterwards, but lookups by name, thunk or
// record address no longer find the released entries.
void ScriptMetadataRelease()
{
    AutoLock lock(ScriptMetadataLock());
    MetadataState& state = GetState();
    // Class records are static or collector memory and keep their image
    // pointers: the image records stay, only their name maps go.
    for (std::unique_ptr<ImageRecord>& record : state.images)
        std::unordered_map<std::string, ScriptClass*>().swap(record->classes);
    std::unordered_map<const void*, const ScriptMethod*>().swap(state.methodsByThunk);
    std::unordered_map<const ScriptClass*, std::vector<ScriptExplicitImplementation>>().swap(
        state.explicitImpls);
    std::vector<ScriptClass*>().swap(state.classes);
    std::unordered_set<const void*>().swap(state.classRecords);
    std::vector<ScriptClass*>().swap(state.pendingArrayClasses);
}

// Visits the static fields that have storage, class by class in build order. The metadata lock is
// held throughout, so the visitor must not wait for a thread that needs it, nor register classes,
// which would change the list being walked.
void ScriptMetadataForEachStaticField(void (*visit)(const ScriptField& field, void* userData),
                                      void* userData)
{
    AutoLock lock(ScriptMetadataLock());
    for (const ScriptClass* klass : GetState().classes)
    {
        for (std::int32_t i = 0; i < klass->fieldCount; ++i)
        {
            if ((klass->fields[i].flags & kScriptFieldStatic) != 0 &&
                klass->fields[i].staticAddress != nullptr)
                visit(klass->fields[i], userData);
        }
    }
}

// The word may be an arbitrary value: it is looked up as an address and not read through. Array
// classes are recognised along with registered ones.
bool ScriptIsClassRecord(const void* word)
{
    AutoLock lock(ScriptMetadataLock());
    return GetState().classRecords.count(word) != 0;
}

// Local to the function so that it exists at first use, even from a static initialiser in another
// source. A thread that holds it can ask for it again: ScriptLivenessFromStatics has its fields
// visited under the lock, and its visitor calls ScriptIsClassRecord. The mutex type has to permit
// that.
Mutex& ScriptMetadataLock()
{
    static Mutex s_Lock;
    return s_Lock;
}

// Images ------------------------------------------------------------------------------

ScriptImage* ScriptGetCorlibImage()
{
    AutoLock lock(ScriptMetadataLock());
    // Creates the record if there is none, so the call also works before start-up.
    return &GetOrCreateImageRecord(kCorlibName)->image;
}

ScriptImage* ScriptFindImage(const char* name)
{
    ORVIX_CHECK(name != nullptr, nullptr, "ScriptFindImage: null name");
    AutoLock lock(ScriptMetadataLock());
    ImageRecord* record = FindImageRecord(name);
    return record != nullptr ? &record->image : nullptr;
}

// Images are numbered from 0 in creation order. An index past the end gives null without a report,
// so a caller can count up until it gets null.
ScriptImage* ScriptGetImage(int index)
{
    AutoLock lock(ScriptMetadataLock());
    std::vector<std::unique_ptr<ImageRecord>>& images = GetState().images;
    if (index < 0 || static_cast<std::size_t>(index) >= images.size())
        return nullptr;
    return &images[static_cast<std::size_t>(index)]->image;
}

// [SECTION] Queries ---------------------------------------------------------------

ScriptClass* ScriptClassFromName(ScriptImage* image, const char* namespaceName, const char* name)
{
    if (image == nullptr || name == nullptr)
        return nullptr;
    AutoLock lock(ScriptMetadataLock());
    ImageRecord* record = FindImageRecord(image->name);
    if (record == nullptr)
        return nullptr;
    // A nested class is asked for as "Outer/Inner". Generic instances are not in the name map and
    // give null; ScriptFindGenericInstance finds those.
    auto found = record->classes.find(ClassKey(namespaceName, name));
    return found != record->classes.end() ? found->second : nullptr;
}

// Searches the images in creation order and takes the first hit, so a core-library class wins over
// one with the same namespace and name in a later image.
ScriptClass* ScriptFindClass(const char* namespaceName, const char* name)
{
    if (name == nullptr)
        return nullptr;
    AutoLock lock(ScriptMetadataLock());
    const std::string key = ClassKey(namespaceName, name);
    // The core library is always the first image.
    for (const std::unique_ptr<ImageRecord>& record : GetState().images)
    {
        auto found = record->classes.find(key);
        if (found != record->classes.end())
            return found->second;
    }
    return nullptr;
}

// Finds another instance of the generic type that `sibling` is an instance of. Instances of one
// definition are recognised by equal image, namespace, name and argument count, and then told
// apart by comparing the argument class pointers in order. Given an instance for one argument
// type, it returns the one for another if that was registered; it does not create instances.
// `arguments` must hold `count` entries.
ScriptClass* ScriptFindGenericInstance(const ScriptClass* sibling, ScriptClass* const* arguments,
                                       std::int32_t count)
{
    if (sibling == nullptr || sibling->genericArgumentCount != count || count <= 0)
        return nullptr;
    AutoLock lock(ScriptMetadataLock());
    for (ScriptClass* klass : GetState().classes)
    {
        if (klass->genericArgumentCount != count || klass->image != sibling->image ||
            std::strcmp(klass->name, sibling->name) != 0 ||
            std::strcmp(klass->namespaceName, sibling->namespaceName) != 0)
            continue;
        bool same = true;
        for (std::int32_t i = 0; same && i < count; ++i)
            same = klass->genericArguments[i] == arguments[i];
        if (same)
            return klass;
    }
    return nullptr;
}

// Tells whether a value of `klass` can be used as `other`, so it covers interfaces and arrays as
// well as base classes. It takes no lock and works from the lists that LinkClass filled in. A null
// on either side gives false.
bool ScriptClassIsSubclassOf(const ScriptClass* klass, const ScriptClass* other)
{
    if (klass == nullptr || other == nullptr)
        return false;
    // Object accepts every class here, interfaces and value types included, though an interface
    // does not have Object in its supertypes.
    if (klass == other || other == ObjectClass())
        return true;
    // The list already includes inherited and extended interfaces, so one flat search is enough.
    if (IsInterface(other))
    {
        for (std::int32_t i = 0; i < klass->interfaceOffsetCount; ++i)
        {
            if (klass->interfaceOffsets[i].interfaceClass == other)
                return true;
        }
        return false;
    }
    // An array converts to another when its elements are references that convert: String[] is
    // usable as Object[]. Int32[] is not, because its elements are stored as bare values and not
    // as pointers. Identical array classes were accepted above.
    if (klass->rank != 0 && other->rank != 0)
    {
        if (klass->rank != other->rank)
            return false;
        const ScriptClass* element = klass->elementClass;
        const ScriptClass* otherElement = other->elementClass;
        return !element->isValueType && !otherElement->isValueType &&
               ScriptClassIsSubclassOf(element, otherElement);
    }
    // If `other` is a base, it sits in the chain at its own depth. For a class of depth 2 tested
    // against a base of depth 1, supertypes[1] is compared; a deeper `other` is ruled out before
    // the read.
    return other->depth <= klass->depth && klass->supertypes != nullptr &&
           klass->supertypes[other->depth] == other;
}

ScriptClass* ScriptArrayClassOf(ScriptClass* elementClass, int rank)
{
    ORVIX_CHECK(elementClass != nullptr, nullptr, "ScriptArrayClassOf: null element class");
    ORVIX_CHECK(rank == 1, nullptr,
                "ScriptArrayClassOf: arrays of rank %d are not supported; only one-dimensional "
                "arrays are",
                rank);
    // The common case needs no lock. This acquire load pairs with the release store at the end, so
    // the fields written before that store are visible to a thread that sees the pointer.
    if (ScriptClass* existing = elementClass->arrayClass.load(std::memory_order_acquire))
        return existing;
    AutoLock lock(ScriptMetadataLock());
    // Looked up again under the lock, because another thread may have made the class in between.
    // Without this, one element type could get two array classes, and type tests compare class
    // pointers.
    if (ScriptClass* existing = elementClass->arrayClass.load(std::memory_order_acquire))
        return existing;
    ScriptClass* arrayClass = ScriptHeapNewArray<ScriptClass>(1);
    arrayClass->elementClass = elementClass;
    arrayClass->rank = 1;
    arrayClass->isValueType = false;
    arrayClass->byvalType = {arrayClass, kScriptTypeSzArray, false};
    arrayClass->byrefType = {arrayClass, kScriptTypeSzArray, true};
    GetState().classRecords.insert(arrayClass);
    // Element classes are only complete once linked; arrays asked for while
    // the classes are being built are finished right after linking.
    if (s_IsLinked)
        LinkArrayClass(arrayClass);
    else
        GetState().pendingArrayClasses.push_back(arrayClass);
    // Published last, so that a reader on the lock-free path above does not see the record before
    // these steps are done.
    elementClass->arrayClass.store(arrayClass, std::memory_order_release);
    return arrayClass;
}

// Bytes that a variable, field or array element of this class takes, not the size of the object.
// Class types, strings and arrays take 8, one 64-bit pointer, however large the object is. Void
// gives 0; a null class or an unlisted type code gives -1, so callers must check before using the
// result as an unsigned size.
std::int32_t ScriptClassValueSize(const ScriptClass* klass)
{
    if (klass == nullptr)
        return -1;
    switch (klass->byvalType.code)
    {
    case kScriptTypeVoid:
        return 0;
    case kScriptTypeBoolean:
    case kScriptTypeI1:
    case kScriptTypeU1:
        return 1;
    case kScriptTypeChar:
    case kScriptTypeI2:
    case kScriptTypeU2:
        return 2;
    case kScriptTypeI4:
    case kScriptTypeU4:
    case kScriptTypeR4:
        return 4;
    case kScriptTypeI8:
    case kScriptTypeU8:
    case kScriptTypeR8:
    case kScriptTypeString:
    case kScriptTypePtr:
    case kScriptTypeClass:
    case kScriptTypeObject:
    case kScriptTypeSzArray:
    case kScriptTypeArray:
    case kScriptTypeI:
    case kScriptTypeU:
        return 8;
    case kScriptTypeValueType:
        // An enumeration keeps its underlying type in elementClass, so one over a 2-byte integer
        // gives 2.
        if (klass->isEnum)
            return ScriptClassValueSize(klass->elementClass);
        // instanceSize counts the object header that a boxed value has; the value on its own is
        // smaller by that amount.
        return static_cast<std::int32_t>(klass->instanceSize - kScriptObjectHeaderSize);
    case kScriptTypeGenericInst:
        if (klass->isValueType)
            return static_cast<std::int32_t>(klass->instanceSize - kScriptObjectHeaderSize);
        return 8;
    default:
        return -1;
    }
}

ScriptClass* ScriptClassFromType(const ScriptType* type)
{
    return type != nullptr ? type->klass : nullptr;
}

namespace
{
// Appends the display name by recursion: "Samples.Outer+Inner" for a nested class, "[]" after an
// array's element name, and generic arguments as "[A,B]" with their own full names. A nested class
// takes the namespace of its outermost declaring class. Nesting is written with '+' here but with
// '/' in the name index, so this text does not serve as a lookup name for nested classes.
void AppendFullName(std::string& out, const ScriptClass* klass)
{
    if (klass->rank != 0)
    {
        AppendFullName(out, klass->elementClass);
        out += "[]";
        return;
    }
    if (klass->declaringClass != nullptr)
    {
        AppendFullName(out, klass->declaringClass);
        out += '+';
    }
    else if (klass->namespaceName != nullptr && klass->namespaceName[0] != '\0')
    {
        out += klass->namespaceName;
        out += '.';
    }
    // Failure messages also name classes that were not registered, and those have no name to
    // append.
    out += klass->name != nullptr ? klass->name : "<unregistered>";
    if (klass->genericArgumentCount > 0)
    {
        out += '[';
        for (std::int32_t i = 0; i < klass->genericArgumentCount; ++i)
        {
            if (i != 0)
                out += ',';
            AppendFullName(out, klass->genericArguments[i]);
        }
        out += ']';
    }
}
} // namespace

// Returns a new buffer that the caller must release with ScriptRuntimeFree, which passes the same
// memory label as the allocation here. A by-reference type gets a trailing '&'.
char* ScriptTypeGetName(const ScriptType* type)
{
    ORVIX_CHECK(type != nullptr && type->klass != nullptr, nullptr, "ScriptTypeGetName: null type");
    std::string name;
    AppendFullName(name, type->klass);
    if (type->byRef)
        name += '&';
    char* buffer = static_cast<char*>(
        MemoryAllocate(name.size() + 1, kMemScriptingNativeRuntime, 16, "", __LINE__));
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return buffer;
}

std::string ScriptClassFullName(const ScriptClass* klass)
{
    std::string name;
    AppendFullName(name, klass);
    return name;
}

void ScriptRuntimeFree(void* buffer)
{
    if (buffer != nullptr)
        MemoryFree(buffer, kMemScriptingNativeRuntime);
}

// Searches from the class towards the root, so a field that hides a base field of the same name is
// the one returned. Static and instance fields are both considered, whatever their access flags.
ScriptField* ScriptClassGetField(const ScriptClass* klass, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const ScriptClass* c = klass; c != nullptr; c = c->parent)
    {
        for (std::int32_t i = 0; i < c->fieldCount; ++i)
        {
            if (std::strcmp(c->fields[i].name, name) == 0)
                return &c->fields[i];
        }
    }
    return nullptr;
}

// Returns the first match in declaration order, nearest class first. A parameterCount of -1
// accepts all overloads, so which one comes back then depends on the order of registration. Asking
// for static-only and instance-only together matches nothing.
ScriptMethod* ScriptClassFindMethod(const ScriptClass* klass, const char* name, int parameterCount,
                                    int flags)
{
    if (name == nullptr)
        return nullptr;
    const int shapeFlags = kScriptMethodSearchInstanceOnly | kScriptMethodSearchStaticOnly |
                           kScriptMethodSearchParameterless;
    for (const ScriptClass* c = klass; c != nullptr; c = c->parent)
    {
        for (std::int32_t i = 0; i < c->methodCount; ++i)
        {
            ScriptMethod* method = c->methods[i];
            if (std::strcmp(method->name, name) != 0)
                continue;
            if (parameterCount != -1 && method->parameterCount != parameterCount)
                continue;
            // A generic method definition that has not been given its type arguments is not
            // returned.
            if (method->isGeneric && !method->isInflated)
                continue;
            if ((flags & shapeFlags) != 0)
            {
                const bool isStatic = (method->flags & kScriptMethodStatic) != 0;
                if ((flags & kScriptMethodSearchStaticOnly) != 0 && !isStatic)
                    continue;
                if ((flags & kScriptMethodSearchInstanceOnly) != 0 && isStatic)
                    continue;
                if ((flags & kScriptMethodSearchParameterless) != 0 && method->parameterCount > 0)
                    continue;
            }
            return method;
        }
        // Tested after the class's own methods were searched, so the flag cuts off the base
        // classes and nothing else.
        if ((flags & kScriptMethodSearchThisClassOnly) != 0)
            break;
    }
    return nullptr;
}

const ScriptMethod* ScriptResolveVirtualMethod(const System::Object* object,
                                               const ScriptMethod* method)
{
    if (object == nullptr)
        return method;
    return ScriptClassResolveVirtualMethod(object->m_Class, method);
}

// Finds the method that a virtual call on an object of `klass` would run. Non-virtual, final and
// slotless methods come back unchanged, as does an interface method that the class has no block
// for, so a non-null method does not turn into null.
const ScriptMethod* ScriptClassResolveVirtualMethod(const ScriptClass* klass,
                                                    const ScriptMethod* method)
{
    if (klass == nullptr || method == nullptr)
        return method;
    if ((method->flags & kScriptMethodVirtual) == 0 || (method->flags & kScriptMethodFinal) != 0 ||
        method->slot < 0)
        return method;
    if (IsInterface(method->klass))
    {
        for (std::int32_t i = 0; i < klass->interfaceOffsetCount; ++i)
        {
            const ScriptInterfaceOffset& offset = klass->interfaceOffsets[i];
            // The interface's slot counts from the start of its block: with the block at 7, slot 1
            // is read from vtable[8].
            if (offset.interfaceClass == method->klass && offset.offset >= 0)
                return klass->vtable[offset.offset + method->slot].method;
        }
        return method;
    }
    // The limit is virtualSlotCount and not vtableCount, since entries beyond it belong to
    // interface blocks.
    if (method->slot < klass->virtualSlotCount)
        return klass->vtable[method->slot].method;
    return method;
}

const ScriptMethod* ScriptFindMethodByThunk(const void* thunk)
{
    AutoLock lock(ScriptMetadataLock());
    auto found = GetState().methodsByThunk.find(thunk);
    return found != GetState().methodsByThunk.end() ? found->second : nullptr;
}

// Compares the exact class; an attribute whose class derives from attributeClass is not a match.
bool ScriptAttributesContain(ScriptAttributeList& attributes, const ScriptClass* attributeClass)
{
    for (std::int32_t i = 0; i < attributes.count; ++i)
    {
        if (attributes.items[i].klass == attributeClass)
            return true;
    }
    return false;
}
