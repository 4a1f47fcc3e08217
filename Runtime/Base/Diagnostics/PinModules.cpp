/*
 * Gathers the paths of loaded modules that contain a fragment, then reopens each one by path with
 * flags that keep it mapped.
 */
#include "Runtime/Base/Diagnostics/PinModules.h"

#if defined(__SANITIZE_ADDRESS__)
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

namespace
{
struct Search
{
    const char* fragment;
    std::vector<std::string> names;
};

int FindModule(dl_phdr_info* info, std::size_t, void* data)
{
    auto* search = static_cast<Search*>(data);
    if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, search->fragment) != nullptr)
        search->names.push_back(info->dlpi_name);
    // Zero continues the walk; any other value would stop it at this module.
    return 0;
}
} // namespace

void PinLoadedModules(const char* pathFragment)
{
    Search search{pathFragment, {}};
    dl_iterate_phdr(&FindModule, &search);
    // RTLD_NOLOAD maps nothing new, and RTLD_NODELETE outlasts the handle, which is therefore not
    // kept.
    for (const std::string& name : search.names)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void PinLoadedModules(const char*) {}
#endif
