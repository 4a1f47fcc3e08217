// Small readers the runtime tests share: a managed string as text, and the
// managed exception class a call raises.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <string>

inline std::string Text(System::String* string)
{
    return string == nullptr ? "(null)" : ScriptStringToUTF8(string);
}

// The managed exception class a call raises, or "" when it returns.
template <class F> std::string RaisedClass(F&& call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        const std::string what = wrapper.what();
        return what.substr(0, what.find(':'));
    }
    return "";
}

// "Full.ClassName: message" of what a call raised, or "" when it returns.
template <class F> std::string RaisedText(F&& call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        return wrapper.what();
    }
    return "";
}
