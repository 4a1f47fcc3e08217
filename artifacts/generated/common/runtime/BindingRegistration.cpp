/*
 * Lists link themselves into a chain during static initialisation, and RegisterScriptBindings
 * later walks that chain once, letting each function pass its name and body to the runtime.
 */
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include "Platform/ScriptRuntime/InternalCalls.h"

namespace
{
// Constant initialisation sets this before any list's constructor runs, so no link is overwritten
// later.
constinit ScriptBindingRegistrationList* s_Lists = nullptr;
constinit bool s_Registered = false;
} // namespace

void AddInternalCall(const char* name, const void* body)
{
    RegisterInternalCall(name, body);
}

ScriptBindingRegistrationList::ScriptBindingRegistrationList(
    const ScriptBindingRegistrationFunction* functions, std::size_t count)
    : m_Functions(functions), m_Count(count), m_Next(s_Lists)
{
    s_Lists = this;
}

int RegisterScriptBindings()
{
    if (s_Registered)
        return 0;
    s_Registered = true;
    int count = 0;
    for (ScriptBindingRegistrationList* list = s_Lists; list != nullptr; list = list->m_Next)
    {
        for (std::size_t i = 0; i < list->m_Count; ++i)
        {
            list->m_Functions[i]();
            ++count;
        }
    }
    return count;
}
