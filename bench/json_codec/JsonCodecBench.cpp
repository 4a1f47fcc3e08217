// The script layer's JSON codec reading and writing cmake's MSBuild flag
// tables (about half a megabyte of real JSON), beside nlohmann's parse and
// dump of the same texts in the same run. The smoke run reads the first
// three tables only (tens of kilobytes).
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Json/JsonCodec.h"
#include "bench/Support/BenchSmoke.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Loads the flag tables into memory once and lets four benchmarks parse or write them, so file
// reading stays out of the timed loops. The codec side works on managed copies of the texts and on
// trees parsed from them in advance, both built by PrepareManaged on first use. All four report
// throughput in bytes of the source texts, which makes reading and writing comparable across the
// two libraries. The returned reference is to static storage and stays valid; if no table is found
// the list stays empty and the next call searches again.
const std::vector<std::string>& FlagTableTexts()
{
    static std::vector<std::string> s_Texts;
    if (!s_Texts.empty())
        return s_Texts;
    std::vector<std::filesystem::path> files;
    for (const auto& share : std::filesystem::directory_iterator("/usr/share"))
    {
        const std::filesystem::path tables = share.path() / "Templates/MSBuild/FlagTables";
        // A search limited to position 0 is a prefix test: "cmake-3" passes, "my-cmake-3" does
        // not.
        if (share.path().filename().string().rfind("cmake-", 0) != 0 || !std::filesystem::is_directory(tables))
            continue;
        for (const auto& file : std::filesystem::directory_iterator(tables))
        {
            if (file.path().extension() == ".json")
                files.push_back(file.path());
        }
    }
    // Directory iteration has no set order; sorting makes the smoke run's three tables the same
    // ones each time on a given installation.
    std::sort(files.begin(), files.end());
    if (IsBenchSmokeRun() && files.size() > 3)
        files.resize(3);
    for (const auto& path : files)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        s_Texts.push_back(bytes.str());
    }
    return s_Texts;
}

// Size of the source texts, used for the writers too, even though their output may differ in
// length.
std::int64_t TotalBytes()
{
    std::int64_t total = 0;
    for (const std::string& text : FlagTableTexts())
        total += static_cast<std::int64_t>(text.size());
    return total;
}

// Static storage, which the collector scans: the managed texts and trees.
ScriptArray<System::String*>* s_ManagedTexts = nullptr;
// Entry i is the tree of text i; the write benchmark serializes these.
ScriptArray<System::Object*>* s_ManagedTrees = nullptr;

// Builds the arrays on the first call only and returns the number of tables, zero when there are
// none.
std::int32_t PrepareManaged()
{
    const std::vector<std::string>& texts = FlagTableTexts();
    const auto count = static_cast<std::int32_t>(texts.size());
    if (s_ManagedTexts == nullptr)
    {
        s_ManagedTexts = ScriptArrayNew<System::String*>(count);
        s_ManagedTrees = ScriptArrayNew<System::Object*>(count);
        for (std::int32_t i = 0; i < count; ++i)
        {
            // The string is stored before it is parsed, so the collector can reach it while the
            // tree is being allocated.
            s_ManagedTexts->At(i) = ScriptStringNew(texts[static_cast<std::size_t>(i)].c_str());
            s_ManagedTrees->At(i) = OrvixEngine::JsonCodec::DeserializeObject(s_ManagedTexts->At(i));
        }
    }
    return count;
}

void BM_JsonCodecParse(benchmark::State& state)
{
    const std::int32_t count = PrepareManaged();
    // No return is needed: after SkipWithError the timed loop below runs zero times.
    if (count == 0)
        state.SkipWithError("no flag tables (package cmake-data)");
    for (auto _ : state)
    {
        for (std::int32_t i = 0; i < count; ++i)
        {
            // Each round drops the tree it made, so any collection this sets off counts in the
            // time.
            System::Object* tree = nullptr;
            benchmark::DoNotOptimize(OrvixEngine::JsonCodec::TryDeserializeObject(s_ManagedTexts->At(i), tree));
            benchmark::DoNotOptimize(tree);
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_JsonCodecParse);

void BM_NlohmannParse(benchmark::State& state)
{
    const std::vector<std::string>& texts = FlagTableTexts();
    for (auto _ : state)
    {
        for (const std::string& text : texts)
        {
            // The tree is destroyed at the end of each round, so the time includes freeing it.
            nlohmann::json tree = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(tree);
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_NlohmannParse);

void BM_JsonCodecWrite(benchmark::State& state)
{
    const std::int32_t count = PrepareManaged();
    if (count == 0)
        state.SkipWithError("no flag tables (package cmake-data)");
    for (auto _ : state)
    {
        for (std::int32_t i = 0; i < count; ++i)
            benchmark::DoNotOptimize(OrvixEngine::JsonCodec::SerializeObject(s_ManagedTrees->At(i)));
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_JsonCodecWrite);

void BM_NlohmannDump(benchmark::State& state)
{
    // Parsed ahead of the loop, so only dump and the freeing of its string are timed.
    std::vector<nlohmann::json> trees;
    for (const std::string& text : FlagTableTexts())
        trees.push_back(nlohmann::json::parse(text));
    for (auto _ : state)
    {
        for (const nlohmann::json& tree : trees)
        {
            std::string text = tree.dump();
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_NlohmannDump);
} // namespace
