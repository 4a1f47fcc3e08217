/*
 * Keeps one process-wide map from binding names to native code addresses behind a single mutex.
 * Registering, resolving and counting reach it through GetRegistry, which builds it on first use,
 * and they hold the lock for the whole map access, so they may run on several threads at once.
 */
#include "Platform/ScriptRuntime/InternalCalls.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace
{
// std::string compares with char_traits<char>, which orders bytes as
// unsigned values: the byte-wise order the registry is defined by.
struct Registry
{
    Mutex lock;
    // std::less<> lets find take a string_view, so neither lookup has to build a std::string.
    std::map<std::string, const void*, std::less<>> bodies;
};

Registry& GetRegistry()
{
    static Registry s_Registry;
    return s_Registry;
}
} // namespace

void RegisterInternalCall(const char* name, const void* body)
{
    ORVIX_CHECK_VOID(name != nullptr && body != nullptr,
                     "RegisterInternalCall: a binding needs a name and a body (name %s)",
                     name != nullptr ? name : "(null)");
    Registry& registry = GetRegistry();
    AutoLock lock(registry.lock);
    registry.bodies.insert_or_assign(std::string(name), body);
}

const void* ResolveInternalCall(const char* name)
{
    if (name == nullptr)
        return nullptr;
    Registry& registry = GetRegistry();
    AutoLock lock(registry.lock);
    auto found = registry.bodies.find(std::string_view(name));
    if (found != registry.bodies.end())
        return found->second;
    const char* parenthesis = std::strchr(name, '(');
    if (parenthesis == nullptr)
        return nullptr;
    // With no entry for "A::B(int)" itself, the cut is 4 characters long and "A::B" is looked up,
    // so one entry can serve several overloads.
    found =
        registry.bodies.find(std::string_view(name, static_cast<std::size_t>(parenthesis - name)));
    return found != registry.bodies.end() ? found->second : nullptr;
}

int GetInternalCallCount()
{
    Registry& registry = GetRegistry();
    AutoLock lock(registry.lock);
    return static_cast<int>(registry.bodies.size());
}
