// A list of queued opaque objects for the pass benchmarks on the recording
// device: renderers that draw nothing, their visible entries in a grid at
// z 5, and one record each of the material and shader.
#pragma once

#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Lighting/RenderLoop/QueuedRenderObject.h"

#include <memory>
#include <vector>

// Draws nothing; merges runs like a mesh renderer.
class BenchListRenderer : public BaseRenderer
{
public:
    BenchListRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    bool CanRenderMultiple() const override { return true; }
    void RenderMultiple(const RenderNodeRun&, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int) const override { return kInstanceIDNone; }
    void UpdateTransformInfo() override {}
};

struct BenchQueuedList
{
    BenchQueuedList(int count, Orvix::Material* material, Shader* shader)
        : renderers(std::make_unique<BenchListRenderer[]>(static_cast<std::size_t>(count))),
          entries(static_cast<std::size_t>(count))
    {
        for (int i = 0; i < count; ++i)
        {
            VisibleRendererEntry& entry = entries[static_cast<std::size_t>(i)];
            entry.renderer = &renderers[i];
            entry.transformInfo.worldMatrix.SetIdentity();
            entry.transformInfo.worldAABB =
                AABB(Vector3f(float(i % 70), float(i / 70), 5.0f), Vector3f(0.5f, 0.5f, 0.5f));
            QueuedRenderObject object{};
            object.material = material;
            object.shader = shader;
            object.queue = 2000;
            object.subShader = kQueuedNoSubShader;
            object.lightmapIndex = 0xFFFFFFFFu;
            object.node = &entry;
            object.sortingValue = 0x80008000u;
            object.sortDistance = -static_cast<float>(i);
            objects.push_back(object);
        }
    }

    std::unique_ptr<BenchListRenderer[]> renderers;
    std::vector<VisibleRendererEntry> entries;
    dynamic_array<QueuedRenderObject> objects{kMemRenderer};
};
