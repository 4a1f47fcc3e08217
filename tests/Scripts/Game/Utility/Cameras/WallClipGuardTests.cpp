// The camera wall-clip guard against real box colliders in the physics
// module's scene: the probe, the cast it chooses, the obstacle rule, the
// pull-in and release smoothing and the clamp; and the hit sorter.
#include "Scripts/Game/Utility/Cameras/WallClipGuard.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Scripts/Game/Support/PhysicsTestScene.h"
#include "tests/Scripts/Game/Utility/Cameras/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace KelvandorTests
{
namespace
{
using Kelvandor::HitDistanceSorter;
using Kelvandor::WallClipGuard;
using OrvixEngine::GameObject;
using OrvixEngine::Mathf;
using OrvixEngine::RaycastHit;
using OrvixEngine::Vector3;

const float kRest = std::sqrt(20.0f);
const char* const kNullReference =
    "System.NullReferenceException: Object reference not set to an instance of an object.";

class WallClipGuardTest : public CameraRigTest
{
protected:
    static void SetUpTestSuite() { LoadPhysicsOnce(); }
    void SetUp() override
    {
        ASSERT_TRUE(IsPhysXLoaded());
        m_Physics = std::make_unique<PhysicsTestScene>();
        CameraRigTest::SetUp();
    }
    void TearDown() override
    {
        CameraRigTest::TearDown();
        m_Physics.reset();
    }

    // A rig at the origin, its pivot looking along +z, the camera at
    // (0, 2, -4) below it; started.
    WallClipGuard* MakeGuard()
    {
        RigParts parts = MakeRig(Vector3{0.0f, 2.0f, -4.0f});
        m_Camera = parts.camera;
        auto* guard = parts.rig->AddComponent<WallClipGuard>();
        parts.rig->SetActive(true);
        RunTestFrame();
        return guard;
    }
    // A 10 x 10 slab whose faces lie at z near and far.
    GameObject* Slab(const char* name, float nearZ, float farZ)
    {
        GameObject* slab = Keep(Make(name));
        slab->get_transform()->set_position(Vector3{0.0f, 0.0f, (nearZ + farZ) * 0.5f});
        auto* box = slab->AddComponent<OrvixEngine::BoxCollider>();
        box->set_size(Vector3{10.0f, 10.0f, std::fabs(farZ - nearZ)});
        return slab;
    }
    // A step by the guard alone (the engine's late update runs it too).
    float CameraZ() { return m_Camera->get_transform()->get_localPosition().z; }

    std::unique_ptr<PhysicsTestScene> m_Physics;
    GameObject* m_Camera = nullptr;
};

TEST_F(WallClipGuardTest, TheRestingDistanceIsTheCamerasLengthAndItMovesOntoTheBackAxis)
{
    WallClipGuard* guard = MakeGuard();
    EXPECT_NEAR(4.4721f, guard->restDistance, 1e-4f);
    const Vector3 local = m_Camera->get_transform()->get_localPosition();
    EXPECT_EQ(0.0f, local.x);
    EXPECT_EQ(0.0f, local.y) << "its height is lost";
    EXPECT_NEAR(-4.4721f, local.z, 1e-4f);
    EXPECT_FALSE(guard->get_IsClipping());
    EXPECT_NEAR(0.1f, guard->probeRay.get_origin().z, 1e-6f)
        << "the sweep starts a radius in front";
}

TEST_F(WallClipGuardTest, AWallPullsTheCameraInQuicklyAndItsRemovalLetsItOutSlowly)
{
    WallClipGuard* guard = MakeGuard();
    GameObject* wall = Slab("Wall", -1.0f, -1.5f);
    RunTestFrame();
    // The first step after the wall appears: the pull-in time.
    float velocity = 0.0f;
    const float dt = OrvixEngine::Time::get_deltaTime();
    EXPECT_TRUE(guard->get_IsClipping());
    EXPECT_NEAR(-Mathf::SmoothDamp(kRest, 1.0f, velocity, 0.05f,
                                   std::numeric_limits<float>::infinity(), dt),
                CameraZ(), 1e-3f);
    RunSeconds(0.5);
    EXPECT_NEAR(-1.0f, CameraZ(), 1e-3f);

    wall->SetActive(false);
    RunTestFrame();
    EXPECT_FALSE(guard->get_IsClipping());
    velocity = 0.0f;
    EXPECT_NEAR(
        -Mathf::SmoothDamp(1.0f, kRest, velocity, 0.4f, std::numeric_limits<float>::infinity(), dt),
        CameraZ(), 1e-3f);
    RunSeconds(4.0);
    EXPECT_NEAR(-kRest, CameraZ(), 1e-3f);
}

TEST_F(WallClipGuardTest, TheDistanceIsClampedToTheClosestAllowedOne)
{
    struct Case
    {
        const char* name;
        float nearZ;
        float farZ;
    };
    // A wall 0.3 behind; a wall around the probe hit from the ray's start in
    // front of the pivot (a negative wanted distance).
    const Case cases[] = {{"Close", -0.3f, -0.6f}, {"Around", 0.15f, 0.05f}};
    for (const Case& c : cases)
    {
        WallClipGuard* guard = MakeGuard();
        GameObject* wall = Slab(c.name, c.nearZ, c.farZ);
        RunSeconds(1.0);
        EXPECT_TRUE(guard->get_IsClipping()) << c.name;
        EXPECT_NEAR(-0.5f, CameraZ(), 1e-4f) << c.name;
        wall->SetActive(false);
        guard->get_gameObject()->SetActive(false);
    }
}

TEST_F(WallClipGuardTest, AProbeInsideAWallCastsAShorterRayFromFurtherInFront)
{
    // The wall holds the probe and the ray's start, so the ray only meets
    // what lies behind it, up to 4.372 along.
    struct Case
    {
        float backFace;
        bool clipping;
        float z;
    };
    const Case cases[] = {{-4.1f, true, -4.1f}, {-4.25f, false, -kRest}};
    for (const Case& c : cases)
    {
        WallClipGuard* guard = MakeGuard();
        GameObject* around = Slab("Around", 0.3f, -0.05f);
        GameObject* back = Slab("Back", c.backFace, c.backFace - 0.5f);
        RunSeconds(1.0);
        EXPECT_NEAR(0.2f, guard->probeRay.get_origin().z, 1e-6f);
        EXPECT_EQ(c.clipping, guard->get_IsClipping()) << c.backFace;
        EXPECT_NEAR(c.z, CameraZ(), 1e-3f) << c.backFace;
        // The sweep of a free probe reaches the same back wall.
        around->SetActive(false);
        RunSeconds(1.0);
        EXPECT_TRUE(guard->get_IsClipping()) << c.backFace;
        EXPECT_NEAR(c.backFace, CameraZ(), 1e-3f) << c.backFace;
        back->SetActive(false);
        guard->get_gameObject()->SetActive(false);
    }
}

TEST_F(WallClipGuardTest, TriggersAndBodiesWithTheIgnoreTagAreNoObstacles)
{
    WallClipGuard* guard = MakeGuard();
    GameObject* trigger = Slab("Trigger", -1.0f, -1.5f);
    trigger->GetComponent<OrvixEngine::BoxCollider>()->set_isTrigger(true);
    GameObject* runner = Slab("Runner", -2.0f, -2.5f);
    runner->set_tag(Kelvandor::UtilityNames::PlayerTag());
    auto* body = runner->AddComponent<OrvixEngine::Rigidbody>();
    body->set_isKinematic(true);
    RunSeconds(0.5);
    EXPECT_FALSE(guard->get_IsClipping());
    EXPECT_NEAR(-kRest, CameraZ(), 1e-4f);

    // An ignored body around the probe keeps the sweep, which reaches a wall
    // past the ray's length.
    runner->SetActive(false);
    GameObject* around = Slab("Carried", 0.3f, -0.05f);
    around->set_tag(Kelvandor::UtilityNames::PlayerTag());
    around->AddComponent<OrvixEngine::Rigidbody>()->set_isKinematic(true);
    Slab("Back", -4.25f, -4.75f);
    RunSeconds(1.0);
    EXPECT_NEAR(0.1f, guard->probeRay.get_origin().z, 1e-6f);
    EXPECT_TRUE(guard->get_IsClipping());
    EXPECT_NEAR(-4.25f, CameraZ(), 1e-3f);

    // A body under another tag counts.
    runner->set_tag(ScriptStringNew("Untagged"));
    runner->SetActive(true);
    RunSeconds(0.5);
    EXPECT_NEAR(-2.0f, CameraZ(), 1e-3f);
}

TEST_F(WallClipGuardTest, IsClippingIsRecomputedEveryStep)
{
    WallClipGuard* guard = MakeGuard();
    guard->set_IsClipping(true);
    guard->LateStep();
    EXPECT_FALSE(guard->get_IsClipping());
    Slab("Wall", -1.0f, -1.5f);
    RunTestFrame();
    guard->set_IsClipping(false);
    guard->LateStep();
    EXPECT_TRUE(guard->get_IsClipping());
}

TEST_F(WallClipGuardTest, WithoutACameraStartAndEveryStepRaise)
{
    RigParts parts = MakeRig(Vector3{0.0f, 0.0f, -4.0f}, false);
    auto* guard = parts.rig->AddComponent<WallClipGuard>();
    EXPECT_EQ(kNullReference, Raised([&] { guard->Start(); }));
    EXPECT_EQ(kNullReference, Raised([&] { guard->LateStep(); }));
}

TEST_F(WallClipGuardTest, TheSorterOrdersHitsByDistanceAndRefusesOtherValues)
{
    auto* sorter = ScriptNew<HitDistanceSorter>();
    auto* hits = ScriptArrayNew<RaycastHit>(5);
    const float distances[] = {3.0f, 1.0f, 2.0f, 1.0f, 0.5f};
    for (int i = 0; i < 5; ++i)
    {
        hits->At(i).m_Distance = distances[i];
        hits->At(i).m_FaceID = i;
    }
    ScriptArraySort(hits, ScriptCast<System::Collections::IComparer>(sorter));
    const float sorted[] = {0.5f, 1.0f, 1.0f, 2.0f, 3.0f};
    const std::int32_t faces[] = {4, 1, 3, 2, 0};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(sorted[i], hits->At(i).m_Distance);
        EXPECT_EQ(faces[i], hits->At(i).m_FaceID) << "equal distances keep their order";
    }

    System::Object* hit = ScriptBoxValue(hits->At(0));
    EXPECT_EQ(kNullReference, Raised([&] { sorter->Compare(nullptr, hit); }));
    EXPECT_EQ("System.InvalidCastException: Unable to cast object of type 'System.Single' to type "
              "'OrvixEngine.RaycastHit'.",
              Raised([&] { sorter->Compare(hit, ScriptBoxValue(1.0f)); }));
    EXPECT_EQ("System.ArgumentNullException: Value cannot be null.",
              Raised([&] { ScriptArraySort(hits, nullptr); }));
}
} // namespace
} // namespace KelvandorTests
