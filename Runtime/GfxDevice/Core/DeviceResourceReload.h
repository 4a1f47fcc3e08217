// What the device's lost or released resources mean above the device layer.
// Textures, shaders and render textures keep device objects the device layer
// cannot name; each of those systems registers here how it rebuilds or drops
// them, and GfxDevice::ReloadDeviceResources runs the lists a loss or a
// recreated context calls for. Registered at start-up, run on the main
// thread (the thread that owns the device).
#pragma once

#include "Runtime/Core/Callbacks/GlobalCallbackList.h"

// Which lists GfxDevice::ReloadDeviceResources runs.
enum DeviceResourceReloadFlags : int
{
    // Back to the back buffer, then every render texture gives up its surfaces
    // (they are made again when next used).
    kDeviceReleaseRenderTextures = 1 << 0,
    // Every shader drops its programs and is parsed again.
    kDeviceReloadShaders = 1 << 1,
    // Every texture is unloaded from the device and uploaded again.
    kDeviceReloadTextures = 1 << 2,
    kDeviceReloadAll = kDeviceReleaseRenderTextures | kDeviceReloadShaders | kDeviceReloadTextures,
};

typedef void (*DeviceResourceCallbackFunction)();

struct DeviceResourceCallbacks
{
    GlobalCallbackList<DeviceResourceCallbackFunction> reloadTextures;
    GlobalCallbackList<DeviceResourceCallbackFunction> reloadShaders;
    GlobalCallbackList<DeviceResourceCallbackFunction> releaseRenderTextures;
};

// The process-wide lists (constant-initialised to empty).
DeviceResourceCallbacks& GetDeviceResourceCallbacks();

// What modules above the device keep on it beyond textures, shaders and
// render textures (canvas buffers, text meshes, dynamic font glyphs). The
// device runs these when its resources go: at engine clean-up and when a lost
// context comes back recreated. At most kMaxCallback entries each.
struct GfxDeviceCallbacks
{
    // Caches of device meshes empty themselves first.
    GlobalCallbackList<DeviceResourceCallbackFunction> flushCaches;
    // Owners of device buffers delete them and mark themselves for a rebuild.
    GlobalCallbackList<DeviceResourceCallbackFunction> releaseResources;
    // After a recreated context has reloaded textures and shaders.
    GlobalCallbackList<DeviceResourceCallbackFunction> resourcesRecreated;
};

// The process-wide lists (constant-initialised to empty).
GfxDeviceCallbacks& GetGfxDeviceCallbacks();
// flushCaches, then releaseResources.
void InvokeGfxDeviceReleaseCallbacks();
void InvokeGfxDeviceRecreatedCallbacks();
