// A canvas frame through the GLES device on Mesa's software rasterizer,
// beside its baseline in the same run:
//   - an overlay canvas of 2,000 quad renderers of which 20 change colour
//     every frame: the dirty renderers synchronised, the batches rebuilt on
//     four workers into the canvas's GL buffers, and the overlay drawn with
//     the built-in canvas shader;
//   - the same 2,000 quads drawn from one prebuilt vertex and index buffer
//     with one DrawBuffers call per material (one here), the pass set once.
// Each iteration ends with glFinish.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/GfxDevice/Core/GfxBuffer.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "bench/Support/MesaSceneBench.h"
#include "tests/Runtime/UI/CanvasSceneSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kCanvasBenchSurface = 64;
constexpr int kCanvasBenchRenderers = 2000;
constexpr int kCanvasBenchChanged = 20;
constexpr int kCanvasBenchGridSide = 50;

// Builds the engine, the canvas and its renderers once for both benchmarks. Each early return in
// the constructor leaves ready false, and the benchmarks test that flag before they touch any
// other member.
struct CanvasFrameWorld
{
    CanvasFrameWorld()
    {
        // The engine base (and its allocators) first: the workers' threads
        // set up their temp allocators as soon as they start.
        device = StartMesaSceneForBench(kCanvasBenchSurface, kCanvasBenchSurface);
        SetJobSchedulerProcessorCountOverride(5);
        JobSchedulerCreate();
        if (device == nullptr)
            return;
        InitScreenManager(std::make_unique<SizedScreen>(kCanvasBenchSurface, kCanvasBenchSurface));
        auto* mapper = static_cast<ScriptMapper*>(
            Object::CreateByClassID(ScriptMapper::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        // The mapper becomes the global manager and receives the canvas shader before the default
        // canvas material is requested below.
        SetGlobalManager(kManagerScriptMapper, mapper);
        auto* shader = static_cast<Shader*>(GetBuiltinResources().GetResource(Shader::kClassID, kUIDefaultShaderResource));
        if (shader == nullptr)
            return;
        mapper->AddShader(shader, "UI/Default");
        material = UI::Canvas::GetDefaultCanvasMaterial();
        texture = NewObjectOfClass<Texture2D>(kMemBaseObject, kCreateObjectDefault);
        texture->AllocateInstanceID();
        // The material is tested first, so with no material the texture is never initialised.
        // Either failure leaves ready false and both benchmarks are skipped.
        if (material == nullptr || !texture->InitTexture(2, 2, 1, 0, 1, 1, 0))
            return;
        // One white, opaque entry for each of the 2 x 2 pixels.
        const std::vector<ColorRGBAf> opaque(4, ColorRGBAf(1, 1, 1, 1));
        texture->SetPixels(0, 0, 2, 2, 4, opaque.data(), 0, 0);
        texture->UpdateImageData(false, false);

        canvas = &CanvasScene::MakeCanvas("canvas", UI::kCanvasScreenSpaceOverlay);
        // One unit quad shared by all renderers; they differ only in the position of their
        // transforms.
        Mesh* quad = CanvasScene::MakeQuadMesh(0, 0, 1, 1);
        for (int i = 0; i < kCanvasBenchRenderers; ++i)
        {
            UI::CanvasRenderer& renderer =
                CanvasScene::MakeRenderer("quad", *canvas->GetGameObjectPtr(), quad, material);
            renderer.SetTexture(texture);
            // Renderer 1234 is column 34 of row 24, which gives x = 9 and y = -1. With 2,000
            // renderers the rows stop at 39, so y runs from -25 to 14 while x runs from -25 to 24.
            const float x = float(i % kCanvasBenchGridSide) - 25.0f;
            const float y = float(i / kCanvasBenchGridSide % kCanvasBenchGridSide) - 25.0f;
            renderer.GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(x, y, 0.0f));
            renderers.push_back(&renderer);
        }
        // The first build of the batches happens here, outside any measurement. Its jobs must
        // finish before the groups are counted.
        CanvasScene::Update();
        canvas->GetBatchList().WaitForJobs();
        // All renderers share one material and one texture. A single group is required because the
        // baseline draws the whole canvas with one call and one property block.
        ready = canvas->GetBatchList().groups.size() == 1;
    }

    GfxDeviceGLES* device = nullptr;
    Orvix::Material* material = nullptr;
    Texture2D* texture = nullptr;
    UI::Canvas* canvas = nullptr;
    std::vector<UI::CanvasRenderer*> renderers;
    bool ready = false;
};

// The static is constructed on the first call, so whichever benchmark runs first pays for the
// start, before its timed loop, and the other reuses the same canvas and buffers.
CanvasFrameWorld& World()
{
    static CanvasFrameWorld s_World;
    return s_World;
}

void BM_CanvasFrameTwentyChanged(benchmark::State& state)
{
    CanvasFrameWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("no GLES 3 context or canvas shader");
        return;
    }
    int frame = 0;
    for (auto _ : state)
    {
        const float shade = float(frame % 2);
        // The window moves on by 20 renderers a frame: frame 0 takes 0 to 19, frame 99 takes 1980
        // to 1999, and frame 100 wraps round to 0.
        for (int i = 0; i < kCanvasBenchChanged; ++i)
            world.renderers[std::size_t((frame * kCanvasBenchChanged + i) % kCanvasBenchRenderers)]->SetColor(
                ColorRGBAf(shade, 1.0f, 1.0f, 1.0f));
        // The callback comes before the draw, so that the overlay is drawn from batches that
        // already hold this frame's colours.
        CanvasWillRenderCallback();
        CanvasScene::Manager().DrawOverlays();
        world.device->FinishRendering();
        ++frame;
    }
    state.counters["batches"] = double(world.canvas->GetBatchList().batchesInUse);
}
// Real time is used because part of the frame runs on the job workers, which the calling thread's
// CPU time does not cover.
BENCHMARK(BM_CanvasFrameTwentyChanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PrebuiltBufferOneDrawPerMaterialBaseline(benchmark::State& state)
{
    CanvasFrameWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("no GLES 3 context or canvas shader");
        return;
    }
    // The baseline borrows the buffers that the canvas built, so both benchmarks draw the same
    // geometry. The wait is needed because jobs may still be filling them when this is reached.
    CanvasBatchList& batches = world.canvas->GetBatchList();
    batches.WaitForJobs();
    GfxDevice& device = *world.device;
    DrawBuffersRange range;
    // Six indices and four vertices per quad: 12,000 indices over 8,000 vertices, all in one
    // range.
    range.indexCount = std::uint32_t(kCanvasBenchRenderers * 6);
    range.vertexCount = std::uint32_t(kCanvasBenchRenderers * 4);
    VertexStreamSource stream;
    stream.buffer = batches.vertexBuffer;
    stream.stride = sizeof(UIVertex);
    // A reference into the batch list, not a copy. It stays valid because nothing in this
    // benchmark rebuilds the canvas.
    const ShaderPropertyBlock& properties = *batches.batches[0].properties;
    Matrix4x4f projection;
    // The view spans 64 units across a surface of 64 pixels, one unit per pixel, and the quads
    // between -25 and 25 fit inside it.
    projection.SetOrtho(-32.0f, 32.0f, -32.0f, 32.0f, -1000.0f, 1000.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    for (auto _ : state)
    {
        device.SetViewport(GfxRectInt{0, 0, kCanvasBenchSurface, kCanvasBenchSurface});
        device.SetProjectionMatrix(projection);
        device.SetWorldMatrix(identity);
        device.SetViewMatrix(identity);
        // SetPass returns the channel assignments that DrawBuffers needs; when it returns null the
        // draw is left out. The properties are applied after the pass is set and before the draw.
        const ChannelAssigns* channels = world.material->SetPass(0, GetGlobalShaderState(), 0);
        if (channels != nullptr)
        {
            device.ApplyShaderPropertyBlock(properties);
            device.DrawBuffers(batches.indexBuffer, &stream, 1, &range, 1, batches.vertexDeclaration, *channels);
        }
        world.device->FinishRendering();
    }
}
BENCHMARK(BM_PrebuiltBufferOneDrawPerMaterialBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
