// Managed strings: the header, a 32-bit length and that many UTF-16 code
// units (kept terminated by a 0 unit that the length does not count).
// Strings are immutable once handed out and live in memory the collector
// does not scan. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Runtime/Base/Strings/UTF16String.h"

#include <cstddef>
#include <cstdint>

template <class E> struct ScriptArray;
System::String* ScriptStringNew(const char* utf8);

// An argument of String.Format as an object: values boxed, statics read.
template <class T> System::Object* ScriptBoxFormatArgument(T&& value)
{
    using U = std::remove_cvref_t<decltype(ScriptValueOf(value))>;
    if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*> ||
                  (std::is_array_v<U> && std::is_same_v<std::remove_extent_t<U>, char>))
        return reinterpret_cast<System::Object*>(ScriptStringNew(value));
    else if constexpr (std::is_same_v<U, std::nullptr_t>)
        return nullptr;
    else
        return ScriptBoxValue<U>(ScriptValueOf(value));
}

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
    // `a + b + c ...` of any script values: strings, literals ("lap "),
    // numbers, bool, char16_t, objects (through ToString); null adds nothing.
    template <class... A> static String* Concat(A&&... parts)
    {
        ScriptTextBuffer text;
        (ScriptAppendValue(text, parts), ...);
        return text.ToManagedString();
    }
    static String* get_Empty();

    // The common members, culture-invariant and ordinal unless said
    // otherwise. Indices out of range raise ArgumentOutOfRangeException, a
    // null argument ArgumentNullException, as script code expects.
    String* Substring(std::int32_t startIndex);
    String* Substring(std::int32_t startIndex, std::int32_t length);
    std::int32_t IndexOf(char16_t value, std::int32_t startIndex = 0);
    std::int32_t IndexOf(String* value, std::int32_t startIndex = 0);
    std::int32_t LastIndexOf(char16_t value);
    std::int32_t LastIndexOf(String* value);
    bool Contains(String* value);
    bool StartsWith(String* value);
    bool EndsWith(String* value);
    String* Replace(String* oldValue, String* newValue);
    String* Replace(char16_t oldChar, char16_t newChar);
    String* Trim();
    String* TrimStart();
    String* TrimEnd();
    String* ToUpperInvariant();
    String* ToLowerInvariant();
    String* ToUpper() { return ToUpperInvariant(); }
    String* ToLower() { return ToLowerInvariant(); }
    String* PadLeft(std::int32_t totalWidth, char16_t paddingChar = u' ');
    String* PadRight(std::int32_t totalWidth, char16_t paddingChar = u' ');
    // Split on any of the separators; empty parts kept.
    ScriptArray<String*>* Split(char16_t separator);
    ScriptArray<String*>* Split(ScriptArray<char16_t>* separators);
    // Ordinal comparison: negative, zero or positive.
    static std::int32_t CompareOrdinal(String* a, String* b);
    // Invariant-culture order: letters compare case-blind first, lower case
    // before upper case on a tie; null sorts first.
    static std::int32_t Compare(String* a, String* b);
    static std::int32_t Compare(String* a, String* b, bool ignoreCase);
    std::int32_t CompareTo(String* other) { return Compare(this, other); }
    static String* Join(String* separator, ScriptArray<String*>* values);
    template <class... A> static String* Join(String* separator, A&&... values)
    {
        ScriptTextBuffer text;
        bool first = true;
        ((first ? void(first = false) : text.Append(separator), ScriptAppendValue(text, values)),
         ...);
        return text.ToManagedString();
    }
    // String.Format: "{index[,alignment][:format]}", "{{" and "}}" for braces.
    // A bad format or an index past the arguments raises FormatException.
    template <class... A> static String* Format(ScriptTextView format, A&&... args)
    {
        System::Object* boxed[sizeof...(A) + 1] = {ScriptBoxFormatArgument(args)...};
        return FormatBoxed(format, boxed, static_cast<std::int32_t>(sizeof...(A)));
    }
    static String* Format(ScriptTextView format, ScriptArray<Object*>* args);
    static String* FormatBoxed(ScriptTextView format, Object* const* args, std::int32_t count);

    // Overrides of System.Object.
    bool Equals_Impl(Object* other);
    std::int32_t GetHashCode_Impl();
    String* ToString_Impl() { return this; }
};
} // namespace System

// The invariant simple upper-case mapping of one UTF-16 unit
// (String.ToUpperInvariant's and the case-blind ordinal comparer's).
char16_t ScriptToUpperUnit(char16_t c);
// Char.IsWhiteSpace of one UTF-16 unit (String.Trim's test).
bool ScriptIsWhiteSpaceUnit(char16_t c);
// Char.IsLetter or Char.IsDigit of one UTF-16 unit, by the C library's
// UTF-8 character classes; a lone surrogate is neither.
bool ScriptIsLetterOrDigitUnit(char16_t c);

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

// The text as UTF-8 (null: empty).
std::string ScriptStringToUTF8(const System::String* string);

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
