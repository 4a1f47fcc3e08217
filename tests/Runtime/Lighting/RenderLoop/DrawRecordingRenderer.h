// A BaseRenderer for the render-loop tests: it writes every draw it is asked
// for into a shared log ("name/submesh" for a single draw, "run:a/0,b/0" for
// a merged run) and keeps the last run's flags.
#pragma once

#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Lighting/RenderLoop/DrawCallBatcher.h"

#include <string>
#include <utility>
#include <vector>

// Turns each draw request into a line of text in a log that several renderers share, so that the
// order of draws across renderers can be compared as plain strings. Single draws and merged runs
// arrive through different methods and leave different lines. The renderer that receives the call
// also keeps the channels it was given, and for a run the batching permission. The log belongs to
// the caller and must outlive the renderer.
class DrawRecordingRenderer : public BaseRenderer
{
public:
    DrawRecordingRenderer(std::string name, std::vector<std::string>* log, RendererType type = kRendererMesh,
                          bool canMerge = true)
        : BaseRenderer(type), m_Name(std::move(name)), m_Log(log), m_CanMerge(canMerge)
    {
    }

    void Render(int subsetIndex, const ChannelAssigns& channels) override
    {
        lastChannels = &channels;
        m_Log->push_back(m_Name + "/" + std::to_string(subsetIndex));
    }
    bool CanRenderMultiple() const override { return m_CanMerge; }
    void RenderMultiple(const RenderNodeRun& batch, const ChannelAssigns& channels) override
    {
        lastChannels = &channels;
        lastRunDynamicBatching = batch.allowDynamicBatching;
        std::string line = "run:";
        for (int i = 0; i < batch.nodeCount; ++i)
        {
            // Holds only if each renderer in the run is of this class, as the cast is unchecked.
            const auto* renderer = static_cast<const DrawRecordingRenderer*>(batch.nodes[i].renderer);
            line += (i > 0 ? "," : "") + renderer->m_Name + "/" + std::to_string(batch.nodes[i].subMeshIndex);
        }
        // One line for the whole run, written by the renderer that got the call; the other
        // renderers' last values stay as they were.
        m_Log->push_back(line);
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    // The index is not checked and must be below GetMaterialCount.
    InstanceID GetMaterialID(int index) const override { return materials[static_cast<std::size_t>(index)]; }
    // Does nothing, so the matrix and type a test writes through Transform stay in place.
    void UpdateTransformInfo() override {}

    TransformInfo& Transform() { return m_TransformInfo; }
    void SetLightmapIndices(std::uint16_t baked, std::uint16_t dynamic)
    {
        m_LightmapIndex = baked;
        m_DynamicLightmapIndex = dynamic;
    }
    // Owned by the renderer from here on.
    ShaderPropertyBlock& MakePropertyBlock()
    {
        // Created on the first call; later calls return the same block with its values.
        if (m_CustomProperties == nullptr)
            m_CustomProperties = new ShaderPropertyBlock();
        return *m_CustomProperties;
    }
    void SetCastShadows(int mode) { m_CastShadows = static_cast<std::uint8_t>(mode); }

    std::vector<InstanceID> materials;
    // Points at the caller's object, so it is good for comparing addresses while that object
    // lives.
    const ChannelAssigns* lastChannels = nullptr;
    bool lastRunDynamicBatching = false;

private:
    std::string m_Name;
    std::vector<std::string>* m_Log;
    bool m_CanMerge;
};
