// The shadow-map job tests' world: the camera render tests' world (recording
// device, temporary pool, job scheduler, global shader state) with lights,
// a quality level with shadows, shaders with and without a caster pass, and
// a hand-made cull: the camera's shadow record, one node list of caster
// renderers and the light's caster list.
#pragma once

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/Halo/HaloManager.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Camera/RendererScene/SceneNode.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/ShadowMaps/ShadowMapJob.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderTestSupport.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// A pass with the head (name, tags) and a program of every stage.
inline std::string ShadowTestPass(const std::string& head)
{
    const std::string program = "SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" }";
    return "Pass { " + head + " Program \"vp\" { " + program + " } Program \"fp\" { " + program + " } }";
}

// A renderer with fixed material slots; slot i draws submesh 10 + i.
class ShadowCasterTestRenderer : public BaseRenderer
{
public:
    ShadowCasterTestRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    InstanceID GetMaterialID(int index) const override { return materials[static_cast<std::size_t>(index)]; }
    int GetSubMeshIndex(int materialIndex) const override { return 10 + materialIndex; }
    void UpdateTransformInfo() override {}

    std::vector<InstanceID> materials;
};

// Base: CameraRenderTest or a fixture derived from it.
template <class Base> class ShadowMapWorld : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        CreateLightManager();
        CreateHaloManager();
        if (!PropertyNameRegistry::Exists())
            PropertyNameRegistry::Create();
        InitBuiltinShaderParamNames();
        ShaderKeywordMap::Initialize();
        GetGlobalShaderState().m_Keywords.Reset();

        m_Quality = static_cast<QualitySettings*>(Object::CreateByClassID(
            QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerQualitySettings, m_Quality);
        m_Quality->GetLevels().clear();
        m_Quality->GetLevels().push_back(QualitySetting());
        Level().shadows = 2;
        Level().shadowDistance = 40.0f;
        Level().shadowResolution = 3;
        Level().shadowProjection = 0;
        Level().shadowCascades = 1;

        DeviceCaps& caps = GetDeviceCaps();
        caps.videoMemoryMB = 512.0f;
        caps.maxRenderbufferSize = 4096;
        caps.maxCubemapSize = 1024;
        caps.isDesktopGL = false;

        m_Camera = &this->MakeCamera("cam");
        // Looking down +z at the origin.
        m_Camera->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        FillCullData(1024.0f, 768.0f);
        m_Output.shadowCullData = &m_CullData;

        // Their programs are placeholders only a recording device accepts.
        if (m_MakeRecordingShaders)
        {
            m_Casting = MakeShader("Test/Casting", ShadowTestPass("Tags { \"LightMode\"=\"ShadowCaster\" }"));
            m_Plain = MakeShader("Test/Plain", ShadowTestPass(""));
            m_CastingMaterial = MakeMaterial(m_Casting);
            m_PlainMaterial = MakeMaterial(m_Plain);
        }
    }

    void TearDown() override
    {
        SetShadowCasterPartsDrawer(nullptr);
        if (m_Job.job != nullptr)
            GetGfxDevice().ReleaseAsyncCommandArg(m_Job.job);
        m_Job.job = nullptr;
        // The record is the fixture's, not the output's to free.
        m_Output.shadowCullData = nullptr;
        for (InstanceID id : m_Objects)
            DestroyObjectNow(FindObjectInInstanceIDMap(id));
        SetGlobalManager(kManagerQualitySettings, nullptr);
        DestroyObjectNow(m_Quality);
        Shader::CleanupShaderSystem();
        Base::TearDown();
        DestroyHaloManager();
        DestroyLightManager();
    }

    QualitySetting& Level() { return m_Quality->GetLevels()[0]; }

    // The camera's shadow record for a view of the pixel size: its own
    // projection and view, shadows out to the quality level's distance, a
    // caster volume that holds everything.
    void FillCullData(float width, float height)
    {
        m_CullData = ShadowCullData();
        m_CullData.camera = m_Camera;
        Matrix4x4f worldToClip;
        MulMatrix4x4(m_Camera->GetProjectionMatrix(), m_Camera->GetWorldToCameraMatrix(), worldToClip);
        m_CullData.cameraWorldToClip = worldToClip;
        InvertMatrix4x4Full(worldToClip, m_CullData.clipToWorld);
        m_CullData.viewWidth = width;
        m_CullData.viewHeight = height;
        m_CullData.shadowDistance = Level().shadowDistance;
        m_CullData.projectionNear = m_Camera->GetNear();
        m_CullData.projectionFar = m_Camera->GetFar();
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int i = 0; i < 6; ++i)
            m_CullData.shadowFrustumPlanes[i] = Plane(axes[i / 2] * (i % 2 == 0 ? 1.0f : -1.0f), 1e6f);
    }

    Shader* MakeShader(const char* name, const std::string& passes)
    {
        Shader* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        m_Objects.push_back(shader->GetInstanceID());
        shader->SetScriptText(std::string("Shader \"") + name + "\" { SubShader { " + passes + " } }", 0);
        return shader;
    }

    Orvix::Material* MakeMaterial(Shader* shader)
    {
        Orvix::Material* material = Orvix::Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material->GetInstanceID());
        return material;
    }

    // A light of the type at the position, rotated, with shadows of the type.
    Light& MakeShadowLight(int type, const Vector3f& position, const Quaternionf& rotation = Quaternionf(),
                           int shadows = kShadowsHard)
    {
        Orvix::GameObject& gameObject = this->MakeGameObject("light", false);
        auto& light = *static_cast<Light*>(Object::CreateByClassID(Light::kClassID, kInstanceIDNone, kMemBaseObject,
                                                                   kCreateObjectDefault));
        light.Reset();
        light.SetType(type);
        light.SetShadows(shadows);
        AttachComponent(gameObject, light);
        light.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        gameObject.Activate();
        light.GetTransformPtr()->SetPosition(position);
        light.GetTransformPtr()->SetRotation(rotation);
        light.Precalc();
        m_Visible.light = &light;
        m_Visible.type = type;
        m_Visible.position = position;
        m_Visible.range = light.GetRange();
        m_Visible.shadowData = &m_Shadowed;
        m_Visible.screenRect = Rectf(0.0f, 0.0f, 0.25f, 0.25f);
        return light;
    }

    // A renderer in the dynamic node list with the bounds and materials
    // (null: an empty slot); listed as a caster unless told otherwise. A
    // renderer given is used instead of a new one.
    ShadowCasterTestRenderer& AddCaster(const AABB& bounds,
                                        const std::vector<Orvix::Material*>& materials,
                                        bool listed = true,
                                        std::unique_ptr<ShadowCasterTestRenderer> given = nullptr)
    {
        m_Renderers.push_back(given != nullptr ? std::move(given)
                                               : std::make_unique<ShadowCasterTestRenderer>());
        ShadowCasterTestRenderer& renderer = *m_Renderers.back();
        for (Orvix::Material* material : materials)
            renderer.materials.push_back(material != nullptr ? material->GetInstanceID() : kInstanceIDNone);
        SceneNode node;
        node.renderer = &renderer;
        m_Nodes.push_back(node);
        m_Bounds.push_back(bounds);
        if (listed)
            m_CasterIndices.push_back(static_cast<std::int32_t>(m_Nodes.size()) - 1);
        RendererNodeList& list = m_Output.sceneCullingInput.nodeLists[kCullDynamicRenderers];
        list.nodes = m_Nodes.data();
        list.bounds = m_Bounds.data();
        list.count = static_cast<std::int32_t>(m_Nodes.size());
        m_Shadowed.casters[kCullDynamicRenderers] =
            IndexList(m_CasterIndices.data(), static_cast<std::int32_t>(m_CasterIndices.size()),
                      static_cast<std::int32_t>(m_CasterIndices.size()));
        return renderer;
    }

    // The job under test; TearDown hands it back the way the render loop does.
    struct JobHolder
    {
        ShadowMapJobHeader* job = nullptr;
    };

    // Replaces (and hands back) the job of an earlier call.
    ShadowMapJobHeader* Create(const MinMaxBox& receivers)
    {
        if (m_Job.job != nullptr)
            GetGfxDevice().ReleaseAsyncCommandArg(m_Job.job);
        m_Job.job = CreateShadowMapJob(m_Output, m_Visible, receivers);
        // The fit runs on a worker and reads the camera: the tests read the
        // job and change the camera next, as a frame would only after it.
        if (m_Job.job != nullptr)
            SyncFence(m_Job.job->fence);
        return m_Job.job;
    }

    static MinMaxBox Box(const Vector3f& min, const Vector3f& max) { return MinMaxBox(min, max); }

    QualitySettings* m_Quality = nullptr;
    Camera* m_Camera = nullptr;
    ShadowCullData m_CullData;
    CullingOutput m_Output;
    ShadowedLight m_Shadowed;
    VisibleLight m_Visible;
    Shader* m_Casting = nullptr;
    Shader* m_Plain = nullptr;
    Orvix::Material* m_CastingMaterial = nullptr;
    Orvix::Material* m_PlainMaterial = nullptr;
    std::vector<InstanceID> m_Objects;
    std::vector<std::unique_ptr<ShadowCasterTestRenderer>> m_Renderers;
    // Grown before any job reads them.
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<std::int32_t> m_CasterIndices;
    JobHolder m_Job;
    bool m_MakeRecordingShaders = true;
};

class ShadowMapJobTest : public ShadowMapWorld<CameraRenderTest>
{
};
