// OrvixEngine.SetupCoroutine: the engine's calls of script methods by name
// through the runtime's reflection (invokes and messages that name a method
// the script cache does not hold). Found by name by the scripting manager;
// main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace OrvixEngine
{
struct SetupCoroutine : System::Object
{
    // The instance method of that name (public or not, inherited too) on the
    // target's class, with the argument, or without one when it is null.
    // What the method raises arrives wrapped in TargetInvocationException;
    // no such method raises MissingMethodException.
    static System::Object* InvokeMember(System::Object* behaviour, System::String* name,
                                        System::Object* variable);
    // The same for a static method of the class.
    static System::Object* InvokeStatic(System::Type* klass, System::String* name,
                                        System::Object* variable);
};
} // namespace OrvixEngine
