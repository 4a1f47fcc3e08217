// Texture uploads through a threaded client onto the recording device, each
// size beside a memcpy of the same bytes in the same run: 64 KiB and exactly
// half the ring go inline, 6 MiB is streamed in chunks, and an upload by
// pointer carries only the address.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "tests/Support/RecordingThreadableDevice.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kUploads = 16;
constexpr std::int64_t kHalfRing = GfxDeviceClient::kMainRingBytes / 2;

std::vector<std::uint8_t> MakeTexels(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return bytes;
}

void BM_UploadMemcpy(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> source = MakeTexels(size);
    std::vector<std::uint8_t> destination(size);
    for (auto _ : state)
    {
        for (int i = 0; i < kUploads; ++i)
            std::memcpy(destination.data(), source.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kUploads * std::int64_t(size));
}
BENCHMARK(BM_UploadMemcpy)->Arg(64 << 10)->Arg(kHalfRing)->Arg(6 << 20)->UseRealTime();

// Argument 1 uploads by pointer (bit 0 of the upload flags).
void BM_UploadTexture2DThreaded(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::uint32_t flags = static_cast<std::uint32_t>(state.range(1));
    const std::vector<std::uint8_t> texels = MakeTexels(size);
    InstallRecordingThreadableDevice();
    std::unique_ptr<GfxDevice> client(
        CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded));
    for (auto _ : state)
    {
        for (int i = 0; i < kUploads; ++i)
            client->UploadTexture2D(1, 2, texels.data(), size, 256, 256, 4, 1, flags, 0, 0);
        // The worker has read every upload (and, by pointer, may now let go).
        client->WaitOnCPUFence(client->InsertCPUFence());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kUploads * std::int64_t(size));
}
BENCHMARK(BM_UploadTexture2DThreaded)
    ->Args({64 << 10, 0})
    ->Args({kHalfRing, 0})
    ->Args({6 << 20, 0})
    ->Args({6 << 20, 1})
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
