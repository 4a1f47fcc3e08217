// What the forward and vertex-lit passes share around their draw loops: the
// loop's view of a pass (with the queued objects' light lists), the
// registered renderables drawn between the queues, the camera events and the
// scene's fog and ambient. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Lighting/Rendering/ForwardPass.h"
#include "Runtime/Lighting/RendererLightLists/RendererLightLists.h"

#include <cstdint>

class DrawCallBatcher;

// The storage a loop-made view's light lists point into.
struct PassObjectLightStorage
{
    dynamic_array<RendererLightEntry> entries{kMemTempAlloc};
    dynamic_array<std::uint32_t> offsets{kMemTempAlloc};
    ForwardObjectLights lists;
};

// The pass view of a run of the loop: its camera, culling output, shadow
// data and cache, view, rectangle, queue range, renderables switch, camera
// events and default set-up; each object's lights from the cull.
ForwardPassView MakePassView(RenderLoop& loop, const dynamic_array<QueuedRenderObject>& objects,
                             PassObjectLightStorage& storage);

// Registered renderables of the view's queue range, drawn as the sorted
// records reach their queues.
class PassRenderables
{
public:
    PassRenderables(const ForwardPassView& view, GlobalShaderState& global);
    // Before a record of the queue: when the queue is past the last one,
    // flush and draw the renderables up to and including it.
    void AdvanceTo(int queue, DrawCallBatcher& batcher);
    // After the records: the renderables left below the range's end.
    void Finish();

private:
    void DrawUpTo(int queue, bool inclusive);

    const ForwardPassView& m_View;
    GlobalShaderState& m_Global;
    int m_NextQueue;
    int m_LastQueue;
};

// The view's camera event hook, when both are set.
void RaisePassEvent(const ForwardPassView& view, int event);
// The render settings' fog and ambient values, when there are settings.
void ApplySceneFogAndAmbient();
