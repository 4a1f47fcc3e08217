// The render-loop tests' world: the material tests' fixture (classes,
// built-in resources, shaders parsed at run time) plus a camera and real
// mesh renderers whose visible entries the test places by hand, as a cull
// copies them.
#pragma once

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "tests/Runtime/Materials/Material/MaterialTestSupport.h"

#include <initializer_list>
#include <vector>

class RenderLoopTest : public MaterialTest
{
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        TempRenderTexturePool::Create();
        Orvix::GameObject& gameObject =
            *CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
        m_GameObjects.push_back(gameObject.GetInstanceID());
        m_Camera = static_cast<Camera*>(gameObject.QueryComponentExactClassID(Camera::kClassID));
    }
    void TearDown() override
    {
        m_Output.Release();
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            if (auto* gameObject = dynamic_cast<Orvix::GameObject*>(FindObjectInInstanceIDMap(*it)))
                DestroyGameObjectHierarchy(*gameObject);
        m_GameObjects.clear();
        GetTempRenderTexturePool()->ReleaseAll();
        TempRenderTexturePool::Destroy();
        MaterialTest::TearDown();
    }

    // A shader with one subshader of the tags and one pass.
    Shader* TaggedShader(const char* name, const char* tags)
    {
        return MakeShader(std::string("Shader \"") + name + "\" { SubShader { Tags { " + tags +
                          " } " + TestPass("") + " } }");
    }

    // A mesh renderer with the materials (null: a reference that does not
    // resolve), visible with its bounds centred at centre.
    MeshRenderer& AddVisible(std::initializer_list<Orvix::Material*> materials,
                             const Vector3f& centre = Vector3f())
    {
        Orvix::GameObject& gameObject =
            *CreateGameObjectWithComponents("Renderer", {"Transform", "MeshRenderer"});
        m_GameObjects.push_back(gameObject.GetInstanceID());
        auto& renderer = *static_cast<MeshRenderer*>(
            gameObject.QueryComponentExactClassID(MeshRenderer::kClassID));
        renderer.SetMaterialCount(static_cast<int>(materials.size()));
        int index = 0;
        for (Orvix::Material* material : materials)
            renderer.SetMaterialAt(
                material != nullptr ? material->GetInstanceID() : InstanceID(987654), index++);
        VisibleRendererEntry entry;
        entry.renderer = &renderer;
        entry.transformInfo.worldMatrix.SetIdentity();
        entry.transformInfo.worldAABB.m_Center = centre;
        entry.transformInfo.worldAABB.m_Extent = Vector3f(0.5f, 0.5f, 0.5f);
        m_Output.visibleRenderers.entries.push_back(entry);
        return renderer;
    }

    // Prepares the camera's loop for m_Output and builds its lists.
    RenderLoop& BuildLists()
    {
        RenderLoop& loop = *m_Camera->GetRenderLoop();
        loop.cullingOutput = &m_Output;
        RenderLoop::Prepare(loop, false, m_Output.replacementShader != nullptr);
        BuildRenderLoopLists(loop);
        loop.cullingOutput = nullptr;
        return loop;
    }

    Camera* m_Camera = nullptr;
    CullingOutput m_Output;
    std::vector<InstanceID> m_GameObjects;
};
