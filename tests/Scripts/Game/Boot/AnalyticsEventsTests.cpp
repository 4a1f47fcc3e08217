/*
 * Checks the analytics helpers by calling them and comparing what an AnalyticsCapture picked up:
 * the JSON events written to its file and the lines logged. The capture is created before the
 * helpers are called and decides whether a game key is present. One test pins the exact text of
 * the events, one the behaviour without a key, and one that the secret key stays out of both
 * outputs.
 */
#include "Scripts/Game/Boot/AnalyticsEvents.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "tests/Scripts/Game/Support/AnalyticsCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KelvandorTests
{
namespace
{
using Kelvandor::AnalyticsEvents;

System::String* S(const char* text)
{
    return ScriptStringNew(text);
}

class AnalyticsEventsTest : public GameScriptTest
{
};

TEST_F(AnalyticsEventsTest, EachHelperRecordsItsKindFlowOrStatusAndId)
{
    // The calls below must stay in the order of the expected list, because the two are compared as
    // whole sequences.
    AnalyticsCapture capture;
    AnalyticsEvents::ResourceGained(S("currency_main"), 250, S("grant"), S("gift"));
    // The sink is told apart by flow 2, while the amount keeps the sign the caller gave, here -3.
    AnalyticsEvents::ResourceSinkEvent(S("currency_second"), -3, S("racer"), S("r1"));
    // A start takes no score and is recorded with 0. The status numbers are 1 for started, 2 for
    // completed and 3 for failed, so these three calls give 1, 3, 2.
    AnalyticsEvents::ProgressionStarted(S("Race"), S("track1"), S("r1"));
    AnalyticsEvents::ProgressionFailed(S("Race"), S("track1"), S("r1"), 41);
    AnalyticsEvents::ProgressionCompleted(S("Race"), S("track2"), S("r1"), 7);
    // The second part is a boxed value that is turned into text, so 3 gives x:3:y, and the helper
    // adds songHits itself. DesignEventB adds runHits, while DesignEvent joins its three parts
    // with no ending.
    AnalyticsEvents::DesignEventA(S("x"), ScriptBoxValue(std::int32_t{3}), S("y"), 1.5f);
    AnalyticsEvents::DesignEventB(S("x"), S("z"), S("y"), 0.25f);
    AnalyticsEvents::DesignEvent(S("a"), S("b"), S("c"), 2.0f);
    AnalyticsEvents::InputDesignEvent(S(Kelvandor::ControlSchemeSwipe));
    const std::vector<std::string> expected = {
        R"({"kind":"resource","flow":1,"currency":"currency_main","amount":250.0,"itemType":"grant","itemId":"gift"})",
        R"({"kind":"resource","flow":2,"currency":"currency_second","amount":-3.0,"itemType":"racer","itemId":"r1"})",
        R"({"kind":"progression","status":1,"progression1":"Race","progression2":"track1","progression3":"r1","score":0})",
        R"({"kind":"progression","status":3,"progression1":"Race","progression2":"track1","progression3":"r1","score":41})",
        R"({"kind":"progression","status":2,"progression1":"Race","progression2":"track2","progression3":"r1","score":7})",
        R"({"kind":"design","eventId":"x:3:y:songHits","value":1.5})",
        R"({"kind":"design","eventId":"x:z:y:runHits","value":0.25})",
        R"({"kind":"design","eventId":"a:b:c","value":2.0})",
        R"({"kind":"design","eventId":"Input:ControlSchemeSwipe","value":1.0})",
    };
    EXPECT_EQ(capture.Events(), expected);
}

TEST_F(AnalyticsEventsTest, WithoutAKeyNothingIsRecordedAndOneWarningNamesTheVariable)
{
    // Passing false sets up the capture without a game key.
    AnalyticsCapture capture(false);
    AnalyticsEvents::ResourceGained(S("currency_main"), 250, S("grant"), S("gift"));
    AnalyticsEvents::InputDesignEvent(S(Kelvandor::ControlSchemeButtons));
    EXPECT_EQ(capture.FileText(), "");
    // Two events are sent but one warning is expected, so the warning must not repeat with each
    // event. The count is asserted because the next line reads the first entry.
    ASSERT_EQ(AnalyticsCapture::Lines().size(), 1u);
    EXPECT_NE(AnalyticsCapture::Lines()[0].find(Kelvandor::AnalyticsGameKeyVariable),
              std::string::npos)
        << AnalyticsCapture::Lines()[0];
}

TEST_F(AnalyticsEventsTest, TheSecretAppearsInNoFileOrLog)
{
    AnalyticsCapture capture;
    AnalyticsEvents::ResourceGained(S("currency_main"), 1, S("grant"), S("gift"));
    AnalyticsEvents::DesignEvent(S("a"), S("b"), S("c"), 1.0f);
    // Both events must have been recorded first; the searches below would find nothing in an empty
    // file and prove nothing.
    ASSERT_EQ(capture.Events().size(), 2u);
    EXPECT_EQ(capture.FileText().find(AnalyticsCapture::kSecretKey), std::string::npos);
    for (const std::string& line : AnalyticsCapture::Lines())
        EXPECT_EQ(line.find(AnalyticsCapture::kSecretKey), std::string::npos) << line;
}
} // namespace
} // namespace KelvandorTests
