// Cooked meshes of the layer: the cooked form against hand-written bytes in
// both directions, the readers' refusals, hulls within the vertex limit,
// and mesh shapes in scene ray casts, sweeps and overlaps.
#include "tests/Platform/PhysX/PhysXTestSupport.h"

#include "tests/Support/HexFixture.h"
#include "tests/Support/PhysicsByteStreams.h"
#include "tests/Support/PhysicsScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace physx;

namespace
{
using PhysicsScenes::ByteSink;
using PhysicsScenes::ByteSource;

// Owns the error sink, the physics instance and the cooking object that a cooking test needs.
// Member order matters: physics is given the address of errors, so errors has to be built first
// and destroyed last. The destructor body runs before the members are destroyed, so cooking is
// released while the foundation it was created on still exists.
struct CookingFixture
{
    RecordingErrors errors;
    PhysicsScenes::PhysicsInstance physics{&errors};
    PxCooking* cooking = nullptr;

    CookingFixture()
    {
        PxCookingParams params(physics.Physics().getTolerancesScale());
        // Sets the target platform explicitly instead of leaving the library default, because the
        // cooked bytes are compared with a stored fixture.
        params.targetPlatform = PxPlatform::eARM;
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, physics.Physics().getFoundation(), params);
    }
    ~CookingFixture() { cooking->release(); }
};

// Counter-clockwise seen from +z, so (p1 - p0) x (p2 - p0) points to +z. The front-face checks and
// the expected hit normal (0, 0, 1) depend on this order.
const PxVec3 kTriangle[3] = {PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(0, 1, 0)};

// Describes kTriangle with the caller's three indices. The descriptor only points at the index
// array, so that array must live until cooking has finished.
PxTriangleMeshDesc TriangleDesc(const PxU16* indices, PxMeshFlags flags)
{
    PxTriangleMeshDesc desc;
    desc.points.count = 3;
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = kTriangle;
    desc.triangles.count = 1;
    // Three 16-bit indices take 6 bytes. This stride and e16_BIT_INDICES below go together:
    // without the flag the indices would be taken as 32-bit values, which need 12 bytes a
    // triangle.
    desc.triangles.stride = 6;
    desc.triangles.data = indices;
    desc.flags = flags | PxMeshFlag::e16_BIT_INDICES;
    return desc;
}
} // namespace

TEST(PhysXMeshes, TriangleCookMatchesTheHandWrittenFormAndFlipReversesTheWinding)
{
    CookingFixture f;
    const PxU16 indices[3] = {0, 1, 2};
    ByteSink sink;
    ASSERT_TRUE(f.cooking->cookTriangleMesh(TriangleDesc(indices, PxMeshFlags()), sink));
    const std::vector<PxU8> expected = ReadHexFixture("Fixtures/CookedTriangle.hex");
    // Compares the whole output, so any change of layout, field order or flags in the cooked form
    // fails here until the fixture is changed too.
    EXPECT_EQ(expected, sink.m_Bytes);

    ByteSink flipped;
    ASSERT_TRUE(f.cooking->cookTriangleMesh(TriangleDesc(indices, PxMeshFlag::eFLIPNORMALS), flipped));
    std::vector<PxU8> reversed = expected;
    // Corners 2 and 3 of the one triangle swap places.
    const std::size_t corners = 12 + 16 + 36;
    // The indices start at byte 64, after the 36 bytes of three vertices, and take two bytes each,
    // so the second and third begin at 66 and 68. Swapping only the low bytes is enough because
    // the high bytes of indices below 256 are zero: 0, 1, 2 becomes 0, 2, 1.
    std::swap(reversed[corners + 2], reversed[corners + 4]);
    EXPECT_EQ(reversed, flipped.m_Bytes);

    // Reads the fixture bytes rather than the cooker's output, so the reader is checked against
    // the written format and not merely against its own writer.
    ByteSource source(expected);
    PxTriangleMesh* mesh = f.physics.Physics().createTriangleMesh(source);
    ASSERT_NE(nullptr, mesh);
    // The reader must consume the stream to its last byte, neither stopping early nor leaving a
    // tail behind.
    EXPECT_EQ(expected.size(), source.Position());
    ASSERT_EQ(3u, mesh->getNbVertices());
    EXPECT_EQ(kTriangle[1], mesh->getVertices()[1]);
    EXPECT_TRUE(mesh->getTriangleMeshFlags().isSet(PxTriangleMeshFlag::eHAS_16BIT_TRIANGLE_INDICES));
    EXPECT_EQ(0u, mesh->getTrianglesRemap()[0]);

    // Seen from +z the triangle faces the ray; from -z only with both sides.
    PxRaycastHit hit;
    const PxTriangleMeshGeometry geometry(mesh);
    const PxTransform pose(PxVec3(0, 0, 1), PxQuat(PxIdentity));
    // The pose lifts the triangle to z = 1, so a ray starting at z = 3 travels 2. The hit point is
    // p0 + u (p1 - p0) + v (p2 - p0), which for (0.25, 0.25) gives u = v = 0.25.
    ASSERT_EQ(1u, PxGeometryQuery::raycast(PxVec3(0.25f, 0.25f, 3), PxVec3(0, 0, -1), geometry, pose, 5.0f,
                                           PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eUV, 1, &hit));
    EXPECT_FLOAT_EQ(2.0f, hit.distance);
    EXPECT_EQ(PxVec3(0, 0, 1), hit.normal);
    EXPECT_FLOAT_EQ(0.25f, hit.u);
    EXPECT_FLOAT_EQ(0.25f, hit.v);
    // From z = -3 the plane is 4 away, inside the limit of 5, so the miss comes from the
    // triangle's facing and not from the ray's reach.
    EXPECT_EQ(0u, PxGeometryQuery::raycast(PxVec3(0.25f, 0.25f, -3), PxVec3(0, 0, 1), geometry, pose, 5.0f,
                                           PxHitFlag::eDISTANCE, 1, &hit));
    EXPECT_EQ(1u, PxGeometryQuery::raycast(PxVec3(0.25f, 0.25f, -3), PxVec3(0, 0, 1), geometry, pose, 5.0f,
                                           PxHitFlag::eMESH_BOTH_SIDES, 1, &hit));
    // No shape refers to this mesh, so this drops its last reference. It has to happen before the
    // fixture takes the physics instance down.
    mesh->release();
}

TEST(PhysXMeshes, HandWrittenHullReadsBackAndCubeCooksToItsEightCorners)
{
    CookingFixture f;
    const std::vector<PxU8> tetrahedron = ReadHexFixture("Fixtures/CookedTetrahedron.hex");
    ByteSource source(tetrahedron);
    PxConvexMesh* hull = f.physics.Physics().createConvexMesh(source);
    ASSERT_NE(nullptr, hull);
    EXPECT_EQ(4u, hull->getNbVertices());
    EXPECT_EQ(4u, hull->getNbPolygons());
    PxRaycastHit hit;
    ASSERT_EQ(1u, PxGeometryQuery::raycast(PxVec3(0.2f, 0.2f, 5), PxVec3(0, 0, -1), PxConvexMeshGeometry(hull),
                                           PxTransform(PxIdentity), 10.0f, PxHitFlag::eDISTANCE, 1, &hit));
    // The slanted face lies in x + y + z = 1. At x = y = 0.2 the ray meets it at z = 0.6, which is
    // 5 - 0.6 = 4.4 from the start, and each component of the face's unit normal is 1 / sqrt(3).
    EXPECT_NEAR(4.4f, hit.distance, 1e-5f);
    EXPECT_NEAR(1.0f / std::sqrt(3.0f), hit.normal.x, 1e-6f);
    hull->release();

    // A cube given as 8 corners and 6 face centres keeps the corners.
    std::vector<PxVec3> points;
    // The three low bits of i choose the signs of x, y and z: i = 5 gives (1, -1, 1). Counting to
    // 8 visits each corner once.
    for (int i = 0; i < 8; ++i)
        points.emplace_back((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f})
        {
            PxVec3 centre(0.0f);
            centre[axis] = side;
            points.push_back(centre);
        }
    PxConvexMeshDesc desc;
    // The descriptor points into the vector's buffer, so nothing may be appended from here on. The
    // refusal check at the end relies on this link too: it edits the points in place and cooks the
    // same descriptor again.
    desc.points.count = static_cast<PxU32>(points.size());
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = points.data();
    // Only points are supplied, no polygons, so the cooker has to build the hull itself, and this
    // flag asks for that.
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    ByteSink sink;
    ASSERT_TRUE(f.cooking->cookConvexMesh(desc, sink));
    ByteSource cube(sink.m_Bytes);
    hull = f.physics.Physics().createConvexMesh(cube);
    ASSERT_NE(nullptr, hull);
    EXPECT_EQ(8u, hull->getNbVertices());
    // Six polygons mean that each cube face is stored as one quad; left as triangles, the faces
    // would count 12.
    EXPECT_EQ(6u, hull->getNbPolygons());
    // The scale doubles the cube's height, putting its top face at y = 2. A ray from y = 5
    // therefore travels 3, where the unscaled cube would give 4.
    ASSERT_EQ(1u, PxGeometryQuery::raycast(PxVec3(0.5f, 5, 0.25f), PxVec3(0, -1, 0),
                                           PxConvexMeshGeometry(hull, PxMeshScale(PxVec3(1, 2, 1), PxQuat(PxIdentity))),
                                           PxTransform(PxIdentity), 10.0f, PxHitFlag::eNORMAL, 1, &hit));
    EXPECT_NEAR(3.0f, hit.distance, 1e-5f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-6f);
    hull->release();

    // Flat points span no volume.
    for (PxVec3& p : points)
        p.z = 0.0f;
    PxConvexMeshCookingResult::Enum result;
    // The descriptor still refers to the same 14 points, now all in the plane z = 0, so the cooker
    // must return false and report the reason through result.
    EXPECT_FALSE(f.cooking->cookConvexMesh(desc, sink, &result));
    EXPECT_EQ(PxConvexMeshCookingResult::eZERO_AREA_TEST_FAILED, result);
}

TEST(PhysXMeshes, BytesThatDoNotAddUpGiveNullWithoutReadingPastThem)
{
    CookingFixture f;
    const std::vector<PxU8> triangle = ReadHexFixture("Fixtures/CookedTriangle.hex");
    const std::vector<PxU8> tetrahedron = ReadHexFixture("Fixtures/CookedTetrahedron.hex");
    // Takes the bytes by value and overwrites some of them in that copy, so the fixtures stay
    // intact for the other cases and the length does not change. The patch must fit: at plus its
    // size may not pass the end of the bytes.
    auto with = [](std::vector<PxU8> bytes, std::size_t at, std::vector<PxU8> patch) {
        std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<PxU8> bytes;
        // Chooses the reader to call. It can disagree with the kind of data in bytes, which is how
        // the two mismatched-kind cases work.
        bool convex;
    };
    // Patched numbers are little-endian: 0x2C, 0x01 is 300, and 0xFF, 0xFF, 0xFF, 0x7F is 2^31 -
    // 1. In the tetrahedron the polygons start at 12 + 12 + 48 = 72, where 48 is four vertices of
    // 12 bytes; 0x7FC00000 written there is a NaN in the first plane. The value 13 exceeds the 12
    // corner indices of four triangles, and a last index of 4 is one past vertices 0 to 3.
    const Case cases[] = {
        {"empty", {}, false},
        {"cut header", std::vector<PxU8>(triangle.begin(), triangle.begin() + 10), false},
        {"cut arrays", std::vector<PxU8>(triangle.begin(), triangle.end() - 1), false},
        {"huge triangle count", with(triangle, 20, {0xFF, 0xFF, 0xFF, 0x7F}), false},
        {"index past the vertices", with(triangle, 64, {0x03, 0x00}), false},
        {"version 2", with(triangle, 4, {2}), false},
        {"convex read as triangles", tetrahedron, false},
        {"triangles read as convex", triangle, true},
        {"hull of 300 vertices", with(tetrahedron, 12, {0x2C, 0x01}), true},
        {"polygon past the indices", with(tetrahedron, 12 + 12 + 48 + 16, {0x0D, 0x00}), true},
        {"hull index past the vertices", with(tetrahedron, tetrahedron.size() - 1, {4}), true},
        {"not a finite plane", with(tetrahedron, 12 + 12 + 48, {0x00, 0x00, 0xC0, 0x7F}), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Errors are counted per case: without this, the count of exactly one below would include
        // those of earlier cases.
        f.errors.Clear();
        ByteSource source(c.bytes);
        if (c.convex)
            EXPECT_EQ(nullptr, f.physics.Physics().createConvexMesh(source));
        else
            EXPECT_EQ(nullptr, f.physics.Physics().createTriangleMesh(source));
        EXPECT_EQ(1, f.errors.Count(PxErrorCode::eINVALID_PARAMETER));
        // A refusal may come before the end of the data, but the read position must never lie
        // beyond it, even when a count in the bytes promises far more.
        EXPECT_LE(source.Position(), c.bytes.size());
    }
    // A refused stream must not leave a partly built mesh registered with the physics object.
    EXPECT_EQ(0u, f.physics.Physics().getNbConvexMeshes());
    EXPECT_EQ(0u, f.physics.Physics().getNbTriangleMeshes());
}

TEST(PhysXMeshes, MeshShapesAnswerSceneRaysAndKeepTheirMeshAlive)
{
    CookingFixture f;
    const std::vector<PxU8> triangle = ReadHexFixture("Fixtures/CookedTriangle.hex");
    ByteSource source(triangle);
    PxTriangleMesh* mesh = f.physics.Physics().createTriangleMesh(source);
    ASSERT_NE(nullptr, mesh);
    PxScene* scene = f.physics.CreateScene();
    PxRigidStatic* ground = f.physics.Physics().createRigidStatic(PxTransform(PxIdentity));
    // The mesh scale stretches the unit triangle to corners (0, 0), (4, 0) and (0, 4) in z = 0, so
    // points with x + y below 4 lie over it.
    PxShape* shape = ground->createShape(PxTriangleMeshGeometry(mesh, PxMeshScale(PxVec3(4, 4, 1), PxQuat(PxIdentity))),
                                         f.physics.Material(),
                                         PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    ASSERT_NE(nullptr, shape);
    scene->addActor(*ground);
    // One reference belongs to the creator and one to the shape.
    EXPECT_EQ(2u, mesh->getReferenceCount());
    mesh->release();
    // The physics object stops counting the mesh once its creator lets go, although the shape's
    // reference keeps it usable. The queries below run on that remaining reference.
    EXPECT_EQ(0u, f.physics.Physics().getNbTriangleMeshes());

    PxTriangleMeshGeometry kept;
    ASSERT_TRUE(shape->getTriangleMeshGeometry(kept));
    PxRaycastBuffer buffer;
    ASSERT_TRUE(scene->raycast(PxVec3(1, 1, 2), PxVec3(0, 0, -1), 10.0f, buffer));
    EXPECT_EQ(shape, buffer.block.shape);
    EXPECT_FLOAT_EQ(2.0f, buffer.block.distance);
    EXPECT_EQ(0u, buffer.block.faceIndex);
    // At (3, 3) the sum x + y is 6, beyond the edge x + y = 4, though the point is still inside
    // the triangle's bounding square.
    EXPECT_FALSE(scene->raycast(PxVec3(3, 3, 2), PxVec3(0, 0, -1), 10.0f, buffer)) << "past the hypotenuse";

    // A sphere dropped on it comes to rest on the triangle.
    PxRigidDynamic* ball = PhysicsScenes::AddDynamicSphere(*scene, f.physics.Material(), 0.25f,
                                                          PxTransform(PxVec3(1, 1, 1), PxQuat(PxIdentity)), 1.0f);
    // The triangle lies in the xy plane with its front to +z, so gravity has to pull along -z to
    // drop the ball onto that side.
    scene->setGravity(PxVec3(0, 0, -9.81f));
    // 120 steps of 1/60 s are two seconds. The free fall from z = 1 to contact takes about 0.4 s,
    // and the rest is time to settle.
    for (int i = 0; i < 120; ++i)
        PhysicsScenes::StepScene(*scene, 1.0f / 60.0f);
    // At rest the centre is one radius above the plane z = 0.
    EXPECT_NEAR(0.25f, ball->getGlobalPose().p.z, 0.05f);
    scene->release();
}

// Sweeps and overlaps test mesh shapes instead of passing over them: a
// triangle mesh (the triangle (0,0) (4,0) (0,4) in z = 0) and a tetrahedron
// hull at x = 10.
TEST(PhysXMeshes, MeshShapesAnswerSweepsAndOverlaps)
{
    CookingFixture f;
    const std::vector<PxU8> triangleBytes = ReadHexFixture("Fixtures/CookedTriangle.hex");
    const std::vector<PxU8> hullBytes = ReadHexFixture("Fixtures/CookedTetrahedron.hex");
    ByteSource triangleSource(triangleBytes);
    ByteSource hullSource(hullBytes);
    PxTriangleMesh* mesh = f.physics.Physics().createTriangleMesh(triangleSource);
    PxConvexMesh* hull = f.physics.Physics().createConvexMesh(hullSource);
    ASSERT_NE(nullptr, mesh);
    ASSERT_NE(nullptr, hull);
    PxScene* scene = f.physics.CreateScene();
    PxRigidStatic* ground = f.physics.Physics().createRigidStatic(PxTransform(PxIdentity));
    PxShape* meshShape =
        ground->createShape(PxTriangleMeshGeometry(mesh, PxMeshScale(PxVec3(4, 4, 1), PxQuat(PxIdentity))),
                            f.physics.Material(), PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    PxRigidStatic* rock = f.physics.Physics().createRigidStatic(PxTransform(PxVec3(10, 0, 0), PxQuat(PxIdentity)));
    PxShape* hullShape = rock->createShape(PxConvexMeshGeometry(hull), f.physics.Material(),
                                           PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    ASSERT_NE(nullptr, meshShape);
    ASSERT_NE(nullptr, hullShape);
    scene->addActor(*ground);
    scene->addActor(*rock);
    const PxVec3 down(0, 0, -1);
    const PxQuat upright(PxIdentity);

    // A null expectedShape means the sweep must miss, and expectedDistance is then not looked at.
    // PxGeometryHolder stores spheres, capsules and boxes by value in one type, so a single table
    // can mix them.
    struct SweepCase
    {
        const char* name;
        PxGeometryHolder geometry;
        PxVec3 start;
        PxShape* expectedShape;
        PxReal expectedDistance;
    };
    // The tetrahedron's slanted face lies in x + y + z = 1: a sphere over its
    // centre touches it with its centre 0.5 above the plane.
    const PxReal overFace = 5.0f - (1.0f / 3.0f + 0.5f * std::sqrt(3.0f));
    // Distances are centre travel: 5 - 0.5 = 4.5 for the sphere, and 3 - 0.25 = 2.75 for the
    // capsule, whose axis runs along x when unrotated. A start at z = 0.3 is already within the
    // radius of 0.5, hence 0. At (3, 3) the hypotenuse is 2 / sqrt(2), about 1.41, away, too far
    // for the sphere. overFace comes to about 3.80.
    const SweepCase sweeps[] = {
        {"sphere onto the triangle", PxSphereGeometry(0.5f), PxVec3(1, 1, 5), meshShape, 4.5f},
        {"lying capsule onto the triangle", PxCapsuleGeometry(0.25f, 1.0f), PxVec3(1.5f, 0.5f, 3), meshShape, 2.75f},
        {"sphere starting in contact", PxSphereGeometry(0.5f), PxVec3(1, 1, 0.3f), meshShape, 0.0f},
        {"sphere past the hypotenuse", PxSphereGeometry(0.5f), PxVec3(3, 3, 5), nullptr, 0.0f},
        {"sphere onto the hull's slanted face", PxSphereGeometry(0.5f), PxVec3(10 + 1.0f / 3, 1.0f / 3, 5), hullShape,
         overFace},
    };
    for (const SweepCase& c : sweeps)
    {
        SCOPED_TRACE(c.name);
        PxSweepBuffer buffer;
        const bool hit = scene->sweep(c.geometry.any(), PxTransform(c.start, upright), down, 20.0f, buffer);
        ASSERT_EQ(c.expectedShape != nullptr, hit);
        // After a miss there is no blocking hit to examine.
        if (!hit)
            continue;
        EXPECT_EQ(c.expectedShape, buffer.block.shape);
        EXPECT_NEAR(c.expectedDistance, buffer.block.distance, 2e-3f);
        // This also holds for the sweep that starts in contact: even at distance 0 a normal
        // opposing the motion must be reported.
        EXPECT_LT(buffer.block.normal.dot(down), 0.0f) << "the normal faces the sweep";
    }
    PxSweepBuffer flat;
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(1, 1, 5), upright), down, 20.0f, flat));
    EXPECT_NEAR(1.0f, flat.block.normal.z, 1e-3f);
    EXPECT_NEAR(0.0f, flat.block.position.z, 2e-3f);
    // Contact needs 4.5 of travel, so a limit of 4.4 stops the sphere 0.1 short.
    EXPECT_FALSE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(1, 1, 5), upright), down, 4.4f, flat))
        << "the triangle is out of reach";

    struct OverlapCase
    {
        const char* name;
        PxGeometryHolder geometry;
        PxVec3 centre;
        PxShape* expectedShape;
    };
    // Spheres of radius 0.5 centred 0.4 and 0.6 above the plane fall on either side of touching.
    // The box at z = -0.45 reaches up to 0.05, and the one at x = -0.6 ends at -0.1. The small
    // sphere touches no face, so the hull must count as solid. The last box's nearest corner,
    // (0.5, 0.5, 0.3) from the hull's origin, sums to 1.3 and lies outside the slanted face
    // although the bounding boxes overlap.
    const OverlapCase overlaps[] = {
        {"sphere cutting the triangle", PxSphereGeometry(0.5f), PxVec3(1, 1, 0.4f), meshShape},
        {"sphere above the triangle", PxSphereGeometry(0.5f), PxVec3(1, 1, 0.6f), nullptr},
        {"box cutting the triangle", PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(1, 1, -0.45f), meshShape},
        {"box beside the triangle", PxBoxGeometry(0.5f, 0.5f, 0.5f), PxVec3(-0.6f, 1, 0), nullptr},
        {"small sphere inside the hull", PxSphereGeometry(0.05f), PxVec3(10.2f, 0.2f, 0.2f), hullShape},
        {"box beside the hull", PxBoxGeometry(0.2f, 0.2f, 0.2f), PxVec3(10.7f, 0.7f, 0.5f), nullptr},
    };
    for (const OverlapCase& c : overlaps)
    {
        SCOPED_TRACE(c.name);
        PxOverlapBuffer buffer;
        const bool hit = scene->overlap(c.geometry.any(), PxTransform(c.centre, upright), buffer);
        ASSERT_EQ(c.expectedShape != nullptr, hit);
        if (hit)
        {
            EXPECT_EQ(c.expectedShape, buffer.block.shape);
        }
    }
    EXPECT_EQ(0, f.errors.Total());
    // The scene goes first, then the creator's own references to the mesh and the hull.
    scene->release();
    mesh->release();
    hull->release();
}

TEST(PhysXMeshes, HeightFieldsCopyCheckedSamplesAndRefuseBadDescriptions)
{
    // Declared before physics, which keeps working with its address, so it is destroyed after it.
    // Height fields are created straight from samples, so no cooking object is needed.
    RecordingErrors errors;
    PhysicsScenes::PhysicsInstance physics(&errors);
    std::vector<PxHeightFieldSample> samples(6);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = PxHeightFieldSample{static_cast<PxI16>(10 * i), 0, 0};
    PxHeightFieldDesc desc;
    desc.nbRows = 2;
    desc.nbColumns = 3;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    PxHeightField* field = physics.Physics().createHeightField(desc);
    ASSERT_NE(nullptr, field);
    // Sample (1, 2) has index 1 * 3 + 2 = 5 and height 50. Changing the source after creation
    // shows whether the field still reads the caller's array.
    samples[5].height = -1;
    EXPECT_EQ(50.0f, field->getHeight(1, 2)) << "the samples were copied";
    EXPECT_EQ(0, errors.Total());

    struct Case
    {
        const char* name;
        // Damages one aspect of a good descriptor. A plain function pointer is enough because the
        // lambdas in the table capture nothing.
        void (*spoil)(PxHeightFieldDesc&);
    };
    // A field needs two rows and two columns to have a cell. 0x10000 by 0x10000 is 2^32 samples, a
    // product that wraps to 0 in 32 bits. A stride of 2 is shorter than one 4-byte sample, so
    // neighbouring samples would overlap.
    const Case cases[] = {
        {"one row", [](PxHeightFieldDesc& d) { d.nbRows = 1; }},
        {"no columns", [](PxHeightFieldDesc& d) { d.nbColumns = 0; }},
        {"counts past 2^31", [](PxHeightFieldDesc& d) { d.nbRows = d.nbColumns = 0x10000; }},
        {"no samples", [](PxHeightFieldDesc& d) { d.samples.data = nullptr; }},
        {"short stride", [](PxHeightFieldDesc& d) { d.samples.stride = 2; }},
        {"thickness not finite", [](PxHeightFieldDesc& d) { d.thickness = std::nanf(""); }},
        {"negative threshold", [](PxHeightFieldDesc& d) { d.convexEdgeThreshold = -1.0f; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        errors.Clear();
        // Each case starts from the valid descriptor, so the error can only come from the one
        // change made to the copy.
        PxHeightFieldDesc spoilt = desc;
        c.spoil(spoilt);
        EXPECT_EQ(nullptr, physics.Physics().createHeightField(spoilt));
        EXPECT_EQ(1, errors.Count(PxErrorCode::eINVALID_PARAMETER));
    }

    field->release();
}

// Height fields as shapes: rows along X, columns along Z, sample (0, 0) at
// the shape's origin. The sloped field's heights row * 10 + column at scale
// 0.1 make the plane y = x / 2 + z / 10 (rows 2 apart); a box dropped on a
// flat field comes to rest on it.
TEST(PhysXMeshes, HeightFieldShapesAnswerQueriesAndCarryBodies)
{
    RecordingErrors errors;
    PhysicsScenes::PhysicsInstance physics(&errors);
    // Fills the samples row by row, index row * columns + column. The sample vector dies when the
    // lambda returns, so this depends on createHeightField copying the samples.
    auto makeField = [&](PxU32 rows, PxU32 columns, PxI16 (*height)(PxU32, PxU32)) {
        std::vector<PxHeightFieldSample> samples(rows * columns);
        for (PxU32 row = 0; row < rows; ++row)
            for (PxU32 column = 0; column < columns; ++column)
                samples[row * columns + column] = PxHeightFieldSample{height(row, column), 0, 0};
        PxHeightFieldDesc desc;
        desc.nbRows = rows;
        desc.nbColumns = columns;
        desc.samples.data = samples.data();
        desc.samples.stride = sizeof(PxHeightFieldSample);
        return physics.Physics().createHeightField(desc);
    };
    PxHeightField* sloped = makeField(3, 4, [](PxU32 row, PxU32 column) { return PxI16(row * 10 + column); });
    PxHeightField* flat = makeField(3, 3, [](PxU32, PxU32) { return PxI16(0); });
    ASSERT_NE(nullptr, sloped);
    ASSERT_NE(nullptr, flat);
    PxScene* scene = physics.CreateScene();
    PxRigidStatic* hill = physics.Physics().createRigidStatic(PxTransform(PxIdentity));
    // The arguments after the flags scale height, rows and columns in that order: 0.1, 2 and 1.
    // Three rows and four columns thus cover x from 0 to 4 and z from 0 to 3.
    PxShape* hillShape = hill->createShape(PxHeightFieldGeometry(sloped, 0, 0.1f, 2.0f, 1.0f), physics.Material(),
                                           PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    ASSERT_NE(nullptr, hillShape);
    scene->addActor(*hill);
    // Gives up the creator's reference early, so the queries below work on a field that only the
    // shape holds.
    sloped->release();
    EXPECT_EQ(0, errors.Total()) << "the shape keeps the field";

    const PxVec3 down(0, -1, 0);
    PxRaycastBuffer ray;
    // At x = 2, z = 1 the surface is at 2 / 2 + 1 / 10 = 1.1.
    ASSERT_TRUE(scene->raycast(PxVec3(2, 10, 1), down, 20.0f, ray));
    EXPECT_EQ(hillShape, ray.block.shape);
    EXPECT_NEAR(10.0f - 1.1f, ray.block.distance, 1e-4f);
    // This is the field's far corner, row 2 and column 3, with height 23 * 0.1 = 2.3. A ray
    // exactly on the outer edge must still hit.
    ASSERT_TRUE(scene->raycast(PxVec3(4, 10, 3), down, 20.0f, ray));
    EXPECT_NEAR(10.0f - 2.3f, ray.block.distance, 1e-4f);
    EXPECT_FALSE(scene->raycast(PxVec3(5, 10, 1), down, 20.0f, ray)) << "past the last row";

    // The plane's normal is (-0.5, 1, -0.1): a sphere of 0.5 touches it with
    // its centre 0.5 |n| above the surface.
    const PxReal touchHeight = 1.1f + 0.5f * std::sqrt(1.26f);
    PxSweepBuffer sweep;
    // The touching centre height is about 1.1 + 0.561 = 1.661, so the sphere travels about 8.34.
    // The two overlaps after it use centres at 1.4 and 1.8, one on each side of that height.
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(2, 10, 1), PxQuat(PxIdentity)), down, 20.0f,
                             sweep));
    EXPECT_NEAR(10.0f - touchHeight, sweep.block.distance, 2e-3f);
    PxOverlapBuffer overlap;
    EXPECT_TRUE(scene->overlap(PxSphereGeometry(0.5f), PxTransform(PxVec3(2, 1.4f, 1), PxQuat(PxIdentity)), overlap));
    EXPECT_FALSE(scene->overlap(PxSphereGeometry(0.5f), PxTransform(PxVec3(2, 1.8f, 1), PxQuat(PxIdentity)), overlap));

    // The flat field covers x from 20 to 24 and z from 0 to 4 at y = -1, well clear of the hill,
    // and the crate starts over its middle at (22, 2, 2).
    PxRigidStatic* floor = physics.Physics().createRigidStatic(PxTransform(PxVec3(20, -1, 0), PxQuat(PxIdentity)));
    ASSERT_NE(nullptr, floor->createShape(PxHeightFieldGeometry(flat, 0, 1.0f, 2.0f, 2.0f), physics.Material()));
    scene->addActor(*floor);
    PxRigidDynamic* crate = PhysicsScenes::AddDynamicBox(*scene, physics.Material(), PxVec3(0.5f),
                                                         PxTransform(PxVec3(22, 2, 2), PxQuat(PxIdentity)), 1.0f);
    // No gravity is set in this test, so the fall along -y relies on what CreateScene provides.
    for (int i = 0; i < 120; ++i)
        PhysicsScenes::StepScene(*scene, 1.0f / 60.0f);
    // The field's surface is at -1 and the crate's half extent is 0.5, so its centre rests at
    // -0.5.
    EXPECT_NEAR(-0.5f, crate->getGlobalPose().p.y, 0.03f);
    EXPECT_EQ(0, errors.Total());
    scene->release();
    // Unlike the sloped field, this one kept its creator's reference throughout, and it is given
    // back after the scene is gone.
    flat->release();
}
