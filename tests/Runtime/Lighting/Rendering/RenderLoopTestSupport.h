// The render-loop tests' world: the material tests' fixture (classes,
// built-in resources, shaders parsed at run time) with a recording device
// that has render textures, the temporary pool, scene render settings, a
// camera and real mesh renderers whose visible entries the test places by
// hand, as a cull copies them.
#pragma once

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "tests/Runtime/Materials/Material/MaterialTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <initializer_list>
#include <vector>

// Keeps the wireframe and sRGB-write states and, for every target binding,
// whether the scene fog was on.
class RenderLoopTestDevice : public RecordingGfxDevice
{
public:
    void SetWireframe(bool wire) override
    {
        wireframe = wire;
        wireframeCalls.push_back(wire);
    }
    bool GetWireframe() const override { return wireframe; }
    void SetSRGBWrite(bool enable) override { sRGBWrite = enable; }
    bool GetSRGBWrite() override { return sRGBWrite; }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        RecordingGfxDevice::SetRenderTargets(setup);
        const RenderSettings* settings = GetRenderSettings();
        fogAtTargets.push_back(settings != nullptr && settings->GetUseFog());
    }

    bool wireframe = false;
    std::vector<bool> wireframeCalls;
    bool sRGBWrite = false;
    std::vector<bool> fogAtTargets;
};

class RenderLoopTest : public MaterialTest
{
protected:
    void SetUp() override
    {
        // A fresh object model, as the other fixtures of the program leave
        // none behind.
        StartEngineObjectsForTest();
        MaterialTest::SetUp();
        SetGfxDevice(&m_LoopDevice);
        SetRealGfxDevice(&m_LoopDevice);
        RecordingGfxDevice::SetRenderTextureCaps(RenderTextureTestCaps());
        TempRenderTexturePool::Create();
        m_Settings = static_cast<RenderSettings*>(Object::CreateByClassID(
            RenderSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerRenderSettings, m_Settings);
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
        SetGlobalManager(kManagerRenderSettings, nullptr);
        DestroyObjectNow(m_Settings);
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        MaterialTest::TearDown();
        StopEngineObjectsForTest();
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

    RenderLoopTestDevice m_LoopDevice;
    RenderSettings* m_Settings = nullptr;
    Camera* m_Camera = nullptr;
    CullingOutput m_Output;
    std::vector<InstanceID> m_GameObjects;
};
