// The interface registry and the graphics interface; the registry map is
// filled at start-up and emptied at shut-down.
#include "Runtime/GfxDevice/Core/PluginInterfaces.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include <map>

namespace
{
GfxDeviceEventCallback s_DeviceEventCallbacks[kMaxDeviceEventCallbacks] = {};
int s_DeviceEventCallbackCount = 0;
// Published renderer number: nothing in this program changes it.
int s_PublishedRenderer = 4;

// The map is a function-local static, built on first use, so it exists whichever static
// initialiser asks for it first.
std::map<PluginInterfaceGUID, void*>& Interfaces()
{
    static std::map<PluginInterfaceGUID, void*> s_Map;
    return s_Map;
}

// An identifier that was not registered gives null, so callers must test the result.
void* GetInterface(PluginInterfaceGUID guid)
{
    auto found = Interfaces().find(guid);
    return found != Interfaces().end() ? found->second : nullptr;
}

// A second registration of the same identifier is dropped without a report. The map stores the
// bare pointer and does not own the object.
void RegisterInterface(PluginInterfaceGUID guid, void* pluginInterface)
{
    // The first registration of an identifier stays.
    Interfaces().emplace(guid, pluginInterface);
}

int GetRenderer()
{
    return s_PublishedRenderer;
}

// Duplicates are not checked: a callback registered twice takes two of the 32 entries and needs
// two removals.
void RegisterDeviceEventCallback(GfxDeviceEventCallback callback)
{
    if (s_DeviceEventCallbackCount >= kMaxDeviceEventCallbacks)
    {
        ReportLogMessage("Callback registration failed. Increase kMaxCallback.", 0, __FILE__,
                         __LINE__, kLogModeError, 0);
        return;
    }
    s_DeviceEventCallbacks[s_DeviceEventCallbackCount++] = callback;
}

// Removes the first match only; an unknown callback changes nothing.
void UnregisterDeviceEventCallback(GfxDeviceEventCallback callback)
{
    for (int i = 0; i < s_DeviceEventCallbackCount; ++i)
    {
        if (s_DeviceEventCallbacks[i] != callback)
            continue;
        // Later entries move down one place to keep registration order: removing A from A, B, C
        // leaves B, C and a count of 2.
        for (int j = i + 1; j < s_DeviceEventCallbackCount; ++j)
            s_DeviceEventCallbacks[j - 1] = s_DeviceEventCallbacks[j];
        s_DeviceEventCallbacks[--s_DeviceEventCallbackCount] = nullptr;
        return;
    }
}

PluginGraphicsInterface s_GraphicsInterface = {GetRenderer, RegisterDeviceEventCallback,
                                                UnregisterDeviceEventCallback};
PluginInterfaceRegistry s_Registry = {GetInterface, RegisterInterface};

// The registered object has static storage, so the pointer stays valid after this returns.
void RegisterGraphicsInterface(void*)
{
    RegisterInterface(kPluginGraphicsInterfaceGUID, &s_GraphicsInterface);
}

// Empties the map without deleting the interfaces; the device event callback list is left as it
// is.
void ClearInterfaces(void*)
{
    Interfaces().clear();
}

StartupShutdownRegistrar s_PluginInterfacesRegistrar(RegisterGraphicsInterface, ClearInterfaces);
} // namespace

PluginInterfaceRegistry& GetPluginInterfaceRegistry()
{
    return s_Registry;
}

int GetDeviceEventCallbackCount()
{
    return s_DeviceEventCallbackCount;
}

GfxDeviceEventCallback GetDeviceEventCallback(int index)
{
    return index >= 0 && index < s_DeviceEventCallbackCount ? s_DeviceEventCallbacks[index] : nullptr;
}
