// Building text for managed strings: a native UTF-16 buffer that strings,
// literals, numbers and objects append to (String.Concat, String.Format,
// StringBuilder and number formatting share it), and the culture-invariant
// number formats script code uses. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace System
{
struct String;
}

// A format or other short text given either as a managed string or as a
// NUL-terminated ASCII/UTF-8 literal ("F2").
struct ScriptTextView
{
    const char16_t* units = nullptr;
    const char* bytes = nullptr;
    std::int32_t length = 0;

    ScriptTextView() = default;
    ScriptTextView(const char* text);
    ScriptTextView(System::String* text);
    ScriptTextView(std::nullptr_t) {}

    bool IsEmpty() const { return length == 0; }
    char16_t At(std::int32_t index) const
    {
        return units != nullptr ? units[index] : static_cast<char16_t>(bytes[index]);
    }
};

class ScriptTextBuffer
{
public:
    void Append(const char16_t* units, std::size_t count) { m_Text.append(units, count); }
    void Append(char16_t unit) { m_Text.push_back(unit); }
    void Append(System::String* text);
    // UTF-8 text (literals).
    void AppendUTF8(const char* text, std::size_t byteLength);
    void AppendUTF8(const char* text);
    void AppendRepeated(char16_t unit, std::int32_t count);

    std::u16string& Text() { return m_Text; }
    std::size_t Length() const { return m_Text.size(); }
    void Clear() { m_Text.clear(); }
    System::String* ToManagedString() const;

private:
    std::u16string m_Text;
};

// Number formatting ----------------------------------------------------------------
//
// Standard formats: C, D, E, F, G, N, P, R, X with an optional precision
// ("F2", "N0", "D2", "X8"); custom formats of 0, #, '.', ',', '%', quoted
// literals and a ';' negative section ("0.00", "#,##0", "+0;-0"). Empty or
// null format: "G". Culture-invariant. A bad format raises FormatException.

void ScriptAppendSigned(ScriptTextBuffer& out, std::int64_t value, int byteWidth,
                        ScriptTextView format);
void ScriptAppendUnsigned(ScriptTextBuffer& out, std::uint64_t value, int byteWidth,
                          ScriptTextView format);
void ScriptAppendFloating(ScriptTextBuffer& out, double value, bool isSingle,
                          ScriptTextView format);

template <class N> void ScriptAppendNumber(ScriptTextBuffer& out, N value, ScriptTextView format)
{
    if constexpr (std::is_floating_point_v<N>)
        ScriptAppendFloating(out, static_cast<double>(value), std::is_same_v<N, float>, format);
    else if constexpr (std::is_signed_v<N>)
        ScriptAppendSigned(out, static_cast<std::int64_t>(value), sizeof(N), format);
    else
        ScriptAppendUnsigned(out, static_cast<std::uint64_t>(value), sizeof(N), format);
}

// Appending any script value ---------------------------------------------------------
//
// Strings as they are (null: nothing), literals, char16_t, bool ("True"),
// numbers ("G"), enumerations by name, references through their virtual
// ToString (null: nothing), value types boxed and then the same.

System::String* ScriptObjectToString(System::Object* object);
void ScriptAppendBoxed(ScriptTextBuffer& out, ScriptClass* klass, const void* value);

template <class T> void ScriptAppendValue(ScriptTextBuffer& out, const T& value)
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, System::String*>)
        out.Append(value);
    else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*> ||
                       (std::is_array_v<U> && std::is_same_v<std::remove_extent_t<U>, char>))
        out.AppendUTF8(value);
    else if constexpr (std::is_same_v<U, char16_t>)
        out.Append(value);
    else if constexpr (std::is_same_v<U, bool>)
        out.AppendUTF8(value ? "True" : "False");
    else if constexpr (std::is_arithmetic_v<U>)
        ScriptAppendNumber(out, value, ScriptTextView());
    else if constexpr (kScriptIsReference<U>)
        out.Append(value != nullptr ? ScriptObjectToString(value) : nullptr);
    else if constexpr (std::is_same_v<U, std::nullptr_t>)
        return;
    else
        ScriptAppendBoxed(out, ScriptClassOf<U>(), &value);
}

template <class T, class Owner>
void ScriptAppendValue(ScriptTextBuffer& out, ScriptStatic<T, Owner>& value)
{
    ScriptAppendValue(out, value.Get());
}

// `value.ToString()` and `value.ToString(format)` of a number, and the
// first for anything ScriptAppendValue takes.
template <class T> System::String* ScriptToString(const T& value)
{
    ScriptTextBuffer text;
    ScriptAppendValue(text, value);
    return text.ToManagedString();
}
template <class N> System::String* ScriptToString(N value, ScriptTextView format)
{
    static_assert(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, "a number");
    ScriptTextBuffer text;
    ScriptAppendNumber(text, value, format);
    return text.ToManagedString();
}

// Parsing numbers -------------------------------------------------------------------
//
// Culture-invariant: white space around, a leading sign; integers are
// digits only; floating-point numbers also take a point, an exponent,
// thousands separators, "Infinity" and "NaN".

enum class ScriptParseResult
{
    kParsed,
    kBadFormat,
    kOverflow,
};

ScriptParseResult ScriptParseInteger(ScriptTextView text, bool isSigned, std::uint64_t maximum,
                                     std::int64_t& signedValue, std::uint64_t& unsignedValue);
ScriptParseResult ScriptParseFloating(ScriptTextView text, double& value);
// Raises FormatException, OverflowException or (null text)
// ArgumentNullException for a result that is not kParsed.
[[noreturn]] void ScriptRaiseParseFailure(ScriptParseResult result, bool isNull);

template <class N> ScriptParseResult ScriptParseNumber(ScriptTextView text, N& result)
{
    if constexpr (std::is_floating_point_v<N>)
    {
        double value = 0;
        const ScriptParseResult status = ScriptParseFloating(text, value);
        if (status == ScriptParseResult::kParsed)
            result = static_cast<N>(value);
        return status;
    }
    else
    {
        std::int64_t signedValue = 0;
        std::uint64_t unsignedValue = 0;
        const std::uint64_t maximum = static_cast<std::uint64_t>(std::numeric_limits<N>::max());
        const ScriptParseResult status =
            ScriptParseInteger(text, std::is_signed_v<N>, maximum, signedValue, unsignedValue);
        if (status == ScriptParseResult::kParsed)
            result =
                std::is_signed_v<N> ? static_cast<N>(signedValue) : static_cast<N>(unsignedValue);
        return status;
    }
}

// `N.Parse(text)`.
template <class N> N ScriptParse(System::String* text)
{
    N result{};
    const ScriptParseResult status = ScriptParseNumber(ScriptTextView(text), result);
    if (status != ScriptParseResult::kParsed || text == nullptr) [[unlikely]]
        ScriptRaiseParseFailure(status, text == nullptr);
    return result;
}

// `N.TryParse(text, out result)`: false (result 0) instead of raising.
template <class N> bool ScriptTryParse(System::String* text, N& result)
{
    result = N{};
    if (text == nullptr)
        return false;
    return ScriptParseNumber(ScriptTextView(text), result) == ScriptParseResult::kParsed;
}
