// Rendering path 3, deferred shading: the "DEFERRED" passes of the opaque
// list write surface data into a four-target G-buffer and the camera's
// depth; the reflections and every light are added into the fourth target,
// the lighting target, which the final pass brings into the camera's target
// (with HDR the camera's target is the lighting target). Objects without a
// deferred pass go back to the forward pass. Runs only when the device
// reports deferred shading. Main thread; the sort of the opaque list runs
// on job workers.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Lighting/RenderLoop/QueuedRenderObject.h"
#include "Runtime/Lighting/Rendering/DeferredLighting.h"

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

// The loop's temporary slots of RT0 to RT3.
enum : int
{
    kGBufferFirstSlot = 10,
    kGBufferTargetCount = 4,
};

// What the path hands the render loop: the same as the light pre-pass.
using DeferredShadingOutputs = DeferredLightingOutputs;

// lights may be null (no lights). The leftovers come back in sorted order.
// Without the shading material the whole list comes back as leftovers, so
// the forward pass still draws it.
void RenderOpaqueDeferredShading(RenderLoop& loop, dynamic_array<QueuedRenderObject>& objects,
                                 dynamic_array<QueuedRenderObject>& leftovers,
                                 DeferredShadingOutputs& outputs, const VisibleLightList* lights);

// The geometry pass: the G-buffer targets acquired (RT3 is the current
// target with HDR), cleared and filled by the objects' deferred passes;
// fills the leftovers, their shadow flag and the receivers' bounds. A
// target the pool cannot give stays null.
void RenderGBufferPass(DeferredPassContext& context, RenderTexture* currentTarget,
                       const LayerStencilTable& layers,
                       dynamic_array<QueuedRenderObject>& leftovers, bool& leftoverReceivesShadows,
                       Vector3f& receiverMin, Vector3f& receiverMax,
                       RenderTexture* targets[kGBufferTargetCount], bool hdr);
// Every light of the list added into the lighting target (RT3).
void RenderDeferredLights(DeferredPassContext& context, DeferredLightList& lights,
                          RenderTexture* currentTarget,
                          RenderTexture* const targets[kGBufferTargetCount], const Vector4f& fade,
                          const LayerStencilTable& layers, bool leftoverReceivesShadows);
// Without HDR: pass 1 of the shading material copies RT3 into the current
// target (the white texture stands in for a missing RT3).
void RenderDeferredFinalPass(DeferredPassContext& context, RenderTexture* currentTarget,
                             RenderTexture* lightingTarget);

// The shading material made from the graphics settings' deferred shader
// (2 passes at least); null while there is none.
Orvix::Material* GetDeferredShadingMaterial();
// The "Deferred GBuffer" format of RT2 and RT3: 10-bit colour when the
// device renders to it, else 8-bit.
int GetGBufferLightingFormat();
