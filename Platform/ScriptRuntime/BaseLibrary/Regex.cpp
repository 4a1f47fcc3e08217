/*
 * Runs script regular expressions on std::wregex by converting between the strings' UTF-16 units
 * and wide strings of code points. Patterns, inputs and replacements enter through CodePoints, and
 * Compile turns a grammar error into a script exception. Replace compiles its pattern on each
 * call, whereas a Regex instance compiles once in Ctor and Matches reuses m_Compiled until
 * Finalize_Impl frees it. Matches translates the matcher's positions back into UTF-16 units before
 * it builds the script objects. The registrations at the end describe the classes to the script
 * runtime.
 */
#include "Platform/ScriptRuntime/BaseLibrary/Regex.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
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
#include <memory>
#include <string>
#include <vector>

using System::String;
using System::Text::RegularExpressions::Match;
using System::Text::RegularExpressions::MatchCollection;
using System::Text::RegularExpressions::Regex;

namespace
{
// wchar_t holds a whole code point here; a lone surrogate passes as itself.
// When unitOffsets is given it receives, for each code point and one past
// the last, where it starts in the UTF-16 units.
std::wstring CodePoints(String* text, std::vector<std::int32_t>* unitOffsets = nullptr)
{
    const char16_t* units = text->GetChars();
    const std::int32_t length = text->GetLength();
    std::wstring points;
    points.reserve(static_cast<std::size_t>(length));
    if (unitOffsets != nullptr)
        unitOffsets->reserve(static_cast<std::size_t>(length) + 1);
    for (std::int32_t i = 0; i < length; ++i)
    {
        // Recorded before a low surrogate is consumed, so a pair gets one entry, the index of its
        // high half. The units 'a', D83D, DE00, 'b' give 0, 1, 3 and, after the loop, the end
        // entry 4.
        if (unitOffsets != nullptr)
            unitOffsets->push_back(i);
        const char32_t high = units[i];
        // The bound is tested before units[i + 1] is read; a high surrogate that ends the text
        // goes to the else branch.
        if (high >= 0xD800 && high <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
        {
            const char32_t low = units[++i];
            // D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            points.push_back(
                static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)));
        }
        else
        {
            points.push_back(static_cast<wchar_t>(high));
        }
    }
    // A match that reaches the end of the text looks up the entry one past the last point, so the
    // table needs it.
    if (unitOffsets != nullptr)
        unitOffsets->push_back(length);
    return points;
}

// The pattern compiled, or ArgumentException naming it and the grammar's reason.
std::wregex Compile(String* pattern)
{
    // The pattern must not be null here; Ctor and Replace check it first.
    try
    {
        return std::wregex(CodePoints(pattern), std::regex_constants::ECMAScript);
    }
    catch (const std::regex_error& error)
    {
        const std::string message = "Invalid pattern '" + ScriptStringToUTF8(pattern) +
                                    "': " + error.what();
        ScriptRaiseArgument(message.c_str());
    }
}

// The reverse of CodePoints: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and
// lower ten bits 0x200 give DE00. A lone surrogate is below 0x10000 and comes back unchanged.
String* FromCodePoints(const std::wstring& points)
{
    std::u16string units;
    // A lower bound only, since each point from 0x10000 up takes two units.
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
    // Outside the try block, so a refused pattern keeps Compile's own message instead of the one
    // about complexity.
    const std::wregex compiled = Compile(pattern);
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

Match* MatchCollection::get_Item(std::int32_t i)
{
    if (i < 0 || i >= m_Matches->Length())
        ScriptRaiseArgumentOutOfRange("i");
    return m_Matches->AtUnchecked(i);
}

void Regex::Ctor(String* pattern)
{
    if (pattern == nullptr)
        ScriptRaiseArgumentNull("pattern");
    m_Pattern = pattern;
    // Compiled before anything is owned, so a refused pattern leaks nothing.
    m_Compiled = std::make_unique<std::wregex>(Compile(pattern)).release();
}

void Regex::Finalize_Impl()
{
    // The field is a void*, so the cast restores the type whose destructor must run. A null field
    // deletes nothing, and clearing it keeps a second call from freeing the pattern twice.
    std::unique_ptr<std::wregex> compiled(static_cast<std::wregex*>(m_Compiled));
    m_Compiled = nullptr;
}

MatchCollection* Regex::Matches(String* input)
{
    if (input == nullptr)
        ScriptRaiseArgumentNull("input");
    std::vector<std::int32_t> unitOffsets;
    // A named local, because the regex iterator keeps iterators into this string and it must
    // outlive the loop.
    const std::wstring points = CodePoints(input, &unitOffsets);
    struct Found
    {
        std::int32_t index;
        std::int32_t length;
    };
    // The spans are gathered first because the script array needs its final length when it is
    // created.
    std::vector<Found> found;
    // Both creating the iterator and advancing it run a search, so both have to be inside the try
    // block.
    try
    {
        const auto& compiled = *static_cast<const std::wregex*>(m_Compiled);
        for (auto it = std::wsregex_iterator(points.begin(), points.end(), compiled);
             it != std::wsregex_iterator(); ++it)
        {
            const auto first = static_cast<std::size_t>(it->position(0));
            const auto last = first + static_cast<std::size_t>(it->length(0));
            // Point positions become unit positions through the table. With offsets 0, 1, 3, 4, a
            // match of the middle point has first 1 and last 2, giving index 1 and length 3 - 1 =
            // 2.
            found.push_back({unitOffsets[first], unitOffsets[last] - unitOffsets[first]});
        }
    }
    catch (const std::regex_error&)
    {
        ScriptRaiseArgument("The regular expression is too complex for this input.");
    }
    auto* matches = ScriptArrayNew<Match*>(static_cast<std::int64_t>(found.size()));
    const char16_t* units = input->GetChars();
    for (std::size_t i = 0; i < found.size(); ++i)
    {
        auto* match = ScriptNew<Match>();
        match->m_Index = found[i].index;
        match->m_Length = found[i].length;
        // Cut from the original units, so the text agrees with Index and Length without a
        // conversion back from code points.
        match->m_Value = ScriptStringNewUTF16(units + found[i].index, found[i].length);
        matches->AtUnchecked(static_cast<std::int32_t>(i)) = match;
    }
    // With no match the collection holds an empty array, not null, so its count and loops still
    // work.
    auto* collection = ScriptNew<MatchCollection>();
    collection->m_Matches = matches;
    return collection;
}

namespace
{
ORVIX_SCRIPT_CLASS(System::Text::RegularExpressions::Match, "mscorlib.dll",
                   "System.Text.RegularExpressions")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.Field("_value", &Match::m_Value, kScriptFieldPrivate);
    builder.Field("_index", &Match::m_Index, kScriptFieldPrivate);
    builder.Field("_length", &Match::m_Length, kScriptFieldPrivate);
    ORVIX_METHODS(get_Index, get_Length, get_Value);
    ORVIX_OVERRIDES(ToString);
}

ORVIX_SCRIPT_CLASS(System::Text::RegularExpressions::MatchCollection, "mscorlib.dll",
                   "System.Text.RegularExpressions")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<System::Collections::IEnumerable>();
    builder.Field("_matches", &MatchCollection::m_Matches, kScriptFieldPrivate);
    ORVIX_METHODS(get_Count, get_Item, GetEnumerator);
}

ORVIX_SCRIPT_CLASS(System::Text::RegularExpressions::Regex, "mscorlib.dll",
                   "System.Text.RegularExpressions")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.Field("pattern", &Regex::m_Pattern, kScriptFieldPrivate);
    builder.Field("_compiled", &Regex::m_Compiled, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR(String*);
    ORVIX_METHODS(Matches);
    // Finalize has to be listed for the runtime to know of it; m_Compiled is freed nowhere else.
    ORVIX_OVERRIDES(ToString, Finalize);
    builder.Method<&Regex::Replace>("Replace");
}
} // namespace
