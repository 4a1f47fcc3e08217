// One frame of the device on the framework layer over lavapipe (headless),
// beside the same records appended straight to the layer in the same run:
// 8 target switches of 64 x 64 with a clear each (Clear load actions) and a
// 1 KiB write into a dynamic vertex buffer per target. Each iteration
// commits its command buffer and waits for it, so both pay for the GPU work.
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "bench/Support/MetalBenchDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <memory>

namespace
{
// Both benchmarks take their textures, payload and layer from one shared Bench, built on first
// use. The device version hands its work to RunFrame as a callback, while the direct version
// builds pass descriptors, encodes, commits and waits by itself. Without a GPU device the Bench
// stays mostly empty, and both benchmarks test for that before touching it.
constexpr int kTargetCount = 8;
constexpr int kTargetSize = 64;
constexpr std::size_t kWriteBytes = 1024;

std::shared_ptr<mtl::Texture> MakeTexture(mtl::Device& layer)
{
    mtl::TextureDescriptor descriptor;
    descriptor.width = descriptor.height = kTargetSize;
    return layer.newTextureWithDescriptor(descriptor);
}

struct Bench
{
    // Returns early when there is no device, leaving device and layer null; these are the values
    // the benchmarks check. Otherwise it creates the targets and the buffers for both paths.
    Bench() : metal(kTargetSize)
    {
        if (metal.device == nullptr)
            return;
        layer = metal.layer;
        device = metal.device.get();
        for (int i = 0; i < kTargetCount; ++i)
        {
            // A deque does not move its elements when it grows at the end, so the reference stays
            // good and surface addresses can be handed to the device.
            RenderSurfaceMetal& surface = surfaces.emplace_back();
            surface.width = surface.height = kTargetSize;
            surface.isColor = 1;
            surface.samples = 1;
            surface.texture = MakeTexture(*layer);
        }
        vertices = device->CreateVertexBuffer();
        // Sized for one write per target, 8 * 1024 = 8192 bytes. No data is passed; the contents
        // come from the writes in each frame.
        device->UpdateVertexBuffer(vertices, kGfxBufferUsageDynamic, 0, kWriteBytes * kTargetCount,
                                   nullptr, 0);
        for (auto& buffer : direct)
            buffer = layer->newBufferWithLength(kWriteBytes * kTargetCount, 0);
        std::memset(payload, 7, sizeof(payload));
    }
    // Needs the device alive. The body runs before members are destroyed, and metal, which owns
    // the device, is declared first and so is destroyed last.
    ~Bench()
    {
        if (device != nullptr)
            device->DeleteVertexBuffer(vertices);
    }

    MetalBenchDevice metal;
    std::shared_ptr<mtl::Device> layer;
    GfxDeviceMetal* device = nullptr;
    std::deque<RenderSurfaceMetal> surfaces;
    VertexBuffer* vertices = nullptr;
    std::shared_ptr<mtl::Buffer> direct[3];
    std::uint8_t payload[kWriteBytes];
};

Bench& Get()
{
    static Bench bench;
    return bench;
}

void BM_DeviceFrame(benchmark::State& state)
{
    Bench& bench = Get();
    if (bench.device == nullptr)
    {
        state.SkipWithError("no GPU device");
        return;
    }
    GfxDeviceMetal& device = *bench.device;
    for (auto _ : state)
        bench.metal.RunFrame(
            [&]
            {
                for (int i = 0; i < kTargetCount; ++i)
                {
                    RenderTargetSetup setup;
                    setup.colorCount = 1;
                    // Passes the address of a surface owned by the shared Bench, which outlives
                    // the frame.
                    setup.color[0] = &bench.surfaces[static_cast<std::size_t>(i)];
                    device.SetRenderTargets(setup);
                    device.Clear(1, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
                    // Target i writes its own slice at 1024 * i, so the last one covers bytes 7168
                    // to 8191. The pointer is for use between this call and the matching End,
                    // which is told how many bytes were written.
                    void* out = device.BeginVertexBufferWrite(
                        bench.vertices, kWriteBytes * static_cast<std::size_t>(i), kWriteBytes);
                    std::memcpy(out, bench.payload, kWriteBytes);
                    device.EndVertexBufferWrite(bench.vertices, kWriteBytes);
                }
            });
}
BENCHMARK(BM_DeviceFrame)->Unit(benchmark::kMicrosecond);

// Baseline: the same passes and writes made on the layer directly.
void BM_LayerDirectFrame(benchmark::State& state)
{
    Bench& bench = Get();
    if (bench.layer == nullptr)
    {
        state.SkipWithError("no GPU device");
        return;
    }
    auto queue = GetMetalShell().queue;
    int frame = 0;
    for (auto _ : state)
    {
        auto commandBuffer = queue->commandBuffer();
        // Rotates through the three buffers in the order 0, 1, 2, 0, so consecutive frames write
        // to different ones.
        mtl::Buffer& buffer = *bench.direct[frame++ % 3];
        for (int i = 0; i < kTargetCount; ++i)
        {
            mtl::RenderPassDescriptor pass;
            auto attachment = std::make_shared<mtl::RenderPassColorAttachmentDescriptor>();
            attachment->texture = bench.surfaces[static_cast<std::size_t>(i)].texture;
            attachment->loadAction = mtl::LoadAction::Clear;
            attachment->storeAction = mtl::StoreAction::Store;
            attachment->clearColor = {0.25, 0.5, 0.75, 1.0};
            pass.colorAttachments[0] = attachment;
            auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
            encoder->setViewport({0.0, 0.0, kTargetSize, kTargetSize, 0.0, 1.0});
            encoder->setScissorRect({0, 0, kTargetSize, kTargetSize});
            // The encoder must be ended before the same command buffer opens the next one or is
            // committed.
            encoder->endEncoding();
            std::memcpy(static_cast<std::uint8_t*>(buffer.contents()) +
                            kWriteBytes * static_cast<std::size_t>(i),
                        bench.payload, kWriteBytes);
        }
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        // Emptied after each frame, once the GPU has finished, so the log does not grow with the
        // iteration count.
        bench.layer->clearCommandLog();
    }
}
// The figure is the time for a whole frame of eight passes, as in BM_DeviceFrame, not for one
// target.
BENCHMARK(BM_LayerDirectFrame)->Unit(benchmark::kMicrosecond);
} // namespace
BENCHMARK_MAIN();
