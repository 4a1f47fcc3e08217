/*
 * Formats pointer type names into the caller's buffer, moving to the next name source when one
 * gives null or an empty string.
 */
#include "Runtime/Core/Objects/PPtr.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"

#include <cstdio>

const char* FormatPPtrTypeString(int classID, char* buffer, std::size_t size)
{
    const char* name = nullptr;
    if (const EngineClassRow* row = FindEngineClassRow(classID))
        name = row->name;
    if (name == nullptr || name[0] == '\0')
        name = ClassIDToString(classID);
    if (name == nullptr || name[0] == '\0')
        name = "Object";
    // A name too long for size is cut short, still null-terminated if size is not 0.
    std::snprintf(buffer, size, "PPtr<%s>", name);
    return buffer;
}
