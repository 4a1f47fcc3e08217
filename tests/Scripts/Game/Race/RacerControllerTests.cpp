// The racer's lane moves through its lane mover (targets, durations from the
// handling, the tilt, the refusals), its start place and reset, the tracking
// of its front point, and the item carousel's racer hand-over. Tweens are
// stepped by the tween kit's driver in 20 ms frames.
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RacerController.h"

#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/TweenTargets.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/PlayerLaneMover.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace KelvandorTests;
using Kelvandor::InputEvents;
using Kelvandor::RaceContext;
using Kelvandor::RacerController;
using OrvixEngine::Vector3;

class RacerControllerTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::TweenTargets::Register();
        RaceContext::inMenu = false;
        OrvixEngine::GameObject* holder = Keep(Make("Racer", nullptr, false));
        holder->get_transform()->set_localPosition(Vector3{1.0f, 0.5f, 5.0f});
        holder->AddComponent<Kelvandor::PlayerLaneMover>();
        m_Racer = holder->AddComponent<RacerController>();
        Make("RacerMarker", holder->get_transform())
            ->get_transform()
            ->set_localPosition(Vector3{0.0f, 2.0f, 0.0f});
        holder->SetActive(true);
        m_Definition = ScriptNew<Kelvandor::RacerDefinition>();
        m_Definition->handling = 0.0f;
    }

    void TearDown() override
    {
        TweenKit::Tweens::KillTweensOf(m_Racer->get_transform());
        TweenKit::Tweens::Update(0.0f);
        RacerController::instance = nullptr;
        InputEvents::onLaneLeft = nullptr;
        InputEvents::onLaneRight = nullptr;
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    Vector3 Position() { return m_Racer->get_transform()->get_localPosition(); }

    RacerController* m_Racer = nullptr;
    Kelvandor::RacerDefinition* m_Definition = nullptr;
};

TEST_F(RacerControllerTest, WakesBehindItsPlaceAndResetsToIt)
{
    EXPECT_EQ(m_Racer, RacerController::instance);
    EXPECT_FLOAT_EQ(5.0f, m_Racer->startPosition.z);
    EXPECT_FLOAT_EQ(-35.0f, Position().z);
    EXPECT_FLOAT_EQ(1.0f, RaceContext::focusPosition.Get().x);
    m_Racer->lane = 0;
    m_Racer->ResetComponent();
    EXPECT_FLOAT_EQ(5.0f, Position().z);
    EXPECT_EQ(1, m_Racer->lane);
}

TEST_F(RacerControllerTest, LaneMovesTweenXToTheLaneAndTiltBack)
{
    m_Racer->ResetComponent();
    m_Racer->definition = m_Definition;
    const struct
    {
        bool left;
        std::int32_t lane;
        float x;
    } cases[] = {
        {true, 0, 1.0f - 2.5f}, {false, 2, 1.0f + 2.5f}, {false, 3, 0.0f}, {true, 1, 1.0f}};
    for (const auto& c : cases)
    {
        // Through the lane input's lists, as the input controller calls.
        InputEvents::LaneCallback* list =
            c.left ? InputEvents::onLaneLeft : InputEvents::onLaneRight;
        ASSERT_NE(nullptr, list);
        list->Invoke(c.lane);
        EXPECT_EQ(c.lane, m_Racer->lane);
        EXPECT_FLOAT_EQ(c.x, RaceContext::focusPosition.Get().x) << "lane " << c.lane;
        RunSeconds(0.2);
        const float tilt = m_Racer->get_transform()->get_eulerAngles().y;
        EXPECT_NEAR(c.left ? 352.0f : 8.0f, tilt, 0.5f) << "lane " << c.lane;
        RunSeconds(0.4);
        EXPECT_NEAR(c.x, Position().x, 1e-4f) << "lane " << c.lane;
        EXPECT_FLOAT_EQ(0.5f, Position().y);
        EXPECT_FLOAT_EQ(5.0f, Position().z);
        const float level = m_Racer->get_transform()->get_eulerAngles().y;
        EXPECT_NEAR(0.0f, level > 180.0f ? level - 360.0f : level, 1e-3f);
    }
}

TEST_F(RacerControllerTest, TheHandlingSetsTheDurationWithinItsBounds)
{
    const struct
    {
        float handling;
        double doneAt;
    } cases[] = {{0.4f, 0.2}, {-1.0f, 0.5}, {0.1f, 0.4}};
    for (const auto& c : cases)
    {
        m_Racer->ResetComponent();
        m_Definition->handling = c.handling;
        m_Racer->definition = m_Definition;
        m_Racer->OnLaneRight(2);
        RunSeconds(c.doneAt - 0.06);
        EXPECT_LT(Position().x, 3.5f - 1e-3f) << "handling " << c.handling;
        RunSeconds(0.08);
        EXPECT_NEAR(3.5f, Position().x, 1e-4f) << "handling " << c.handling;
        TweenKit::Tweens::KillTweensOf(m_Racer->get_transform());
    }
}

TEST_F(RacerControllerTest, NoMoveWithoutADefinitionOrInAMenu)
{
    m_Racer->ResetComponent();
    m_Racer->OnLaneLeft(0);
    RunSeconds(0.6);
    EXPECT_FLOAT_EQ(1.0f, Position().x);
    EXPECT_FLOAT_EQ(1.0f, RaceContext::focusPosition.Get().x);

    m_Racer->definition = m_Definition;
    RaceContext::inMenu = true;
    m_Racer->OnLaneLeft(0);
    RunSeconds(0.6);
    EXPECT_FLOAT_EQ(1.0f, Position().x);
    EXPECT_EQ(0, m_Racer->lane) << "kept from the refused move before";
}

TEST_F(RacerControllerTest, TrackingPublishesTheFrontPointFromItsFirstFrame)
{
    m_Racer->ResetComponent();
    m_Racer->StartTracking();
    EXPECT_FLOAT_EQ(6.0f, RaceContext::racerPosition.Get().z) << "written as tracking starts";
    m_Racer->get_transform()->set_localPosition(Vector3{1.0f, 0.5f, 9.0f});
    RunSeconds(0.02);
    EXPECT_FLOAT_EQ(10.0f, RaceContext::racerPosition.Get().z);
    EXPECT_FLOAT_EQ(1.0f, RaceContext::racerPosition.Get().x);
    m_Racer->StopTracking();
    m_Racer->get_transform()->set_localPosition(Vector3{1.0f, 0.5f, 20.0f});
    RunSeconds(0.04);
    EXPECT_FLOAT_EQ(10.0f, RaceContext::racerPosition.Get().z);
    EXPECT_FLOAT_EQ(22.5f, m_Racer->MarkerPosition().y + 20.0f);
}

class ItemCarouselTest : public RacerControllerTest
{
protected:
    void SetUp() override
    {
        RacerControllerTest::SetUp();
        Kelvandor::EventMessengerTable::listeners->Clear();
        m_Controller = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
        Kelvandor::EventMessengerTable::listeners->Clear();
        m_Controller->racerEntries = ScriptNew<Kelvandor::RecordList<Kelvandor::RacerEntry*>>();
        for (int id : {0, 1, 2})
        {
            auto* entry = ScriptNew<Kelvandor::RacerEntry>();
            entry->id = ScriptToString(id);
            entry->definition = ScriptNew<Kelvandor::RacerDefinition>();
            entry->definition->speed = 0.5f * static_cast<float>(id);
            entry->definition->speedScale = 0.8f;
            m_Controller->racerEntries->Add(entry);
        }
        m_Boot = Keep(Make("Boot", nullptr, false))->AddComponent<Kelvandor::BootLoader>();
        Kelvandor::BootLoader::instance = m_Boot;
        m_Boot->dataTable3 = ScriptNew<Kelvandor::ShopCatalogue>();
        m_Boot->dataTable3->racers = ScriptNew<Kelvandor::RecordList<Kelvandor::RacerItem*>>();
        for (const char* id : {"rcr_alpha", "rcr_bravo", "rcr_charlie"})
        {
            auto* item = ScriptNew<Kelvandor::RacerItem>();
            item->id = ScriptStringNew(id);
            m_Boot->dataTable3->racers->Add(item);
        }
        m_Progress = Keep(Make("Progress"))->AddComponent<Kelvandor::ProgressManager>();
        m_Carousel = Keep(Make("Carousel"))->AddComponent<Kelvandor::ItemCarousel>();
    }
    void TearDown() override
    {
        Kelvandor::BootLoader::instance = nullptr;
        Kelvandor::ProgressManager::Instance = nullptr;
        Kelvandor::ItemCarousel::instance = nullptr;
        RaceContext::raceController = nullptr;
        RacerControllerTest::TearDown();
    }

    Kelvandor::RaceController* m_Controller = nullptr;
    Kelvandor::BootLoader* m_Boot = nullptr;
    Kelvandor::ProgressManager* m_Progress = nullptr;
    Kelvandor::ItemCarousel* m_Carousel = nullptr;
};

TEST_F(ItemCarouselTest, TheHandOverGivesTheSelectedRacersDefinitionAndSpeed)
{
    EXPECT_EQ(m_Progress, Kelvandor::ProgressManager::Instance);
    EXPECT_EQ(0, m_Progress->selectedRacer);
    m_Progress->selectedRacer = 2;
    m_Carousel->currentIndex = 1;
    m_Carousel->ConfirmSelection();
    Kelvandor::RacerDefinition* expected = m_Controller->racerEntries->get_Item(2)->definition;
    EXPECT_EQ(expected, RaceContext::racerRecord.Get());
    EXPECT_EQ(expected, m_Racer->definition);
    EXPECT_FLOAT_EQ(20.0f + 20.0f * 1.0f * 0.8f, RaceContext::speed.Get());
    EXPECT_EQ("rcr_bravo", ScriptStringToUTF8(m_Carousel->GetCurrentKey(true)));
    m_Carousel->currentIndex = 0;
    EXPECT_EQ("rcr_bravo", ScriptStringToUTF8(m_Carousel->GetCurrentKey(true))) << "cached";
    EXPECT_EQ("rcr_alpha", ScriptStringToUTF8(m_Carousel->GetCurrentKey(false)));
}

TEST_F(ItemCarouselTest, AMissingEntryIsReportedAndTheRaceKeepsItsRacer)
{
    auto* kept = ScriptNew<Kelvandor::RacerDefinition>();
    RaceContext::racerRecord = kept;
    RaceContext::speed = 31.0f;
    m_Progress->selectedRacer = 7;
    ReportCapture capture;
    m_Carousel->ConfirmSelection();
    EXPECT_EQ(1, capture.CountContaining("No racer entry for the selected racer 7"));
    EXPECT_EQ(kept, RaceContext::racerRecord.Get());
    EXPECT_FLOAT_EQ(31.0f, RaceContext::speed.Get());
    EXPECT_EQ(nullptr, m_Racer->definition);
}
} // namespace
