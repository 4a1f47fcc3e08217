// Property name, property sheet, keyword and tag look-ups, each beside the
// plain structure it competes with: a string-keyed hash map for name look-ups
// and a linear scan of ints for sheet finds.
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Times look-ups of property names, sheet values, keyword sets and shader tags. A shared name list
// starts the engine and registers its names on first use, so the timed name look-ups find existing
// entries. The sheet benchmarks build a fresh sheet from the first 30 names and cycle through its
// vector properties only. The map and the integer scan use the same names and ids and the same
// visiting order as the look-ups they are compared with.
constexpr int kNameCount = 200;
constexpr int kSheetProperties = 30;

std::vector<std::string> MakeNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < kNameCount; ++i)
        names.push_back("_BenchProperty" + std::to_string(i));
    return names;
}

const std::vector<std::string>& Names()
{
    // The engine starts before the first name is registered, and both happen once. Some benchmarks
    // call Names() only to get this set-up.
    static const std::vector<std::string> names = [] {
        StartEngineBaseForTests();
        std::vector<std::string> made = MakeNames();
        // Registers each name, so that later calls with the same text are hits and not insertions.
        for (const std::string& name : made)
            GetPropertyNameID(name.c_str());
        return made;
    }();
    return names;
}

void BM_GetPropertyNameIDHit(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GetPropertyNameID(names[i].c_str()));
        // 37 shares no factor with 200, so all names are visited before one repeats: 0, 37, 74,
        // 111, 148, 185, 22 and so on. The stride avoids walking the strings in order.
        i = (i + 37) % names.size();
    }
}
BENCHMARK(BM_GetPropertyNameIDHit);

void BM_UnorderedMapStringLookup(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    std::unordered_map<std::string, int> map;
    for (int n = 0; n < static_cast<int>(names.size()); ++n)
        map.emplace(names[n], n);
    std::size_t i = 0;
    for (auto _ : state)
    {
        // Every name was inserted above, so find cannot return end() and the dereference is valid.
        benchmark::DoNotOptimize(map.find(names[i])->second);
        i = (i + 37) % names.size();
    }
}
BENCHMARK(BM_UnorderedMapStringLookup);

// 30 properties: 10 floats, 16 vectors, 4 matrices.
struct BenchSheet
{
    Glintform::PropertySheet sheet{kMemShader};
    // ids[n] is the id of names[n]: 0 to 9 are floats, 10 to 25 vectors and 26 to 29 matrices.
    std::vector<Glintform::FastPropertyName> ids;
    BenchSheet()
    {
        const std::vector<std::string>& names = Names();
        for (int n = 0; n < kSheetProperties; ++n)
        {
            const Glintform::FastPropertyName id{GetPropertyNameID(names[n].c_str())};
            ids.push_back(id);
            if (n < 10)
                sheet.SetFloat(id, 1.0f);
            else if (n < 26)
                sheet.SetVector(id, Vector4f(1, 2, 3, 4));
            else
                sheet.SetMatrix(id, Matrix4x4f());
        }
    }
};

void BM_SheetFindVector(benchmark::State& state)
{
    BenchSheet bench;
    int n = 10;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bench.sheet.FindVector(bench.ids[n]));
        // Stays within 10 to 25, the vector range; other indices would ask for a vector under an
        // id that holds another type.
        n = n == 25 ? 10 : n + 1;
    }
}
BENCHMARK(BM_SheetFindVector);

void BM_SheetSetVector(benchmark::State& state)
{
    BenchSheet bench;
    int n = 10;
    for (auto _ : state)
    {
        // The ids are already in the sheet, so this measures overwriting a value and not adding
        // one.
        bench.sheet.SetVector(bench.ids[n], Vector4f(static_cast<float>(n), 0, 0, 1));
        n = n == 25 ? 10 : n + 1;
    }
    // Makes the compiler treat the stored vectors as observed, so the writes cannot be dropped.
    benchmark::ClobberMemory();
}
BENCHMARK(BM_SheetSetVector);

void BM_LinearScanInts(benchmark::State& state)
{
    BenchSheet bench;
    std::vector<int> values;
    for (const Glintform::FastPropertyName& id : bench.ids)
        values.push_back(id.index);
    int n = 10;
    for (auto _ : state)
    {
        // The wanted id sits at position 10 to 25, so a scan makes 11 to 26 comparisons, 18.5 on
        // average over one cycle.
        const int wanted = values[n];
        int found = -1;
        for (int i = 0; i < static_cast<int>(values.size()); ++i)
        {
            if (values[i] == wanted)
            {
                found = i;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
        n = n == 25 ? 10 : n + 1;
    }
}
BENCHMARK(BM_LinearScanInts);

void BM_KeywordSetParseSix(benchmark::State& state)
{
    Names();
    const char* text = "DIRECTIONAL SHADOWS_SCREEN LIGHTMAP_OFF DIRLIGHTMAP_OFF DYNAMICLIGHTMAP_OFF FOG_EXP2";
    // One set is reused as the output of every parse, so its construction is not timed.
    ShaderKeywordSet set;
    for (auto _ : state)
    {
        ShaderKeywordSet::Parse(text, set);
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(BM_KeywordSetParseSix);

void BM_TagLookup(benchmark::State& state)
{
    Names();
    const char* tags[] = {"LightMode", "Queue", "RenderType", "ForwardBase", "IgnoreProjector", "Transparent"};
    // Creates the tags beforehand, so the timed GetOrCreate calls only find them.
    for (const char* tag : tags)
        ShaderTagRegistry::GetOrCreate(tag);
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ShaderTagRegistry::GetOrCreate(tags[i]));
        // The 6 has to match the number of entries in tags.
        i = (i + 1) % 6;
    }
}
BENCHMARK(BM_TagLookup);
} // namespace

BENCHMARK_MAIN();
