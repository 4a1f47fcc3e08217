// The game's JSON library on a record graph shaped like the save store's
// data (100 track entries of two 34-field results each), written and read
// back, beside nlohmann's ordered_json writing and parsing the same document
// built by hand. The stores write after every race; start-up reads six tables.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <string>

namespace GameJsonBench
{
using System::String;
using Kelvandor::TrackMode;
using Kelvandor::TrackResult;

// Two results for one track. The member order matters for the text comparison in GameJsonWrite,
// where HandDocument adds mode0 before mode1.
struct BenchEntry : System::Object
{
    TrackResult* mode0;
    TrackResult* mode1;
};

struct BenchSave : System::Object
{
    System::Collections::Generic::List<BenchEntry*>* tracks;
};

constexpr const char* kImage = "Bench.dll";
// The registered names have to equal the keys HandDocument writes, or the two texts differ.
ORVIX_SCRIPT_CLASS(BenchEntry, kImage, "GameJsonBench")
{
    builder.Field("mode0", &BenchEntry::mode0, kScriptFieldPublic);
    builder.Field("mode1", &BenchEntry::mode1, kScriptFieldPublic);
}
ORVIX_SCRIPT_CLASS(BenchSave, kImage, "GameJsonBench")
{
    builder.Field("tracks", &BenchSave::tracks, kScriptFieldPublic);
}

namespace
{
constexpr int kTracks = 100;

// Converts a float to the double with the same short decimal form. Widening 0.1f directly would
// make nlohmann print 0.10000000149011612; going through the text "0.1" gives a double that prints
// as 0.1. The 32 characters are ample for the shortest form of a float.
double ShortestFloat(float value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    double wide = 0;
    std::from_chars(text, end, wide);
    return wide;
}

// Fills a result with values derived from the seed alone. Each integer field has its own factor
// and each float its own offset, so mixed-up fields show in the comparison for nonzero seeds. Seed
// 2 gives index 6, lastDistance 8.0 and unlocked true, since 18 is even. A change to a formula
// here needs the same change in HandResult.
TrackResult* MakeResult(std::int32_t seed)
{
    auto* r = ScriptNew<TrackResult>();
    r->levelName = String::Concat("levelName ", seed);
    r->trackId = String::Concat("trackId ", seed);
    r->index = seed * 3;
    r->title = String::Concat("title ", seed);
    r->info = String::Concat("info ", seed);
    r->lastHitsA = seed * 6;
    r->lastHitsB = seed * 7;
    r->lastDistance = static_cast<float>(seed) * 0.25f + 7.5f;
    r->lastScore = static_cast<float>(seed) * 0.25f + 8.5f;
    r->bestHitsA = seed * 10;
    r->bestHitsB = seed * 11;
    r->bestEndCombo = seed * 12;
    r->bestDistance = static_cast<float>(seed) * 0.25f + 12.5f;
    r->bestScore = static_cast<float>(seed) * 0.25f + 13.5f;
    r->bestNotePoints = seed * 15;
    r->bestBonusPoints = seed * 16;
    r->unlocked = (seed + 16) % 2 == 0;
    r->playCount = seed * 18;
    r->counterB = seed * 19;
    r->counterC = seed * 20;
    r->lastDuration = static_cast<float>(seed) * 0.25f + 20.5f;
    r->startTime = static_cast<float>(seed) * 0.25f + 21.5f;
    r->endTime = static_cast<float>(seed) * 0.25f + 22.5f;
    r->beatMapNumber = seed * 24;
    r->fullCombo = (seed + 24) % 2 == 0;
    r->unlockShown = (seed + 25) % 2 == 0;
    r->lastCountA = seed * 27;
    r->lastCountB = seed * 28;
    r->lastCountC = seed * 29;
    r->bestCountA = seed * 30;
    r->bestCountB = seed * 31;
    r->bestCountC = seed * 32;
    r->noteCount = seed * 33;
    r->mode = static_cast<TrackMode>(seed % 2);
    r->goalFlagA = (seed + 35) % 2 == 0;
    r->goalFlagB = (seed + 36) % 2 == 0;
    return r;
}

// The same fields as MakeResult, as a JSON object. ordered_json keeps insertion order and the
// documents are compared as text, so the order of these lines counts as much as their values.
nlohmann::ordered_json HandResult(std::int32_t seed)
{
    nlohmann::ordered_json j;
    j["levelName"] = "levelName " + std::to_string(seed);
    j["trackId"] = "trackId " + std::to_string(seed);
    j["index"] = seed * 3;
    j["title"] = "title " + std::to_string(seed);
    j["info"] = "info " + std::to_string(seed);
    j["lastHitsA"] = seed * 6;
    j["lastHitsB"] = seed * 7;
    j["lastDistance"] = ShortestFloat(static_cast<float>(seed) * 0.25f + 7.5f);
    j["lastScore"] = ShortestFloat(static_cast<float>(seed) * 0.25f + 8.5f);
    j["bestHitsA"] = seed * 10;
    j["bestHitsB"] = seed * 11;
    j["bestEndCombo"] = seed * 12;
    j["bestDistance"] = ShortestFloat(static_cast<float>(seed) * 0.25f + 12.5f);
    j["bestScore"] = ShortestFloat(static_cast<float>(seed) * 0.25f + 13.5f);
    j["bestNotePoints"] = seed * 15;
    j["bestBonusPoints"] = seed * 16;
    j["unlocked"] = (seed + 16) % 2 == 0;
    j["playCount"] = seed * 18;
    j["counterB"] = seed * 19;
    j["counterC"] = seed * 20;
    j["lastDuration"] = ShortestFloat(static_cast<float>(seed) * 0.25f + 20.5f);
    j["startTime"] = ShortestFloat(static_cast<float>(seed) * 0.25f + 21.5f);
    j["endTime"] = ShortestFloat(static_cast<float>(seed) * 0.25f + 22.5f);
    j["beatMapNumber"] = seed * 24;
    j["fullCombo"] = (seed + 24) % 2 == 0;
    j["unlockShown"] = (seed + 25) % 2 == 0;
    j["lastCountA"] = seed * 27;
    j["lastCountB"] = seed * 28;
    j["lastCountC"] = seed * 29;
    j["bestCountA"] = seed * 30;
    j["bestCountB"] = seed * 31;
    j["bestCountC"] = seed * 32;
    j["noteCount"] = seed * 33;
    // Written as a plain number, 0 or 1; the texts match only if the game's library writes the
    // TrackMode enum that way too.
    j["mode"] = seed % 2;
    j["goalFlagA"] = (seed + 35) % 2 == 0;
    j["goalFlagB"] = (seed + 36) % 2 == 0;
    return j;
}

// Static storage, which the collector scans.
BenchSave* s_Save = nullptr;

// Builds the graph on the first call and shares it between the write and read cases, so its
// construction stays outside their timed loops.
BenchSave* Save()
{
    if (s_Save == nullptr)
    {
        // Stored in the static before it is filled, so the list and the entries already added stay
        // reachable for the collector while the loop allocates more.
        s_Save = ScriptNew<BenchSave>();
        s_Save->tracks = ScriptNew<System::Collections::Generic::List<BenchEntry*>>();
        for (std::int32_t i = 0; i < kTracks; ++i)
        {
            auto* entry = ScriptNew<BenchEntry>();
            // Seeds 2i and 2i + 1 give each result its own seed: entry 0 uses 0 and 1, entry 99
            // uses 198 and 199.
            entry->mode0 = MakeResult(2 * i);
            entry->mode1 = MakeResult(2 * i + 1);
            s_Save->tracks->Add(entry);
        }
    }
    return s_Save;
}

nlohmann::ordered_json HandDocument()
{
    // Made an array explicitly, because a default-constructed value is null and would be written
    // as null if no track were added.
    nlohmann::ordered_json tracks = nlohmann::ordered_json::array();
    for (std::int32_t i = 0; i < kTracks; ++i)
    {
        nlohmann::ordered_json entry;
        entry["mode0"] = HandResult(2 * i);
        entry["mode1"] = HandResult(2 * i + 1);
        // Moved rather than copied: this function runs inside a timed loop, and copying whole
        // subtrees would add to the baseline's time.
        tracks.push_back(std::move(entry));
    }
    nlohmann::ordered_json document;
    document["tracks"] = std::move(tracks);
    return document;
}

void GameJsonWrite(benchmark::State& state)
{
    BenchSave* save = Save();
    // Checked once before timing, since the comparison means nothing if the texts differ. After
    // SkipWithError the loop below runs no iterations, so no return is needed.
    if (ScriptStringToUTF8(Kelvandor::GameJson::SerializeObject(save)) != HandDocument().dump())
        state.SkipWithError("the two writers disagree: the baseline is not the same document");
    for (auto _ : state)
        benchmark::DoNotOptimize(Kelvandor::GameJson::SerializeObject(save));
}
BENCHMARK(GameJsonWrite);

// Builds the document anew in each iteration, so the time covers both gathering the values and
// printing them. GameJsonWrite likewise starts from plain field values, in objects made
// beforehand.
void NlohmannBuildAndDump(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(HandDocument().dump());
}
BENCHMARK(NlohmannBuildAndDump);

// The text is produced once, before the loop. Each iteration then creates a new BenchSave graph
// from it, so allocating the objects is part of the measured time.
void GameJsonRead(benchmark::State& state)
{
    String* text = Kelvandor::GameJson::SerializeObject(Save());
    for (auto _ : state)
        benchmark::DoNotOptimize(Kelvandor::GameJson::DeserializeObject<BenchSave>(text));
    // The text is plain ASCII, so its length equals the byte count of the UTF-8 form that
    // NlohmannParse reads, and the two rates can be compared.
    state.SetBytesProcessed(state.iterations() * text->get_Length());
}
BENCHMARK(GameJsonRead);

// Parses into nlohmann's generic tree and stops there; no typed records are filled, unlike in
// GameJsonRead.
void NlohmannParse(benchmark::State& state)
{
    const std::string text = HandDocument().dump();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(NlohmannParse);
} // namespace
} // namespace GameJsonBench
