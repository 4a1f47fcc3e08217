// What the camera render functions (Camera::Render and its steps, defined in
// this library) share beyond Camera.h: the seams through which later drawing
// features join a render and the camera events at which they run. Main
// thread.
#pragma once

class Camera;
class GfxDevice;
namespace Orvix
{
class Material;
}

// The points of a camera render at which attached command buffers run.
enum CameraEvent : int
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    // The G-buffer (deferred shading) or normals-and-specular buffer
    // (deferred lighting), the lighting, and the final pass of either path.
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    // Forward or vertex-lit drawing of the opaque list.
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    // Forward or vertex-lit drawing of the transparent list.
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    // After the deferred reflection buffer is cleared; after its last probe.
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
    kCameraEventCount = 23,
};

// Drawing features that join a camera render when they exist; an unset
// entry means the feature is absent (no sky drawn, no command buffer, no
// flare or GUI layer component).
struct CameraRenderHooks
{
    void (*drawSkybox)(Orvix::Material& material, Camera& camera) = nullptr;
    void (*executeCommandBuffers)(Camera& camera, CameraEvent event) = nullptr;
    // The camera's enabled flare layer and GUI layer components draw.
    void (*renderFlareLayer)(Camera& camera) = nullptr;
    void (*renderGUILayer)(Camera& camera) = nullptr;
};
// Replaces the whole table; a default-constructed one uninstalls.
void SetCameraRenderHooks(const CameraRenderHooks& hooks);
const CameraRenderHooks& GetCameraRenderHooks();

// Begins a device frame unless one is open; false (nothing left open) when
// the device cannot begin one. began tells whether this call began it.
bool BeginFrameIfOutside(GfxDevice& device, bool& began);

// Cube-map renders (Camera::RenderToCubemap faces) in progress.
int GetCubemapRenderDepth();

// Runs the camera's command buffers of the event (none while the hook is unset).
void ExecuteCameraCommandBuffers(Camera& camera, CameraEvent event);
// Draws the skybox material for the camera; without a skybox drawer it says
// once that no sky is drawn.
void DrawSkybox(Orvix::Material& material, Camera& camera);
