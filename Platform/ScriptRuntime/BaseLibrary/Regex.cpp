#include "Platform/ScriptRuntime/BaseLibrary/Regex.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

// GCC 12 reports a maybe-uninitialized std::function inside <regex> when
// building with the address sanitizer; the standard library's code is fine.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <string>

using System::String;
using System::Text::RegularExpressions::Regex;

namespace
{
// wchar_t holds a whole code point here; a lone surrogate passes as itself.
std::wstring CodePoints(String* text)
{
    const char16_t* units = text->GetChars();
    const std::int32_t length = text->GetLength();
    std::wstring points;
    points.reserve(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i)
    {
        const char32_t high = units[i];
        if (high >= 0xD800 && high <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
        {
            const char32_t low = units[++i];
            points.push_back(
                static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)));
        }
        else
        {
            points.push_back(static_cast<wchar_t>(high));
        }
    }
    return points;
}

String* FromCodePoints(const std::wstring& points)
{
    std::u16string units;
    units.reserve(points.size());
    for (const wchar_t point : points)
    {
        const auto value = static_cast<char32_t>(point);
        if (value >= 0x10000)
        {
            units.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
        }
        else
        {
            units.push_back(static_cast<char16_t>(value));
        }
    }
    return ScriptStringNewUTF16(units.data(), static_cast<std::int32_t>(units.size()));
}
} // namespace

String* Regex::Replace(String* input, String* pattern, String* replacement)
{
    if (input == nullptr)
        ScriptRaiseArgumentNull("input");
    if (pattern == nullptr)
        ScriptRaiseArgumentNull("pattern");
    if (replacement == nullptr)
        ScriptRaiseArgumentNull("replacement");
    std::wregex compiled;
    try
    {
        compiled.assign(CodePoints(pattern), std::regex_constants::ECMAScript);
    }
    catch (const std::regex_error&)
    {
        ScriptRaiseArgument("The regular expression pattern is not valid.");
    }
    std::wstring result;
    try
    {
        result = std::regex_replace(CodePoints(input), compiled, CodePoints(replacement));
    }
    catch (const std::regex_error&)
    {
        // The matcher's own limits (stack or complexity) on a pathological pattern.
        ScriptRaiseArgument("The regular expression is too complex for this input.");
    }
    return FromCodePoints(result);
}

namespace
{
ORVIX_SCRIPT_CLASS(System::Text::RegularExpressions::Regex, "mscorlib.dll",
                   "System.Text.RegularExpressions")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.Method<&Regex::Replace>("Replace");
}
} // namespace
