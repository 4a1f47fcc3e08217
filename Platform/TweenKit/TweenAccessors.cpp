/*
 * Finds how a named value of a script class is read and written, and does the copying. A lookup
 * prefers a registered getter and setter, on the class or its nearest base, and falls back to a
 * public instance field made of floats or text. Results, including failures, are cached until the
 * next registration. Accessors are kept in records that are not removed, so the pointers handed
 * out stay valid while tweens hold them. Field accessors copy memory at an offset into the target;
 * registered ones call their functions, which can report failure.
 */
#include "Platform/TweenKit/TweenAccessors.h"

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TweenKit
{
namespace
{
// Owns the characters that the accessor's name points to, so callers may pass a temporary string.
// Records sit behind unique_ptr because moving one could leave that pointer dangling.
struct AccessorRecord
{
    TweenAccessor accessor;
    std::string name;
};

// Typed registrations, and every resolution made (misses as null), keyed by
// (class, name). Lives for the process: script classes never go away.
struct Registry
{
    std::vector<std::unique_ptr<AccessorRecord>> records;
    std::map<std::pair<const ScriptClass*, std::string>, const TweenAccessor*> registered;
    std::map<std::pair<const ScriptClass*, std::string>, const TweenAccessor*> resolved;
};

Registry& GetRegistry()
{
    // Built on first use, so registrations made during static initialisation find it ready.
    static Registry s_Registry;
    return s_Registry;
}

const TweenAccessor* AddRecord(const TweenAccessor& accessor, const char* name)
{
    auto record = std::make_unique<AccessorRecord>();
    record->accessor = accessor;
    record->name = name;
    // Must follow the assignment to the record's own string; the caller's pointer may not outlive
    // the call.
    record->accessor.name = record->name.c_str();
    const TweenAccessor* result = &record->accessor;
    GetRegistry().records.push_back(std::move(record));
    return result;
}

// 1 for a float, 2-4 for a value type made only of 2-4 floats, else 0.
std::int32_t FloatComponents(const ScriptType* type)
{
    if (type == nullptr || type->byRef)
        return 0;
    if (type->code == kScriptTypeR4)
        return 1;
    if (type->code != kScriptTypeValueType || type->klass == nullptr || type->klass->isEnum)
        return 0;
    const ScriptClass* value = type->klass;
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < value->fieldCount; ++i)
    {
        const ScriptField& field = value->fields[i];
        // Static fields take no room in the value, so they neither count nor disqualify the type.
        if ((field.flags & kScriptFieldStatic) != 0)
            continue;
        // The floats must follow each other without gaps, as they are copied as one block: the
        // third must lie 8 bytes past the object header. Field offsets include that header even
        // for value types.
        if (field.type == nullptr || field.type->code != kScriptTypeR4 ||
            field.offset != static_cast<std::int32_t>(kScriptObjectHeaderSize + count * 4))
            return 0;
        ++count;
    }
    // A struct with a single float is rejected, although a plain float field counts as 1.
    return count >= 2 && count <= 4 ? count : 0;
}

// Walks from the class up to its bases, and the first field of that name decides. If it is
// private, static or of another type, the search ends with null rather than trying a base's field
// of the same name.
const TweenAccessor* FindField(ScriptClass* klass, const char* name)
{
    for (const ScriptClass* owner = klass; owner != nullptr; owner = owner->parent)
    {
        for (std::int32_t i = 0; i < owner->fieldCount; ++i)
        {
            const ScriptField& field = owner->fields[i];
            if (std::strcmp(field.name, name) != 0)
                continue;
            const bool isPublicInstance =
                (field.flags & kScriptFieldStatic) == 0 &&
                (field.flags & kScriptFieldAccessMask) == kScriptFieldPublic;
            const bool isText = field.type != nullptr && !field.type->byRef &&
                                field.type->code == kScriptTypeString;
            const std::int32_t count = isText ? 0 : FloatComponents(field.type);
            if (!isPublicInstance || (count == 0 && !isText))
                return nullptr;
            TweenAccessor accessor;
            accessor.klass = klass;
            accessor.componentCount = count;
            accessor.isText = isText;
            accessor.fieldOffset = field.offset;
            return AddRecord(accessor, name);
        }
    }
    return nullptr;
}
} // namespace

namespace
{
// Fixed-size copies, so that each compiles to plain moves.
template <class To, class From> void CopyComponents(To* to, From* from, std::int32_t count)
{
    switch (count)
    {
    case 1:
        std::memcpy(to, from, sizeof(float));
        break;
    case 2:
        std::memcpy(to, from, sizeof(float) * 2);
        break;
    case 3:
        std::memcpy(to, from, sizeof(float) * 3);
        break;
    default:
        std::memcpy(to, from, sizeof(float) * 4);
        break;
    }
}
} // namespace

bool TweenAccessor::Read(System::Object* target, float* values) const
{
    // An offset of 0 or more marks a field accessor, which cannot fail. Only a getter can return
    // false, and the tween clock then kills the tween. Components beyond the count are left
    // untouched in `values`.
    if (fieldOffset >= 0)
    {
        CopyComponents(values, reinterpret_cast<const char*>(target) + fieldOffset, componentCount);
        return true;
    }
    return get(target, values);
}

bool TweenAccessor::Write(System::Object* target, const float* values) const
{
    if (fieldOffset >= 0)
    {
        CopyComponents(reinterpret_cast<char*>(target) + fieldOffset, values, componentCount);
        return true;
    }
    return set(target, values);
}

// Works on fields only: Register never marks an accessor as text, so text accessors come from
// FindField with a valid offset. The reference is copied, not the characters.
System::String* TweenAccessor::ReadText(System::Object* target) const
{
    System::String* text = nullptr;
    std::memcpy(&text, reinterpret_cast<const char*>(target) + fieldOffset, sizeof(text));
    return text;
}

void TweenAccessor::WriteText(System::Object* target, System::String* text) const
{
    std::memcpy(reinterpret_cast<char*>(target) + fieldOffset, &text, sizeof(text));
}

bool TweenAccessors::Register(ScriptClass* klass, const char* name, std::int32_t componentCount,
                              TweenGetter get, TweenSetter set)
{
    ORVIX_CHECK(klass != nullptr && name != nullptr && get != nullptr && set != nullptr, false,
                "Tween accessor registration needs a class, a name, a getter and a setter");
    // The tween clock holds values in arrays of four floats, so a larger count would overrun them.
    ORVIX_CHECK(componentCount >= 1 && componentCount <= 4, false,
                "Tween accessor %s.%s: %d components (1-4 allowed)", klass->name, name,
                componentCount);
    TweenAccessor accessor;
    accessor.klass = klass;
    accessor.componentCount = componentCount;
    accessor.get = get;
    accessor.set = set;
    Registry& registry = GetRegistry();
    // Registering the same pair again replaces the entry, but the old record stays alive for
    // tweens already using it. The cache is emptied as a whole because subclasses may have cached
    // a base's result or a miss.
    registry.registered[{klass, name}] = AddRecord(accessor, name);
    // A new registration may change what earlier lookups found.
    registry.resolved.clear();
    return true;
}

bool TweenAccessors::RegisterRotation(ScriptClass* klass, const char* name, TweenGetter get,
                                      TweenSetter set)
{
    if (!Register(klass, name, 3, get, set))
        return false;
    // The map holds const pointers, but the record itself is not const, so the cast is allowed.
    // The flag makes absolute tweens of these angles take the shorter turn.
    const_cast<TweenAccessor*>(GetRegistry().registered[{klass, name}])->isRotation = true;
    return true;
}

const TweenAccessor* TweenAccessors::Resolve(ScriptClass* klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    Registry& registry = GetRegistry();
    const auto key = std::make_pair(static_cast<const ScriptClass*>(klass), std::string(name));
    // A cached null also returns here, so the warning for a missing property appears once per
    // class and name until a registration clears the cache.
    if (auto found = registry.resolved.find(key); found != registry.resolved.end())
        return found->second;

    const TweenAccessor* accessor = nullptr;
    for (const ScriptClass* owner = klass; owner != nullptr && accessor == nullptr;
         owner = owner->parent)
    {
        // Registrations on the class and all its bases are tried before any field, so one made on
        // a base wins over a field declared in the subclass.
        if (auto typed = registry.registered.find({owner, key.second});
            typed != registry.registered.end())
            accessor = typed->second;
    }
    if (accessor == nullptr)
        accessor = FindField(klass, name);
    // Stored under the class asked for, not the base where it was found, so the next lookup skips
    // the walk.
    registry.resolved[key] = accessor;
    if (accessor == nullptr)
    {
        const std::string message = std::string("Tween kit: ") + klass->namespaceName + "." +
                                    klass->name + " has no tweenable property '" + name + "'";
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, 0);
    }
    return accessor;
}
} // namespace TweenKit
