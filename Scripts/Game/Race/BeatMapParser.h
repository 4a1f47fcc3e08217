// Reads a beat-map text (the format in BeatMapFormat.h) into the list of beat
// events the song player dispatches, and counts their kinds. Used by the song
// player and by the chart converter's tests. Main thread (any attached
// thread: it touches no scene object).
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace Kelvandor
{
struct BeatEvent;

using BeatEventList = System::Collections::Generic::List<BeatEvent*>;

// Counts of a parsed list: kind 0, kind 1, and kinds 2 and 3 together.
struct BeatKindCounts
{
    std::int32_t kind0;
    std::int32_t kind1;
    std::int32_t obstacles;
};

struct BeatMapParser : System::Object
{
    // Every event of `text` in file order, each line's in column order.
    // Times move earlier by the lead time spawnDistance / (0.8 * speed).
    // A line with two or three columns, or with a time that is not a number,
    // is skipped with a warning naming its line (at most
    // kMaxWarningsPerText per text). Null or empty text gives an empty list.
    static BeatEventList* Parse(System::String* text, float spawnDistance, float speed);
    static BeatKindCounts CountKinds(BeatEventList* events);

    static constexpr std::int32_t kMaxWarningsPerText = 5;
};
} // namespace Kelvandor
