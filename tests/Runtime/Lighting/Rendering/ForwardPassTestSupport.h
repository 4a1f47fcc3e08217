// The forward and vertex-lit pass tests' world: shaders made from light-mode
// passes whose programs all set up, recording renderers over hand-made
// visible entries, visible lights with per-object lists, renderables, and a
// shadow-map service that makes no maps.
#pragma once

#include "Runtime/Lighting/Rendering/ForwardPass.h"

#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Camera/ShadowMapCache/ShadowMapCache.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/ForwardLights/ForwardLights.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/Rendering/ForwardPassSort.h"
#include "Runtime/Lighting/Shadows/ShadowMapService.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "tests/Runtime/Lighting/Light/LightTestSupport.h"
#include "tests/Runtime/Lighting/Rendering/FakeShadowMapService.h"
#include "tests/Runtime/Lighting/RenderLoop/DrawRecordingRenderer.h"
#include "tests/Runtime/Shaders/Passes/PassTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds one pass whose vertex and fragment blocks share the same trivial program, so passes
// differ only in their LightMode tag.
std::string Pass(const char* lightMode)
{
    const std::string program = "SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" }";
    return std::string("Pass { Tags { \"LightMode\"=\"") + lightMode + "\" } Program \"vp\" { " + program +
           " } Program \"fp\" { " + program + " } }";
}

// Puts all passes into a single subshader. A pass's index is its place in the text, which is what
// the tests' expected pass keys rely on.
std::string ShaderText(const char* name, const std::string& passes)
{
    return std::string("Shader \"") + name + "\" { SubShader { " + passes + " } }";
}

// Logs each draw with the scissor in force: "a/0" or "a/0 [x,y,w,h]".
class ScissorRecordingRenderer : public DrawRecordingRenderer
{
public:
    // The base class is initialized before the members, so it copies name before m_Name moves from
    // it.
    ScissorRecordingRenderer(std::string name, std::vector<std::string>* log, const MatrixGfxDevice* device)
        : DrawRecordingRenderer(name, log), m_Name(std::move(name)), m_Log(log), m_Device(device)
    {
    }
    // The base call must come first, because it adds the log line that the scissor text is then
    // appended to. A draw "a/0" under a scissor at the origin of 500 by 400 becomes "a/0
    // [0,0,500,400]".
    void Render(int subsetIndex, const ChannelAssigns& channels) override
    {
        DrawRecordingRenderer::Render(subsetIndex, channels);
        if (m_Device->scissorOn)
        {
            const GfxRectInt& r = m_Device->scissor;
            m_Log->back() += " [" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                             std::to_string(r.width) + "," + std::to_string(r.height) + "]";
        }
    }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive ? 1 : 0; }

private:
    std::string m_Name;
    // The log and the device belong to the fixture, and all renderers write to the same log, so
    // its order is the order of the draws.
    std::vector<std::string>* m_Log;
    const MatrixGfxDevice* m_Device;
};

// Writes its bare name into the log the renderers use, so a test can see where a renderable falls
// between object draws, which carry a subset suffix such as "a/0".
class RecordingRenderable : public Renderable
{
public:
    RecordingRenderable(std::string name, std::vector<std::string>* log) : m_Name(std::move(name)), m_Log(log) {}
    void RenderRenderable(Camera&, Glintform::PropertySheet*) override { m_Log->push_back(m_Name); }

private:
    std::string m_Name;
    std::vector<std::string>* m_Log;
};

// Static storage lets the event callback in the view reach the list without capturing anything. It
// outlives each fixture, so SetUp has to clear it.
std::vector<int>& RaisedEvents()
{
    static std::vector<int> events;
    return events;
}

// A test adds lights and objects, may hand out per-object light lists or turn shadows on, and then
// calls Render as often as it likes. The log, events, clears and shadow jobs pile up across
// renders, so a test clears what it wants to check afresh.
class ForwardPassTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        // The name registry is not destroyed in TearDown, so it may still exist from an earlier
        // test.
        if (!PropertyNameRegistry::Exists())
            PropertyNameRegistry::Create();
        InitBuiltinShaderParamNames();
        ShaderKeywordMap::Initialize();
        GlobalShaderState::Create();
        GetGlobalShaderState().m_Keywords.Reset();
        RaisedEvents().clear();

        m_Camera = &MakeCamera("cam");
        m_Camera->SetClearFlags(2);
        m_View.camera = m_Camera;
        m_View.worldToCamera = m_Camera->GetWorldToCameraMatrix();
        // Light screen rectangles are fractions of this size, so a width of 0.5 gives a scissor
        // 500 wide and a height of 0.5 one 400 high.
        m_View.renderRect = Rectf(0.0f, 0.0f, 1000.0f, 800.0f);
        m_View.firstQueue = 0;
        m_View.lastQueue = 2501;
        m_View.raiseCameraEvent = [](Camera&, int event) { RaisedEvents().push_back(event); };

        // ForwardBase is pass 0 and ForwardAdd pass 1. Objects added without a material of their
        // own use this shader.
        m_Forward = Drawable(ShaderText("Obj/Forward", Pass("ForwardBase") + " " + Pass("ForwardAdd")));
        m_Material = Orvix::Material::CreateMaterial(m_Forward, 0);
        m_VisibleLights.hasMainLight = false;
    }
    void TearDown() override
    {
        // The service is a member of this fixture, so the global pointer to it must be dropped
        // before the fixture dies. After that, users go before what they use: renderers, then the
        // material, then the shaders, then the shader system and the global state.
        SetShadowMapService(nullptr);
        m_Renderers.clear();
        if (m_Material != nullptr)
            DestroyObjectNow(m_Material);
        for (InstanceID id : m_Shaders)
            DestroyObjectNow(FindObjectInInstanceIDMap(id));
        Shader::CleanupShaderSystem();
        GlobalShaderState::Destroy();
        LightTest::TearDown();
    }

    // A shader whose variants all have a GPU program, so passes set up;
    // with brokenPass, that pass of every subshader has none and fails.
    Shader* Drawable(const std::string& text, int brokenPass = -1)
    {
        Shader* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        // Remembered by instance ID so that TearDown can find and destroy the shader. Tests
        // destroy only the extra materials they create.
        m_Shaders.push_back(shader->GetInstanceID());
        shader->SetScriptText(text, 0);
        const Glintform::ShaderRuntime& runtime = *shader->GetRuntimeShader();
        for (int s = 0; s < runtime.GetSubShaderCount(); ++s)
            for (int p = 0; p < runtime.GetSubShader(s)->GetPassCount(); ++p)
                for (int stage : {1, 2})
                {
                    // The index counts within each subshader, so the same pass number is left
                    // without a GPU program in all of them. The default of -1 matches no pass.
                    if (p == brokenPass)
                        continue;
                    Glintform::Program* program = runtime.GetSubShader(s)->GetPass(p)->GetState().GetProgram(stage);
                    // A stage may have no program at all, and the loop condition then skips it.
                    // Each subprogram gets a fake GPU program of its own.
                    for (int i = 0; program != nullptr && i < program->GetSubProgramCount(); ++i)
                        program->GetSubProgram(i)->SetGpuProgram(new FakeGpuProgram(true));
                }
        return shader;
    }

    // Adds a renderer, its visible entry and its queued object at the same index in three lists,
    // so a test can change m_Objects[i] before it renders. The light list at that index in
    // SetObjectLights belongs to the same object.
    ScissorRecordingRenderer& Add(const char* name, Orvix::Material* material = nullptr)
    {
        // Renderers and entries are held by pointer because the returned reference, entry.renderer
        // and object.node must stay valid while the vectors grow.
        m_Renderers.push_back(std::make_unique<ScissorRecordingRenderer>(name, &m_Log, &m_Device));
        ScissorRecordingRenderer& renderer = *m_Renderers.back();
        if (material == nullptr)
            material = m_Material;
        renderer.materials.push_back(material->GetInstanceID());
        m_Entries.push_back(std::make_unique<VisibleRendererEntry>());
        VisibleRendererEntry& entry = *m_Entries.back();
        entry.renderer = &renderer;
        entry.transformInfo.worldMatrix.SetIdentity();
        entry.transformInfo.worldAABB = AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
        QueuedRenderObject object{};
        object.material = material;
        object.shader = material->GetShader();
        object.queue = 2000;
        object.subShader = kQueuedNoSubShader;
        object.lightmapIndex = 0xFFFFFFFFu;
        object.node = &entry;
        object.sortingValue = 0x80008000u;
        // The size is read before the push, so objects get distances 0, -1, -2 and so on. The
        // opaque order takes larger values first, so objects that are otherwise equal are drawn in
        // the order they were added.
        object.sortDistance = -static_cast<float>(m_Objects.size());
        m_Objects.push_back(object);
        return renderer;
    }

    // A visible light of a new light; index in the list.
    int AddLight(int type, int renderMode, const Vector3f& position = Vector3f(0, 0, 3))
    {
        VisibleLight visible = MakeVisibleLight(type, renderMode, position);
        visible.shadowsInRange = 1;
        m_VisibleLights.lights.push_back(visible);
        return static_cast<int>(m_VisibleLights.lights.size()) - 1;
    }

    // Object i lights: lists[i] (indices into the visible lights).
    void SetObjectLights(const std::vector<std::vector<int>>& lists)
    {
        m_LightEntries.clear();
        // The offsets start with 0 and gain the running total after each list. Lists {0,1} and {2}
        // give offsets 0, 2, 3, so object 1 owns the entries from 2 up to 3. An empty list repeats
        // the previous offset.
        m_LightOffsets.assign(1, 0u);
        for (const std::vector<int>& list : lists)
        {
            // Importance falls from 100 by one for each light, so the order in the list is also
            // the order of importance.
            float importance = 100.0f;
            for (int index : list)
                m_LightEntries.push_back({index, importance--});
            m_LightOffsets.push_back(static_cast<std::uint32_t>(m_LightEntries.size()));
        }
        // The pointers are taken only after the last push, since a growing vector moves its
        // storage. Another call fills the same vectors again and so has to set them again.
        m_ObjectLights.entries = m_LightEntries.data();
        m_ObjectLights.offsets = m_LightOffsets.data();
        m_View.objectLights = &m_ObjectLights;
    }

    void Render(bool opaque = true, bool clearFirst = false)
    {
        RenderForwardPass(m_View, m_Objects, opaque, false, &m_VisibleLights, clearFirst);
    }

    // Shadows on for the pass: quality settings with a shadow distance, a
    // shadow-culling volume holding everything and the fake map maker.
    void EnableShadows(float shadowDistance)
    {
        m_Quality = static_cast<QualitySettings*>(Object::CreateByClassID(
            QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerQualitySettings, m_Quality);
        // Leaves exactly one level, so the values set on index 0 are the only ones there are.
        m_Quality->GetLevels().clear();
        m_Quality->GetLevels().push_back(QualitySetting());
        m_Quality->GetLevels()[0].shadowDistance = shadowDistance;
        m_Quality->GetLevels()[0].pixelLightCount = 4;
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        // i / 2 picks the axis and i % 2 the sign, giving +x, -x, +y, -y, +z, -z. With a distance
        // of 1e6 on each plane, the volume is a box around the origin far larger than any test
        // scene.
        for (int i = 0; i < 6; ++i)
            m_CullData.shadowFrustumPlanes[i] = Plane(axes[i / 2] * (i % 2 == 0 ? 1.0f : -1.0f), 1e6f);
        m_View.shadowCullData = &m_CullData;
        SetShadowMapService(&m_Service);
    }

    // Reads the value back from the device's parameters, so a test sees what the pass left there.
    // The name must be that of a built-in vector.
    Vector4f BuiltinVectorValue(const char* name)
    {
        int index = -1;
        IsBuiltinVector(name, &index);
        return m_Device.GetBuiltinParamValues().GetVectorParam(index);
    }

    Camera* m_Camera = nullptr;
    ForwardPassView m_View;
    Shader* m_Forward = nullptr;
    Orvix::Material* m_Material = nullptr;
    std::vector<InstanceID> m_Shaders;
    std::vector<std::string> m_Log;
    std::vector<std::unique_ptr<ScissorRecordingRenderer>> m_Renderers;
    std::vector<std::unique_ptr<VisibleRendererEntry>> m_Entries;
    dynamic_array<QueuedRenderObject> m_Objects{kMemTempAlloc};
    VisibleLightList m_VisibleLights;
    // These two vectors are the storage that m_ObjectLights points into, so they must not change
    // between SetObjectLights and Render.
    std::vector<RendererLightEntry> m_LightEntries;
    std::vector<std::uint32_t> m_LightOffsets;
    ForwardObjectLights m_ObjectLights;
    QualitySettings* m_Quality = nullptr;
    ShadowCullData m_CullData;
    FakeShadowMapService m_Service;
};
} // namespace
