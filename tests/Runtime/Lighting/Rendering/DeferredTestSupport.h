// The deferred path tests' world: the render-loop tests' world (materials,
// render textures, a camera) with a device that records the stencil,
// raster, depth and blend states it is given, its clears, immediate quads
// and mesh draws; the light list; shaders whose passes all set up; and the
// light pre-pass capability forced on.
#pragma once

#include "RenderLoopTestSupport.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"
#include "tests/Runtime/Lighting/RenderLoop/DrawRecordingRenderer.h"
#include "tests/Runtime/Shaders/Passes/PassTestSupport.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Lets deferred rendering run without a GPU and keeps what it asked of the device. Code under test
// creates states on DeferredTestDevice and sets them, and each draw is stored with a copy of the
// state then in force. DeferredObjectList builds the renderer, visible entry and queued record
// that the passes read, linked by pointers. DeferredTest makes its device the current one after
// the base set-up and undoes that before the base tear-down, so the order of steps in both
// matters. Its helpers build shaders and lights that last until the test ends.
struct RecordedStencil
{
    GfxStencilState state;
    int reference;
};

// Holds the flags and the colour only; the depth and stencil values passed to Clear are dropped.
struct RecordedClear
{
    int flags;
    ColorRGBAf color;
};

// Creating a state wraps the description and returns a pointer to the stored copy; setting one
// reads the description back through sourceState. Tests can therefore compare plain descriptions.
class DeferredTestDevice : public RenderLoopTestDevice
{
public:
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        // Nothing is shared between equal states: each call stores a new one, and its address is
        // what the caller keeps.
        m_Stencils.push_back(DeviceStencilState{state});
        return &m_Stencils.back();
    }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        m_Rasters.push_back(DeviceRasterState{state});
        return &m_Rasters.back();
    }
    const DeviceDepthState* CreateDepthState(GfxDepthState state) override
    {
        m_Depths.push_back(DeviceDepthState{state});
        return &m_Depths.back();
    }
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        m_Blends.push_back(DeviceBlendState{state});
        return &m_Blends.back();
    }
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        // A null state is still recorded, as a default description with the reference given, so
        // each call leaves one entry.
        stencils.push_back({state != nullptr ? state->sourceState : GfxStencilState(), reference});
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        // A null state leaves the last raster state in force; depth does the same.
        if (state != nullptr)
            raster = state->sourceState;
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        if (state != nullptr)
            depth = state->sourceState;
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        // Blend states are only listed and not attached to draws, and a null one leaves no entry.
        if (state != nullptr)
            blends.push_back(state->sourceState);
    }
    void Clear(int flags, const ColorRGBAf& color, float, int) override { clears.push_back({flags, color}); }
    void SetWorldMatrix(const Matrix4x4f& matrix) override { world = matrix; }

    // A draw: "quad" with its corners, or "mesh" with the world matrix; the
    // raster and depth states in force are kept with it.
    void ImmediateBegin(GfxPrimitiveType, const ChannelAssigns*) override { quad.clear(); }
    void ImmediateVertex(float x, float y, float z) override { quad.push_back(Vector3f(x, y, z)); }
    void ImmediateNormal(float, float, float) override {}
    void ImmediateEnd() override { Drew("quad"); }
    void DrawBuffers(IndexBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        // The index count of the first range tells meshes apart: one range of 36 indices is
        // recorded as "mesh:36", and no range at all as "mesh:0".
        Drew("mesh:" + std::to_string(rangeCount > 0 ? ranges[0].indexCount : 0));
    }
    void Drew(const std::string& what)
    {
        // Everything is copied, so later state changes do not alter the record. If the stencil
        // list is empty, for example just after a test cleared it, the draw gets a default stencil
        // even when one was set earlier.
        draws.push_back({what, raster, depth, stencils.empty() ? RecordedStencil{} : stencils.back(), quad, world});
        // Called after the draw is stored, so the callback can look at draws.back().
        if (onDraw)
            onDraw();
    }

    struct Draw
    {
        std::string what;
        GfxRasterState raster;
        GfxDepthState depth;
        RecordedStencil stencil;
        std::vector<Vector3f> quad;
        Matrix4x4f world;
    };
    std::vector<RecordedStencil> stencils;
    std::vector<GfxBlendState> blends;
    std::vector<RecordedClear> clears;
    std::vector<Draw> draws;
    std::vector<Vector3f> quad;
    GfxRasterState raster;
    GfxDepthState depth;
    Matrix4x4f world;
    std::function<void()> onDraw;

private:
    // Deques, because adding at the end leaves the earlier elements where they are. A vector could
    // move them and break the pointers already handed out.
    std::deque<DeviceStencilState> m_Stencils;
    std::deque<DeviceRasterState> m_Rasters;
    std::deque<DeviceDepthState> m_Depths;
    std::deque<DeviceBlendState> m_Blends;
};

// A recorded renderer on a layer of its choice that may refuse shadows.
class LayeredRenderer : public DrawRecordingRenderer
{
public:
    LayeredRenderer(const char* name, std::vector<std::string>* log)
        : DrawRecordingRenderer(name, log, kRendererMesh, false)
    {
    }
    int GetLayer() const override { return layer; }
    // Sets the base renderer's own flag, so the change takes effect for the next pass that asks.
    void SetReceives(bool receives) { m_ReceiveShadows = receives ? 1 : 0; }
    int layer = 0;
};

// Recorded renderers with one material slot each, their visible entries and
// their queued records, as a cull and the loop's lists would make them.
struct DeferredObjectList
{
    // Builds the chain the passes follow: the record points to the entry, and the entry to the
    // renderer. The list must outlive any pass that uses its records.
    LayeredRenderer& Add(std::vector<std::string>* log, const char* name, Orvix::Material* material, Shader* shader,
                         float sortDistance)
    {
        // Held through unique_ptr so that the address stays the same when the vector grows; the
        // entry's pointer and the reference returned here depend on that.
        renderers.push_back(std::make_unique<LayeredRenderer>(name, log));
        renderers.back()->materials.push_back(material->GetInstanceID());
        entries.push_back(std::make_unique<VisibleRendererEntry>());
        VisibleRendererEntry& entry = *entries.back();
        entry.renderer = renderers.back().get();
        entry.transformInfo.worldMatrix.SetIdentity();
        entry.transformInfo.worldAABB = AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
        // Fields not set below are zero, so records from this list differ only in material,
        // shader, node and sort distance.
        QueuedRenderObject object{};
        object.material = material;
        object.shader = shader;
        object.queue = 2000;
        object.subShader = kQueuedNoSubShader;
        object.lightmapIndex = 0xFFFFFFFFu;
        object.node = &entry;
        object.sortingValue = 0x80008000u;
        object.sortDistance = sortDistance;
        objects.push_back(object);
        return *renderers.back();
    }

    std::vector<std::unique_ptr<LayeredRenderer>> renderers;
    std::vector<std::unique_ptr<VisibleRendererEntry>> entries;
    dynamic_array<QueuedRenderObject> objects{kMemTempAlloc};
};

class DeferredTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        // Replaces the base fixture's device after its set-up has run. TearDown puts m_LoopDevice
        // back before the base cleans up.
        SetGfxDevice(&m_Deferred);
        SetRealGfxDevice(&m_Deferred);
        RecordingGfxDevice::SetRenderTextureCaps(RenderTextureTestCaps());
        GetDeviceCaps().supportsRenderingPath2 = true;
        // Read before Create, which would hide whether the sheet was there already. TearDown
        // destroys the sheet only if this is true.
        m_MadeGlobalSheet = GetGlobalShaderState().GetProperties() == nullptr;
        GlobalShaderState::Create();
        // The light list belongs to the process's classes: made here when
        // missing, and left for the tests after.
        if (GetLightManagerPtr() == nullptr)
            CreateLightManager();
        if (GetGraphicsSettings() == nullptr)
        {
            // m_Graphics is set only when the settings are made here; settings that already
            // existed are left in place by TearDown.
            m_Graphics = static_cast<GraphicsSettings*>(Object::CreateByClassID(
                GraphicsSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
            SetGlobalManager(kManagerGraphicsSettings, m_Graphics);
        }
        GetCameraRegistry().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        GetCameraRegistry().SetCurrentCamera(nullptr);
        if (m_Graphics != nullptr)
        {
            SetGlobalManager(kManagerGraphicsSettings, nullptr);
            DestroyObjectNow(m_Graphics);
        }
        // Lights are kept by ID and not by pointer: one that a test already destroyed is not
        // found, and the cast gives null and skips it.
        for (InstanceID id : m_LightObjects)
            if (auto* gameObject = dynamic_cast<Orvix::GameObject*>(FindObjectInInstanceIDMap(id)))
                DestroyGameObjectHierarchy(*gameObject);
        // Pooled textures are released while the device they were used with is still the current
        // one.
        GetTempRenderTexturePool()->ReleaseAll();
        if (m_MadeGlobalSheet)
            GlobalShaderState::Destroy();
        SetGfxDevice(&m_LoopDevice);
        SetRealGfxDevice(&m_LoopDevice);
        RenderLoopTest::TearDown();
        // Takes back the capabilities forced on here and those that a derived fixture or a test
        // switched on.
        ResetDeviceCaps();
    }

    // A shader whose passes all set up on the recording device.
    Shader* Drawable(const std::string& text)
    {
        // The fake programs replace real compiled ones, so a pass can be set up although no GPU
        // will run it.
        Shader* shader = MakeShader(text);
        UseFakeGpuPrograms(*shader->GetRuntimeShader());
        return shader;
    }
    // A pass of the light mode ("" for none) whose programs set up.
    static std::string LitPass(const char* lightMode)
    {
        // Both stages use the same stub. LitPass("Deferred") gives a pass tagged
        // "LightMode"="Deferred", and an empty mode gives one with no Tags block at all.
        const std::string program = "SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" }";
        const std::string tags =
            lightMode[0] != '\0' ? std::string("Tags { \"LightMode\"=\"") + lightMode + "\" } " : std::string();
        return "Pass { " + tags + "Program \"vp\" { " + program + " } Program \"fp\" { " + program + " } }";
    }
    // The lighting material's shader: two passes; the cookie and the shadow
    // map are declared so the material keeps them.
    Orvix::Material* MakeLightingMaterial()
    {
        Shader* shader = Drawable("Shader \"Tests/Lighting\" { Properties { _LightTexture0 (\"Cookie\", 2D) = "
                                  "\"white\" {} _ShadowMapTexture (\"Shadows\", 2D) = \"white\" {} } SubShader { " +
                                  LitPass("") + " " + LitPass("") + " } }");
        // The settings get the shader's ID, while the returned material is one made here from the
        // same shader.
        GetGraphicsSettings()->m_LegacyDeferred.m_Shader.instanceID = shader->GetInstanceID();
        return MakeMaterial(shader);
    }

    // The default position is the centre of the boxes that DeferredObjectList gives its objects,
    // so a light made without one sits in their middle.
    Light& MakeLight(int type, const Vector3f& position = Vector3f(0, 0, 5))
    {
        Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Light", {"Transform", "Light"});
        m_LightObjects.push_back(gameObject.GetInstanceID());
        gameObject.GetTransform()->SetPosition(position);
        Light& light = *static_cast<Light*>(gameObject.QueryComponentExactClassID(Light::kClassID));
        light.SetType(type);
        // Run after the position and type are set, since it works from the light's current values.
        light.Precalc();
        return light;
    }
    // Fills in by hand the entry that culling would make. The values are read from the light now,
    // so a test sets its range and mask before calling this.
    VisibleLight Visible(Light& light)
    {
        VisibleLight visible;
        visible.light = &light;
        visible.type = light.GetType();
        visible.cullingMask = light.GetCullingMask();
        visible.position = light.GetWorldPosition();
        visible.range = light.GetRange();
        visible.onScreen = 1;
        visible.screenRect = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
        return visible;
    }

    DeferredTestDevice m_Deferred;
    GraphicsSettings* m_Graphics = nullptr;
    std::vector<InstanceID> m_LightObjects;
    bool m_MadeGlobalSheet = false;
};
