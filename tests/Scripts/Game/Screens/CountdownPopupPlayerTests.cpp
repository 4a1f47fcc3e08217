// The countdown popup (type 14) in the player on the race panels' scene:
// the full count with its ticks, digits and single hide; a hide in the
// middle of the count; a second show from a fresh start. On the race test
// scene: the draining ring, and the continue state that shows it.
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameStates.h"
#include "Scripts/Game/Screens/CountdownPopup.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"

#include "Platform/TweenKit/Tween.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Scripts/Game/Screens/RacePanelsPlayerSupport.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using namespace RacePanelsTests;
using Kelvandor::CountdownPopup;
using Kelvandor::GameAudio;
using Kelvandor::GlyphOffsetEncoder;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupType;

int s_Ticks = 0;
std::vector<std::string> s_Hides;

// Counts sound 10 on the screen source and clears it, so a tick is seen once
// and sounds 5 and 6 are not taken for one.
void TakeTick()
{
    OrvixEngine::AudioSource* source = GameAudio::instance->screenSource;
    if (source->get_clip() != nullptr && source->get_clip() == GameAudio::instance->sound10Clip)
        ++s_Ticks;
    source->set_clip(nullptr);
}

// The start state's continuation stands in here: it hears Hide's flag. The
// last tick and the hide come in one frame; the hide's own sound follows
// the callback, so the tick is taken first.
struct HideProbe : System::Object
{
    void OnHidden(bool flag)
    {
        TakeTick();
        s_Hides.push_back(flag ? "true" : "false");
    }
};

std::string Encoded(const char* digits)
{
    return Utf8(GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew(digits)));
}

class CountdownPopupInThePlayer : public RacePanelsPlayerTest
{
protected:
    void SetUp() override
    {
        RacePanelsPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Popup = CountdownPopup::instance;
        ASSERT_NE(nullptr, m_Popup);
        m_Popup->hiddenCallback =
            ScriptDelegateNew<Kelvandor::ScreenHiddenCallback, &HideProbe::OnHidden>(
                ScriptNew<HideProbe>());
        s_Ticks = 0;
        s_Hides.clear();
    }

    std::string Digit() { return Utf8(m_Popup->digitText->get_text()); }
    float Fill() { return m_Popup->fillImage->get_fillFraction(); }
    bool ContentShown() { return m_Popup->contentObject->get_activeInHierarchy(); }

    CountdownPopup* m_Popup = nullptr;
};
} // namespace

namespace
{
ORVIX_SCRIPT_CLASS(HideProbe, "KelvandorRacePanelTests.dll", "KelvandorRacePanelTests")
{
    ORVIX_METHODS(OnHidden);
}
} // namespace

TEST_F(CountdownPopupInThePlayer, AFullCountTicksFourTimesShowsThreeTwoOneAndHidesOnce)
{
    EXPECT_EQ(m_Popup, PopupDispatcher::Show(PopupType::Countdown));
    EXPECT_EQ(m_Popup, PopupDispatcher::CurrentPopup(PopupType::Countdown));
    // The show's own sound (5), not a tick.
    TakeTick();
    EXPECT_EQ(0, s_Ticks);
    EXPECT_EQ(1.0f, Fill());

    std::vector<std::string> shown;
    for (int frame = 0; frame < 90; ++frame)
    {
        RunSeconds(kFrame);
        TakeTick();
        if (ContentShown() && (shown.empty() || shown.back() != Digit()))
            shown.push_back(Digit());
    }
    EXPECT_EQ((std::vector<std::string>{Encoded("3"), Encoded("2"), Encoded("1")}), shown);
    EXPECT_EQ(Encoded("3"), Utf8(ScriptStringNewUTF16(u"\u2743", 1))) << "'3' + 10000";
    EXPECT_EQ(4, s_Ticks) << "one at the start, one at each step's end";
    EXPECT_EQ((std::vector<std::string>{"false"}), s_Hides);
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::Countdown));
    EXPECT_FALSE(m_Popup->rootObject->get_activeSelf()) << "hidden: played back to its start";
}

TEST_F(CountdownPopupInThePlayer, AHideInTheMiddleStopsTheCount)
{
    PopupDispatcher::Show(PopupType::Countdown);
    RunSeconds(1.5f);
    EXPECT_EQ(Encoded("2"), Digit());
    // Straight on the popup, as its close button would: the dispatcher still
    // holds it, so a completion left running would hide it a second time.
    m_Popup->Hide(true, 2.0f);
    EXPECT_EQ((std::vector<std::string>{"false"}), s_Hides) << "the override passes false";
    TakeTick();
    s_Ticks = 0;
    const float fill = Fill();
    for (int frame = 0; frame < 60; ++frame)
    {
        RunSeconds(kFrame);
        TakeTick();
    }
    EXPECT_EQ(Encoded("2"), Digit());
    EXPECT_EQ(fill, Fill());
    EXPECT_EQ(0, s_Ticks);
    EXPECT_EQ((std::vector<std::string>{"false"}), s_Hides);
    EXPECT_EQ(m_Popup, PopupDispatcher::CurrentPopup(PopupType::Countdown));
}

TEST_F(CountdownPopupInThePlayer, ASecondShowStartsFromThreeWithAFullRing)
{
    PopupDispatcher::Show(PopupType::Countdown);
    RunSeconds(2.5f);
    EXPECT_EQ(Encoded("1"), Digit());
    PopupDispatcher::Hide(PopupType::Countdown);
    RunSeconds(1.0f);

    EXPECT_EQ(m_Popup, PopupDispatcher::Show(PopupType::Countdown));
    EXPECT_EQ(3, m_Popup->count);
    EXPECT_EQ(Encoded("3"), Digit());
    EXPECT_EQ(1.0f, Fill());
    RunSeconds(0.5f);
    EXPECT_EQ(Encoded("3"), Digit());
    EXPECT_NEAR(0.5f, Fill(), 0.06f);
    EXPECT_NEAR(0.5f, m_Popup->digitText->GetComponent<OrvixEngine::CanvasGroup>()->get_alpha(),
                0.06f)
        << "the digit fades in as the ring drains";
}

// On the race test scene (320 x 240, frames of 1/30 s): the ring drains
// within each step. The content shows 0.35 s into the show, so the ring is
// read 0.1 s and 0.9 s into the second step.
namespace
{
class CountdownOnTheRaceScene : public testing::Test
{
protected:
    void SetUp() override
    {
        if (InProcessPlayer::StartedBefore())
            GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
        KelvandorTests::StartOnRaceScene(kScreenWidth, kScreenHeight);
        ASSERT_FALSE(HasFatalFailure());
        GetTimeManager()->SetCaptureFramerate(30);
        KelvandorTests::StepFrames(3);
    }
    void TearDown() override { InProcessPlayer::Forget(); }
};

// Pixels of the ring's tint (orange over the dark backdrop).
int RingPixels()
{
    std::vector<std::uint8_t> rgba(kScreenWidth * kScreenHeight * 4);
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kScreenWidth, kScreenHeight, rgba.data()));
    int count = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
    {
        const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        count += r > 80 && r > g + 20 && g > b + 20 ? 1 : 0;
    }
    return count;
}
} // namespace

TEST_F(CountdownOnTheRaceScene, TheRingDrainsWithinAStep)
{
    CountdownPopup* popup = CountdownPopup::instance;
    ASSERT_NE(nullptr, popup);
    const int before = RingPixels();
    EXPECT_EQ(popup, PopupDispatcher::Show(PopupType::Countdown));
    KelvandorTests::StepFrames(33);
    const int early = RingPixels();
    KelvandorTests::StepFrames(24);
    const int late = RingPixels();
    EXPECT_EQ(0, before);
    EXPECT_GT(early, 1000);
    EXPECT_LT(late * 4, early) << "a tenth of the ring against nine tenths";
}

// The continue after the popup: its state shows popup 14 through the
// dispatcher and its own continuation runs once, when the count hides it.
TEST_F(CountdownOnTheRaceScene, TheContinueStateShowsTheCountAndGoesOnWhenItHides)
{
    auto* flow = KelvandorTests::FindBehaviour<Kelvandor::GameFlow>("GameFlow");
    auto* state = KelvandorTests::FindBehaviour<Kelvandor::ContinueAfterPopupState>("State18");
    ASSERT_NE(nullptr, flow);
    ASSERT_NE(nullptr, state);
    CountdownPopup* popup = CountdownPopup::instance;
    flow->SwitchToState(18);
    EXPECT_EQ(popup, state->popup);
    EXPECT_EQ(popup, PopupDispatcher::CurrentPopup(PopupType::Countdown));
    EXPECT_NE(nullptr, popup->hiddenCallback);
    KelvandorTests::StepFrames(45);
    EXPECT_TRUE(popup->rootObject->get_activeSelf()) << "counting";
    EXPECT_EQ(popup, state->popup);
    KelvandorTests::StepFrames(60);
    EXPECT_EQ(nullptr, state->popup) << "the continuation ran";
    EXPECT_EQ(nullptr, popup->hiddenCallback) << "and took itself off";
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::Countdown));
    EXPECT_FALSE(popup->rootObject->get_activeSelf());
}
