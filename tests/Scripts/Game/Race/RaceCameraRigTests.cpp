// The race camera rig over a camera, an overlay image and two overlay
// textures built in the test: lane following (an unknown lane goes to x 0),
// the energy watcher's two energy steps and its stop after the power mode,
// the menu view that only refreshes when already there, the meter segment in
// power mode, the obstacle reactions, the scene objects each mode keeps,
// the race view's targets and the one sprite per overlay texture over many
// flashes. Frames of 20 ms on the engine's stepped clock.
#include "Scripts/Game/Race/RaceCameraRig.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/TweenTargets.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/ThemeManager.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace RaceCameraRigTests
{
using namespace KelvandorTests;
using Kelvandor::EventMessenger;
using Kelvandor::InputEvents;
using Kelvandor::RaceCameraRig;
using Kelvandor::RaceContext;
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;
using TweenKit::EaseType;
using TweenKit::Tween;

namespace EventNames = Kelvandor::EventNames;

// Degrees in (-180, 180].
float Signed(float degrees)
{
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

// The live stand-alone tweens of a target, in creation order.
std::vector<Tween*> TweensOf(System::Object* target)
{
    std::vector<Tween*> found;
    if (TweenKit::Tweens::s_Running == nullptr)
        return found;
    for (Tween* tween : *TweenKit::Tweens::s_Running)
        if (tween->m_Target == target && !tween->m_IsKilled && !tween->m_IsComplete)
            found.push_back(tween);
    return found;
}

std::int32_t LiveSprites()
{
    return OrvixEngine::Resources::FindObjectsOfTypeAll(ScriptTypeObjectOf<OrvixEngine::Sprite>())
        ->get_Length();
}

class RaceCameraRigTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The overlay textures upload to a device, which stays for the
        // textures the engine frees after the last test.
        static RecordingGfxDevice s_Device;
        SetGfxDevice(&s_Device);
        SetRealGfxDevice(&s_Device);
        Kelvandor::TweenTargets::Register();
        RaceContext::StaticCtor();
        RaceContext::inMenu = false;
        RaceContext::energy = 1.0f;
        RaceContext::lane = 1;

        GameObject* holder = Keep(Make("Rig", nullptr, false));
        m_Camera = Make("MainCamera", holder->get_transform())->AddComponent<OrvixEngine::Camera>();
        m_Secondary =
            Make("SecondaryCamera", holder->get_transform())->AddComponent<OrvixEngine::Camera>();
        m_Optional =
            Make("OptionalCamera", holder->get_transform())->AddComponent<OrvixEngine::Camera>();
        Orvix::GameObject* native = CreateGameObjectWithComponents("Overlay", {"RectTransform"});
        m_Overlay = Keep(WrapperOf<GameObject>(native))->AddComponent<OrvixEngine::UI::Image>();
        m_TextureA = Keep(ScriptNew<OrvixEngine::Texture2D>(8, 4));
        m_TextureB = Keep(ScriptNew<OrvixEngine::Texture2D>(4, 4));

        m_Rig = holder->AddComponent<RaceCameraRig>();
        m_Rig->mainCamera = m_Camera;
        m_Rig->secondaryCamera = m_Secondary;
        m_Rig->optionalCamera = m_Optional;
        m_Rig->overlay = m_Overlay;
        m_Rig->overlayTextureA = m_TextureA;
        m_Rig->overlayTextureB = m_TextureB;
        holder->SetActive(true);
        RunSeconds(0.04);
        CameraTransform()->set_localPosition(m_Rig->racePosition);
        m_Camera->set_fieldOfView(39.0f);
    }

    void TearDown() override
    {
        TweenKit::Tweens::KillTweensOf(CameraTransform());
        TweenKit::Tweens::KillTweensOf(m_Camera);
        TweenKit::Tweens::KillTweensOf(m_Overlay);
        TweenKit::Tweens::Update(0.0f);
        Kelvandor::EventMessengerTable::listeners->Clear();
        InputEvents::onLaneLeft = nullptr;
        InputEvents::onLaneRight = nullptr;
        RaceCameraRig::instance = nullptr;
        Kelvandor::ThemeManager::instance = nullptr;
        RaceContext::raceController = nullptr;
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    // Asleep on an inactive object: the rig reads its colours and testMode,
    // and its own boost and energy listeners stay out of these tests.
    Kelvandor::RaceController* AddController()
    {
        auto* controller =
            Keep(Make("Race", nullptr, false))->AddComponent<Kelvandor::RaceController>();
        controller->baseColor = Color{0.9f, 0.2f, 0.1f, 1.0f};
        controller->obstacleFlashColor = Color{0.1f, 0.3f, 0.9f, 1.0f};
        controller->powerOverlayColor = Color{0.2f, 0.8f, 0.3f, 0.5f};
        RaceContext::raceController = controller;
        return controller;
    }

    OrvixEngine::Transform* CameraTransform() { return m_Camera->get_transform(); }
    Vector3 At() { return CameraTransform()->get_localPosition(); }
    void Touch(const char* name, std::int32_t kind)
    {
        auto* beat = ScriptNew<Kelvandor::BeatEvent>();
        beat->kind = kind;
        m_Rig->OnBeatObjectTouched(ScriptStringNew(name), beat);
    }

    OrvixEngine::Camera* m_Camera = nullptr;
    OrvixEngine::Camera* m_Secondary = nullptr;
    OrvixEngine::Camera* m_Optional = nullptr;
    OrvixEngine::UI::Image* m_Overlay = nullptr;
    OrvixEngine::Texture2D* m_TextureA = nullptr;
    OrvixEngine::Texture2D* m_TextureB = nullptr;
    RaceCameraRig* m_Rig = nullptr;
};

TEST_F(RaceCameraRigTest, WakesAsTheInstanceWithItsViewPositions)
{
    EXPECT_EQ(m_Rig, RaceCameraRig::instance);
    const Vector3 race = m_Rig->racePosition;
    const Vector3 menu = m_Rig->menuPosition;
    EXPECT_FLOAT_EQ(7.23f, race.x);
    EXPECT_FLOAT_EQ(40.3f, race.y);
    EXPECT_FLOAT_EQ(-40.8f, race.z);
    EXPECT_FLOAT_EQ(5.74f, menu.x);
    EXPECT_FLOAT_EQ(5.2f, menu.y);
    EXPECT_FLOAT_EQ(-9.3f, menu.z);
    EXPECT_FALSE(m_Rig->dangerView);
}

// The lane's x for lanes 0-2, x 0 for any other lane; an in-out-back tween
// of x only, 1.5 s.
TEST_F(RaceCameraRigTest, FollowLaneTweensTheLanesXAndAnUnknownLaneToZero)
{
    struct Case
    {
        std::int32_t lane;
        float x;
    };
    const float centre = m_Rig->racePosition.x;
    for (const Case& c : {Case{0, centre - 1.5f}, Case{1, centre}, Case{2, centre + 1.5f},
                          Case{3, 0.0f}, Case{-1, 0.0f}})
    {
        CameraTransform()->set_localPosition(m_Rig->racePosition);
        m_Rig->FollowLane(c.lane, EaseType::EaseInOutBack, 1.5f, 0.0f);
        const std::vector<Tween*> tweens = TweensOf(CameraTransform());
        ASSERT_EQ(1u, tweens.size()) << c.lane;
        EXPECT_EQ(EaseType::EaseInOutBack, tweens[0]->m_Ease);
        RunSeconds(1.6);
        EXPECT_NEAR(c.x, At().x, 1e-3f) << c.lane;
        EXPECT_NEAR(m_Rig->racePosition.y, At().y, 1e-4f) << c.lane;
        EXPECT_NEAR(m_Rig->racePosition.z, At().z, 1e-4f) << c.lane;
    }
}

// A camera past an outer lane by more than 2.5 comes back to 2.5 first, then
// settles on the outer lane.
TEST_F(RaceCameraRigTest, FollowLanePastTheOuterLimitComesBackInTwoSteps)
{
    const float centre = m_Rig->racePosition.x;
    CameraTransform()->set_localPosition(
        Vector3{centre - 4.0f, m_Rig->racePosition.y, m_Rig->racePosition.z});
    m_Rig->FollowLane(1, EaseType::EaseInOutBack, 1.5f, 0.0f);
    RunSeconds(0.32);
    EXPECT_NEAR(centre - 2.5f, At().x, 1e-3f);
    RunSeconds(1.1);
    EXPECT_NEAR(centre - 1.5f, At().x, 1e-3f);

    CameraTransform()->set_localPosition(
        Vector3{centre + 3.0f, m_Rig->racePosition.y, m_Rig->racePosition.z});
    m_Rig->FollowLane(1, EaseType::EaseInOutBack, 1.5f, 0.0f);
    RunSeconds(1.5);
    EXPECT_NEAR(centre + 1.5f, At().x, 1e-3f);
}

TEST_F(RaceCameraRigTest, LaneHandlersFollowOnlyWhileAttachedAndOutsideMenus)
{
    const float centre = m_Rig->racePosition.x;
    EXPECT_EQ(nullptr, InputEvents::onLaneRight) << "not attached at wake";

    m_Rig->AttachLaneInput();
    InputEvents::onLaneRight->Invoke(2);
    RunSeconds(1.6);
    EXPECT_NEAR(centre + 1.5f, At().x, 1e-3f);

    RaceContext::inMenu = true;
    InputEvents::onLaneLeft->Invoke(1);
    RunSeconds(1.6);
    EXPECT_NEAR(centre + 1.5f, At().x, 1e-3f) << "in a menu";

    RaceContext::inMenu = false;
    m_Rig->DetachLaneInput();
    EXPECT_EQ(nullptr, InputEvents::onLaneLeft);
}

// Energy 0.2 changes nothing; 0.19 sets the danger view once (one shake, one
// low-energy flash over texture B) and pulls the field of view towards
// 39 - 10 x 0.81 = 30.9 every frame; above 0.2 again the view widens to 39.
TEST_F(RaceCameraRigTest, EnergyWatcherStartsTheLowEnergyEffectOnceBelowTwoTenths)
{
    AddController();
    RaceContext::energy = 0.2f;
    m_Rig->AttachLaneInput();
    RunSeconds(0.2);
    EXPECT_FALSE(m_Rig->dangerView);
    EXPECT_FLOAT_EQ(39.0f, m_Camera->get_fieldOfView());
    EXPECT_TRUE(TweensOf(CameraTransform()).empty());
    EXPECT_TRUE(TweensOf(m_Overlay).empty());

    RaceContext::energy = 0.19f;
    RunSeconds(0.04);
    EXPECT_TRUE(m_Rig->dangerView);
    const std::vector<Tween*> shakes = TweensOf(CameraTransform());
    const std::vector<Tween*> flashes = TweensOf(m_Overlay);
    ASSERT_EQ(1u, shakes.size());
    ASSERT_EQ(1u, flashes.size());
    EXPECT_EQ(100, shakes[0]->m_Loops);
    EXPECT_EQ(100, flashes[0]->m_Loops);
    EXPECT_EQ(m_TextureB, m_Overlay->get_overrideSprite()->get_texture());
    float previous = m_Camera->get_fieldOfView();
    EXPECT_LT(previous, 39.0f);
    for (int frame = 0; frame < 20; ++frame)
    {
        RunSeconds(0.02);
        const float now = m_Camera->get_fieldOfView();
        EXPECT_LT(now, previous) << frame;
        EXPECT_GT(now, 30.9f) << frame;
        previous = now;
    }
    // The same two tweens: the effect did not start again.
    EXPECT_EQ(shakes, TweensOf(CameraTransform()));
    EXPECT_EQ(flashes, TweensOf(m_Overlay));

    RaceContext::energy = 0.2f;
    RunSeconds(0.1);
    EXPECT_TRUE(m_Rig->dangerView) << "exactly 0.2 leaves the danger view on";
    RaceContext::energy = 0.5f;
    RunSeconds(0.8);
    EXPECT_FALSE(m_Rig->dangerView);
    EXPECT_NEAR(39.0f, m_Camera->get_fieldOfView(), 1e-3f);
}

TEST_F(RaceCameraRigTest, AfterThePowerModeLowEnergyDoesNothingUntilTheNextAttach)
{
    AddController();
    m_Rig->AttachLaneInput();
    EventMessenger<>::Broadcast(EventNames::FullBoostRequestEvent(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(m_Rig->powerMode);
    RunSeconds(0.1);
    EventMessenger<>::Broadcast(EventNames::BoostOver(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_Rig->powerMode);
    RaceContext::energy = 0.1f;
    RunSeconds(0.5);
    EXPECT_FALSE(m_Rig->dangerView);
    EXPECT_FLOAT_EQ(39.0f, m_Camera->get_fieldOfView());

    m_Rig->AttachLaneInput();
    RunSeconds(0.04);
    EXPECT_TRUE(m_Rig->dangerView);
}

// The power mode tints the overlay with the power colour and flips it; the
// boost's reset brings back the theme tint and the upright overlay.
TEST_F(RaceCameraRigTest, PowerModeTintsAndFlipsTheOverlayUntilTheBoostEnds)
{
    Kelvandor::RaceController* controller = AddController();
    EventMessenger<>::Broadcast(EventNames::FullBoostRequestEvent(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    const Color tint = m_Overlay->get_color();
    EXPECT_FLOAT_EQ(controller->powerOverlayColor.g, tint.g);
    EXPECT_FLOAT_EQ(controller->powerOverlayColor.a, tint.a);
    EXPECT_FLOAT_EQ(-1.0f, m_Overlay->get_transform()->get_localScale().y);
    RunSeconds(0.1);
    EXPECT_FALSE(TweensOf(CameraTransform()).empty()) << "the power shake";

    EventMessenger<>::Broadcast(EventNames::BoostReset(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    RunSeconds(0.8);
    EXPECT_FLOAT_EQ(1.0f, m_Overlay->get_transform()->get_localScale().y);
    const Color rest = m_Overlay->get_color();
    EXPECT_NEAR(1.0f, rest.r, 1e-4f);
    EXPECT_NEAR(1.0f, rest.a, 1e-4f);
    EXPECT_TRUE(TweensOf(CameraTransform()).empty());
}

TEST_F(RaceCameraRigTest, AMeterSegmentShakesAndFlashesExceptInPowerMode)
{
    AddController();
    EventMessenger<>::Broadcast(EventNames::BoostRequestEvent(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_EQ(1u, TweensOf(CameraTransform()).size());
    EXPECT_EQ(1u, TweensOf(m_Overlay).size());
    EXPECT_EQ(m_TextureA, m_Overlay->get_overrideSprite()->get_texture());
    RunSeconds(1.2);

    m_Rig->powerMode = true;
    TweenKit::Tweens::KillTweensOf(CameraTransform());
    TweenKit::Tweens::KillTweensOf(m_Overlay);
    const Color before = m_Overlay->get_color();
    EventMessenger<>::Broadcast(EventNames::BoostRequestEvent(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(TweensOf(CameraTransform()).empty());
    EXPECT_TRUE(TweensOf(m_Overlay).empty());
    EXPECT_EQ(before.a, m_Overlay->get_color().a);
}

// Obstacles (kinds 2, 3) touching a racer part shake the camera and flash in
// the obstacle colour, without the flash while the danger view is on; notes
// (kinds 0, 1), other colliders, the shield and the intro never shake.
TEST_F(RaceCameraRigTest, ObstaclesShakeAndFlashAndNotesNever)
{
    Kelvandor::RaceController* controller = AddController();
    struct Case
    {
        const char* name;
        std::int32_t kind;
        bool danger;
        bool shield;
        bool intro;
        bool shakes;
        bool flashes;
    };
    for (const Case& c : {Case{"RacerBody", 2, false, false, false, true, true},
                          Case{"RacerTail", 3, false, false, false, true, true},
                          Case{"RacerBody", 2, true, false, false, true, false},
                          Case{"RacerBody", 0, false, false, false, false, false},
                          Case{"RacerTail", 1, false, false, false, false, false},
                          Case{"ChaserBody", 2, false, false, false, false, false},
                          Case{"RacerBody", 2, false, true, false, false, false},
                          Case{"RacerBody", 3, false, false, true, false, false}})
    {
        TweenKit::Tweens::KillTweensOf(CameraTransform());
        TweenKit::Tweens::KillTweensOf(m_Overlay);
        m_Overlay->set_color(Color{1.0f, 1.0f, 1.0f, 1.0f});
        m_Rig->dangerView = c.danger;
        RaceContext::shieldActive = c.shield;
        RaceContext::introRunning = c.intro;
        Touch(c.name, c.kind);
        EXPECT_EQ(c.shakes, !TweensOf(CameraTransform()).empty()) << c.name << c.kind;
        EXPECT_EQ(c.flashes, !TweensOf(m_Overlay).empty()) << c.name << c.kind;
        if (c.flashes)
        {
            EXPECT_FLOAT_EQ(controller->obstacleFlashColor.b, m_Overlay->get_color().b);
            EXPECT_EQ(m_TextureB, m_Overlay->get_overrideSprite()->get_texture());
        }
    }
}

TEST_F(RaceCameraRigTest, MenuViewAtTheMenuPositionOnlyRefreshesTheOverlay)
{
    CameraTransform()->set_localPosition(m_Rig->menuPosition);
    m_Camera->set_fieldOfView(50.0f);
    m_Overlay->get_transform()->set_localScale(Vector3{1.0f, -1.0f, 1.0f});
    m_Rig->GoToMenuView();
    EXPECT_TRUE(TweensOf(CameraTransform()).empty());
    EXPECT_TRUE(TweensOf(m_Camera).empty());
    EXPECT_FALSE(m_Rig->laneFollowBlocked);
    EXPECT_EQ(1u, TweensOf(m_Overlay).size()) << "the overlay's fade to the theme tint";
    EXPECT_FLOAT_EQ(-1.0f, m_Overlay->get_transform()->get_localScale().y);

    // From elsewhere it flies there, blocking the lane follow until it lands.
    CameraTransform()->set_localPosition(m_Rig->racePosition);
    m_Rig->GoToMenuView();
    EXPECT_TRUE(m_Rig->laneFollowBlocked);
    EXPECT_FLOAT_EQ(1.0f, m_Overlay->get_transform()->get_localScale().y);
    RunSeconds(1.6);
    EXPECT_FALSE(m_Rig->laneFollowBlocked);
    EXPECT_NEAR(0.0f, (At() - m_Rig->menuPosition).get_magnitude(), 1e-3f);
    EXPECT_NEAR(26.0f, m_Camera->get_fieldOfView(), 1e-3f);
    const Vector3 angles = CameraTransform()->get_eulerAngles();
    EXPECT_NEAR(27.2f, Signed(angles.x), 0.05f);
    EXPECT_NEAR(-31.27f, Signed(angles.y), 0.05f);
    EXPECT_NEAR(9.97f, Signed(angles.z), 0.05f);
}

// The race view: position in 2.7 s after 0.05 s, rotation (45, -11.84, 0),
// the field of view to 39 (through 26 from far off), then the lane follow.
TEST_F(RaceCameraRigTest, RaceViewFliesInAndHandsOverToTheLaneFollow)
{
    CameraTransform()->set_localPosition(m_Rig->menuPosition);
    m_Camera->set_fieldOfView(60.0f);
    RaceContext::lane = 2;
    m_Rig->GoToRaceView();
    EXPECT_TRUE(m_Rig->laneFollowBlocked);
    EXPECT_TRUE(m_Rig->viewMoving);
    RunSeconds(0.82);
    EXPECT_NEAR(26.0f, m_Camera->get_fieldOfView(), 0.5f);
    RunSeconds(1.96);
    EXPECT_FALSE(m_Rig->viewMoving);
    EXPECT_FALSE(m_Rig->laneFollowBlocked);
    EXPECT_NEAR(m_Rig->racePosition.y, At().y, 1e-3f);
    EXPECT_NEAR(m_Rig->racePosition.z, At().z, 1e-3f);
    const Vector3 angles = CameraTransform()->get_eulerAngles();
    EXPECT_NEAR(45.0f, Signed(angles.x), 0.05f);
    EXPECT_NEAR(-11.84f, Signed(angles.y), 0.05f);
    EXPECT_NEAR(0.0f, Signed(angles.z), 0.05f);
    RunSeconds(1.6);
    EXPECT_NEAR(m_Rig->racePosition.x + 1.5f, At().x, 1e-3f);
    EXPECT_NEAR(39.0f, m_Camera->get_fieldOfView(), 1e-3f);
}

// HideCameras keeps ModeOneKeptObject and AlwaysKeptObject in mode 1, only
// the latter in mode 0, every object under testMode, and stops at a missing
// race controller; the cameras go, the optional one only when not kept.
TEST_F(RaceCameraRigTest, HideCamerasKeepsTheObjectsOfItsModeAndShowCamerasOnlyInMenus)
{
    Kelvandor::RaceController* controller = AddController();
    GameObject* modeOne = Keep(Make("ModeOneKeptObject"));
    GameObject* always = Keep(Make("AlwaysKeptObject"));
    GameObject* other = Keep(Make("Backdrop"));
    m_Rig->sceneObjects = ScriptNew<RaceCameraRig::ObjectList>();
    m_Rig->sceneObjects->Add(modeOne);
    m_Rig->sceneObjects->Add(always);
    m_Rig->sceneObjects->Add(other);
    struct Case
    {
        std::int32_t mode;
        bool testMode;
        bool modeOneKept;
        bool otherKept;
    };
    for (const Case& c : {Case{1, false, true, false}, Case{0, false, false, false},
                          Case{2, false, false, false}, Case{0, true, true, true}})
    {
        for (GameObject* object : {modeOne, always, other})
            object->SetActive(true);
        RaceContext::mode = c.mode;
        controller->testMode = c.testMode;
        m_Rig->HideCameras(true);
        EXPECT_EQ(c.modeOneKept, modeOne->get_activeSelf()) << c.mode << c.testMode;
        EXPECT_TRUE(always->get_activeSelf()) << c.mode << c.testMode;
        EXPECT_EQ(c.otherKept, other->get_activeSelf()) << c.mode << c.testMode;
    }
    EXPECT_FALSE(m_Camera->get_enabled());
    EXPECT_FALSE(m_Secondary->get_enabled());
    EXPECT_TRUE(m_Optional->get_enabled());
    m_Rig->HideCameras(false);
    EXPECT_FALSE(m_Optional->get_enabled());

    // Shown again only in a menu, and not under testMode.
    controller->testMode = false;
    m_Rig->HideCameras(false);
    EXPECT_FALSE(other->get_activeSelf());
    RaceContext::inMenu = false;
    m_Rig->ShowCameras(false);
    EXPECT_TRUE(m_Camera->get_enabled());
    EXPECT_TRUE(m_Optional->get_enabled());
    EXPECT_FALSE(other->get_activeSelf());
    RaceContext::inMenu = true;
    m_Rig->ShowCameras(false);
    EXPECT_TRUE(other->get_activeSelf());
    EXPECT_TRUE(modeOne->get_activeSelf());

    // Without a race controller the list is left alone.
    RaceContext::raceController = nullptr;
    m_Rig->HideCameras(false);
    EXPECT_TRUE(other->get_activeSelf());
}

// A rewarded video hides every camera and switches the behaviour off; its
// close, whatever the result, brings both back.
TEST_F(RaceCameraRigTest, ARewardedVideoHidesTheCamerasAndSwitchesTheBehaviourOff)
{
    AddController();
    m_Rig->switchedBehaviour = m_Secondary;
    EventMessenger<>::Broadcast(EventNames::RewardedVideoStarting(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_Camera->get_enabled());
    EXPECT_FALSE(m_Optional->get_enabled());
    EXPECT_FALSE(m_Secondary->get_enabled());
    EventMessenger<std::int32_t>::Broadcast(EventNames::RewardedVideoClosed(), 2,
                                            Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(m_Camera->get_enabled());
    EXPECT_TRUE(m_Optional->get_enabled());
    EXPECT_TRUE(m_Secondary->get_enabled());
}

// The song's end stops the camera's moves and fades the overlay to its tint.
TEST_F(RaceCameraRigTest, TheSongsEndStopsTheCameraAndRefreshesTheOverlay)
{
    m_Rig->FollowLane(2, EaseType::EaseInOutBack, 1.5f, 0.0f);
    EventMessenger<std::int32_t>::Broadcast(EventNames::SongFinished(), 1,
                                            Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(TweensOf(CameraTransform()).empty());
    EXPECT_EQ(1u, TweensOf(m_Overlay).size());
}

TEST_F(RaceCameraRigTest, GateEventsOfTheRacerSetAndClearTheDangerView)
{
    using Gate = EventMessenger<System::String*, System::String*>;
    Gate::Broadcast(EventNames::FinishGateReached(), ScriptStringNew("ChaserBody"),
                    ScriptStringNew("gate"), Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_Rig->dangerView);
    Gate::Broadcast(EventNames::FinishGateReached(), Kelvandor::RacerParts::RacerPartB(),
                    ScriptStringNew("gate"), Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(m_Rig->dangerView);
    Gate::Broadcast(EventNames::LoopGateReached(), Kelvandor::RacerParts::RacerPartA(),
                    ScriptStringNew("gate"), Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_Rig->dangerView);
}

// Every flash and refresh used to make a sprite of its own; the rig now
// makes one per overlay texture and reuses it.
TEST_F(RaceCameraRigTest, TwoHundredFlashesLeaveTheSpriteCountFlat)
{
    AddController();
    m_Rig->Flash(0, 2, 0.1f, 0.0f);
    m_Rig->Flash(1, 2, 0.1f, 0.0f);
    const std::int32_t afterTwo = LiveSprites();
    for (int i = 0; i < 200; ++i)
    {
        m_Rig->Flash(i % 4, 2, 0.1f, 0.0f);
        if (i % 50 == 0)
            m_Rig->RefreshOverlay(i % 100 == 0);
    }
    RunSeconds(0.3);
    EXPECT_EQ(afterTwo, LiveSprites());
    OrvixEngine::Sprite* sprite = m_Overlay->get_overrideSprite();
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(m_TextureA, sprite->get_texture());
    const OrvixEngine::Rect rect = sprite->get_rect();
    EXPECT_FLOAT_EQ(8.0f, rect.width);
    EXPECT_FLOAT_EQ(4.0f, rect.height);

    // A missing texture makes a flash set only the colour and the scale.
    m_Rig->overlayTextureB = nullptr;
    TweenKit::Tweens::KillTweensOf(m_Overlay);
    m_Rig->Flash(2, 2, 0.1f, 0.0f);
    EXPECT_TRUE(TweensOf(m_Overlay).empty());
    EXPECT_NEAR(30.0f / 255.0f, m_Overlay->get_color().a, 1e-6f);
    EXPECT_EQ(sprite, m_Overlay->get_overrideSprite());
}
// The overlay rests on the theme manager's tint of its level, white without
// a manager; a theme level change fades it there.
TEST_F(RaceCameraRigTest, TheOverlayRestsOnTheThemeTintOrWhiteWithoutAManager)
{
    Kelvandor::RaceController* controller = AddController();
    controller->tintColors = ScriptArrayNew<Color>(3);
    controller->tintColors->At(0) = Color{0.8f, 0.1f, 0.1f, 0.15f};
    controller->tintColors->At(1) = Color{0.1f, 0.8f, 0.1f, 0.15f};
    controller->tintColors->At(2) = Color{0.1f, 0.1f, 0.8f, 0.15f};
    m_Rig->RefreshOverlay(false);
    EXPECT_FLOAT_EQ(1.0f, m_Overlay->get_color().r);
    EXPECT_FLOAT_EQ(1.0f, m_Overlay->get_color().a);

    auto* themes = Keep(Make("Themes", nullptr, false))->AddComponent<Kelvandor::ThemeManager>();
    Kelvandor::ThemeManager::instance = themes;
    themes->level = 1;
    m_Rig->RefreshOverlay(false);
    EXPECT_FLOAT_EQ(0.8f, m_Overlay->get_color().g);
    EXPECT_FLOAT_EQ(0.15f, m_Overlay->get_color().a);
    EXPECT_EQ(m_TextureA, m_Overlay->get_overrideSprite()->get_texture());

    themes->level = 3;
    EventMessenger<std::int32_t, bool, std::int32_t>::Broadcast(
        EventNames::ThemeLevelChanged(), 3, false, 1, Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_EQ(1u, TweensOf(m_Overlay).size());
    RunSeconds(0.42);
    EXPECT_NEAR(0.8f, m_Overlay->get_color().b, 1e-4f);
    EXPECT_NEAR(0.1f, m_Overlay->get_color().g, 1e-4f);
}
} // namespace RaceCameraRigTests
