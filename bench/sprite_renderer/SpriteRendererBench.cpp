// 10,000 sprite renderers drawn as one run through RenderMultiple (dynamic
// batches of up to 2,048 indices), beside the baseline of one Render each
// with its world matrix set, on the recording device (memory buffers: the
// CPU side alone) and on Mesa's GLES context (small sprites on a small
// surface, so fill does not hide the per-draw cost), in the same run. Each
// iteration is one frame; Mesa's ends with glFinish.
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/Batching/BatchRenderNodes.h"
#include "Runtime/Camera/SpriteRenderer/SpriteRenderer.h"
#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "bench/Support/MesaSceneBench.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kSurfaceSide = 64;
// Laid out as 100 columns by 100 rows; the position arithmetic below assumes that shape.
constexpr int kSpriteCount = 10000;

class SpriteBenchRecordingDevice : public MemoryBufferGfxDevice
{
public:
    // Gives the recording device a dynamic vertex buffer made over the device itself, so batched
    // geometry ends up in its memory buffers and needs no graphics context.
    DynamicVBO* CreateDynamicVBO() override { return new GenericDynamicVBO(*this, 1, 0, 0); }
};

// One sprite shared by 10,000 renderers, each with its own colour and matrix, used on both
// devices. The constructor returns early when a step fails, leaving mesa or channels null for
// SpriteWorldOrSkip to find.
struct SpriteBenchWorld
{
    SpriteBenchWorld()
    {
        mesa = StartMesaSceneForBench(kSurfaceSide, kSurfaceSide);
        if (mesa == nullptr)
            return;
        LoadDefaultSpriteMaterial();
        Orvix::Material* material = GetDefaultSpriteMaterial();
        // The pass is set once and its channels are reused for all draws, so neither way of
        // drawing pays for setting it.
        channels = material != nullptr ? material->SetPass(0, GetGlobalShaderState(), 0) : nullptr;
        if (channels == nullptr)
            return;
        // A quad a hundredth of the view across, in clip space.
        sprite = NewSpriteObject(kCreateObjectDefault, kMemBaseObject);
        SpriteRenderData& data = sprite->GetRenderData();
        const float corners[4][2] = {{-0.005f, -0.005f}, {0.005f, -0.005f}, {0.005f, 0.005f}, {-0.005f, 0.005f}};
        for (const auto& corner : corners)
        {
            SpriteVertex vertex;
            vertex.pos = Vector3f(corner[0], corner[1], 0.0f);
            // The texture coordinate follows from the corner's sign: negative gives 0, positive
            // gives 1.
            vertex.uv = Vector2f(corner[0] > 0 ? 1.0f : 0.0f, corner[1] > 0 ? 1.0f : 0.0f);
            data.vertices.push_back(vertex);
        }
        // Two triangles sharing the diagonal from corner 0 to corner 2. At six indices a sprite,
        // 2,048 indices hold 341 sprites, so 10,000 sprites need at least 30 batches.
        for (std::uint16_t index : {0, 1, 2, 0, 2, 3})
            data.indices.push_back(index);
        nodes.resize(kSpriteCount);
        for (int i = 0; i < kSpriteCount; ++i)
        {
            auto* renderer = static_cast<SpriteRenderer*>(
                Object::CreateByClassID(SpriteRenderer::kClassID, kInstanceIDNone, kMemBaseObject,
                                        kCreateObjectDefault));
            renderer->Reset();
            renderer->SetSprite(sprite->GetInstanceID());
            // Red steps through seven values, so neighbours differ in colour while still sharing
            // one material.
            renderer->SetColor(ColorRGBAf(float(i % 7) / 7.0f, 0.5f, 1.0f, 1.0f));
            nodes[std::size_t(i)].renderer = renderer;
            // Spreads the grid from -0.9 to 0.9 both ways. Sprite 250 is column 50, row 2, at
            // about (0.009, -0.864). Centres are 0.018 apart and quads 0.01 wide, so sprites do
            // not overlap.
            nodes[std::size_t(i)].worldMatrix.SetTranslate(
                Vector3f(-0.9f + 1.8f * float(i % 100) / 99.0f, -0.9f + 1.8f * float(i / 100) / 99.0f, 0.0f));
        }
        Matrix4x4f identity;
        identity.SetIdentity();
        // With both matrices at identity, the world matrix alone places a quad in clip space.
        mesa->SetViewMatrix(identity);
        mesa->SetProjectionMatrix(identity);
        // The vertex declaration cache is filled by the GLES device first.
        mesa->BeginFrame();
        DrawSingles();
        mesa->EndFrame();
    }

    void DrawSingles()
    {
        // Draws on whichever device is current, so the caller must have chosen it; the
        // constructor's first draw counts on Mesa's being current.
        GfxDevice& device = GetGfxDevice();
        for (const RenderNode& node : nodes)
        {
            device.SetWorldMatrix(node.worldMatrix);
            node.renderer->Render(0, *channels);
        }
    }
    // Hands over the whole list in one call on the first node's renderer. The run only points at
    // the nodes, so the vector must not be resized while it is in use.
    void DrawRun()
    {
        RenderNodeRun run;
        run.nodes = nodes.data();
        run.nodeCount = static_cast<int>(nodes.size());
        run.allowDynamicBatching = true;
        nodes.front().renderer->RenderMultiple(run, *channels);
    }

    GfxDeviceGLES* mesa = nullptr;
    SpriteBenchRecordingDevice recording;
    const ChannelAssigns* channels = nullptr;
    Sprite* sprite = nullptr;
    std::vector<RenderNode> nodes;
};

SpriteBenchWorld* SpriteWorldOrSkip(benchmark::State& state)
{
    // Built once, on the first request; a failed set-up is kept and makes the later benchmarks
    // skip as well.
    static SpriteBenchWorld s_World;
    if (s_World.mesa == nullptr || s_World.channels == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3 context or no default sprite material");
        return nullptr;
    }
    return &s_World;
}

void DrawSprites(benchmark::State& state, bool onMesa, bool batched)
{
    SpriteBenchWorld* world = SpriteWorldOrSkip(state);
    if (world == nullptr)
        return;
    // The cast gives both sides of the conditional a common type, the base device.
    GfxDevice& device = onMesa ? static_cast<GfxDevice&>(*world->mesa) : world->recording;
    // The renderers find their device through the global, so it has to be switched before the loop
    // and not merely used for the frame calls.
    SetGfxDevice(&device);
    for (auto _ : state)
    {
        device.BeginFrame();
        if (batched)
            world->DrawRun();
        else
            world->DrawSingles();
        device.EndFrame();
        // GL may still be rasterizing after EndFrame; waiting here keeps that work inside its own
        // iteration. The recording device has no GL commands to wait for.
        if (onMesa)
            world->mesa->GetApi().Functions().Finish();
    }
    // Puts Mesa's device back as the current one, so a recording run leaves nothing changed for
    // the benchmark after it.
    SetGfxDevice(world->mesa);
    state.SetItemsProcessed(state.iterations() * kSpriteCount);
}

// On this device the runs and the singles differ only in CPU work, such as building batches
// against setting a matrix and drawing per sprite.
void BM_SpriteRunsRecording(benchmark::State& state)
{
    DrawSprites(state, false, true);
}
BENCHMARK(BM_SpriteRunsRecording)->Unit(benchmark::kMillisecond);

void BM_SpriteSinglesRecording(benchmark::State& state)
{
    DrawSprites(state, false, false);
}
BENCHMARK(BM_SpriteSinglesRecording)->Unit(benchmark::kMillisecond);

// The same two ways of drawing with the GL driver and rasterizer included, which is where the
// number of draw calls weighs in.
void BM_SpriteRunsMesa(benchmark::State& state)
{
    DrawSprites(state, true, true);
}
BENCHMARK(BM_SpriteRunsMesa)->Unit(benchmark::kMillisecond);

void BM_SpriteSinglesMesa(benchmark::State& state)
{
    DrawSprites(state, true, false);
}
BENCHMARK(BM_SpriteSinglesMesa)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
