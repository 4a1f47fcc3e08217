// File reads through the engine beside plain POSIX reads of the same bytes:
// whole-file reads of a 64 MiB file (ReadWholeFile beside open+read), ranged
// reads on the "AsyncReadManager" thread beside pread on the calling thread,
// and many small files. The files are made in a temporary folder before the
// run and removed after it.
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The big file divides exactly into 64 ranges of 1 MiB, so no range is short. The 256 small files
// together hold 1 MiB.
constexpr std::size_t kBigFileBytes = 64u << 20;
constexpr std::size_t kRangeBytes = 1u << 20;
constexpr int kSmallFileCount = 256;
constexpr std::size_t kSmallFileBytes = 4096;

// MakeData fills these paths before the benchmarks run. The folder also tells RemoveData what to
// delete.
std::string g_Folder;
std::string g_BigFile;
std::vector<std::string> g_SmallFiles;

// Writes the file in blocks of up to 1 MiB and returns true only if the full size was written. An
// existing file is truncated first.
bool WriteFileOfSize(const std::string& path, std::size_t size)
{
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0)
        return false;
    std::vector<char> block(1u << 20);
    // The cast keeps the low 8 bits, giving 7, 38, 69 and so on. As 31 is odd, the pattern takes
    // each byte value once before repeating after 256 bytes.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 31 + 7);
    std::size_t written = 0;
    while (written < size)
    {
        // The last piece is cut to what remains; a 4096-byte file takes a single write of 4096.
        const std::size_t n = std::min(block.size(), size - written);
        // An error or a short write leaves written below size, which turns the result into false
        // after the descriptor is closed.
        if (write(descriptor, block.data(), n) != static_cast<ssize_t>(n))
            break;
        written += n;
    }
    close(descriptor);
    return written == size;
}

bool MakeData()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/orvix-bench-files-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    // Stored before any file is written, so RemoveData can also clear a folder that was only
    // partly filled.
    g_Folder = pattern;
    g_BigFile = g_Folder + "/big.bin";
    if (!WriteFileOfSize(g_BigFile, kBigFileBytes))
        return false;
    for (int i = 0; i < kSmallFileCount; ++i)
    {
        g_SmallFiles.push_back(g_Folder + "/small" + std::to_string(i) + ".bin");
        if (!WriteFileOfSize(g_SmallFiles.back(), kSmallFileBytes))
            return false;
    }
    return true;
}

int RemoveOne(const char* path, const struct stat*, int type, FTW*)
{
    // FTW_DP marks a directory whose contents were already visited, so it is empty by the time
    // rmdir gets it.
    return type == FTW_DP ? rmdir(path) : unlink(path);
}

void RemoveData()
{
    // An empty name means that no folder was made. FTW_DEPTH visits children before their
    // directory, FTW_PHYS does not follow symbolic links, and 16 limits the directories held open
    // at once.
    if (!g_Folder.empty())
        nftw(g_Folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

// Takes the size from fstat, then reads until the string is full. The caller's string is reused,
// so repeated reads of equal size need no new allocation.
bool PlainReadWhole(const std::string& path, std::string& out)
{
    const int descriptor = open(path.c_str(), O_RDONLY);
    if (descriptor < 0)
        return false;
    struct stat status;
    fstat(descriptor, &status);
    out.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < out.size())
    {
        // read may return fewer bytes than asked, so each call continues at the offset reached so
        // far.
        const ssize_t n = read(descriptor, out.data() + done, out.size() - done);
        // Zero means the file ended early and a negative value is an error. Both leave done short,
        // and the function returns false.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(descriptor);
    return done == out.size();
}

// Nothing here drops the page cache between iterations, so repeated reads can be served from
// memory instead of the disk. The same holds for the engine's side.
void BM_PlainReadWholeFile(benchmark::State& state)
{
    std::string bytes;
    for (auto _ : state)
    {
        if (!PlainReadWhole(g_BigFile, bytes))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBigFileBytes));
}
BENCHMARK(BM_PlainReadWholeFile)->Unit(benchmark::kMillisecond);

void BM_EngineReadWholeFile(benchmark::State& state)
{
    std::string bytes;
    for (auto _ : state)
    {
        if (!ReadWholeFile(bytes, g_BigFile.c_str()))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBigFileBytes));
}
BENCHMARK(BM_EngineReadWholeFile)->Unit(benchmark::kMillisecond);

void BM_PlainPreadRanges(benchmark::State& state)
{
    std::vector<char> buffer(kRangeBytes);
    // Opened once ahead of the loop, so only the reads are timed here, not opening and closing.
    const int descriptor = open(g_BigFile.c_str(), O_RDONLY);
    for (auto _ : state)
    {
        for (std::size_t offset = 0; offset < kBigFileBytes; offset += kRangeBytes)
        {
            // pread takes its own offset and leaves the file position alone. The ranges overwrite
            // the same 1 MiB buffer, while the asynchronous benchmark fills a separate part of a
            // 64 MiB buffer for each.
            if (pread(descriptor, buffer.data(), kRangeBytes, static_cast<off_t>(offset)) !=
                static_cast<ssize_t>(kRangeBytes))
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    close(descriptor);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBigFileBytes));
}
BENCHMARK(BM_PlainPreadRanges)->Unit(benchmark::kMillisecond);

// All ranges of the file are queued ahead, then waited for in order: the way
// the serialized-file readers ask for the next blocks before they need them.
void BM_AsyncReadManagerRanges(benchmark::State& state)
{
    constexpr std::size_t kRanges = kBigFileBytes / kRangeBytes;
    std::vector<char> buffer(kBigFileBytes);
    std::vector<std::unique_ptr<AsyncReadCommand>> commands;
    for (std::size_t i = 0; i < kRanges; ++i)
    {
        // Each command sits in its own heap block and keeps its address while the vector grows.
        // The command and its part of the buffer must outlive the request.
        commands.push_back(std::make_unique<AsyncReadCommand>());
        commands.back()->path = g_BigFile;
        commands.back()->buffer = buffer.data() + i * kRangeBytes;
        commands.back()->size = kRangeBytes;
        // Offsets match the buffer positions: range 63 starts at 66,060,288 and ends exactly at
        // 67,108,864, the size of the file.
        commands.back()->offset = i * kRangeBytes;
    }
    for (auto _ : state)
    {
        // The same commands are queued again in each iteration, which is possible because the loop
        // below has waited for each of them.
        for (std::unique_ptr<AsyncReadCommand>& command : commands)
            AsyncReadManagerRequest(*command);
        for (std::unique_ptr<AsyncReadCommand>& command : commands)
        {
            AsyncReadManagerSyncRequest(*command);
            // Read only after the wait, when the request has come to an end; anything but done
            // counts as a failure.
            if (command->status.load() != kAsyncReadDone)
                state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBigFileBytes));
}
BENCHMARK(BM_AsyncReadManagerRanges)->Unit(benchmark::kMillisecond);

void BM_PlainReadSmallFiles(benchmark::State& state)
{
    std::string bytes;
    for (auto _ : state)
    {
        for (const std::string& path : g_SmallFiles)
        {
            if (!PlainReadWhole(path, bytes))
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    // Counted in files rather than bytes: at 4096 bytes each, the cost of opening and closing
    // weighs heavily.
    state.SetItemsProcessed(state.iterations() * kSmallFileCount);
}
BENCHMARK(BM_PlainReadSmallFiles)->Unit(benchmark::kMicrosecond);

void BM_EngineReadSmallFiles(benchmark::State& state)
{
    std::string bytes;
    for (auto _ : state)
    {
        for (const std::string& path : g_SmallFiles)
        {
            if (!ReadWholeFile(bytes, path.c_str()))
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSmallFileCount);
}
BENCHMARK(BM_EngineReadSmallFiles)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows, and leftovers end the run before any file has been
    // made, so this return needs no clean-up.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!MakeData())
    {
        std::fprintf(stderr, "could not create the benchmark files under /tmp\n");
        RemoveData();
        return 1;
    }
    CreateFileSystem();
    // Created after the file system and destroyed before it, so the read thread does not outlive
    // the file system.
    AsyncReadManagerCreate();
    benchmark::RunSpecifiedBenchmarks();
    AsyncReadManagerDestroy();
    DestroyFileSystem();
    benchmark::Shutdown();
    RemoveData();
    return 0;
}
