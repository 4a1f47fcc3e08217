// Sky draws through the GLES device on Mesa's software rasterizer (headless,
// a small surface so the fill does not hide the per-draw cost), each beside
// its baseline in the same run: the same DrawBuffers calls over buffers of
// the same vertices, with one pass set once. Each iteration is a thousand
// frames' worth of sky (ten in the smoke run) and ends with glFinish; every
// frame ends with a flush, as its present would (unflushed, the software
// rasterizer's pending scene grows with every program change and swamps what
// is measured).
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/GfxDevice/Core/GfxBuffer.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Skybox/Skybox.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "bench/Support/BenchSmoke.h"
#include "bench/Support/MesaSceneBench.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
constexpr int kSurfaceSide = 64;
constexpr int kMeasuredFrames = 1000;
constexpr int kSmokeFrames = 10;
// Settled once, during static initialisation, so whatever marks a smoke run has to be in place
// before main starts.
const int kFrames = IsBenchSmokeRun() ? kSmokeFrames : kMeasuredFrames;

// Gives one flat-coloured pass with depth writes and culling off. The fragment stage reads no
// texture, which keeps shading cheap next to the cost of issuing the draw.
std::string ColorPass()
{
    // One source holds both stages, told apart by VERTEX and FRAGMENT. Each #version sits inside
    // its own block, so only one is left once a stage is chosen, as GLSL allows a single #version
    // ahead of the code.
    const std::string glsl = "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\n"
                             "uniform highp mat4 glstate_matrix_mvp;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
                             "out mediump vec4 fragColor;\n"
                             "void main() { fragColor = vec4(0.2, 0.4, 0.8, 1.0); }\n#endif\n";
    const std::string program = "SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3\n" + glsl + "\" }";
    // The same text is given to the vertex and the fragment program; the macros pick the half that
    // counts.
    return "Pass { Cull Off ZWrite Off Program \"vp\" { " + program + " } Program \"fp\" { " + program + " } }";
}

// The device, materials and camera shared by the four benchmarks. When there is no device the
// constructor stops early and the other pointers stay null, so users go through WorldOrSkip, which
// tests the device first.
struct BenchWorld
{
    BenchWorld()
    {
        device = StartMesaSceneForBench(kSurfaceSide, kSurfaceSide);
        if (device == nullptr)
            return;

        std::string six;
        // The cube material gets six identical passes in one subshader, one for each face, while
        // the sphere gets a single pass. The passes are equal on purpose: a face then differs from
        // the next only in which pass is set.
        for (int face = 0; face < 6; ++face)
            six += ColorPass();
        cube = MakeMaterial(six);
        sphere = MakeMaterial(ColorPass());
        camera = &MakeCamera();
    }

    // Wraps the given passes in a minimal shader, compiled from text at run time, and makes a
    // material on it. No asset has to be loaded for the sky to draw.
    Orvix::Material* MakeMaterial(const std::string& passes)
    {
        Shader* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        shader->SetScriptText("Shader \"Bench/Sky\" { SubShader { " + passes + " } }", 0);
        return Orvix::Material::CreateMaterial(shader, 0);
    }

    // Builds a camera object by hand, without the helper that makes an object from component
    // names. The transform is attached before the camera, and the object is activated only once
    // both are attached and have had their after-load call.
    Camera& MakeCamera()
    {
        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // Objects made by class id are reset first and told they are loaded afterwards, so
        // OnAfterLoad runs on default values and not on unset fields.
        gameObject.Reset();
        gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& transform = *static_cast<Orvix::Component*>(
            Object::CreateByClassID(Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        transform.Reset();
        AttachComponent(gameObject, transform);
        transform.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& made = *static_cast<Camera*>(
            Object::CreateByClassID(Camera::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        made.Reset();
        AttachComponent(gameObject, made);
        made.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        gameObject.Activate();
        return made;
    }

    GfxDeviceGLES* device = nullptr;
    Orvix::Material* cube = nullptr;
    Orvix::Material* sphere = nullptr;
    Camera* camera = nullptr;
};

BenchWorld* WorldOrSkip(benchmark::State& state)
{
    // Built on the first call and kept for the whole process. If the context could not be made
    // then, it is not tried again, and each benchmark that asks is reported as skipped.
    static BenchWorld s_World;
    if (s_World.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return nullptr;
    }
    return &s_World;
}

// Draws the sky through the engine's own path. The material comes as a pointer to member because
// the caller has no world yet: it is built, or found missing, inside this function.
void DrawSkies(benchmark::State& state, Orvix::Material* (BenchWorld::*material))
{
    BenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    for (auto _ : state)
    {
        // One BeginFrame and EndFrame pair encloses all kFrames skies; the inner frames are
        // separated only by their flush.
        world->device->BeginFrame();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            DrawSkyboxGeometry(world->*material, *world->camera);
            world->device->GetApi().Functions().Flush();
        }
        world->device->EndFrame();
        // A flush only sends the commands on, while Finish waits until they have been carried out.
        // Without it, rasterizing could run over into the next iteration or past the end of the
        // timing.
        world->device->GetApi().Functions().Finish();
    }
    // An item is one frame's sky, not one draw, so the cube's six faces count once. DrawRaw counts
    // the same way, which keeps the rates comparable.
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The same vertices in a buffer of the baseline's own, drawn in the same
// ranges with the first pass set once.
void DrawRaw(benchmark::State& state, bool sixFaces)
{
    BenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    GfxDeviceGLES& device = *world->device;
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    // The cube's values are the defaults; the sphere branch replaces both, since its vertex count
    // is known only after the positions have been built.
    std::uint32_t stride = kSkyboxCubeVertexStride;
    std::uint32_t vertexCount = kSkyboxCubeVertexCount;
    if (sixFaces)
    {
        bytes.resize(kSkyboxCubeVertexCount * kSkyboxCubeVertexStride);
        BuildSkyboxCubeVertices(bytes.data());
    }
    else
    {
        // The sphere builder gives positions only, so the full vertex is put together here:
        // position at byte 0, colour at 12, texture coordinate at 16. That takes 28 bytes, and the
        // stride must not be smaller.
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        BuildSkyboxSpherePositions(positions);
        stride = kSkyboxSphereVertexStride;
        vertexCount = static_cast<std::uint32_t>(positions.size());
        bytes.resize(positions.size() * stride);
        // All bits set reads as opaque white whatever the order of the colour's bytes.
        const std::uint32_t white = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < positions.size(); ++i)
        {
            std::memcpy(&bytes[i * stride], &positions[i], 12);
            std::memcpy(&bytes[i * stride + 12], &white, 4);
            // On a sphere around the origin the position is also the direction to look up, so it
            // doubles as a three-part texture coordinate.
            std::memcpy(&bytes[i * stride + 16], &positions[i], 12);
        }
    }
    VertexBuffer* buffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(buffer, kGfxBufferUsageStatic, 1, bytes.size(), bytes.data(), 0);
    VertexChannelFormats formats = GetDefaultVertexChannelFormats();
    // Must agree with the bytes written above: the cube carries two texture coordinate components,
    // the sphere three.
    formats.dimension[kShaderChannelTexCoord0] = sixFaces ? 2 : 3;
    VertexChannelLayout layout{};
    // Derives the channel offsets from the same three channels the vertices hold. Adding a channel
    // to the bytes means adding it to this mask as well.
    BuildVertexChannelInfo((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                               (1u << kShaderChannelTexCoord0),
                           formats, layout.channels);
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    Orvix::Material& material = sixFaces ? *world->cube : *world->sphere;
    // Set before timing and never again, even for the cube, whose six faces are all drawn with
    // pass 0. The returned channels are needed by each draw below.
    const ChannelAssigns* channels = material.SetPass(0, GetGlobalShaderState(), 0);
    if (channels == nullptr)
    {
        state.SkipWithError("the pass could not be set");
        return;
    }
    const VertexStreamSource stream{buffer, stride};
    for (auto _ : state)
    {
        device.BeginFrame();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            const int draws = sixFaces ? 6 : 1;
            for (int d = 0; d < draws; ++d)
            {
                DrawBuffersRange range;
                // Face d owns six vertices in a row, two triangles: face 4 starts at 24 and ends
                // at 29, and the six faces together use 36. The sphere is one range over the whole
                // buffer.
                range.firstVertex = sixFaces ? 6u * static_cast<std::uint32_t>(d) : 0u;
                range.vertexCount = sixFaces ? 6u : vertexCount;
                device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, *channels);
            }
            device.GetApi().Functions().Flush();
        }
        device.EndFrame();
        device.GetApi().Functions().Finish();
    }
    // The last Finish has already waited for the draws, so none is still reading the buffer here.
    device.DeleteVertexBuffer(buffer);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// Read against BM_SkyboxCubeRawDraws, this shows the cost of the engine's path over six draws a
// frame; the sphere pair shows the same for one draw.
void BM_SkyboxCube(benchmark::State& state)
{
    DrawSkies(state, &BenchWorld::cube);
}
// Milliseconds suit an iteration that covers up to a thousand frames.
BENCHMARK(BM_SkyboxCube)->Unit(benchmark::kMillisecond);

void BM_SkyboxCubeRawDraws(benchmark::State& state)
{
    DrawRaw(state, true);
}
BENCHMARK(BM_SkyboxCubeRawDraws)->Unit(benchmark::kMillisecond);

// The sphere has a single pass and a single draw, so there is no switch from pass to pass inside a
// frame as there is with the cube.
void BM_SkyboxSphere(benchmark::State& state)
{
    DrawSkies(state, &BenchWorld::sphere);
}
BENCHMARK(BM_SkyboxSphere)->Unit(benchmark::kMillisecond);

void BM_SkyboxSphereRawDraws(benchmark::State& state)
{
    DrawRaw(state, false);
}
BENCHMARK(BM_SkyboxSphereRawDraws)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
