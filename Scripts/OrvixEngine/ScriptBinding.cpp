/*
 * Turns a binding's full name into the address of its native body, raising MissingMethodException
 * with that name when the lookup finds none, so callers never receive null.
 */
#include "Scripts/OrvixEngine/ScriptBinding.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"

#include <string>

const void* ScriptResolveBinding(const char* fullName)
{
    if (const void* body = ResolveInternalCall(fullName))
        return body;
    const std::string message = std::string("No native body is registered for the binding ") +
                                (fullName != nullptr ? fullName : "(null)");
    ScriptRaise<System::MissingMethodException>(message.c_str());
}
