/*
 * Turns beat-map text into a list of events in one pass, and counts a finished list by kind. Each
 * line is cut at its tabs into spans that point into the text itself, the time is read from the
 * first, and every non-empty token in the other three becomes one event. Events keep the order of
 * the text, line by line and then column by column; nothing sorts them by time. A malformed line
 * is skipped and parsing goes on.
 */
#include "Scripts/Game/Race/BeatMapParser.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatMapFormat.h"
#include "Scripts/OrvixEngine/Debug.h"

#include "Platform/ScriptRuntime/Objects/ScriptText.h"

namespace Kelvandor
{
namespace
{
using System::String;

// A run of UTF-16 units inside the text being parsed.
struct Span
{
    const char16_t* units;
    std::int32_t length;
};

Span Trimmed(Span span)
{
    while (span.length > 0 && ScriptIsWhiteSpaceUnit(span.units[0]))
    {
        ++span.units;
        --span.length;
    }
    while (span.length > 0 && ScriptIsWhiteSpaceUnit(span.units[span.length - 1]))
        --span.length;
    return span;
}

// Ordinal comparison with an ASCII word, optionally of the upper-cased span
// (invariant upper-casing, as String.ToUpperInvariant).
bool Equals(Span span, const char* word, bool upperCased)
{
    std::int32_t i = 0;
    for (; i < span.length; ++i)
    {
        // The word has ended before the span, as with "TAPS" against "TAP"; this also keeps the
        // index inside the literal.
        if (word[i] == '\0')
            return false;
        const char16_t unit = upperCased ? ScriptToUpperUnit(span.units[i]) : span.units[i];
        if (unit != static_cast<char16_t>(word[i]))
            return false;
    }
    // Rejects a span that is only the start of the word, such as "TA" against "TAP".
    return word[i] == '\0';
}

bool ParseNumber(Span span, float& value)
{
    ScriptTextView view;
    view.units = span.units;
    view.length = span.length;
    // Null units make the view read `bytes`; an empty part is simply no number.
    if (span.length == 0)
        return false;
    return ScriptParseNumber(view, value) == ScriptParseResult::kParsed;
}

// "m:ss.ss" (part 0 * 60 + part 1, further parts ignored) or plain seconds.
bool ParseTime(Span column, float& seconds)
{
    std::int32_t colon = 0;
    while (colon < column.length && column.units[colon] != BeatMapTimeSeparator)
        ++colon;
    if (colon == column.length)
        return ParseNumber(column, seconds);
    std::int32_t end = colon + 1;
    while (end < column.length && column.units[end] != BeatMapTimeSeparator)
        ++end;
    float minutes = 0;
    float rest = 0;
    // "1:02.5" gives 1 * 60 + 2.5 = 62.5 and "1:02:30" gives 62. An empty part, as in ":30", fails
    // the whole time and leaves `seconds` untouched.
    if (!ParseNumber({column.units, colon}, minutes) ||
        !ParseNumber({column.units + colon + 1, end - colon - 1}, rest))
        return false;
    seconds = minutes * 60.0f + rest;
    return true;
}

struct Token
{
    std::int32_t kind;
    bool variant;
    bool isNote;
};

// Notes match in any letter case, obstacles only as spelled. "tap", "TAP" and "Tap" are all kind 0
// but only "Tap" is the variant, while "Wall" matches nothing and falls through to the end.
Token Classify(Span token)
{
    if (Equals(token, TokenKind0, true))
        return {0, Equals(token, TokenKind0Variant, false), true};
    if (Equals(token, TokenKind1, true))
        return {1, Equals(token, TokenKind1Variant, false), true};
    if (Equals(token, TokenKind2, false))
        return {2, false, false};
    if (Equals(token, TokenKind3, false))
        return {3, false, false};
    if (Equals(token, TokenKind2Variant, false))
        return {2, true, false};
    // Unknown words still make an event; they are not counted as notes.
    return {0, false, false};
}

ORVIX_SCRIPT_CLASS(BeatMapParser, kGameImage, kGameNamespace) {}
} // namespace

BeatEventList* BeatMapParser::Parse(String* text, float spawnDistance, float speed)
{
    auto* events = ScriptNew<BeatEventList>();
    if (text == nullptr)
        return events;
    // Negative for positive inputs, so events are dispatched ahead of their written time. A
    // distance of 40 at speed 10 gives 40 / -8 = -5, and a beat written at 62.5 seconds gets the
    // time 57.5.
    const float leadShift = spawnDistance / (speed * -0.8f);
    const char16_t* units = text->GetChars();
    const std::int32_t length = text->GetLength();
    std::int32_t noteCounter = 0;
    std::int32_t warnings = 0;
    std::int32_t lineNumber = 0;
    // The bound includes `length`, so an empty text or one ending in a line feed yields a last
    // empty line, which is dropped as a single column.
    for (std::int32_t lineStart = 0; lineStart <= length;)
    {
        ++lineNumber;
        std::int32_t lineEnd = lineStart;
        while (lineEnd < length && units[lineEnd] != BeatMapLineSeparator)
            ++lineEnd;
        Span columns[BeatMapColumnCount] = {};
        std::int32_t columnCount = 0;
        for (std::int32_t start = lineStart;;)
        {
            std::int32_t end = start;
            while (end < lineEnd && units[end] != BeatMapColumnSeparator)
                ++end;
            // Further columns are still counted but not stored, which keeps the writes inside the
            // array.
            if (columnCount < BeatMapColumnCount)
                columns[columnCount] = {units + start, end - start};
            ++columnCount;
            if (end == lineEnd)
                break;
            start = end + 1;
        }
        const std::int32_t nextLine = lineEnd + 1;
        // A line without a tab, blank or plain text, is passed over without a warning.
        if (columnCount == 1)
        {
            lineStart = nextLine;
            continue;
        }
        float seconds = 0;
        // Empty columns count too: a line with one token still needs all three tabs.
        if (columnCount < BeatMapColumnCount || !ParseTime(columns[0], seconds))
        {
            // Past the limit lines are still skipped, just no longer logged, so a wrong file
            // cannot flood the log.
            if (warnings < kMaxWarningsPerText)
            {
                ++warnings;
                OrvixEngine::Debug::LogWarning(String::Concat(
                    "Beat map line ", lineNumber,
                    " skipped: it needs a time and three columns separated by tabs"));
            }
            lineStart = nextLine;
            continue;
        }
        String* timeText = nullptr;
        for (std::int32_t column = 1; column < BeatMapColumnCount; ++column)
        {
            const Span token = Trimmed(columns[column]);
            if (token.length == 0)
                continue;
            // Made at the line's first token and shared by its events, so a line without tokens
            // allocates nothing.
            if (timeText == nullptr)
                timeText = ScriptStringNewUTF16(columns[0].units, columns[0].length);
            auto* beat = ScriptNew<BeatEvent>();
            beat->timeText = timeText;
            beat->time = seconds + leadShift;
            beat->column = column;
            // Taken before the event is added, hence the + 1: the first event gets id 1.
            beat->id = events->get_Count() + 1;
            const Token classified = Classify(token);
            beat->kind = classified.kind;
            beat->variant = classified.variant;
            // The counter runs across the whole text, and obstacles or unknown words leave no gap
            // in the numbering.
            if (classified.isNote)
                beat->noteNumber = ++noteCounter;
            events->Add(beat);
        }
        lineStart = nextLine;
    }
    return events;
}

BeatKindCounts BeatMapParser::CountKinds(BeatEventList* events)
{
    BeatKindCounts counts{};
    const std::int32_t count = ScriptNullCheck(events)->get_Count();
    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::int32_t kind = ScriptNullCheck(events->get_Item(i))->kind;
        if (kind == 0)
            ++counts.kind0;
        else if (kind == 1)
            ++counts.kind1;
        else
            ++counts.obstacles;
    }
    return counts;
}
} // namespace Kelvandor
