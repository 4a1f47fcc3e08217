// RenderLoop: the per-camera context in which one culling result becomes
// draw calls. A run splits the visible material slots into an opaque list
// (queue up to 2500) and a transparent list, draws them with the pass of the
// rendering path around the skybox and the opaque-only image effects, and
// lets forward-drawn objects reach the depth textures of a deferred path.
// The loop also carries the camera's image-effect lists and 15 temporary
// render-texture slots. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Camera/ImageFilters/ImageFilters.h"
#include "Runtime/Lighting/RenderLoop/QueuedRenderObject.h"

#include <cstdint>

class Camera;
class GlobalShaderState;
class RenderTexture;
class Shader;
class ShadowMapCache;
struct CullingOutput;
struct ShadowCullData;

enum : int
{
    kRenderLoopTemporaryTextureCount = 15,
    // Reading this slot yields the device's active render texture.
    kRenderLoopActiveTextureSlot = 1,
};

// Rendering paths as RunRenderLoop takes them.
enum RenderingPath : int
{
    kRenderPathVertexLit = 0,
    kRenderPathForward = 1,
    kRenderPathDeferredLighting = 2,
    kRenderPathDeferredShading = 3,
};

// The active colour space value of linear rendering.
constexpr int kLinearColorSpace = 1;

inline bool IsDeferredPath(int path)
{
    return path == kRenderPathDeferredLighting || path == kRenderPathDeferredShading;
}

struct RenderLoop
{
    Camera* camera = nullptr;
    // Set for the duration of a run, null outside.
    CullingOutput* cullingOutput = nullptr;
    ShadowCullData* shadowCullData = nullptr;
    ShadowMapCache* shadowMapCache = nullptr;
    Matrix4x4f worldToCamera;
    Rectf renderRect;
    Vector3f cameraPosition;
    bool sortOrthographic = false;
    bool skipRenderables = false;
    bool hasReplacementShader = false;
    // First queue (inclusive) and last (exclusive) of the list being drawn.
    std::int32_t queueRange[2] = {0, 0};
    dynamic_array<QueuedRenderObject> opaqueObjects{kMemRenderer};
    dynamic_array<QueuedRenderObject> transparentObjects{kMemRenderer};
    ImageFilters imageFilters;
    RenderTexture* temporaryTextures[kRenderLoopTemporaryTextureCount] = {};

    // Made by the camera's constructor, freed by its destructor (null is fine).
    static RenderLoop* Create(Camera& camera);
    static void Destroy(RenderLoop* loop);

    // The first step of a run: the camera's view, position and render
    // rectangle, the sort mode, empty lists and empty slots.
    static void Prepare(RenderLoop& loop, bool skipRenderables, bool hasReplacementShader);

    // No range checks: slot must be 0..14.
    static void SetTemporaryTexture(RenderLoop& loop, int slot, RenderTexture* texture);
    static RenderTexture* GetTemporaryTexture(const RenderLoop& loop, int slot);
    // Every filled slot and the frame's grab-pass textures go back to the
    // temporary pool; called once the camera has finished rendering.
    static void ReleaseTemporaryTextures(RenderLoop& loop);
};

// Fills the opaque and transparent lists from the loop's culling output (the
// loop is prepared). Shadows-only renderers add nothing; a slot whose
// replacement subshader cannot be matched is left out.
void BuildRenderLoopLists(RenderLoop& loop);

// Renders one culling result with the rendering path (0 vertex-lit,
// 1 forward, 2 deferred lighting, 3 deferred shading).
void RunRenderLoop(RenderLoop& loop, int renderingPath, CullingOutput& cullingOutput,
                   ShadowMapCache* shadowMapCache, bool skipRenderables);

// What a deferred opaque pass leaves to the forward pass, after it.
void RenderForwardOpaqueLeftovers(int renderingPath, RenderLoop& loop, CullingOutput& cullingOutput,
                                  bool depthIsWholeTarget, RenderTexture* depthTexture,
                                  RenderTexture* depthNormalsTexture,
                                  dynamic_array<QueuedRenderObject>& leftovers);

// Draws forward-rendered objects into the depth textures a deferred path
// produced; the camera's target is restored afterwards (only re-activated
// when restoreWithoutEffects, else onto the image-effect output).
void AddForwardObjectsToDepthTextures(Camera& camera, RenderTexture* depthTexture,
                                      RenderTexture* depthNormalsTexture,
                                      const dynamic_array<QueuedRenderObject>& objects,
                                      Shader* replacementShader, int replacementTag,
                                      bool depthIsWholeTarget, bool skipDepth,
                                      bool restoreWithoutEffects, GlobalShaderState& global);

// "Hidden/Camera-DepthNormalTexture" as the scripts' shaders map it, else the
// built-in one; null when neither exists or the device cannot run it.
Shader* GetDepthNormalsShader();
