// Text properties (string fields revealed from the front) and the kit's
// start options.
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/TweenKit/TweenTestSupport.h"

#include <string>

using namespace TweenKit;

namespace
{
std::string Text(System::String* text)
{
    // A null label gets a visible text of its own, so a failed comparison shows it and it cannot
    // pass for an empty string.
    return text == nullptr ? std::string("(null)") : ScriptStringToUTF8(text);
}

// The driver factory is a plain function pointer without any context, so its calls are counted in
// a static. The test resets it before use.
int s_DriverRequests = 0;
void CountDriverRequest()
{
    ++s_DriverRequests;
}
} // namespace

// The text shown is the first n characters of the end text followed by the start text from
// position n, where n is the fraction times the length of the end text, rounded. For "abcd" to
// "WXYZ" at 0.25, n is 1 and "W" + "bcd" is shown.
TEST_F(TweenKitTest, TextShowsTheEndTextsFirstCharactersThenTheStartTextsRest)
{
    struct Case
    {
        const char* start;
        const char* end;
        float fraction;
        const char* shown;
    };
    const Case cases[] = {
        {"abcd", "WXYZ", 0.25f, "Wbcd"},
        {"abcd", "WXYZ", 0.5f, "WXcd"},
        {"abcd", "WXYZ", 1.0f, "WXYZ"},
        // A longer start keeps its tail even at the end.
        {"abcdefgh", "XY", 0.5f, "Xbcdefgh"},
        {"abcdefgh", "XY", 1.0f, "XYcdefgh"},
        // A shorter start has nothing after the position.
        {"ab", "WXYZ", 0.75f, "WXY"},
        {"", "WXYZ", 0.5f, "WX"},
        // Half a character rounds to even.
        {"ab", "XY", 0.25f, "ab"},
        {"ab", "XY", 0.75f, "XY"},
        {"abcd", "", 0.5f, "abcd"},
    };
    for (const Case& c : cases)
    {
        auto* holder = NewHolder();
        holder->label = ScriptStringNew(c.start);
        Tween* tween = Tweens::To(
            holder, 1.0f, Params()->PropText(Name("label"), Name(c.end))->Ease(EaseType::Linear));
        ASSERT_NE(nullptr, tween);
        // The tween lasts 1 s, so one step of c.fraction seconds lands exactly on that fraction.
        Step(1, c.fraction);
        EXPECT_EQ(c.shown, Text(holder->label))
            << c.start << " -> " << c.end << " at " << c.fraction;
        // Cases that stop before the end leave their tween running; killing it keeps it out of the
        // following cases.
        tween->Kill();
    }
}

TEST_F(TweenKitTest, TextYoyoRunsToTheEndTextAndBackAndFromTweensSwapTheTexts)
{
    auto* holder = NewHolder();
    holder->label = Name("Count");
    // The two tweens have different lengths, 3 s and 2 s, and are checked along one shared clock
    // of 1 s steps.
    Tweens::To(holder, 3.0f,
               Params()
                   ->PropText(Name("label"), Name("Finish!"))
                   ->Ease(EaseType::Linear)
                   ->Loops(-1, LoopType::Yoyo));
    auto* other = NewHolder();
    other->label = Name("done");
    Tweens::To(other, 2.0f,
               Params()->PropText(Name("label"), Name("WAIT"))->From()->Ease(EaseType::Linear));
    Step(1, 1.0f);
    EXPECT_EQ("Fiunt", Text(holder->label)) << "round(7/3) = 2 end characters";
    // Half of the four characters of "done" come first, then the rest of the given "WAIT".
    EXPECT_EQ("doIT", Text(other->label)) << "a from-tween runs from the given text";
    Step(1, 1.0f);
    EXPECT_EQ("done", Text(other->label));
    Step(1, 1.0f);
    EXPECT_EQ("Finish!", Text(holder->label)) << "the end text at the end of the forward pass";
    // The clock is at 6 s, the end of the pass back: no characters of the end text remain, so the
    // start text is whole again.
    Step(3, 1.0f);
    EXPECT_EQ("Count", Text(holder->label)) << "and the start text when the pass back ends";
    Step(3, 1.0f);
    EXPECT_EQ("Finish!", Text(holder->label));
}

TEST_F(TweenKitTest, TextAndNumberValuesFitOnlyTheirOwnKindOfProperty)
{
    ReportCapture reports;
    // Messages logged once per run are forgotten here, so a warning already given by an earlier
    // test is counted again.
    ClearLogMessagesOnce();
    auto* holder = NewHolder();
    // A mismatch is refused when the tween is created: the result is null and nothing is left
    // running, as RunningCount confirms below.
    EXPECT_EQ(nullptr, Tweens::To(holder, 1.0f, Params()->PropText(Name("value"), Name("x"))));
    EXPECT_EQ(1, reports.CountContaining("Holder.value is a text"));
    EXPECT_EQ(nullptr, Tweens::To(holder, 1.0f, Params()->Prop(Name("label"), 1.0f)));
    EXPECT_EQ(nullptr, Tweens::To(holder, 1.0f, Params()->PropAxis(Name("label"), 0, 1.0f)));
    EXPECT_EQ(1, reports.CountContaining("Holder.label is 1 component, the property a text"))
        << "one warning for both: the same mismatch";
    EXPECT_EQ(0, RunningCount());
    // A null end text counts as empty: the start text stays.
    holder->label = Name("kept");
    ASSERT_NE(nullptr, Tweens::To(holder, 1.0f, Params()->PropText(Name("label"), nullptr)));
    Step(2, 0.5f);
    EXPECT_EQ("kept", Text(holder->label));
}

TEST_F(TweenKitTest, InitStartsTheDriverAndSaysOnceThatOverwritingIsNotAvailable)
{
    ReportCapture reports;
    ClearLogMessagesOnce();
    s_DriverRequests = 0;
    Tweens::SetDriverFactory(&CountDriverRequest);
    // These flags ask for nothing the kit lacks, so there is no message, but the driver is still
    // requested.
    Tweens::Init(true, true, false);
    EXPECT_EQ(1, s_DriverRequests);
    EXPECT_TRUE(reports.Messages().empty()) << "what the kit does anyway needs no word";
    // The third flag asks for overwriting. Two calls give one message.
    Tweens::Init(true, true, true);
    Tweens::Init(true, true, true);
    EXPECT_EQ(1, reports.CountContaining("overwriting running tweens"));
    // Turning off either of the first two options gives one message over both calls.
    Tweens::Init(false, true, false);
    Tweens::Init(true, false, false);
    EXPECT_EQ(1, reports.CountContaining("always kept across scene loads"));
    // One request for each of the five Init calls, so the driver is asked for even when one was
    // requested before.
    EXPECT_EQ(5, s_DriverRequests);
    // The factory is shared state and must not keep pointing at this test's counter.
    Tweens::SetDriverFactory(nullptr);
}
