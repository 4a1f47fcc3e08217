// A BaseRenderer for the scene tests: fixed world bounds and layer, and a
// record of the visibility notices it gets ("+name" visible, "-name"
// invisible), with an optional action run on became-visible.
#pragma once

#include "Runtime/Camera/RendererScene/BaseRenderer.h"

#include <functional>
#include <string>
#include <vector>

class FakeSceneRenderer : public BaseRenderer
{
public:
    FakeSceneRenderer(std::string name, std::vector<std::string>* log, float x = 0.0f)
        : BaseRenderer(kRendererMesh), m_Name(std::move(name)), m_Log(log), m_X(x)
    {
    }

    void Render(int, const ChannelAssigns&) override {}
    void RendererBecameVisible() override
    {
        BaseRenderer::RendererBecameVisible();
        m_Log->push_back("+" + m_Name);
        if (onVisible)
            onVisible();
    }
    void RendererBecameInvisible() override
    {
        BaseRenderer::RendererBecameInvisible();
        m_Log->push_back("-" + m_Name);
    }
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return 0; }
    InstanceID GetMaterialID(int) const override { return 0; }
    void UpdateTransformInfo() override
    {
        ++updates;
        m_TransformInfo.worldAABB = AABB(Vector3f(m_X, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    }

    // Moves the box; the next GetWorldAABB re-reads it.
    void MoveTo(float x)
    {
        m_X = x;
        m_BoundsDirty = 1;
    }
    const std::string& Name() const { return m_Name; }

    int layer = 0;
    int updates = 0;
    std::function<void()> onVisible;

private:
    std::string m_Name;
    std::vector<std::string>* m_Log;
    float m_X;
};
