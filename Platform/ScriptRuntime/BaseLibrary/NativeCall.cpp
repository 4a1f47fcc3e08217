#include "Platform/ScriptRuntime/BaseLibrary/NativeCall.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"

#include <dlfcn.h>

#include <string>

void* ScriptNativeEntry::Resolve()
{
    if (void* function = m_Function.load(std::memory_order_acquire))
        return function;
    // The library stays loaded once an entry of it was found: the kept
    // pointer lives in it.
    if (void* library = dlopen(m_Library, RTLD_NOW | RTLD_LOCAL))
    {
        if (void* function = dlsym(library, m_Entry))
        {
            m_Function.store(function, std::memory_order_release);
            return function;
        }
        dlclose(library);
    }
    const std::string message =
        std::string("Unable to find method for p/invoke: '") + m_Entry + "'";
    ScriptRaise<System::NotSupportedException>(message.c_str());
}
