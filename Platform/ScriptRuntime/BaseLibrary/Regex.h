// System.Text.RegularExpressions.Regex: the static Replace over the standard
// library's ECMAScript grammar. Patterns and texts are matched as code
// points, so a character outside the basic plane is one character;
// replacements use $1, $&, $$ as the grammar defines them.
//
//   String* digits = Regex::Replace(typed, ORVIX_STR("[^0-9.]"), String::get_Empty());
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace System::Text::RegularExpressions
{
struct Regex : Object
{
    // Every match of pattern in input replaced; a null argument raises
    // ArgumentNullException, a pattern the grammar refuses ArgumentException.
    static String* Replace(String* input, String* pattern, String* replacement);
};
} // namespace System::Text::RegularExpressions
