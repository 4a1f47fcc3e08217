// A renderer scene for benchmarks: the engine's object model up to its class
// post-init, and renderers (class MeshRenderer here: a unit box, nothing
// drawn) on their own active GameObjects.
#pragma once

#include "Runtime/Camera/Renderer/Renderer.h"

class BenchRenderer : public Renderer
{
public:
    static constexpr int kClassID = 23;
    BenchRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    int GetClassID() const override { return kClassID; }
    void Render(int, const ChannelAssigns&) override {}
    void UpdateLocalAABB() override { m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)); }
};

// Start-up callbacks, classes, message table; once per process.
void InitializeSceneRendererBenchOnce();
// A renderer on a new active GameObject with a Transform, in the update list.
BenchRenderer& NewBenchRenderer();
