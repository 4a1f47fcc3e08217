// The flickering fire light, the spray nozzle's pressure over the held
// primary button and the renderer key, and the random clip's failure case,
// over the stepped game clock with the process's input manager.
#include "Runtime/Services/Input/InputManager.h"
#include "Scripts/Game/Utility/Effects/FireAndSpray.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Light.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Runtime/Services/Input/SharedInputManager.h"
#include "tests/Scripts/Game/Utility/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KelvandorTests
{
namespace
{
using Kelvandor::FlickeringFireLight;
using Kelvandor::SprayNozzleControl;
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;
using Particles = OrvixEngine::ParticleSystem;

constexpr double kFrame = 1.0 / 60.0;

class FireAndSprayTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        // The input manager is shared with other tests, so its state is reset both before and
        // after each test; a key left down would otherwise carry over into the next one.
        m_Input = SharedInputManager();
        m_Input->ResetInputState();
    }
    void TearDown() override
    {
        m_Input->ResetInputState();
        EffectsTest::TearDown();
    }
    // Builds a nozzle with one particle system on a child object and the renderer on the nozzle
    // itself. The control's fields are filled after it is added, so they are ready for its first
    // frame but not for anything it does while being added.
    SprayNozzleControl* Nozzle()
    {
        GameObject* nozzle = Object("Nozzle");
        m_Spray = Add<Particles>(Object("Spray", nozzle));
        m_Renderer = Add<OrvixEngine::MeshRenderer>(nozzle);
        auto* control = Add<SprayNozzleControl>(nozzle);
        control->spraySystems = ScriptArrayNew<Particles*>(1);
        control->spraySystems->At(0) = m_Spray;
        control->sprayRenderer = m_Renderer;
        return control;
    }

    InputManager* m_Input = nullptr;
    Particles* m_Spray = nullptr;
    OrvixEngine::MeshRenderer* m_Renderer = nullptr;
};

TEST_F(FireAndSprayTest, PressureRisesWhileTheButtonIsHeldAndEmissionFollowsItAboveTheIdleMargin)
{
    SprayNozzleControl* control = Nozzle();
    m_Input->SetKeyState(kKeyCodeMouse0, true);
    float expected = 0.0f;
    bool emissionStarted = false;
    for (int frame = 0; frame < 60; ++frame)
    {
        RunTestFrame(kFrame);
        // Each frame closes 5/60 of the gap to 20. From 0 the pressure goes to 1.67, 3.19, 4.59
        // and 5.88, so emission is expected from the fourth frame on, the first above 5.5.
        expected = expected + (20.0f - expected) * static_cast<float>(kFrame * 5.0);
        ASSERT_NEAR(expected, control->pressure, 1e-3f) << frame;
        EXPECT_FLOAT_EQ(control->pressure, m_Spray->get_startSpeed());
        EXPECT_EQ(control->pressure > 5.5f, Emits(m_Spray)) << control->pressure;
        emissionStarted = emissionStarted || Emits(m_Spray);
    }
    // The same recurrence in closed form: 60 frames leave (11/12)^60, about 0.0054, of the
    // original gap of 20, which puts the pressure near 19.89. This also guards against the loop
    // and the control drifting together.
    EXPECT_NEAR(20.0 * (1.0 - std::pow(1.0 - 5.0 / 60.0, 60.0)), control->pressure, 1e-3);
    EXPECT_TRUE(emissionStarted);

    // Released, and the press bit of its frame cleared as a new frame does.
    m_Input->ResetInputState();
    for (int frame = 0; frame < 240; ++frame)
    {
        RunTestFrame(kFrame);
        // The same 5.5 margin decides emission on the way down, so there is no separate switch-off
        // level.
        EXPECT_EQ(control->pressure > 5.5f, Emits(m_Spray)) << control->pressure;
    }
    // The released pressure settles at 5 and not at 0. That is below the 5.5 margin, which is why
    // the spray is off even though some pressure remains.
    EXPECT_NEAR(5.0f, control->pressure, 0.01f);
    EXPECT_FALSE(Emits(m_Spray));
}

TEST_F(FireAndSprayTest, TheDigitOneKeyTogglesTheSprayRenderer)
{
    Nozzle();
    EXPECT_TRUE(m_Renderer->get_enabled());
    // The renderer starts enabled, so the first press must turn it off and the second must turn it
    // on again.
    for (bool expected : {false, true})
    {
        m_Input->SetKeyState(49, true);
        RunTestFrame(kFrame);
        EXPECT_EQ(expected, m_Renderer->get_enabled());
        m_Input->ResetInputState();
        // This frame runs after the key state is reset, so a control that also toggled on release
        // would fail the next check.
        RunTestFrame(kFrame);
        EXPECT_EQ(expected, m_Renderer->get_enabled()) << "held or up: no change";
    }
}

TEST_F(FireAndSprayTest, ANullSpraySystemIsALoggedErrorEachFrame)
{
    SprayNozzleControl* control = Nozzle();
    control->spraySystems->At(0) = nullptr;
    LogLines log;
    RunTestFrame(kFrame);
    RunTestFrame(kFrame);
    // Two frames give two errors: the exception ends that frame's update but does not disable or
    // remove the component, which runs again on the next frame.
    EXPECT_EQ(2, log.Count("NullReferenceException"));
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(control->GetComponent<SprayNozzleControl>()));
}

// Checks the flicker by its bounds, not by exact values: the local position stays within 0.5 of
// (0, 1, 0) on each axis and the intensity within 0 to 2.
TEST_F(FireAndSprayTest, TheFireLightFlickersAboutAPointAboveItsParentUntilDoused)
{
    GameObject* flame = Object("Flame");
    GameObject* glow = Object("Glow", flame);
    auto* light = Add<OrvixEngine::Light>(glow);
    auto* flicker = Add<FlickeringFireLight>(glow);
    RunTestFrame();
    EXPECT_GE(flicker->noiseSeed, 0.0f);
    EXPECT_LE(flicker->noiseSeed, 100.0f);
    // The extremes start at the opposite ends of the allowed range, so the first reading inside it
    // replaces both.
    float lowest = 2.0f, highest = 0.0f;
    for (int frame = 0; frame < 100; ++frame)
    {
        RunTestFrame(0.05);
        const Vector3 at = glow->get_transform()->get_localPosition();
        EXPECT_LE(std::fabs(at.x), 0.5f);
        EXPECT_LE(std::fabs(at.y - 1.0f), 0.5f);
        EXPECT_LE(std::fabs(at.z), 0.5f);
        lowest = std::fmin(lowest, light->get_intensity());
        highest = std::fmax(highest, light->get_intensity());
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 2.0f);
    // A constant light would satisfy both bounds above, so the spread between the extremes is
    // checked as well.
    EXPECT_GT(highest - lowest, 0.05f) << "it flickers";

    // The message is broadcast from the parent because the flicker sits on the child, which a
    // plain send to the flame would not reach.
    flame->BroadcastMessage(Kelvandor::UtilityNames::DouseMessage(),
                            OrvixEngine::SendMessageOptions::DontRequireReceiver);
    // Position and intensity are sampled after the douse and compared exactly a second later. Any
    // further flicker step would move them, so equality shows that the updates have stopped and
    // not merely that the light is disabled.
    const Vector3 last = glow->get_transform()->get_localPosition();
    const float lastIntensity = light->get_intensity();
    RunSeconds(1.0);
    EXPECT_FALSE(flicker->lit);
    EXPECT_FALSE(light->get_enabled());
    EXPECT_EQ(last.x, glow->get_transform()->get_localPosition().x);
    EXPECT_EQ(last.y, glow->get_transform()->get_localPosition().y);
    EXPECT_EQ(lastIntensity, light->get_intensity());
}

// The audio source is present so that the empty array is what fails. One error is expected because
// the clip is picked once, at start.
TEST_F(FireAndSprayTest, ARandomClipFromAnEmptyArrayRaisesTheIndexError)
{
    GameObject* bell = Object("Bell");
    Add<OrvixEngine::AudioSource>(bell);
    auto* random = Add<Kelvandor::RandomClipOnStart>(bell);
    random->clips = ScriptArrayNew<OrvixEngine::AudioClip*>(0);
    LogLines log;
    RunTestFrame();
    EXPECT_EQ(1, log.Count("IndexOutOfRangeException"));
}
} // namespace
} // namespace KelvandorTests
