// The pulse wave and the shader flash on the kit's material under the manual
// clock (scales, the colour and the float read back, the fade timers the
// service holds), and the turret aim: a main camera whose centre ray the
// mouse at the screen's centre follows, box targets on layer 8, the base's
// yaw and the head's pitch under their limits, and the trigger through the
// primary button.
#include "Scripts/Game/WeaponKit/Effects/PulseFlashEffects.h"
#include "Scripts/Game/WeaponKit/TurretAim.h"

#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/WeaponKit/TurretTestSupport.h"
#include "tests/Support/SizedScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using namespace Kelvandor::WeaponKit;
using OrvixEngine::Color;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// The fixture for the two effects that change a renderer's scale and tint. Its objects come back
// inactive, so a test can add the effect and fill in its fields before SetActive wakes it.
class KitEffectTest : public TurretTest
{
protected:
    // An inactive object with a mesh renderer of the kit's material whose
    // tint is `tint`.
    OrvixEngine::GameObject* Rendered(const char* name, Color tint = Color{1.0f, 0.5f, 0.25f, 1.0f})
    {
        OrvixEngine::GameObject* object = Keep(Make(name, nullptr, false));
        OrvixEngine::Material* material = KitMaterial();
        material->SetColor(PulseWaveEffect::ColorProperty(), tint);
        object->AddComponent<OrvixEngine::MeshRenderer>()->set_sharedMaterial(material);
        return object;
    }
    // Reads the tint from the renderer's material under the same property name that Rendered
    // wrote, so a changed or restored colour shows here.
    static Color Tint(OrvixEngine::GameObject* object)
    {
        return object->GetComponent<OrvixEngine::MeshRenderer>()->get_material()->GetColor(
            PulseWaveEffect::ColorProperty());
    }
};

using PulseWaveEffectTest = KitEffectTest;
using ShaderFlashEffectTest = KitEffectTest;

TEST_F(PulseWaveEffectTest, ANonRepeatingPulseDoesNothingUntilRestarted)
{
    OrvixEngine::GameObject* ring = Rendered("Ring");
    auto* pulse = ring->AddComponent<PulseWaveEffect>();
    pulse->targetScale = Vector3{4.0f, 4.0f, 4.0f};
    pulse->growSpeed = 1.0f;
    pulse->fadeDelay = 0.5f;
    ring->SetActive(true);
    // Half a second, as long as fadeDelay. A pulse that had started by itself would have changed
    // the scale or asked for a timer by now; the scale of 1 is the object's own.
    for (int frame = 0; frame < 5; ++frame)
        Frame(0.1);
    EXPECT_EQ(1.0f, ring->get_transform()->get_localScale().x);
    EXPECT_EQ(-1, pulse->fadeTimerId);
    EXPECT_EQ(0, LiveTimers());
    pulse->RestartPulse();
    // The restart itself sets the scale to zero, before any frame has run.
    EXPECT_EQ(0.0f, ring->get_transform()->get_localScale().x);
    Frame(0.1);
    // A frame closes growSpeed times the frame time of the distance left: 0 + (4 - 0) * 1 * 0.1 =
    // 0.4.
    EXPECT_NEAR(0.4f, ring->get_transform()->get_localScale().x, 1e-5f) << "a tenth of the way";
}

TEST_F(PulseWaveEffectTest, ALoopingPulseThatFadesOutRestartsInTheSameFrameFromScaleZero)
{
    const Color start{1.0f, 0.5f, 0.25f, 1.0f};
    OrvixEngine::GameObject* ring = Rendered("Ring", start);
    auto* pulse = ring->AddComponent<PulseWaveEffect>();
    pulse->targetScale = Vector3{4.0f, 4.0f, 4.0f};
    pulse->growSpeed = 1.0f;
    pulse->fadeDelay = 0.25f;
    // The fade heads for -0.1, not 0: 1 + (-0.1 - 1) * 0.5 = 0.45, and so on. Halving the distance
    // to 0 would stay above it for many frames, while this target lets alpha cross zero at the
    // fourth step.
    pulse->fadeSpeed = 4.0f; // a factor of 0.5 a frame: alpha 1, 0.45, 0.175, 0.0375, -0.03
    pulse->repeatPulse = true;
    ring->SetActive(true);
    int restarts = 0;
    for (int frame = 0; frame < 40; ++frame)
    {
        // Remembered before the frame, because the end of the fade and the restart happen inside
        // one frame. The flag going from set to clear is how the test sees it.
        const bool wasFading = pulse->fading;
        Frame(0.125);
        // A restart asks for a new fade timer, so a second one alive would mean that an earlier
        // timer was left behind.
        EXPECT_LE(LiveTimers(), 1) << frame;
        if (wasFading && !pulse->fading)
        {
            ++restarts;
            // Exactly zero: the restarted pulse does not grow in this frame. A growth step would
            // already have given 4 * 0.125 = 0.5.
            EXPECT_EQ(0.0f, ring->get_transform()->get_localScale().x) << frame;
            const Color tint = Tint(ring);
            // The fade had taken alpha below zero, so the next round needs the start colour back
            // or it would grow unseen.
            EXPECT_EQ(start.a, tint.a);
            EXPECT_EQ(start.r, tint.r);
            EXPECT_TRUE(pulse->pulsing);
        }
    }
    // A round is about two frames of delay and four of fading, so 40 frames hold more than three
    // of them.
    EXPECT_GE(restarts, 3);
}

TEST_F(PulseWaveEffectTest, TenRestartsLeaveOneLiveTimerAndAFadedPulseNone)
{
    OrvixEngine::GameObject* ring = Rendered("Ring");
    auto* pulse = ring->AddComponent<PulseWaveEffect>();
    pulse->fadeDelay = 0.25f;
    // 100 * 0.125 is far above 1, so a single fade step takes alpha below zero and ends the pulse.
    pulse->fadeSpeed = 100.0f;
    ring->SetActive(true);
    Frame(0.125);
    // Ten restarts with no frame between them, so each one after the first finds a timer still
    // waiting and has to drop it.
    for (int i = 0; i < 10; ++i)
        pulse->RestartPulse();
    Frame(0.125);
    EXPECT_EQ(1, LiveTimers());
    // The 0.25 s delay is two frames and the fade one step, so four frames see the pulse to its
    // end.
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.125);
    EXPECT_FALSE(pulse->pulsing);
    EXPECT_EQ(-1, pulse->fadeTimerId);
    // One more frame, so the service has also had a tick after the pulse ended before its timers
    // are counted.
    Frame(0.125);
    EXPECT_EQ(0, LiveTimers()) << "a finished pulse keeps no timer";
}

TEST_F(ShaderFlashEffectTest, TheSwitchDelaysDecideWhenTheFlashIsLit)
{
    // Both delays flip the same state, so the earlier one lights the flash and the later one puts
    // it out, whichever is which. 0.25 s is frame 2 and 0.5 s frame 4, which gives the same row
    // for (0.25, 0.5) and (0.5, 0.25). With equal delays both flips fall in one frame and it is
    // not seen lit.
    struct Case
    {
        float onDelay;
        float offDelay;
        std::vector<bool> lit; // after each 0.125 s frame
    } cases[] = {
        {0.25f, 0.25f, {false, false, false, false}},
        {0.25f, 0.5f, {false, true, true, false}},
        {0.5f, 0.25f, {false, true, true, false}},
    };
    OrvixEngine::GameObject* flash = Rendered("Flash");
    auto* effect = flash->AddComponent<ShaderFlashEffect>();
    effect->targetScale = Vector3{3.0f, 3.0f, 3.0f};
    effect->growSpeed = 1.0f;
    effect->fadeInSpeed = 4.0f;
    effect->fadeOutSpeed = 4.0f;
    // The prefab has to be on the list before MakeTurret, after which the pool can hand it out by
    // name.
    m_ExtraPrefabs.push_back(flash->get_transform());
    MakeTurret();
    for (const Case& c : cases)
    {
        Transform* item = m_Pool->SpawnEffect(PrefabNamed("Flash"), nullptr, Vector3{},
                                              Quaternion::get_identity());
        ASSERT_NE(nullptr, item);
        // This pointer is kept across the second hand-out below, which relies on the pool giving
        // back the same item.
        auto* used = item->get_gameObject()->GetComponent<ShaderFlashEffect>();
        used->onDelay = c.onDelay;
        used->offDelay = c.offDelay;
        // The delays are read at hand-out: hand it out again with them once
        // the first hand-out's switches are done.
        m_Pool->Despawn(item);
        // One second, twice the longest delay in the table, so no switch of an earlier hand-out
        // can flip the state while it is being recorded.
        for (int frame = 0; frame < 8; ++frame)
            Frame(0.125);
        item = m_Pool->SpawnEffect(PrefabNamed("Flash"), nullptr, Vector3{},
                                   Quaternion::get_identity());
        EXPECT_EQ(1.0f, item->get_localScale().x);
        // The hand-out gives the flash a roll about z in whole degrees, so the angle has to equal
        // its rounded value.
        const float roll = item->get_localEulerAngles().z;
        EXPECT_NEAR(std::round(roll), roll, 1e-3f) << "a whole degree";
        std::vector<bool> lit;
        for (std::size_t frame = 0; frame < c.lit.size(); ++frame)
        {
            Frame(0.125);
            lit.push_back(used->lit);
        }
        EXPECT_EQ(c.lit, lit) << c.onDelay << " " << c.offDelay;
        // It starts at scale 1 and grows towards 3 while lit. Two flips in one frame leave no lit
        // frame to grow in.
        if (c.onDelay == c.offDelay)
        {
            EXPECT_EQ(1.0f, item->get_localScale().x) << "never grown";
        }
        m_Pool->Despawn(item);
    }
}

// Puts the turret, a camera and the mouse together so that the screen's centre ray picks the
// target.
class TurretAimTest : public TurretTest
{
protected:
    void SetUp() override
    {
        TurretTest::SetUp();
        // A screen manager that is already there is used as it is. The flag records that this test
        // made one, so TearDown releases that one and leaves any other alone.
        if (GetScreenManager() == nullptr)
        {
            InitScreenManager(std::make_unique<SizedScreen>(800, 600));
            m_OwnsScreen = true;
        }
    }
    void TearDown() override
    {
        TurretTest::TearDown();
        if (m_OwnsScreen)
            ReleaseScreenManager();
    }
    // A camera at `eye` looking at `at`, tagged the main camera; the mouse
    // at the centre of the screen.
    void Camera(Vector3 eye, Vector3 at)
    {
        OrvixEngine::GameObject* camera = Keep(Make("Main Camera", nullptr, false));
        // The main camera's tag number; there is no tag manager here.
        static_cast<Orvix::GameObject*>(camera->GetCachedPtr())->SetTag(5);
        camera->AddComponent<OrvixEngine::Camera>();
        camera->SetActive(true);
        // The rotation takes its direction from the camera's position to `at`, so the centre ray
        // passes through `at`.
        camera->get_transform()->set_position(eye);
        camera->get_transform()->set_rotation(Quaternion::LookRotation(at - eye));
        // Half the size read from Screen, not half of 800 by 600, because a manager that was there
        // before may have another size.
        m_Input->SetMousePosition(
            Vector2f(static_cast<float>(OrvixEngine::Screen::get_width()) * 0.5f,
                     static_cast<float>(OrvixEngine::Screen::get_height()) * 0.5f));
    }
    // The aim on the turret's object, its base and head the turret's first
    // two children.
    TurretAim* Aim()
    {
        // MakeTurret comes first, since it sets up the controller and the barrels used below.
        MakeTurret();
        Transform* turret = m_Controller->get_transform();
        Transform* base = Make("Base", turret)->get_transform();
        // The head hangs under the base, so the base's yaw carries it round and the head adds the
        // pitch. The barrels are moved under the head and follow both.
        Transform* head = Make("Head", base)->get_transform();
        head->set_localPosition(Vector3{0.0f, 1.0f, 0.0f});
        for (Transform* barrel : m_Barrels)
            barrel->SetParent(head, true);
        auto* aim = turret->get_gameObject()->AddComponent<TurretAim>();
        aim->turretBase = base;
        aim->turretHead = head;
        return aim;
    }
    bool m_OwnsScreen = false;
    static float YawOf(Transform* t)
    {
        const Vector3 f = t->get_forward();
        // The yaw in degrees from the world's forward direction: 0 along +z, 90 along +x, -90
        // along -x. The factor is 180 / pi.
        return std::atan2(f.x, f.z) * 57.2957795f;
    }
};

TEST_F(TurretAimTest, ProjectionAndTheSignedAngleFollowTheirRules)
{
    // The part along the normal is taken out: (1, 2, 3) on the ground plane becomes (1, 0, 3).
    const Vector3 p = TurretAim::ProjectedOnPlane(Vector3{1.0f, 2.0f, 3.0f}, Vector3::get_up());
    EXPECT_EQ(0.0f, p.y);
    EXPECT_EQ(1.0f, p.x);
    EXPECT_NEAR(90.0f,
                TurretAim::SignedAngleAbout(Vector3{0, 0, 1}, Vector3{1, 0, 0}, Vector3::get_up()),
                1e-4f);
    EXPECT_NEAR(-90.0f,
                TurretAim::SignedAngleAbout(Vector3{0, 0, 1}, Vector3{-1, 0, 0}, Vector3::get_up()),
                1e-4f);
    // For opposite vectors the cross product is zero and gives no sign. The angle has to come out
    // as +180 and not as 0 or -180, since the sign decides to which side the turret turns.
    EXPECT_NEAR(180.0f,
                TurretAim::SignedAngleAbout(Vector3{0, 0, 1}, Vector3{0, 0, -1}, Vector3::get_up()),
                1e-3f)
        << "a zero triple product is positive";
}

TEST_F(TurretAimTest, ATargetStraightBehindTurnsTheBaseToTheSixtyDegreeLimit)
{
    TurretAim* aim = Aim();
    // The box is 2 deep about z = -20, so its near face is at z = -19, the point the camera looks
    // at.
    Target(Vector3{0.0f, 0.0f, -20.0f}, Vector3{4.0f, 4.0f, 2.0f});
    Camera(Vector3{0.0f, 3.0f, 0.0f}, Vector3{0.0f, 0.0f, -19.0f});
    // At 60 frames a second a frame closes 1/12 of what is left. After 200 frames (11/12)^200 of
    // the way remains, far below the tolerance.
    for (int frame = 0; frame < 200; ++frame)
        Frame(1.0 / 60.0);
    // yawAngle holds the angle to the target before the limit is applied, while the base stops at
    // 60. The sign of a half turn is open to rounding in the first check; the second one pins the
    // side.
    EXPECT_NEAR(180.0f, std::fabs(aim->yawAngle), 1e-2f);
    EXPECT_NEAR(60.0f, YawOf(aim->turretBase), 1e-2f) << "the positive side";
}

TEST_F(TurretAimTest, EachFrameAtSixtyClosesFiveSixtiethsOfTheRemainingYaw)
{
    TurretAim* aim = Aim();
    // 30 degrees to the right, far enough for the head's offset not to count.
    const Vector3 target{std::sin(0.5235988f) * 50.0f, 1.0f, std::cos(0.5235988f) * 50.0f};
    Target(target, Vector3{6.0f, 6.0f, 6.0f});
    Camera(Vector3{0.0f, 1.0f, 0.0f}, target);
    for (int frame = 0; frame < 3; ++frame)
    {
        // Read again before each frame, because the step shrinks with the distance left: 30 / 12 =
        // 2.5 degrees, then 27.5 / 12 = 2.29, then about 2.1.
        const float before = YawOf(aim->turretBase);
        Frame(1.0 / 60.0);
        EXPECT_NEAR((30.0f - before) * 5.0f / 60.0f, YawOf(aim->turretBase) - before, 0.05f)
            << frame;
    }
}

TEST_F(TurretAimTest, WithNothingUnderTheMouseTheTurretHoldsStillAndKeepsFiring)
{
    TurretAim* aim = Aim();
    // A yaw other than 0, so that a turret swinging back to rest would be told apart from one that
    // holds still.
    aim->turretBase->set_rotation(Quaternion::Euler(0.0f, 20.0f, 0.0f));
    // The camera looks steeply upwards and no target has been made, so the ray hits nothing.
    Camera(Vector3{0.0f, 1.0f, 0.0f}, Vector3{0.0f, 100.0f, 10.0f});
    // Takes the messages gathered so far, so the count below starts with this test's own shots.
    Messages();
    TriggerFrame(1.0 / 60.0, true);
    EXPECT_TRUE(aim->triggerHeld);
    for (int frame = 0; frame < 30; ++frame)
        TriggerFrame(1.0 / 60.0, true);
    EXPECT_NEAR(20.0f, YawOf(aim->turretBase), 1e-3f);
    int shots = 0;
    // rfind with position 0 can match at the start of the line alone, so this counts the lines
    // that begin with the projectile's name.
    for (const std::string& line : Messages())
        shots += line.rfind("spawned vulcanProjectile", 0) == 0 ? 1 : 0;
    EXPECT_GE(shots, 8);
    TriggerFrame(1.0 / 60.0, false);
    EXPECT_FALSE(aim->triggerHeld);
    // -1 means no firing timer is held: the release has ended the burst.
    EXPECT_EQ(-1, m_Controller->fireTimerId);
}

TEST_F(TurretAimTest, APressAndReleaseInOneFrameFiresOnceAndStops)
{
    TurretAim* aim = Aim();
    Camera(Vector3{0.0f, 1.0f, 0.0f}, Vector3{0.0f, 100.0f, 10.0f});
    Messages();
    // Both changes come before the frame, so that one frame has to handle a press and a release
    // although the button is already up when it runs.
    m_Input->SetKeyState(kKeyCodeMouse0, true);
    m_Input->SetKeyState(kKeyCodeMouse0, false);
    Frame(1.0 / 60.0);
    EXPECT_FALSE(aim->triggerHeld);
    EXPECT_EQ(-1, m_Controller->fireTimerId);
    // Ten more frames would bring further shots if a firing timer had been left running.
    for (int frame = 0; frame < 10; ++frame)
        Frame(1.0 / 60.0);
    int shots = 0;
    for (const std::string& line : Messages())
        shots += line.rfind("spawned vulcanProjectile", 0) == 0 ? 1 : 0;
    EXPECT_EQ(1, shots);
}
} // namespace
