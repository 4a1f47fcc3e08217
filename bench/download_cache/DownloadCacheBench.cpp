// A 32 MiB web-stream body through the download file streams: LZMA into
// "mem:/" and into a download cache entry, stored into a cache entry. Beside
// them, in the same run, liblzma's own decoder of the same LZMA bytes and
// write() of the same body to one file: the streams' cost over decoding and
// over writing. Caches and files live in a temporary folder under /tmp. The
// smoke run takes a 2 MiB body.
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Services/DownloadCache/CompressedFileStream.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Services/DownloadCache/UncompressedFileStream.h"
#include "bench/Support/BenchSmoke.h"
#include "bench/download_cache/WebStreamBenchBodies.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t kFileBytes = 32u << 20;
constexpr std::size_t kSmokeFileBytes = 2u << 20;
// The web stream reader hands the file streams pieces of this size.
constexpr std::size_t kPieceBytes = 131072;

std::vector<std::uint8_t> g_StoredBody;
std::vector<std::uint8_t> g_LzmaBody;
std::string g_Root;

void MakeBodies()
{
    MakeWebStreamBenchBodies(IsBenchSmokeRun() ? kSmokeFileBytes : kFileBytes, 1u << 20, g_StoredBody,
                             g_LzmaBody);
}

void FeedPieces(FileStream& stream, const std::vector<std::uint8_t>& body)
{
    for (std::size_t start = 0; start < body.size(); start += kPieceBytes)
        stream.Process(body.data() + start, std::min(kPieceBytes, body.size() - start));
    stream.Finish();
}

void ReportBytes(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_LiblzmaAloneDecoder(benchmark::State& state)
{
    std::vector<std::uint8_t> out(g_StoredBody.size());
    for (auto _ : state)
    {
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
            state.SkipWithError("lzma_alone_decoder");
        stream.next_in = g_LzmaBody.data();
        stream.avail_in = g_LzmaBody.size();
        stream.next_out = out.data();
        stream.avail_out = out.size();
        if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END)
            state.SkipWithError("lzma_code");
        lzma_end(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    ReportBytes(state, g_StoredBody.size());
}

void BM_CompressedStreamToMemory(benchmark::State& state)
{
    for (auto _ : state)
    {
        CompressedFileStreamMemory stream;
        FeedPieces(stream, g_LzmaBody);
        if (stream.HasError())
            state.SkipWithError(stream.GetError().c_str());
    }
    ReportBytes(state, g_StoredBody.size());
}

void BM_CompressedStreamToDiskCache(benchmark::State& state)
{
    for (auto _ : state)
    {
        CompressedFileStreamDiskCache stream("http://bench/lzma.bundle", Hash128());
        FeedPieces(stream, g_LzmaBody);
        if (stream.HasError())
            state.SkipWithError(stream.GetError().c_str());
    }
    ReportBytes(state, g_StoredBody.size());
}

void BM_StoredStreamToDiskCache(benchmark::State& state)
{
    for (auto _ : state)
    {
        UncompressedFileStreamDiskCache stream("http://bench/stored.bundle", Hash128());
        stream.SetExpectedSize(g_StoredBody.size());
        FeedPieces(stream, g_StoredBody);
        if (stream.HasError())
            state.SkipWithError(stream.GetError().c_str());
    }
    ReportBytes(state, g_StoredBody.size());
}

// The floor of the disk streams: the same bytes written to one file.
void BM_WriteSyscall(benchmark::State& state)
{
    const std::string path = g_Root + "/write-baseline";
    for (auto _ : state)
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (std::size_t start = 0; start < g_StoredBody.size(); start += kPieceBytes)
        {
            const std::size_t count = std::min(kPieceBytes, g_StoredBody.size() - start);
            if (write(fd, g_StoredBody.data() + start, count) != static_cast<ssize_t>(count))
                state.SkipWithError("write");
        }
        close(fd);
        unlink(path.c_str());
    }
    ReportBytes(state, g_StoredBody.size());
}

BENCHMARK(BM_LiblzmaAloneDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressedStreamToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressedStreamToDiskCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoredStreamToDiskCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSyscall)->Unit(benchmark::kMillisecond)->UseRealTime();

// The streams' "cached to" lines stay off the benchmark's report.
bool DropConsoleLines(int level, const char*, va_list)
{
    return level != 5; // ConsolePrint lines; reported errors still show
}

int RemoveBenchItem(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    StartEngineBaseForTests();
    char pattern[] = "/tmp/orvix-download-cache-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    g_Root = pattern;
    SetPlatformFolderRoot(g_Root.c_str());
    CreateFileSystem();
    SetConsolePrintHook(&DropConsoleLines);
    MakeBodies();
    benchmark::RunSpecifiedBenchmarks();
    DestroyCachingManager();
    DestroyFileSystem();
    benchmark::Shutdown();
    nftw(g_Root.c_str(), RemoveBenchItem, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
