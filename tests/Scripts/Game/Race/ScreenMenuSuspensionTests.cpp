// The screen base's menu suspension through the race camera rig: the
// cameras hidden 0.3 s after SuspendMenuLater, a RestoreMenu within those
// 0.3 s dropping the pending hide and showing them, the flag reaching the
// rig as its keep-optional argument, and a line each without a rig. A rig of
// three cameras and no overlay, a screen with its root and content; frames
// of 20 ms on the engine's stepped clock.
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

namespace ScreenMenuSuspensionTests
{
using namespace KelvandorTests;
using Kelvandor::RaceCameraRig;
using Kelvandor::ScreenBase;
using OrvixEngine::Camera;
using OrvixEngine::GameObject;

class ScreenMenuSuspensionTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::RaceContext::StaticCtor();
        GameObject* holder = Keep(Make("Rig", nullptr, false));
        m_Main = Make("MainCamera", holder->get_transform())->AddComponent<Camera>();
        m_Secondary = Make("SecondaryCamera", holder->get_transform())->AddComponent<Camera>();
        m_Optional = Make("OptionalCamera", holder->get_transform())->AddComponent<Camera>();
        m_Rig = holder->AddComponent<RaceCameraRig>();
        m_Rig->mainCamera = m_Main;
        m_Rig->secondaryCamera = m_Secondary;
        m_Rig->optionalCamera = m_Optional;
        holder->SetActive(true);

        GameObject* screenObject = Keep(Make("Screen", nullptr, false));
        m_Screen = screenObject->AddComponent<ScreenBase>();
        m_Screen->rootObject = Make("Root", screenObject->get_transform());
        m_Screen->contentObject = Make("Content", screenObject->get_transform());
        screenObject->SetActive(true);
        RunSeconds(0.04);
    }
    void TearDown() override
    {
        Kelvandor::EventMessengerTable::listeners->Clear();
        RaceCameraRig::instance = nullptr;
        GameScriptTest::TearDown();
    }

    // Main, secondary and optional camera as 0 or 1.
    std::string Enabled() const
    {
        std::string state;
        for (Camera* camera : {m_Main, m_Secondary, m_Optional})
            state += camera->get_enabled() ? '1' : '0';
        return state;
    }

    Camera* m_Main = nullptr;
    Camera* m_Secondary = nullptr;
    Camera* m_Optional = nullptr;
    RaceCameraRig* m_Rig = nullptr;
    ScreenBase* m_Screen = nullptr;
};

TEST_F(ScreenMenuSuspensionTest, SuspendMenuLaterHidesTheCamerasThreeTenthsOfASecondLater)
{
    ASSERT_EQ("111", Enabled());
    m_Screen->SuspendMenuLater(true);
    RunSeconds(0.26);
    EXPECT_EQ("111", Enabled()) << "not before 0.3 s";
    RunSeconds(0.1);
    EXPECT_EQ("001", Enabled()) << "the flag keeps the optional camera";
    m_Screen->RestoreMenu(true);
    EXPECT_EQ("111", Enabled());

    m_Screen->SuspendMenuLater(false);
    RunSeconds(0.36);
    EXPECT_EQ("000", Enabled());
    m_Screen->RestoreMenu(false);
    EXPECT_EQ("111", Enabled());
}

TEST_F(ScreenMenuSuspensionTest, RestoreMenuWithinTheDelayDropsTheSuspensionAndShowsTheCameras)
{
    m_Rig->HideCameras(false);
    ASSERT_EQ("000", Enabled());
    m_Screen->SuspendMenuLater(false);
    RunSeconds(0.2);
    m_Screen->RestoreMenu(false);
    EXPECT_EQ("111", Enabled());
    RunSeconds(0.5);
    EXPECT_EQ("111", Enabled()) << "the pending hide was dropped";

    // Started directly, as some screens do, the routine is dropped the same way.
    m_Screen->StartCoroutine(m_Screen->SuspendMenuRoutine(true));
    RunSeconds(0.1);
    m_Screen->RestoreMenu(true);
    RunSeconds(0.5);
    EXPECT_EQ("111", Enabled());
}

TEST_F(ScreenMenuSuspensionTest, WithoutARigEachLogsALineAndDoesNothingElse)
{
    OrvixEngine::Object::DestroyImmediate(m_Rig);
    ReportCapture reports;
    m_Screen->SuspendMenuLater(true);
    RunSeconds(0.36);
    m_Screen->RestoreMenu(true);
    EXPECT_EQ(1, reports.CountContaining("not suspended"));
    EXPECT_EQ(1, reports.CountContaining("not restored"));
    EXPECT_EQ(2, static_cast<int>(reports.Messages().size()))
        << ::testing::PrintToString(reports.Messages());
    EXPECT_EQ("111", Enabled());
}
} // namespace ScreenMenuSuspensionTests
