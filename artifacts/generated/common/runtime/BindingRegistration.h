// Registration of the scripting API's native bodies. Each body has one
// registration function holding a single AddInternalCall with the binding's
// name (without its parameter list) and the body's address. Each API area's
// file lists its registration functions in a ScriptBindingRegistrationList,
// which links itself at static initialisation (no allocation);
// RegisterScriptBindings runs every listed function once during start-up,
// before any script code runs. Libraries with bindings are linked whole, so
// no list is dropped.
//
//   static void Register_OrvixEngine_Object_get_name()
//   {
//       AddInternalCall("OrvixEngine.Object::get_name", (const void*)&ObjectGetNameBody);
//   }
//   static const ScriptBindingRegistrationFunction kObjectBindings[] = {
//       &Register_OrvixEngine_Object_get_name, ...};
//   static const ScriptBindingRegistrationList s_ObjectBindings(kObjectBindings);
#pragma once

#include <cstddef>

// Registers one body under its full binding name (insert or replace).
void AddInternalCall(const char* name, const void* body);

typedef void (*ScriptBindingRegistrationFunction)();

class ScriptBindingRegistrationList
{
public:
    template <std::size_t N>
    explicit ScriptBindingRegistrationList(const ScriptBindingRegistrationFunction (&functions)[N])
        : ScriptBindingRegistrationList(functions, N)
    {
    }
    ScriptBindingRegistrationList(const ScriptBindingRegistrationFunction* functions,
                                  std::size_t count);
    ScriptBindingRegistrationList(const ScriptBindingRegistrationList&) = delete;
    ScriptBindingRegistrationList& operator=(const ScriptBindingRegistrationList&) = delete;

private:
    friend int RegisterScriptBindings();
    const ScriptBindingRegistrationFunction* m_Functions;
    std::size_t m_Count;
    ScriptBindingRegistrationList* m_Next;
};

// Runs every registration function of every list once; a second call does
// nothing. Returns the number of registration functions run by this call.
int RegisterScriptBindings();
