// The vertex-lit pass (rendering path 0): draws one list of queued objects
// with the shader's vertex-lit subshader, each object lit by up to eight
// vertex lights; no per-pixel lights, shadows, harmonics or reflection
// probes. Lightmapped objects (a lightmap entry with a texture at their
// static index) draw their "VERTEXLM" or "VERTEXLMRGBM" passes with the
// lightmap matrix. Records are sorted on the calling thread. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Lighting/RenderLoop/QueuedRenderObject.h"

struct ForwardPassView;
struct RenderLoop;
class VisibleLightList;

// opaque: the opaque order and events 10/11 instead of 16/17; clearFirst:
// the camera is cleared before drawing. lights may be null (no lights).
void RenderVertexLitPass(const ForwardPassView& view, dynamic_array<QueuedRenderObject>& objects, bool opaque,
                         const VisibleLightList* lights, bool clearFirst);
// The pass inside a run of the loop.
void RenderVertexLitPass(RenderLoop& loop, dynamic_array<QueuedRenderObject>& objects, bool opaque,
                         const VisibleLightList* lights, bool clearFirst);
