/*
 * Builds the view a forward or vertex-lit pass works from, and slots registered renderables
 * between its sorted draws. MakePassView copies the loop's state into the view and flattens the
 * cull's light lists into storage owned by the caller, so that storage has to outlive the view.
 * PassRenderables then moves through the queue range as the pass does: AdvanceTo before a record,
 * Finish once after the last one. Its queue position only moves forward, which keeps one pass from
 * drawing a renderable twice.
 */
#include "Runtime/Lighting/Rendering/PassDrawing.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/RenderLoop/DrawCallBatcher.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"

namespace
{
void SetupCameraRenderDefault(Camera& camera, GlobalShaderState& global, std::uint32_t flags)
{
    camera.SetupRenderDefault(global, flags);
}

// Each queued object's lights: the cull's list of the visible renderer it
// came from. False when the cull made no lists.
bool GatherObjectLights(const CullingOutput* output, const dynamic_array<QueuedRenderObject>& objects,
                        dynamic_array<RendererLightEntry>& entries, dynamic_array<std::uint32_t>& offsets)
{
    // A null culling output and one without light lists end the same way, with false and both
    // arrays untouched.
    const RendererLightLists* lists = output != nullptr ? output->rendererLightLists : nullptr;
    const int rendererCount = output != nullptr ? output->visibleRenderers.size() : 0;
    // There must be one more offset than renderers, because the loop below reads offsets[node + 1]
    // even for the last renderer.
    if (lists == nullptr || rendererCount == 0 || lists->offsets.size() < static_cast<std::size_t>(rendererCount) + 1)
        return false;
    const VisibleRendererEntry* first = &output->visibleRenderers[0];
    // Object j owns the entries from offsets[j] up to offsets[j + 1]. Objects with 2, 0 and 3
    // lights, starting from empty entries, give offsets 0, 2, 2, 5.
    offsets.resize(objects.size() + 1);
    for (std::size_t j = 0; j < objects.size(); ++j)
    {
        offsets[j] = static_cast<std::uint32_t>(entries.size());
        // The renderer's index comes from pointer distance, so the objects must have been queued
        // from this same culling output.
        const std::ptrdiff_t n = objects[j].node - first;
        // The offset is already written here, so an object from outside the list simply gets an
        // empty range.
        if (n < 0 || n >= rendererCount)
            continue;
        const std::size_t node = static_cast<std::size_t>(n);
        for (std::uint32_t k = lists->offsets[node]; k < lists->offsets[node + 1]; ++k)
            entries.push_back(lists->lights[k]);
    }
    offsets[objects.size()] = static_cast<std::uint32_t>(entries.size());
    return true;
}

// Events 10/11 and 16/17 of a real render reach the camera's command buffers.
void RaiseLoopCameraEvent(Camera& camera, int event)
{
    ExecuteCameraCommandBuffers(camera, static_cast<CameraEvent>(event));
}
} // namespace

ForwardPassView MakePassView(RenderLoop& loop, const dynamic_array<QueuedRenderObject>& objects,
                             PassObjectLightStorage& storage)
{
    ForwardPassView view;
    view.camera = loop.camera;
    view.cullingOutput = loop.cullingOutput;
    view.shadowCullData = loop.shadowCullData;
    view.shadowMapCache = loop.shadowMapCache;
    view.worldToCamera = loop.worldToCamera;
    view.renderRect = loop.renderRect;
    view.firstQueue = loop.queueRange[0];
    view.lastQueue = loop.queueRange[1];
    view.skipRenderables = loop.skipRenderables;
    view.opaqueSortMode = loop.camera->m_OpaqueSettings[0];
    view.setupRenderDefault = &SetupCameraRenderDefault;
    view.raiseCameraEvent = &RaiseLoopCameraEvent;
    if (GatherObjectLights(loop.cullingOutput, objects, storage.entries, storage.offsets))
    {
        // The pointers are taken only after gathering is complete, since growing the arrays could
        // move their memory.
        storage.lists.entries = storage.entries.data();
        storage.lists.offsets = storage.offsets.data();
        view.objectLights = &storage.lists;
    }
    return view;
}

PassRenderables::PassRenderables(const ForwardPassView& view, GlobalShaderState& global)
    : m_View(view), m_Global(global), m_NextQueue(view.firstQueue), m_LastQueue(view.firstQueue)
{
}

void PassRenderables::AdvanceTo(int queue, DrawCallBatcher& batcher)
{
    // Records sharing a queue stop here after the first. From first queue 0, records at 2000, 2000
    // and 3000 draw renderables 0 to 2000, then nothing, then 2001 to 3000.
    if (queue <= m_LastQueue)
        return;
    // Draws still held by the batcher belong to earlier records, so they must go out before the
    // renderables to keep the queue order.
    batcher.Flush();
    DrawUpTo(queue, true);
    m_LastQueue = queue;
}

void PassRenderables::Finish()
{
    // The range's end is exclusive, so renderables at lastQueue itself are left for a pass whose
    // range starts there.
    DrawUpTo(m_View.lastQueue, false);
}

void PassRenderables::DrawUpTo(int queue, bool inclusive)
{
    CameraRegistry* registry = GetCameraRegistryPtr();
    if (registry == nullptr || m_View.skipRenderables || m_View.camera == nullptr)
        return;
    const auto& renderables = registry->GetRenderables();
    auto it = renderables.lower_bound(m_NextQueue);
    for (; it != renderables.end() && (inclusive ? it->first <= queue : it->first < queue); ++it)
        it->second->RenderRenderable(*m_View.camera, m_Global.GetProperties());
    // The next call resumes here: past the queue when it was drawn, at the queue when it was left
    // out.
    m_NextQueue = inclusive ? queue + 1 : queue;
}

void RaisePassEvent(const ForwardPassView& view, int event)
{
    if (view.raiseCameraEvent != nullptr && view.camera != nullptr)
        view.raiseCameraEvent(*view.camera, event);
}

void ApplySceneFogAndAmbient()
{
    if (const RenderSettings* settings = GetRenderSettings())
    {
        settings->ApplyFog();
        settings->SetupAmbient();
    }
}
