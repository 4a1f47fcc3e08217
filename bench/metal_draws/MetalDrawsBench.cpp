// 1,000 draws per frame over a few render states through the device on the
// framework layer over lavapipe (headless), beside the same encoder records
// appended straight to the layer in the same run. Each iteration commits its
// command buffer and waits for it, so both pay for the GPU work.
#include "MetalPrograms/Triangle.frag.h"
#include "MetalPrograms/Triangle.vert.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "bench/Support/MetalBenchDevice.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
// A shared Bench prepares one triangle and four render states twice: as device state objects and
// as ready-made layer pipelines. Both benchmarks split the frame's draws into four equal runs, one
// per state, and use the same shader functions. The device path sets its blend and raster state
// again before every draw, while the direct path encodes state only when it changes. The gap
// between them therefore includes what the device spends on repeated state and on preparing draws.
constexpr int kDraws = 1000;
constexpr int kStates = 4;
constexpr int kSize = 64;

struct Bench
{
    // With no device it returns early and leaves device and layer null, which the benchmarks test
    // before using anything else here.
    Bench() : metal(kSize)
    {
        if (metal.device == nullptr)
            return;
        layer = metal.layer;
        device = metal.device.get();
        // The temporary string gives Create a null-terminated source. It lives only until the end
        // of this statement.
        vertex.reset(GpuProgramMetal::Create(std::string(kMetalProgram_Triangle_vert).c_str()));
        fragment.reset(GpuProgramMetal::Create(std::string(kMetalProgram_Triangle_frag).c_str()));
        VertexChannelLayout layout;
        // Two floats from offset 0 make 8 bytes a vertex, which is the stride set on the stream
        // below and on the layer's vertex layout.
        layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        declaration = device->GetVertexDeclaration(layout);
        channels.Bind(kShaderChannelVertex, 12);
        // Three x, y pairs, 24 bytes in all. The triangle covers the upper left half of clip
        // space.
        const float corners[] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f};
        vertices = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(vertices, kGfxBufferUsageStatic, 0, sizeof corners, corners, 0);
        stream.buffer = vertices;
        stream.stride = 8;
        // Write masks run 15, 14, 13, 12 and the first raster value runs 0, 1, 2, 0. States 0 and
        // 3 share a raster setup but differ in mask, so the four combinations are distinct.
        for (int i = 0; i < kStates; ++i)
        {
            GfxBlendState blend;
            blend.renderTargetWriteMask = 15u - static_cast<std::uint32_t>(i);
            blends[i] = device->CreateBlendState(blend);
            rasters[i] = device->CreateRasterState(GfxRasterState{i % 3, 0, 0.0f});
        }
        range.vertexCount = 3;
        // The layer's own pipelines for the baseline, one per state.
        for (int i = 0; i < kStates; ++i)
        {
            mtl::RenderPipelineDescriptor pipeline;
            pipeline.vertexFunction = vertex->GetFunction();
            pipeline.fragmentFunction = fragment->GetFunction();
            pipeline.colorAttachments[0] =
                std::make_shared<mtl::RenderPipelineColorAttachmentDescriptor>();
            pipeline.colorAttachments[0]->pixelFormat = mtl::PixelFormat::RGBA8Unorm;
            pipeline.colorAttachments[0]->blendingEnabled = i != 0;
            // Must follow the same formula as the device's blend states above, or the two paths
            // would draw with different masks.
            pipeline.colorAttachments[0]->writeMask = 15u - static_cast<std::uint32_t>(i);
            pipeline.vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
            pipeline.vertexDescriptor->attributes[0] =
                std::make_shared<mtl::VertexAttributeDescriptor>();
            pipeline.vertexDescriptor->attributes[0]->format = mtl::VertexFormat::Float2;
            // The attribute reads from buffer slot 1, so the stride goes into layouts[1] and the
            // baseline binds its vertex buffer at index 1. The three must change together.
            pipeline.vertexDescriptor->attributes[0]->bufferIndex = 1;
            pipeline.vertexDescriptor->layouts[1] =
                std::make_shared<mtl::VertexBufferLayoutDescriptor>();
            pipeline.vertexDescriptor->layouts[1]->stride = 8;
            direct[i] = layer->newRenderPipelineStateWithDescriptor(pipeline, nullptr);
        }
        directVertices = layer->newBufferWithBytes(corners, sizeof corners, 0);
    }
    // Frees the buffer through the device and drops the programs while metal is still alive; it is
    // declared first and therefore destroyed last.
    ~Bench()
    {
        if (device != nullptr)
            device->DeleteVertexBuffer(vertices);
        vertex.reset();
        fragment.reset();
    }

    MetalBenchDevice metal;
    std::shared_ptr<mtl::Device> layer;
    // Not owned; it points into metal.
    GfxDeviceMetal* device = nullptr;
    std::unique_ptr<GpuProgramMetal> vertex, fragment;
    GpuProgramParameters params{kGfxRendererMetal};
    VertexDeclaration* declaration = nullptr;
    ChannelAssigns channels;
    VertexBuffer* vertices = nullptr;
    VertexStreamSource stream;
    DrawBuffersRange range;
    const DeviceBlendState* blends[kStates] = {};
    const DeviceRasterState* rasters[kStates] = {};
    std::shared_ptr<mtl::RenderPipelineState> direct[kStates];
    std::shared_ptr<mtl::Buffer> directVertices;
};

Bench& Get()
{
    static Bench bench;
    return bench;
}

void BM_DeviceDraws(benchmark::State& state)
{
    Bench& bench = Get();
    if (bench.device == nullptr)
    {
        state.SkipWithError("no GPU device");
        return;
    }
    GfxDeviceMetal& device = *bench.device;
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    // All entries stay null, so neither stage is given constant data. In the arrays above, only
    // the vertex and fragment slots are filled.
    const std::uint8_t* data[kShaderTypeCount] = {};
    programs[kShaderVertex] = bench.vertex.get();
    programs[kShaderFragment] = bench.fragment.get();
    params[kShaderVertex] = params[kShaderFragment] = &bench.params;
    for (auto _ : state)
        bench.metal.RunFrame(
            [&]
            {
                // Set once per frame, inside the callback, since the shaders are the same for all
                // 1,000 draws.
                device.SetShadersThreadable(programs, params, data);
                for (int draw = 0; draw < kDraws; ++draw)
                {
                    // Integer division cuts the frame into runs of 250: draw 249 gives 996 / 1000
                    // = 0, draw 250 gives 1, and draw 999 gives 3. The result stays below kStates.
                    const int which = draw * kStates / kDraws;
                    device.SetBlendState(bench.blends[which]);
                    device.SetRasterState(bench.rasters[which]);
                    device.DrawBuffers(nullptr, &bench.stream, 1, &bench.range, 1,
                                       bench.declaration, bench.channels);
                }
            });
}
BENCHMARK(BM_DeviceDraws)->Unit(benchmark::kMicrosecond);

// Baseline: the same pass, state changes and draws encoded on the layer.
void BM_LayerDirectDraws(benchmark::State& state)
{
    Bench& bench = Get();
    if (bench.layer == nullptr)
    {
        state.SkipWithError("no GPU device");
        return;
    }
    auto queue = GetMetalShell().queue;
    for (auto _ : state)
    {
        auto commandBuffer = queue->commandBuffer();
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0] = std::make_shared<mtl::RenderPassColorAttachmentDescriptor>();
        // Draws into the bench device's back surface, and Load keeps what it already holds instead
        // of clearing it.
        pass.colorAttachments[0]->texture = bench.metal.back.texture;
        pass.colorAttachments[0]->loadAction = mtl::LoadAction::Load;
        pass.colorAttachments[0]->storeAction = mtl::StoreAction::Store;
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
        encoder->setViewport({0.0, 0.0, kSize, kSize, 0.0, 1.0});
        encoder->setScissorRect({0, 0, kSize, kSize});
        encoder->setVertexBuffer(bench.directVertices, 0, 1);
        // No state has this index, so the first draw always sets a pipeline and a cull mode.
        int current = -1;
        for (int draw = 0; draw < kDraws; ++draw)
        {
            const int which = draw * kStates / kDraws;
            // True four times a frame, at draws 0, 250, 500 and 750.
            if (which != current)
            {
                encoder->setRenderPipelineState(bench.direct[which]);
                // The same i % 3 that the device's raster states were created with.
                encoder->setCullMode(static_cast<std::uint32_t>(which % 3));
                current = which;
            }
            encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 3);
        }
        // Encoding has to end before the commit. The wait then puts the GPU work inside the
        // iteration, and the log is cleared only after that.
        encoder->endEncoding();
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        bench.layer->clearCommandLog();
    }
}
BENCHMARK(BM_LayerDirectDraws)->Unit(benchmark::kMicrosecond);
} // namespace
BENCHMARK_MAIN();
