// The GI kit beside plain code: a 1 MiB file read through OrvixGeoStream in
// 4- and 64-byte elements beside pread of the same bytes (in one call and in
// 4096-byte pages), and one solve of a 128 x 128 system with one directional
// light beside a plain loop of the same formula.
#include "Platform/Enlighten/CpuSystem.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Lighting/RealtimeGI/OrvixGeoStream.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Two groups of measurements share this program. The first reads one generated file in three ways
// into a buffer of the same size, and the second runs SolveSystem and a written-out loop over
// identical SolveData. main creates the file before the run and removes it afterwards, and keeps
// the engine's file system up in between for the benchmark that reads through FileAccessor.
constexpr std::size_t kFileBytes = 1u << 20;
constexpr std::uint32_t kSide = 128;
std::string g_Folder;
std::string g_File;

// On failure the globals show how far it got, and RemoveData uses them to clean up a partial
// setup.
bool MakeData()
{
    char pattern[] = "/tmp/orvix-bench-gi-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    g_Folder = pattern;
    g_File = g_Folder + "/data.bin";
    std::vector<std::uint8_t> bytes(kFileBytes);
    // The cast keeps the low byte: index 0 gives 7, index 1 gives 38, and index 9 gives 286 - 256
    // = 30.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 31 + 7);
    const int descriptor = open(g_File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0)
        return false;
    // A short write counts as a failure too, since the readers expect the full size.
    const bool written = write(descriptor, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(descriptor);
    return written;
}

// The file goes first because rmdir removes only an empty folder. Names that were never set are
// passed over.
void RemoveData()
{
    if (!g_File.empty())
        unlink(g_File.c_str());
    if (!g_Folder.empty())
        rmdir(g_Folder.c_str());
}

void BM_PreadWholeFile(benchmark::State& state)
{
    const int descriptor = open(g_File.c_str(), O_RDONLY);
    std::vector<std::uint8_t> out(kFileBytes);
    for (auto _ : state)
    {
        // pread takes its offset as an argument and leaves the file position alone, so each
        // iteration reads from the start without a seek.
        if (pread(descriptor, out.data(), out.size(), 0) != ssize_t(out.size()))
            state.SkipWithError("pread failed");
        benchmark::DoNotOptimize(out.data());
    }
    close(descriptor);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kFileBytes));
}
BENCHMARK(BM_PreadWholeFile)->Unit(benchmark::kMicrosecond);

void BM_PreadPages(benchmark::State& state)
{
    const int descriptor = open(g_File.c_str(), O_RDONLY);
    std::vector<std::uint8_t> out(kFileBytes);
    for (auto _ : state)
    {
        // 1048576 / 4096 = 256 calls. The page size divides the file evenly, so the last read is a
        // full page as well.
        for (std::size_t offset = 0; offset < kFileBytes; offset += 4096)
            if (pread(descriptor, out.data() + offset, 4096, off_t(offset)) != 4096)
                state.SkipWithError("pread failed");
        benchmark::DoNotOptimize(out.data());
    }
    close(descriptor);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kFileBytes));
}
BENCHMARK(BM_PreadPages)->Unit(benchmark::kMicrosecond);

void BM_GeoStreamElements(benchmark::State& state)
{
    // Has to divide the file size, or the last element would run past the end of the buffer. The
    // sizes used, 4 and 64, give 262144 and 16384 calls per iteration.
    const std::size_t elementSize = std::size_t(state.range(0));
    FileAccessor file;
    if (!file.Open(g_File.c_str(), kFileModeRead))
    {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<std::uint8_t> out(kFileBytes);
    for (auto _ : state)
    {
        // A new stream for each iteration reads the file from the start again, so building the
        // stream is part of the measured time, while opening the file is not.
        OrvixGeoStream stream(file);
        for (std::size_t offset = 0; offset < kFileBytes; offset += elementSize)
            if (stream.ReadElements(out.data() + offset, elementSize, 1) != 1)
                state.SkipWithError("read failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kFileBytes));
}
BENCHMARK(BM_GeoStreamElements)->Arg(4)->Arg(64)->Unit(benchmark::kMicrosecond);

// The core and the input hold raw pointers into the vectors of the same object. A copy would still
// point into the original, and growing a vector after construction could leave them dangling.
struct SolveData
{
    std::vector<Enlighten::InputPoint> points;
    std::vector<std::uint32_t> texelPoints;
    std::vector<float> albedo;
    std::vector<std::uint8_t> output;
    Enlighten::RadiosityCore core;
    Enlighten::InputWorkspace input;
    Enlighten::InputLight sun;
    float environment[3] = {0.125f, 0.25f, 0.0625f};

    SolveData()
    {
        for (std::uint32_t y = 0; y < kSide; ++y)
            for (std::uint32_t x = 0; x < kSide; ++x)
            {
                // Samples at texel centres: x = 0 gives 0.5 / 128 = 0.00390625 and x = 127 gives
                // 0.99609375.
                const float u = (float(x) + 0.5f) / kSide, v = (float(y) + 0.5f) / kSide;
                // A gentle bump so n.l varies from texel to texel.
                const float nx = (u - 0.5f) * 0.5f, nz = (v - 0.5f) * 0.5f;
                // The 1.0 for the y part keeps the length at 1 or more, so the divisions below
                // cannot hit zero.
                const float length = std::sqrt(nx * nx + 1.0f + nz * nz);
                points.push_back({{u, 0, v}, {nx / length, 1.0f / length, nz / length}, {u, v}});
                // Texel i uses point i, which is why the plain loop can index the points directly.
                texelPoints.push_back(y * kSide + x);
                albedo.insert(albedo.end(), {0.5f, 0.25f, 1.0f, 1.0f});
            }
        output.assign(kSide * kSide * 4, 0);
        core.outputWidth = core.outputHeight = core.albedoWidth = core.albedoHeight = kSide;
        // The pointers are taken only after the vectors have reached their final size, since
        // push_back may move the data.
        core.texelPoints = texelPoints.data();
        input.pointCount = kSide * kSide;
        input.points = points.data();
        // The direction runs from the light towards the surface, and its x and y parts already
        // give unit length: 0.36 + 0.64 = 1.
        sun.direction[0] = -0.6f;
        sun.direction[1] = -0.8f;
        sun.colour[0] = sun.colour[1] = sun.colour[2] = 1.0f;
    }
};

void BM_SolveSystem128(benchmark::State& state)
{
    // Declared before the system, which is given pointers into it, so it is destroyed after the
    // system.
    SolveData data;
    Enlighten::CpuSystem system(&data.core, &data.input, nullptr);
    system.SetAlbedoData({data.albedo.data(), nullptr});
    // The last argument is the length of a row, 128 * 4 = 512 bytes.
    system.SetOutput(Enlighten::kOutputIrradiance, data.output.data(), kSide * 4);
    for (auto _ : state)
    {
        Enlighten::SolveSystem(system, &data.sun, 1, data.environment);
        benchmark::DoNotOptimize(data.output.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_SolveSystem128)->Unit(benchmark::kMicrosecond);

void BM_PlainFormulaLoop128(benchmark::State& state)
{
    SolveData data;
    for (auto _ : state)
    {
        for (std::uint32_t i = 0; i < kSide * kSide; ++i)
        {
            const Enlighten::InputPoint& point = data.points[i];
            float nDotL = 0.0f;
            // Subtracts because the direction points away from the light. A normal of (0, 1, 0)
            // gives 0.8.
            for (int c = 0; c < 3; ++c)
                nDotL -= point.normal[c] * data.sun.direction[c];
            // A surface turned away from the light gets none, rather than a negative amount that
            // would eat into the environment term.
            nDotL = nDotL > 0.0f ? nDotL : 0.0f;
            // With n.l at 0.8 the red value before conversion is 0.5 * (0.125 + 1 * 0.8) = 0.4625.
            for (int c = 0; c < 3; ++c)
                data.output[i * 4 + c] = Enlighten::ToUnorm8(
                    data.albedo[i * 4 + c] * (data.environment[c] + data.sun.colour[c] * nDotL));
            data.output[i * 4 + 3] = 255;
        }
        benchmark::DoNotOptimize(data.output.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PlainFormulaLoop128)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // MakeData uses plain system calls, so it can run before the engine's file system exists, and
    // a failure here has only the folder and file to undo.
    if (!MakeData())
    {
        std::fprintf(stderr, "could not create the benchmark file under /tmp\n");
        RemoveData();
        return 1;
    }
    CreateFileSystem();
    benchmark::RunSpecifiedBenchmarks();
    DestroyFileSystem();
    benchmark::Shutdown();
    // Uses unlink and rmdir directly, so it still works after DestroyFileSystem.
    RemoveData();
    return 0;
}
