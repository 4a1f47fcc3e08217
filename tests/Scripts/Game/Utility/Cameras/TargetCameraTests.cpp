// The look-at and hand-held cameras and the field-of-view fit, in the game
// tests' engine under its stepped clock.
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/Game/Utility/Cameras/FieldOfViewFit.h"
#include "Scripts/Game/Utility/Cameras/LookAtCamera.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Scripts/Game/Utility/Cameras/CameraTestSupport.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KelvandorTests
{
namespace
{
using Kelvandor::CameraUpdateEntry;
using Kelvandor::FieldOfViewFit;
using Kelvandor::HandHeldCamera;
using Kelvandor::LookAtCamera;
using OrvixEngine::GameObject;
using OrvixEngine::Mathf;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;

class LookAtCameraTest : public CameraRigTest
{
protected:
    // Builds a camera of type T that advances only when a test calls UpdateEntry2. Its rest
    // rotation and ranges are set while the owner is inactive, so they are in place when the
    // component starts up; the one frame at the end lets that happen.
    template <class T> T* MakeLooker(Vector3 target, Quaternion rest, Vector2 ranges)
    {
        // Tests may build several cameras in a row. Switching the older subject off leaves the new
        // one as the fixture's only active object with the player tag.
        if (m_Target != nullptr)
            m_Target->SetActive(false);
        m_Target = MakePlayer("Subject", target);
        GameObject* owner = Keep(Make("Looker", nullptr, false));
        owner->get_transform()->set_localRotation(rest);
        auto* camera = owner->AddComponent<T>();
        camera->angleRange = ranges;
        camera->updateEntry = CameraUpdateEntry::Manual;
        owner->SetActive(true);
        RunTestFrame();
        return camera;
    }
    // Frames, each followed by one step.
    static void Steps(LookAtCamera* camera, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The frame comes first so that each step sees a newly advanced clock.
            RunTestFrame();
            camera->UpdateEntry2();
        }
    }
    // The look-at part of the rotation, without any sway. The pitch is negated because
    // smoothedAngles.x grows upwards while a positive Euler x turns the view down: a value of 5
    // becomes Euler(-5, ...).
    static Quaternion LookAtRotation(LookAtCamera* camera)
    {
        return camera->restRotation *
               Quaternion::Euler(-camera->smoothedAngles.x, camera->smoothedAngles.y, 0.0f);
    }
    GameObject* m_Target = nullptr;
};

TEST_F(LookAtCameraTest, TheDefaultRangesKeepTheRestRotationWhateverTheTargetDoes)
{
    const Quaternion rest = Quaternion::Euler(10.0f, 20.0f, 0.0f);
    LookAtCamera* camera = MakeLooker<LookAtCamera>(Vector3{5.0f, 3.0f, 1.0f}, rest, Vector2{0, 0});
    // A range of 0 allows half of 0 to either side, so wherever the subject stands, both angles
    // are clamped to 0 and the rest rotation remains.
    const Vector3 places[] = {{-4.0f, 1.0f, 2.0f}, {0.0f, -6.0f, -3.0f}, {8.0f, 8.0f, 8.0f}};
    for (const Vector3& place : places)
    {
        m_Target->get_transform()->set_position(place);
        Steps(camera, 10);
        EXPECT_LT(AngleBetween(rest, camera->get_transform()->get_localRotation()), 0.01f);
    }
    EXPECT_EQ(0.0f, camera->get_transform()->get_position().x) << "it never moves";
}

TEST_F(LookAtCameraTest, TheAnglesFollowTheTargetWithinHalfTheRanges)
{
    // Ranges are full widths, x for pitch and y for yaw, so {20, 60} allows 10 degrees up or down
    // and 30 to each side. The target at (10, 0, 10) lies at a yaw of 45, outside that.
    LookAtCamera* camera = MakeLooker<LookAtCamera>(Vector3{10.0f, 0.0f, 10.0f},
                                                    Quaternion::Euler(0, 0, 0), Vector2{20, 60});
    // A short smoothing time lets a hundred steps settle well within the tolerance of 0.01.
    camera->followSmoothTime = 0.05f;
    Steps(camera, 100);
    EXPECT_NEAR(30.0f, camera->smoothedAngles.y, 0.01f) << "45 clamped to 30";
    // One up and ten ahead is a pitch of about 5.71 degrees. That lies inside the limit of 10, so
    // the angle is reached in full and not clamped.
    m_Target->get_transform()->set_position(Vector3{0.0f, 1.0f, 10.0f});
    Steps(camera, 100);
    EXPECT_NEAR(0.0f, camera->smoothedAngles.y, 0.01f);
    EXPECT_NEAR(std::atan2(1.0f, 10.0f) * 57.29578f, camera->smoothedAngles.x, 0.01f);
    EXPECT_GT(camera->get_transform()->get_forward().y, 0.0f) << "an upward target turns it up";
}

TEST_F(LookAtCameraTest, ATargetBehindTurnsTheShorterWayWithAFullYawRange)
{
    // The subject starts 10 units away at a yaw of 170 degrees. A range of 360 allows 180 to each
    // side, so neither 170 nor the later -170 is clamped.
    LookAtCamera* camera = MakeLooker<LookAtCamera>(
        Vector3{10.0f * std::sin(170.0f / 57.29578f), 0.0f, 10.0f * std::cos(170.0f / 57.29578f)},
        Quaternion::Euler(0, 0, 0), Vector2{0, 360});
    camera->followSmoothTime = 0.05f;
    Steps(camera, 100);
    ASSERT_NEAR(170.0f, camera->smoothedAngles.y, 0.01f);
    // -170 degrees lies 20 degrees further on, not 340 back.
    m_Target->get_transform()->set_position(
        Vector3{-10.0f * std::sin(170.0f / 57.29578f), 0.0f, 10.0f * std::cos(170.0f / 57.29578f)});
    // One step is enough to show the direction: the yaw must already have grown, not started back
    // through 0.
    Steps(camera, 1);
    EXPECT_GT(camera->smoothedAngles.y, 170.0f);
    Steps(camera, 100);
    // The smoothed yaw is not folded back at 180. It settles at 170 + 20 = 190, the same heading
    // as -170.
    EXPECT_NEAR(190.0f, camera->smoothedAngles.y, 0.01f);
}

TEST_F(LookAtCameraTest, TheSwayIsTheNoiseOfEachStepOnTopOfTheLookAtAndNeverAddsUp)
{
    struct Case
    {
        float baseSway;
        float trackingSway;
    };
    // The cases cover both sways together, the base sway alone, none at all, and the tracking sway
    // alone.
    const Case cases[] = {{0.5f, 0.5f}, {2.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 3.0f}};
    for (const Case& c : cases)
    {
        // A new camera for each case means that no angle or velocity is carried over from the one
        // before.
        HandHeldCamera* camera = MakeLooker<HandHeldCamera>(
            Vector3{3.0f, 1.0f, 10.0f}, Quaternion::Euler(0, 15, 0), Vector2{40, 90});
        camera->baseSway = c.baseSway;
        camera->trackingSway = c.trackingSway;
        camera->trackingBias = 0.25f;
        for (int i = 0; i < 100; ++i)
        {
            // The target circles, so the angles keep moving.
            const float angle = static_cast<float>(i) * 0.1f;
            m_Target->get_transform()->set_position(
                Vector3{6.0f * std::sin(angle), 2.0f * std::cos(angle), 10.0f});
            Steps(camera, 1);
            // The time is read after the step, because Steps runs the frame that moves the clock
            // and the camera sampled its noise at that moment.
            const float t = OrvixEngine::Time::get_time() * camera->swayRate;
            const float a = Mathf::PerlinNoise(0.0f, t);
            // The second channel is sampled 100 further along, so pitch and yaw sway independently
            // of each other.
            const float b = Mathf::PerlinNoise(0.0f, t + 100.0f);
            // Noise is centred by taking off 0.5: with a = 0.7, a base sway of 2 and no tracking
            // sway, x is 0.2 * 2 = 0.4 degrees. The tracking part grows with the angular velocity
            // and is subtracted for pitch, matching the negated pitch in LookAtRotation.
            const float x = (a - 0.5f) * c.baseSway -
                            (a - 0.5f + 0.25f) * (c.trackingSway * camera->angleVelocity.x);
            const float y = (b - 0.5f) * c.baseSway +
                            (b - 0.5f + 0.25f) * (c.trackingSway * camera->angleVelocity.y);
            // The expected rotation is built from this step's noise alone. If the camera kept the
            // sway of earlier steps, the difference would build up over the hundred steps.
            const Quaternion expected = LookAtRotation(camera) * Quaternion::Euler(x, y, 0.0f);
            ASSERT_LT(AngleBetween(expected, camera->get_transform()->get_localRotation()), 0.02f)
                << c.baseSway << " " << c.trackingSway << " step " << i;
            if (c.baseSway == 0.0f && c.trackingSway == 0.0f)
            {
                ASSERT_LT(AngleBetween(LookAtRotation(camera),
                                       camera->get_transform()->get_localRotation()),
                          0.01f);
            }
        }
    }
}

TEST_F(LookAtCameraTest, ANullTargetRaisesAfterTheRestRotationIsRestored)
{
    LookAtCamera* camera = MakeLooker<LookAtCamera>(Vector3{1.0f, 0.0f, 10.0f},
                                                    Quaternion::Euler(0, 0, 0), Vector2{0, 60});
    // With the search left on, the tagged subject, which is still active, could be picked up in
    // place of the null.
    camera->autoFindPlayer = false;
    camera->SetTarget(nullptr);
    EXPECT_EQ(
        "System.NullReferenceException: Object reference not set to an instance of an object.",
        Raised([&] { camera->UpdateEntry2(); }));
}

// -- The field-of-view fit ----------------------------------------------------

// Mesh uploads land in memory; one device for the whole run.
MemoryBufferGfxDevice& FitTestDevice()
{
    // The device is held by pointer and never deleted, so it stays valid until the process ends.
    static MemoryBufferGfxDevice* s_Device = new MemoryBufferGfxDevice();
    return *s_Device;
}

class FieldOfViewFitTest : public CameraRigTest
{
protected:
    void SetUp() override
    {
        // The device has to be in place before the base set-up and the meshes made after it. The
        // capabilities are reset whenever the device changes, so none are kept from another one.
        SetGfxDevice(&FitTestDevice());
        SetRealGfxDevice(&FitTestDevice());
        ResetDeviceCaps();
        CameraRigTest::SetUp();
    }
    void TearDown() override
    {
        // The base goes first, so whatever it releases still finds a device; only then is the
        // device taken away.
        CameraRigTest::TearDown();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }
    // A renderer with a mesh whose bounds have the half size, on a new child
    // of the parent (or a new root object) at the position.
    template <class R = OrvixEngine::MeshRenderer>
    GameObject* Sized(const char* name, float halfSize, Vector3 position,
                      Transform* parent = nullptr)
    {
        GameObject* object = parent != nullptr ? Make(name, parent) : Keep(Make(name));
        object->get_transform()->set_position(position);
        auto* mesh = Keep(ScriptNew<OrvixEngine::Mesh>());
        auto* vertices = ScriptArrayNew<Vector3>(2);
        // Two opposite corners are enough to span the bounds. With a half size of 2 the half
        // extents are 2, 1 and 0.5, so x is the largest and equals halfSize.
        vertices->At(0) = Vector3{-halfSize, -halfSize * 0.5f, -halfSize * 0.25f};
        vertices->At(1) = Vector3{halfSize, halfSize * 0.5f, halfSize * 0.25f};
        mesh->set_vertices(vertices);
        object->AddComponent<OrvixEngine::MeshFilter>()->set_sharedMesh(mesh);
        object->AddComponent<R>();
        return object;
    }
    // Tags the target and builds a rig whose fit finds it by that tag, so the tag must be set
    // before the rig is activated. m_Camera is replaced on each call, which means Settled reads
    // the camera of the latest rig, and a fit from an earlier call must not be passed to it.
    FieldOfViewFit* MakeFit(GameObject* target)
    {
        target->set_tag(Kelvandor::UtilityNames::PlayerTag());
        RigParts parts = MakeRig(Vector3{0.0f, 0.0f, 0.0f});
        auto* fit = parts.rig->AddComponent<FieldOfViewFit>();
        fit->updateEntry = CameraUpdateEntry::Manual;
        parts.rig->SetActive(true);
        RunTestFrame();
        m_Camera = parts.camera->GetComponent<OrvixEngine::Camera>();
        return fit;
    }
    // The field of view after a long settle.
    float Settled(FieldOfViewFit* fit)
    {
        for (int i = 0; i < 400; ++i)
        {
            RunTestFrame();
            fit->UpdateEntry2();
        }
        return m_Camera->get_fieldOfView();
    }
    OrvixEngine::Camera* m_Camera = nullptr;
};

TEST_F(FieldOfViewFitTest, TheViewFitsTheLargestHalfSizeAtItsDistance)
{
    struct Case
    {
        float halfSize;
        float distance;
        float zoom;
        float degrees;
    };
    // The settled view is atan2(half size, distance) * zoom. For 1 at distance 10 that is 5.7106
    // degrees, doubled to 11.421 by a zoom of 2. At distance 0 the angle is 90 whatever the size,
    // so a zoom of 0.5 gives 45.
    const Case cases[] = {{1.0f, 10.0f, 2.0f, 11.421f},
                          {1.0f, 10.0f, 1.0f, 5.7106f},
                          {2.0f, 0.0f, 0.5f, 45.0f},
                          {3.0f, 0.0f, 1.0f, 90.0f}};
    for (const Case& c : cases)
    {
        GameObject* target =
            Sized(c.distance > 0 ? "Far" : "Near", c.halfSize, Vector3{0.0f, 0.0f, c.distance});
        FieldOfViewFit* fit = MakeFit(target);
        fit->zoomFactor = c.zoom;
        EXPECT_FLOAT_EQ(c.halfSize, fit->targetSize);
        EXPECT_NEAR(c.degrees, Settled(fit), 0.01f) << c.halfSize << " " << c.distance;
        // An old target left active would still carry the player tag when the next rig searches
        // for one.
        target->SetActive(false);
    }
}

TEST_F(FieldOfViewFitTest, ExcludedRenderersAreLeftOutByExactClass)
{
    // Only excluded renderers: the size is 0 and so is the wanted view.
    GameObject* trails = Keep(Make("Trails"));
    trails->get_transform()->set_position(Vector3{0.0f, 0.0f, 10.0f});
    Sized<OrvixEngine::TrailRenderer>("Trail", 3.0f, Vector3{0, 0, 10}, trails->get_transform());
    Sized<OrvixEngine::LineRenderer>("Line", 3.0f, Vector3{0, 0, 10}, trails->get_transform());
    Sized<OrvixEngine::ParticleSystemRenderer>("Sparks", 3.0f, Vector3{0, 0, 10},
                                               trails->get_transform());
    EXPECT_EQ(0.0f, FieldOfViewFit::LargestBoundsExtent(trails->get_transform(), false));
    FieldOfViewFit* fit = MakeFit(trails);
    EXPECT_EQ(0.0f, fit->targetSize);
    EXPECT_NEAR(0.0f, Settled(fit), 0.01f);

    // A mesh renderer beside them is measured alone; a second one grows it.
    GameObject* body = Sized("Body", 1.0f, Vector3{0, 0, 10}, trails->get_transform());
    EXPECT_FLOAT_EQ(1.0f, FieldOfViewFit::LargestBoundsExtent(trails->get_transform(), false));
    // The body covers x from -1 to 1 and the wing from 2 to 4. Their joint bounds run from -1 to
    // 4, a width of 5 and so a half size of 2.5.
    Sized("Wing", 1.0f, Vector3{3, 0, 10}, trails->get_transform());
    EXPECT_FLOAT_EQ(2.5f, FieldOfViewFit::LargestBoundsExtent(trails->get_transform(), false));
    // An inactive child does not count.
    body->SetActive(false);
    EXPECT_FLOAT_EQ(1.0f, FieldOfViewFit::LargestBoundsExtent(trails->get_transform(), false));
}

TEST_F(FieldOfViewFitTest, SetTargetMeasuresAtOnceAndAGrowingTargetIsNotMeasuredAgain)
{
    GameObject* small = Sized("Small", 1.0f, Vector3{0, 0, 10});
    FieldOfViewFit* fit = MakeFit(small);
    ASSERT_FLOAT_EQ(1.0f, fit->targetSize);
    // The bounds are now four times as large, and the frames run by Settled give the fit every
    // chance to notice; the size must still be the one taken at the start.
    small->get_transform()->set_localScale(Vector3{4.0f, 4.0f, 4.0f});
    Settled(fit);
    EXPECT_FLOAT_EQ(1.0f, fit->targetSize) << "measured only when set";

    GameObject* large = Sized("Large", 2.0f, Vector3{0, 0, 20});
    // No frame runs before the next check, so the measuring has to happen inside SetTarget.
    fit->SetTarget(large->get_transform());
    EXPECT_FLOAT_EQ(2.0f, fit->targetSize);
    EXPECT_EQ(
        "System.NullReferenceException: Object reference not set to an instance of an object.",
        Raised([&] { fit->SetTarget(nullptr); }));
    EXPECT_EQ(nullptr, fit->GetTarget()) << "stored before the measure";
}
} // namespace
} // namespace KelvandorTests
