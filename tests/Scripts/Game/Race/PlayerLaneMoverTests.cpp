// The racer's lane mover: x-only tweens towards the lane's focus position,
// stepped by the tween kit's driver in 20 ms frames.
#include "Scripts/Game/Foundation/TweenTargets.h"
#include "Scripts/Game/Race/PlayerLaneMover.h"
#include "Scripts/Game/Race/RaceContext.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace KelvandorTests;
using Kelvandor::PlayerLaneMover;
using Kelvandor::RaceContext;
using OrvixEngine::Vector3;

// Drives a lane mover on a real scene object: each test starts a move or the nudge, runs the
// stepped clock and reads the local position back. Moves take a loop count, a duration, a delay
// and an offset, and aim at the static RaceContext::focusPosition, so set-up fixes that value and
// tear-down resets it for the next test.
class LaneMoverTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::TweenTargets::Register();
        // The focus y and z of 9 differ from the racer's 2 and 5, so a move that wrote more than x
        // would show.
        RaceContext::focusPosition = Vector3{1.5f, 9.0f, 9.0f};
        m_Mover = Keep(Make("Racer"))->AddComponent<PlayerLaneMover>();
        ASSERT_NE(nullptr, m_Mover);
        m_Mover->get_transform()->set_localPosition(Vector3{3.0f, 2.0f, 5.0f});
    }

    void TearDown() override
    {
        // Tweens live in the kit's static list, so they are killed while the transform is still
        // there; the zero-length update then steps the kit without advancing time.
        TweenKit::Tweens::KillTweensOf(m_Mover->get_transform());
        TweenKit::Tweens::Update(0.0f);
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    Vector3 Position() { return m_Mover->get_transform()->get_localPosition(); }

    PlayerLaneMover* m_Mover = nullptr;
};

TEST_F(LaneMoverTest, AMoveEasesOnlyXToTheFocusPlusTheOffset)
{
    ASSERT_NE(nullptr, m_Mover->Move(1, 0.4f, 0.0f, 0.2f));
    RunSeconds(0.2);
    // Out-cubic at half time: 1 - 0.5^3 of the way.
    EXPECT_NEAR(3.0f + (1.7f - 3.0f) * 0.875f, Position().x, 2e-2f);
    RunSeconds(0.3);
    EXPECT_NEAR(1.7f, Position().x, 1e-5f);
    EXPECT_EQ(2.0f, Position().y);
    EXPECT_EQ(5.0f, Position().z);
}

TEST_F(LaneMoverTest, TheDelayHoldsTheMoveAndAnEvenYoyoCountComesBack)
{
    // Two loops of 0.2 s after a 0.2 s delay: held until 0.2 s, at the focus at 0.4 s, home again
    // at 0.6 s.
    m_Mover->Move(2, 0.2f, 0.2f, 0.0f);
    RunSeconds(0.1);
    EXPECT_EQ(3.0f, Position().x);
    RunSeconds(0.3);
    EXPECT_NEAR(1.5f, Position().x, 1e-2f); // at the turn
    RunSeconds(0.2);
    EXPECT_NEAR(3.0f, Position().x, 1e-5f);
}

TEST_F(LaneMoverTest, ALaterMoveIsNotStoppedByAnEarlierOneAndWritesLast)
{
    m_Mover->Move(1, 1.0f, 0.0f, 0.0f);
    RunSeconds(0.1);
    // Moving the focus now shows that a running tween keeps the end it was given: the first move
    // still finishes at 1.5.
    RaceContext::focusPosition = Vector3{-1.5f, 0.0f, 0.0f};
    TweenKit::Tween* later = m_Mover->Move(1, 0.2f, 0.0f, 0.0f);
    // The first tween is now 0.4 s in: 1 - 0.6^3 = 0.784 of the way from 3.0 to 1.5, about 1.82.
    // Had it been stopped, x would rest at -1.5.
    RunSeconds(0.3);
    EXPECT_TRUE(later->IsComplete());
    // The earlier tween was left running: it moves x again.
    EXPECT_GT(Position().x, 1.5f);
    RunSeconds(1.0);
    EXPECT_NEAR(1.5f, Position().x, 1e-5f);
}

TEST_F(LaneMoverTest, TheNudgeSwingsOutThenShakesBetweenTheSwingAndTheLane)
{
    m_Mover->get_transform()->set_localPosition(Vector3{1.5f, 2.0f, 5.0f});
    m_Mover->StartCoroutine(m_Mover->NudgeRoutine());
    RunSeconds(0.6);
    EXPECT_NEAR(1.65f, Position().x, 1e-2f);
    float lowest = Position().x;
    for (int frame = 0; frame < 200; ++frame)
    {
        RunSeconds(0.02);
        // The low point is sampled once per frame and can miss the exact turn, hence the wider
        // tolerance below.
        lowest = std::min(lowest, Position().x);
        EXPECT_LE(Position().x, 1.65f + 1e-4f);
    }
    EXPECT_NEAR(1.5005f, lowest, 2e-2f);
    RunSeconds(0.2);
    // A hundred yoyo loops end where the shake began.
    EXPECT_NEAR(1.65f, Position().x, 1e-4f);
    EXPECT_EQ(2.0f, Position().y);
}
} // namespace
