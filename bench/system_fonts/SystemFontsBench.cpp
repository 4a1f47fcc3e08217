// FindSystemFont and ListSystemFonts beside fontconfig's FcFontMatch and
// FcFontList for the same queries.
#include "Platform/SystemFonts/SystemFonts.h"

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>

#include <vector>

namespace
{
// Times the engine's font lookup and listing against direct fontconfig calls. Queries builds one
// table of twenty family and style pairs, which both lookup benchmarks walk in the same order, so
// their items per second can be set side by side; the listing benchmarks take no query. The main
// function is written out so that ReleaseSystemFonts can run after the last benchmark.
struct FontQuery
{
    const char* family;
    bool bold;
    bool italic;
};

// Five families (one unknown) in the four styles.
const FontQuery* Queries()
{
    static FontQuery s_Queries[20];
    static bool s_Built = false;
    if (!s_Built)
    {
        const char* const families[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "DejaVu Math TeX Gyre",
                                        "No Such Family"};
        int index = 0;
        for (const char* family : families)
            for (int style = 0; style < 4; ++style)
                s_Queries[index++] = FontQuery{family, (style & 1) != 0, (style & 2) != 0};
        s_Built = true;
    }
    return s_Queries;
}

void BM_FindSystemFont(benchmark::State& state)
{
    const FontQuery* queries = Queries();
    for (auto _ : state)
    {
        for (int i = 0; i < 20; ++i)
        {
            SystemFontRecord record = FindSystemFont(queries[i].family, queries[i].bold, queries[i].italic);
            benchmark::DoNotOptimize(record);
        }
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_FindSystemFont);

void BM_FcFontMatch(benchmark::State& state)
{
    const FontQuery* queries = Queries();
    for (auto _ : state)
    {
        for (int i = 0; i < 20; ++i)
        {
            FcPattern* pattern = FcPatternCreate();
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(queries[i].family));
            FcPatternAddInteger(pattern, FC_WEIGHT, queries[i].bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddInteger(pattern, FC_SLANT, queries[i].italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            // fontconfig expects both substitutions before a match: the configuration's rules
            // first, then defaults for whatever the pattern still leaves open.
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            FcPattern* match = FcFontMatch(nullptr, pattern, &result);
            benchmark::DoNotOptimize(match);
            // The match is a separate pattern, so it is destroyed as well as the query; it can be
            // null if no font was found.
            if (match != nullptr)
                FcPatternDestroy(match);
            FcPatternDestroy(pattern);
        }
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_FcFontMatch);

void BM_ListSystemFonts(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<SystemFontRecord> fonts = ListSystemFonts();
        benchmark::DoNotOptimize(fonts.data());
    }
}
BENCHMARK(BM_ListSystemFonts);

void BM_FcFontList(benchmark::State& state)
{
    for (auto _ : state)
    {
        // An empty pattern matches every font; the object set names the properties to return and
        // ends at the null argument.
        FcPattern* all = FcPatternCreate();
        FcObjectSet* objects =
            FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_FILE, FC_WEIGHT, FC_SLANT, nullptr);
        FcFontSet* set = FcFontList(nullptr, all, objects);
        benchmark::DoNotOptimize(set);
        FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(all);
    }
}
BENCHMARK(BM_FcFontList);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // An unknown argument ends the program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // fontconfig's configuration and caches go as the text shut-down gives
    // them back.
    ReleaseSystemFonts();
    return 0;
}
