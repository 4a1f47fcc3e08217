// What render textures and the temporary pool need of the cameras: the
// current camera's viewport, dropping cameras that render into a surface
// being destroyed, and binding a texture (or the back buffer) the way the
// cameras do. The camera code fills the table; every entry may stay empty,
// and then there is no current camera, no camera to drop, and binding the
// back buffer falls back to the device's own back-buffer surfaces.
// Main thread.
#pragma once

#include <cstdint>

struct GfxRectInt;
struct RenderTargetSetup;
struct RenderSurfaceBase;
class RenderTexture;

struct RenderTextureCameraServices
{
    // The current camera's screen viewport rounded to pixels (the cameras'
    // RoundRectToPixels) and whether it is rendering now; false when there
    // is no current camera.
    bool (*getCurrentCameraViewport)(GfxRectInt& viewport, bool& isRendering) = nullptr;
    // Every camera whose current target uses the surface reports it and
    // drops its target texture.
    void (*releaseCamerasUsingSurface)(RenderSurfaceBase* surface) = nullptr;
    // Binds the texture's surfaces (creating it first), or the back buffer
    // for null; face -1 for all faces.
    bool (*setRenderTextureActive)(RenderTexture* texture, int mipLevel, int face,
                                   std::uint32_t flags) = nullptr;
};

// Replaces the whole table; a default-constructed one uninstalls.
void SetRenderTextureCameraServices(const RenderTextureCameraServices& services);
const RenderTextureCameraServices& GetRenderTextureCameraServices();

// A render buffer as scripts hand it over: the render texture's instance ID
// (one of the screen resolves to none) and the device surface.
struct ScriptRenderBuffer
{
    std::int32_t renderTexture = 0;
    RenderSurfaceBase* surface = nullptr;
};

// Whether bindings may use render textures: the device can, and the build
// uses them. When not, every binding goes to the back buffer.
bool AreRenderTexturesUsable();
// The record a script's buffers bind: their surfaces, level, face and the
// low bytes of the given actions; with render textures unusable, the back
// buffer's surfaces and no actions.
RenderTargetSetup BuildRenderTargetBinding(int colorCount, const ScriptRenderBuffer* colors,
                                           const ScriptRenderBuffer& depth, int mipLevel, int face,
                                           const std::int32_t* colorLoadActions,
                                           const std::int32_t* colorStoreActions, std::uint8_t depthLoadAction,
                                           std::uint8_t depthStoreAction);
// Binds a script's colour and depth buffer, consuming the surfaces' pending
// actions; a screen buffer, or a texture gone or without a colour surface,
// binds the back buffer (level 0, all faces).
bool SetRenderTargetFromBuffers(const ScriptRenderBuffer& color, const ScriptRenderBuffer& depth, int mipLevel,
                                int face);

// The current camera's pixel viewport; false without a camera.
bool GetCurrentCameraPixelViewport(GfxRectInt& viewport, bool* isRendering = nullptr);
// Binds the device's back-buffer surfaces, whatever the camera services say.
bool SetBackBufferActive(int mipLevel, int face, std::uint32_t flags);
// The camera services' binding, or (without them) the back buffer alone.
bool SetRenderTextureActive(RenderTexture* texture, int mipLevel, int face, std::uint32_t flags);
// True when the device binds more than one colour attachment at once.
bool CanBindMultipleRenderTargets();
