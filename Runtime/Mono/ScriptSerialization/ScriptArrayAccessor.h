// Access to the array behind a script field whose type is a one-dimensional
// array or the core library's List<T> (its item array, with the list's
// element count as the length). An accessor holds managed references: it
// lives on the stack of the command that uses it.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCommands.h"

class ScriptArrayAccessor
{
public:
    // For a list field, the holder is the field's list; a null list is
    // replaced by a new constructed one that is not stored until Set. A
    // target with a null base gives a null holder (the element class is
    // still known).
    void Init(const ScriptTransferTarget& target, ScriptingFieldPtr field);

    // The array and its length (a list's element count); {null, -1} when
    // the array or the holder is null.
    ScriptArraySlot Get() const;
    // Stores the slot's array into the holder; for a list also its length
    // as the element count and the list into the owner's field.
    void Set(const ScriptArraySlot& slot) const;

    ScriptingClassPtr ElementClass() const { return m_ElementClass; }
    bool IsArray() const { return m_IsArray; }

private:
    ScriptingFieldPtr m_ArrayField = nullptr;
    ScriptTransferTarget m_Holder;
    ScriptingClassPtr m_ElementClass = nullptr;
    bool m_IsArray = true;
    ScriptingFieldPtr m_ListField = nullptr;
    ScriptTransferTarget m_Owner;
};
