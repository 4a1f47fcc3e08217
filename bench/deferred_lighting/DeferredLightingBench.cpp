// 100 deferred lights (50 point, 50 spot, none crossing a clip plane, so
// each is marked in the stencil buffer, then lit) drawn into the light
// buffer on a counting device, beside a plain loop that makes the same
// device calls per light with values worked out beforehand: the stencil,
// blend, raster and depth states, the light's matrices, and two mesh draws.
// The difference is the per-light work of the set-up itself.
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/Rendering/BuiltinLightMeshes.h"
#include "Runtime/Lighting/Rendering/DeferredLightDrawing.h"
#include "Runtime/Lighting/Rendering/DeferredShared.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "tests/Runtime/Shaders/Passes/PassTestSupport.h"
#include "tests/Support/CountingGfxDevice.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

namespace
{
constexpr int kLightCount = 100;

// Keeps the state objects it hands out, as a real device does.
class StateKeepingDevice : public CountingDevice
{
public:
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        // The caller keeps the returned address. A deque does not move its elements when more are
        // added at the end, so earlier addresses hold until Trim.
        stencils.push_back(DeviceStencilState{state});
        return &stencils.back();
    }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        rasters.push_back(DeviceRasterState{state});
        return &rasters.back();
    }
    const DeviceDepthState* CreateDepthState(GfxDepthState state) override
    {
        depths.push_back(DeviceDepthState{state});
        return &depths.back();
    }
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        blends.push_back(DeviceBlendState{state});
        return &blends.back();
    }
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        // The setter does no work, but marks its arguments as used so that the compiler cannot
        // drop the code that produced them.
        benchmark::DoNotOptimize(state);
        benchmark::DoNotOptimize(reference);
    }
    void DrawBuffers(IndexBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        // Adds one per call that has ranges, whatever the number of ranges, so this counts calls
        // rather than ranges.
        draws += ranges != nullptr ? 1 : 0;
    }
    // Ends the life of every state object handed out so far, so no pointer from before may be used
    // afterwards. It is called between iterations, when all lights are drawn. The draw count is
    // kept.
    void Trim()
    {
        stencils.clear();
        rasters.clear();
        depths.clear();
        blends.clear();
    }

    std::deque<DeviceStencilState> stencils;
    std::deque<DeviceRasterState> rasters;
    std::deque<DeviceDepthState> depths;
    std::deque<DeviceBlendState> blends;
    long draws = 0;
};

// Everything both benchmarks draw with: device, shader, material, light meshes and 100 lights. The
// constructor depends on its order, since each step uses what earlier ones created.
struct LightScene
{
    LightScene()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        // Both device pointers refer to a member of this scene, so the scene must outlive all
        // drawing.
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        // The built-in resources serve the light meshes.
        CreateFileSystem();
        AsyncReadManagerCreate();
        CreatePersistentManager();
        CreateBuiltinResources();
        InitializeBuiltinResources();
        GlobalShaderState::Create();
        CreateLightManager();

        const std::string program = "SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" }";
        const std::string pass = "Pass { Program \"vp\" { " + program + " } Program \"fp\" { " + program + " } }";
        shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        // The same pass text is put in twice, giving the shader passes 0 and 1. The plain loop
        // uses pass 0.
        shader->SetScriptText("Shader \"Bench/Lighting\" { SubShader { " + pass + " " + pass + " } }", 0);
        UseFakeGpuPrograms(*shader->GetRuntimeShader());
        material = Orvix::Material::CreateMaterial(shader, 0);

        // The camera is needed only for its render loop, which is prepared here before the
        // lighting code uses it.
        Orvix::GameObject& cameraObject = *CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
        camera = static_cast<Camera*>(cameraObject.QueryComponentExactClassID(Camera::kClassID));
        loop = camera->GetRenderLoop();
        RenderLoop::Prepare(*loop, false, false);
        LoadDeferredLightMeshes();
        // The cast gives null when the resource is missing or is not a mesh, so both benchmarks
        // test the two pointers before they draw.
        sphere = dynamic_cast<Mesh*>(GetBuiltinResources().GetResource(Mesh::kClassID, kLightMeshIcosahedron));
        pyramid = dynamic_cast<Mesh*>(GetBuiltinResources().GetResource(Mesh::kClassID, kLightMeshPyramid));

        visible.reserve(kLightCount);
        for (int i = 0; i < kLightCount; ++i)
        {
            Orvix::GameObject& object = *CreateGameObjectWithComponents("Light", {"Transform", "Light"});
            // Spreads the lights over a grid of 10 by 10. Light 37 gets x = 37 % 10 - 5 = 2 and z
            // = 20 + 37 / 10 = 23, with the division done in integers. The nearest row is at z =
            // 20, so a range of 3 reaches down to 17.
            object.GetTransform()->SetPosition(Vector3f(static_cast<float>(i % 10) - 5.0f, 0.0f, 20.0f + i / 10));
            Light& light = *static_cast<Light*>(object.QueryComponentExactClassID(Light::kClassID));
            // Even numbers become point lights and odd ones spot lights, which gives 50 of each,
            // taken in turn.
            light.SetType(i % 2 == 0 ? kLightPoint : kLightSpot);
            light.SetRange(3.0f);
            // Comes after the type and range are set, so that whatever is worked out here uses
            // their final values.
            light.Precalc();
            // Filled in by hand instead of by a culling run. Type, mask and range are copies, so a
            // later change to the light would not reach this entry.
            VisibleLight entry;
            entry.light = &light;
            entry.type = light.GetType();
            entry.cullingMask = light.GetCullingMask();
            entry.range = light.GetRange();
            entry.onScreen = 1;
            // Every light gets the same small rectangle; it is not derived from the light's
            // position.
            entry.screenRect = Rectf(0.4f, 0.4f, 0.1f, 0.1f);
            visible.push_back(entry);
        }
        layers = BuildLayerStencilTable(0);
        // The pass state holds pointers to the loop, the material and the layers member, so the
        // scene must stay where it was built.
        state.loop = loop;
        state.material = material;
        state.layers = &layers;
        // No light buffer slot: the lights draw into what is bound.
        state.lightBuffer = nullptr;
    }

    StateKeepingDevice device;
    Shader* shader = nullptr;
    Orvix::Material* material = nullptr;
    Camera* camera = nullptr;
    RenderLoop* loop = nullptr;
    Mesh* sphere = nullptr;
    Mesh* pyramid = nullptr;
    std::vector<VisibleLight> visible;
    LayerStencilTable layers;
    DeferredLightPassState state;
};

LightScene& Scene()
{
    // Created on first use and shared by both benchmarks. It is never deleted, which keeps the
    // device and the meshes valid up to exit.
    static LightScene* s_Scene = new LightScene();
    return *s_Scene;
}

void BM_DeferredLights_100PointAndSpot(benchmark::State& benchState)
{
    LightScene& scene = Scene();
    if (scene.sphere == nullptr || scene.pyramid == nullptr)
    {
        benchState.SkipWithError("no built-in light meshes");
        return;
    }
    for (auto _ : benchState)
    {
        for (const VisibleLight& light : scene.visible)
        {
            // A fresh entry for each light, so nothing is carried over from the light before.
            DeferredLightEntry entry;
            entry.light = &light;
            RenderLightBufferLight(scene.state, entry);
        }
        // Inside the timed loop in both benchmarks, so the cost of clearing is on both sides, and
        // the kept states do not pile up over the iterations.
        scene.device.Trim();
    }
    benchState.SetItemsProcessed(benchState.iterations() * kLightCount);
}
BENCHMARK(BM_DeferredLights_100PointAndSpot)->Unit(benchmark::kMicrosecond);

// The same device calls per light, every value worked out beforehand.
void BM_PlainLoop_100PointAndSpotSameCalls(benchmark::State& benchState)
{
    LightScene& scene = Scene();
    if (scene.sphere == nullptr || scene.pyramid == nullptr)
    {
        benchState.SkipWithError("no built-in light meshes");
        return;
    }
    GfxDevice& device = scene.device;
    GlobalShaderState& global = GetGlobalShaderState();
    std::vector<Matrix4x4f> objects;
    for (const VisibleLight& light : scene.visible)
    {
        // Built from position and range alone. The scale is the same on all axes for both kinds of
        // light, and a spot light's rotation is not included.
        Matrix4x4f matrix;
        matrix.SetTranslate(light.light->GetWorldPosition());
        matrix.Scale(Vector3f(light.range, light.range, light.range));
        objects.push_back(matrix);
    }
    GfxStencilState mark, lit;
    mark.stencilEnable = lit.stencilEnable = 1;
    // The marking draw may change only bit 16 of the stencil. The lighting draw looks at 0x90 =
    // 128 + 16, that is this bit and bit 128.
    mark.writeMask = 16;
    lit.readMask = 0x90;
    GfxBlendState noColor, color;
    // A write mask of 0 keeps the marking draw from touching any colour; it is there only for the
    // stencil.
    noColor.renderTargetWriteMask = 0;
    GfxRasterState bothFaces, backFaces;
    bothFaces.cullMode = kCullOff;
    GfxDepthState noWrite;
    // Used for both draws, so neither the marking nor the lighting changes the depth buffer.
    noWrite.depthWrite = 0;
    ChannelAssigns bindings;
    bindings.Bind(kShaderChannelVertex, 0);
    bindings.Bind(kShaderChannelNormal, 2);
    Orvix::Material* fallback = Orvix::Material::GetDefaultMaterial();
    for (auto _ : benchState)
    {
        for (std::size_t i = 0; i < scene.visible.size(); ++i)
        {
            Mesh& mesh = scene.visible[i].type == kLightPoint ? *scene.sphere : *scene.pyramid;
            // The pass is set before the states below, so whatever states it brings, those set
            // here are the last ones before the draw. Without a default material this step is left
            // out and the rest goes on.
            if (fallback != nullptr)
                fallback->SetPass(0, global, 0);
            // State objects are created anew for every light instead of once up front. The eight
            // create calls written here make 800 per iteration for 100 lights.
            device.SetBlendState(device.CreateBlendState(noColor));
            device.SetRasterState(device.CreateRasterState(bothFaces));
            device.SetDepthState(device.CreateDepthState(noWrite));
            device.SetStencilState(device.CreateStencilState(mark), 192);
            device.SetWorldMatrix(objects[i]);
            DrawMeshNowSubset(bindings, mesh, 0);
            device.SetBlendState(device.CreateBlendState(color));
            scene.material->SetPass(0, global, 0);
            // The reference 144 is 0x90, the same bits as the read mask, so both of them count in
            // the comparison.
            device.SetStencilState(device.CreateStencilState(lit), 144);
            device.SetRasterState(device.CreateRasterState(backFaces));
            device.SetDepthState(device.CreateDepthState(noWrite));
            // The matrix has not changed since the first draw, but it is set again so that each
            // draw has its own call.
            device.SetWorldMatrix(objects[i]);
            DrawMeshNowSubset(bindings, mesh, 0);
        }
        scene.device.Trim();
    }
    // Counts lights, as the other benchmark does, so the difference in time per item is the set-up
    // work for one light.
    benchState.SetItemsProcessed(benchState.iterations() * kLightCount);
}
BENCHMARK(BM_PlainLoop_100PointAndSpotSameCalls)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
