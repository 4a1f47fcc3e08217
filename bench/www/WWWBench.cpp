// A 16 MiB download through the engine's request (CreateWWW: the shell's
// transport over curl's multi interface, reports on this thread, web-stream
// detection on every piece) beside curl's easy interface fetching the same
// URL into a growing buffer, from a file URL and from a loopback HTTP server
// in this process. Both reserve the announced length before the first
// piece, so the difference is the transport's own work. The file is made in /tmp before the run and removed
// after it.
#include "Classes/Orvix/iPhoneWWW.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Services/WWW/WWW.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t kDownloadBytes = 16u << 20;

std::string g_FilePath;
std::unique_ptr<LoopbackHttpServer> g_Server;

std::string FileUrl()
{
    return "file://" + g_FilePath;
}

std::string LoopbackUrl()
{
    return g_Server->Url("/bytes/" + std::to_string(kDownloadBytes));
}

bool MakeDownloadFile()
{
    char path[] = "/tmp/orvix-www-bench-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0)
        return false;
    g_FilePath = path;
    std::vector<char> block(1u << 20);
    for (std::size_t written = 0; written < kDownloadBytes; written += block.size())
    {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(LoopbackPatternByte(written + i));
        if (write(descriptor, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
        {
            close(descriptor);
            return false;
        }
    }
    close(descriptor);
    return true;
}

// The shell's frame work until the request is done, without frame pacing:
// each pass waits for network activity instead.
void DownloadThroughWWW(benchmark::State& state, const std::string& url)
{
    for (auto _ : state)
    {
        WWW* request = CreateWWW(url.c_str(), nullptr, -1, {}, false, 0, 0, 0);
        while (!request->IsDone())
        {
            ExecuteMessageLoopJobs();
            RunURLLoadingPass(5);
        }
        if (request->GetError() != nullptr || request->GetSize() != std::int32_t(kDownloadBytes))
            state.SkipWithError(request->GetError() != nullptr ? request->GetError() : "short");
        benchmark::DoNotOptimize(request->GetData());
        request->Release();
        RunURLLoadingPass();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kDownloadBytes));
}

struct EasyDownload
{
    CURL* easy;
    std::vector<std::uint8_t> data;
};

// The transport's buffer policy: the announced length reserved at the first
// piece, then plain appends.
// The plain-http warning of every loopback request stays off the report.
bool QuietConsole(int, const char*, va_list)
{
    return false;
}

std::size_t AppendToBuffer(char* bytes, std::size_t size, std::size_t count, void* user)
{
    EasyDownload& download = *static_cast<EasyDownload*>(user);
    if (download.data.capacity() == 0)
    {
        curl_off_t length = -1;
        curl_easy_getinfo(download.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        download.data.reserve(length > 0 ? std::size_t(length) : 1024);
    }
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
    download.data.insert(download.data.end(), begin, begin + size * count);
    return size * count;
}

// The baseline: one easy transfer on this thread, the body appended to a
// vector.
void DownloadThroughCurlEasy(benchmark::State& state, const std::string& url)
{
    for (auto _ : state)
    {
        EasyDownload download = {curl_easy_init(), {}};
        CURL* easy = download.easy;
        std::vector<std::uint8_t>& data = download.data;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendToBuffer);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &download);
        const CURLcode result = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (result != CURLE_OK || data.size() != kDownloadBytes)
            state.SkipWithError(curl_easy_strerror(result));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kDownloadBytes));
}

void BM_WWWFileUrl(benchmark::State& state)
{
    DownloadThroughWWW(state, FileUrl());
}
BENCHMARK(BM_WWWFileUrl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlEasyFileUrl(benchmark::State& state)
{
    DownloadThroughCurlEasy(state, FileUrl());
}
BENCHMARK(BM_CurlEasyFileUrl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WWWLoopback(benchmark::State& state)
{
    DownloadThroughWWW(state, LoopbackUrl());
}
BENCHMARK(BM_WWWLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlEasyLoopback(benchmark::State& state)
{
    DownloadThroughCurlEasy(state, LoopbackUrl());
}
BENCHMARK(BM_CurlEasyLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StartEngineBaseForTests();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_Server = std::make_unique<LoopbackHttpServer>();
    if (!g_Server->IsListening() || !MakeDownloadFile())
    {
        std::fprintf(stderr, "could not start the loopback server or write the file under /tmp\n");
        if (!g_FilePath.empty())
            std::remove(g_FilePath.c_str());
        return 1;
    }
    InstallIPhoneWWWFactory();
    SetConsolePrintHook(&QuietConsole);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_Server.reset();
    std::remove(g_FilePath.c_str());
    return 0;
}
