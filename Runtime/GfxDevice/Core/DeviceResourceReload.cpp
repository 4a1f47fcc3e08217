/*
 * Holds the process-wide callback lists of the device's resource owners and runs them in a fixed
 * order. Other systems add to the lists through the two getters.
 */
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include <type_traits>

namespace
{
// A trivial type has no constructor or destructor to run, so entries registered during static
// initialisation survive whatever the order of the files.
static_assert(std::is_trivial_v<DeviceResourceCallbacks>);

constinit DeviceResourceCallbacks s_Callbacks{};

static_assert(std::is_trivial_v<GfxDeviceCallbacks>);
constinit GfxDeviceCallbacks s_GfxDeviceCallbacks{};
} // namespace

GfxDeviceCallbacks& GetGfxDeviceCallbacks()
{
    return s_GfxDeviceCallbacks;
}

void InvokeGfxDeviceReleaseCallbacks()
{
    s_GfxDeviceCallbacks.flushCaches.Invoke();
    s_GfxDeviceCallbacks.releaseResources.Invoke();
}

void InvokeGfxDeviceRecreatedCallbacks()
{
    s_GfxDeviceCallbacks.resourcesRecreated.Invoke();
}

DeviceResourceCallbacks& GetDeviceResourceCallbacks()
{
    return s_Callbacks;
}

void GfxDevice::ReloadDeviceResources(int flags)
{
    // Each bit is tested on its own, and the order is fixed: textures, shaders, then render
    // textures.
    if ((flags & kDeviceReloadTextures) != 0)
        s_Callbacks.reloadTextures.Invoke();
    if ((flags & kDeviceReloadShaders) != 0)
        s_Callbacks.reloadShaders.Invoke();
    if ((flags & kDeviceReleaseRenderTextures) != 0)
        s_Callbacks.releaseRenderTextures.Invoke();
}
