/*
 * Turns a failed argument check into an ArgumentException whose text gives the argument's runtime
 * type first and the expected type second.
 */
#include "Scripts/OrvixEngine/Events/ArgumentTypeCheck.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

void OrvixEngine::Events::RaiseArgumentTypeMismatch(System::Object* argument,
                                                    System::Type* expected)
{
    // Both callers let null pass before coming here, since null has no class to report.
    System::Type* actual = ScriptClassGetSystemType(ScriptNullCheck(argument)->GetClass());
    System::String* message = System::String::Format(
        "An argument of type {0} was passed where {1} is expected.", actual, expected);
    ScriptRaise(ScriptNew<System::ArgumentException>(message));
}
