// The registrations of the generic containers that most sources use,
// instantiated once here for every program that links the script runtime:
// their headers declare these instances extern, so no other source compiles
// the registration (and every member it names) again.
#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/StackAndQueue.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace System::Collections::Generic
{
template const ScriptClassRegistration<List<Object*>> List<Object*>::s_ScriptRegistration;
template const ScriptClassRegistration<List<String*>> List<String*>::s_ScriptRegistration;
template const ScriptClassRegistration<List<std::int32_t>> List<std::int32_t>::s_ScriptRegistration;
template const ScriptClassRegistration<Dictionary<Object*, Object*>>
    Dictionary<Object*, Object*>::s_ScriptRegistration;
template const ScriptClassRegistration<Dictionary<std::int32_t, Object*>>
    Dictionary<std::int32_t, Object*>::s_ScriptRegistration;
template const ScriptClassRegistration<Stack<Object*>> Stack<Object*>::s_ScriptRegistration;
} // namespace System::Collections::Generic
