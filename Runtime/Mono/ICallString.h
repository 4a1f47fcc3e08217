// How a binding body receives a System.String argument: one word holding the
// managed string reference, which may be null. Script code passes the string
// reference itself; the two have the same calling convention.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <string>

struct ICallString
{
    ScriptingStringPtr str;

    bool IsNull() const { return str == nullptr; }
    // UTF-8 text (ScriptingStringToUTF8); null gives "".
    std::string ToUTF8() const;
    ScriptingStringPtr GetScriptingString() const { return str; }
};
static_assert(sizeof(ICallString) == sizeof(void*), "one word, passed like the reference");
