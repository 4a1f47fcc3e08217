// The opening logos on the game tests' stepped clock, started with the
// shortest delay the game flow passes (0.05 s): what the group and each logo
// show at the times of the sequence, a third logo that stays hidden, and the
// game flow's state 5 after the fade-out; a restart repeats it; a single
// logo raises a script error at the second step, which ends the intro.
#include "Scripts/Game/Screens/Menu/IntroPanel.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace IntroPanelTests
{
using namespace Kelvandor;
using namespace KelvandorTests;
using OrvixEngine::GameObject;

// Writes "Enter <id>" when the flow enters it.
struct IntroTestState : GameState
{
    CallLog* log;

    void Enter_Impl()
    {
        log->Add(System::String::Concat("Enter ", static_cast<std::int32_t>(stateId)));
    }
};

ORVIX_SCRIPT_CLASS(IntroTestState, "KelvandorIntroTests.dll", "KelvandorIntroTests")
{
    builder.Parent<GameState>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(Enter);
}

// What an element shows: its object off, or on at an alpha (exact, or
// strictly between 0 and 1 while it fades).
constexpr float kOff = -1.0f;
constexpr float kFading = 0.5f;

struct Moment
{
    double time;
    float group;
    float logo0;
    float logo1;
    bool leftForState5;
};

class IntroPanelTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        m_Log = Root(ScriptNew<CallLog>());
        GameObject* flowObject = Keep(Make("Flow", nullptr, false));
        for (int id : {1, 5})
        {
            auto* state =
                Make("State", flowObject->get_transform())->AddComponent<IntroTestState>();
            state->stateId = static_cast<GameStateId>(id);
            state->log = m_Log;
        }
        flowObject->AddComponent<GameFlow>();
        flowObject->SetActive(true);

        GameObject* owner = Keep(Make("Intro"));
        owner->AddComponent<OrvixEngine::RectTransform>();
        m_Panel = owner->AddComponent<IntroPanel>();
        GameObject* group = Make("Group", owner->get_transform(), false);
        group->AddComponent<OrvixEngine::RectTransform>();
        m_Panel->introGroup = group->AddComponent<OrvixEngine::CanvasGroup>();
        m_Panel->logos = ScriptArrayNew<OrvixEngine::UI::Graphic*>(3);
        for (int i = 0; i < 3; ++i)
        {
            GameObject* logo = Make("Logo", group->get_transform());
            logo->AddComponent<OrvixEngine::RectTransform>();
            auto* image = logo->AddComponent<OrvixEngine::UI::Image>();
            image->set_color(OrvixEngine::Color{0.2f, 0.4f, 0.6f, 0.3f});
            m_Panel->logos->At(i) = image;
        }
    }

    void TearDown() override
    {
        // The second run's fade would reach the destroyed logos later.
        if (TweenKit::Tweens::s_Running != nullptr)
        {
            for (TweenKit::Tween* tween : *TweenKit::Tweens::s_Running)
                tween->Kill();
        }
        GameFlow::instance = nullptr;
        GameScriptTest::TearDown();
    }

    static float Shown(GameObject* object, float alpha)
    {
        return object->get_activeSelf() ? alpha : kOff;
    }
    float Logo(int index)
    {
        OrvixEngine::UI::Graphic* logo = m_Panel->logos->At(index);
        return Shown(logo->get_gameObject(), logo->get_color().a);
    }
    float Group()
    {
        return Shown(m_Panel->introGroup->get_gameObject(), m_Panel->introGroup->get_alpha());
    }
    static void ExpectShows(float expected, float seen, double time, const char* what)
    {
        if (expected == kFading)
        {
            EXPECT_GT(seen, 0.0f) << what << " at " << time;
            EXPECT_LT(seen, 1.0f) << what << " at " << time;
        }
        else
        {
            EXPECT_NEAR(expected, seen, 1e-4f) << what << " at " << time;
        }
    }

    // Steps the clock from the start through `moments` (in time order).
    void ExpectMoments(const std::vector<Moment>& moments, double start)
    {
        for (const Moment& m : moments)
        {
            RunSeconds(start + m.time - OrvixEngine::Time::get_time(), 0.01);
            ExpectShows(m.group, Group(), m.time, "group");
            ExpectShows(m.logo0, Logo(0), m.time, "logo 0");
            ExpectShows(m.logo1, Logo(1), m.time, "logo 1");
            if (m.time > 0.05)
            {
                EXPECT_EQ(kOff, Logo(2)) << "a third logo stays hidden, at " << m.time;
            }
            const std::vector<std::string> entered = Texts(m_Log);
            EXPECT_EQ(m.leftForState5,
                      std::find(entered.begin(), entered.end(), "Enter 5") != entered.end())
                << m.time;
        }
    }

    CallLog* m_Log = nullptr;
    IntroPanel* m_Panel = nullptr;
};

TEST_F(IntroPanelTest, TheLogosFadeInOneAfterTheOtherThenTheGroupFadesAndStateFiveFollows)
{
    EXPECT_EQ(-1, m_Panel->logoIndex);
    EXPECT_FLOAT_EQ(2.0f, m_Panel->holdTime);
    // From the call: the group at 0.05 s, logo 0 fading from 4.25 to 5.05 s,
    // logo 1 from 6.25 to 7.05 s, the group from 8.05 to 9.55 s, state 5 at
    // 11.05 s. Each wait may end up to a frame late.
    const std::vector<Moment> moments = {
        {0.03, kOff, 0.3f, 0.3f, false},    {0.10, 1.0f, kOff, kOff, false},
        {4.15, 1.0f, 0.0f, kOff, false},    {4.65, 1.0f, kFading, kOff, false},
        {5.15, 1.0f, 1.0f, kOff, false},    {6.18, 1.0f, 1.0f, 0.0f, false},
        {6.65, 1.0f, 1.0f, kFading, false}, {7.15, 1.0f, 1.0f, 1.0f, false},
        {7.98, 1.0f, 1.0f, 1.0f, false},    {8.80, kFading, 1.0f, 1.0f, false},
        {9.70, kOff, 1.0f, 1.0f, false},    {10.95, kOff, 1.0f, 1.0f, false},
        {11.20, kOff, 1.0f, 1.0f, true},
    };
    const double start = OrvixEngine::Time::get_time();
    m_Panel->StartIntro(0.05f);
    ExpectMoments(moments, start);
    EXPECT_EQ(-1, m_Panel->logoIndex) << "reset by the fade-out";

    // A new start repeats the sequence from the prepare step.
    m_Log->Clear();
    const double again = OrvixEngine::Time::get_time();
    m_Panel->StartIntro(0.05f);
    ExpectMoments({{0.10, 1.0f, kOff, kOff, false}, {4.65, 1.0f, kFading, kOff, false}}, again);
}
TEST_F(IntroPanelTest, WithOneLogoTheSecondStepRaisesAScriptErrorAndTheIntroStopsThere)
{
    OrvixEngine::UI::Graphic* only = m_Panel->logos->At(0);
    m_Panel->logos = ScriptArrayNew<OrvixEngine::UI::Graphic*>(1);
    m_Panel->logos->At(0) = only;
    ReportCapture capture;
    m_Panel->StartIntro(0.05f);
    RunSeconds(5.5, 0.01);
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_EQ(1.0f, Logo(0));
    RunSeconds(6.5, 0.01);
    EXPECT_EQ(1, capture.CountContaining("IndexOutOfRange")) << "at the second logo";
    EXPECT_EQ(1.0f, Group()) << "no fade-out follows";
    EXPECT_EQ(1.0f, Logo(0));
    const std::vector<std::string> entered = Texts(m_Log);
    EXPECT_EQ(entered.end(), std::find(entered.begin(), entered.end(), "Enter 5"));
}
} // namespace IntroPanelTests
