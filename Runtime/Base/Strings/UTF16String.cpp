/*
 * Holds UTF-16 text either in a block of its own or as a borrowed pointer, with one flag deciding
 * whether the memory is freed. Converting from UTF-8 and copying allocate a block, while taking a
 * script string stores just its pointer. Assignments call FreeOwned first, which also leaves the
 * empty state that remains when there is nothing to take over.
 */
#include "Runtime/Base/Strings/UTF16String.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/UTFConversion.h"

#include <climits>
#include <cstring>

namespace
{
constexpr std::size_t kUnitBlockAlignment = 16;

std::uint16_t* AllocateUnits(std::size_t units)
{
    void* block = MemoryAllocate(units * sizeof(std::uint16_t), kMemUTF16String,
                                 kUnitBlockAlignment, "", __LINE__);
    // The router has reported the exhausted memory; the text cannot go on without it.
    if (block == nullptr)
        OrvixFatal("UTF16String: out of memory for %zu units", units);
    return static_cast<std::uint16_t*>(block);
}
} // namespace

UTF16String::UTF16String(const char* utf8) : m_Text(nullptr), m_Length(0), m_Owns(false)
{
    if (utf8 == nullptr || utf8[0] == '\0')
        return;
    std::size_t byteLength = std::strlen(utf8);
    // The unit count never exceeds the byte count; it must fit the int32 length.
    ORVIX_CHECK_VOID(byteLength <= static_cast<std::size_t>(INT32_MAX),
                     "UTF16String: text of %zu bytes is too long", byteLength);

    // Sized for the worst case, ASCII, where each byte becomes one unit. A 3-byte character uses
    // just one unit, so the tail of the block may stay unused.
    std::uint16_t* units = AllocateUnits(byteLength);
    std::size_t unitCount = 0;
    // The result can be ignored because a failed conversion also sets unitCount to 0, and the
    // block is still recorded as owned below.
    ConvertUTF8ToUTF16(utf8, byteLength, units, unitCount);
    m_Text = units;
    m_Length = static_cast<std::int32_t>(unitCount);
    m_Owns = true;
}

UTF16String::UTF16String(const UTF16String& other) : m_Text(nullptr), m_Length(0), m_Owns(false)
{
    CopyFrom(other);
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // Freeing first would destroy the source of a self-assignment.
    if (this != &other)
    {
        FreeOwned();
        CopyFrom(other);
    }
    return *this;
}

UTF16String::~UTF16String()
{
    FreeOwned();
}

void UTF16String::AssignScriptString(const ScriptStringView* scriptString)
{
    FreeOwned();
    if (scriptString != nullptr && scriptString->characters != nullptr && scriptString->length > 0)
    {
        // m_Owns is still false from FreeOwned, so these characters are not freed here.
        m_Text = scriptString->characters;
        m_Length = scriptString->length;
    }
}

void UTF16String::FreeOwned()
{
    if (m_Owns)
        MemoryFree(const_cast<std::uint16_t*>(m_Text), kMemUTF16String);
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
}

void UTF16String::CopyFrom(const UTF16String& other)
{
    if (other.m_Length <= 0)
        return;
    // A copy owns its units even when the source borrows them, so it can outlive the script
    // string.
    std::uint16_t* units = AllocateUnits(static_cast<std::size_t>(other.m_Length));
    std::memcpy(units, other.m_Text,
                static_cast<std::size_t>(other.m_Length) * sizeof(std::uint16_t));
    m_Text = units;
    m_Length = other.m_Length;
    m_Owns = true;
}
