/*
 * Keeps the process-wide table of accepted field renames in static storage, built and destroyed by
 * registrar callbacks instead of static construction. Registration appends through a checked free
 * function, and lookup is a linear scan that compares strings by content. Outside the table's
 * lifetime the getter returns null, which callers must handle.
 */
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include <cstring>
#include <new>

namespace
{
// Constructed and destroyed only by the registrar callbacks below.
alignas(NameConversionTable) unsigned char s_TableStorage[sizeof(NameConversionTable)];
NameConversionTable* s_Table = nullptr;

void CreateTable(void*)
{
    // A repeated call keeps the existing table and its entries.
    if (s_Table == nullptr)
        s_Table = new (s_TableStorage) NameConversionTable();
}

void DestroyTable(void*)
{
    if (s_Table == nullptr)
        return;
    // Placement new needs an explicit destructor call; the cleared pointer lets a later start-up
    // build the table again.
    s_Table->~NameConversionTable();
    s_Table = nullptr;
}

StartupShutdownRegistrar s_TableRegistrar(CreateTable, DestroyTable, -1);
} // namespace

void NameConversionTable::Add(const char* typeName, const char* oldName, const char* currentName)
{
    m_Entries.push_back({typeName, oldName, currentName});
}

bool NameConversionTable::IsAllowedOldName(const char* typeName, const char* currentName,
                                           const char* storedName) const
{
    for (const Entry& entry : m_Entries)
    {
        // After Add("T", "a", "b"), current name "b" with stored name "a" matches, but not the
        // reverse.
        if (std::strcmp(entry.oldName, storedName) == 0 &&
            std::strcmp(entry.currentName, currentName) == 0 &&
            std::strcmp(entry.typeName, typeName) == 0)
            return true;
    }
    return false;
}

void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* currentName)
{
    ORVIX_CHECK_VOID(typeName != nullptr && oldName != nullptr && currentName != nullptr,
                     "RegisterAllowNameConversion: null name");
    ORVIX_CHECK_VOID(s_Table != nullptr,
                     "RegisterAllowNameConversion (%s, %s, %s) before the start-up callbacks ran",
                     typeName, oldName, currentName);
    s_Table->Add(typeName, oldName, currentName);
}

const NameConversionTable* GetAllowedNameConversions()
{
    return s_Table;
}
