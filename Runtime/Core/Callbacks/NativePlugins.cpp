/*
 * Keeps the plug-in entries in one list in registration order and queries them by index. Removing
 * an entry moves the later ones down, so an index holds only until the next removal.
 */
#include "Runtime/Core/Callbacks/NativePlugins.h"

#include <cstring>
#include <vector>

namespace
{
std::vector<NativePluginEntry>& NativePluginList()
{
    static std::vector<NativePluginEntry> s_Plugins;
    return s_Plugins;
}

// The render-event callback counts as well as the definitions callback and the name; the library
// pointer is not compared.
bool SamePlugin(const NativePluginEntry& a, const NativePluginEntry& b)
{
    if (a.getEffectDefinitions != b.getEffectDefinitions || a.renderEvent != b.renderEvent)
        return false;
    // Two null names match, a null and a non-null one do not; strcmp must not receive null.
    if (a.name == nullptr || b.name == nullptr)
        return a.name == b.name;
    return std::strcmp(a.name, b.name) == 0;
}
} // namespace

void RegisterNativePlugin(const NativePluginEntry& entry)
{
    NativePluginList().push_back(entry);
}

void UnregisterNativePlugin(const NativePluginEntry& entry)
{
    std::vector<NativePluginEntry>& plugins = NativePluginList();
    for (auto it = plugins.begin(); it != plugins.end(); ++it)
    {
        if (SamePlugin(*it, entry))
        {
            // Erasing invalidates the iterator, hence the return. An entry registered twice needs
            // two calls.
            plugins.erase(it);
            return;
        }
    }
}

void ClearNativePlugins()
{
    NativePluginList().clear();
}

int GetNativePluginCount()
{
    return static_cast<int>(NativePluginList().size());
}

int GetNativePluginEffectDefinitions(int index, AudioEffectDefinition*** definitions)
{
    if (definitions != nullptr)
        *definitions = nullptr;
    const std::vector<NativePluginEntry>& plugins = NativePluginList();
    if (index < 0 || index >= static_cast<int>(plugins.size()) || definitions == nullptr ||
        plugins[static_cast<std::size_t>(index)].getEffectDefinitions == nullptr)
        return 0;
    const int count = plugins[static_cast<std::size_t>(index)].getEffectDefinitions(definitions);
    // A callback answering 3 but leaving the array null yields 0, so a positive count comes with a
    // non-null array.
    if (count <= 0 || *definitions == nullptr)
    {
        *definitions = nullptr;
        return 0;
    }
    return count;
}
