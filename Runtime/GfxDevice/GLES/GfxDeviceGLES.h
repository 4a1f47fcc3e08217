// The OpenGL ES back end's entry points for the rest of the engine: device
// creation and the hooks through which the device reaches the shell's GL
// context (create or select it, make it current, present, check it). The
// defaults run on the platform GL layer: they use the context that is
// current when the device starts, or make a headless one.
#pragma once

#include <cstdint>

class GfxDeviceStats;
class GfxThreadableDevice;

struct GLESPlatformHooks
{
    // Makes the master GL context current (API 2 or 3); false: none.
    bool (*init)(int apiVersion) = nullptr;
    // The native handle of the calling thread's current context.
    std::uintptr_t (*currentContext)() = nullptr;
    // Whether the context is usable, and whether it was recreated.
    bool (*checkState)(bool& recreated) = nullptr;
    bool (*acquireThread)() = nullptr;
    void (*releaseThread)() = nullptr;
    // Size of the current context's default framebuffer in pixels.
    bool (*surfaceSize)(int& width, int& height) = nullptr;
    // The finished frame with this frame's statistics.
    void (*present)(const GfxDeviceStats& stats) = nullptr;
    // The device is going away.
    void (*shutdown)() = nullptr;
};

// Entries left null take the defaults.
void SetGLESPlatformHooks(const GLESPlatformHooks& hooks);
const GLESPlatformHooks& GetGLESPlatformHooks();
// Size of the headless surface the default hooks make (64 x 64 unless set).
void SetGLESDefaultSurfaceSize(int width, int height);

// Level 4 chooses from the shell's rendering API (2 -> ES 2.0, 3 -> ES 3.0,
// 4 and 5 -> one below; others the highest); other values are used as the
// level. Null after a report when initialisation fails.
GfxThreadableDevice* CreateGfxDeviceGLES(int requestedLevel);

// The CPU block decoder uploads fall back on when the GPU lacks a compressed
// format. The texture system registers it; without one no format decodes.
struct TextureDecompressorGLES
{
    // Whether DecompressLevel can decode the format at all.
    bool (*canDecompress)(std::int32_t format) = nullptr;
    // Decodes one level into 32-bit RGBA at the destination size.
    bool (*decompressLevel)(std::int32_t format, int width, int height, const void* source,
                            int destinationWidth, int destinationHeight, void* destination) = nullptr;
};
// Null removes the decoder.
void SetTextureDecompressorGLES(const TextureDecompressorGLES* decompressor);
