// The race main panel and the song progress bar in the game tests' engine:
// the meter level over three bar steps in single precision with the
// checkpoint it writes, the boost's immediate broadcast against the 0.1 s
// tween, the held level cleared by the boost's end, the short step table
// refused with one line; the song bar's width from the canvas scaler, its
// fill's minimum, and which song events open and close it.
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/RaceMainPanel.h"
#include "Scripts/Game/Screens/SongProgressBar.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Layout/CanvasScaler.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace RacePanelsTests
{
using namespace KelvandorTests;
using Kelvandor::EventMessenger;
using Kelvandor::RaceContext;
using Kelvandor::RaceMainPanel;
using Kelvandor::SongProgressBar;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
namespace EventNames = Kelvandor::EventNames;

// Every MeterLevelEvent value, in order.
struct LevelLog : System::Object
{
    // Allocated once in Ctor; the tests clear this same list between steps instead of replacing
    // it, so the listener keeps writing to the list they read.
    System::Collections::Generic::List<float>* values;

    void Ctor() { values = ScriptNew<System::Collections::Generic::List<float>>(); }
    void Record(float level) { values->Add(level); }
    // Copies the list as it stands at the call, so a result kept across frames does not grow with
    // later broadcasts. Calls such as Values().back() read a temporary that is gone after the
    // statement.
    std::vector<float> Values()
    {
        std::vector<float> out;
        for (std::int32_t i = 0; i < values->get_Count(); ++i)
            out.push_back(values->get_Item(i));
        return out;
    }
};

using StepList = System::Collections::Generic::List<std::int32_t>;

// The sizes are widths of consecutive steps, not running totals: {12, 24, 36} puts the step ends
// at 12, 36 and 72. Any length is accepted, since one test needs a table that is too short.
StepList* Steps(std::vector<std::int32_t> sizes)
{
    auto* list = ScriptNew<StepList>();
    for (std::int32_t size : sizes)
        list->Add(size);
    return list;
}

std::string Utf8(System::String* text)
{
    return ScriptStringToUTF8(text);
}

// Builds a closed panel by hand, with its three labels and a log of the levels it broadcasts.
// RaceContext and the listener table are static, so SetUp gives them known values before each
// test, which then changes just the values it is about.
class RaceMainPanelTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::EventMessengerTable::listeners->Clear();
        GameObject* owner = Keep(Make("RaceMainPanel"));
        GameObject* panel = Make("Panel", owner->get_transform());
        panel->AddComponent<RectTransform>();
        panel->SetActive(false);
        m_Panel = owner->AddComponent<RaceMainPanel>();
        ASSERT_NE(nullptr, m_Panel);
        m_Panel->panelObject = panel;
        m_Panel->distanceLabel = Label("Distance", panel);
        m_Panel->firstHitsLabel = Label("FirstHits", panel);
        m_Panel->secondHitsLabel = Label("SecondHits", panel);
        m_Log = Root(ScriptNew<LevelLog>());
        // Must follow the Clear above, which would drop this listener as well.
        EventMessenger<float>::AddListener(
            EventNames::MeterLevelEvent(),
            ScriptDelegateNew<Kelvandor::EventCallback<float>, &LevelLog::Record>(m_Log));
        // The maximum equals the sum of the three steps, 12 + 24 + 36 = 72, so a full meter ends
        // the third step. The checkpoint starts at -1 so that a test can tell whether it was
        // written.
        RaceContext::meter = 0;
        RaceContext::meterMax = 72;
        RaceContext::meterLevels = Steps({12, 24, 36});
        RaceContext::meterCheckpoint = -1;
        RaceContext::boostActive = false;
        RaceContext::distance = 0.0f;
        RaceContext::hitsKind0 = 0;
        RaceContext::hitsKind1 = 0;
    }
    // The listeners go before the base class tears down, so none is left pointing at this test's
    // log or panel. The checkpoint, the distance and the hit counts stay as they are, because
    // SetUp sets them anew.
    void TearDown() override
    {
        Kelvandor::EventMessengerTable::listeners->Clear();
        RaceContext::meterLevels = nullptr;
        RaceContext::meterMax = 0;
        RaceContext::meter = 0;
        RaceContext::boostActive = false;
        GameScriptTest::TearDown();
    }

    Kelvandor::LabelRef* Label(const char* name, GameObject* parent)
    {
        GameObject* holder = Make(name, parent->get_transform());
        holder->AddComponent<RectTransform>();
        auto* ref = ScriptNew<Kelvandor::LabelRef>();
        ref->label = holder->AddComponent<OrvixEngine::UI::Text>();
        return ref;
    }

    RaceMainPanel* m_Panel = nullptr;
    LevelLog* m_Log = nullptr;
};

// The level and checkpoint of a meter, with the boost on so the level goes
// out at once.
struct LevelCase
{
    std::int32_t meter;
    std::int32_t meterMax;
    std::vector<std::int32_t> steps;
    bool broadcasts;
    float level;
    std::int32_t checkpoint;
};

// Each step fills a third of the bar, taken as 0.333333, in proportion to the meter's place in it.
// A meter of 24 lies 12 into the second step of 24: 0.333333 + 0.5 x 0.333333 = 0.4999995. The
// expected checkpoint is the same fraction one step back: half of the first step's 12 is 6. For
// 54, halfway through the third step, it is 12 + 0.5 x 24 = 24. The first step has none before it,
// so the checkpoint stays -1.
TEST_F(RaceMainPanelTest, TheMeterLevelOverThreeStepsInSinglePrecisionAndItsCheckpoint)
{
    const std::vector<std::int32_t> steps = {12, 24, 36};
    const LevelCase cases[] = {
        {0, 72, steps, true, 0.0f, -1},
        {6, 72, steps, true, 0.1666665f, -1},
        // The end of a step belongs to that step.
        {12, 72, steps, true, 0.333333f, -1},
        {24, 72, steps, true, 0.4999995f, 6},
        {36, 72, steps, true, 0.6666659f, 12},
        {54, 72, steps, true, 0.8333324f, 24},
        {72, 72, steps, true, 1.0f, 36},
        // No meter maximum: nothing at all.
        {30, 0, steps, false, 0.0f, -1},
        // An empty first step: a meter of 0 is at its start, not 0 / 0.
        {0, 60, {0, 24, 36}, true, 0.0f, -1},
        // A meter below every step keeps the level it had (0 here).
        {-5, 72, steps, true, 0.0f, -1},
    };
    RaceContext::boostActive = true;
    // The panel and RaceContext keep their values between calls, so each case resets the held
    // level, the log and the checkpoint; otherwise a value left by the case before could pass for
    // a result.
    for (const LevelCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "meter " << c.meter << " of " << c.meterMax);
        m_Panel->meterLevel = 0.0f;
        m_Log->values->Clear();
        RaceContext::meter = c.meter;
        RaceContext::meterMax = c.meterMax;
        RaceContext::meterLevels = Steps(c.steps);
        RaceContext::meterCheckpoint = -1;
        m_Panel->UpdateMeterLevel();
        EXPECT_NEAR(c.level, m_Panel->meterLevel, 1e-6f);
        EXPECT_EQ(c.checkpoint, RaceContext::meterCheckpoint.Get());
        if (c.broadcasts)
        {
            ASSERT_EQ(1u, m_Log->Values().size());
            EXPECT_EQ(m_Panel->meterLevel, m_Log->Values()[0]);
        }
        else
        {
            EXPECT_TRUE(m_Log->Values().empty());
        }
    }
}

// A meter of 24 has the target 0.4999995, as in the table test. With the boost off, the panel
// moves levelHolder's value there over 0.1 s and broadcasts it at each step.
TEST_F(RaceMainPanelTest, WithoutBoostTheLevelIsTweenedOverATenthOfASecond)
{
    RaceContext::meter = 24;
    m_Panel->UpdateMeterLevel();
    // Nothing at once: the tween's first step comes with the next frame.
    EXPECT_TRUE(m_Log->Values().empty());
    EXPECT_EQ(0.0f, m_Panel->levelHolder->value);
    RunSeconds(0.04, 0.02);
    ASSERT_FALSE(m_Log->Values().empty());
    const float midway = m_Log->Values().back();
    EXPECT_GT(midway, 0.0f);
    EXPECT_LT(midway, 0.4999995f);
    RunSeconds(0.1, 0.02);
    EXPECT_NEAR(0.4999995f, m_Log->Values().back(), 1e-6f);
    EXPECT_NEAR(0.4999995f, m_Panel->levelHolder->value, 1e-6f);
    // Every step broadcast the held value, rising.
    const std::vector<float> values = m_Log->Values();
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_GE(values[i], values[i - 1]) << i;
}

// At the switch to the boost, the tween towards 0.333333 (meter 12) has about 0.06 s left.
// UpdateMeterLevel has to end it as it sends 1, or its remaining steps would broadcast lower
// levels after the full one and the listeners would end at 0.333333.
TEST_F(RaceMainPanelTest, ALevelSentAtOnceInABoostIsNotFollowedByTheTweenStartedBeforeIt)
{
    // A segment spent: the lower level tweens, and the refill's boost starts
    // within the tween's tenth of a second; a hit then fills the meter.
    RaceContext::meter = 12;
    m_Panel->UpdateMeterLevel();
    RunSeconds(0.04, 0.02);
    RaceContext::boostActive = true;
    RaceContext::meter = 72;
    m_Panel->UpdateMeterLevel();
    ASSERT_FALSE(m_Log->Values().empty());
    // Exact, where the table test allows 1e-6: a full meter gives 1 and not three times 0.333333.
    EXPECT_EQ(1.0f, m_Log->Values().back());
    const std::size_t sent = m_Log->Values().size();
    RunSeconds(0.2, 0.02);
    EXPECT_EQ(sent, m_Log->Values().size()) << "no older level after the full one";
    EXPECT_EQ(1.0f, m_Log->Values().back());
}

TEST_F(RaceMainPanelTest, TheBoostsEndClearsTheHeldLevelSilentlyAndTheNextChangeTweensFromZero)
{
    m_Panel->Open();
    RaceContext::meter = 54;
    EventMessenger<>::Broadcast(EventNames::MeterChanged(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    RunSeconds(0.2, 0.02);
    EXPECT_NEAR(0.8333324f, m_Panel->levelHolder->value, 1e-6f);

    for (System::String* ending : {EventNames::BoostOver(), EventNames::BoostReset()})
    {
        SCOPED_TRACE(Utf8(ending));
        // Set again for each ending, since the first one leaves 0 and the second would then prove
        // nothing.
        m_Panel->levelHolder->value = 0.5f;
        m_Log->values->Clear();
        EventMessenger<>::Broadcast(ending, Kelvandor::BroadcastMode::ListenerOptional);
        EXPECT_EQ(0.0f, m_Panel->levelHolder->value);
        EXPECT_TRUE(m_Log->Values().empty());
    }

    // Meter 12 aims at 0.333333. From a cleared holder the tween rises from 0, so its first value
    // lies below that; from the 0.5 set above it would fall and start higher.
    RaceContext::meter = 12;
    EventMessenger<>::Broadcast(EventNames::MeterChanged(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    RunSeconds(0.04, 0.02);
    ASSERT_FALSE(m_Log->Values().empty());
    EXPECT_GT(m_Log->Values().front(), 0.0f);
    EXPECT_LT(m_Log->Values().front(), 0.333333f);
    RunSeconds(0.1, 0.02);
    EXPECT_NEAR(0.333333f, m_Log->Values().back(), 1e-6f);

    // Closed, the panel hears none of its five events.
    m_Panel->Close();
    m_Log->values->Clear();
    // The 0.25 is neither a cleared level nor the full meter's 1. If the closed panel still
    // listened, MeterChanged would move it towards 1, BoostOver would set it to 0, and the hit
    // would write 5 over the label's 0.
    m_Panel->levelHolder->value = 0.25f;
    RaceContext::meter = 72;
    RaceContext::hitsKind0 = 5;
    EventMessenger<>::Broadcast(EventNames::MeterChanged(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    EventMessenger<>::Broadcast(EventNames::BoostOver(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    EventMessenger<>::Broadcast(EventNames::NoteHitKind0(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    RunSeconds(0.2, 0.02);
    EXPECT_TRUE(m_Log->Values().empty());
    EXPECT_EQ(0.25f, m_Panel->levelHolder->value);
    EXPECT_EQ(Utf8(Kelvandor::GlyphOffsetEncoder::EncodeRange40000(ORVIX_STR("0"))),
              Utf8(m_Panel->firstHitsLabel->label->get_text()));
}

// A meter of 30 lies inside the second step (12 to 36), so even {12, 24} would cover it; the table
// is refused for its length, before the level, the checkpoint or the listeners are touched.
TEST_F(RaceMainPanelTest, AStepTableShorterThanThreeIsRefusedWithOneLineAndNoLevel)
{
    RaceContext::boostActive = true;
    RaceContext::meter = 30;
    m_Panel->meterLevel = 0.25f;
    // The cast gives both list elements the same type; a bare nullptr would keep the range's type
    // from being deduced.
    for (StepList* table : {Steps({12, 24}), static_cast<StepList*>(nullptr)})
    {
        ReportCapture report;
        RaceContext::meterLevels = table;
        m_Panel->UpdateMeterLevel();
        EXPECT_EQ(1, report.CountContaining("RaceContext.meterLevels"));
        EXPECT_EQ(0.25f, m_Panel->meterLevel);
        EXPECT_EQ(-1, RaceContext::meterCheckpoint.Get());
        EXPECT_TRUE(m_Log->Values().empty());
    }
}

TEST_F(RaceMainPanelTest, OpenFillsTheLabelsSlidesInAndRefreshesTheDistanceEveryFrame)
{
    RaceContext::hitsKind0 = 1234;
    RaceContext::hitsKind1 = 5678;
    RaceContext::distance = 1500.4f;
    auto* rect = m_Panel->panelObject->GetComponent<RectTransform>();
    rect->set_anchoredPosition(Vector2{-800.0f, 0.0f});
    m_Panel->Open();
    EXPECT_TRUE(m_Panel->isOpen);
    EXPECT_TRUE(m_Panel->panelObject->get_activeSelf());
    auto encoded = [](const char* text)
    { return Utf8(Kelvandor::GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(text))); };
    // Kind 0 with the number format, kind 1 as plain decimals.
    EXPECT_EQ(encoded("1,234"), Utf8(m_Panel->firstHitsLabel->label->get_text()));
    EXPECT_EQ(encoded("5678"), Utf8(m_Panel->secondHitsLabel->label->get_text()));
    RunSeconds(0.02, 0.02);
    EXPECT_EQ(encoded("1,500 m"), Utf8(m_Panel->distanceLabel->label->get_text()));
    // 1500.4 reads 1,500 and 1501.6 reads 1,502: the distance is rounded to the nearest metre, not
    // cut off.
    RaceContext::distance = 1501.6f;
    RunSeconds(0.02, 0.02);
    EXPECT_EQ(encoded("1,502 m"), Utf8(m_Panel->distanceLabel->label->get_text()));

    // By the end of this run 0.24 s have passed since Open and the panel is under way; 0.54 s
    // after Open it must rest at exactly 0.
    RunSeconds(0.2, 0.02);
    EXPECT_LT(rect->get_anchoredPosition().x, 0.0f);
    EXPECT_GT(rect->get_anchoredPosition().x, -800.0f);
    RunSeconds(0.3, 0.02);
    EXPECT_EQ(0.0f, rect->get_anchoredPosition().x);

    // Closing slides out, then hides the panel; the distance stops.
    m_Panel->Close();
    RaceContext::distance = 9.0f;
    RunSeconds(0.2, 0.02);
    EXPECT_TRUE(m_Panel->panelObject->get_activeSelf());
    EXPECT_EQ(encoded("1,502 m"), Utf8(m_Panel->distanceLabel->label->get_text()));
    // The panel must stay active until the slide out ends: still active 0.2 s after Close, back at
    // -800 and hidden at 0.54 s.
    RunSeconds(0.34, 0.02);
    EXPECT_EQ(-800.0f, rect->get_anchoredPosition().x);
    EXPECT_FALSE(m_Panel->panelObject->get_activeSelf());
}

// Puts the bar under a canvas whose scaler it reaches through the static DeviceProfile::instance,
// so the reference resolution set here decides the bar's width. TearDown takes that instance back
// to null, as its object belongs to the one test.
class SongProgressBarTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::EventMessengerTable::listeners->Clear();
        GameObject* canvas = Keep(Make("Canvas"));
        canvas->AddComponent<RectTransform>();
        m_Scaler = canvas->AddComponent<OrvixEngine::UI::CanvasScaler>();
        // Inactive: only its scaler is read, its start-up stays out.
        auto* profile =
            Keep(Make("Profile", nullptr, false))->AddComponent<Kelvandor::DeviceProfile>();
        profile->mainScaler = m_Scaler;
        Kelvandor::DeviceProfile::instance = profile;
        m_Scaler->set_referenceResolution(Vector2{1050.0f, 600.0f});

        GameObject* owner = Make("SongProgressBar", canvas->get_transform());
        GameObject* panel = Make("Panel", owner->get_transform());
        panel->AddComponent<RectTransform>();
        panel->SetActive(false);
        GameObject* background = Make("Background", panel->get_transform());
        background->AddComponent<RectTransform>();
        GameObject* fill = Make("Fill", panel->get_transform());
        GameObject* label = Make("TrackLabel", panel->get_transform());
        label->AddComponent<RectTransform>();
        m_Bar = owner->AddComponent<SongProgressBar>();
        ASSERT_NE(nullptr, m_Bar);
        m_Bar->panelObject = panel;
        m_Bar->barBackground = background->AddComponent<OrvixEngine::UI::Image>();
        m_Bar->barFill = fill->AddComponent<RectTransform>();
        m_Bar->trackLabel = label->AddComponent<OrvixEngine::UI::Text>();
        RaceContext::progress = 0.0f;
        RaceContext::songId = 3;
    }
    void TearDown() override
    {
        Kelvandor::EventMessengerTable::listeners->Clear();
        Kelvandor::DeviceProfile::instance = nullptr;
        RaceContext::progress = 0.0f;
        RaceContext::songId = 1;
        GameScriptTest::TearDown();
    }

    Vector2 PanelPosition()
    {
        return m_Bar->panelObject->GetComponent<RectTransform>()->get_anchoredPosition();
    }

    OrvixEngine::UI::CanvasScaler* m_Scaler = nullptr;
    SongProgressBar* m_Bar = nullptr;
};

// A reference of 110 leaves (110 - 110) / 0.1912303 = 0 and one of 50 about -314; both are raised
// to 38, so the bar is not narrower than the fill's minimum.
TEST_F(SongProgressBarTest, TheBarSpansTheReferenceWidthAndTheFillFollowsTheSongFrom38)
{
    struct WidthCase
    {
        float referenceX;
        float barWidth;
    };
    // (1050 - 110) / 0.1912303 in single precision; a reference within the
    // margins keeps the fill's minimum.
    for (const WidthCase& c :
         {WidthCase{1050.0f, 4915.539f}, WidthCase{110.0f, 38.0f}, WidthCase{50.0f, 38.0f}})
    {
        SCOPED_TRACE(c.referenceX);
        m_Scaler->set_referenceResolution(Vector2{c.referenceX, 600.0f});
        m_Bar->SizeBar();
        EXPECT_FLOAT_EQ(c.barWidth, m_Bar->barWidth);
        const Vector2 size = m_Bar->barBackground->GetComponent<RectTransform>()->get_sizeDelta();
        EXPECT_FLOAT_EQ(c.barWidth, size.x);
        EXPECT_EQ(57.0f, size.y);
    }

    // The last case left the width at 38. The fill checks below need 4915.539 again, so opening
    // the bar on MusicStarted has to size it anew from the restored reference.
    m_Scaler->set_referenceResolution(Vector2{1050.0f, 600.0f});
    EventMessenger<>::Broadcast(EventNames::MusicStarted(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    ASSERT_TRUE(m_Bar->isOpen);
    struct FillCase
    {
        float progress;
        float width;
    };
    // A progress of 0.005 would give 0.005 x 4915.539 = 24.6, below the minimum, so the fill stays
    // at 38; 0.5 gives about 2457.8.
    for (const FillCase& c : {FillCase{0.0f, 38.0f}, FillCase{0.005f, 38.0f},
                              FillCase{0.5f, 4915.539f * 0.5f}, FillCase{1.0f, 4915.539f}})
    {
        SCOPED_TRACE(c.progress);
        RaceContext::progress = c.progress;
        RunSeconds(0.02, 0.02);
        EXPECT_FLOAT_EQ(c.width, m_Bar->barFill->get_sizeDelta().x);
        EXPECT_EQ(57.0f, m_Bar->barFill->get_sizeDelta().y);
    }
    // The track marker drawn as it is, the number shifted into the numbers' range.
    EXPECT_EQ(Utf8(System::String::Concat(
                  Kelvandor::GlyphOffsetEncoder::GlyphText50004(),
                  Kelvandor::GlyphOffsetEncoder::EncodeRange10000(ORVIX_STR("03")))),
              Utf8(m_Bar->trackLabel->get_text()));
}

TEST_F(SongProgressBarTest, MusicStartOpensOnceAfterHalfASecondAndTheSongsEndClosesIt)
{
    // The closed place: the slide runs between y -57 and y 57 with x kept at 55.
    m_Bar->panelObject->GetComponent<RectTransform>()->set_anchoredPosition(Vector2{55.0f, -57.0f});
    // A song's end while closed only moves the panel (out, where it is).
    EventMessenger<std::int32_t>::Broadcast(EventNames::SongFinished(), 3,
                                            Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_Bar->isOpen);
    EXPECT_FALSE(m_Bar->panelObject->get_activeSelf());
    RunSeconds(0.6, 0.02);
    EXPECT_EQ(-57.0f, PanelPosition().y);

    EventMessenger<>::Broadcast(EventNames::MusicStarted(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(m_Bar->isOpen);
    EXPECT_TRUE(m_Bar->panelObject->get_activeSelf());
    RunSeconds(0.46, 0.02);
    EXPECT_EQ(-57.0f, PanelPosition().y) << "the slide waits half a second";
    // A second start while open changes nothing: the slide goes on.
    EventMessenger<>::Broadcast(EventNames::MusicStarted(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    // At the end of this run, 0.76 s after the first start, the panel has moved. Had the second
    // start begun the slide anew, its half second of waiting would still hold it at -57.
    RunSeconds(0.3, 0.02);
    EXPECT_GT(PanelPosition().y, -57.0f);
    RunSeconds(0.3, 0.02);
    EXPECT_EQ(55.0f, PanelPosition().x);
    EXPECT_EQ(57.0f, PanelPosition().y);

    // Stopping the music changes nothing; the song's end closes.
    EventMessenger<>::Broadcast(EventNames::MusicStopped(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(m_Bar->isOpen);
    EventMessenger<std::int32_t>::Broadcast(EventNames::SongFinished(), 3,
                                            Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_Bar->isOpen);
    // A fill that still followed the song would grow to the full 4915.539; it keeps the 38 it had
    // at progress 0.
    RaceContext::progress = 1.0f;
    RunSeconds(0.6, 0.02);
    EXPECT_EQ(-57.0f, PanelPosition().y);
    EXPECT_FALSE(m_Bar->panelObject->get_activeSelf());
    EXPECT_EQ(38.0f, m_Bar->barFill->get_sizeDelta().x) << "the fill stopped with the panel";
}

namespace
{
// Makes LevelLog known to the script runtime: values as a field, its constructor, and Record,
// which the delegate in SetUp binds.
ORVIX_SCRIPT_CLASS(LevelLog, "KelvandorScreenTests.dll", "KelvandorScreenTests")
{
    ORVIX_FIELDS(values);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Record);
}
} // namespace
} // namespace RacePanelsTests
