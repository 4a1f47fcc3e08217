// One 512 x 512 RGBA32 output (a single level, 1 MiB) written to the output
// cache and read back through it (header checks, "__info", the download
// cache's entry folder and room making), beside plain fwrite and fread of the
// same header and bytes to one file.
//
// Counters: bytes (of image data per iteration).
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Materials/Procedural/SubstanceOutputCache.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kSide = 512;
constexpr std::size_t kBytes = std::size_t(kSide) * kSide * 4;

struct CacheBench
{
    std::string root;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kBytes, 0x5A);
    ProceduralMaterialData snapshot;
    GeneratedTextureMap results;

    CacheBench()
    {
        RunStartupCallbacks();
        char pattern[] = "/tmp/orvix-procedural-cache-XXXXXX";
        root = mkdtemp(pattern);
        SetPlatformFolderRoot(root.c_str());
        CreateFileSystem();
        snapshot.m_LoadingBehavior = 4;
        snapshot.m_Hash.bytes[0] = 1;
        SubstanceOutputInfo output;
        output.textureInstanceID = 1;
        output.substanceTextureUID = std::uint64_t(20) << 32;
        output.textureFormat = 4; // RGBA32
        snapshot.m_OutputInfos.push_back(output);
        GeneratedTextureData data;
        data.buffer = pixels.data();
        data.width = kSide;
        data.height = kSide;
        data.mipCount = 1;
        results[1] = data;
    }
    ~CacheBench()
    {
        DestroyCachingManager();
        DestroyFileSystem();
        SetPlatformFolderRoot(nullptr);
        std::filesystem::remove_all(root);
    }
};

void BM_OutputCacheWriteRead(benchmark::State& state)
{
    CacheBench bench;
    for (auto _ : state)
    {
        bench.snapshot.m_Flags &= ~std::uint32_t(kSubstanceOutputsCached);
        WriteOutputsToCache(bench.snapshot, bench.results, {});
        SubstanceSet<std::uint32_t> found;
        // Without a system instance the read buffers are freed at once.
        if (!ReadOutputsFromCache(bench.snapshot, found) || found.size() != 1)
            state.SkipWithError("the output did not come back from the cache");
    }
    state.counters["bytes"] = double(kBytes);
}
BENCHMARK(BM_OutputCacheWriteRead)->Unit(benchmark::kMicrosecond);

// The same 12-byte header and data through stdio, read into a fresh buffer.
void BM_PlainFileWriteRead(benchmark::State& state)
{
    CacheBench bench;
    const std::string path = bench.root + "/plain.cache";
    std::uint8_t header[kOutputCacheHeaderSize] = {};
    for (auto _ : state)
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(header, 1, sizeof(header), out);
        std::fwrite(bench.pixels.data(), 1, kBytes, out);
        std::fclose(out);
        FILE* in = std::fopen(path.c_str(), "rb");
        std::fread(header, 1, sizeof(header), in);
        void* data = MemoryAllocate(kBytes, kMemSubstance, 16, __FILE__, __LINE__);
        if (std::fread(data, 1, kBytes, in) != kBytes)
            state.SkipWithError("short read");
        std::fclose(in);
        MemoryFree(data, kMemSubstance);
    }
    state.counters["bytes"] = double(kBytes);
}
BENCHMARK(BM_PlainFileWriteRead)->Unit(benchmark::kMicrosecond);
} // namespace
BENCHMARK_MAIN();
