// The screens' shared pieces in the game tests' engine: the currency texts
// checked unit by unit (colour tags of the race controller's two colours,
// the icon glyphs, the encoded amount, the name's invariant casing) and the
// video button's pulse (found on an inactive child, 1.0 to 0.2 and back,
// restarted from 1.0, stopped where it is, a button without a group).
#include "Scripts/Game/Screens/Common/CurrencyText.h"
#include "Scripts/Game/Screens/Common/VideoButtonPulse.h"

#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/ScriptRaises.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace CurrencyTextAndPulseTests
{
using namespace KelvandorTests;
using Kelvandor::Currency;
using Kelvandor::CurrencyText;
using Kelvandor::NameCase;
using Kelvandor::RaceContext;
using Kelvandor::VideoButtonPulse;
using OrvixEngine::CanvasGroup;
using OrvixEngine::Color;
using OrvixEngine::GameObject;

// Copies by the string's own length, not up to a terminator, so a comparison covers each UTF-16
// unit, including the glyph units. The text must not be null.
std::u16string Units(System::String* text)
{
    return std::u16string(text->GetChars(), text->GetChars() + text->get_Length());
}

// CurrencyText takes its colours from the controller in the static RaceContext, so the fixture
// puts one there for each test and takes it out again.
class CurrencyTextTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        m_Controller =
            Keep(Make("Race", nullptr, false))->AddComponent<Kelvandor::RaceController>();
        // 0.2 x 255 = 51 (0x33), 0.4 x 255 = 102 (0x66).
        m_Controller->lockedColour = Color{1.0f, 0.2f, 0.0f, 1.0f};
        m_Controller->highlightColour = Color{0.0f, 0.4f, 1.0f, 1.0f};
        RaceContext::raceController = m_Controller;
    }

    void TearDown() override
    {
        // The static would otherwise carry this test's controller into the next test.
        RaceContext::raceController = nullptr;
        GameScriptTest::TearDown();
    }

    Kelvandor::RaceController* m_Controller = nullptr;
};

TEST_F(CurrencyTextTest, TheColourPartTagsEachCurrencyWithItsRaceControllerColour)
{
    // Currency A takes lockedColour and B highlightColour, written as RRGGBBAA: 1.0, 0.2, 0.0 with
    // alpha 1.0 gives FF 33 00 FF.
    EXPECT_EQ(u"<color=#FF3300FF>", Units(CurrencyText::ColourPart(Currency::A)));
    EXPECT_EQ(u"<color=#0066FFFF>", Units(CurrencyText::ColourPart(Currency::B)));
}

// One row of the table below; `name` must be zero-terminated, since the loop measures its length
// that way.
struct AmountCase
{
    Currency currency;
    std::int32_t amount;
    const char16_t* name;
    NameCase nameCase;
    std::u16string expected;
};

// The icon unit comes first, 0xC350 (50000) for A and 0xC351 (50001) for B. For 1250, '1' is 49,
// so 10049 or 0x2741, and the comma is 20044 or 0x4E4C. The space and the name stay unencoded. The
// accented letter shows that casing reaches beyond ASCII, and amount 0 still writes one digit.
TEST_F(CurrencyTextTest, TheAmountPartIsGlyphEncodedNumberSeparatorAndCasedName)
{
    // Digits sit at 10000 + their code, the thousands comma at 20000 + 44.
    const AmountCase cases[] = {
        {Currency::A, 25, u"Coins", NameCase::Upper, u"\xC350\x2742\x2745 COINS"},
        {Currency::B, 3, u"Gems", NameCase::Lower, u"\xC351\x2743 gems"},
        {Currency::A, 1250, u"Perl\u00E9", NameCase::Upper,
         u"\xC350\x2741\x4E4C\x2742\x2745\x2740 PERL\u00C9"},
        {Currency::B, 0, u"STARS", NameCase::Lower, u"\xC351\x2740 stars"},
    };
    for (const AmountCase& c : cases)
    {
        const std::u16string units(c.name);
        System::String* name =
            ScriptStringNewUTF16(units.data(), static_cast<std::int32_t>(units.size()));
        // The amount in the message tells the rows apart, as no two share one.
        EXPECT_EQ(c.expected,
                  Units(CurrencyText::AmountPart(c.currency, c.amount, name, c.nameCase)))
            << c.amount;
    }
}

TEST_F(CurrencyTextTest, WithoutARaceControllerTheColourPartIsAScriptError)
{
    // Undoes what SetUp installed; TearDown's second reset to null does no harm.
    RaceContext::raceController = nullptr;
    EXPECT_TRUE(RaisesScript<System::NullReferenceException>(
        [] { CurrencyText::ColourPart(Currency::A); }));
}

class VideoButtonPulseTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        GameObject* owner = Keep(Make("Video"));
        owner->AddComponent<OrvixEngine::RectTransform>();
        m_Button = owner->AddComponent<OrvixEngine::UI::Button>();
        // The group sits on an inactive child: the pulse still finds it.
        GameObject* glow = Make("Glow", owner->get_transform());
        glow->AddComponent<OrvixEngine::RectTransform>();
        m_Group = glow->AddComponent<CanvasGroup>();
        // No test switches the child on again, so the fades below are read from a group whose
        // object was left inactive.
        glow->SetActive(false);
    }

    OrvixEngine::UI::Button* m_Button = nullptr;
    CanvasGroup* m_Group = nullptr;
};

TEST_F(VideoButtonPulseTest, StartFadesToLowAndBackEndlesslyAndRestartsFromFull)
{
    ASSERT_EQ(m_Group, VideoButtonPulse::GroupOf(m_Button));
    // A value other than 1.0, so the full alpha read next can only come from Start.
    m_Group->set_alpha(0.5f);
    VideoButtonPulse::Start(m_Button);
    EXPECT_FLOAT_EQ(1.0f, m_Group->get_alpha());

    // 0.4 s delay, then 0.4 s down with ease 7 and back up, again and again.
    RunSeconds(0.3);
    EXPECT_FLOAT_EQ(1.0f, m_Group->get_alpha());
    // 0.8 s in total: the 0.4 s delay and one whole way down. The tolerance allows for frames that
    // don't land exactly on the turn.
    RunSeconds(0.5);
    EXPECT_NEAR(0.2f, m_Group->get_alpha(), 0.03f);
    RunSeconds(0.4);
    EXPECT_NEAR(1.0f, m_Group->get_alpha(), 0.03f);
    // At 1.6 s the second low shows that the loop goes on and that the delay is not repeated; with
    // a new delay the alpha would still be 1.0 here.
    RunSeconds(0.4);
    EXPECT_NEAR(0.2f, m_Group->get_alpha(), 0.03f);

    // A second start ends the running loop: one tween, from 1.0 again.
    VideoButtonPulse::Start(m_Button);
    EXPECT_FLOAT_EQ(1.0f, m_Group->get_alpha());
    // The kill returns how many tweens it ended; 2 would mean the first loop had survived the
    // restart.
    EXPECT_EQ(1, TweenKit::Tweens::KillTweensOf(m_Group));
}

TEST_F(VideoButtonPulseTest, StopEndsThePulseWhereItIs)
{
    VideoButtonPulse::Start(m_Button);
    // 0.2 s into the way down, so between the two ends.
    RunSeconds(0.6);
    const float alpha = m_Group->get_alpha();
    // Near either end, a Stop that jumped to 0.2 or 1.0 could pass for one that holds the value.
    if (alpha > 0.25f && alpha < 0.95f)
    {
        VideoButtonPulse::Stop(m_Button);
        // A loop still running would be at its low of 0.2 by now, 1.6 s in, below the range
        // checked above.
        RunSeconds(1.0);
        EXPECT_FLOAT_EQ(alpha, m_Group->get_alpha());
    }
    else
    {
        ADD_FAILURE() << "the pulse is not under way 0.6 s in: " << alpha;
    }
    EXPECT_EQ(0, TweenKit::Tweens::KillTweensOf(m_Group));
}

TEST_F(VideoButtonPulseTest, AButtonWithoutAGroupHasNoneAndStartOrStopIsAScriptError)
{
    GameObject* bare = Keep(Make("BareVideo"));
    bare->AddComponent<OrvixEngine::RectTransform>();
    auto* button = bare->AddComponent<OrvixEngine::UI::Button>();
    // The lookup itself answers null without raising; the error comes only when Start or Stop
    // needs the group.
    EXPECT_EQ(nullptr, VideoButtonPulse::GroupOf(button));
    EXPECT_TRUE(RaisesScript<System::NullReferenceException>([button]
                                                             { VideoButtonPulse::Start(button); }));
    EXPECT_TRUE(
        RaisesScript<System::NullReferenceException>([button] { VideoButtonPulse::Stop(button); }));
}
} // namespace CurrencyTextAndPulseTests
