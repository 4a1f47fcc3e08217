// The device's description of one colour or depth surface of a render
// target, and the set of surfaces a draw renders into.
#pragma once

#include <cstdint>

// Creation flags of a surface (bit n is 1 << n).
enum RenderSurfaceFlags : std::uint32_t
{
    kSurfaceCreateMipmap = 1u << 1,
    kSurfaceCreateSRGB = 1u << 2,
    // Depth-compare sampling (a shadow map).
    kSurfaceCreateShadowmap = 1u << 3,
    // A depth-surface option some callers ask for; no device here reads it.
    kSurfaceDepthOption = 1u << 5,
    // A placeholder without storage: never cleared, never written.
    kSurfaceCreateNeverUsed = 1u << 6,
    kSurfaceCreateAutoGenMips = 1u << 7,
    // The single-sample surface a multisampled colour surface resolves into.
    kSurfaceResolveTarget = 1u << 9,
    // The texture's storage is supplied by the platform.
    kSurfaceCreatePlatformTexture = 1u << 10,
};

// Load actions: 0 keep, 2 contents undefined (cleared or invalidated before
// drawing). Store actions: 0 keep, 1 contents not needed after the pass.
enum : std::uint8_t
{
    kSurfaceLoadKeep = 0,
    kSurfaceLoadDontCare = 2,
    kSurfaceStoreKeep = 0,
    kSurfaceStoreDontCare = 1,
};

// 40 bytes; every field zero in a new record. Width and height are the
// second and third 32-bit fields, which device-independent code reads.
struct RenderSurfaceBase
{
    // Engine texture holding the pixels; 0 when they live in a renderbuffer.
    std::int32_t textureID = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t volumeDepth = 0;
    std::int32_t samples = 0;
    std::uint32_t flags = 0;
    std::uint8_t loadAction = 0;
    std::uint8_t storeAction = 0;
    std::uint8_t isColor = 0;
    // A surface of the default framebuffer: its storage is the platform's.
    std::uint8_t isDefault = 0;
    std::uint32_t renderbuffer = 0;
    // Internal format of the storage (a GL enum on GL back ends).
    std::uint32_t glFormat = 0;
    // Texture dimension: 2 2D, 3 3D, 4 cube.
    std::int32_t dimension = 0;

    bool IsPlaceholder() const { return (flags & kSurfaceCreateNeverUsed) != 0; }
};
static_assert(sizeof(RenderSurfaceBase) == 40, "the surface record is 40 bytes");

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
    // 0 from every builder; compared with the rest of the binding.
    std::uint32_t reserved = 0;
    std::uint32_t flags = 0;
    // Load and store actions this binding hands the surfaces (0: keep).
    std::uint8_t colorLoadActions[kMaxColorRenderTargets] = {};
    std::uint8_t colorStoreActions[kMaxColorRenderTargets] = {};
    std::uint8_t depthLoadAction = 0;
    std::uint8_t depthStoreAction = 0;
};

// The binding of the surfaces; each surface's one-shot load and store actions
// move into it and are cleared on the surface.
RenderTargetSetup MakeRenderTargetSetup(int colorCount, RenderSurfaceBase* const* colorSurfaces,
                                        RenderSurfaceBase* depthSurface, int mipLevel, int cubeFace,
                                        std::uint32_t flags);
// The binding's actions other than 0 become its surfaces' pending ones, for
// a device that consumes them on the surfaces when the pass begins.
void ApplyRenderTargetActions(const RenderTargetSetup& setup);
