// The registry through which linked native plug-ins reach engine services,
// each interface under a 128-bit identifier, and the graphics interface the
// device layer registers in it: the renderer number and the device event
// callback list.
#pragma once

#include <cstdint>

struct PluginInterfaceGUID
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    bool operator<(const PluginInterfaceGUID& other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
};

typedef void (*GfxDeviceEventCallback)(int eventType);

struct PluginGraphicsInterface
{
    int (*GetRenderer)();
    void (*RegisterDeviceEventCallback)(GfxDeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(GfxDeviceEventCallback callback);
};

constexpr PluginInterfaceGUID kPluginGraphicsInterfaceGUID = {0x7CBA0A9CA4DDB544ull,
                                                              0x8C5AD4926EB17B11ull};

// What plug-ins receive: the two registry entry points.
struct PluginInterfaceRegistry
{
    void* (*GetInterface)(PluginInterfaceGUID guid);
    void (*RegisterInterface)(PluginInterfaceGUID guid, void* pluginInterface);
};

PluginInterfaceRegistry& GetPluginInterfaceRegistry();

enum
{
    kMaxDeviceEventCallbacks = 32,
};

// The device event callbacks in registration order.
int GetDeviceEventCallbackCount();
GfxDeviceEventCallback GetDeviceEventCallback(int index);
