// Outline generation in both simplification modes and the tessellation of
// the result, on 256 x 256 icons, each beside its plain counterpart in the
// same run: thresholding the same pixels into a bit grid (the floor under
// GenerateOutlines), and the tessellator fed the finished outlines directly
// (what TessellateOutlines adds to it is collinear removal and vertex
// sharing). Both tessellations run on the outlines the sprite code would
// get and on every corner of them.
#include "Platform/Tess2/Tessellator.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Outline/OutlineGenerator.h"
#include "tests/Runtime/Core/Outline/OutlineTestSupport.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
const char* const kBenchIcons[] = {
    "/usr/share/icons/Adwaita/256x256/places/user-trash.png",
    "/usr/share/icons/Adwaita/256x256/mimetypes/x-package-repository.png",
};

// What the sprite code passes: holes kept, extrusion 1, automatic detail,
// vertices pushed out by 1.
constexpr int kBenchThreshold = 0;
constexpr int kBenchExtrude = 1;
constexpr float kBenchDetail = -1.0f;
constexpr float kBenchOffset = 1.0f;

const RgbaImage& Icon(int index)
{
    static RgbaImage icons[2];
    if (icons[index].width == 0)
    {
        StartEngineBaseForTests();
        icons[index] = ReadPngRgba(kBenchIcons[index]);
    }
    return icons[index];
}

bool GenerateIconOutlines(OutlineGenerator& generator, const RgbaImage& image, int mode,
                          float detail = kBenchDetail)
{
    return GenerateOutlines(generator, image.pixels.data(), image.pixels.size(), image.width, image.height,
                            kBenchThreshold, kOutlineKeepHoles, kBenchExtrude, mode, detail, kBenchOffset);
}

// The tessellation benchmarks' outlines: automatic detail (arg 0), or
// every corner kept (arg 1) for many more vertices.
bool GenerateTessellationInput(OutlineGenerator& generator, const RgbaImage& image, int allCorners)
{
    return allCorners != 0 ? GenerateIconOutlines(generator, image, kOutlineModeFarthestPoint, 0.0f)
                           : GenerateIconOutlines(generator, image, kOutlineModeCostDriven);
}

void BM_ThresholdToBits(benchmark::State& state)
{
    const RgbaImage& image = Icon(static_cast<int>(state.range(0)));
    if (image.width == 0)
    {
        state.SkipWithError("icon missing");
        return;
    }
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    std::vector<std::uint32_t> words((pixels + 31) / 32);
    for (auto _ : state)
    {
        std::fill(words.begin(), words.end(), 0u);
        for (std::size_t i = 0; i < pixels; ++i)
            words[i >> 5] |= std::uint32_t(image.pixels[i * 4 + 3] > kBenchThreshold) << (i & 31);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ThresholdToBits)->Arg(0)->Arg(1);

void BM_GenerateOutlines(benchmark::State& state)
{
    const RgbaImage& image = Icon(static_cast<int>(state.range(0)));
    if (image.width == 0)
    {
        state.SkipWithError("icon missing");
        return;
    }
    const int mode = static_cast<int>(state.range(1));
    OutlineGenerator generator;
    for (auto _ : state)
    {
        GenerateIconOutlines(generator, image, mode);
        benchmark::DoNotOptimize(generator.GetOutlineCount());
    }
}
BENCHMARK(BM_GenerateOutlines)
    ->ArgNames({"icon", "mode"})
    ->Args({0, kOutlineModeFarthestPoint})
    ->Args({0, kOutlineModeCostDriven})
    ->Args({1, kOutlineModeFarthestPoint})
    ->Args({1, kOutlineModeCostDriven});

void BM_TessellateOutlines(benchmark::State& state)
{
    const RgbaImage& image = Icon(static_cast<int>(state.range(0)));
    OutlineGenerator generator;
    if (image.width == 0 || !GenerateTessellationInput(generator, image, static_cast<int>(state.range(1))))
    {
        state.SkipWithError("icon missing");
        return;
    }
    dynamic_array<Vector2f> vertices;
    dynamic_array<std::int32_t> indices;
    for (auto _ : state)
    {
        TessellateOutlines(generator, vertices, indices);
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["triangles"] = static_cast<double>(indices.size() / 3);
}
BENCHMARK(BM_TessellateOutlines)->ArgNames({"icon", "allCorners"})->ArgsProduct({{0, 1}, {0, 1}});

void BM_TessellatorDirect(benchmark::State& state)
{
    const RgbaImage& image = Icon(static_cast<int>(state.range(0)));
    OutlineGenerator generator;
    if (image.width == 0 || !GenerateTessellationInput(generator, image, static_cast<int>(state.range(1))))
    {
        state.SkipWithError("icon missing");
        return;
    }
    std::vector<std::vector<float>> contours;
    for (int i = 0; i < generator.GetOutlineCount(); ++i)
    {
        std::vector<float> xy;
        for (const OutlineVertex& v : GetOutline(generator, i).m_Vertices)
            xy.insert(xy.end(), {v.x, v.y});
        contours.push_back(xy);
    }
    int elements = 0;
    for (auto _ : state)
    {
        std::unique_ptr<Tessellator> tess = Tessellator::Create();
        for (const std::vector<float>& xy : contours)
            tess->AddContour(xy.data(), static_cast<int>(xy.size() / 2));
        tess->TessellateNonZero();
        elements = tess->GetElementCount();
        benchmark::DoNotOptimize(tess->GetElements());
    }
    state.counters["triangles"] = elements / 3;
}
BENCHMARK(BM_TessellatorDirect)->ArgNames({"icon", "allCorners"})->ArgsProduct({{0, 1}, {0, 1}});

// Many small islands (a dotted sprite): adding the contours must stay linear
// in their number. Beside it, the same coordinates pushed into a flat array.
const float kUnitSquare[8] = {0, 0, 1, 0, 1, 1, 0, 1};

void BM_TessellatorAddManyContours(benchmark::State& state)
{
    const int contours = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::unique_ptr<Tessellator> tess = Tessellator::Create();
        for (int i = 0; i < contours; ++i)
            tess->AddContour(kUnitSquare, 4);
        benchmark::DoNotOptimize(tess.get());
    }
    state.SetItemsProcessed(state.iterations() * contours);
}
BENCHMARK(BM_TessellatorAddManyContours)->Arg(1000)->Arg(20000);

void BM_FlatArrayManyContoursBaseline(benchmark::State& state)
{
    const int contours = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::vector<double> coordinates;
        for (int i = 0; i < contours; ++i)
        {
            for (int v = 0; v < 4; ++v)
                coordinates.insert(coordinates.end(),
                                   {kUnitSquare[2 * v], kUnitSquare[2 * v + 1], 0.0});
        }
        benchmark::DoNotOptimize(coordinates.data());
    }
    state.SetItemsProcessed(state.iterations() * contours);
}
BENCHMARK(BM_FlatArrayManyContoursBaseline)->Arg(1000)->Arg(20000);
} // namespace

BENCHMARK_MAIN();
