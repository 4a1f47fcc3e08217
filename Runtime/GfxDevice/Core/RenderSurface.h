// The device's description of one colour or depth surface of a render
// target, and the set of surfaces a draw renders into.
#pragma once

#include <cstdint>

enum RenderSurfaceFlags : std::uint32_t
{
    // A placeholder without storage: never cleared, never written.
    kSurfaceCreateNeverUsed = 0x40,
};

struct RenderSurfaceBase
{
    std::int32_t textureID = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t samples = 1;
    std::uint32_t flags = 0;
    std::int32_t further = 0;
    bool colorSurface = false;
    // The shell's own back-buffer surfaces: sample count and format come from
    // the framebuffer that is current when they are bound.
    bool backBuffer = false;

    bool IsPlaceholder() const { return (flags & kSurfaceCreateNeverUsed) != 0; }
};

enum
{
    kMaxColorRenderTargets = 8,
};

struct RenderTargetSetup
{
    RenderSurfaceBase* color[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    std::int32_t colorCount = 0;
    std::int32_t mipLevel = 0;
    // -1: all faces.
    std::int32_t cubemapFace = -1;
    std::uint32_t flags = 0;
};
