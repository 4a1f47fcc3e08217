// Enumerations: names and values come from the registration
// (ORVIX_ENUM_VALUES, as literal static fields), so ToString, Parse and
// GetValues work on any registered enumeration; [Flags] enumerations
// (builder.Attribute<System::FlagsAttribute>()) print and parse
// combinations as "A, B".
//
//   ScriptToString(Mode::On)                    // "On" (also in Concat and Format)
//   Mode mode = ScriptEnumParse<Mode>(text);    // Enum.Parse(typeof(Mode), text)
//   ScriptArray<Mode>* all = ScriptEnumGetValues<Mode>();
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptText.h"

#include <cstdint>
#include <type_traits>

// The name of a value ("A, B" for flags; the number when no name fits).
System::String* ScriptEnumName(ScriptClass* enumClass, std::int64_t value);
// False when a name is unknown or the text is empty.
bool ScriptEnumParseValue(ScriptClass* enumClass, ScriptTextView text, bool ignoreCase,
                          std::int64_t& value);
// The declared values in declaration order.
std::int32_t ScriptEnumValueCount(ScriptClass* enumClass);
std::int64_t ScriptEnumValueAt(ScriptClass* enumClass, std::int32_t index);
[[noreturn]] void ScriptRaiseEnumNotFound(System::String* text);

template <class E> E ScriptEnumParse(System::String* text, bool ignoreCase = false)
{
    static_assert(std::is_enum_v<E>, "an enumeration");
    if (text == nullptr)
        ScriptRaiseArgumentNull("value");
    std::int64_t value = 0;
    if (!ScriptEnumParseValue(ScriptClassOf<E>(), ScriptTextView(text), ignoreCase, value))
        ScriptRaiseEnumNotFound(text);
    return static_cast<E>(value);
}

template <class E> bool ScriptEnumTryParse(System::String* text, E& result, bool ignoreCase = false)
{
    std::int64_t value = 0;
    const bool parsed =
        text != nullptr &&
        ScriptEnumParseValue(ScriptClassOf<E>(), ScriptTextView(text), ignoreCase, value);
    result = parsed ? static_cast<E>(value) : E{};
    return parsed;
}

template <class E> ScriptArray<E>* ScriptEnumGetValues()
{
    ScriptClass* klass = ScriptClassOf<E>();
    const std::int32_t count = ScriptEnumValueCount(klass);
    ScriptArray<E>* values = ScriptArrayNew<E>(count);
    for (std::int32_t i = 0; i < count; ++i)
        values->AtUnchecked(i) = static_cast<E>(ScriptEnumValueAt(klass, i));
    return values;
}

// `value.HasFlag(flag)`.
template <class E> bool ScriptEnumHasFlag(E value, E flag)
{
    using U = std::underlying_type_t<E>;
    return (static_cast<U>(value) & static_cast<U>(flag)) == static_cast<U>(flag);
}
