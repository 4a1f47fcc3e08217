// Rendering path 2, the light pre-pass: the opaque list is drawn three
// times. Its "PREPASSBASE" passes write normals and specular into one buffer
// and depth into the camera's; every light then adds itself into a light
// buffer read from those; its "PREPASSFINAL" passes draw the objects with
// their own material, reading the light buffer at their pixel. Objects
// without a light pre-pass go back to the forward pass. Main thread; the
// sort of the opaque list runs on job workers.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Lighting/RenderLoop/QueuedRenderObject.h"

#include <cstdint>

class RenderTexture;
class VisibleLightList;
struct DeferredLightList;
struct DeferredPassContext;
struct LayerStencilTable;
struct RenderLoop;
namespace Orvix
{
class Material;
}

// Temporary-texture slots of the loop this path fills.
enum : int
{
    kDeferredBasePassDepthSlot = 6,
    kDeferredNormalsSpecSlot = 7,
    kDeferredLightBufferSlot = 8,
};

// What the path hands the render loop.
struct DeferredLightingOutputs
{
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthIsWholeTarget = false;
};

// lights may be null (no lights). The leftovers come back in sorted order.
void RenderOpaqueDeferredLighting(RenderLoop& loop, dynamic_array<QueuedRenderObject>& objects,
                                  dynamic_array<QueuedRenderObject>& leftovers, DeferredLightingOutputs& outputs,
                                  const VisibleLightList* lights);

// The normals-and-specular buffer (slot 7), bound with the camera's depth;
// fills the leftovers, their shadow flag and the receivers' bounds.
RenderTexture* RenderNormalsSpecularPass(DeferredPassContext& context, RenderTexture* currentTarget,
                                         const LayerStencilTable& layers,
                                         dynamic_array<QueuedRenderObject>& leftovers, bool& leftoverReceivesShadows,
                                         Vector3f& receiverMin, Vector3f& receiverMax);
// Every light of the list into the light buffer; without one (no light drawn)
// the 16 x 16 "Fake Light Buffer". Nothing, not even the events, without the
// lighting material.
void RenderLightBuffer(DeferredPassContext& context, DeferredLightList& lights, RenderTexture* currentTarget,
                       std::int32_t depthTextureID, RenderTexture* normalsBuffer, RenderTexture*& lightBuffer,
                       const Vector4f& fade, const LayerStencilTable& layers, bool leftoverReceivesShadows);
void RenderDeferredLightingFinalPass(DeferredPassContext& context, RenderTexture* currentTarget,
                                     RenderTexture* lightBuffer, bool hdr);
// On OpenGL ES 2: the depth of the light pre-pass objects in a texture of
// its own (slot 6), drawn without batching.
RenderTexture* RenderDeferredBasePassDepth(DeferredPassContext& context);

// The light buffer, made when the first light is drawn: bound with the
// camera's depth, cleared to its no-light colour (white, black with HDR).
RenderTexture* CreateLightBuffer(RenderLoop& loop, RenderTexture* currentTarget, bool hdr);
// The lighting material made from the graphics settings' light pre-pass
// shader (2 passes at least); null while there is none.
Orvix::Material* GetDeferredLightingMaterial();
