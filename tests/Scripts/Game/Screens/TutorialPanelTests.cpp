// The tutorial panel in the game tests' engine: the lines' timing from the
// open, the left hint's path, the hit counting rules, a line's action run
// once when a newer line came during its pause (one up handler, one line
// per up swipe), the lines after the up swipe to the panel's close, the skip
// (fade, directions off, routines stopped), the practice notes of a bad
// tuning table, and the meter's practice notes after the up swipe placed by
// the beat spawner 0.2 s apart, as many as the first step needs.
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/TutorialPanel.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace TutorialPanelTests
{
using namespace KelvandorTests;
using Kelvandor::BeatEvent;
using Kelvandor::EventMessenger;
using Kelvandor::InputEvents;
using Kelvandor::RaceContext;
using Kelvandor::TutorialPanel;
using OrvixEngine::CanvasGroup;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Transform;
using OrvixEngine::Vector2;
namespace EventNames = Kelvandor::EventNames;

// Drives a tutorial panel built by hand from bare objects: tests open it, advance game time,
// invoke the static input callbacks or broadcast beat touches, and read its step, hit count and
// hint objects. Time moves the first lines on, counted hits the middle ones and swipes the later
// ones, so a test must bring the panel through the earlier stages in order. Handlers, messenger
// listeners and meter tuning are static and are therefore cleared before and after each test. Most
// waits come in pairs that stop 0.1 s before and after the expected moment.
void ClearTutorialInput()
{
    InputEvents::instance = nullptr;
    InputEvents::onLaneLeft = nullptr;
    InputEvents::onLaneRight = nullptr;
    InputEvents::onSwipeUp = nullptr;
    InputEvents::onSwipeDown = nullptr;
}

// The fixture gives the panel the parts it works on: an overlay group, one text per line, a skip
// button and a hint root with its named children. No spawner is among them; the one test that
// counts placed notes builds its own.
class TutorialPanelTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::EventMessengerTable::listeners->Clear();
        // The statics are cleared before the input controller is added; clearing afterwards would
        // wipe whatever the new controller had registered.
        ClearTutorialInput();
        Keep(Make("Input"))->AddComponent<Kelvandor::InputController>();
        GameObject* owner = Keep(Make("TutorialPanel"));
        owner->AddComponent<RectTransform>();
        m_Panel = owner->AddComponent<TutorialPanel>();
        ASSERT_NE(nullptr, m_Panel);
        GameObject* overlay = Make("Overlay", owner->get_transform());
        overlay->AddComponent<RectTransform>();
        m_Panel->panelGroup = overlay->AddComponent<CanvasGroup>();
        m_Panel->lineTexts = ScriptArrayNew<OrvixEngine::UI::Text*>(TutorialPanel::kLineCount);
        for (std::int32_t i = 0; i < TutorialPanel::kLineCount; ++i)
        {
            GameObject* line = Make("Line", overlay->get_transform());
            line->AddComponent<RectTransform>();
            m_Panel->lineTexts->At(i) = line->AddComponent<OrvixEngine::UI::Text>();
            line->AddComponent<CanvasGroup>();
            // Lines start switched off, so a line found active was shown by the panel.
            line->SetActive(false);
        }
        GameObject* skip = Make("Skip", overlay->get_transform());
        skip->AddComponent<RectTransform>();
        m_Panel->skipButton = skip->AddComponent<OrvixEngine::UI::Button>();
        GameObject* hint = Make("Hint", overlay->get_transform());
        hint->AddComponent<RectTransform>();
        hint->AddComponent<CanvasGroup>();
        for (const char* name : {"HintLeft", "HintRight", "HintUp", "HintDown", "HintMarker"})
        {
            GameObject* child = Make(name, hint->get_transform());
            child->AddComponent<RectTransform>();
            // Only the marker starts switched on; the direction children are off, so one found on
            // was chosen by the panel.
            child->SetActive(std::string(name) == "HintMarker");
        }
        hint->SetActive(false);
        m_Panel->hintRoot = hint->GetComponent<RectTransform>();
        // No meter tuning by default; a test that needs practice notes for the meter sets both
        // values itself.
        RaceContext::meterLevels = nullptr;
        RaceContext::meterPerHit = 0;
    }
    void TearDown() override
    {
        Kelvandor::EventMessengerTable::listeners->Clear();
        ClearTutorialInput();
        RaceContext::meterLevels = nullptr;
        RaceContext::meterPerHit = 0;
        GameScriptTest::TearDown();
    }

    GameObject* Hint() { return m_Panel->hintRoot->get_gameObject(); }
    // Looks at the child's own switch, not at its parents', so the marker still counts as on while
    // the whole hint is hidden.
    bool ChildOn(const char* name)
    {
        Transform* child = m_Panel->hintRoot->get_transform()->Find(ScriptStringNew(name));
        return child != nullptr && child->get_gameObject()->get_activeSelf();
    }
    static void Touch(const char* part, std::int32_t kind)
    {
        auto* beat = ScriptNew<BeatEvent>();
        beat->kind = kind;
        beat->column = 2;
        // The broadcast is marked listener-optional because touches are also sent after the panel
        // has stopped listening, as in the skip test.
        EventMessenger<System::String*, BeatEvent*>::Broadcast(
            EventNames::BeatObjectTouched(), ScriptStringNew(part), beat,
            Kelvandor::BroadcastMode::ListenerOptional);
    }
    // Part A with kind 0 is a combination the panel counts; the hits all arrive without game time
    // passing between them.
    static void Hits(std::int32_t count)
    {
        for (std::int32_t i = 0; i < count; ++i)
            Touch("RacerPartA", 0);
    }
    static std::int32_t Handlers(InputEvents::LaneCallback* list)
    {
        if (list == nullptr)
            return 0;
        // A callback without an invocation list is a single handler; only combined callbacks carry
        // a list, whose length is the number of handlers.
        return list->m_InvocationList == nullptr ? 1 : list->m_InvocationList->Length();
    }
    // Open, then on to line 2's action (its hint and left handler): 13 s.
    void OpenToLineTwoAction()
    {
        m_Panel->Open();
        RunSeconds(13.1);
    }

    TutorialPanel* m_Panel = nullptr;
};

TEST_F(TutorialPanelTest, LinesComeAtThreeSevenAndElevenSecondsAndLineTwoStartsTheLeftHint)
{
    m_Panel->Open();
    EXPECT_TRUE(m_Panel->isOpen);
    RunSeconds(2.9);
    // Step is -1 until the first line comes, here at 2.9 s of the 3.
    EXPECT_EQ(-1, m_Panel->step);
    RunSeconds(0.2);
    EXPECT_EQ(0, m_Panel->step);
    OrvixEngine::UI::Text* first = m_Panel->lineTexts->At(0);
    EXPECT_TRUE(first->get_gameObject()->get_activeSelf());
    // The panel keeps its lines as plain text and encodes them for display, so the expected text
    // is encoded too.
    EXPECT_EQ(
        ScriptStringToUTF8(Kelvandor::GlyphOffsetEncoder::EncodeRange40000(m_Panel->lines->At(0))),
        ScriptStringToUTF8(first->get_text()));
    RunSeconds(3.8);
    EXPECT_EQ(0, m_Panel->step);
    RunSeconds(0.2);
    EXPECT_EQ(1, m_Panel->step);
    // Line 0 faded out and switched off 0.8 s later.
    RunSeconds(0.9);
    EXPECT_FALSE(first->get_gameObject()->get_activeSelf());
    RunSeconds(3.1);
    EXPECT_EQ(2, m_Panel->step);
    RunSeconds(1.8);
    EXPECT_FALSE(Hint()->get_activeSelf());
    RunSeconds(0.2);
    EXPECT_TRUE(Hint()->get_activeSelf());
    EXPECT_TRUE(ChildOn("HintLeft"));
    EXPECT_FALSE(ChildOn("HintUp"));
    EXPECT_TRUE(ChildOn("HintMarker"));
    EXPECT_EQ(1, Handlers(InputEvents::onLaneLeft));
    // The marker travels right to left along the path, again and again.
    auto* rect = Hint()->GetComponent<RectTransform>();
    const float before = rect->get_anchoredPosition().x;
    RunSeconds(0.3);
    EXPECT_LT(rect->get_anchoredPosition().x, before);
    // The path ends at -132 on the left; the marker may not run past it.
    EXPECT_GE(rect->get_anchoredPosition().x, -132.0f);

    // A left swipe: the handler is gone after its one run and the hint hidden.
    InputEvents::onLaneLeft->Invoke(0);
    EXPECT_EQ(0, Handlers(InputEvents::onLaneLeft));
    EXPECT_FALSE(Hint()->get_activeSelf());
    EXPECT_FALSE(ChildOn("HintLeft"));
    // The marker is shared by all directions and stays on under the hidden root, ready for the
    // next hint.
    EXPECT_TRUE(ChildOn("HintMarker"));
}

TEST_F(TutorialPanelTest, OnlyNoteTouchesOfCountedPartsCountAndTheTenthResetsToLineFour)
{
    OpenToLineTwoAction();
    ASSERT_EQ(2, m_Panel->step);
    // The first touch fails by its part although its kind is 0, the next two by their kinds
    // although their part counts.
    Touch("RacerShieldZone", 0);
    Touch("RacerPartA", 2);
    Touch("RacerPartA", 3);
    EXPECT_EQ(0, m_Panel->hitCount);
    Hits(4);
    EXPECT_EQ(4, m_Panel->hitCount);
    EXPECT_EQ(2, m_Panel->step);
    Hits(1);
    // Line 3 at once, the right swipe enabled with its hint.
    EXPECT_EQ(3, m_Panel->step);
    EXPECT_TRUE(ChildOn("HintRight"));
    EXPECT_EQ(1, Handlers(InputEvents::onLaneRight));
    InputEvents::onLaneRight->Invoke(0);
    EXPECT_EQ(0, Handlers(InputEvents::onLaneRight));
    // Line 3 waits for the tenth hit.
    RunSeconds(3.0);
    EXPECT_EQ(3, m_Panel->step);
    Hits(5);
    EXPECT_EQ(10, m_Panel->hitCount);
    EXPECT_EQ(4, m_Panel->step);
    Hits(3);
    EXPECT_EQ(13, m_Panel->hitCount);
    EXPECT_EQ(4, m_Panel->step);
}

TEST_F(TutorialPanelTest,
       TheTenthHitInLineThreesPauseSetsTheUpHandlerOnceAndOneSwipeAdvancesOneLine)
{
    OpenToLineTwoAction();
    Hits(5);
    ASSERT_EQ(3, m_Panel->step);
    RunSeconds(1.0);
    // Inside line 3's 2.0 s pause.
    Hits(5);
    ASSERT_EQ(4, m_Panel->step);
    RunSeconds(1.9);
    EXPECT_EQ(0, Handlers(InputEvents::onSwipeUp));
    RunSeconds(0.2);
    EXPECT_EQ(1, Handlers(InputEvents::onSwipeUp));
    EXPECT_TRUE(ChildOn("HintUp"));
    InputEvents::onSwipeUp->Invoke(0);
    EXPECT_EQ(5, m_Panel->step);
    EXPECT_EQ(0, Handlers(InputEvents::onSwipeUp));
    EXPECT_FALSE(Hint()->get_activeSelf());
}

TEST_F(TutorialPanelTest,
       PracticeNotesForTheMeterAreTheFirstStepOverTheGainPerHitAndNoneForABadTable)
{
    struct Case
    {
        std::vector<std::int32_t> steps;
        std::int32_t perHit;
        std::int32_t notes;
    };
    // The division rounds down: 12 / 2 = 6 and 13 / 4 = 3. A first step of zero or less, a gain of
    // 0 and an empty list each give no notes, so the gain is never divided by when it is 0.
    const Case cases[] = {{{12, 24, 36}, 2, 6}, {{13, 24, 36}, 4, 3}, {{0, 24, 36}, 2, 0},
                          {{-5, 24, 36}, 2, 0}, {{12, 24, 36}, 0, 0}, {{}, 2, 0}};
    for (const Case& c : cases)
    {
        auto* list = ScriptNew<System::Collections::Generic::List<std::int32_t>>();
        for (std::int32_t v : c.steps)
            list->Add(v);
        RaceContext::meterLevels = list;
        RaceContext::meterPerHit = c.perHit;
        EXPECT_EQ(c.notes, TutorialPanel::FirstStepNotes()) << c.perHit;
    }
}

TEST_F(TutorialPanelTest, AfterTheUpSwipeLinesFiveToEightFollowTheDownSwipeAndTheLastClosesThePanel)
{
    OpenToLineTwoAction();
    Hits(10);
    RunSeconds(2.1);
    ASSERT_EQ(1, Handlers(InputEvents::onSwipeUp));
    InputEvents::onSwipeUp->Invoke(0);
    ASSERT_EQ(5, m_Panel->step);
    // Line 5 stays lineDelay + 2.0 s, line 6 one more second before the down swipe.
    RunSeconds(5.9);
    EXPECT_EQ(5, m_Panel->step);
    RunSeconds(0.2);
    EXPECT_EQ(6, m_Panel->step);
    EXPECT_EQ(0, Handlers(InputEvents::onSwipeDown));
    RunSeconds(1.0);
    ASSERT_EQ(1, Handlers(InputEvents::onSwipeDown));
    InputEvents::onSwipeDown->Invoke(0);
    EXPECT_EQ(0, Handlers(InputEvents::onSwipeDown));
    EXPECT_EQ(7, m_Panel->step);
    // Line 7's pause, then the 3 s meter demonstration, then line 8.
    RunSeconds(6.9);
    EXPECT_EQ(7, m_Panel->step);
    RunSeconds(0.2);
    EXPECT_EQ(8, m_Panel->step);
    EXPECT_TRUE(m_Panel->isOpen);
    RunSeconds(4.0);
    EXPECT_FALSE(m_Panel->isOpen);
}

TEST_F(TutorialPanelTest, AfterTheUpSwipeTheSpawnerPlacesTheFirstStepsNotesAFifthOfASecondApart)
{
    // The beat spawner over a pool of stand-in beat prefabs; the tutorial's
    // earlier streams (line 2's and line 3's notes, line 4's obstacles) run
    // through it first.
    const char* names[] = {"Beat_tap", "Beat_hold", "Beat_block", "Beat_wall"};
    auto* entries = ScriptArrayNew<Kelvandor::PoolEntry*>(4);
    for (std::int32_t i = 0; i < 4; ++i)
    {
        auto* entry = ScriptNew<Kelvandor::PoolEntry>();
        entry->key = ScriptStringNew(names[i]);
        entry->prefab = Keep(Make(names[i], nullptr, false));
        entry->count = 2;
        entries->At(i) = entry;
    }
    // Pool and spawner are made on inactive objects and switched on only after their fields are
    // set, because waking starts with the activation.
    GameObject* poolHolder = Keep(Make("Pool", nullptr, false));
    poolHolder->AddComponent<Kelvandor::PrefabPool>()->generalEntries = entries;
    poolHolder->SetActive(true);
    GameObject* spawnerHolder = Keep(Make("Spawner", nullptr, false));
    auto* spawner = spawnerHolder->AddComponent<Kelvandor::BeatObjectSpawner>();
    spawner->spawnRoot = Keep(Make("SpawnRoot"));
    spawner->effectsRoot = Keep(Make("Effects"));
    spawnerHolder->SetActive(true);
    // A fixed seed keeps any random choice the same from run to run.
    SeedRandomState(GetGlobalRandomState(), 5);
    auto* steps = ScriptNew<System::Collections::Generic::List<std::int32_t>>();
    for (std::int32_t v : {12, 24, 36})
        steps->Add(v);
    RaceContext::meterLevels = steps;
    RaceContext::meterPerHit = 2;

    OpenToLineTwoAction();
    RunSeconds(1.5);
    Hits(5);
    RunSeconds(2.5);
    Hits(5);
    ASSERT_EQ(4, m_Panel->step);
    RunSeconds(2.1);
    ASSERT_EQ(1, Handlers(InputEvents::onSwipeUp));
    Transform* placed = spawner->spawnRoot->get_transform();
    // Beats of the earlier streams stay under the root, so the new notes are counted from this
    // number on.
    const std::int32_t before = placed->get_childCount();
    EXPECT_GT(before, 3) << "the earlier streams placed their beats";

    // The swipe places the first note at once, then one every 0.2 s: 12 / 2.
    InputEvents::onSwipeUp->Invoke(0);
    std::vector<double> times{0.0};
    std::int32_t seen = placed->get_childCount();
    EXPECT_EQ(before + 1, seen);
    const double frame = 0.01;
    // 300 frames of 0.01 s cover 3 s, while six notes end after 1.0 s; the rest of the run would
    // reveal a seventh. All children count whatever their kind, so an obstacle stream that went on
    // after the swipe would show as well.
    for (int i = 1; i <= 300; ++i)
    {
        RunSeconds(frame, frame);
        for (; seen < placed->get_childCount(); ++seen)
            times.push_back(i * frame);
    }
    ASSERT_EQ(6u, times.size()) << "as many notes as the first step needs, and no more";
    for (std::size_t i = 1; i < times.size(); ++i)
    {
        // Times are rounded to whole frames of 0.01 s, so a gap may be off by one frame.
        EXPECT_NEAR(0.2, times[i] - times[i - 1], 0.015) << i;
    }
    for (std::int32_t i = before; i < placed->get_childCount(); ++i)
    {
        EXPECT_FLOAT_EQ(0.0f, placed->GetChild(i)->get_localPosition().x) << "column 2";
    }
    // The objects belong to this test, so the static instances must not point to them afterwards.
    Kelvandor::BeatObjectSpawner::instance = nullptr;
    Kelvandor::PrefabPool::instance = nullptr;
}

TEST_F(TutorialPanelTest, SkipFadesThePanelDisablesTheDirectionsAndClosesOnce)
{
    OpenToLineTwoAction();
    ASSERT_EQ(1, Handlers(InputEvents::onLaneLeft));
    m_Panel->skipButton->get_onClick()->Invoke();
    EXPECT_FALSE(m_Panel->isOpen);
    EXPECT_EQ(0, Handlers(InputEvents::onLaneLeft));
    EXPECT_FALSE(Hint()->get_activeSelf());
    // The step is kept to prove later that no further line came; closing does not wait for the
    // fade, which is given 0.5 s.
    const std::int32_t step = m_Panel->step;
    RunSeconds(0.5);
    EXPECT_FALSE(m_Panel->panelGroup->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(m_Panel->skipButton->get_gameObject()->get_activeSelf());
    // The closed panel's routines are stopped: no line comes any more, and
    // touches are no longer heard.
    RunSeconds(5.0);
    EXPECT_EQ(step, m_Panel->step);
    Hits(1);
    EXPECT_EQ(0, m_Panel->hitCount);
}
} // namespace TutorialPanelTests
