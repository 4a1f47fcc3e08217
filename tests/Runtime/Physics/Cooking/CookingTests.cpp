// Collision meshes: extraction from Meshes (weld, strips, refused kinds),
// cooking the packaged bunny into triangle and convex meshes checked against
// brute-force geometry, cooked bytes read back through MemoryStream, and the
// stream's growth and read limits.
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Physics/Cooking/CollisionMeshCooking.h"
#include "Runtime/Physics/Cooking/CollisionMeshData.h"
#include "Runtime/Physics/Cooking/MemoryStream.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Support/HexFixture.h"
#include "tests/Support/ObjTriangles.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Turns small meshes and the bunny into collision data and cooked PhysX meshes, then compares the
// results with answers worked out independently. A test describes a mesh as positions plus one
// SubMeshPart per submesh, and MakeMesh builds it. MakeBunny also fills the fixture's vertex and
// index arrays, on which BunnyRays and the brute-force search depend, so it has to run first. The
// cooked meshes are then hit with the same rays and compared with the brute-force hits or with
// each other. The MemoryStream test at the end stands apart and works on plain bytes.
struct SubMeshPart
{
    int topology;
    std::vector<std::int32_t> indices;
};

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// The closest ray/triangle hit over a triangle list, in double.
struct BruteHit
{
    bool found = false;
    double distance = 0.0;
    std::uint32_t triangle = 0;
    Vector3f normal;
    // Distance of the next triangle hit (ties at shared edges name either).
    double runnerUp = 1e30;
};

// Runs the Möller-Trumbore test on each triangle. For the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0)
// and a ray from (0.25, 0.25, 2) along (0, 0, -1), det is 1, u and v are 0.25 and the distance is
// 2. Distances are in units of dir, so dir has to have length 1 for them to be lengths. An empty
// index list gives found = false.
BruteHit BruteForceRaycast(const std::vector<Vector3f>& vertices, const std::vector<std::uint16_t>& indices,
                           const Vector3f& origin, const Vector3f& dir, bool bothSides)
{
    BruteHit best;
    best.distance = 1e30;
    for (std::size_t t = 0; t < indices.size() / 3; ++t)
    {
        const Vector3f& a = vertices[indices[3 * t]];
        const Vector3f& b = vertices[indices[3 * t + 1]];
        const Vector3f& c = vertices[indices[3 * t + 2]];
        const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
        const double d[3] = {dir.x, dir.y, dir.z};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        // n is the unnormalised winding normal. A non-negative dot product with the direction
        // means the ray meets the back or runs along the face, which a one-sided cast ignores.
        if (!bothSides && n[0] * d[0] + n[1] * d[1] + n[2] * d[2] >= 0.0)
            continue;
        const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        // det equals minus the dot product of n and d, so it is near zero for a ray parallel to
        // the triangle and for a triangle without area. Skipping both here also keeps the later
        // divisions by det and by the normal's length away from zero.
        if (std::fabs(det) < 1e-20)
            continue;
        const double s[3] = {double(origin.x) - a.x, double(origin.y) - a.y, double(origin.z) - a.z};
        const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
        // u and v are the weights of b and c. The point is inside when u, v and 1 - u - v are all
        // at least 0; edges count as inside, so a ray through a shared edge can hit both
        // triangles.
        if (u < 0.0 || u > 1.0)
            continue;
        const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        if (v < 0.0 || u + v > 1.0)
            continue;
        const double distance = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        if (distance < 0.0)
            continue;
        if (distance < best.distance)
        {
            // The old nearest hit becomes the runner-up before it is overwritten. Distances 5, 3,
            // 3 end with best 3 and runnerUp 3: the second 3 is not nearer, so it goes to the
            // branch below, and the gap of 0 marks the triangle as ambiguous.
            best.runnerUp = best.distance;
            best.found = true;
            best.distance = distance;
            best.triangle = static_cast<std::uint32_t>(t);
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            best.normal = Vector3f(float(n[0] / length), float(n[1] / length), float(n[2] / length));
        }
        else if (distance < best.runnerUp)
            best.runnerUp = distance;
    }
    return best;
}

class CookingTest : public PhysicsTest
{
protected:
    static Mesh& NewMesh(const char* name)
    {
        Mesh& mesh = *static_cast<Mesh*>(
            Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        mesh.Reset();
        mesh.SetName(name);
        return mesh;
    }
    // The submesh count is set before the indices because SetIndices addresses a submesh by
    // number. A part with no indices is skipped but still counted, which leaves the empty submesh
    // that the NoIndices case needs. The last argument 0 goes with 32-bit indices; 16-bit ones are
    // passed with kIndicesUInt16.
    static Mesh& MakeMesh(const char* name, const std::vector<Vector3f>& positions,
                          const std::vector<SubMeshPart>& parts)
    {
        Mesh& mesh = NewMesh(name);
        mesh.SetVertices(positions.data(), static_cast<std::uint32_t>(positions.size()));
        mesh.SetSubMeshCount(static_cast<std::uint32_t>(parts.size()), false);
        for (std::uint32_t i = 0; i < parts.size(); ++i)
        {
            if (!parts[i].indices.empty())
            {
                EXPECT_TRUE(mesh.SetIndices(parts[i].indices.data(),
                                            static_cast<std::uint32_t>(parts[i].indices.size()), i,
                                            parts[i].topology, 0));
            }
        }
        return mesh;
    }
    // A unit cube whose faces have their own corners (as split normals
    // make them): 24 vertices, 12 triangles.
    static Mesh& MakeSplitCube()
    {
        std::vector<Vector3f> positions;
        std::vector<std::int32_t> indices;
        for (int axis = 0; axis < 3; ++axis)
        {
            for (float side : {-0.5f, 0.5f})
            {
                const int base = static_cast<int>(positions.size());
                for (int corner = 0; corner < 4; ++corner)
                {
                    float p[3];
                    // The other two axes take their sign from the two bits of corner: axis 0, side
                    // -0.5, corner 1 gives (-0.5, 0.5, -0.5).
                    p[axis] = side;
                    p[(axis + 1) % 3] = (corner & 1) != 0 ? 0.5f : -0.5f;
                    p[(axis + 2) % 3] = (corner & 2) != 0 ? 0.5f : -0.5f;
                    positions.emplace_back(p[0], p[1], p[2]);
                }
                for (int k : {0, 1, 2, 2, 1, 3})
                    indices.push_back(base + k);
            }
        }
        return MakeMesh("SplitCube", positions, {{kPrimitiveTriangles, indices}});
    }
    // The bunny of glmark2-data as a readable Mesh, and its collision data.
    Mesh& MakeBunny()
    {
        ObjTriangles obj;
        // A function that returns a value cannot use ASSERT, so a failed read is recorded and the
        // code carries on with whatever obj holds.
        EXPECT_TRUE(ReadObjTriangles(kBunnyObjPath, obj)) << kBunnyObjPath;
        std::vector<Vector3f> positions(obj.positions.size() / 3);
        for (std::size_t v = 0; v < positions.size(); ++v)
            positions[v] = Vector3f(obj.positions[3 * v], obj.positions[3 * v + 1], obj.positions[3 * v + 2]);
        std::vector<std::int32_t> indices(obj.indices.begin(), obj.indices.end());
        Mesh& mesh = MakeMesh("Bunny", positions, {{kPrimitiveTriangles, indices}});
        dynamic_array<Vector3f> vertices;
        dynamic_array<std::uint16_t> triangles, remap;
        EXPECT_TRUE(ExtractCollisionMeshData(mesh, vertices, triangles, remap));
        // The brute-force search works on these extracted arrays, so its triangle numbers are in
        // extraction order, while m_BunnyInput keeps the positions from before the weld.
        m_BunnyVertices.assign(vertices.begin(), vertices.end());
        m_BunnyIndices.assign(triangles.begin(), triangles.end());
        m_BunnyInput = positions;
        return mesh;
    }
    // Rays from a sphere of radius 3 around the bunny towards points inside
    // its bounds: most hit, some pass by.
    std::vector<Ray> BunnyRays(int count) const
    {
        // The seed is fixed and the generator local, so calls on the same bunny return the same
        // sequence: 20 rays are the first 20 of 40, and the one-sided and two-sided passes cast
        // the same ones.
        std::mt19937 random(151);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        Vector3f low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
        for (const Vector3f& p : m_BunnyVertices)
        {
            low = Vector3f(std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z));
            high = Vector3f(std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z));
        }
        const Vector3f centre = (low + high) * 0.5f;
        const Vector3f half = (high - low) * 0.5f;
        std::vector<Ray> rays;
        while (static_cast<int>(rays.size()) < count)
        {
            Vector3f from(unit(random), unit(random), unit(random));
            if (Magnitude(from) < 0.1f)
                continue;
            from = centre + Normalize(from) * 3.0f;
            const Vector3f to = centre + Vector3f(half.x * unit(random), half.y * unit(random), half.z * unit(random));
            rays.emplace_back(from, Normalize(to - from));
        }
        return rays;
    }
    static physx::PxRigidStatic* AddStaticMeshShape(const physx::PxGeometry& geometry)
    {
        physx::PxRigidStatic* actor = GetPxPhysics()->createRigidStatic(physx::PxTransform(physx::PxIdentity));
        actor->createShape(geometry, *GetDefaultPxMaterial(),
                           physx::PxShapeFlag::eSIMULATION_SHAPE | physx::PxShapeFlag::eSCENE_QUERY_SHAPE);
        Scene().addActor(*actor);
        return actor;
    }

    std::vector<Vector3f> m_BunnyVertices;
    std::vector<std::uint16_t> m_BunnyIndices;
    std::vector<Vector3f> m_BunnyInput;
};

physx::PxVec3 Px(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}

bool Contains(const std::vector<std::string>& messages, const std::string& text)
{
    for (const std::string& message : messages)
    {
        if (message.find(text) != std::string::npos)
            return true;
    }
    return false;
}
} // namespace

TEST_F(CookingTest, ExtractionWeldsConvertsStripsAndRefusesWhatItCannotUse)
{
    const std::string description = " , Mesh asset path \"\" Mesh name \"";
    struct Case
    {
        const char* name;
        std::vector<Vector3f> positions;
        std::vector<SubMeshPart> parts;
        bool readable;
        bool expected;
        std::vector<std::uint16_t> indices; // when expected
        std::string message;                 // when not expected
    };
    const std::vector<Vector3f> six = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}};
    // In the strip, 7 indices give 5 candidates; dropping two leaves 3 triangles, or 9 indices, of
    // which candidate 3 turns from (2, 3, 4) into (3, 2, 4). The two lists are joined in submesh
    // order. One unusable submesh refuses the whole mesh, as Lines and NoIndices show with a good
    // submesh 0.
    const std::vector<Case> cases = {
        // Candidates 1 and 2 are degenerate; candidate 3 is odd, so its
        // first two corners swap to keep the strip's winding.
        {"Strip", six, {{kPrimitiveTriangleStrip, {0, 1, 2, 2, 3, 4, 5}}}, true, true, {0, 1, 2, 3, 2, 4, 3, 4, 5}, ""},
        {"TwoLists", six, {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {3, 4, 5}}}, true, true,
         {0, 1, 2, 3, 4, 5}, ""},
        {"Quads", six, {{kPrimitiveQuads, {0, 1, 3, 2}}}, true, false, {},
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's "
         "Import Settings." +
             description + "Quads\""},
        {"Lines", six, {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveLines, {0, 1}}}, true, false, {},
         "Failed to extract collision data: Submesh 1 uses unsupported primitive type \"Lines\". Please use either "
         "\"TriangleStrip\" or \"Triangles\"." +
             description + "Lines\""},
        {"Hidden", six, {{kPrimitiveTriangles, {0, 1, 2}}}, false, false, {},
         "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible." + description +
             "Hidden\""},
        {"NoIndices", six, {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {}}}, true, false, {},
         "Failed getting triangles. Submesh 1 has no indices." + description + "NoIndices\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh& mesh = MakeMesh(c.name, c.positions, c.parts);
        mesh.SetIsReadable(c.readable);
        dynamic_array<Vector3f> vertices;
        dynamic_array<std::uint16_t> indices, remap;
        LogTypeCapture log;
        EXPECT_EQ(c.expected, ExtractCollisionMeshData(mesh, vertices, indices, remap));
        if (c.expected)
        {
            EXPECT_EQ(c.indices, std::vector<std::uint16_t>(indices.begin(), indices.end()));
            // The six points are all different, so the weld removes none, and the expected indices
            // can use the original numbers only because it keeps their order.
            EXPECT_EQ(6u, vertices.size());
            EXPECT_EQ(6u, remap.size());
            EXPECT_TRUE(log.Messages().empty());
        }
        else
        {
            ASSERT_EQ(1u, log.Messages().size());
            EXPECT_EQ(c.message, log.Messages()[0]);
        }
    }
}

TEST_F(CookingTest, SplitCubeWeldsTo8VerticesWithEveryIndexRemapped)
{
    Mesh& cube = MakeSplitCube();
    std::vector<Vector3f> original(24);
    cube.GetVertices(original.data());
    dynamic_array<Vector3f> vertices;
    dynamic_array<std::uint16_t> indices, remap;
    ASSERT_TRUE(ExtractCollisionMeshData(cube, vertices, indices, remap));
    EXPECT_EQ(8u, vertices.size());
    ASSERT_EQ(24u, remap.size());
    ASSERT_EQ(36u, indices.size());
    // Each corner of the cube occurs on three faces, so 24 vertices become 8. The remap has an
    // entry per original vertex, and looking it up must give back exactly the same position.
    for (std::size_t v = 0; v < 24; ++v)
        EXPECT_EQ(original[v], vertices[remap[v]]);
    for (std::uint16_t index : indices)
        EXPECT_LT(index, 8u);
}

TEST_F(CookingTest, MeshTheWeldCannotAddressIsRefusedNotHandedOnUnwelded)
{
    Mesh& mesh = NewMesh("Large");
    // A 16-bit index reaches 65536 vertices at most, so 70000 is too many even though the only
    // triangle uses 0, 1 and 2. The refusal goes by the vertex count, not by the indices in use.
    mesh.ResizeVertices(70000, 1u << kShaderChannelVertex);
    const std::uint16_t triangle[] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, Mesh::kIndicesUInt16));
    dynamic_array<Vector3f> vertices;
    dynamic_array<std::uint16_t> indices, remap;
    LogTypeCapture log;
    EXPECT_FALSE(ExtractCollisionMeshData(mesh, vertices, indices, remap));
    EXPECT_TRUE(Contains(log.Messages(), "Cannot weld 70000 vertices"));
    EXPECT_FALSE(CreatePhysXMesh(mesh, false, Identity(), 0));
}

TEST_F(CookingTest, BunnyTriangleMeshHitsMatchBruteForceAndFlippingReversesNormals)
{
    Mesh& bunny = MakeBunny();
    auto* mesh = static_cast<physx::PxTriangleMesh*>(CreatePhysXMesh(bunny, false, Identity(), 0));
    auto* flipped = static_cast<physx::PxTriangleMesh*>(
        CreatePhysXMesh(bunny, false, Identity(), kCollisionMeshTransformMirrors));
    ASSERT_NE(nullptr, mesh);
    ASSERT_NE(nullptr, flipped);
    EXPECT_EQ(m_BunnyIndices.size() / 3, mesh->getNbTriangles());
    const physx::PxTriangleMeshGeometry geometry(mesh);
    const physx::PxTriangleMeshGeometry flippedGeometry(flipped);
    const physx::PxTransform pose(physx::PxIdentity);
    int hits = 0;
    for (bool bothSides : {false, true})
    {
        const physx::PxHitFlags flags = physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL |
                                        physx::PxHitFlag::eDISTANCE |
                                        (bothSides ? physx::PxHitFlag::eMESH_BOTH_SIDES : physx::PxHitFlags());
        for (const Ray& ray : BunnyRays(40))
        {
            const BruteHit expected = BruteForceRaycast(m_BunnyVertices, m_BunnyIndices, ray.origin, ray.direction,
                                                        bothSides);
            physx::PxRaycastHit hit;
            // The cast is limited to 10 units and the brute-force search is not, so the counts
            // agree only while the nearest hit lies within that reach.
            const physx::PxU32 count = physx::PxGeometryQuery::raycast(Px(ray.origin), Px(ray.direction), geometry,
                                                                       pose, 10.0f, flags, 1, &hit);
            ASSERT_EQ(expected.found ? 1u : 0u, count);
            if (!expected.found)
                continue;
            ++hits;
            EXPECT_NEAR(expected.distance, hit.distance, 1e-5);
            // With two triangles at almost the same distance, rounding decides which is reported,
            // so the face is compared only when the gap exceeds 1e-6. faceIndex counts in the
            // cooked order and goes through the remap table to reach the input triangle.
            if (expected.runnerUp - expected.distance > 1e-6)
            {
                EXPECT_EQ(expected.triangle, mesh->getTrianglesRemap()[hit.faceIndex]);
            }
            // The normal has to follow the winding even for a hit from behind, since the
            // brute-force normal is not turned towards the ray.
            EXPECT_NEAR(expected.normal.x, hit.normal.x, 1e-4f);
            EXPECT_NEAR(expected.normal.y, hit.normal.y, 1e-4f);
            EXPECT_NEAR(expected.normal.z, hit.normal.z, 1e-4f);
            // Only the two-sided pass can compare the flipped mesh: with back faces ignored,
            // reversing the winding would make the ray skip this triangle and hit another or none.
            if (bothSides)
            {
                physx::PxRaycastHit mirrored;
                ASSERT_EQ(1u, physx::PxGeometryQuery::raycast(Px(ray.origin), Px(ray.direction), flippedGeometry,
                                                             pose, 10.0f, flags, 1, &mirrored));
                EXPECT_NEAR(hit.distance, mirrored.distance, 1e-6f);
                EXPECT_NEAR(-hit.normal.x, mirrored.normal.x, 1e-6f);
                EXPECT_NEAR(-hit.normal.y, mirrored.normal.y, 1e-6f);
                EXPECT_NEAR(-hit.normal.z, mirrored.normal.z, 1e-6f);
            }
        }
    }
    // Both passes together cast 80 rays. Without a minimum, rays that all missed would let the
    // test pass with no distance or normal compared.
    EXPECT_GT(hits, 40);

    // On a shape in the scene, the manager's ray cast names the face.
    physx::PxRigidStatic* actor = AddStaticMeshShape(geometry);
    int named = 0;
    for (const Ray& ray : BunnyRays(20))
    {
        const BruteHit expected = BruteForceRaycast(m_BunnyVertices, m_BunnyIndices, ray.origin, ray.direction, false);
        RaycastHit hit;
        ASSERT_EQ(expected.found, m_Manager->Raycast(ray, hit, 0xFFFFFFFFu, 0, 10.0f));
        if (expected.found && expected.runnerUp - expected.distance > 1e-6)
        {
            // Unlike faceIndex above, faceID is already the input triangle, so the remap must not
            // be applied again.
            EXPECT_EQ(expected.triangle, hit.faceID);
            ++named;
        }
    }
    EXPECT_GT(named, 5);
    // The actor goes first, so that no shape in the scene uses a mesh that is being released.
    actor->release();
    mesh->release();
    flipped->release();
}

TEST_F(CookingTest, BunnyHullKeepsAtMost256InputVerticesAndCoversTheBunny)
{
    Mesh& bunny = MakeBunny();
    auto* hull = static_cast<physx::PxConvexMesh*>(CreatePhysXMesh(bunny, true, Identity(), 0));
    ASSERT_NE(nullptr, hull);
    EXPECT_LE(hull->getNbVertices(), 256u);
    // The lower bound makes sure that the hull uses most of the allowed 256 vertices, since a
    // crude hull of few points would satisfy the limit as well.
    EXPECT_GE(hull->getNbVertices(), 200u);
    for (physx::PxU32 i = 0; i < hull->getNbVertices(); ++i)
    {
        const physx::PxVec3& v = hull->getVertices()[i];
        // Equality is exact: the hull has to pick input points as they are, not shift or round
        // them. The identity transform makes this comparison possible.
        bool isInput = false;
        for (const Vector3f& p : m_BunnyInput)
            isInput = isInput || (p.x == v.x && p.y == v.y && p.z == v.z);
        EXPECT_TRUE(isInput) << i;
    }
    const physx::PxBounds3 bounds = hull->getLocalBounds();
    const float width = bounds.getDimensions().x;
    // Each plane gives the signed distance of a point, positive outside. worst starts at 0, so
    // points inside count for nothing and it ends as the furthest that an input point sticks out
    // of the hull.
    float worst = 0.0f;
    for (const Vector3f& p : m_BunnyInput)
    {
        for (physx::PxU32 f = 0; f < hull->getNbPolygons(); ++f)
        {
            physx::PxHullPolygon polygon;
            ASSERT_TRUE(hull->getPolygonData(f, polygon));
            worst = std::fmax(worst, polygon.mPlane[0] * p.x + polygon.mPlane[1] * p.y + polygon.mPlane[2] * p.z +
                                         polygon.mPlane[3]);
        }
    }
    // A hull limited to 256 vertices may leave some points slightly outside, hence the tolerance
    // of 2% of the width: 0.02 for a hull 1 unit wide.
    EXPECT_LT(worst, 0.02f * width);
    hull->release();
}

TEST_F(CookingTest, CookedBytesLoadThroughAStreamOverThemAndGiveTheSameHits)
{
    Mesh& bunny = MakeBunny();
    physx::PxCooking& cooking = *GetPxCooking();
    // The cooking parameters are shared, and CookMeshToBytes is given a platform of its own, so
    // the value from before the call is kept to check that it is still in place afterwards.
    const physx::PxPlatform::Enum before = cooking.getParams().targetPlatform;
    dynamic_array<std::uint8_t> bytes;
    CookMeshToBytes(bunny, false, physx::PxPlatform::ePC, bytes);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "OXTM", 4));
    EXPECT_EQ(physx::PxPlatform::ePC, bytes[8]) << "the platform asked for was cooked for";
    EXPECT_EQ(before, cooking.getParams().targetPlatform) << "and the parameters were restored";

    // The stream reads from bytes itself, so the array must stay alive and must not be resized
    // until loading is done.
    MemoryStream stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    physx::PxTriangleMesh* loaded = GetPxPhysics()->createTriangleMesh(stream);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(bytes.size(), stream.GetReadPosition());
    auto* direct = static_cast<physx::PxTriangleMesh*>(CreatePhysXMesh(bunny, false, Identity(), 0));
    const physx::PxHitFlags flags = physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eNORMAL;
    for (const Ray& ray : BunnyRays(20))
    {
        physx::PxRaycastHit a, b;
        const physx::PxU32 hitsA = physx::PxGeometryQuery::raycast(
            Px(ray.origin), Px(ray.direction), physx::PxTriangleMeshGeometry(loaded), physx::PxTransform(physx::PxIdentity),
            10.0f, flags, 1, &a);
        const physx::PxU32 hitsB = physx::PxGeometryQuery::raycast(
            Px(ray.origin), Px(ray.direction), physx::PxTriangleMeshGeometry(direct), physx::PxTransform(physx::PxIdentity),
            10.0f, flags, 1, &b);
        ASSERT_EQ(hitsB, hitsA);
        if (hitsA == 1)
        {
            // Both meshes were cooked from the same data, so distances and faces have to be equal
            // exactly, with no tolerance.
            EXPECT_EQ(b.distance, a.distance);
            EXPECT_EQ(b.faceIndex, a.faceIndex);
        }
    }
    loaded->release();
    direct->release();

    // Bytes a convex cook made are not a triangle mesh; bytes baked by
    // another tool are not this form at all; cut bytes do not add up.
    dynamic_array<std::uint8_t> convexBytes;
    CookMeshToBytes(bunny, true, physx::PxPlatform::eARM, convexBytes);
    const std::vector<std::uint8_t> foreign = ReadHexFixture("Fixtures/ForeignMeshBytes.hex");
    const struct
    {
        std::vector<std::uint8_t> bytes;
        const char* message;
    } refused[] = {
        {std::vector<std::uint8_t>(convexBytes.begin(), convexBytes.end()), "cooked as the other mesh kind"},
        {foreign, "not in this layer's cooked form"},
        {std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2), "end before"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.message);
        std::vector<std::uint8_t> copy = c.bytes;
        MemoryStream over(copy.data(), static_cast<std::uint32_t>(copy.size()));
        LogTypeCapture log;
        EXPECT_EQ(nullptr, GetPxPhysics()->createTriangleMesh(over));
        EXPECT_TRUE(Contains(log.Messages(), c.message));
        EXPECT_LE(over.GetReadPosition(), copy.size());
    }
    // The two good meshes were released above, so a count of 0 shows that the refused loads left
    // nothing behind.
    EXPECT_EQ(0u, GetPxPhysics()->getNbTriangleMeshes());
}

TEST(MemoryStream, GrowsByTwiceALargeWriteAndReadsOnlyWhatItHolds)
{
    // 5000 bytes do not fit an empty owned stream: it grows by 2 x 5000.
    MemoryStream owned(nullptr, 0);
    std::vector<std::uint8_t> data(5000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(5000u, owned.write(data.data(), 5000));
    EXPECT_EQ(10000u, owned.GetCapacity());
    EXPECT_EQ(5000u, owned.GetLength());
    // A small write that does not fit grows by 4096.
    MemoryStream small(nullptr, 16);
    small.write(data.data(), 10);
    // The first 10 bytes fit into 16; this write needs 20, so the capacity becomes 16 + 4096 =
    // 4112.
    small.write(data.data(), 10);
    EXPECT_EQ(16u + 4096u, small.GetCapacity());

    // An owned stream reads what was written, never the unwritten rest of
    // its buffer.
    std::vector<std::uint8_t> out(20000, 0xEE);
    // Reading starts at 0 although the write has moved on to 5000, so the two positions are
    // separate. The request exceeds the capacity of 10000 as well as the length of 5000, so a read
    // limited by the capacity would overwrite the 0xEE at 5000.
    EXPECT_EQ(5000u, owned.read(out.data(), 20000));
    EXPECT_EQ(data, std::vector<std::uint8_t>(out.begin(), out.begin() + 5000));
    EXPECT_EQ(0xEE, out[5000]);
    EXPECT_EQ(0u, owned.read(out.data(), 1));

    // A stream over caller memory reads up to the caller's count, in pieces.
    std::uint8_t caller[6] = {1, 2, 3, 4, 5, 6};
    MemoryStream over(caller, 6);
    std::uint8_t piece[4] = {};
    EXPECT_EQ(4u, over.read(piece, 4));
    EXPECT_EQ(2u, over.read(piece, 4));
    // Only the first two bytes are new, 5 and 6; piece still holds 3 and 4 behind them, so the
    // returned count is what says how much is valid.
    EXPECT_EQ(5, piece[0]);
    EXPECT_EQ(0u, over.read(piece, 4));
    EXPECT_EQ(6u, over.GetReadPosition());
    EXPECT_FALSE(over.OwnsBuffer());
}
