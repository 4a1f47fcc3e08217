// The threaded device's own commands, each beside its baseline in the same
// run: CPU fences and statistics syncs through a threaded client onto the
// recording device beside the same calls made on it directly, and buffer
// data carried inline and streamed to a reading thread beside a memcpy.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "tests/Support/RecordingThreadableDevice.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int kCommands = 100000;

void RunFencesAndSyncs(GfxDevice& device)
{
    std::uint32_t fence = 0;
    for (int i = 0; i < kCommands / 2; ++i)
    {
        fence = device.InsertCPUFence();
        device.SynchronizeStats();
    }
    device.WaitOnCPUFence(fence);
}

void BM_FencesAndSyncsDirect(benchmark::State& state)
{
    // Through an opaque pointer, so the empty calls are not inlined away.
    std::unique_ptr<GfxDevice> device(new RecordingThreadableDevice());
    GfxDevice* opaque = device.get();
    benchmark::DoNotOptimize(opaque);
    for (auto _ : state)
    {
        RunFencesAndSyncs(*opaque);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kCommands);
}
BENCHMARK(BM_FencesAndSyncsDirect)->Unit(benchmark::kMillisecond);

void BM_FencesAndSyncsThreaded(benchmark::State& state)
{
    InstallRecordingThreadableDevice();
    std::unique_ptr<GfxDevice> client(
        CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded));
    for (auto _ : state)
        RunFencesAndSyncs(*client);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kCommands);
}
BENCHMARK(BM_FencesAndSyncsThreaded)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kBlocks = 64;

std::vector<std::uint8_t> MakeBlock(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return bytes;
}

void BM_BufferDataMemcpy(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> source = MakeBlock(size);
    std::vector<std::uint8_t> destination(size);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlocks; ++i)
            std::memcpy(destination.data(), source.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kBlocks * std::int64_t(size));
}
// 64 KiB goes inline; 6 MiB is more than half the 8 MiB ring and is streamed.
BENCHMARK(BM_BufferDataMemcpy)->Arg(64 << 10)->Arg(6 << 20)->UseRealTime();

// The client writes the blocks; a reading thread takes them as the worker
// does and touches every byte.
void BM_BufferDataThroughTheRing(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> source = MakeBlock(static_cast<std::size_t>(size));
    GfxDeviceClient client(true, false);
    CommandStreamBuffer& stream = client.GetMainStream();
    GfxDeviceWorker& worker = *client.GetWorker();
    for (auto _ : state)
    {
        std::uint64_t sum = 0;
        std::thread reader(
            [&]
            {
                for (int i = 0; i < kBlocks; ++i)
                {
                    const auto* bytes = static_cast<const std::uint8_t*>(
                        worker.ReadBufferData(stream, size, false));
                    sum += bytes[0] + bytes[size - 1];
                }
                stream.ReleaseReadData();
            });
        for (int i = 0; i < kBlocks; ++i)
            client.WriteBufferData(source.data(), size, false);
        client.Submit();
        reader.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kBlocks * std::int64_t(size));
}
BENCHMARK(BM_BufferDataThroughTheRing)->Arg(64 << 10)->Arg(6 << 20)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
