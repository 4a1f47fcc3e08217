// Field renames the converting reader accepts: for (type name, current field
// name) the old names under which stored data may still carry the field. The
// strings are kept by reference, so only constant strings are registered.
//
// The process-wide table is made by a start-up callback (order -1, before the
// classes' modules register their renames) and freed at shut-down; a
// converting reader may carry one more table of its own. Registration happens
// on the main thread at start-up; lookups are read-only afterwards.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstring>

class NameConversionTable
{
public:
    NameConversionTable() : m_Entries(kMemSerialization) {}

    void Add(const char* typeName, const char* oldName, const char* currentName);
    // True when storedName is a registered old name of (typeName, currentName).
    bool IsAllowedOldName(const char* typeName, const char* currentName,
                          const char* storedName) const;
    bool IsEmpty() const { return m_Entries.empty(); }
    // Calls visit(oldName) for each old name registered for (typeName,
    // currentName), in registration order.
    template <class Visit>
    void ForEachOldName(const char* typeName, const char* currentName, Visit visit) const
    {
        for (const Entry& entry : m_Entries)
        {
            if (std::strcmp(entry.currentName, currentName) == 0 &&
                std::strcmp(entry.typeName, typeName) == 0)
                visit(entry.oldName);
        }
    }

private:
    struct Entry
    {
        const char* typeName;
        const char* oldName;
        const char* currentName;
    };
    dynamic_array<Entry> m_Entries;
};

// Adds oldName to the names allowed for (typeName, currentName). Reported and
// ignored before the start-up callbacks ran.
void RegisterAllowNameConversion(const char* typeName, const char* oldName,
                                 const char* currentName);
// The process-wide table; null before start-up and after shut-down.
const NameConversionTable* GetAllowedNameConversions();
