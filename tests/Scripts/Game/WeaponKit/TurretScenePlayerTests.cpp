// The turret scene's bundle in the whole player on a manual clock: the radar
// dishes turn by their spin speed over 120 frames, and the hatch, handed out
// by itself at start, slides 3 s later; the turret aimed at a target box by
// the mouse and fired by its primary button; the weapon panel's area and its
// two buttons clicked through the GUI event queue.
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Game/WeaponKit/Props/ChildMeshCombiner.h"
#include "Scripts/Game/WeaponKit/Props/DelayedSlide.h"
#include "Scripts/Game/WeaponKit/Props/PropMotions.h"
#include "Scripts/Game/WeaponKit/TurretAim.h"
#include "Scripts/Game/WeaponKit/WeaponAudioController.h"
#include "Scripts/Game/WeaponKit/WeaponEffectController.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Screen.h"

#include "Runtime/Base/Sync/Clock.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>

namespace
{
using Kelvandor::WeaponKit::ChildMeshCombiner;
using Kelvandor::WeaponKit::DelayedSlide;
using Kelvandor::WeaponKit::SpinAboutUp;
using OrvixEngine::Quaternion;

// Monotonic time that moves only when told; the engine's worker threads
// read it too.
class ManualClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return m_Nanoseconds.load(); }
    std::int64_t RealTimeNanoseconds() override { return 0; }
    void Advance(double seconds) { m_Nanoseconds += static_cast<std::uint64_t>(seconds * 1e9); }

private:
    std::atomic<std::uint64_t> m_Nanoseconds{5000ull * 1000000000ull};
};

constexpr double kFrame = 1.0 / 60.0;

void Frames(ManualClock& clock, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        clock.Advance(kFrame);
        KelvandorTests::StepFrames(1);
    }
}

// The turn from `before` to `after` about the object's own up axis, degrees.
double TurnAboutUp(Quaternion before, Quaternion after)
{
    const Quaternion relative = Quaternion::Multiply(Quaternion::Inverse(before), after);
    EXPECT_NEAR(0.0f, relative.x, 1e-4f);
    EXPECT_NEAR(0.0f, relative.z, 1e-4f);
    return 2.0 * std::atan2(static_cast<double>(relative.y), static_cast<double>(relative.w)) *
           180.0 / 3.14159265358979;
}

void ExpectSameAngle(double expected, double actual)
{
    const double radians = 3.14159265358979 / 180.0;
    EXPECT_NEAR(std::cos(expected * radians), std::cos(actual * radians), 2e-3) << actual;
    EXPECT_NEAR(std::sin(expected * radians), std::sin(actual * radians), 2e-3) << actual;
}
} // namespace

TEST(TurretScene, DishesTurnByTheirSpinSpeedAndTheHatchSlidesThreeSecondsAfterStart)
{
    static ManualClock clock;
    SetClockSource(&clock);
    InProcessPlayer::Start(ORVIX_EFFECTS_TURRET_BUNDLE, 32, 32);
    auto* left = KelvandorTests::FindBehaviour<SpinAboutUp>("Radar Dish Left");
    auto* right = KelvandorTests::FindBehaviour<SpinAboutUp>("Radar Dish Right");
    auto* hatch = KelvandorTests::FindBehaviour<DelayedSlide>("Hatch");
    ASSERT_TRUE(left != nullptr && right != nullptr && hatch != nullptr);
    Frames(clock, 2); // every start has run: the hatch was handed out
    ASSERT_NE(-1, hatch->slideTimerId);
    const Quaternion leftBefore = left->get_transform()->get_rotation();
    const Quaternion rightBefore = right->get_transform()->get_rotation();
    const float start = OrvixEngine::Time::get_time();

    Frames(clock, 120);
    const double elapsed = OrvixEngine::Time::get_time() - start;
    EXPECT_NEAR(2.0, elapsed, 1e-3) << "the manual clock drives the frames";
    ExpectSameAngle(left->spinSpeed * elapsed,
                    TurnAboutUp(leftBefore, left->get_transform()->get_rotation()));
    ExpectSameAngle(right->spinSpeed * elapsed,
                    TurnAboutUp(rightBefore, right->get_transform()->get_rotation()));
    EXPECT_FALSE(hatch->sliding) << "about 2 s after the hand-out";
    EXPECT_EQ(0.0f, hatch->slidingPart->get_localPosition().z);

    Frames(clock, 90);
    EXPECT_TRUE(hatch->sliding);
    EXPECT_LT(hatch->slidingPart->get_localPosition().z, -0.05f) << "sliding towards −1.2";
    EXPECT_EQ(hatch->slidingPart->get_position().z, hatch->follower->get_position().z);

    // The base's eight boxes of two materials became two combined children.
    auto* combiner = KelvandorTests::FindBehaviour<ChildMeshCombiner>("Turret Base");
    ASSERT_NE(nullptr, combiner);
    OrvixEngine::Transform* base = combiner->get_transform();
    std::int32_t combinedVertices = 0;
    int combined = 0;
    for (std::int32_t i = 0; i < base->get_childCount(); ++i)
    {
        OrvixEngine::GameObject* child = base->GetChild(i)->get_gameObject();
        auto* renderer = child->GetComponent<OrvixEngine::MeshRenderer>();
        if (ScriptStringToUTF8(child->get_name()) != "Combined mesh")
        {
            EXPECT_FALSE(renderer->get_enabled());
            continue;
        }
        ++combined;
        combinedVertices +=
            child->GetComponent<OrvixEngine::MeshFilter>()->get_sharedMesh()->get_vertexCount();
    }
    EXPECT_EQ(2, combined);
    EXPECT_EQ(8 * 24, combinedVertices);

    // The pool's players came from the described prefab and clips: a shot is
    // heard on one and handed back by its despawn component 2 s later.
    auto* pool = static_cast<Kelvandor::WeaponKit::WeaponEffectPool*>(
        Kelvandor::WeaponKit::WeaponEffectPool::activeInstance);
    auto* audio = static_cast<Kelvandor::WeaponKit::WeaponAudioController*>(
        Kelvandor::WeaponKit::WeaponAudioController::activeInstance);
    ASSERT_TRUE(pool != nullptr && audio != nullptr);
    ASSERT_EQ(3, pool->soundTable->get_Count());
    ScriptArray<OrvixEngine::AudioSource*>* shots =
        pool->soundTable->get_Item(audio->vulcanShotClip);
    ASSERT_EQ(6, shots->Length());
    OrvixEngine::AudioSource* player = shots->At(0);
    EXPECT_FALSE(player->get_gameObject()->get_activeSelf());
    audio->VulcanShot(OrvixEngine::Vector3{0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(player->get_gameObject()->get_activeSelf());
    Frames(clock, 1);
    EXPECT_TRUE(player->get_isPlaying());
    Frames(clock, 118);
    EXPECT_TRUE(player->get_gameObject()->get_activeSelf()) << "just under 2 s";
    Frames(clock, 3);
    EXPECT_FALSE(player->get_gameObject()->get_activeSelf());
    InProcessPlayer::Forget();
    SetClockSource(nullptr);
}

namespace
{
using Kelvandor::WeaponKit::WeaponEffectController;

constexpr int kTriggerKey = 323;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

OrvixEngine::Rigidbody* TargetBody(const char* name)
{
    OrvixEngine::GameObject* box = OrvixEngine::GameObject::Find(ScriptStringNew(name));
    return box != nullptr ? box->GetComponent<OrvixEngine::Rigidbody>() : nullptr;
}

// The mouse over a world point, in the input manager's screen space.
void PointAt(OrvixEngine::Vector3 world)
{
    const OrvixEngine::Vector3 screen =
        ScriptNullCheck(OrvixEngine::Camera::get_main())->WorldToScreenPoint(world);
    GetInputManager()->SetMousePosition(Vector2f(screen.x, screen.y));
}
} // namespace

// Vulcan fires in the frame of the press, then every third frame at 60 fps
// (its 0.05 s timer) while the button is held, never after the release; the
// box in the line of fire is pushed.
TEST(TurretScene, HoldingTheTriggerWithVulcanShootsEveryThirdFrameAndPushesTheTargetBox)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_TURRET_BUNDLE, kWidth, kHeight);
    ASSERT_FALSE(HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(60);
    auto* controller = KelvandorTests::FindBehaviour<WeaponEffectController>("Turret");
    auto* aim = KelvandorTests::FindBehaviour<Kelvandor::WeaponKit::TurretAim>("Turret");
    OrvixEngine::Rigidbody* box = TargetBody("Target Box 1");
    ASSERT_TRUE(controller != nullptr && aim != nullptr && box != nullptr);
    const OrvixEngine::Vector3 boxStart = box->get_transform()->get_position();
    PointAt(boxStart);
    KelvandorTests::StepFrames(90); // the turret turns onto the box
    ASSERT_EQ(0, controller->weaponIndex);
    EXPECT_NEAR(0.0f, aim->yawAngle, 1.0f) << "the box is straight ahead";

    std::vector<int> shotFrames;
    std::int32_t barrel = controller->barrelIndex;
    auto frame = [&](int index)
    {
        KelvandorTests::StepFrames(1);
        if (controller->barrelIndex != barrel)
            shotFrames.push_back(index);
        barrel = controller->barrelIndex;
    };
    GetInputManager()->SetKeyState(kTriggerKey, true);
    for (int index = 0; index < 18; ++index) // 0.3 s held
        frame(index);
    GetInputManager()->SetKeyState(kTriggerKey, false);
    for (int index = 18; index < 60; ++index)
        frame(index);
    // The timer service updates after the turret here, so the repeat timer
    // added in the press frame ticks in that frame too: its first interval
    // ends two frames later, every later one three.
    EXPECT_EQ((std::vector<int>{0, 2, 5, 8, 11, 14, 17}), shotFrames);
    EXPECT_EQ(-1, controller->fireTimerId);
    const OrvixEngine::Vector3 boxNow = box->get_transform()->get_position();
    EXPECT_GT(boxNow.z - boxStart.z, 0.01f) << "pushed away from the turret";
    InProcessPlayer::Forget();
}

// The panel's area at the bottom centre of the 320 x 240 screen; its
// buttons found in the layout and clicked: "Next >" selects the next weapon,
// "< Previous" the one before.
TEST(TurretScene, ThePanelSitsAtTheBottomCentreAndItsButtonsStepTheWeapons)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_TURRET_BUNDLE, kWidth, kHeight);
    ASSERT_FALSE(HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(60);
    KelvandorTests::StepFrames(3);
    auto* controller = KelvandorTests::FindBehaviour<WeaponEffectController>("Turret");
    ASSERT_NE(nullptr, controller);
    ASSERT_EQ(kWidth, OrvixEngine::Screen::get_width());
    OrvixEngine::LayoutCache* cache = OrvixEngine::GUILayoutUtility::SelectCache(
        static_cast<MonoBehaviour*>(controller->GetCachedPtr())->GetInstanceID(), false);
    ASSERT_NE(nullptr, cache);
    auto* area = ScriptCast<OrvixEngine::LayoutGroup>(cache->freeAreas->entries->get_Item(0));
    EXPECT_EQ(kWidth / 2 - 150, area->rect.x);
    EXPECT_EQ(kHeight - 150, area->rect.y);
    EXPECT_EQ(300.0f, area->rect.width);
    EXPECT_EQ(120.0f, area->rect.height);
    // The vertical group: space, title row, space, hint row, space, buttons.
    auto* column = ScriptCast<OrvixEngine::LayoutGroup>(area->entries->get_Item(0));
    auto* buttons = ScriptCast<OrvixEngine::LayoutGroup>(column->entries->get_Item(5));
    OrvixEngine::Rect previous = buttons->entries->get_Item(1)->rect;
    OrvixEngine::Rect next = buttons->entries->get_Item(3)->rect;
    EXPECT_EQ(90.0f, next.width);
    EXPECT_EQ(30.0f, next.height);
    EXPECT_LT(previous.x + previous.width, next.x);
    auto click = [&](OrvixEngine::Rect button)
    {
        const Vector2f at(area->rect.x + button.x + button.width / 2,
                          area->rect.y + button.y + button.height / 2);
        for (int type : {kEventMouseDown, kEventMouseUp})
        {
            InputEventRecord event;
            event.type = type;
            event.mousePosition = at;
            event.button = 0;
            event.clickCount = 1;
            GetInputEventQueue().QueueEvent(event);
            KelvandorTests::StepFrames(1);
        }
    };
    click(next);
    EXPECT_EQ(1, controller->weaponIndex);
    click(next);
    EXPECT_EQ(2, controller->weaponIndex);
    click(previous);
    EXPECT_EQ(1, controller->weaponIndex);
    InProcessPlayer::Forget();
}

// Each of the twelve weapons, aimed at the first box, held for 0.2 s and
// released: something of the kind is handed out, no script raises, and once
// the held kinds' release has come through nothing of them is still out.
TEST(TurretScene, EveryWeaponFiresAndEndsWithoutAScriptError)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_TURRET_BUNDLE, kWidth, kHeight);
    ASSERT_FALSE(HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(60);
    auto* controller = KelvandorTests::FindBehaviour<WeaponEffectController>("Turret");
    OrvixEngine::Rigidbody* box = TargetBody("Target Box 1");
    ASSERT_TRUE(controller != nullptr && box != nullptr);
    PointAt(box->get_transform()->get_position());
    KelvandorTests::StepFrames(60);
    auto* pool = static_cast<Kelvandor::WeaponKit::WeaponEffectPool*>(
        Kelvandor::WeaponKit::WeaponEffectPool::activeInstance);
    auto busy = [pool](OrvixEngine::Transform* prefab)
    {
        int count = 0;
        ScriptArray<OrvixEngine::Transform*>* items = pool->effectTable->get_Item(prefab);
        for (std::int32_t i = 0; i < items->Length(); ++i)
            count += items->At(i)->get_gameObject()->get_activeSelf() ? 1 : 0;
        return count;
    };
    OrvixEngine::Transform* shown[] = {controller->vulcanProjectile,
                                       controller->soloGunProjectile,
                                       controller->sniperBeam,
                                       controller->shotgunPellets,
                                       controller->seekerProjectile,
                                       controller->railGunBeam,
                                       controller->plasmaGunProjectile,
                                       controller->plasmaBeam,
                                       controller->plasmaBeamHeavy,
                                       controller->lightningBeam,
                                       controller->flame,
                                       controller->laserImpulseProjectile};
    ReportCapture log;
    for (std::int32_t kind = 0; kind < 12; ++kind)
    {
        controller->weaponIndex = kind;
        GetInputManager()->SetKeyState(kTriggerKey, true);
        KelvandorTests::StepFrames(1);
        EXPECT_GE(busy(shown[kind]), 1) << "kind " << kind;
        KelvandorTests::StepFrames(11);
        GetInputManager()->SetKeyState(kTriggerKey, false);
        KelvandorTests::StepFrames(90); // flames end 1 s after the release
        if (kind >= 7)
        {
            EXPECT_EQ(0, busy(shown[kind])) << "kind " << kind << " taken back";
        }
    }
    EXPECT_EQ(0, log.CountContaining("Exception")) << "no script raised";
    InProcessPlayer::Forget();
}
