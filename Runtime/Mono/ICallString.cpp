/*
 * Converts a binding's string argument to UTF-8 through the scripting string API.
 */
#include "Runtime/Mono/ICallString.h"

#include "Runtime/Mono/ScriptingObjectAPI.h"

std::string ICallString::ToUTF8() const
{
    return ScriptingStringToUTF8(str);
}
