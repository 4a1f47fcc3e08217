// The vertex-lit pass over 5,000 objects with eight point lights each on the
// recording device (which draws nothing, so only the pass's own work is
// measured), beside the forward pass over the same list in the same run: the
// shader has only a vertex-lit subshader, which the forward pass falls back
// to, so both draw the same passes with the same lights.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/RendererLightLists/RendererLightLists.h"
#include "Runtime/Lighting/Rendering/ForwardPass.h"
#include "Runtime/Lighting/Rendering/VertexLitPass.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "bench/Support/QueuedListBench.h"
#include "tests/Runtime/Shaders/Passes/PassTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Renders one prepared list of objects through the vertex-lit pass and then through the forward
// pass, so that their costs can be compared. Scene() builds the engine state, shader, lights,
// object list and light lists once, before timing starts. Both benchmarks hand the same view,
// objects and visible lights to their pass. The set-up order matters: the engine and device come
// first, then the shader and its material, then the list that uses them.
constexpr int kObjectCount = 5000;
constexpr int kLightCount = 8;

// Keeps everything the passes refer to alive in one place. The view points at objectLights, which
// in turn points into two of the vectors, so a copied or moved scene would keep pointers into the
// old one.
struct LitScene
{
    LitScene()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        // The device is installed under both global pointers before the shader state, the shader
        // and the material are created.
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        GlobalShaderState::Create();
        CreateLightManager();

        // One program text serves as both the vertex and the fragment program, with an empty main,
        // because the recording device draws nothing.
        const std::string program = "SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" }";
        const std::string pass = "Pass { Tags { \"LightMode\"=\"Vertex\" } Program \"vp\" { " + program +
                                 " } Program \"fp\" { " + program + " } }";
        shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        shader->SetScriptText("Shader \"Bench/VertexLit\" { SubShader { " + pass + " } }", 0);
        // Needs the runtime shader, so it follows the parsing of the script text. It comes before
        // the material is made and before any pass draws.
        UseFakeGpuPrograms(*shader->GetRuntimeShader());
        material = Orvix::Material::CreateMaterial(shader, 0);

        for (int i = 0; i < kLightCount; ++i)
        {
            Orvix::GameObject& object = *CreateGameObjectWithComponents("Lamp", {"Transform", "Light"});
            object.GetTransform()->SetPosition(Vector3f(float(i), 1.0f, 5.0f));
            Light& light = *static_cast<Light*>(object.QueryComponentExactClassID(Light::kClassID));
            light.SetType(kLightPoint);
            light.Precalc();
            // Fills the visible-light record by hand, in place of a culling step. The position
            // repeats the one given to the transform, and the range is read from the light after
            // its type is set and Precalc has run.
            VisibleLight visible;
            visible.light = &light;
            visible.type = kLightPoint;
            visible.cullingMask = 0xFFFFFFFFu;
            visible.position = Vector3f(float(i), 1.0f, 5.0f);
            visible.range = light.GetRange();
            visible.onScreen = 1;
            lights.lights.push_back(visible);
        }

        list = std::make_unique<BenchQueuedList>(kObjectCount, material, shader);
        // The leading 0 makes the offsets a table of bounds with one more entry than there are
        // objects. Object i owns the entries from offsets[i] up to, but not including, offsets[i +
        // 1]: object 2 has entries 16 to 23, and the last bound is 40,000.
        lightOffsets.push_back(0);
        for (int i = 0; i < kObjectCount; ++i)
        {
            for (int k = 0; k < kLightCount; ++k)
                lightEntries.push_back({k, 100.0f - float(k)});
            lightOffsets.push_back(static_cast<std::uint32_t>(lightEntries.size()));
        }
        // Taken after both vectors have their final size. A later push_back could move their
        // storage and leave these pointers dangling.
        objectLights.entries = lightEntries.data();
        objectLights.offsets = lightOffsets.data();
        view.objectLights = &objectLights;
        view.worldToCamera.SetIdentity();
        view.renderRect = Rectf(0.0f, 0.0f, 64.0f, 64.0f);
        view.firstQueue = 0;
        view.lastQueue = 2501;
    }

    RecordingGfxDevice device;
    Shader* shader = nullptr;
    Orvix::Material* material = nullptr;
    std::unique_ptr<BenchQueuedList> list;
    std::vector<RendererLightEntry> lightEntries;
    std::vector<std::uint32_t> lightOffsets;
    ForwardObjectLights objectLights;
    VisibleLightList lights;
    ForwardPassView view;
};

LitScene& Scene()
{
    // Allocated once and never deleted, so the device and the objects stay valid for the global
    // pointers until the process ends.
    static LitScene* s_Scene = new LitScene();
    return *s_Scene;
}

void BM_VertexLitPass_5000Objects8Lights(benchmark::State& state)
{
    LitScene& scene = Scene();
    // An iteration is one full pass over the list, whereas the item count is the number of
    // objects, so the rate reads as objects per second.
    for (auto _ : state)
        RenderVertexLitPass(scene.view, scene.list->objects, true, &scene.lights, false);
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_VertexLitPass_5000Objects8Lights)->Unit(benchmark::kMillisecond);

void BM_ForwardPass_SameList(benchmark::State& state)
{
    LitScene& scene = Scene();
    for (auto _ : state)
        RenderForwardPass(scene.view, scene.list->objects, true, false, &scene.lights, false);
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_ForwardPass_SameList)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
