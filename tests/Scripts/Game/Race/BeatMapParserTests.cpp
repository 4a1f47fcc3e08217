// The beat-map reader over hand-written texts: time forms, column rules,
// token classes and their counts, and the malformed lines it skips.
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatMapParser.h"

#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::BeatEvent;
using Kelvandor::BeatMapParser;

// The start values of the race record: the lead time is 50 / (0.8 * 20).
constexpr float kSpawnDistance = 50.0f;
constexpr float kSpeed = 20.0f;
// At this start speed every early beat gets a time below zero: text "1" becomes 1 - 3.125 =
// -2.125.
constexpr float kLead = 3.125f;

// The id is not part of it, because the table test checks that against the event's position.
struct Expected
{
    std::string timeText;
    float time;
    int column;
    // 0 is a tap, 1 a hold, 2 a block and 3 a wall; a word the parser does not know also gives 0.
    int kind;
    bool variant;
    // Counts taps and holds together from 1 through the whole text. It is 0 for obstacles and
    // unknown words, which is what tells an unknown word from a real tap.
    int noteNumber;
};

struct Case
{
    const char* name;
    const char* text;
    std::vector<Expected> events;
    // Messages expected in the capture, which stops at five however many lines are bad.
    int warnings;
};

std::string Describe(BeatEvent* e)
{
    return ScriptStringToUTF8(e->timeText) + " t=" + std::to_string(e->time) +
           " c=" + std::to_string(e->column) + " k=" + std::to_string(e->kind) +
           " v=" + std::to_string(e->variant) + " n=" + std::to_string(e->noteNumber);
}

class BeatMapParserTest : public GameScriptTest
{
};

TEST_F(BeatMapParserTest, ReadsTheTableOfTexts)
{
    // A line counts as a beat line only with a time and three lane cells, so "2\tTAP\tTAP" is one
    // tab short and warns, while a line with no tab at all is passed over silently. Spaces around
    // a word are trimmed: "TAP \t TAP" still yields notes 5 and 6, not two unknown words with
    // number 0.
    const std::vector<Case> cases = {
        {"minutes and an empty middle column",
         "1:02.5\tTAP\t\tHOLD\n",
         {{"1:02.5", 62.5f - kLead, 1, 0, false, 1}, {"1:02.5", 62.5f - kLead, 3, 1, false, 2}},
         0},
        {"plain seconds, CR line ends, one-column and empty last lines",
         "comment line\r\n4.5\t\tTAP\t\r\n\r\n7\tHOLD\t\t\r\n",
         {{"4.5", 4.5f - kLead, 2, 0, false, 1}, {"7", 7.0f - kLead, 1, 1, false, 2}},
         0},
        {"parts past the second are ignored",
         "0:10:99\tTAP\t\t\n",
         {{"0:10:99", 10.0f - kLead, 1, 0, false, 1}},
         0},
        {"lower case and the exact variants",
         "1\ttap\tTap\tHold\n2\thOLD\tTAP \t TAP\n",
         {{"1", 1 - kLead, 1, 0, false, 1},
          {"1", 1 - kLead, 2, 0, true, 2},
          {"1", 1 - kLead, 3, 1, true, 3},
          {"2", 2 - kLead, 1, 1, false, 4},
          {"2", 2 - kLead, 2, 0, false, 5},
          {"2", 2 - kLead, 3, 0, false, 6}},
         0},
        {"obstacles compare exactly; unknown words are kind 0 without a number",
         "3\tblock\tBlock\twall\n4\tBLOCK\tWall\tTAP\n",
         {{"3", 3 - kLead, 1, 2, false, 0},
          {"3", 3 - kLead, 2, 2, true, 0},
          {"3", 3 - kLead, 3, 3, false, 0},
          {"4", 4 - kLead, 1, 0, false, 0},
          {"4", 4 - kLead, 2, 0, false, 0},
          {"4", 4 - kLead, 3, 0, false, 1}},
         0},
        {"columns past the fourth are ignored; lines keep file order",
         "9\tTAP\t\t\tHOLD\n1\t\t\tTAP\n",
         {{"9", 9 - kLead, 1, 0, false, 1}, {"1", 1 - kLead, 3, 0, false, 2}},
         0},
        {"two and three columns and bad times are skipped with their line number",
         "1\tTAP\n2\tTAP\tTAP\nx\tTAP\t\t\n1:\tTAP\t\t\n5\t\tHOLD\t\n",
         {{"5", 5 - kLead, 2, 1, false, 1}},
         4},
        {"at most five warnings per text", "1\ta\n2\ta\n3\ta\n4\ta\n5\ta\n6\ta\n7\ta\n", {}, 5},
        {"empty text", "", {}, 0},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, so the warning count at the end of the loop starts from zero.
        ReportCapture capture;
        auto* events = BeatMapParser::Parse(ScriptStringNew(c.text), kSpawnDistance, kSpeed);
        // Has to be an ASSERT, because the loop below reads the parsed list by the expected
        // indices. A failure ends the test with the later cases not run.
        ASSERT_EQ(c.events.size(), static_cast<std::size_t>(events->get_Count())) << c.name;
        for (std::size_t i = 0; i < c.events.size(); ++i)
        {
            BeatEvent* e = events->get_Item(static_cast<std::int32_t>(i));
            const Expected& x = c.events[i];
            // Ids run from 1 in file order over every kind, unlike the note numbers, which pass
            // over obstacles.
            EXPECT_EQ(static_cast<int>(i) + 1, e->id) << c.name;
            EXPECT_EQ(x.timeText, ScriptStringToUTF8(e->timeText)) << c.name;
            EXPECT_FLOAT_EQ(x.time, e->time) << c.name << ": " << Describe(e);
            EXPECT_EQ(x.column, e->column) << c.name << ": " << Describe(e);
            EXPECT_EQ(x.kind, e->kind) << c.name << ": " << Describe(e);
            EXPECT_EQ(x.variant, e->variant) << c.name << ": " << Describe(e);
            EXPECT_EQ(x.noteNumber, e->noteNumber) << c.name << ": " << Describe(e);
        }
        EXPECT_EQ(static_cast<std::size_t>(c.warnings), capture.Messages().size()) << c.name;
    }
}

TEST_F(BeatMapParserTest, MalformedLinesAreNamedByNumber)
{
    // The empty second line gives no warning but is still counted, so the line with only three
    // columns is number 3 and the one with the bad time is number 4.
    ReportCapture capture;
    BeatMapParser::Parse(ScriptStringNew("1\tTAP\t\t\n\n2\tTAP\t\nnan?\tTAP\t\t\n"), kSpawnDistance,
                         kSpeed);
    ASSERT_EQ(2u, capture.Messages().size());
    EXPECT_NE(std::string::npos, capture.Messages()[0].find("line 3 "));
    EXPECT_NE(std::string::npos, capture.Messages()[1].find("line 4 "));
}

TEST_F(BeatMapParserTest, CountsUnknownWordsAsKindZero)
{
    auto* events = BeatMapParser::Parse(
        ScriptStringNew("1\tTAP\tHOLD\tblock\n2\tzzz\twall\tBlock\n3\tHold\t\t\n"), kSpawnDistance,
        kSpeed);
    // TAP and zzz make the two of kind 0, HOLD and Hold the two of kind 1, and block, wall and
    // Block fall together into the three obstacles.
    const Kelvandor::BeatKindCounts counts = BeatMapParser::CountKinds(events);
    EXPECT_EQ(2, counts.kind0);
    EXPECT_EQ(2, counts.kind1);
    EXPECT_EQ(3, counts.obstacles);
}

TEST_F(BeatMapParserTest, TheLeadTimeFollowsDistanceAndSpeed)
{
    // 40 / (0.8 * 25) = 2 seconds of lead, so the beat at 10 is due at 8.
    auto* events = BeatMapParser::Parse(ScriptStringNew("10\tTAP\t\t\n"), 40.0f, 25.0f);
    ASSERT_EQ(1, events->get_Count());
    EXPECT_FLOAT_EQ(10.0f - 2.0f, events->get_Item(0)->time);
}
} // namespace
