/*
 * Gives each event record its own copy of the command name, while the other fields are copied as
 * plain values. Copying and assigning both go through CopyValues for the fields and DuplicateName
 * for the text.
 */
#include "Runtime/Services/Input/InputEventRecord.h"

#include "Runtime/Base/Memory/Memory.h"

#include <cstring>

namespace
{
char* DuplicateName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The size includes the terminating zero, so an empty name still gets one byte and stays
    // distinct from null.
    const std::size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(MemoryAllocate(size, kMemNewDelete, 16, "", __LINE__));
    std::memcpy(copy, name, size);
    return copy;
}
} // namespace

InputEventRecord::InputEventRecord(const InputEventRecord& other)
{
    CopyValues(other);
    commandName = DuplicateName(other.commandName);
}

InputEventRecord& InputEventRecord::operator=(const InputEventRecord& other)
{
    if (this == &other)
        return *this;
    CopyValues(other);
    SetCommandName(other.commandName);
    return *this;
}

InputEventRecord::~InputEventRecord()
{
    MemoryFreeNoThrow(commandName, kMemNewDelete);
}

void InputEventRecord::SetCommandName(const char* name)
{
    // Copy first: name may point into the text being replaced.
    char* copy = DuplicateName(name);
    MemoryFree(commandName, kMemNewDelete);
    commandName = copy;
}

// Leaves commandName out, since a copied pointer would be freed by both records. A new plain field
// must be added here or copies lose it.
void InputEventRecord::CopyValues(const InputEventRecord& other)
{
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
}
