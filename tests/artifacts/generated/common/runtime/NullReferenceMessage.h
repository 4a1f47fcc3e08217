// The message of the NullReferenceException a call raises, for the binding
// tests of guarded bodies ("GetRef").
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <string>

// "another exception" or "no exception" when the call raised none.
template <class Call> std::string NullReferenceMessageOf(Call call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        if (auto* nullReference = ScriptCatch<System::NullReferenceException>(wrapper))
            return ScriptingStringToUTF8(nullReference->get_Message());
        return "another exception";
    }
    return "no exception";
}
