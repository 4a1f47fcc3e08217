// Managed strings: the header, a 32-bit length and that many UTF-16 code
// units (kept terminated by a 0 unit that the length does not count).
// Strings are immutable once handed out and live in memory the collector
// does not scan. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Runtime/Base/Strings/UTF16String.h"

#include <cstddef>
#include <cstdint>

namespace System
{
struct String : Object
{
    std::int32_t m_Length;
    // The first of m_Length units; the rest follow in the same block.
    char16_t m_FirstChar;

    const char16_t* GetChars() const { return &m_FirstChar; }
    char16_t* GetChars() { return &m_FirstChar; }
    std::int32_t GetLength() const { return m_Length; }

    // Managed members.
    std::int32_t get_Length() { return m_Length; }
    // Raises IndexOutOfRangeException outside [0, Length).
    char16_t get_Chars(std::int32_t index);
    // Ordinal comparison; null equals only null.
    static bool Equals(String* a, String* b);
    using Object::Equals;
    static bool op_Equality(String* a, String* b) { return Equals(a, b); }
    static bool op_Inequality(String* a, String* b) { return !Equals(a, b); }
    static bool IsNullOrEmpty(String* value) { return value == nullptr || value->m_Length == 0; }
    // Null counts as empty.
    static String* Concat(String* a, String* b);
    static String* get_Empty();

    // Overrides of System.Object.
    bool Equals_Impl(Object* other);
    std::int32_t GetHashCode_Impl();
    String* ToString_Impl() { return this; }
};
} // namespace System

// Byte offsets the engine and compiled code rely on.
inline constexpr std::size_t kScriptStringLengthOffset = 16;
inline constexpr std::size_t kScriptStringCharsOffset = 20;

// A string from NUL-terminated UTF-8. Malformed sequences become U+FFFD;
// characters outside the Basic Multilingual Plane become surrogate pairs.
// Null text is a caller's mistake: reported, null returned.
System::String* ScriptStringNew(const char* utf8);
// The same for exactly `byteLength` bytes (which may contain NULs).
System::String* ScriptStringNewUTF8(const char* utf8, std::size_t byteLength);
System::String* ScriptStringNewUTF16(const char16_t* units, std::int32_t length);
// A string of `length` zero units, to be filled before it is handed out.
// A negative length raises OverflowException.
System::String* ScriptStringAllocate(std::int32_t length);

// The one string of that content kept for the process (string literals and
// String.Intern); later calls with the same units return the same object.
System::String* ScriptStringIntern(const char16_t* units, std::int32_t length);

// The characters as the engine's UTF-16 text borrows them (valid while the
// string lives); a null string gives {null, 0}.
ScriptStringView ScriptStringGetView(const System::String* string);

// A string literal of script code, interned on first use:
//   System::String* greeting = ORVIX_STR("Hello");
#define ORVIX_STR(literal)                                                                         \
    (                                                                                              \
        []() -> System::String*                                                                    \
        {                                                                                          \
            static System::String* const s_Literal =                                               \
                ScriptStringIntern(u"" literal, sizeof(u"" literal) / sizeof(char16_t) - 1);       \
            return s_Literal;                                                                      \
        }())
