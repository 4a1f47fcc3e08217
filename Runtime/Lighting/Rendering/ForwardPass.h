// The forward pass: draws one list of queued objects with the forward
// lighting model. Every object gets a light block (ambient harmonics, main
// directional light, per-pixel and vertex lights), every material pass that
// fits its lighting becomes a pass record, the records are sorted on the job
// system and drawn in order through a DrawCallBatcher; each per-pixel light
// adds one "FORWARDADD" draw. Shadow maps of shadowed lights come from the
// camera's shadow-map cache or the shadow-map service before drawing. Main
// thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/RenderLoop/QueuedRenderObject.h"

#include <cstdint>

class Camera;
class GlobalShaderState;
class ShadowMapCache;
class VisibleLightList;
struct CullingOutput;
struct RenderLoop;
struct RendererLightEntry;
struct ShadowCullData;

// Camera events the pass raises around an opaque or a transparent list.
enum : int
{
    kForwardOpaqueEventBefore = kCameraEventBeforeForwardOpaque,
    kForwardOpaqueEventAfter = kCameraEventAfterForwardOpaque,
    kForwardTransparentEventBefore = kCameraEventBeforeForwardAlpha,
    kForwardTransparentEventAfter = kCameraEventAfterForwardAlpha,
};

// The per-object light lists of a cull: object i's lights are
// entries[offsets[i]] .. entries[offsets[i + 1] - 1].
struct ForwardObjectLights
{
    const RendererLightEntry* entries = nullptr;
    const std::uint32_t* offsets = nullptr;
};

// What the pass reads of the render loop running it.
struct ForwardPassView
{
    Camera* camera = nullptr;
    CullingOutput* cullingOutput = nullptr;
    const ShadowCullData* shadowCullData = nullptr;
    ShadowMapCache* shadowMapCache = nullptr;
    Matrix4x4f worldToCamera;
    Rectf renderRect;
    // First queue (inclusive) and last (exclusive) of the list.
    std::int32_t firstQueue = 0;
    std::int32_t lastQueue = 0;
    bool skipRenderables = false;
    // The camera's opaque sort mode: 0 as the device prefers, 1 distance
    // buckets, anything else none.
    std::int32_t opaqueSortMode = 0;
    // Null: no object has lights of its own (the main light still applies).
    const ForwardObjectLights* objectLights = nullptr;
    // The camera's command buffers at an event, and re-activating its target
    // with set-up flags; unset entries do nothing.
    void (*raiseCameraEvent)(Camera& camera, int event) = nullptr;
    void (*setupRenderDefault)(Camera& camera, GlobalShaderState& global, std::uint32_t flags) = nullptr;
};

// opaque: the opaque order, events 10/11 instead of 16/17, and shadows.
// drawSingly: objects that are not statically batched never join a run.
// clearFirst: the camera is cleared first, else the device forgets the
// contents of the active surfaces. lights may be null (no lights).
void RenderForwardPass(const ForwardPassView& view, dynamic_array<QueuedRenderObject>& objects, bool opaque,
                       bool drawSingly, const VisibleLightList* lights, bool clearFirst);

// The pass inside a run of the loop: the loop's camera, culling output,
// shadow data and cache, view, rectangle, queue range and renderables switch.
void RenderForwardPass(RenderLoop& loop, dynamic_array<QueuedRenderObject>& objects, bool opaque, bool drawSingly,
                       const VisibleLightList* lights, bool clearFirst);
