/*
 * Reads and writes the array reference behind a script field by copying raw bytes at field
 * offsets, so that a plain array and a list look the same to the caller. Init settles which object
 * holds the array and through which field; Get and Set then work from that pair. Init has to run
 * first, since without an array field Get returns an empty slot and Set does nothing.
 */
#include "Runtime/Mono/ScriptSerialization/ScriptArrayAccessor.h"

#include "Runtime/Mono/ScriptSerialization/ScriptCommandRunner.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <cstring>

namespace
{
// A list's element count follows its item array reference.
constexpr std::int32_t kListCountAfterItems = sizeof(void*);

template <class T> T ReadScriptFieldValue(const ScriptTransferTarget& holder, std::int32_t offset)
{
    T value;
    std::memcpy(&value, holder.FieldAddress(offset), sizeof(value));
    return value;
}

template <class T>
void WriteScriptFieldValue(const ScriptTransferTarget& holder, std::int32_t offset, T value)
{
    std::memcpy(holder.FieldAddress(offset), &value, sizeof(value));
}
} // namespace

void ScriptArrayAccessor::Init(const ScriptTransferTarget& target, ScriptingFieldPtr field)
{
    ScriptingTypePtr type = ScriptingFieldGetType(field);
    m_IsArray = ScriptingTypeGetTypeEnum(type) == kScriptingTypeSzArray;
    if (m_IsArray)
    {
        m_ArrayField = field;
        m_Holder = target;
        m_ElementClass = ScriptingTypeGetClassOrElementClass(type);
        return;
    }
    m_ListField = field;
    m_Owner = target;
    m_ArrayField = ScriptingListItemsField(ScriptingClassFromType(type));
    m_Holder = GetOrCreateScriptFieldObject(field, target, false);
    m_ElementClass = m_ArrayField != nullptr
                         ? ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(m_ArrayField))
                         : nullptr;
}

ScriptArraySlot ScriptArrayAccessor::Get() const
{
    if (m_Holder.base == nullptr || m_ArrayField == nullptr)
        return ScriptArraySlot();
    const std::int32_t offset = ScriptingFieldGetOffset(m_ArrayField);
    ScriptArraySlot slot;
    slot.array = ReadScriptFieldValue<ScriptingArrayPtr>(m_Holder, offset);
    if (slot.array == nullptr)
        return ScriptArraySlot();
    // The item array of a list may have spare room, so its own length would expose unused
    // elements. A list of 3 elements over an item array of 4 gives length 3.
    slot.length = m_IsArray
                      ? ScriptingArrayGetLength(slot.array)
                      : ReadScriptFieldValue<std::int32_t>(m_Holder, offset + kListCountAfterItems);
    return slot;
}

void ScriptArrayAccessor::Set(const ScriptArraySlot& slot) const
{
    if (m_Holder.base == nullptr || m_ArrayField == nullptr)
        return;
    const std::int32_t offset = ScriptingFieldGetOffset(m_ArrayField);
    WriteScriptFieldValue(m_Holder, offset, slot.array);
    if (m_IsArray)
        return;
    // The empty slot from Get has length -1, which must not become a list's count; it is stored as
    // 0.
    WriteScriptFieldValue(m_Holder, offset + kListCountAfterItems,
                          slot.length < 0 ? std::int32_t(0) : slot.length);
    // This attaches a list that Init had to create. For a list that was already there, the same
    // reference is written again.
    if (m_Owner.base != nullptr)
        WriteScriptFieldValue(m_Owner, ScriptingFieldGetOffset(m_ListField),
                              static_cast<ScriptingObjectPtr>(m_Holder.base));
}
