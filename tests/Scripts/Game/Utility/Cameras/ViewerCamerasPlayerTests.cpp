// The viewer cameras demo in the whole player on the headless screen: a
// synthetic drag turns the model by the velocities the viewer gains, the
// lens shift moves the window of its camera, the field-of-view pulse runs
// on a real camera, and the player program's headless run of the demo.
#include "Classes/Input/SensorInput.h"
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Game/Utility/Cameras/CameraMotionSettings.h"
#include "Scripts/Game/Utility/Cameras/ViewerCameras.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Utility/Cameras/CameraSettingsOwner.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
using Kelvandor::LensShiftProjection;
using Kelvandor::OrbitPanZoomCamera;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Vector3;
using namespace UIPlayerSupport;

// Runs the viewer cameras bundle inside the test process and compares its scripts, frame by frame,
// with values worked out here. Start loads the bundle and fixes the frame rate, Steps advances it,
// and synthetic touches and key states, which a test has to release again itself, supply the
// input. The expected turns, speeds and projection entries repeat the scripts' arithmetic in the
// same order, so kFrame has to equal the step that Start sets. The last test launches the player
// program as a separate process and looks only at its exit status.
constexpr float kFrame = 1.0f / 60.0f;

// Frames of 1/60 s whatever the machine's speed.
void Start()
{
    InProcessPlayer::Start(ORVIX_VIEWER_CAMERAS_BUNDLE, kScreenWidth, kScreenHeight);
    // Has to agree with kFrame: the expected values below multiply speeds by kFrame, so another
    // rate here would put them out of step with the scripts.
    GetTimeManager()->SetCaptureFramerate(60);
}

void Steps(int frames)
{
    for (int i = 0; i < frames; ++i)
        StepFrame();
}

// Degrees in (-180, 180].
float Wrapped(float degrees)
{
    // fmod keeps the sign and leaves a value between -360 and 360, so one correction of 360 is
    // enough. For example 270 becomes -90, -190 becomes 170, and -180 becomes 180 because the
    // lower bound is excluded.
    float a = std::fmod(degrees, 360.0f);
    if (a > 180.0f)
        a -= 360.0f;
    if (a <= -180.0f)
        a += 360.0f;
    return a;
}

TEST(ViewerCamerasPlayer, ADragTurnsTheModelByTheVelocitiesItGainedAndTheFrameChanges)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Steps(2);
    OrbitPanZoomCamera* viewer = ScriptOfClass<OrbitPanZoomCamera>("Viewer");
    ASSERT_NE(nullptr, viewer);
    ASSERT_NE(nullptr, viewer->turnedObject);
    // Taken before any input, so that the comparison at the end has the unturned picture to set
    // against the later one.
    const ScreenPixels before;
    ASSERT_TRUE(before.IsValid());
    const float startYaw = viewer->turnedObject->get_eulerAngles().y;

    // The viewer's steps for the pointer positions it saw: the press frame
    // gains the clamped jump from the last position, each moving frame its
    // step, the release frame nothing; every frame turns by the velocity
    // and then lets it decay.
    const float fade = OrvixEngine::Mathf::Clamp01(viewer->velocityDamping * kFrame);
    float velocity = 0.0f;
    float turned = 0.0f;
    // Read before the press, because the press frame already gains speed from the jump between
    // this position and the pressed one.
    float lastX = viewer->lastMousePosition.x;
    // Call it once after each StepFrame: it reads the position the viewer stored during that
    // frame. Only the single step is clamped, not the summed velocity. The turn uses the velocity
    // before it decays, and a drag to the right lowers the yaw.
    auto expectFrame = [&](bool dragging)
    {
        const float x = viewer->lastMousePosition.x;
        if (dragging)
            velocity += OrvixEngine::Mathf::Clamp((x - lastX) * viewer->orbitSensitivity,
                                                  -viewer->maxOrbitStep, viewer->maxOrbitStep);
        turned -= velocity * kFrame;
        // A linear blend from the velocity towards zero. With a fade of 0.1, a velocity of 10
        // becomes 9, then 8.1, so the model glides on after the release.
        velocity = (0.0f - velocity) * fade + velocity;
        lastX = x;
    };
    // Below the ignored rectangle, which covers this narrow screen's width.
    const float y = 30.0f;
    float x = 40.0f;
    TouchDown(x, y);
    StepFrame();
    EXPECT_TRUE(viewer->dragging);
    expectFrame(true);
    for (int i = 0; i < 10; ++i)
    {
        x += 10.0f;
        TouchMove(x, y);
        StepFrame();
        expectFrame(true);
    }
    // Released where the last move ended, at x = 140, after ten moves of 10 pixels from 40.
    TouchUp(x, y);
    StepFrame();
    EXPECT_FALSE(viewer->dragging);
    expectFrame(false);
    for (int i = 0; i < 60; ++i)
    {
        StepFrame();
        expectFrame(false);
    }
    // Guards the comparison below, which a viewer that never turned could otherwise pass with a
    // sum near zero.
    ASSERT_GT(std::fabs(turned), 10.0f) << "the drag turns the model visibly";
    // The summed turn can leave the range in which Euler angles are reported, so both sides are
    // wrapped before they are compared.
    EXPECT_NEAR(Wrapped(startYaw + turned), Wrapped(viewer->turnedObject->get_eulerAngles().y),
                0.05f);
    EXPECT_NEAR(0.0f, viewer->turnedObject->get_eulerAngles().x, 1e-3f) << "about world up only";

    const ScreenPixels after;
    ASSERT_TRUE(after.IsValid());
    OrvixEngine::Camera* camera = OrvixEngine::Camera::get_main();
    ASSERT_NE(nullptr, camera);
    // The model's position on the screen is the middle of a grid of 21 by 21 samples, 3 pixels
    // apart. A single differing sample is enough, since parts of the region may look alike after
    // the turn.
    const Vector3 centre = camera->WorldToScreenPoint(viewer->turnedObject->get_position());
    int changed = 0;
    for (int dy = -30; dy <= 30; dy += 3)
    {
        for (int dx = -30; dx <= 30; dx += 3)
        {
            const int px = static_cast<int>(centre.x) + dx;
            const int py = static_cast<int>(centre.y) + dy;
            changed += Near(before.At(px, py), after.At(px, py)) ? 0 : 1;
        }
    }
    EXPECT_GT(changed, 0) << "the model's region looks the same";
}

TEST(ViewerCamerasPlayer, TheLensShiftMovesTheWindowWithoutDriftAndSwitchingOffRestoresTheCamera)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Steps(2);
    Orvix::GameObject* object = FindGameObjectNamed("Lens Camera");
    ASSERT_NE(nullptr, object);
    EXPECT_FALSE(object->IsActive()) << "stored switched off";
    // The object is found while inactive, but its script is looked up only after it has been
    // activated and a frame has run.
    object->Activate();
    StepFrame();
    LensShiftProjection* lens = ScriptOfClass<LensShiftProjection>("Lens Camera");
    ASSERT_NE(nullptr, lens);
    OrvixEngine::Camera* camera = lens->GetComponent<OrvixEngine::Camera>();
    ASSERT_NE(nullptr, camera);
    const Matrix4x4 own = camera->get_projectionMatrix();
    const float n = camera->get_nearClipPlane();
    const float f = camera->get_farClipPlane();
    // Half the height of the window on the near plane, with the angle turned into radians. With a
    // near plane of 0.3 and a field of view of 60 degrees it is 0.3 * tan(30) = 0.173.
    const float top = n * std::tan(camera->get_fieldOfView() * 0.5f * 3.14159265f / 180.0f);
    const float right = top * camera->get_aspect();
    // A window centred on the axis has to give the camera's own matrix, which shows that the
    // helper and the camera share the same matrix conventions before any shift is tested.
    const Matrix4x4 symmetric =
        LensShiftProjection::PerspectiveOffCenter(-right, right, -top, top, n, f);
    const auto a = own.GetElements();
    const auto b = symmetric.GetElements();
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6f) << "element " << i;

    lens->shiftEnabled = true;
    StepFrame();
    const Matrix4x4 unshifted = camera->get_projectionMatrix();
    EXPECT_NEAR(0.0f, unshifted.e02, 1e-6f);
    EXPECT_NEAR(own.e00, unshifted.e00, 1e-6f);
    // Scaling the shifts by the near distance makes the result independent of it: the window is 2n
    // / e00 wide, so e02 becomes -0.1 * e00, and e12 becomes 0.05 * e11.
    lens->shiftX = 0.1f * n;
    lens->shiftY = -0.05f * n;
    Steps(5);
    const Matrix4x4 shifted = camera->get_projectionMatrix();
    const float width = 2.0f * n / own.e00;
    const float height = 2.0f * n / own.e11;
    EXPECT_NEAR(own.e00, shifted.e00, 1e-5f) << "the window keeps its size";
    EXPECT_NEAR(own.e11, shifted.e11, 1e-5f);
    EXPECT_NEAR(-2.0f * lens->shiftX / width, shifted.e02, 1e-5f)
        << "moved left: the picture moves right";
    EXPECT_NEAR(-2.0f * lens->shiftY / height, shifted.e12, 1e-5f);
    StepFrame();
    // Compared exactly: the matrix has to be built from the same starting window each frame.
    // Shifting the previous frame's result again would change e02 here.
    EXPECT_EQ(shifted.e02, camera->get_projectionMatrix().e02) << "no drift frame to frame";

    lens->shiftEnabled = false;
    StepFrame();
    const auto restored = camera->get_projectionMatrix().GetElements();
    const auto start = lens->startProjection.GetElements();
    for (std::size_t i = 0; i < restored.size(); ++i)
        EXPECT_NEAR(start[i], restored[i], 1e-6f) << "element " << i;
    // Automatic again: the camera follows its own field of view.
    camera->set_fieldOfView(30.0f);
    // e11 is 1 / tan(half the field of view), 3.73 at 30 degrees against 1.73 at 60. A camera
    // still holding an explicitly set matrix would keep the old value and fail.
    EXPECT_GT(camera->get_projectionMatrix().e11, own.e11 * 1.5f);
}

TEST(ViewerCamerasPlayer, TheFieldOfViewPulseWidensAlongItsCurveAndNarrowsBackToTheBase)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Steps(2);
    Orvix::GameObject* controller = FindGameObjectNamed("Viewer");
    ASSERT_NE(nullptr, controller);
    auto* owner = AttachScript<KelvandorTests::CameraSettingsOwner>(*controller);
    ASSERT_NE(nullptr, owner);
    OrvixEngine::Camera* camera = OrvixEngine::Camera::get_main();
    ASSERT_NE(nullptr, camera);
    Kelvandor::FieldOfViewPulse* pulse = owner->pulse;

    // Without a camera or a curve the pulse refuses to start.
    const struct
    {
        OrvixEngine::Camera* camera;
        // Both cases run before a curve is assigned, so the first one also shows that the camera
        // is checked before the curve.
        const char* message;
    } refusals[] = {{nullptr, Kelvandor::UtilityNames::kPulseMissingCamera},
                    {camera, Kelvandor::UtilityNames::kPulseMissingCurve}};
    for (const auto& c : refusals)
    {
        try
        {
            pulse->Prepare(c.camera);
            ADD_FAILURE() << c.message;
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            auto* raised = ScriptCatch<System::Exception>(wrapper);
            ASSERT_NE(nullptr, raised);
            EXPECT_EQ(std::string(c.message), ScriptStringToUTF8(raised->get_Message()));
        }
    }

    // A straight curve: the field of view is base + boost * t / rise.
    auto* keys = ScriptArrayNew<OrvixEngine::Keyframe>(2);
    // Both keys have a slope of 1, equal to the slope between them, so the cubic between the keys
    // is a straight line and the expected values stay simple.
    keys->At(0).Ctor(0.0f, 0.0f, 1.0f, 1.0f);
    keys->At(1).Ctor(1.0f, 1.0f, 1.0f, 1.0f);
    pulse->pulseCurve = ScriptNew<OrvixEngine::AnimationCurve>(keys);
    camera->set_fieldOfView(60.0f);
    pulse->Prepare(camera);
    EXPECT_EQ(60.0f, pulse->baseFieldOfView);
    owner->Run(pulse->PulseUp());
    // Starts one frame in, because Run has already carried the routine through time zero. The
    // first check therefore expects 60.05 and the thirtieth 61.5.
    float t = kFrame;
    for (int i = 0; i < 30; ++i)
    {
        StepFrame();
        EXPECT_NEAR(60.0f + 3.0f * t, camera->get_fieldOfView(), 1e-4f) << "frame " << i;
        t += kFrame;
    }
    // Together with the 30 frames above this passes the full second of widening. A frame adds 0.05
    // degrees, so the last value written may lie just short of 63.
    Steps(40);
    const float widest = camera->get_fieldOfView();
    EXPECT_GT(widest, 62.9f);
    EXPECT_LE(widest, 63.0f) << "no final assignment past the curve";

    // Narrowing from half-way goes on from there and ends on the base.
    camera->set_fieldOfView(61.5f);
    // Run performs the routine's first step at once, which leaves 61.5 in place. The next frame
    // takes off 0.05, and 30 frames cover the remaining 1.5 degrees.
    owner->Run(pulse->PulseDown());
    EXPECT_NEAR(61.5f, camera->get_fieldOfView(), 1e-4f);
    StepFrame();
    EXPECT_NEAR(61.5f - 3.0f * kFrame, camera->get_fieldOfView(), 1e-4f);
    Steps(40);
    EXPECT_EQ(60.0f, camera->get_fieldOfView());

    // No boost: widening ends at once, narrowing sets the base.
    pulse->fieldOfViewBoost = 0.0f;
    // A value away from the base makes a write visible: widening has to leave 65 alone, while
    // narrowing has to set 60 within Run, before another frame.
    camera->set_fieldOfView(65.0f);
    owner->Run(pulse->PulseUp());
    StepFrame();
    EXPECT_EQ(65.0f, camera->get_fieldOfView());
    owner->Run(pulse->PulseDown());
    EXPECT_EQ(60.0f, camera->get_fieldOfView());
}

TEST(ViewerCamerasPlayer, TheViewersIgnoredCornerKeysPitchBandsLimitsAndReset)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Steps(2);
    OrbitPanZoomCamera* viewer = ScriptOfClass<OrbitPanZoomCamera>("Viewer");
    ASSERT_NE(nullptr, viewer);
    OrvixEngine::Transform* camera = OrvixEngine::Camera::get_main()->get_transform();
    const float fade = OrvixEngine::Mathf::Clamp01(viewer->velocityDamping * kFrame);
    auto decayed = [&](float v) { return (0.0f - v) * fade + v; };

    // A press inside the ignored rectangle starts no drag, even once the
    // pointer leaves it.
    TouchDown(40.0f, 100.0f);
    StepFrame();
    TouchMove(40.0f, 30.0f);
    StepFrame();
    EXPECT_FALSE(viewer->dragging);
    EXPECT_EQ(0.0f, viewer->orbitVelocity.y);
    TouchUp(40.0f, 30.0f);
    StepFrame();

    // The left arrow adds 15 degrees a second to the orbit speed each frame.
    float expected = viewer->orbitVelocity.y;
    SetKeyState(276, true);
    for (int i = 0; i < 3; ++i)
    {
        StepFrame();
        // The gain comes before the decay. From rest with a fade of 0.1 the speeds would be 13.5,
        // then (13.5 + 15) * 0.9 = 25.65.
        expected = decayed(expected + 15.0f);
        EXPECT_FLOAT_EQ(expected, viewer->orbitVelocity.y) << i;
    }
    SetKeyState(276, false);

    // Pitched at 70 degrees only negative orbit speeds survive.
    const OrvixEngine::Vector3 angles = camera->get_localEulerAngles();
    camera->set_localEulerAngles(Vector3{70.0f, angles.y, angles.z});
    for (float speed : {5.0f, -5.0f})
    {
        // Set directly, with no key or pointer held, so the frame can only wipe the speed or let
        // it decay.
        viewer->orbitVelocity = Vector3{0.0f, speed, 0.0f};
        StepFrame();
        EXPECT_FLOAT_EQ(speed > 0.0f ? 0.0f : decayed(speed), viewer->orbitVelocity.y) << speed;
    }
    // Puts the ordinary pitch back before the zoom limits are checked.
    camera->set_localEulerAngles(angles);

    // Zooming far either way and lifting past the box stop at its walls.
    SetKeyState(273, true);
    Steps(120);
    SetKeyState(273, false);
    EXPECT_FLOAT_EQ(-0.6f, camera->get_position().z);
    SetKeyState(274, true);
    Steps(240);
    SetKeyState(274, false);
    EXPECT_FLOAT_EQ(-1.8f, camera->get_position().z);
    for (float height : {3.0f, -1.0f})
    {
        const Vector3 at = camera->get_position();
        camera->set_position(Vector3{at.x, height, at.z});
        StepFrame();
        EXPECT_FLOAT_EQ(height > 1.0f ? 1.65f : 0.3f, camera->get_position().y) << height;
    }

    // r during a glide puts the pose back; the velocity keeps acting.
    viewer->zoomVelocity = 6.0f;
    SetKeyState(114, true);
    StepFrame();
    SetKeyState(114, false);
    // The reset comes before the movement in the same frame, and the speed is applied before it
    // decays: 6 * 1/60 puts the camera 0.1 past its home depth.
    EXPECT_NEAR(viewer->homePosition.z + 6.0f * kFrame, camera->get_position().z, 1e-4f);
    EXPECT_NEAR(viewer->homePosition.y, camera->get_position().y, 1e-4f);
    EXPECT_NEAR(viewer->homeEulerAngles.x, camera->get_eulerAngles().x, 1e-3f);
    EXPECT_FLOAT_EQ(decayed(6.0f), viewer->zoomVelocity);

    // The inspector headings sit on the first field of each group, in order.
    System::Type* type = ScriptTypeObjectOf<OrbitPanZoomCamera>();
    std::vector<std::string> seen;
    ScriptArray<System::Reflection::FieldInfo*>* fields = type->GetFields();
    for (std::int32_t i = 0; i < ScriptNullCheck(fields)->Length(); ++i)
    {
        ScriptArray<System::Object*>* attributes = fields->At(i)->GetCustomAttributes(false);
        for (std::int32_t j = 0; j < ScriptNullCheck(attributes)->Length(); ++j)
        {
            if (auto* header = ScriptAs<OrvixEngine::InspectorHeaderAttribute>(attributes->At(j)))
                seen.push_back(ScriptStringToUTF8(header->m_Header) + " " +
                               ScriptStringToUTF8(fields->At(i)->get_Name()));
        }
    }
    const std::vector<std::string> headings = {"Orbit orbitSensitivity", "Panning panSensitivity",
                                               "Zooming zoomSensitivity", "Misc velocityDamping"};
    // Comparing whole lists also catches a heading that is missing, extra, out of order or on
    // another field.
    EXPECT_EQ(headings, seen);
}

TEST(ViewerCamerasPlayer, ThePlayerProgramRunsTheDemoHeadless)
{
    const std::string command = std::string(ORVIX_PLAYER_PATH) + " --headless --frames 120 " +
                                ORVIX_VIEWER_CAMERAS_BUNDLE + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    // system returns a wait status, not an exit code, so it has to be unpacked first. If a signal
    // kills the player, the shell normally still exits, with a code above 128, and the zero check
    // fails.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}
} // namespace
