// The item and progress panel in the game tests' engine: the bar's width
// rule, the top level's badge that never widens the info panel, the results
// layout without buttons and with the bar's flash, the once-only widening
// across HideFast and Close, the item shown event, a catalogue index out of
// range refused with one line, the offer button held by the press gate and a
// busy carousel; and
// the play of the levels gained: one entry, one last step, two overlapping
// steps, the top level, and a Close in the middle of a step; the colour
// popup's staggered fly-out, its turn back mid-flight and its swatch taps.
#include "Scripts/Game/Screens/ItemProgressPanel.h"

#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/Screens/ColourSelectionPopup.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/PressGate.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ItemProgressPanelTests
{
using namespace KelvandorTests;
using Kelvandor::BootLoader;
using Kelvandor::ItemProgressPanel;
using Kelvandor::LevelStep;
using Kelvandor::ProgressManager;
using Kelvandor::RaceContext;
using Kelvandor::RacerLevelStore;
using Kelvandor::RacerRecord;
using Kelvandor::RecordList;
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
namespace EventNames = Kelvandor::EventNames;

// One row of the width table: a fill fraction and the bar width in layout units expected for it.
struct WidthCase
{
    float fraction;
    float width;
};

TEST(ItemProgressPanelWidth, ZeroStaysEmptyAnythingAboveStartsAt38AndOneIsFull)
{
    // Above zero the widths follow 38 + 319 * fraction, and zero itself is a special case that
    // gives 0 rather than 38. So 0.01 gives 38 + 3.19 = 41.19, 0.5 gives 38 + 159.5 = 197.5 and 1
    // gives 357. Later tests reuse 197.5 and 357 as the half full and full bar.
    const WidthCase cases[] = {{0.0f, 0.0f}, {0.01f, 41.19f}, {0.5f, 197.5f}, {1.0f, 357.0f}};
    for (const WidthCase& c : cases)
        EXPECT_NEAR(c.width, ItemProgressPanel::ProgressWidth(c.fraction), 1e-4f) << c.fraction;
}

// A popup of type 11 that only counts its shows.
int g_OfferShows = 0;
// The popup row takes plain function pointers, which can't capture a fixture, so the screen and
// the counter live at namespace scope. The test that uses them sets both before its first click.
Kelvandor::ScreenBase* g_OfferScreen = nullptr;
Kelvandor::ScreenBase* OfferInstance()
{
    return g_OfferScreen;
}
// The parameter list has to match the row's show pointer. None of the arguments matter here, as
// the test asks only how often the dispatcher got this far.
void CountOfferShow(Kelvandor::ScreenBase*, System::String*, System::Object*, std::int32_t,
                    System::String*, bool)
{
    ++g_OfferShows;
}

// Builds a small game around one panel: two racers, three levels, and the static instances that
// the panel's code reaches through. Tests choose a situation by setting totalXp, the menu flag and
// the racer index, then let time run and read the widgets.
class ItemProgressPanelTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The listener table is static and outlives a fixture. Listeners left by an earlier test
        // would point at its dead objects and would add entries to this test's logs.
        Kelvandor::EventMessengerTable::listeners->Clear();
        // The menu layout is the default for these tests. A test of the results layout sets this
        // to false itself, before the call whose behaviour depends on it.
        RaceContext::inMenu = true;

        // Two racers: the first owned, the second priced.
        auto* catalogue = ScriptNew<Kelvandor::ShopCatalogue>();
        catalogue->racers = ScriptNew<RecordList<Kelvandor::RacerItem*>>();
        m_Progress = Keep(Make("Progress", nullptr, false))->AddComponent<ProgressManager>();
        m_Progress->data = ScriptNew<Kelvandor::ProgressData>();
        m_Progress->data->racers = ScriptNew<RecordList<RacerRecord*>>();
        // The catalogue and the player's records are filled in the same loop with the same ids, so
        // index i means the same racer in both lists.
        const char* ids[] = {"rcr_alpha", "rcr_beta"};
        const char* names[] = {"Alpha", "Beta"};
        for (int i = 0; i < 2; ++i)
        {
            auto* item = ScriptNew<Kelvandor::RacerItem>();
            item->id = ScriptStringNew(ids[i]);
            item->name = ScriptStringNew(names[i]);
            item->price = 1500.0f;
            catalogue->racers->Add(item);
            auto* record = ScriptNew<RacerRecord>();
            record->id = ScriptStringNew(ids[i]);
            // Only index 0 is owned. Tests use ShowItem(0) for the owned layout and ShowItem(1)
            // for the priced one.
            record->owned = i == 0;
            m_Progress->data->racers->Add(record);
        }
        m_Boot = Keep(Make("Boot", nullptr, false))->AddComponent<BootLoader>();
        m_Boot->dataTable3 = catalogue;
        BootLoader::instance = m_Boot;
        ProgressManager::Instance = m_Progress;

        m_Levels = Keep(Make("Levels", nullptr, false))->AddComponent<RacerLevelStore>();
        m_Levels->data = ScriptNew<Kelvandor::RacerStatsData>();
        m_Levels->data->racers = ScriptNew<RecordList<Kelvandor::RacerStats*>>();
        m_Stats = ScriptNew<Kelvandor::RacerStats>();
        m_Stats->id = ScriptStringNew("rcr_alpha");
        // Only the owned racer has a stats entry; rcr_beta has none. Setting m_Stats->totalXp
        // therefore changes what the panel shows for index 0 alone.
        m_Levels->data->racers->Add(m_Stats);
        m_Levels->currentSteps = ScriptNew<RacerLevelStore::StepList>();
        for (std::int32_t level = 1; level <= 3; ++level)
        {
            auto* step = ScriptNew<LevelStep>();
            step->level = level;
            step->xpCost = 100;
            // The steps start at 0, 100 and 200 XP and cost 100 each. A total of 150 is level 2
            // with (150 - 100) / 100 = 0.5 of the bar, and 250 is level 3, the last one in the
            // list and so the top level.
            step->cumulativeXp = (level - 1) * 100;
            m_Levels->currentSteps->Add(step);
        }
        RacerLevelStore::Instance = m_Levels;

        m_Controller =
            Keep(Make("Race", nullptr, false))->AddComponent<Kelvandor::RaceController>();
        // The green parts differ, 0.5 here and 0.3 for the locked colour, so the tests can tell
        // the two apart by reading g alone.
        m_Controller->highlightColour = Color{1.0f, 0.5f, 0.0f, 1.0f};
        m_Controller->lockedColour = Color{0.3f, 0.3f, 0.3f, 1.0f};
        RaceContext::raceController = m_Controller;

        BuildPanel();
        Kelvandor::PressGate::blocked = false;
    }

    void TearDown() override
    {
        // Only one test registers this row, but the table is static, so every test removes it
        // here. Otherwise the row would keep pointing at a screen that belongs to a finished test.
        Kelvandor::PopupDispatcher::UnregisterRow(static_cast<Kelvandor::PopupType>(11));
        Kelvandor::EventMessengerTable::listeners->Clear();
        Kelvandor::PressGate::blocked = false;
        RaceContext::raceController = nullptr;
        RaceContext::inMenu = false;
        // The static instances point at components of this fixture's objects, so they are cleared
        // before the base class tears the engine down.
        BootLoader::instance = nullptr;
        ProgressManager::Instance = nullptr;
        RacerLevelStore::Instance = nullptr;
        GameScriptTest::TearDown();
    }

    // Each child gets its RectTransform here, so callers can fetch one with GetComponent straight
    // away and graphics added later have a rect whose size and position can be read.
    GameObject* Child(const char* name, GameObject* parent)
    {
        GameObject* child = Make(name, parent->get_transform());
        child->AddComponent<RectTransform>();
        return child;
    }

    // Wires by hand the fields that a scene would fill. The nesting matters as much as the fields:
    // the bar's fill, the owned mark and the price text each need a parent of their own, because
    // the panel shows and hides those parents and the tests read the parent's active flag.
    void BuildPanel()
    {
        GameObject* owner = Keep(Make("ItemPanel"));
        owner->AddComponent<RectTransform>();
        m_Panel = owner->AddComponent<ItemProgressPanel>();
        ASSERT_NE(nullptr, m_Panel);
        GameObject* group = Child("Group", owner);
        m_Panel->panelGroup = group->AddComponent<OrvixEngine::CanvasGroup>();
        GameObject* numberObject = Child("Number", group);
        m_Panel->trackNumberLabel = numberObject->AddComponent<OrvixEngine::UI::Text>();
        numberObject->AddComponent<OrvixEngine::CanvasGroup>();
        GameObject* gain = Child("GainPrefab", owner);
        gain->AddComponent<OrvixEngine::CanvasGroup>();
        m_Panel->gainLabelPrefab = gain->AddComponent<OrvixEngine::UI::Text>();
        // The prefab is only a template for the labels that appear in gainLabels, so it stays
        // inactive itself.
        gain->SetActive(false);
        m_Panel->itemNameLabel = Child("Name", group)->AddComponent<OrvixEngine::UI::Text>();
        m_Panel->trackInfoLabel = Child("Info", group)->AddComponent<OrvixEngine::UI::Text>();
        m_Panel->infoPanel = Child("InfoPanel", group)->GetComponent<RectTransform>();
        m_Panel->infoPanelContent = Child("InfoContent", group);
        m_Panel->lastTrackBadge = Child("Badge", group)->AddComponent<OrvixEngine::UI::Image>();
        // The fill sits inside a separate Bar object. The top level hides the whole bar through
        // this parent, while the fill's own width is what BarWidth reads.
        m_Panel->progressBar =
            Child("Fill", Child("Bar", group))->AddComponent<OrvixEngine::UI::Image>();
        m_Panel->offerButton = Child("Offer", group)->AddComponent<OrvixEngine::UI::Button>();
        m_Panel->pulseGraphic = Child("Pulse", group)->AddComponent<OrvixEngine::UI::Image>();
        m_Panel->pulseGraphic->get_gameObject()->SetActive(false);
        m_Panel->selectControl = ScriptNew<Kelvandor::SelectControl>();
        GameObject* select = Child("Select", group);
        m_Panel->selectControl->button = select->AddComponent<OrvixEngine::UI::Button>();
        m_Panel->selectControl->graphic =
            Child("SelectGraphic", select)->AddComponent<OrvixEngine::UI::Image>();
        // The owned mark and the price each hang under a holder beneath the select button, so
        // either holder can be switched off without hiding the button.
        m_Panel->ownedView =
            Child("OwnedMark", Child("Owned", select))->GetComponent<RectTransform>();
        m_Panel->priceLabel =
            Child("PriceText", Child("Price", select))->AddComponent<OrvixEngine::UI::Text>();
        m_Panel->lockOverlay = Child("Lock", group)->AddComponent<OrvixEngine::UI::Image>();
    }

    // The bar grows by its size and not by scale or a fill amount, so sizeDelta.x can be compared
    // directly with the values of ProgressWidth.
    float BarWidth() { return m_Panel->progressBar->get_rectTransform()->get_sizeDelta().x; }
    float InfoWidth() { return m_Panel->infoPanel->get_sizeDelta().x; }
    // Turns script strings into std::string so that EXPECT_EQ compares the characters. Comparing
    // two System::String pointers would compare addresses.
    std::string Utf8(System::String* text) { return ScriptStringToUTF8(text); }

    ItemProgressPanel* m_Panel = nullptr;
    ProgressManager* m_Progress = nullptr;
    BootLoader* m_Boot = nullptr;
    RacerLevelStore* m_Levels = nullptr;
    Kelvandor::RacerStats* m_Stats = nullptr;
    Kelvandor::RaceController* m_Controller = nullptr;
};

TEST_F(ItemProgressPanelTest, AnOwnedRacerMidLevelGrowsTheBarAndWidensTheInfoPanelOnce)
{
    // ShowItem picks the racer and RefreshProgress draws its level, so the XP has to be set before
    // the refresh for the half full bar to appear.
    m_Stats->totalXp = 150; // level 2, half way
    m_Panel->Open();
    m_Panel->ShowItem(0);
    m_Panel->RefreshProgress();
    EXPECT_TRUE(
        m_Panel->progressBar->get_transform()->get_parent()->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(m_Panel->lastTrackBadge->get_gameObject()->get_activeSelf());
    // Long enough for the bar to stop growing, yet short of the 0.8 s after which the info panel
    // starts to widen.
    RunSeconds(0.6);
    EXPECT_NEAR(197.5f, BarWidth(), 1e-3f);
    // The label holds glyph codes rather than plain digits, so the expected text goes through the
    // same encoder before the comparison.
    EXPECT_EQ(
        Utf8(Kelvandor::GlyphOffsetEncoder::EncodeRange10000(Kelvandor::UiUtil::NumberText(2))),
        Utf8(m_Panel->trackNumberLabel->get_text()));
    EXPECT_EQ(OrvixEngine::TextAnchor::MiddleLeft, m_Panel->trackNumberLabel->get_alignment());
    // Wide 0.8 s + 0.5 s in, then narrow again 0.8 s + 0.5 s later.
    RunSeconds(0.8);
    // 0.6 + 0.8 = 1.4 s have passed, just beyond the 1.3 s at which the panel is fully wide and
    // before it starts to narrow at 2.1 s.
    EXPECT_NEAR(620.0f, InfoWidth(), 1e-3f);
    EXPECT_TRUE(m_Panel->infoPanelShown);
    RunSeconds(1.4);
    // The total is now 2.8 s, beyond the 2.6 s at which the narrowing ends. The content is
    // switched off as well, not just squeezed.
    EXPECT_NEAR(150.0f, InfoWidth(), 1e-3f);
    EXPECT_FALSE(m_Panel->infoPanelContent->get_activeSelf());
    // Once between two Closes: HideFast keeps the mark, Close clears it.
    m_Panel->HideFast(7.3f);
    m_Panel->Open();
    m_Panel->RefreshProgress();
    RunSeconds(1.4);
    // A second widening would have reached 620 by 1.3 s, so 150 at 1.4 s shows that the mark set
    // by the first one survived HideFast and the new Open.
    EXPECT_NEAR(150.0f, InfoWidth(), 1e-3f);
    m_Panel->Close();
    // Close is the only step here that clears infoPanelShown, which is why the next Open and
    // refresh widen the panel again.
    EXPECT_FALSE(m_Panel->infoPanelShown);
    m_Panel->Open();
    m_Panel->RefreshProgress();
    // The content is on as soon as the refresh returns, although the width takes another 1.3 s to
    // reach 620.
    EXPECT_TRUE(m_Panel->infoPanelContent->get_activeSelf());
    RunSeconds(1.4);
    EXPECT_NEAR(620.0f, InfoWidth(), 1e-3f);
}

TEST_F(ItemProgressPanelTest, TheTopLevelShowsTheBadgeInTheHighlightColourAndNeverWidens)
{
    m_Stats->totalXp = 250; // level 3 of 3
    m_Panel->Open();
    m_Panel->ShowItem(0);
    m_Panel->RefreshProgress();
    EXPECT_TRUE(m_Panel->lastTrackBadge->get_gameObject()->get_activeSelf());
    {
        const Color badge = m_Panel->lastTrackBadge->get_color();
        // Green at 0.5 matches highlightColour; the locked colour would give 0.3.
        EXPECT_EQ(0.5f, badge.g);
        const Color number = m_Panel->trackNumberLabel->get_color();
        EXPECT_EQ(0.5f, number.g);
    }
    EXPECT_FALSE(
        m_Panel->progressBar->get_transform()->get_parent()->get_gameObject()->get_activeSelf());
    // The top level shows a fixed text in place of a number, with a different encoder range and
    // centred rather than left aligned.
    EXPECT_EQ(Utf8(Kelvandor::GlyphOffsetEncoder::EncodeRange40000(
                  ScriptStringNew(Kelvandor::ScreenTexts::LastLevelText))),
              Utf8(m_Panel->trackNumberLabel->get_text()));
    EXPECT_EQ(OrvixEngine::TextAnchor::MiddleCenter, m_Panel->trackNumberLabel->get_alignment());
    // Well past the 1.3 s that a widening takes, so a late one would show up in the checks below.
    RunSeconds(2.0);
    EXPECT_NEAR(150.0f, InfoWidth(), 1e-3f);
    EXPECT_FALSE(m_Panel->infoPanelShown);
}

TEST_F(ItemProgressPanelTest, TheResultsLayoutHasNoButtonsAndFlashesTheBarBeforeItGrows)
{
    // The flag has to change before Open, because the checks that follow read the results layout
    // as soon as Open returns, before any time has run.
    RaceContext::inMenu = false;
    m_Stats->totalXp = 150;
    m_Panel->Open();
    EXPECT_FALSE(m_Panel->offerButton->get_gameObject()->get_activeSelf());
    EXPECT_FLOAT_EQ(1.36f, m_Panel->trackNumberLabel->get_transform()->get_localScale().x);
    EXPECT_FALSE(m_Panel->trackInfoLabel->get_gameObject()->get_activeSelf());
    RunSeconds(0.6);
    // The offer button was off at once; the select graphic is checked only after 0.6 s have run.
    EXPECT_FALSE(m_Panel->selectControl->graphic->get_gameObject()->get_activeSelf());
    m_Panel->ShowItem(0);
    m_Panel->RefreshProgress();
    {
        // Blue is at its full 1.0 at the instant of the refresh and is already falling 0.04 s
        // later. Reading the colour before any time runs is what catches the start of the flash.
        const Color start = m_Panel->progressBar->get_color();
        EXPECT_EQ(1.0f, start.b);
    }
    RunSeconds(0.04);
    {
        const Color flashing = m_Panel->progressBar->get_color();
        EXPECT_LT(flashing.b, 1.0f);
    }
    RunSeconds(0.6);
    // The flash only precedes the growth. The final width is the same 197.5 as in the menu.
    EXPECT_NEAR(197.5f, BarWidth(), 1e-3f);
    // The results layout never widens the info panel.
    RunSeconds(1.0);
    EXPECT_LT(InfoWidth(), 620.0f);
    EXPECT_FALSE(m_Panel->infoPanelShown);
}

TEST_F(ItemProgressPanelTest, AnUnownedRacerShowsItsPriceAndTheItemShownEventSaysSo)
{
    CallLog* log = ScriptNew<CallLog>();
    EventRecorder* recorder = NewRecorder("shown", log);
    // The listener goes in before Open, so the log would also catch an event sent by Open or
    // RefreshProgress. The two entries expected at the end show that only the ShowItem calls send
    // one, with the racer's ownership as its value.
    Kelvandor::EventMessenger<bool>::AddListener(EventNames::ItemShown(),
                                                 recorder->Callback<bool>());
    m_Panel->Open();
    m_Panel->ShowItem(1);
    m_Panel->RefreshProgress();
    EXPECT_FALSE(
        m_Panel->ownedView->get_transform()->get_parent()->get_gameObject()->get_activeSelf());
    EXPECT_TRUE(
        m_Panel->priceLabel->get_transform()->get_parent()->get_gameObject()->get_activeSelf());
    // Only the presence of this glyph is checked, so the rest of the price text may change its
    // format without breaking the test.
    EXPECT_NE(std::string::npos, Utf8(m_Panel->priceLabel->get_text())
                                     .find(Utf8(Kelvandor::GlyphOffsetEncoder::GlyphText50012())));
    // The catalogue name is "Beta", so the panel turns it into capitals before it encodes it.
    EXPECT_EQ(Utf8(Kelvandor::GlyphOffsetEncoder::EncodeRange30000(ScriptStringNew("BETA"))),
              Utf8(m_Panel->itemNameLabel->get_text()));
    // An unowned racer shows the badge and the centred label too, so the badge alone doesn't mean
    // that the top level was reached.
    EXPECT_TRUE(m_Panel->lastTrackBadge->get_gameObject()->get_activeSelf());
    EXPECT_EQ(OrvixEngine::TextAnchor::MiddleCenter, m_Panel->trackNumberLabel->get_alignment());
    m_Panel->ShowItem(0);
    EXPECT_EQ((std::vector<std::string>{"shown(False)", "shown(True)"}), Texts(log));
}

TEST_F(ItemProgressPanelTest, AnIndexOutsideTheCatalogueLeavesThePanelWithOneError)
{
    m_Panel->ShowItem(0);
    const std::string name = Utf8(m_Panel->itemNameLabel->get_text());
    ReportCapture capture;
    // With two racers the valid indexes are 0 and 1, so 2 is the first one past the end and -1
    // covers the other side. Each refused call logs its own line, which makes two in all.
    m_Panel->ShowItem(2);
    m_Panel->ShowItem(-1);
    EXPECT_EQ(2, capture.CountContaining(Kelvandor::ScreenTexts::ItemIndexOutsideLog));
    EXPECT_EQ(name, Utf8(m_Panel->itemNameLabel->get_text()));
    // A refused index leaves the state of racer 0 in place as well as its name, so later presses
    // still act on the item that is on screen.
    EXPECT_TRUE(m_Panel->itemState->owned);
}

TEST_F(ItemProgressPanelTest, TheOfferButtonOpensPopup11UnlessThePressGateOrTheCarouselHoldIt)
{
    Kelvandor::PopupRow row{};
    row.type = static_cast<Kelvandor::PopupType>(11);
    g_OfferScreen = Keep(Make("Offer", nullptr, false))->AddComponent<Kelvandor::ScreenBase>();
    row.instance = &OfferInstance;
    row.show = &CountOfferShow;
    // A failed registration would make each count below zero for the wrong reason, so the test
    // stops here.
    ASSERT_TRUE(Kelvandor::PopupDispatcher::RegisterRow(row));
    // The counter is a global and keeps its value between runs in one process, so it starts from
    // zero here.
    g_OfferShows = 0;
    Kelvandor::PressGate::blocked = true;
    // The handler is static and works through the gate, the carousel and the dispatcher, so the
    // test can call it without a click. Of the three calls only the last, with both holds lifted,
    // reaches the popup.
    ItemProgressPanel::OnOfferClicked();
    EXPECT_EQ(0, g_OfferShows);
    Kelvandor::PressGate::blocked = false;
    // A carousel that spins its item holds the offer too.
    auto* carousel =
        Keep(Make("Carousel", nullptr, false))->AddComponent<Kelvandor::ItemCarousel>();
    carousel->busy = true;
    Kelvandor::ItemCarousel::instance = carousel;
    ItemProgressPanel::OnOfferClicked();
    EXPECT_EQ(0, g_OfferShows);
    carousel->busy = false;
    ItemProgressPanel::OnOfferClicked();
    // TearDown doesn't clear the carousel's instance, so the test does it, and before the last
    // check.
    Kelvandor::ItemCarousel::instance = nullptr;
    EXPECT_EQ(1, g_OfferShows);
}
// Adds a log of the two step events and a panel that is already open on the owned racer. The value
// in "played" tells whether the step is the last one. GainLevels then starts the play by
// broadcasting the progress update.
class ProgressStepsTest : public ItemProgressPanelTest
{
protected:
    void SetUp() override
    {
        ItemProgressPanelTest::SetUp();
        m_Log = Root(ScriptNew<CallLog>());
        EventRecorder* played = NewRecorder("played", m_Log);
        Kelvandor::EventMessenger<bool>::AddListener(EventNames::ProgressStepPlayed(),
                                                     played->Callback<bool>());
        EventRecorder* finished = NewRecorder("finished", m_Log);
        Kelvandor::EventMessenger<>::AddListener(EventNames::ProgressAnimationFinished(),
                                                 finished->Callback<>());
        m_Panel->Open();
        m_Panel->ShowItem(0);
    }

    // The level-up list: the store's steps of these levels.
    void GainLevels(std::vector<std::int32_t> levels)
    {
        // The list shares the store's own step objects. Level n sits at index n - 1, so only
        // levels 1 to 3 are valid here.
        auto* list = ScriptNew<RacerLevelStore::StepList>();
        for (std::int32_t level : levels)
            list->Add(m_Levels->currentSteps->get_Item(level - 1));
        // The list has to be in place before the broadcast, because the panel reads it while the
        // broadcast runs: "played" is already in the log when GainLevels returns.
        m_Levels->levelUpSteps = list;
        Kelvandor::EventMessenger<>::Broadcast(EventNames::ProgressUpdated(),
                                               Kelvandor::BroadcastMode::ListenerOptional);
    }

    CallLog* m_Log = nullptr;
};

TEST_F(ProgressStepsTest, OneEntryOnlyRefreshesThePanel)
{
    m_Stats->totalXp = 150;
    GainLevels({2});
    // A list of n entries plays n - 1 steps, since each step goes from one entry to the next. One
    // entry leaves none to play, so there is no label, no sequence and no event, only the bar's
    // new width.
    EXPECT_EQ(0, m_Panel->gainLabels->get_Count());
    RunSeconds(0.6);
    EXPECT_NEAR(197.5f, BarWidth(), 1e-3f);
    RunSeconds(2.0);
    EXPECT_TRUE(Texts(m_Log).empty());
    EXPECT_EQ(nullptr, m_Panel->stepSequence);
}

TEST_F(ProgressStepsTest, TwoEntriesPlayOneLastStepToTheCurrentWidthAndPulseInTheResults)
{
    // SetUp opened the panel with the menu flag on. Changing it now still gives the results
    // behaviour, because the step reads the flag when it starts: it runs at 1.3x and ends in the
    // pulse.
    RaceContext::inMenu = false;
    m_Stats->totalXp = 150;
    GainLevels({1, 2});
    EXPECT_EQ((std::vector<std::string>{"played(True)"}), Texts(m_Log));
    ASSERT_EQ(1, m_Panel->gainLabels->get_Count());
    {
        RectTransform* label = m_Panel->gainLabels->get_Item(0)->get_rectTransform();
        // No time has run yet, so these are the label's starting height and scale before its tween
        // moves it.
        EXPECT_EQ(280.0f, label->get_anchoredPosition().y);
        EXPECT_FLOAT_EQ(0.73f, label->get_localScale().x);
    }
    // At 1.3x the label comes back at 1.05 / 1.3 s: the pulse starts then.
    RunSeconds(0.76);
    // 1.05 / 1.3 is about 0.81 s, so the checks at 0.76 s and 0.86 s stand on either side of the
    // pulse's start.
    EXPECT_FALSE(m_Panel->pulseGraphic->get_gameObject()->get_activeSelf());
    RunSeconds(0.1);
    EXPECT_TRUE(m_Panel->pulseGraphic->get_gameObject()->get_activeSelf());
    RunSeconds(1.3);
    // About 2.16 s have passed. A last step of 2.5 s at 1.3x takes about 1.92 s, so the bar has
    // settled and "finished" has been sent.
    EXPECT_NEAR(197.5f, BarWidth(), 1e-3f);
    EXPECT_EQ(
        Utf8(Kelvandor::GlyphOffsetEncoder::EncodeRange10000(Kelvandor::UiUtil::NumberText(2))),
        Utf8(m_Panel->trackNumberLabel->get_text()));
    EXPECT_EQ(Utf8(ItemProgressPanel::LevelValueLine(ScriptStringNew("100"), true)),
              Utf8(m_Panel->trackInfoLabel->get_text()));
    EXPECT_EQ((std::vector<std::string>{"played(True)", "finished()"}), Texts(m_Log));
    // The pulse goes on.
    EXPECT_LT(0, TweenKit::Tweens::KillTweensOf(m_Panel->pulseGraphic));
    // The label went 0.7 s after its fade began, off the list.
    RunSeconds(0.8);
    EXPECT_EQ(0, m_Panel->gainLabels->get_Count());
}

TEST_F(ProgressStepsTest, ThreeEntriesPlayTwoStepsOneSecondApartAndFinishOnce)
{
    m_Stats->totalXp = 150;
    GainLevels({1, 2, 3});
    EXPECT_EQ((std::vector<std::string>{"played(False)"}), Texts(m_Log));
    // The checks at 0.98 s and 1.02 s bracket the one second gap between the two steps.
    RunSeconds(0.98);
    EXPECT_EQ((std::vector<std::string>{"played(False)"}), Texts(m_Log));
    RunSeconds(0.04);
    EXPECT_EQ((std::vector<std::string>{"played(False)", "played(True)"}), Texts(m_Log));
    // The first step's label is still out when the second step adds its own, so code that handles
    // gainLabels can't assume a single entry.
    EXPECT_EQ(2, m_Panel->gainLabels->get_Count());
    // The last step runs at 1.0 in the menu and ends 2.5 s after it began.
    RunSeconds(2.6);
    // The second step begins at 1 s and ends at 3.5 s; 3.62 s have passed. Two overlapping steps
    // still send a single "finished".
    EXPECT_EQ((std::vector<std::string>{"played(False)", "played(True)", "finished()"}),
              Texts(m_Log));
}

TEST_F(ProgressStepsTest, AtTheTopLevelTheBarNeverGrowsAgainAndThePanelRefreshesAt105)
{
    m_Stats->totalXp = 250;
    GainLevels({2, 3});
    // The last step in the menu runs at 1.0: full at 0.4 s, empty from 0.81 s,
    // the refresh when the number comes back at 1.05 s, and no growth again.
    const std::string top = Utf8(Kelvandor::GlyphOffsetEncoder::EncodeRange40000(
        ScriptStringNew(Kelvandor::ScreenTexts::LastLevelText)));
    RunSeconds(0.6);
    EXPECT_NEAR(357.0f, BarWidth(), 1e-3f);
    RunSeconds(0.4);
    EXPECT_NEAR(0.0f, BarWidth(), 1e-3f);
    // At 1.0 s the bar is already empty but the label still has its old text, because the refresh
    // waits for 1.05 s.
    EXPECT_NE(top, Utf8(m_Panel->trackNumberLabel->get_text()));
    RunSeconds(0.1);
    // 1.1 s have passed, so the refresh has run and put in the top level's text and badge
    // together.
    EXPECT_EQ(top, Utf8(m_Panel->trackNumberLabel->get_text()));
    EXPECT_TRUE(m_Panel->lastTrackBadge->get_gameObject()->get_activeSelf());
    RunSeconds(1.5);
    // 2.6 s is past the step's whole 2.5 s, so a bar that was going to grow again would have done
    // so by now.
    EXPECT_NEAR(0.0f, BarWidth(), 1e-3f);
}

TEST_F(ProgressStepsTest, ACloseDuringAStepDestroysTheGainLabelAndItsCallbacksDoNothing)
{
    m_Stats->totalXp = 150;
    GainLevels({1, 2});
    // Close empties the list, so the test takes the label's pointer first in order to look at it
    // afterwards.
    OrvixEngine::UI::Text* label = m_Panel->gainLabels->get_Item(0);
    RunSeconds(0.9);
    m_Panel->Close();
    EXPECT_EQ(0, m_Panel->gainLabels->get_Count());
    RunSeconds(0.1);
    // The pointer itself isn't null after the destruction. op_Implicit is what tells a destroyed
    // object from a live one, and it is asked only after 0.1 s, which gives the destruction time
    // to take effect.
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(label));
    // The gain count and the fade's start run on without a label.
    RunSeconds(2.0);
    // Close doesn't stop the sequence. It still runs to its end and sends "finished", so its
    // callbacks must cope with a label that is gone.
    EXPECT_EQ((std::vector<std::string>{"played(True)", "finished()"}), Texts(m_Log));
}
// Puts a three swatch popup beside the panel. The swatches' home places are x = 0, 100 and 200 at
// y = 50, and the window sits at y = -200, so a swatch's y tells whether it is in the window, on
// its way or home.
class ColourPopupTest : public ItemProgressPanelTest
{
protected:
    void SetUp() override
    {
        ItemProgressPanelTest::SetUp();
        // The first racer's three colours: 0 owned and selected, 1 owned,
        // 2 locked at 500.
        RacerRecord* racer = m_Progress->data->racers->get_Item(0);
        racer->upgrades = ScriptNew<RecordList<Kelvandor::ItemRecord*>>();
        for (int i = 0; i < 3; ++i)
        {
            auto* state = ScriptNew<Kelvandor::ItemRecord>();
            state->id = ScriptStringNew(("upg_" + std::to_string(i)).c_str());
            state->owned = i < 2;
            state->selected = i == 0;
            state->price = 500.0f;
            racer->upgrades->Add(state);
        }
        m_Boot->dataTable3->palette = ScriptNew<RecordList<System::String*>>();
        // The last entry has five characters and isn't a hex number, so it takes the fallback path
        // for bad palette text.
        for (const char* hex : {"FF0000", "00FF00", "blue!"})
            m_Boot->dataTable3->palette->Add(ScriptStringNew(hex));
        auto* inventory = ScriptNew<Kelvandor::VirtualInventory>();
        // The shop has empty lists, so an attempt to buy finds no goods and can't change a record.
        inventory->goods = ScriptNew<RecordList<Kelvandor::VirtualGood*>>();
        inventory->packs = ScriptNew<RecordList<Kelvandor::CurrencyPack*>>();
        m_Progress->inventory = inventory;

        GameObject* owner = Keep(Make("ColourPopup", nullptr, false));
        owner->AddComponent<RectTransform>();
        GameObject* window = Child("Window", owner);
        // The swatches start from this point and return to it, which is where the -200 in the
        // tests comes from.
        window->GetComponent<RectTransform>()->set_localPosition(OrvixEngine::Vector3{0, -200, 0});
        GameObject* backdrop = Child("Backdrop", owner);
        auto* swatches = ScriptArrayNew<Kelvandor::ColourSwatch*>(3);
        for (int i = 0; i < 3; ++i)
        {
            auto* swatch = ScriptNew<Kelvandor::ColourSwatch>();
            GameObject* object = Child("Swatch", owner);
            object->GetComponent<RectTransform>()->set_localPosition(
                OrvixEngine::Vector3{100.0f * static_cast<float>(i), 50.0f, 0.0f});
            swatch->button = object->AddComponent<OrvixEngine::UI::Button>();
            swatch->swatch = object->AddComponent<OrvixEngine::UI::Image>();
            swatch->lockMark = Child("Lock", object);
            // The price text hangs under the lock mark, so hiding the lock hides the price with
            // it.
            Child("Price", swatch->lockMark)->AddComponent<OrvixEngine::UI::Text>();
            swatch->selectionMark = Child("Selected", object);
            swatches->At(i) = swatch;
        }
        m_Popup = owner->AddComponent<Kelvandor::ColourSelectionPopup>();
        m_Popup->backdrop = backdrop->AddComponent<OrvixEngine::UI::Image>();
        m_Popup->swatches = swatches;
        m_Popup->frame = ScriptNew<Kelvandor::PopupFrame>();
        m_Popup->frame->closeButton =
            Child("Close", window)->AddComponent<OrvixEngine::UI::Button>();
        m_Popup->frame->window = window->GetComponent<RectTransform>();
        // Activation waits until the swatches, the backdrop and the frame are set, so whatever the
        // popup does on waking finds its fields filled.
        owner->SetActive(true);
        // Open moves the swatches into the window at scale 0, so their home places have to be set
        // before it. Setting them later would overwrite the start of the flight.
        m_Popup->Open();

        m_Log = Root(ScriptNew<CallLog>());
        EventRecorder* chosen = NewRecorder("chosen", m_Log);
        Kelvandor::EventMessenger<std::int32_t>::AddListener(EventNames::ColourChosen(),
                                                             chosen->Callback<std::int32_t>());
    }

    OrvixEngine::Vector3 Place(int i)
    {
        return m_Popup->swatches->At(i)->swatch->get_rectTransform()->get_localPosition();
    }
    float Scale(int i)
    {
        return m_Popup->swatches->At(i)->swatch->get_rectTransform()->get_localScale().x;
    }

    Kelvandor::ColourSelectionPopup* m_Popup = nullptr;
    CallLog* m_Log = nullptr;
};

TEST_F(ColourPopupTest, TheFirstShowFliesEachSwatchOutOfTheWindowAStaggerAfterTheLast)
{
    // Nothing has been shown yet: these are the places and scales that Open alone leaves behind.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(-200.0f, Place(i).y) << i;
        EXPECT_EQ(0.0f, Scale(i)) << i;
    }
    ReportCapture capture;
    // Goes through the event, as the panel's button does, and so also covers the popup's own
    // listener. The other popup tests call PlayShowAnimation directly.
    Kelvandor::EventMessenger<>::Broadcast(EventNames::ColourPopupOpenRequested(),
                                           Kelvandor::BroadcastMode::ListenerOptional);
    // One warning for the palette text that is not six digits: white.
    EXPECT_EQ(1, capture.CountContaining(Kelvandor::ScreenTexts::BadPaletteEntryLog));
    {
        // Blue at 1 in the third swatch shows the white fallback, and green at 0 in the first
        // shows that FF0000 was really read and not replaced by white too.
        const Color white = m_Popup->swatches->At(2)->swatch->get_color();
        EXPECT_EQ(1.0f, white.b);
        const Color red = m_Popup->swatches->At(0)->swatch->get_color();
        EXPECT_EQ(0.0f, red.g);
    }
    EXPECT_TRUE(m_Popup->swatches->At(0)->selectionMark->get_activeSelf());
    EXPECT_TRUE(m_Popup->swatches->At(2)->lockMark->get_activeSelf());
    // At 3x: swatch 1 starts at 0.15 / 3 = 0.05 s, swatch 2 at 0.1 s.
    RunSeconds(0.04, 0.01);
    EXPECT_GT(Place(0).y, -200.0f);
    // At 0.04 s swatch 0 is moving and swatch 1 has 0.01 s left to wait.
    EXPECT_EQ(-200.0f, Place(1).y);
    RunSeconds(0.03, 0.01);
    EXPECT_GT(Place(1).y, -200.0f);
    // At 0.07 s swatch 1 has been moving since 0.05 s, while swatch 2 waits until 0.1 s.
    EXPECT_EQ(-200.0f, Place(2).y);
    RunSeconds(0.5);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(100.0f * static_cast<float>(i), Place(i).x, 1e-3f) << i;
        EXPECT_NEAR(50.0f, Place(i).y, 1e-3f) << i;
        EXPECT_NEAR(1.0f, Scale(i), 1e-4f) << i;
    }
}

TEST_F(ColourPopupTest, ClosingMidFlightTurnsBackAndTheNextShowBuildsANewSequence)
{
    m_Popup->PlayShowAnimation();
    // Kept to check that the next show makes a new sequence and doesn't replay this one.
    TweenKit::Sequence* first = m_Popup->flySequence;
    // The flight out runs at 3x, so 0.1 s of real time is 0.3 s of sequence time. At 4x the way
    // back takes 0.3 / 4 = 0.075 s, which is why 0.12 s is enough below.
    RunSeconds(0.1);
    CallLog* closed = ScriptNew<CallLog>();
    Kelvandor::EventMessenger<>::AddListener(EventNames::ColourPopupClosed(),
                                             NewRecorder("closed", closed)->Callback<>());
    m_Popup->OnCloseClicked();
    // The window goes and the closed event is sent inside the click itself, without waiting for
    // the swatches to fly back.
    EXPECT_FALSE(m_Popup->frame->window->get_gameObject()->get_activeSelf());
    EXPECT_EQ((std::vector<std::string>{"closed()"}), Texts(closed));
    // Back at 4x from 0.3 s of sequence time: under a tenth of a second.
    RunSeconds(0.12);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(-200.0f, Place(i).y) << i;
        EXPECT_EQ(0.0f, Scale(i)) << i;
    }
    // Once it is back at its start the sequence is emptied and can't be played again, so the popup
    // has to build another for the next show.
    EXPECT_TRUE(first->IsEmpty());
    RunSeconds(0.4);
    // The backdrop outlasts the window: it is checked only when 0.52 s have passed since the
    // click.
    EXPECT_FALSE(m_Popup->backdrop->get_gameObject()->get_activeSelf());
    m_Popup->PlayShowAnimation();
    EXPECT_NE(first, m_Popup->flySequence);
    RunSeconds(0.6);
    EXPECT_NEAR(1.0f, Scale(2), 1e-4f);
}

TEST_F(ColourPopupTest, OwnedSwatchesAskOnceForAnotherColourAndLockedOnesTryToBuyEveryTap)
{
    m_Popup->PlayShowAnimation();
    // Swatch 0 is already the selected colour, so a tap on it asks for nothing.
    m_Popup->swatches->At(0)->button->get_onClick()->Invoke();
    EXPECT_TRUE(Texts(m_Log).empty());
    m_Popup->swatches->At(1)->button->get_onClick()->Invoke();
    // The second tap comes before any answer and sends no second request, so the popup remembers
    // what it has asked for, even though the mark hasn't moved.
    m_Popup->swatches->At(1)->button->get_onClick()->Invoke();
    EXPECT_EQ((std::vector<std::string>{"chosen(1)"}), Texts(m_Log));
    // The mark waits for the shop's answer.
    EXPECT_TRUE(m_Popup->swatches->At(0)->selectionMark->get_activeSelf());
    ReportCapture capture;
    m_Popup->swatches->At(2)->button->get_onClick()->Invoke();
    m_Popup->swatches->At(2)->button->get_onClick()->Invoke();
    // Two taps give two lines: a locked swatch has no such memory, and each tap is a new attempt
    // to buy. Neither sends "chosen" or changes the record.
    EXPECT_EQ(2, capture.CountContaining(Kelvandor::ScreenTexts::LockedSwatchLog));
    EXPECT_EQ((std::vector<std::string>{"chosen(1)"}), Texts(m_Log));
    EXPECT_FALSE(m_Progress->data->racers->get_Item(0)->upgrades->get_Item(2)->owned);
    // The shop's answer moves the mark.
    m_Progress->data->racers->get_Item(0)->upgrades->get_Item(0)->selected = false;
    // The test plays the shop's part: it changes the records first and broadcasts afterwards, so
    // that the records and the event's index agree when the popup handles it.
    m_Progress->data->racers->get_Item(0)->upgrades->get_Item(1)->selected = true;
    Kelvandor::EventMessenger<std::int32_t>::Broadcast(EventNames::ColourSelected(), 1,
                                                       Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_Popup->swatches->At(0)->selectionMark->get_activeSelf());
    EXPECT_TRUE(m_Popup->swatches->At(1)->selectionMark->get_activeSelf());
    EXPECT_EQ(1, m_Popup->selectedColour);
}

TEST_F(ItemProgressPanelTest, AnUnownedRacersButtonTriesToBuyItAndNothingIsBoughtWhenShort)
{
    auto* inventory = ScriptNew<Kelvandor::VirtualInventory>();
    inventory->goods = ScriptNew<RecordList<Kelvandor::VirtualGood*>>();
    inventory->packs = ScriptNew<RecordList<Kelvandor::CurrencyPack*>>();
    // The inventory has no goods, so the purchase can't succeed and the record must stay unowned.
    m_Progress->inventory = inventory;
    CallLog* log = ScriptNew<CallLog>();
    Kelvandor::EventMessenger<>::AddListener(EventNames::ColourPopupOpenRequested(),
                                             NewRecorder("popup", log)->Callback<>());
    m_Panel->Open();
    m_Panel->ShowItem(1);
    // One button does two jobs, chosen by the item on screen: for an unowned racer it tries to
    // buy, and for an owned one it asks for the colour popup. The empty log after this click shows
    // that the two don't mix.
    m_Panel->selectControl->button->get_onClick()->Invoke();
    EXPECT_FALSE(m_Progress->data->racers->get_Item(1)->owned);
    EXPECT_TRUE(Texts(log).empty());
    m_Panel->ShowItem(0);
    m_Panel->selectControl->button->get_onClick()->Invoke();
    EXPECT_EQ((std::vector<std::string>{"popup()"}), Texts(log));
    // The select graphic makes way for the popup as soon as it is asked for, and comes back only
    // with the closed event, which the test sends itself.
    EXPECT_FALSE(m_Panel->selectControl->graphic->get_gameObject()->get_activeSelf());
    Kelvandor::EventMessenger<>::Broadcast(EventNames::ColourPopupClosed(),
                                           Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(m_Panel->selectControl->graphic->get_gameObject()->get_activeSelf());
}
} // namespace ItemProgressPanelTests
