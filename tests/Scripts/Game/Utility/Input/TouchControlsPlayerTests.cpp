// The touch controls demo in the whole player on the headless screen, and
// the player program's headless run of it: a
// finger (which also drives the simulated mouse) on the stick, on the
// screen for the rotator's absolute mode, and on bodies the spring drag
// grabs; frames stepped as the shell steps them.
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"
#include "Scripts/Game/Utility/Motion/PointerMotion.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using Kelvandor::PointerSpringDrag;
using Kelvandor::PointerTiltRotator;
using OrvixEngine::Vector3;
using namespace UIPlayerSupport;

constexpr float kWidth = static_cast<float>(kScreenWidth);
constexpr float kGrabY = static_cast<float>(kScreenHeight) * 0.85f;

// Frames of 1/60 s whatever the machine's speed.
void Start()
{
    InProcessPlayer::Start(ORVIX_TOUCH_CONTROLS_BUNDLE, kScreenWidth, kScreenHeight);
    GetTimeManager()->SetCaptureFramerate(60);
}

void Steps(int frames)
{
    for (int i = 0; i < frames; ++i)
        StepFrame();
}

OrvixEngine::Camera* MainCamera()
{
    PointerSpringDrag* drag = ScriptOfClass<PointerSpringDrag>("Main Camera");
    return drag != nullptr ? drag->PickCamera() : nullptr;
}

float Distance(Vector3 a, Vector3 b)
{
    const Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

TEST(TouchControlsPlayer, HoldingTheStickFullyRightTurnsTheTilterAndItsPixels)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Steps(2);
    PointerTiltRotator* tilter = ScriptOfClass<PointerTiltRotator>("Tilter");
    ASSERT_NE(nullptr, tilter);
    OrvixEngine::Transform* drifter =
        ScriptOfClass<Kelvandor::ConstantDriftSpin>("Drifter")->get_transform();
    const float drifterYaw = drifter->get_eulerAngles().y;
    const Vector3 centre =
        MainCamera()->WorldToScreenPoint(tilter->get_transform()->get_position());
    const ScreenPixels before;
    ASSERT_TRUE(before.IsValid());

    // The stick rests 40 pixels from the left and the bottom.
    TouchDown(40, 40);
    StepFrame();
    TouchMove(kWidth - 1, 40);
    Steps(60);
    EXPECT_NEAR(35.0f, tilter->get_transform()->get_localEulerAngles().y, 0.5f);
    // 61 frames of 1/60 s: the drifter turned a quarter a second.
    EXPECT_NEAR(drifterYaw + 91.5f, drifter->get_eulerAngles().y, 0.1f);
    EXPECT_FLOAT_EQ(1.0f,
                    Kelvandor::VirtualInputRegistry::GetAxis(Kelvandor::UtilityNames::LookXAxis()));

    const ScreenPixels after;
    ASSERT_TRUE(after.IsValid());
    int changed = 0;
    for (int dy = -8; dy <= 8; dy += 2)
    {
        for (int dx = -8; dx <= 8; dx += 2)
        {
            const int x = static_cast<int>(centre.x) + dx;
            const int y = static_cast<int>(centre.y) + dy;
            changed += Near(before.At(x, y), after.At(x, y)) ? 0 : 1;
        }
    }
    EXPECT_GT(changed, 0) << "the cube's region looks the same";
    TouchUp(kWidth - 1, 40);
    StepFrame();
    EXPECT_EQ(0.0f, Kelvandor::VirtualInputRegistry::GetAxis(Kelvandor::UtilityNames::LookXAxis()));
}

TEST(TouchControlsPlayer, PointerCasesOfTheRotatorAndTheGazeAimer)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Steps(2);
    PointerTiltRotator* tilter = ScriptOfClass<PointerTiltRotator>("Tilter");
    ASSERT_NE(nullptr, tilter);
    tilter->relativeInput = false;
    // Above the controls, at the left edge, the centre and the right edge.
    const float cases[][2] = {{0.0f, -35.0f}, {kWidth / 2.0f, 0.0f}, {kWidth, 35.0f}};
    for (const auto& c : cases)
    {
        TouchDown(c[0], 200);
        StepFrame();
        EXPECT_FLOAT_EQ(c[1], tilter->goalAngles.y) << c[0];
        TouchUp(c[0], 200);
        StepFrame();
    }

    // The camera looks at the ground: a hit; then up at the sky: a miss
    // keeps the point.
    OrvixEngine::Camera* camera = MainCamera();
    ASSERT_NE(nullptr, camera);
    OrvixEngine::Transform* drifter =
        ScriptOfClass<Kelvandor::ConstantDriftSpin>("Drifter")->get_transform();
    auto* aimer = ScriptNew<Kelvandor::GazePointAimer>(drifter, camera->get_transform(),
                                                       Vector3{0.0f, 0.0f, 0.0f});
    aimer->ProbeAimPoint();
    ASSERT_TRUE(aimer->hasAimPoint);
    const Vector3 point = aimer->aimPoint;
    aimer->FaceAimPoint();
    const Vector3 facing = drifter->get_forward();
    const Vector3 toPoint = (point - drifter->get_position()).get_normalized();
    EXPECT_NEAR(1.0f, facing.x * toPoint.x + facing.y * toPoint.y + facing.z * toPoint.z, 1e-3f);
    aimer->eyeOffset = Vector3{0.0f, 200.0f, 0.0f};
    aimer->ProbeAimPoint();
    EXPECT_FALSE(aimer->hasAimPoint);
    EXPECT_EQ(point.z, aimer->aimPoint.z);
}

TEST(TouchControlsPlayer, AGrabbedBodyHangsOnTheSpringAlongThePointerRayAndIsLetGo)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Steps(2);
    OrvixEngine::Camera* camera = MainCamera();
    ASSERT_NE(nullptr, camera);
    PointerSpringDrag* drag = ScriptOfClass<PointerSpringDrag>("Main Camera");

    // A floating body 40 units along a ray above the horizon (the ground
    // fills the lower screen), and a kinematic one beside it.
    OrvixEngine::Ray centreRay = camera->ScreenPointToRay(Vector3{kWidth / 2, kGrabY, 0});
    auto* far = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Far"));
    far->AddComponent<OrvixEngine::BoxCollider>();
    auto* body = far->AddComponent<OrvixEngine::Rigidbody>();
    body->set_useGravity(false);
    body->set_drag(0.5f);
    body->set_angularDrag(0.25f);
    far->get_transform()->set_position(centreRay.GetPoint(40.5f));
    OrvixEngine::Ray leftRay = camera->ScreenPointToRay(Vector3{20, kGrabY, 0});
    auto* fixed = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Fixed"));
    fixed->AddComponent<OrvixEngine::BoxCollider>();
    fixed->AddComponent<OrvixEngine::Rigidbody>()->set_isKinematic(true);
    fixed->get_transform()->set_position(leftRay.GetPoint(20.5f));
    Steps(2);

    // The kinematic body, then the ground (a collider without a body).
    const float missed[][2] = {{20, kGrabY}, {kWidth / 2, 60}};
    for (const auto& at : missed)
    {
        TouchDown(at[0], at[1]);
        StepFrame();
        EXPECT_FALSE(OrvixEngine::Object::op_Implicit(drag->grabJoint)) << at[1];
        TouchUp(at[0], at[1]);
        StepFrame();
    }

    OrvixEngine::SpringJoint* firstJoint = nullptr;
    for (int grab = 0; grab < 2; ++grab)
    {
        TouchDown(kWidth / 2, kGrabY);
        StepFrame();
        ASSERT_TRUE(OrvixEngine::Object::op_Implicit(drag->grabJoint));
        if (grab == 0)
            firstJoint = drag->grabJoint;
        EXPECT_EQ(firstJoint, drag->grabJoint) << "the anchor is reused";
        auto* joint = static_cast<Orvix::SpringJoint*>(drag->grabJoint->m_CachedPtr);
        EXPECT_EQ(50.0f, joint->GetSpring());
        EXPECT_EQ(5.0f, joint->GetDamper());
        EXPECT_FLOAT_EQ(0.2f, joint->GetMaxDistance());
        EXPECT_EQ(body, drag->grabJoint->get_connectedBody());
        EXPECT_FLOAT_EQ(10.0f, body->get_drag());
        EXPECT_FLOAT_EQ(5.0f, body->get_angularDrag());
        OrvixEngine::Transform* anchor = drag->grabJoint->get_transform();
        EXPECT_EQ("Pointer Spring Anchor",
                  ScriptStringToUTF8(anchor->get_gameObject()->get_name()));

        // The anchor starts at the hit point, the grab distance away.
        const float grabDistance = Distance(anchor->get_position(), centreRay.get_origin());
        EXPECT_NEAR(40.0f, grabDistance, 0.5f);
        TouchMove(kWidth / 2 + 10, kGrabY + 15);
        Steps(2);
        OrvixEngine::Ray moved = camera->ScreenPointToRay(Vector3{kWidth / 2 + 10, kGrabY + 15, 0});
        EXPECT_NEAR(0.0f, Distance(anchor->get_position(), moved.GetPoint(grabDistance)), 0.01f);

        TouchUp(kWidth / 2 + 10, kGrabY + 15);
        Steps(2);
        EXPECT_FLOAT_EQ(0.5f, body->get_drag());
        EXPECT_FLOAT_EQ(0.25f, body->get_angularDrag());
        EXPECT_EQ(nullptr, joint->GetConnectedBody());
        // Back in front of the centre for the second grab, which reuses the
        // anchor.
        body->set_velocity(Vector3{0.0f, 0.0f, 0.0f});
        far->get_transform()->set_position(centreRay.GetPoint(40.5f));
        StepFrame();
    }
}
} // namespace

namespace
{
// The player program itself, as `./run --headless --frames 120` starts it.
TEST(TouchControlsDemo, AHeadlessRunOfTheDemoExitsCleanly)
{
    KelvandorTests::ExpectCleanHeadlessRun(
        KelvandorTests::RunPlayerHeadless(ORVIX_PLAYER_PATH, ORVIX_TOUCH_CONTROLS_BUNDLE, 120), 120);
}
} // namespace
