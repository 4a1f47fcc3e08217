// The argument check of the generic serialisable events: one element of an
// invocation's argument array against the event's type parameter. Main
// thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace OrvixEngine
{
namespace Events
{
// ArgumentException naming the argument's runtime type and the expected one.
[[noreturn]] void RaiseArgumentTypeMismatch(System::Object* argument, System::Type* expected);

// Null and instances of T pass; anything else raises.
template <class T> void CheckArgumentType(System::Object* argument)
{
    if (argument != nullptr && !ScriptIsInstanceOf(argument, ScriptClassOf<T>()))
        RaiseArgumentTypeMismatch(argument, ScriptTypeObjectOf<T>());
}
} // namespace Events
} // namespace OrvixEngine
