// A 32 MiB web stream read by the web-stream reader as a download delivers
// it: fed in 16 KiB pieces until finished, decoded on the stream's thread
// into "mem:/", LZMA-compressed (an 8 MiB dictionary, the shared block) and
// stored. Beside them, in the same run, liblzma decoding the same LZMA body
// in one call and a memcpy of the stored body: the reader's cost over the
// decoder and over copying the bytes once. The smoke run streams 2 MiB.
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "bench/Support/BenchSmoke.h"
#include "bench/download_cache/WebStreamBenchBodies.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr std::uint32_t kWebStreamFileBytes = 32u << 20;
constexpr std::uint32_t kSmokeWebStreamFileBytes = 2u << 20;
constexpr std::size_t kDownloadPieceBytes = 16384;

std::vector<std::uint8_t> g_StoredBody;
std::vector<std::uint8_t> g_LzmaBody;
std::vector<std::uint8_t> g_StoredStream;
std::vector<std::uint8_t> g_LzmaStream;

// A version 2 header of 43 bytes with one required level ending at the body's
// end, then the body.
std::vector<std::uint8_t> WithWebStreamHeader(const char* signature,
                                              const std::vector<std::uint8_t>& body,
                                              std::uint32_t uncompressedBytes)
{
    const std::uint32_t headerBytes = 43;
    std::vector<std::uint8_t> stream(signature, signature + 9);
    AppendBenchWord(stream, 2);
    stream.push_back(0);
    stream.push_back(0);
    AppendBenchWord(stream, 0);
    AppendBenchWord(stream, headerBytes);
    AppendBenchWord(stream, 1);
    AppendBenchWord(stream, 1);
    AppendBenchWord(stream, 0);
    AppendBenchWord(stream, uncompressedBytes);
    AppendBenchWord(stream, headerBytes + static_cast<std::uint32_t>(body.size()));
    stream.insert(stream.end(), body.begin(), body.end());
    return stream;
}

void ReadWebStream(benchmark::State& state, const std::vector<std::uint8_t>& stream)
{
    for (auto _ : state)
    {
        WebStream* reader = new WebStream(nullptr, 0, 0, 0);
        reader->AddRef();
        for (std::size_t at = 0; at < stream.size(); at += kDownloadPieceBytes)
        {
            const std::size_t count = std::min(kDownloadPieceBytes, stream.size() - at);
            reader->Feed(stream.data() + at, count, at + count == stream.size());
        }
        reader->WaitAndIntegrate();
        if (reader->HasFailed() || !reader->IsDone())
            state.SkipWithError(reader->GetError().c_str());
        reader->Release();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_StoredBody.size()));
}

void BM_LzmaWebStreamToMemory(benchmark::State& state)
{
    ReadWebStream(state, g_LzmaStream);
}

void BM_StoredWebStreamToMemory(benchmark::State& state)
{
    ReadWebStream(state, g_StoredStream);
}

void BM_LiblzmaOneCall(benchmark::State& state)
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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_StoredBody.size()));
}

void BM_MemcpyStoredBody(benchmark::State& state)
{
    std::vector<std::uint8_t> out(g_StoredBody.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), g_StoredBody.data(), g_StoredBody.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_StoredBody.size()));
}

BENCHMARK(BM_LzmaWebStreamToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiblzmaOneCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoredWebStreamToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyStoredBody)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    StartEngineBaseForTests();
    CreateFileSystem();
    MakeWebStreamBenchBodies(IsBenchSmokeRun() ? kSmokeWebStreamFileBytes : kWebStreamFileBytes,
                             8u << 20, g_StoredBody, g_LzmaBody);
    const std::uint32_t bodyBytes = static_cast<std::uint32_t>(g_StoredBody.size());
    g_StoredStream = WithWebStreamHeader("OrvixRaw", g_StoredBody, bodyBytes);
    g_LzmaStream = WithWebStreamHeader("OrvixWeb", g_LzmaBody, bodyBytes);
    benchmark::RunSpecifiedBenchmarks();
    WebStream::AbortAndJoinAll();
    DestroyFileSystem();
    benchmark::Shutdown();
    return 0;
}
