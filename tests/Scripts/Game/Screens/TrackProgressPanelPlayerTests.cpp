// The track progress panel in the player on the race panels' scene (four
// steps): the layout on a 1050-wide reference in both looks, the fills the
// reveal runs up to, the minimum fill, a close during the reveal, the
// track title and the reveal's waits.
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Race/CurvedText.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/TrackProgressPanel.h"

#include "Platform/TweenKit/Tween.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Layout/CanvasScaler.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Scripts/Game/Screens/RacePanelsPlayerSupport.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace RacePanelsTests;
using Kelvandor::GlyphOffsetEncoder;
using Kelvandor::RaceContext;
using Kelvandor::TrackProgressPanel;
using Kelvandor::TrackStepView;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;

// Checks a four-step progress panel found in a running scene: the tests write the static race
// state, call the panel's own methods, let game time pass and read widths, texts and colours back
// from its steps. The fixture supplies the reference width through a hand-made device profile, and
// the expected bar widths and places rest on it. Race state, player store and boot loader are
// statics, so values the fixture does not reset are put back by the test that sets them. Expected
// texts are encoded before comparing, because the labels hold encoded glyphs.
constexpr float kStepWidth = 606.488f; // (1050 - 190) / 4 / 0.3545

// A component of T on a fresh inactive object: its wake and start never run.
template <class T> T* Asleep(const char* name)
{
    // The object is switched off before the component is added; in the other order the component
    // would wake while its object is still active.
    auto* holder = ScriptNew<GameObject>(ScriptStringNew(name));
    holder->SetActive(false);
    return holder->AddComponent<T>();
}

class TrackProgressPanelInThePlayer : public RacePanelsPlayerTest
{
protected:
    void SetUp() override
    {
        RacePanelsPlayerTest::SetUp();
        // A skip or a fatal failure in the base set-up returns only from that function, so it has
        // to be asked for here before the scene is searched.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Panel = KelvandorTests::FindBehaviour<TrackProgressPanel>("TrackProgress");
        ASSERT_NE(nullptr, m_Panel);
        // The tests index steps 0 to 3 without further checks, so any other count has to stop them
        // here.
        ASSERT_EQ(4, m_Panel->steps->Length());
        // The device profile's scaler gives the reference width.
        auto* profile = Asleep<Kelvandor::DeviceProfile>("Profile");
        profile->mainScaler = Asleep<OrvixEngine::UI::CanvasScaler>("Scaler");
        profile->mainScaler->set_referenceResolution(OrvixEngine::Vector2{1050.0f, 600.0f});
        // The profile's wake never runs on its inactive object, so the static instance is set by
        // hand.
        Kelvandor::DeviceProfile::instance = profile;
        // These statics outlive a test; each test therefore starts in the race, in mode 0, on
        // track 1 with no progress, and sets only what differs.
        RaceContext::inMenu = false;
        RaceContext::mode = 0;
        RaceContext::songId = 1;
        RaceContext::progress = 0.0f;
    }

    TrackStepView* Step(int i) { return m_Panel->steps->At(i); }
    RectTransform* Bar(int i) { return Step(i)->bar->get_rectTransform(); }
    // The fill is measured in the same units as its bar, so a completely filled step reads
    // kStepWidth and a half-filled one about 303.2.
    float FillWidth(int i) { return Step(i)->fill->get_rectTransform()->get_sizeDelta().x; }

    TrackProgressPanel* m_Panel = nullptr;
};

std::string Number(int n)
{
    // Step numbers go through the 10000 range encoding, while the track title further down uses
    // the 40000 range; comparing with the wrong one would fail on equal digits.
    return Utf8(GlyphOffsetEncoder::EncodeRange10000(ScriptToString(n)));
}
} // namespace

TEST_F(TrackProgressPanelInThePlayer, StepsAreLaidOutAcrossTheReferenceWidthInBothLooks)
{
    // Neighbouring steps lie about 209.24 apart: 100, 309.24, 518.48, 727.72.
    const float xs[] = {100.0f, 309.238f, 518.477f, 727.715f};
    struct Look
    {
        bool menu;
        int mode;
        int songId;
        const char* firstLabel;
        bool laterLabelsShown;
    };
    // In mode 0 the first label stays 1 although track 3 is current; in mode 1 it carries the
    // track number 5. Mode 1 hides the later label in the race but not in the menu.
    for (const Look look :
         {Look{false, 0, 3, "1", true}, Look{false, 1, 5, "5", false}, Look{true, 1, 5, "5", true}})
    {
        SCOPED_TRACE(std::string(look.menu ? "menu" : "race") + " mode " +
                     std::to_string(look.mode));
        RaceContext::inMenu = look.menu;
        RaceContext::mode = look.mode;
        RaceContext::songId = look.songId;
        // Layout is called directly, without Open, so no reveal changes the sizes before they are
        // read.
        m_Panel->Layout();
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(kStepWidth, Bar(i)->get_sizeDelta().x, 1e-3f) << i;
            EXPECT_FLOAT_EQ(57.2f, Bar(i)->get_sizeDelta().y) << i;
            EXPECT_NEAR(xs[i], Bar(i)->get_anchoredPosition().x, 1e-3f) << i;
            EXPECT_EQ(0.0f, Bar(i)->get_anchoredPosition().y) << i;
        }
        EXPECT_EQ(Utf8(GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew(look.firstLabel))),
                  Utf8(Step(0)->label->get_text()));
        // The label texts are expected in every look, also in the one that hides later labels:
        // hiding switches the object off and leaves its text.
        EXPECT_EQ(Number(2), Utf8(Step(1)->label->get_text()));
        EXPECT_EQ(Number(4), Utf8(Step(3)->label->get_text()));
        EXPECT_EQ(look.laterLabelsShown, Step(2)->label->get_gameObject()->get_activeSelf());
        EXPECT_TRUE(Step(0)->label->get_gameObject()->get_activeSelf());
        // Step 1 is the sample for the colours; the other steps' colours are not compared.
        const OrvixEngine::Color bar = Step(1)->bar->get_color();
        const OrvixEngine::Color fill = Step(1)->fill->get_color();
        const OrvixEngine::Color label = Step(1)->label->get_color();
        if (look.menu)
        {
            EXPECT_NEAR(195.0f / 255.0f, bar.r, 1e-6f);
            EXPECT_EQ(1.0f, bar.a);
            EXPECT_EQ((OrvixEngine::Color{0, 0, 0, 1}), fill);
            EXPECT_EQ((OrvixEngine::Color{0, 0, 0, 1}), label);
            auto* panel = static_cast<RectTransform*>(m_Panel->panelObject->get_transform());
            // Offsets (0, 0) and (0, -234) over the panel's anchors.
            EXPECT_EQ((OrvixEngine::Vector2{0.0f, -234.0f}), panel->get_sizeDelta());
        }
        else
        {
            EXPECT_EQ((OrvixEngine::Color{1, 1, 1, 0.166f}), bar);
            EXPECT_EQ((OrvixEngine::Color{1, 1, 1, 1}), fill);
            EXPECT_EQ((OrvixEngine::Color{1, 1, 1, 1}), label);
        }
        // All labels are switched on again so that a hidden label in the next round can only come
        // from that round's own Layout call.
        for (int i = 0; i < 4; ++i)
            Step(i)->label->get_gameObject()->SetActive(true);
    }
}

// Each case opens the panel, lets the reveal run out and closes it again:
// every open after a close builds its sequences anew.
TEST_F(TrackProgressPanelInThePlayer, TheFillsRunUpToTheProgressWithAMinimumOfThirtyEight)
{
    auto* store = Asleep<Kelvandor::PlayerStore>("Store");
    store->data = ScriptNew<Kelvandor::PlayerRecord>();
    // The menu case reads this value: 1.5 fills the first step and half of the second.
    store->data->bestCareer = 1.5f;
    Kelvandor::PlayerStore::Instance = store;
    struct Case
    {
        const char* name;
        bool menu;
        int mode;
        int songId;
        float progress;
        // Step i shows the part of P between i and i + 1, times w: P = 2.5 gives w, w, w / 2, 0.
        float widths[4];
    };
    const float w = kStepWidth;
    // P in mode 0 is the track number less one plus the progress, so 3 and 0.02 give 2.02, and
    // 0.02 x 606.488 = 12.1 is raised to 38. The mode 1 case ends exactly on 2.0 and leaves step 2
    // at 0, so the minimum does not reach an empty step. In the menu case track 4 and 0.9 would
    // give 3.9; the expected widths show that they are ignored.
    const Case cases[] = {
        // Track 3 with half its song: P = 2.5.
        {"track 3, half a song", false, 0, 3, 0.5f, {w, w, w / 2, 0}},
        // P = 2.02 ends 12 units into step 2: shown at 38.
        {"a fill ending below 38", false, 0, 3, 0.02f, {w, w, 38, 0}},
        // Mode 1: P = progress x 8 = 2.0 fills two steps.
        {"mode 1", false, 1, 1, 0.25f, {w, w, 0, 0}},
        // The menu runs to the player record's progress.
        {"menu", true, 0, 4, 0.9f, {w, w / 2, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RaceContext::inMenu = c.menu;
        RaceContext::mode = c.mode;
        RaceContext::songId = c.songId;
        RaceContext::progress = c.progress;
        m_Panel->Open();
        EXPECT_TRUE(m_Panel->panelObject->get_activeSelf());
        RunSeconds(0.5f);
        // The menu waits only 0.15 s, so after 0.5 s its fills may already be moving and are not
        // checked.
        if (!c.menu)
        {
            EXPECT_EQ(0.0f, FillWidth(0)) << "the race's reveal waits 0.7 s";
        }
        RunSeconds(3.0f);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.widths[i], FillWidth(i), 0.5f) << i;
        m_Panel->Close();
        EXPECT_FALSE(m_Panel->panelObject->get_activeSelf());
        // Close hides the panel at once but its sequences need time to play back; they are
        // expected empty only after this wait.
        RunSeconds(1.5f);
        EXPECT_TRUE(m_Panel->revealSequence->IsEmpty());
        EXPECT_TRUE(m_Panel->barSequence->IsEmpty());
    }
    // The checks above do not end the test early, so the static is cleared even when a case fails.
    Kelvandor::PlayerStore::Instance = nullptr;
}

TEST_F(TrackProgressPanelInThePlayer, ACloseDuringTheRevealHidesAtOnceAndTheNextOpenRebuilds)
{
    RaceContext::songId = 3;
    RaceContext::progress = 0.5f;
    m_Panel->Open();
    // 1.2 s is past the 0.7 s wait and about half a second into the reveal, so the close meets
    // running sequences.
    RunSeconds(1.2f);
    // The pointers are kept because the next Open puts new sequences into the panel's fields; the
    // old ones can then still be told apart from them.
    TweenKit::Sequence* reveal = m_Panel->revealSequence;
    TweenKit::Sequence* bars = m_Panel->barSequence;
    ASSERT_FALSE(reveal->IsEmpty());
    EXPECT_GT(Bar(0)->get_sizeDelta().x, 0.0f) << "the reveal is under way";
    m_Panel->Close();
    EXPECT_FALSE(m_Panel->panelObject->get_activeSelf());
    RunSeconds(1.0f);
    EXPECT_TRUE(reveal->IsEmpty());
    EXPECT_TRUE(bars->IsEmpty());

    m_Panel->Open();
    EXPECT_NE(reveal, m_Panel->revealSequence);
    EXPECT_NE(bars, m_Panel->barSequence);
    RunSeconds(3.5f);
    // Track 3 at half its song is P = 2.5, so the reopened panel fills half of step 2 despite the
    // interrupted run.
    EXPECT_NEAR(kStepWidth / 2, FillWidth(2), 0.5f);

    // Closed before the reveal started: nothing to play back, dropped all the same.
    m_Panel->Close();
    RunSeconds(1.0f);
    m_Panel->Open();
    // The pointer is read again, since the earlier one belongs to the first open.
    reveal = m_Panel->revealSequence;
    m_Panel->Close();
    // No frame has run since the close: a reveal that had not started is emptied inside Close
    // itself.
    EXPECT_TRUE(reveal->IsEmpty());
    // Longer than the 0.7 s wait, so a reveal still pending would have widened the first bar by
    // now.
    RunSeconds(1.0f);
    EXPECT_EQ(0.0f, Bar(0)->get_sizeDelta().x) << "the dropped reveal does not play later";
}

TEST_F(TrackProgressPanelInThePlayer, TheTitleIsTheCurrentTracksClampedToTheCatalogue)
{
    auto* boot = Asleep<Kelvandor::BootLoader>("Boot");
    boot->dataTable3 = ScriptNew<Kelvandor::ShopCatalogue>();
    boot->dataTable3->tracks = ScriptNew<Kelvandor::RecordList<Kelvandor::TrackItem*>>();
    Kelvandor::BootLoader::instance = boot;
    auto title = [&] { return Utf8(m_Panel->titleLabel->get_text()); };
    auto encoded = [](const char* text)
    { return Utf8(GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(text))); };

    // The scene's title bends along its curve.
    auto* curved = ScriptCast<Kelvandor::CurvedText>(m_Panel->titleLabel);
    // The title label is reached through its Text type; the cast proves the curved kind before its
    // curve is read.
    ASSERT_NE(nullptr, curved);
    EXPECT_NE(nullptr, curved->curve);

    m_Panel->ShowTrackName();
    EXPECT_EQ("", title()) << "an empty list";
    for (int i = 1; i <= 8; ++i)
    {
        auto* track = ScriptNew<Kelvandor::TrackItem>();
        track->title = ScriptStringNew(("Track " + std::to_string(i)).c_str());
        boot->dataTable3->tracks->Add(track);
    }
    // The track number less one is the list index, held within 0 to 7: 3 takes the third track, 9
    // and 200 the eighth, 0 the first.
    for (const auto& [id, expected] :
         {std::pair{3, "Track 3"}, {9, "Track 8"}, {200, "Track 8"}, {0, "Track 1"}})
    {
        RaceContext::songId = id;
        m_Panel->ShowTrackName();
        EXPECT_EQ(encoded(expected), title()) << id;
    }
    Kelvandor::BootLoader::instance = nullptr;
}

TEST_F(TrackProgressPanelInThePlayer, TheRevealWaitsLongerAfterASecondStartOrACompletedSong)
{
    // In the menu the wait is 0.15 s even with both flags set; in the race either flag alone
    // lengthens it from 0.7 s to 2.0 s.
    struct Case
    {
        bool menu;
        bool secondStart;
        bool completed;
        float seconds;
    };
    // Without a race controller the run counts as not flawless.
    for (const Case c : {Case{true, true, true, 0.15f}, Case{false, false, false, 0.7f},
                         Case{false, true, false, 2.0f}, Case{false, false, true, 2.0f}})
    {
        RaceContext::inMenu = c.menu;
        RaceContext::secondStartFlag = c.secondStart;
        RaceContext::songCompleted = c.completed;
        // The wait is read from the returned routine, so no game time has to pass.
        EXPECT_FLOAT_EQ(c.seconds, m_Panel->RevealRoutine()->seconds);
    }
    // SetUp does not reset these two flags, and the other tests count on the 0.7 s wait.
    RaceContext::secondStartFlag = false;
    RaceContext::songCompleted = false;
}
