// Colliders on GameObjects: their shapes on static actors with flags and
// filter data, the scaled geometry of each kind, and how shapes follow
// layer, handled messages, activity and Transform; a body made through the
// physics layer resting on a collider's shape, and a stepped scene that
// gives the same poses on 0 and 4 job workers.
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/BatchingRenderers.h"
#include "tests/Support/HexFixture.h"
#include "tests/Support/PhysicsScenes.h"

#include <cstring>
#include <vector>

namespace
{
// The bits are 1 for simulation, 2 for query, 4 for trigger and 8 for visualization. A trigger
// swaps the simulation bit for the trigger bit because PhysX does not allow both on one shape.
constexpr std::uint32_t kStaticShapeFlags = 0x0B; // simulation, query, visualization
constexpr std::uint32_t kTriggerShapeFlags = 0x0E; // query, trigger, visualization

class ColliderTest : public PhysicsTest
{
};

// A component whose handled-messages bits a test sets, as a script that
// defines the collision messages would.
class HandledMessagesComponent : public Orvix::Component
{
public:
    HandledMessagesComponent(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}
    // Returns the mask as it is at the time of the call. A later change reaches the shapes only
    // once the GameObject is told to refresh its handled messages.
    std::uint32_t GetHandledMessages() override { return m_Mask; }
    std::uint32_t m_Mask = 0;
};

// The mask is set before the component is attached, so a collider added afterwards gets its pair
// requests from it without a refresh.
HandledMessagesComponent& AttachHandledMessages(Orvix::GameObject& gameObject, std::uint32_t mask)
{
    auto* component = NewObjectOfClass<HandledMessagesComponent>(kMemBaseObject, kCreateObjectDefault);
    component->AllocateInstanceID();
    component->m_Mask = mask;
    AttachComponent(gameObject, *component);
    return *component;
}

physx::PxShape& ShapeOf(const Collider& collider)
{
    physx::PxShape* shape = collider.GetShape();
    EXPECT_NE(shape, nullptr);
    return *shape;
}

// PhysX keeps shape flags in eight bits; the cast takes them out of the flag type so they compare
// with the constants above.
std::uint32_t FlagsOf(const Collider& collider)
{
    return static_cast<std::uint8_t>(ShapeOf(collider).getFlags());
}

// Combines the actor's pose with the shape's pose inside it, so a test need not know which of the
// two carries the collider's centre or a capsule's axis rotation.
physx::PxTransform ShapeWorldPose(const Collider& collider)
{
    const physx::PxShape& shape = ShapeOf(collider);
    return shape.getActor()->getGlobalPose() * shape.getLocalPose();
}

// Checks each axis on its own, so a failure names the axis that is off.
void ExpectNear(const physx::PxVec3& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
} // namespace

TEST_F(ColliderTest, AColliderWithoutABodyGetsAStaticActorOfItsOwnWithItsFlagsAndFilterData)
{
    struct Case
    {
        bool trigger;
        std::uint32_t flags;
    };
    for (const Case c : {Case{false, kStaticShapeFlags}, Case{true, kTriggerShapeFlags}})
    {
        SCOPED_TRACE(c.trigger);
        Orvix::GameObject& gameObject = MakeGameObject("box", {"BoxCollider"});
        gameObject.SetLayer(9);
        auto& box = Get<BoxCollider>(gameObject);
        box.SetIsTrigger(c.trigger);
        // The layer and trigger setting were changed after the GameObject already had its
        // collider; Recreate builds the shape from the current values before it is inspected.
        box.Recreate();
        physx::PxShape& shape = ShapeOf(box);
        EXPECT_EQ(FlagsOf(box), c.flags);
        EXPECT_EQ(shape.userData, &box);
        EXPECT_EQ(shape.getActor()->getType(), physx::PxActorType::eRIGID_STATIC);
        // The collider is found through the shape's userData. The actor's stays null, since no
        // body stands behind it.
        EXPECT_EQ(shape.getActor()->userData, nullptr);
        EXPECT_EQ(shape.getActor()->getScene(), GetPxScene());
        EXPECT_EQ(shape.getNbMaterials(), 1u);
        EXPECT_EQ(shape.getContactOffset(), 0.01f);
        const physx::PxFilterData simulation = shape.getSimulationFilterData();
        // The 64-bit address is split over two 32-bit words: the low half goes to word1 and the
        // high half to word3. An address of 0x512345678, for example, gives 0x12345678 and 0x5.
        // Word0 holds the layer, and word2 is 1 for simulation but 0 for queries.
        const std::uint64_t address = reinterpret_cast<std::uintptr_t>(&box);
        EXPECT_EQ(simulation, physx::PxFilterData(9, std::uint32_t(address), 1, std::uint32_t(address >> 32)));
        EXPECT_EQ(shape.getQueryFilterData(),
                  physx::PxFilterData(9, std::uint32_t(address), 0, std::uint32_t(address >> 32)));
        EXPECT_EQ(box.GetAttachedRigidbody(), nullptr);
    }
}

// Word0 carries the layer in its low byte and the pair requests above it, so both must survive
// when either is rewritten.
TEST_F(ColliderTest, HandledMessagesChooseThePairRequestsAndAMaskChangeRewritesThem)
{
    // The GameObject starts without a collider so that the message component can be there first.
    // The first shape is then built with the requests already in place: 0x21C00 with layer 4 gives
    // 0x21C04.
    Orvix::GameObject& stay = MakeGameObject("stay", {});
    stay.SetLayer(4);
    AttachHandledMessages(stay, 1);
    AddComponentByName(stay, "SphereCollider", nullptr);
    EXPECT_EQ(ShapeOf(Get<SphereCollider>(stay)).getSimulationFilterData().word0, 0x21C00u | 4);

    Orvix::GameObject& enter = MakeGameObject("enter", {});
    HandledMessagesComponent& messages = AttachHandledMessages(enter, 2);
    AddComponentByName(enter, "SphereCollider", nullptr);
    physx::PxShape& shape = ShapeOf(Get<SphereCollider>(enter));
    EXPECT_EQ(shape.getSimulationFilterData().word0, 0x21400u);

    // Setting the mask alone changes nothing on the shape; the refresh does. Checking through the
    // same shape reference shows that the filter data is rewritten in place and the shape is not
    // made again.
    messages.m_Mask = 3;
    enter.RefreshHandledMessages();
    // Masks 1 and 3 give the same requests: 0x21C00 already contains every bit of 0x21400, so
    // adding the second message to the first adds nothing.
    EXPECT_EQ(shape.getSimulationFilterData().word0, 0x21C00u);
    messages.m_Mask = 0;
    enter.RefreshHandledMessages();
    EXPECT_EQ(shape.getSimulationFilterData().word0, 0u);
    // Losing all messages clears the requests in word0 but leaves word2 as it was.
    EXPECT_EQ(shape.getSimulationFilterData().word2, 1u);
}

TEST_F(ColliderTest, ALayerChangeRewritesOnlyTheLowByteOfBothRecords)
{
    Orvix::GameObject& gameObject = MakeGameObject("layered", {});
    AttachHandledMessages(gameObject, 2);
    AddComponentByName(gameObject, "BoxCollider", nullptr);
    auto& box = Get<BoxCollider>(gameObject);
    // Sets 0x10 in the simulation record's word2, a bit that a careless rewrite on a layer change
    // would lose.
    box.SetCollisionsDisabled(true);
    physx::PxShape& shape = ShapeOf(box);
    physx::PxFilterData query = shape.getQueryFilterData();
    // A marker written straight to the shape, unknown to the collider. It would vanish if the
    // layer change rebuilt the query record instead of editing it.
    query.word2 = 0x77;
    shape.setQueryFilterData(query);

    gameObject.SetLayer(13);
    const physx::PxFilterData simulation = shape.getSimulationFilterData();
    // The low byte goes from 0 to 13 and the requests above it stay, giving 0x2140D in both
    // records.
    EXPECT_EQ(simulation.word0, 0x21400u | 13);
    EXPECT_EQ(simulation.word2, 1u | 0x10);
    EXPECT_EQ(shape.getQueryFilterData().word0, 0x21400u | 13);
    EXPECT_EQ(shape.getQueryFilterData().word2, 0x77u);
}

// A shape needs both an enabled collider and an active GameObject. Each of the two is switched
// while the other is off, and the static actor has to come and go with the shape.
TEST_F(ColliderTest, EnabledOffAndOnWhileInactiveLeavesNoShape)
{
    Orvix::GameObject& gameObject = MakeGameObject("sleeper", {"CapsuleCollider"});
    auto& capsule = Get<CapsuleCollider>(gameObject);
    ASSERT_NE(capsule.GetShape(), nullptr);
    gameObject.SetActive(false);
    EXPECT_EQ(capsule.GetShape(), nullptr);
    capsule.SetEnabled(false);
    // Enabling must not create a shape here, because the GameObject is still inactive. Activation
    // makes it later.
    capsule.SetEnabled(true);
    EXPECT_EQ(capsule.GetShape(), nullptr);
    // An actor left behind without a shape would not show through GetShape, so the scene's static
    // actors are counted too.
    EXPECT_EQ(Scene().getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_STATIC), 0u);
    gameObject.SetActive(true);
    EXPECT_NE(capsule.GetShape(), nullptr);
    capsule.SetEnabled(false);
    EXPECT_EQ(capsule.GetShape(), nullptr);
    EXPECT_EQ(Scene().getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_STATIC), 0u);
}

TEST_F(ColliderTest, ScaledGeometryOfEachKind)
{
    constexpr float kHalfSqrt2 = 0.70710677f;
    {
        Orvix::GameObject& gameObject = MakeGameObject("box", {});
        // The scale is set before the collider is added, so this covers the shape's creation and
        // not a later resize. Half of the unit size gives 0.5 x 2 = 1 and 0.5 x 3 = 1.5 with the
        // sign dropped. The zero axis becomes the smallest float step at 1, since PhysX rejects a
        // box without thickness.
        gameObject.GetTransform()->SetLocalScale(Vector3f(2.0f, -3.0f, 0.0f));
        AddComponentByName(gameObject, "BoxCollider", nullptr);
        physx::PxBoxGeometry box;
        ASSERT_TRUE(ShapeOf(Get<BoxCollider>(gameObject)).getBoxGeometry(box));
        EXPECT_EQ(box.halfExtents.x, 1.0f);
        EXPECT_EQ(box.halfExtents.y, 1.5f);
        EXPECT_EQ(box.halfExtents.z, 1.1920929e-7f);
    }
    {
        Orvix::GameObject& gameObject = MakeGameObject("sphere", {});
        // A sphere cannot be stretched, so the largest scale counts: 0.5 x 4 = 2.
        gameObject.GetTransform()->SetLocalScale(Vector3f(1.0f, 4.0f, 2.0f));
        AddComponentByName(gameObject, "SphereCollider", nullptr);
        physx::PxSphereGeometry sphere;
        ASSERT_TRUE(ShapeOf(Get<SphereCollider>(gameObject)).getSphereGeometry(sphere));
        EXPECT_EQ(sphere.radius, 2.0f);
    }
    // The half height is height / 2 - radius: 3 / 2 - 0.5 = 1 for the second row. The first gives
    // 0.5 - 0.5 = 0 and is raised to 5e-6, because PhysX needs a positive value. PhysX capsules
    // lie along X, so direction 1 (Y) takes a quarter turn about Z, and direction 2 (Z) one about
    // Y.
    struct CapsuleCase
    {
        float height;
        int direction;
        float halfHeight;
        physx::PxQuat rotation;
    };
    const CapsuleCase capsules[] = {
        {1.0f, 1, 5e-6f, physx::PxQuat(0.0f, 0.0f, -kHalfSqrt2, kHalfSqrt2)},
        {3.0f, 2, 1.0f, physx::PxQuat(0.0f, kHalfSqrt2, 0.0f, kHalfSqrt2)},
    };
    const std::vector<std::uint8_t> stored = ReadHexFixture("Fixtures/CapsuleColliderV1LE.hex");
    for (const CapsuleCase& c : capsules)
    {
        SCOPED_TRACE(c.direction);
        // The direction has no setter: it comes with stored data.
        std::vector<std::uint8_t> bytes = stored;
        const float radius = 0.5f;
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        // The fields are overwritten at fixed byte offsets of the stored layout: radius at 28,
        // height at 32, direction at 36, then three zero floats from 40. If that layout changes,
        // these offsets must move with it.
        bytes[25] = 1; // enabled
        std::memcpy(&bytes[28], &radius, 4);
        std::memcpy(&bytes[32], &c.height, 4);
        std::memcpy(&bytes[36], &c.direction, 4);
        std::memcpy(&bytes[40], zero, 12);
        auto& capsule = *static_cast<CapsuleCollider*>(Object::CreateByClassID(
            CapsuleCollider::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // The defaults are set before the stored data is read over them. Attaching comes last, so
        // the shape is first built with the direction that was read.
        capsule.Reset();
        ASSERT_TRUE(ReadPlain(capsule, bytes));
        AttachComponent(MakeGameObject("capsule", {}), capsule);
        physx::PxCapsuleGeometry geometry;
        ASSERT_TRUE(ShapeOf(capsule).getCapsuleGeometry(geometry));
        EXPECT_EQ(geometry.radius, 0.5f);
        EXPECT_FLOAT_EQ(geometry.halfHeight, c.halfHeight);
        // The GameObject is not rotated, so the world rotation is the capsule's axis rotation
        // alone.
        const physx::PxQuat rotation = ShapeWorldPose(capsule).q;
        EXPECT_NEAR(rotation.x, c.rotation.x, 1e-6f);
        EXPECT_NEAR(rotation.y, c.rotation.y, 1e-6f);
        EXPECT_NEAR(rotation.z, c.rotation.z, 1e-6f);
        EXPECT_NEAR(rotation.w, c.rotation.w, 1e-6f);
    }
}

// The shape pointers are taken early and compared again after the setters. Replacing the shape
// would invalidate pointers held elsewhere, such as the ones in this test.
TEST_F(ColliderTest, SettersChangeTheShapeInPlace)
{
    Orvix::GameObject& capsuleObject = MakeGameObject("capsule", {"CapsuleCollider"});
    auto& capsule = Get<CapsuleCollider>(capsuleObject);
    // With the default radius of 0.5, the half height becomes 4 / 2 - 0.5 = 1.5.
    capsule.SetHeight(4.0f);
    physx::PxShape* shape = capsule.GetShape();
    physx::PxCapsuleGeometry geometry;
    ASSERT_TRUE(shape->getCapsuleGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.halfHeight, 1.5f);
    capsule.SetRadius(1.0f);
    ASSERT_TRUE(shape->getCapsuleGeometry(geometry));
    EXPECT_EQ(geometry.radius, 1.0f);
    // Computing it again from the height would give 4 / 2 - 1 = 1. The setter changes the radius
    // alone, so 1.5 stays.
    EXPECT_FLOAT_EQ(geometry.halfHeight, 1.5f) << "the radius keeps the half height";
    EXPECT_EQ(capsule.GetShape(), shape);

    Orvix::GameObject& boxObject = MakeGameObject("box", {"BoxCollider"});
    boxObject.GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    auto& box = Get<BoxCollider>(boxObject);
    physx::PxShape* boxShape = box.GetShape();
    box.SetSize(Vector3f(2.0f, 4.0f, 6.0f));
    box.SetCenter(Vector3f(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(box.GetShape(), boxShape) << "not re-created";
    physx::PxBoxGeometry boxGeometry;
    ASSERT_TRUE(boxShape->getBoxGeometry(boxGeometry));
    EXPECT_EQ(boxGeometry.halfExtents, physx::PxVec3(1.0f, 2.0f, 3.0f));
    // For a collider without a body the centre is part of the actor's pose: (1, 2, 3) + (0, 5, 0)
    // = (1, 7, 3).
    ExpectNear(boxShape->getActor()->getGlobalPose().p, Vector3f(1.0f, 7.0f, 3.0f), 1e-6f);
    const AABB bounds = box.GetBounds();
    EXPECT_NEAR(bounds.m_Center.y, 7.0f, 1e-5f);
    EXPECT_NEAR(bounds.m_Extent.z, 3.0f, 1e-5f);

    Orvix::GameObject& detached = MakeGameObject("no shape", {"SphereCollider"});
    auto& sphere = Get<SphereCollider>(detached);
    // With no shape left to update, the setters must only store their values, not create a shape.
    // The bounds then have zero extents.
    sphere.SetEnabled(false);
    sphere.SetCenter(Vector3f(1.0f, 0.0f, 0.0f));
    sphere.SetRadius(3.0f);
    EXPECT_EQ(sphere.GetShape(), nullptr);
    EXPECT_EQ(sphere.GetBounds().m_Extent, Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(ColliderTest, MovingRotatingAndScalingTheTransformMovesAndResizesTheShape)
{
    Orvix::GameObject& gameObject = MakeGameObject("ground", {"BoxCollider"});
    Transform& transform = *gameObject.GetTransform();
    auto& box = Get<BoxCollider>(gameObject);
    // An off-centre box makes the rotation and scale visible in its position; a box centred on the
    // Transform would stay where it is.
    box.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));

    transform.SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    ExpectNear(ShapeWorldPose(box).p, Vector3f(3.0f, 1.0f, 0.0f), 1e-6f);

    transform.SetLocalEulerAngles(Vector3f(0.0f, 0.0f, 90.0f));
    // A quarter turn about Z carries the centre offset (0, 1, 0) to (-1, 0, 0), so the shape moves
    // from x = 3 to x = 2.
    ExpectNear(ShapeWorldPose(box).p, Vector3f(2.0f, 0.0f, 0.0f), 1e-5f);
    // A quaternion and its negative describe the same rotation, so only the size of z is checked.
    EXPECT_NEAR(std::fabs(ShapeWorldPose(box).q.z), 0.70710677f, 1e-5f);

    transform.SetLocalScale(Vector3f(2.0f, 3.0f, 4.0f));
    physx::PxBoxGeometry geometry;
    ASSERT_TRUE(ShapeOf(box).getBoxGeometry(geometry));
    // The lossy scale of a turned Transform carries rounding.
    ExpectNear(geometry.halfExtents, Vector3f(1.0f, 1.5f, 2.0f), 1e-5f);
    // The Y scale of 3 stretches the offset to length 3, and after the turn it points along -X: 3
    // - 3 = 0.
    ExpectNear(ShapeWorldPose(box).p, Vector3f(0.0f, 0.0f, 0.0f), 1e-5f);

    // A parent's move reaches the child's shape.
    Orvix::GameObject& parent = MakeGameObject("parent", {});
    // The parent is still at the origin when the child joins it, so the child's world pose does
    // not change. The later move by 10 is then the whole difference.
    transform.SetParent(parent.GetTransform());
    parent.GetTransform()->SetPosition(Vector3f(0.0f, 10.0f, 0.0f));
    ExpectNear(ShapeWorldPose(box).p, Vector3f(0.0f, 10.0f, 0.0f), 1e-4f);
}

TEST_F(ColliderTest, ADynamicBoxComesToRestOnABoxColliderAndSleeps)
{
    // The sample's ground: a unit box scaled (10, 0.2, 10) at y = -1, top at -0.9.
    Orvix::GameObject& ground = MakeGameObject("Ground", {});
    ground.GetTransform()->SetPosition(Vector3f(0.0f, -1.0f, 0.0f));
    ground.GetTransform()->SetLocalScale(Vector3f(10.0f, 0.2f, 10.0f));
    AddComponentByName(ground, "BoxCollider", nullptr);
    physx::PxRigidDynamic* crate = PhysicsScenes::AddDynamicBox(
        Scene(), *GetDefaultPxMaterial(), physx::PxVec3(0.5f), physx::PxTransform(0.0f, 2.0f, 0.0f), 1.0f);
    ASSERT_NE(crate, nullptr);
    // At most 500 steps of 0.02 s, ten simulated seconds, and the loop ends as soon as the box
    // sleeps. The limit keeps a box that never settles from hanging the test.
    for (int step = 0; step < 500 && !crate->isSleeping(); ++step)
        m_Manager->StepScene(0.02f);
    EXPECT_TRUE(crate->isSleeping());
    // The box's half height of 0.5 above the ground's top at -0.9 puts its centre at -0.4. The
    // tolerance allows for the small gap or overlap of a resting contact.
    EXPECT_NEAR(crate->getGlobalPose().p.y, -0.9f + 0.5f, 0.02f);
}

namespace
{
// The sample data's cube: a unit cube of six faces with four corners each
// (24 vertices), wound clockwise seen from outside.
Mesh& MakeSampleCube()
{
    Mesh& mesh = *static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    mesh.Reset();
    mesh.SetName("Cube");
    const Vector3f normals[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                 Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    std::vector<Vector3f> positions;
    std::vector<std::int32_t> triangles;
    for (const Vector3f& n : normals)
    {
        // The first tangent must not be parallel to the normal: Y serves the two X faces and X the
        // other four. The second is their cross product, so u x v gives the normal again and the
        // corners run the same way round on each face.
        const Vector3f u = n.x != 0.0f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        const Vector3f v = Cross(n, u);
        // Taken before the face's corners are added, so it is the index of the first of them: 0
        // for the first face, 4 for the second.
        const std::int32_t first = static_cast<std::int32_t>(positions.size());
        const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        for (const auto& corner : corners)
            positions.push_back(n * 0.5f + u * corner[0] + v * corner[1]);
        // Splits the quad along the diagonal from corner 0 to corner 2. Both halves keep its
        // winding, and six faces give 36 indices.
        for (std::int32_t index : {0, 1, 2, 0, 2, 3})
            triangles.push_back(first + index);
    }
    mesh.SetVertices(positions.data(), static_cast<std::uint32_t>(positions.size()));
    mesh.SetTriangles(triangles.data(), static_cast<std::uint32_t>(triangles.size()), 0, kPrimitiveTriangles);
    mesh.RecalculateBounds();
    return mesh;
}
} // namespace

// The sample's ground as a mesh collider over the sample cube, from the
// GameObject's MeshFilter, as triangles and as a hull: a box dropped on it
// comes to rest on its top at -0.9.
TEST_F(ColliderTest, AMeshColliderOfTheSampleCubeStopsAFallingBox)
{
    Mesh& cube = MakeSampleCube();
    for (bool convex : {false, true})
    {
        SCOPED_TRACE(convex ? "hull" : "triangles");
        Orvix::GameObject& ground = MakeGameObject("Ground", {"MeshFilter"});
        // Side by side, far enough apart not to meet.
        const float x = convex ? 20.0f : 0.0f;
        ground.GetTransform()->SetPosition(Vector3f(x, -1.0f, 0.0f));
        ground.GetTransform()->SetLocalScale(Vector3f(10.0f, 0.2f, 10.0f));
        // The mesh has to be in the MeshFilter before the collider is added, because the collider
        // takes it from there at that moment.
        Get<MeshFilter>(ground).SetSharedMesh(cube.GetInstanceID());
        AddComponentByName(ground, "MeshCollider", nullptr);
        MeshCollider& collider = Get<MeshCollider>(ground);
        EXPECT_EQ(collider.GetSharedMeshID(), cube.GetInstanceID()) << "taken from the MeshFilter";
        collider.SetConvex(convex);
        // Fetched only after SetConvex, since triangles and hull are different geometry types and
        // an earlier pointer might no longer be the collider's shape.
        physx::PxShape* shape = collider.GetShape();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->getGeometryType(),
                  convex ? physx::PxGeometryType::eCONVEXMESH : physx::PxGeometryType::eTRIANGLEMESH);
        EXPECT_NEAR(collider.GetBounds().m_Extent.x, 5.0f, 1e-4f) << "scaled by the Transform";

        physx::PxRigidDynamic* crate = PhysicsScenes::AddDynamicBox(
            Scene(), *GetDefaultPxMaterial(), physx::PxVec3(0.5f), physx::PxTransform(x, 2.0f, 0.0f), 1.0f);
        ASSERT_NE(crate, nullptr);
        // Four simulated seconds. The first pass leaves its ground and crate in the scene; the
        // grounds span x from -5 to 5 and from 15 to 25, so they do not touch.
        for (int step = 0; step < 200; ++step)
            m_Manager->StepScene(0.02f);
        EXPECT_NEAR(crate->getGlobalPose().p.y, -0.9f + 0.5f, 0.03f);
        EXPECT_NEAR(crate->getGlobalPose().p.x, x, 0.5f) << "it came down where it fell";
    }
}

// Job workers may change the order in which work is done but must not change its result. The same
// scene is stepped once without workers and once with four, and the final poses are compared.
TEST_F(ColliderTest, TheSameStepsGiveBitEqualPosesOnZeroAndFourWorkers)
{
    // Builds, steps and reads one scene while its scheduler is alive. It returns copies of the
    // poses, so they outlast the scene they came from. The bodies are added in a fixed order
    // because PhysX repeats a simulation exactly only for the same insertion order.
    auto run = [this](unsigned workers) {
        PhysicsScenes::ScopedJobScheduler scheduler(workers);
        Orvix::GameObject& ground = MakeGameObject("Ground", {});
        ground.GetTransform()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
        ground.GetTransform()->SetLocalScale(Vector3f(20.0f, 1.0f, 20.0f));
        AddComponentByName(ground, "BoxCollider", nullptr);
        std::vector<physx::PxRigidDynamic*> boxes;
        for (int i = 0; i < 16; ++i)
            boxes.push_back(PhysicsScenes::AddDynamicBox(Scene(), *GetDefaultPxMaterial(), physx::PxVec3(0.5f),
                                                         PhysicsScenes::FallingBoxPose(i, 16), 1.0f));
        for (int step = 0; step < 100; ++step)
            m_Manager->StepScene(0.02f);
        std::vector<physx::PxTransform> poses;
        for (physx::PxRigidDynamic* box : boxes)
            poses.push_back(box->getGlobalPose());
        return poses;
    };
    const std::vector<physx::PxTransform> inline0 = run(0);
    // The engine objects are torn down and started again so the second run begins with an empty
    // scene; the first run's 16 boxes would otherwise take part in it. The new manager must also
    // be registered globally before objects are made.
    StopEngineObjectsForTest();
    StartEngineObjectsForTest();
    m_Manager = NewManager();
    SetGlobalManager(kManagerPhysicsManager, m_Manager);
    const std::vector<physx::PxTransform> workers4 = run(4);
    ASSERT_EQ(inline0.size(), workers4.size());
    // Compares the bytes, so even a difference in the last bit fails, which a tolerance would
    // hide. PxTransform is seven floats without padding, so no undefined bytes are compared.
    EXPECT_EQ(std::memcmp(inline0.data(), workers4.data(), inline0.size() * sizeof(physx::PxTransform)), 0);
    // Equal poses would prove nothing if the boxes had never moved.
    EXPECT_LT(inline0[0].p.y, PhysicsScenes::FallingBoxPose(0, 16).p.y) << "the boxes fell";
}

TEST_F(ColliderTest, DeactivationEmptiesTheIgnoreListsOfBothSides)
{
    Orvix::GameObject& a = MakeGameObject("a", {"SphereCollider"});
    Orvix::GameObject& b = MakeGameObject("b", {"SphereCollider"});
    auto& first = Get<SphereCollider>(a);
    auto& second = Get<SphereCollider>(b);
    // Registered from one side only, yet deactivating that side must also clear what the other one
    // knows.
    first.AddIgnoredCollider(second);
    EXPECT_TRUE(first.IsIgnoring(second));
    // This check gets only the filter data, which carries each collider's address. It has to come
    // before the deactivation, since afterwards the first collider has no shape to read it from.
    EXPECT_TRUE(PhysicsManager::IsColliderPairIgnored(ShapeOf(first).getSimulationFilterData(),
                                                      ShapeOf(second).getSimulationFilterData()));
    a.SetActive(false);
    EXPECT_FALSE(first.IsIgnoring(second));
    EXPECT_FALSE(second.IsIgnoring(first));
}

TEST_F(ColliderTest, ANewColliderFitsItselfToTheRenderersLocalBounds)
{
    // Bounds centre (0, 1, 0), extents (1, 1, 1.5).
    MeshPtr mesh = MakeMesh({{-1.0f, 0.0f, -1.5f}, {1.0f, 2.0f, 1.5f}, {0.0f, 1.0f, 0.0f}}, {{0, 1, 2}},
                            kPrimitiveTriangles);
    {
        // The renderer is on the GameObject before the collider is added, as the fitting takes
        // place when the collider is added.
        Orvix::GameObject& gameObject = *MakeMeshRenderer(mesh.get()).GetGameObjectPtr();
        AddComponentByName(gameObject, "BoxCollider", nullptr);
        auto& box = Get<BoxCollider>(gameObject);
        // The size is twice the extents, (2, 2, 3), and the shape's half extents are the bounds'
        // extents again.
        EXPECT_EQ(box.GetSize(), Vector3f(2.0f, 2.0f, 3.0f));
        EXPECT_EQ(box.GetCenter(), Vector3f(0.0f, 1.0f, 0.0f));
        physx::PxBoxGeometry geometry;
        ASSERT_TRUE(ShapeOf(box).getBoxGeometry(geometry));
        EXPECT_EQ(geometry.halfExtents, physx::PxVec3(1.0f, 1.0f, 1.5f));
    }
    {
        Orvix::GameObject& gameObject = *MakeMeshRenderer(mesh.get()).GetGameObjectPtr();
        AddComponentByName(gameObject, "SphereCollider", nullptr);
        // The largest extent, 1.5 along Z, becomes the radius, so the sphere reaches the bounds on
        // their longest axis.
        EXPECT_EQ(Get<SphereCollider>(gameObject).GetRadius(), 1.5f);
        EXPECT_EQ(Get<SphereCollider>(gameObject).GetCenter(), Vector3f(0.0f, 1.0f, 0.0f));
    }
    {
        Orvix::GameObject& gameObject = *MakeMeshRenderer(mesh.get()).GetGameObjectPtr();
        AddComponentByName(gameObject, "CapsuleCollider", nullptr);
        auto& capsule = Get<CapsuleCollider>(gameObject);
        // The radius is the Z extent, and the height is twice the Y extent, 2 x 1 = 2, along
        // direction 1, the Y axis.
        EXPECT_EQ(capsule.GetRadius(), 1.5f);
        EXPECT_EQ(capsule.GetHeight(), 2.0f);
        EXPECT_EQ(capsule.GetDirection(), 1);
    }
    // Without a renderer the defaults stay.
    Orvix::GameObject& bare = MakeGameObject("bare", {"BoxCollider"});
    EXPECT_EQ(Get<BoxCollider>(bare).GetSize(), Vector3f(1.0f, 1.0f, 1.0f));
}

namespace
{
// A kind that takes no material (none of the engine's kinds is one).
class MateriallessBoxCollider : public BoxCollider
{
public:
    MateriallessBoxCollider(MemoryLabel label, ObjectCreationMode mode) : BoxCollider(label, mode) {}
    // The only difference from BoxCollider. The class name in the message still reads BoxCollider,
    // as this kind brings no name of its own.
    bool SupportsMaterial() const override { return false; }
};
} // namespace

TEST_F(ColliderTest, AMaterialOnAKindWithoutMaterialsIsReportedAndStillStored)
{
    // Never attached to a GameObject, so there is no shape and the call can only report and store.
    auto* collider = NewObjectOfClass<MateriallessBoxCollider>(kMemBaseObject, kCreateObjectDefault);
    collider->AllocateInstanceID();
    collider->Reset();
    LogCapture log;
    PhysicMaterialReference material;
    // No object with this ID is made in the test; the reference is stored and compared as a plain
    // number.
    material.instanceID = 1234;
    collider->SetMaterial(material);
    EXPECT_EQ(log.Count("Setting the Material property is not supported for Colliders of type BoxCollider."), 1);
    EXPECT_EQ(collider->GetMaterial().instanceID, 1234);

    Orvix::GameObject& gameObject = MakeGameObject("plain", {"BoxCollider"});
    Get<BoxCollider>(gameObject).SetMaterial(material);
    // The capture still covers the first part, so the count stays at 1 when the ordinary box
    // collider reports nothing.
    EXPECT_EQ(log.Count("Setting the Material property"), 1) << "the engine's kinds take materials";
    // The reference leads to no material made here, yet the shape keeps exactly one, as PhysX
    // shapes need at least one.
    EXPECT_EQ(ShapeOf(Get<BoxCollider>(gameObject)).getNbMaterials(), 1u);
}
