// System.Text.RegularExpressions: Regex (a compiled pattern with Matches,
// and the static Replace), Match and MatchCollection, over the standard
// library's ECMAScript grammar. Patterns and texts are matched as code
// points, so a character outside the basic plane is one character; a
// match's Index and Length count UTF-16 units, as the strings do.
// Replacements use $1, $&, $$ as the grammar defines them.
//
//   String* digits = Regex::Replace(typed, ORVIX_STR("[^0-9.]"), String::get_Empty());
//   auto* tags = ScriptNew<Regex>(ORVIX_STR("<[^<>]*>"));
//   for (Match* tag : *tags->Matches(line)) ... tag->get_Index(), tag->get_Length()
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace System::Collections
{
struct IEnumerator;
}

namespace System::Text::RegularExpressions
{
// One match: where it starts in the input and how long it is (UTF-16
// units), and its text.
struct Match : Object
{
    String* m_Value;
    std::int32_t m_Index;
    std::int32_t m_Length;

    std::int32_t get_Index() { return m_Index; }
    std::int32_t get_Length() { return m_Length; }
    String* get_Value() { return m_Value; }
    String* ToString_Impl() { return m_Value; }
};

// The matches of one Matches call, in input order.
struct MatchCollection : Object
{
    ScriptArray<Match*>* m_Matches;

    std::int32_t get_Count() { return m_Matches->Length(); }
    // Outside [0, Count) raises ArgumentOutOfRangeException.
    Match* get_Item(std::int32_t i);
    Collections::IEnumerator* GetEnumerator() { return m_Matches->GetEnumerator(); }

    Match** begin() { return m_Matches->Data(); }
    Match** end() { return m_Matches->Data() + m_Matches->Length(); }
};

struct Regex : Object
{
    String* m_Pattern;
    void* m_Compiled; // the compiled pattern (std::wregex), owned; freed by the finaliser

    // A null pattern raises ArgumentNullException, one the grammar refuses
    // ArgumentException naming the pattern.
    void Ctor(String* pattern);
    // Every non-overlapping match, left to right; an empty match is taken
    // once and the search goes on one character further. A null input
    // raises ArgumentNullException.
    MatchCollection* Matches(String* input);
    String* ToString_Impl() { return m_Pattern; }
    void Finalize_Impl();

    // Every match of pattern in input replaced; a null argument raises
    // ArgumentNullException, a pattern the grammar refuses ArgumentException.
    static String* Replace(String* input, String* pattern, String* replacement);
};
} // namespace System::Text::RegularExpressions
