/*
 * Checks geometry queries: box, sphere, ray and plane tests, box transforms, frustum corners,
 * clipping and bounding spheres. Simple cases compare with numbers worked out by hand, while
 * randomised ones compare a fast routine with a slower or simpler one that must agree. Frustum
 * tests chain the routines: a projection is inverted, its corners are computed, and these feed the
 * slicing, clipping or sphere functions. The random generators have fixed seeds, and the tests
 * share no state that changes.
 */
#include "Runtime/Base/Math/Geometry/Intersection.h"

#include "MathTestSupport.h"
#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Base/Math/Geometry/Frustum.h"
#include "Runtime/Base/Math/Geometry/PlaneCulling.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
// Centre and half-extents, so the box spans -0.5 to 0.5 on each axis.
const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));

// The faces count as inside, and slack widens the box on each side to absorb rounding.
bool InBox(const Vector3f& p, const Vector3f& min, const Vector3f& max, float slack)
{
    return p.x >= min.x - slack && p.y >= min.y - slack && p.z >= min.z - slack &&
           p.x <= max.x + slack && p.y <= max.y + slack && p.z <= max.z + slack;
}

// Compares by distance rather than by equality, because clipped points carry rounding errors and
// their order is not fixed here.
bool ContainsPoint(const std::vector<Vector3f>& points, const Vector3f& p, float slack)
{
    return std::any_of(points.begin(), points.end(),
                       [&](const Vector3f& q) { return Magnitude(q - p) <= slack; });
}

// Planes of the [-1, 1] cube, inside facing.
void CubePlanes(Plane planes[6])
{
    // A point is inside when dot(normal, p) + distance >= 0, so the first plane keeps x >= -1 and
    // the second x <= 1. The culling tests rely on this order in their masks and expected lanes.
    planes[0] = Plane(Vector3f(1, 0, 0), 1);
    planes[1] = Plane(Vector3f(-1, 0, 0), 1);
    planes[2] = Plane(Vector3f(0, 1, 0), 1);
    planes[3] = Plane(Vector3f(0, -1, 0), 1);
    planes[4] = Plane(Vector3f(0, 0, 1), 1);
    planes[5] = Plane(Vector3f(0, 0, -1), 1);
}
} // namespace

TEST(Bounds, BoxOverlapAndContainment)
{
    const AABB right(Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)); // faces touch at x = 0.5
    // Boxes that share just a face do not overlap in the strict test, but they do in the inclusive
    // and the min/max one.
    EXPECT_FALSE(IntersectAABBAABB(kUnitBox, right));
    EXPECT_TRUE(IntersectAABBAABBInclusive(kUnitBox, right));
    EXPECT_TRUE(IntersectMinMaxBoxes(MinMaxBox(kUnitBox.GetMin(), kUnitBox.GetMax()),
                                     MinMaxBox(right.GetMin(), right.GetMax())));
    MinMaxBox overlap;
    // Per axis the overlap runs from the larger minimum to the smaller maximum: x from 1 to 2, y
    // from 0 to 1, z from 1 to 1.5.
    EXPECT_TRUE(IntersectionOfMinMaxBoxes(MinMaxBox(Vector3f(0, 0, 0), Vector3f(2, 2, 2)),
                                          MinMaxBox(Vector3f(1, -1, 1), Vector3f(3, 1, 1.5f)),
                                          overlap));
    EXPECT_EQ(overlap, MinMaxBox(Vector3f(1, 0, 1), Vector3f(2, 1, 1.5f)));
    const MinMaxBox untouched = overlap;
    // These boxes match in x and y but are apart in z, 1 against 1.5. One separated axis is enough
    // to fail, and the output must then keep its former value.
    EXPECT_FALSE(IntersectionOfMinMaxBoxes(MinMaxBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
                                           MinMaxBox(Vector3f(0, 0, 1.5f), Vector3f(1, 1, 2)),
                                           overlap));
    EXPECT_EQ(overlap, untouched);
    EXPECT_FALSE(IntersectAABBAABBInclusive(kUnitBox, AABB(Vector3f(1.01f, 0, 0), right.m_Extent)));

    EXPECT_TRUE(AABBContainsPoint(kUnitBox, Vector3f(0.5f, -0.5f, 0.5f)));
    EXPECT_FALSE(AABBContainsPoint(kUnitBox, Vector3f(0.5f, -0.5f, 0.5001f)));
    // An inner box may touch the outer face: 0.25 + 0.25 = 0.5 passes, while 0.3 + 0.25 = 0.55
    // sticks out.
    EXPECT_TRUE(
        IsAABBInsideAABB(AABB(Vector3f(0.25f, 0, 0), Vector3f(0.25f, 0.5f, 0.1f)), kUnitBox));
    EXPECT_FALSE(
        IsAABBInsideAABB(AABB(Vector3f(0.3f, 0, 0), Vector3f(0.25f, 0.5f, 0.1f)), kUnitBox));

    Vector3f closest;
    // Starts at a value no squared distance can have, so the zero expected for a point inside must
    // really have been written.
    float sqrDistance = -1.0f;
    CalculateClosestPoint(Vector3f(0.1f, 0.2f, -0.3f), kUnitBox, closest, sqrDistance);
    EXPECT_EQ(closest, Vector3f(0.1f, 0.2f, -0.3f));
    EXPECT_EQ(sqrDistance, 0.0f);
    // Clamping each coordinate to the box gives the closest point. The offsets are 2 in x and 1 in
    // z, so the squared distance is 4 + 1 = 5.
    CalculateClosestPoint(Vector3f(2.5f, 0.2f, -1.5f), kUnitBox, closest, sqrDistance);
    EXPECT_EQ(closest, Vector3f(0.5f, 0.2f, -0.5f));
    EXPECT_FLOAT_EQ(sqrDistance, 5.0f);
    EXPECT_FLOAT_EQ(CalculateSqrDistance(Vector3f(2.5f, 0.2f, -1.5f), kUnitBox), 5.0f);

    // The sphere test is strict: touching is not intersecting.
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(1.5f, 0, 0), 1.0f)));
    // The centre is 1 away from the face at x = 0.5, so a radius of 1 just touches and 1.001
    // reaches in.
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(1.5f, 0, 0), 1.001f)));
}

TEST(Bounds, BoxTransformsAgree)
{
    std::mt19937 random(21);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (int i = 0; i < 50; ++i)
    {
        // Abs keeps the half-extents non-negative, without which the box would be inside out.
        const AABB box(Vector3f(value(random), value(random), value(random)),
                       Abs(Vector3f(value(random), value(random), value(random))));
        const Vector3f position(value(random), value(random), value(random));
        const Quaternionf rotation =
            QuaternionFromEuler(Vector3f(value(random), value(random), value(random)));
        // The z scale is negative and the x scale may be, so mirrored axes are covered. Extents
        // have to be built from absolute matrix entries, or they would come out negative here.
        Matrix4x4f m;
        m.SetTRS(position, rotation, Vector3f(value(random), 1.5f, -0.5f));

        // The same bounds are reached from centre and extent, from the eight corners and from the
        // min/max form; the corner version is the yardstick.
        const AABB absolute = TransformAABB(box, m);
        const AABB corners = TransformAABBByCorners(box, m);
        EXPECT_VEC3_NEAR(absolute.m_Center, corners.m_Center, 1e-4f);
        EXPECT_VEC3_NEAR(absolute.m_Extent, corners.m_Extent, 1e-4f);
        const MinMaxBox slow = TransformAABBSlow(MinMaxBox(box.GetMin(), box.GetMax()), m);
        EXPECT_VEC3_NEAR(slow.m_Min, corners.GetMin(), 1e-4f);
        EXPECT_VEC3_NEAR(slow.m_Max, corners.GetMax(), 1e-4f);

        // Position and rotation alone, without the scale in m, because the function compared here
        // takes no scale.
        Matrix4x4f tr;
        tr.SetTR(position, rotation);
        const AABB byRotation = TransformAABBByPositionRotation(box, position, rotation);
        EXPECT_VEC3_NEAR(byRotation.m_Center, TransformAABB(box, tr).m_Center, 1e-4f);
        EXPECT_VEC3_NEAR(byRotation.m_Extent, TransformAABB(box, tr).m_Extent, 1e-4f);
        Matrix4x4f inverseTR;
        inverseTR.SetInverseTR(position, rotation);
        // Takes the box into the local space of the pose, so it has to match a transform by the
        // inverse matrix.
        const AABB back = InverseTransformAABB(box, position, rotation);
        EXPECT_VEC3_NEAR(back.m_Center, TransformAABB(box, inverseTR).m_Center, 1e-4f);
        EXPECT_VEC3_NEAR(back.m_Extent, TransformAABB(box, inverseTR).m_Extent, 1e-4f);
    }
}

TEST(Bounds, SphereAgainstTransformedBox)
{
    // The box sits at x = 10. With scale 2 its face is at 10 + 0.5 * 2 = 11: a sphere of radius
    // 0.5 at 11.4 reaches back to 10.9 and hits, while one at 11.6 stops at 11.1 and misses.
    struct Case
    {
        Vector3f scale;
        float shear;
        Vector3f center;
        float radius;
        bool expected;
    } cases[] = {
        // Rotation and translation only.
        {Vector3f(1, 1, 1), 0, Vector3f(10.9f, 0, 0), 0.5f, true},
        {Vector3f(1, 1, 1), 0, Vector3f(11.1f, 0, 0), 0.5f, false},
        // Uniform scale 2: the box reaches x = 11 in world space.
        {Vector3f(2, 2, 2), 0, Vector3f(11.4f, 0, 0), 0.5f, true},
        {Vector3f(2, 2, 2), 0, Vector3f(11.6f, 0, 0), 0.5f, false},
        // Non-uniform: x reaches 12, y reaches 0.5.
        {Vector3f(4, 1, 1), 0, Vector3f(12.4f, 0, 0), 0.5f, true},
        {Vector3f(4, 1, 1), 0, Vector3f(12.6f, 0, 0), 0.5f, false},
        {Vector3f(4, 1, 1), 0, Vector3f(10, 0.9f, 0), 0.5f, true},
        {Vector3f(4, 1, 1), 0, Vector3f(10, 1.1f, 0), 0.5f, false},
        // Sheared: the y axis leans along x, the top face stays at y = 0.5.
        {Vector3f(1, 1, 1), 1.0f, Vector3f(10, 0.9f, 0), 0.5f, true},
        {Vector3f(1, 1, 1), 1.0f, Vector3f(10, 1.1f, 0), 0.5f, false},
        {Vector3f(1, 1, 1), 1.0f, Vector3f(10, 0, 0), 0.1f, true}, // centre inside
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(10, 0, 0), Quaternionf(), c.scale);
        // The shear goes in after SetTRS, which would overwrite it. Row 0, column 1 adds shear * y
        // to x and leaves y alone.
        m.Get(0, 1) = c.shear;
        // Classified from the finished matrix, since the class tells the intersection test which
        // kind of matrix it is dealing with.
        const int scaleClass = ClassifyMatrixScale(m, 1e-4f);
        EXPECT_EQ(
            IntersectSphereTransformedAABB(kUnitBox, m, scaleClass, Sphere(c.center, c.radius)),
            c.expected)
            << c.scale.x << " shear " << c.shear << " at " << c.center.x << "," << c.center.y;
    }

    // With a rotation, the uniform path agrees with the exact local-space test.
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), QuaternionFromEuler(Vector3f(0.4f, 1.0f, -0.3f)),
             Vector3f(3, 3, 3));
    Matrix4x4f inverse;
    // Stops the test if there is no inverse, because the reference result below would mean
    // nothing.
    ASSERT_TRUE(InvertMatrix3x4(m, inverse));
    std::mt19937 random(8);
    std::uniform_real_distribution<float> value(-5.0f, 8.0f);
    for (int i = 0; i < 200; ++i)
    {
        const Sphere sphere(Vector3f(value(random), value(random), value(random)), 1.0f);
        // Under a uniform scale of 3 a sphere stays a sphere in local space, with its radius
        // divided by 3. A non-uniform scale would turn it into an ellipsoid, and this reference
        // would no longer be exact.
        const bool exact = IntersectAABBSphere(
            kUnitBox, Sphere(inverse.MultiplyPoint3(sphere.center), 1.0f / 3.0f));
        EXPECT_EQ(IntersectSphereTransformedAABB(kUnitBox, m, kMatrixScaleUniform, sphere), exact)
            << i;
    }
}

TEST(Bounds, RayQueries)
{
    float enter = 0, exit = 0;
    EXPECT_TRUE(IntersectRayAABB(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), kUnitBox, enter, exit));
    // The origin is inside the box, so the line entered it behind the origin and the enter value
    // is negative.
    EXPECT_FLOAT_EQ(enter, -0.5f);
    EXPECT_FLOAT_EQ(exit, 0.5f);
    EXPECT_TRUE(
        IntersectRayAABB(Ray(Vector3f(-3, 0.2f, 0), Vector3f(2, 0, 0)), kUnitBox, enter, exit));
    // Distances are in multiples of the direction, which is not normalised: (-0.5 + 3) / 2 = 1.25
    // and (0.5 + 3) / 2 = 1.75.
    EXPECT_FLOAT_EQ(enter, 1.25f);
    EXPECT_FLOAT_EQ(exit, 1.75f);
    // Parallel to the x slab but outside it; box behind the origin.
    EXPECT_FALSE(
        IntersectRayAABB(Ray(Vector3f(2, 0, -3), Vector3f(0, 0, 1)), kUnitBox, enter, exit));
    EXPECT_FALSE(
        IntersectRayAABB(Ray(Vector3f(3, 0, 0), Vector3f(1, 0, 0)), kUnitBox, enter, exit));

    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    float t = -1.0f;
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.2f, 0.2f, 5), Vector3f(0, 0, -1)), a, b, c, t));
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.2f, 0.2f, -2), Vector3f(0, 0, 1)), a, b, c, t));
    EXPECT_FLOAT_EQ(t, 2.0f); // back face
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(-1, 0.2f, 0), Vector3f(1, 0, 0)), a, b, c,
                                      t)); // in plane
    // 0.6 + 0.6 is above 1, so the ray meets the plane beyond the slanted edge from b to c.
    EXPECT_FALSE(
        IntersectRayTriangle(Ray(Vector3f(0.6f, 0.6f, 5), Vector3f(0, 0, -1)), a, b, c, t));
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.2f, 0.2f, 5), Vector3f(0, 0, 1)), a, b, c,
                                      t)); // behind

    const Plane ground(Vector3f(0, 1, 0), -2.0f); // y = 2
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(0, -2, 0)), ground, t));
    // The height is 5 - 2t, which reaches 2 at t = 1.5.
    EXPECT_FLOAT_EQ(t, 1.5f);
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(1, 2, 1), Vector3f(0, 1, 0)), ground, t));
    EXPECT_EQ(t, 0.0f); // origin on the plane: t = 0 is not a hit
    // A ray that runs parallel to the plane never meets it.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(1, 0, 0)), ground, t));

    Vector3f point;
    // The height goes from 0 to 4 and crosses 2 halfway. The second segment ends at height 1,
    // below the plane.
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 4, 4), ground, point));
    EXPECT_EQ(point, Vector3f(0, 2, 2));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 1, 4), ground, point));

    EXPECT_FLOAT_EQ(TriangleArea(a, Vector3f(4, 0, 0), Vector3f(0, 3, 0)), 6.0f);
}

TEST(Culling, PlaneTestsScalarMaskedAndPrepared)
{
    Plane planes[6];
    CubePlanes(planes);
    const AABB inside(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    // Spans x from 0.7 to 1.7, across the face at 1. The next box starts at 1.1 and lies wholly
    // behind plane 1, the one that keeps x <= 1.
    const AABB straddling(Vector3f(1.2f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB outside(Vector3f(1.6f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(IntersectAABBFrustum(inside, planes));
    EXPECT_TRUE(IntersectAABBFrustum(straddling, planes));
    EXPECT_FALSE(IntersectAABBFrustum(outside, planes));
    // With no planes, or none selected by the mask, there is nothing that could reject the box.
    EXPECT_TRUE(IntersectAABBPlanes(outside, planes, 0));
    EXPECT_TRUE(IntersectAABBPlanesMasked(outside, planes, 0));
    EXPECT_TRUE(IntersectAABBPlanesMasked(outside, planes, 0b111101)); // x <= 1 skipped
    // Bit i of the mask switches on plane i. Bit 1 selects x <= 1, the one plane that rejects this
    // box; bit 0 selects x >= -1, which it satisfies.
    EXPECT_FALSE(IntersectAABBPlanesMasked(outside, planes, 0b000010));
    EXPECT_TRUE(IntersectAABBPlanesMasked(outside, planes, 0b000001));

    PreparedPlaneGroup prepared[2];
    // The planes are packed in groups of four, so six are padded to eight lanes and the padded
    // count is returned.
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 6, prepared), 8);
    EXPECT_EQ(prepared[1].nz, Vector4f(1, -1, -1, -1)); // lanes 6 and 7 repeat plane 5
    EXPECT_EQ(prepared[1].d, Vector4f(1, 1, 1, 1));
    // Each vector holds one component of four planes: here the x parts of the normals of planes 0
    // to 3.
    EXPECT_EQ(prepared[0].nx, Vector4f(1, -1, 0, 0));
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 0, prepared), 0);

    std::mt19937 random(4);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    Plane skewed[5];
    // The normals must have unit length, because the sphere test compares the plane distance
    // directly with the radius.
    for (Plane& p : skewed)
        p = Plane(Normalize(Vector3f(value(random), value(random), value(random))), value(random));
    PreparedPlaneGroup preparedSkewed[2];
    const int count = PrepareOptimizedPlanes(skewed, 5, preparedSkewed);
    int culled = 0;
    for (int i = 0; i < 300; ++i)
    {
        const AABB box(Vector3f(value(random), value(random), value(random)),
                       Abs(Vector3f(value(random), value(random), value(random))) * 0.3f);
        // The plain loop over five planes is the reference for the packed version, which is given
        // the padded count.
        const bool scalar = IntersectAABBPlanes(box, skewed, 5);
        culled += scalar ? 0 : 1;
        EXPECT_EQ(IntersectAABBOptimizedPlanes(box, preparedSkewed, count), scalar) << i;
        const Sphere sphere(box.m_Center, box.m_Extent.x);
        // A sphere is rejected once its centre is further behind some plane than its radius;
        // touching still counts as inside.
        bool sphereInside = true;
        for (const Plane& p : skewed)
            sphereInside &= !(p.GetDistanceToPoint(sphere.center) < -sphere.radius);
        EXPECT_EQ(IntersectSphereOptimizedPlanes(sphere, preparedSkewed, count), sphereInside) << i;
    }
    // Keeps the comparison meaningful: if hardly any box were culled, two functions that simply
    // return true would also agree.
    EXPECT_GT(culled, 10);
}

TEST(Culling, PlaneQuadsAgreeWithTheScalarLoopForEveryPlaneCount)
{
    // Counts that are not multiples of four: the padding lanes repeat the
    // last plane, so they never cull more than the real ones.
    Plane planes[7];
    CubePlanes(planes);
    // Cuts the cube diagonally, keeping (x + y) / sqrt(2) >= 0.5. It also rejects the small box at
    // the origin, whose centre is 0.5 behind it while the box reaches just 0.2 * sqrt(2), about
    // 0.28.
    planes[6] = Plane(Normalize(Vector3f(1, 1, 0)), -0.5f);
    const AABB boxes[] = {
        AABB(Vector3f(0, 0, 0), Vector3f(0.2f, 0.2f, 0.2f)),
        AABB(Vector3f(0, 0, 1.5f), Vector3f(0.4f, 0.4f, 0.4f)),      // behind plane 5
        AABB(Vector3f(-0.6f, -0.6f, 0), Vector3f(0.1f, 0.1f, 0.1f)), // behind plane 6
        AABB(Vector3f(-1.3f, 0, 0), Vector3f(0.2f, 0.2f, 0.2f)),     // behind plane 0
    };
    // Two groups give eight lanes, enough for the seven planes of the largest count.
    PreparedPlaneGroup quads[2];
    for (int count = 0; count <= 7; ++count)
    {
        // The expression rounds up to a multiple of four: 0 stays 0, 4 stays 4, 5 and 7 become 8.
        EXPECT_EQ(TransposePlanes(planes, count, quads), (count + 3) & ~3);
        for (const AABB& box : boxes)
        {
            // Takes the true plane count, not the padded one. Each count adds a plane, so a box
            // passes until its own plane joins in: the one at z = 1.5 from count 6 on, the one at
            // x = -1.3 from count 1 on.
            EXPECT_EQ(BoxVersusPlaneQuads(box, quads, count),
                      IntersectAABBPlanes(box, planes, count))
                << count << " " << box.m_Center.x;
            const Sphere sphere(box.m_Center, box.m_Extent.x);
            bool sphereInside = true;
            for (int i = 0; i < count; ++i)
                sphereInside &= planes[i].GetDistanceToPoint(sphere.center) >= -sphere.radius;
            EXPECT_EQ(SphereVersusPlaneQuads(sphere, quads, count), sphereInside)
                << count << " " << box.m_Center.x;
        }
    }
}

TEST(Bounds, OverlapBoxOfTwoBoxes)
{
    struct Case
    {
        AABB other;
        bool intersects;
        AABB overlap;
    };
    // Matches none of the expected overlaps, so an output that was written by mistake shows up.
    const AABB sentinel(Vector3f(9, 9, 9), Vector3f(1, 1, 1));
    const Case cases[] = {
        {AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), true,
         AABB(Vector3f(0.25f, 0, 0), Vector3f(0.25f, 0.5f, 0.5f))},
        {AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.2f, 0.3f)), true,
         AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.2f, 0.3f))},
        {AABB(Vector3f(0.5f, 0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f)), true,
         AABB(Vector3f(0.25f, 0.25f, -0.25f), Vector3f(0.25f, 0.25f, 0.25f))},
        // Touching faces and disjoint boxes share nothing; out is untouched.
        {AABB(Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), false, sentinel},
        {AABB(Vector3f(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f)), false, sentinel},
    };
    for (const Case& c : cases)
    {
        // Reset for each case, so that a failed intersection cannot pass on the result of the case
        // before.
        AABB overlap = sentinel;
        EXPECT_EQ(IntersectAABBAABB(kUnitBox, c.other, overlap), c.intersects);
        EXPECT_EQ(overlap, c.overlap);
        if (c.intersects)
        {
            // The first argument is the inner box: the overlap has to lie within both of the boxes
            // it came from.
            EXPECT_TRUE(AABBContainsAABB(overlap, kUnitBox));
            EXPECT_TRUE(AABBContainsAABB(overlap, c.other));
        }
    }
    EXPECT_FALSE(AABBContainsAABB(kUnitBox, AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 1, 0.1f))));
}

TEST(Culling, DistanceOutsidePlanes)
{
    const Plane planes[3] = {Plane(Vector3f(1, 0, 0), 0), Plane(Vector3f(0, 1, 0), 0),
                             Plane(Vector3f(0, 0, 1), 10)};
    // The plane distances are -3, -1 and 10. The result is the smallest depth among the planes the
    // point is behind, so 1 and not 3; it is 0 when the point is behind none.
    EXPECT_FLOAT_EQ(DistanceOutsidePlanes(Vector3f(-3, -1, 0), planes, 3), 1.0f);
    EXPECT_FLOAT_EQ(DistanceOutsidePlanes(Vector3f(-3, 5, 0), planes, 3), 3.0f);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(1, 1, 1), planes, 3), 0.0f);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(-3, -1, 0), planes, 0), 0.0f);
}

TEST(Frustum, CornersSlicesAndPyramids)
{
    Vector3f corners[8];
    // The argument is an inverse projection, so the identity returns the corners of the clip cube
    // itself. Corners 0 to 3 go round the near face and 4 to 7 round the far one in the same
    // order, which the slicing below depends on.
    ComputeFrustumCorners(IdentityMatrix(), corners);
    const Vector3f expected[8] = {Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1),
                                  Vector3f(-1, 1, -1),  Vector3f(-1, -1, 1), Vector3f(1, -1, 1),
                                  Vector3f(1, 1, 1),    Vector3f(-1, 1, 1)};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << i;

    // A real camera: the corners lie on the near and far planes.
    Matrix4x4f projection, inverse;
    projection.SetPerspective(60.0f, 2.0f, 1.0f, 10.0f);
    ASSERT_TRUE(InvertMatrix4x4Full(projection, inverse));
    ComputeFrustumCorners(inverse, corners);
    // The camera looks down -z, so the near plane at 1 appears at z = -1 and the far plane at 10
    // at z = -10.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(corners[i].z, i < 4 ? -1.0f : -10.0f, 1e-4f) << i;
    // Corner 2 is the positive x, positive y corner, where the ratio of width to height equals the
    // aspect of 2.
    EXPECT_NEAR(corners[2].x / corners[2].y, 2.0f, 1e-4f);

    // w = 0 everywhere: corners collapse to the origin instead of dividing by zero.
    Matrix4x4f flat = IdentityMatrix();
    flat[15] = 0.0f;
    flat[11] = 0.0f;
    ComputeFrustumCorners(flat, corners);
    for (const Vector3f& corner : corners)
        EXPECT_EQ(corner, Vector3f(0, 0, 0));

    // The corners were all set to zero by the case above and have to be computed again.
    ComputeFrustumCorners(IdentityMatrix(), corners);
    Vector3f slice[8];
    // Each near corner is blended towards the far corner four places on. Along z from -1 to 1 the
    // fraction 0.25 gives -1 + 0.5 = -0.5, and 0.5 gives 0.
    ComputeFrustumSplitCorners(corners, 0.25f, 0.5f, slice);
    EXPECT_EQ(slice[1], Vector3f(1, -1, -0.5f));
    EXPECT_EQ(slice[5], Vector3f(1, -1, 0.0f));

    Matrix4x4f pose;
    pose.SetTranslate(Vector3f(0, 0, 5));
    Vector3f pyramid[5];
    // The range is 2 and the cotangent 4, so the base lies at z = 5 + 2 = 7 with a half-width of 2
    // / 4 = 0.5.
    ComputePyramidPoints(pose, 2.0f, 4.0f, pyramid);
    EXPECT_EQ(pyramid[0], Vector3f(0, 0, 5));
    EXPECT_EQ(pyramid[1], Vector3f(-0.5f, -0.5f, 7));
    EXPECT_EQ(pyramid[3], Vector3f(0.5f, 0.5f, 7));

    // A spot light turned to look down -x: apex at the light, base at the
    // range along its +z axis, half-width range / cotangent.
    Matrix4x4f light;
    light.SetPositionAndAxes(Vector3f(1, 2, 3), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                             Vector3f(-1, 0, 0));
    // The cotangent is 4 / 2 = 2, so the half-width is 4 / 2 = 2. The base centre is (1, 2, 3)
    // moved 4 along -x, that is (-3, 2, 3), and the corners are offset from it along the light's
    // own x and y axes, here world z and y.
    CalculateSpotPyramidCorners(light, 4.0f, 4.0f / 2.0f, pyramid);
    EXPECT_EQ(pyramid[0], Vector3f(1, 2, 3));
    EXPECT_EQ(pyramid[1], Vector3f(-3, 0, 1));
    EXPECT_EQ(pyramid[2], Vector3f(-3, 0, 5));
    EXPECT_EQ(pyramid[3], Vector3f(-3, 4, 5));
    EXPECT_EQ(pyramid[4], Vector3f(-3, 4, 1));
}

TEST(Frustum, PolygonClipping)
{
    const Plane keepPositiveX(Vector3f(1, 0, 0), 0);
    // Starts with a stale point to show that the output is cleared even when nothing survives.
    std::vector<Vector3f> out = {Vector3f(9, 9, 9)};
    std::vector<Vector3f> edges;
    const Vector3f outsideTriangle[3] = {Vector3f(-1, 0, 0), Vector3f(-2, 0, 0),
                                         Vector3f(-1, 1, 0)};
    EXPECT_FALSE(ClipPolygonByPlane(outsideTriangle, 3, keepPositiveX, out, edges));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(edges.empty());
    // Two points make no polygon, so the call fails although both lie on the side this plane
    // keeps.
    EXPECT_FALSE(ClipPolygonByPlane(outsideTriangle, 2, Plane(Vector3f(-1, 0, 0), 0), out, edges));

    const Vector3f quad[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0),
                              Vector3f(-1, 1, 0)};
    // The edges from and to the left side cross x = 0 at y = -1 and y = 1. The crossings replace
    // the two left corners in winding order and are also collected as the cut edge.
    EXPECT_TRUE(ClipPolygonByPlane(quad, 4, keepPositiveX, out, edges));
    ASSERT_EQ(out.size(), 4u);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(out[0], Vector3f(0, -1, 0));
    EXPECT_EQ(out[1], Vector3f(1, -1, 0));
    EXPECT_EQ(out[2], Vector3f(1, 1, 0));
    EXPECT_EQ(out[3], Vector3f(0, 1, 0));
    EXPECT_EQ(edges[0], Vector3f(0, -1, 0));
    EXPECT_EQ(edges[1], Vector3f(0, 1, 0));

    // Two polygons back to back, clipped to x >= 0 and projected by the identity.
    const Vector3f polygons[7] = {
        Vector3f(-2, -2, 0.5f), Vector3f(2, -2, 0.5f), Vector3f(2, 2, 0.5f), Vector3f(-2, 2, 0.5f),
        Vector3f(-3, 0, 0),     Vector3f(-2, 0, 0),    Vector3f(-3, 1, 0)};
    const std::uint8_t counts[2] = {4, 3};
    std::vector<Vector3f> faces = {Vector3f(9, 9, 9)};
    std::vector<int> faceCounts = {9};
    // Old contents are replaced, not appended to, and a polygon that is clipped away leaves no
    // entry in the counts.
    ClipConvexFaces(polygons, counts, 2, keepPositiveX, faces, faceCounts);
    EXPECT_EQ(faceCounts, std::vector<int>{4}); // the triangle lies wholly outside
    EXPECT_EQ(faces, (std::vector<Vector3f>{Vector3f(0, -2, 0.5f), Vector3f(2, -2, 0.5f),
                                            Vector3f(2, 2, 0.5f), Vector3f(0, 2, 0.5f)}));
    // Skips the four points of the quad and its count, leaving the triangle. The plane now keeps x
    // <= 0, so its three points survive unchanged.
    ClipConvexFaces(polygons + 4, counts + 1, 1, Plane(Vector3f(-1, 0, 0), 0), faces, faceCounts);
    EXPECT_EQ(faceCounts, std::vector<int>{3});

    MinMaxBox bounds;
    ClipPolygonsAndProjectBounds(polygons, counts, 2, keepPositiveX, IdentityMatrix(), bounds);
    // The clipped quad spans x from 0 to 2 and y from -2 to 2, but the projected bounds are
    // limited to -1 and 1 in x and y.
    EXPECT_EQ(bounds.m_Min, Vector3f(0, -1, 0.5f));
    EXPECT_EQ(bounds.m_Max, Vector3f(1, 1, 0.5f));
}

TEST(Frustum, FrustumClippedToBox)
{
    Vector3f cube[8];
    ComputeFrustumCorners(IdentityMatrix(), cube); // the [-1, 1] cube
    // The direction in which the light travels; the exit points are found by going against it,
    // upwards.
    const Vector3f down(0, -1, 0);
    std::vector<Vector3f> points;

    // Disjoint: nothing.
    CollectFrustumBoxPoints(cube, down, MinMaxBox(Vector3f(5, 5, 5), Vector3f(6, 6, 6)), points);
    EXPECT_TRUE(points.empty());

    // The box holds the cube: every face vertex, each followed by its exit
    // point on the box's top (y = 4) towards the light.
    CollectFrustumBoxPoints(cube, down, MinMaxBox(Vector3f(-4, -4, -4), Vector3f(4, 4, 4)), points);
    // Six faces with four vertices each make 24 points, doubled by the exit point that follows
    // each one.
    ASSERT_EQ(points.size(), 48u);
    for (std::size_t i = 0; i < points.size(); i += 2)
    {
        EXPECT_TRUE(InBox(points[i], Vector3f(-1, -1, -1), Vector3f(1, 1, 1), 0.0f));
        EXPECT_EQ(points[i + 1], Vector3f(points[i].x, 4.0f, points[i].z));
    }

    // Overlap [0, 1]^3: the clipped solid's corners all appear, nothing lies
    // outside the overlap, and each exit point lies on the box's top.
    points.clear();
    // Covers just the positive corner of the cube, so real clipping takes place. Its top at y = 2
    // lies above the overlap, which keeps exit points apart from corners.
    const MinMaxBox box(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    CollectFrustumBoxPoints(cube, down, box, points);
    ASSERT_FALSE(points.empty());
    Vector3f overlapCorners[8];
    GetBoxCorners(Vector3f(0, 0, 0), Vector3f(1, 1, 1), overlapCorners);
    for (const Vector3f& corner : overlapCorners)
        EXPECT_TRUE(ContainsPoint(points, corner, 1e-5f))
            << corner.x << "," << corner.y << "," << corner.z;
    for (const Vector3f& p : points)
    {
        EXPECT_TRUE(InBox(p, box.m_Min, box.m_Max, 1e-5f));
        // Height tells the two kinds of point apart: the clipped solid ends at y = 1, and an exit
        // point lies on the top at 2.
        EXPECT_TRUE(p.y <= 1.0f + 1e-5f || std::fabs(p.y - 2.0f) < 1e-5f);
    }
}

TEST(Frustum, BoundingSpheres)
{
    // Four points on a sphere of radius 5 about (1, 2, 3).
    const Vector3f center(1, 2, 3);
    // The offsets each have length 5, the last because 9 + 16 = 25. The four points do not share a
    // plane, as they must not if they are to fix one sphere.
    const Vector3f p[4] = {center + Vector3f(5, 0, 0), center + Vector3f(0, 5, 0),
                           center + Vector3f(0, 0, -5), center + Vector3f(-3, 4, 0)};
    const Sphere sphere = CircumsphereOfFourPoints(p[0], p[1], p[2], p[3]);
    EXPECT_VEC3_NEAR(sphere.center, center, 1e-5f);
    EXPECT_NEAR(sphere.radius, 5.0f, 1e-5f);

    // Camera frusta: the sphere holds the four extreme corners whichever case applies.
    for (float farPlane : {2.0f, 10.0f, 1000.0f})
    {
        Matrix4x4f projection, inverse;
        projection.SetPerspective(90.0f, 1.0f, 1.0f, farPlane);
        ASSERT_TRUE(InvertMatrix4x4Full(projection, inverse));
        Vector3f corners[8];
        ComputeFrustumCorners(inverse, corners);
        // Varying the far distance moves the frustum from nearly box-shaped to very wide at the
        // far end, which changes which corners limit the sphere.
        const Sphere bounds = ComputeFrustumBoundingSphere(corners);
        for (int i : {0, 3, 5, 7})
            EXPECT_LE(Magnitude(corners[i] - bounds.center), bounds.radius * (1.0f + 1e-5f))
                << farPlane << " corner " << i;
    }
}

namespace
{
// Brute force: the smallest of all spheres through 2, 3 or 4 of the points
// (as diameter, circumcircle or circumsphere) that holds every point.
Sphere BruteForceEnclosingSphere(const std::vector<Vector3f>& p)
{
    // In three dimensions the smallest enclosing sphere is fixed by at most four of the points, so
    // trying the pairs, triples and quadruples is enough.
    const int n = int(p.size());
    double best = 1e300;
    Sphere result;
    // Takes a candidate centre and squared radius, and keeps it if it is smaller than the best so
    // far and holds every point.
    auto consider = [&](const Vector3f& c, double r2)
    {
        // Degenerate quadruples can give a radius that is not finite. NaN has to be caught by its
        // own check, because NaN >= best is false and would let it through.
        if (!std::isfinite(r2) || r2 >= best)
            return;
        for (const Vector3f& q : p)
        {
            // The slack is needed because the points that define the sphere lie exactly on it and
            // could fall outside by rounding.
            if (double(SqrMagnitude(q - c)) > r2 * (1.0 + 1e-5) + 1e-9)
                return;
        }
        best = r2;
        result = Sphere(c, float(std::sqrt(r2)));
    };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
        {
            const Vector3f c = (p[i] + p[j]) * 0.5f;
            consider(c, SqrMagnitude(p[i] - c));
            for (int k = j + 1; k < n; ++k)
            {
                // Circumcentre of a triangle from two edges and their normal. With u = (1, 0, 0)
                // and v = (0, 1, 0), w is (0, 0, 1), the weighted sum is (1, 1, 0), and dividing
                // by 2 gives (0.5, 0.5, 0), the middle of the long side.
                const Vector3f u = p[j] - p[i], v = p[k] - p[i], w = Cross(u, v);
                const float w2 = SqrMagnitude(w);
                // Points almost on a line have no usable circumcircle, and the division by w2
                // would blow up. Their pairs have been tried or still will be.
                if (w2 > 1e-12f)
                {
                    const Vector3f cc = p[i] + (Cross(w, u) * SqrMagnitude(v) + Cross(v, w) * SqrMagnitude(u)) /
                                                   (2.0f * w2);
                    consider(cc, SqrMagnitude(p[i] - cc));
                }
                for (int l = k + 1; l < n; ++l)
                {
                    const Sphere s = CircumsphereOfFourPoints(p[i], p[j], p[k], p[l]);
                    consider(s.center, double(s.radius) * s.radius);
                }
            }
        }
    // With fewer than two points no candidate is ever tried and this is a default sphere, so the
    // caller has to deal with a single point itself.
    return result;
}
} // namespace

TEST(Frustum, MinimalEnclosingSphereMatchesBruteForce)
{
    std::mt19937 random(141);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    // Small sets keep the brute force cheap: nine points give 36 pairs, 84 triples and 126
    // quadruples.
    std::uniform_int_distribution<int> size(1, 9);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<Vector3f> points(static_cast<std::size_t>(size(random)));
        for (Vector3f& q : points)
            q = Vector3f(coordinate(random), coordinate(random), coordinate(random));
        const Sphere ours = MinimalEnclosingSphere(points.data(), int(points.size()));
        // Containment is checked apart from the radius, since a sphere of the right size in the
        // wrong place would pass the comparison below.
        for (const Vector3f& q : points)
            EXPECT_LE(Magnitude(q - ours.center), ours.radius * 1.0001f + 1e-4f) << round;
        if (points.size() == 1)
        {
            // A single point needs a sphere of radius zero, and the brute force has no candidate
            // to compare it with.
            EXPECT_EQ(ours.radius, 0.0f);
            continue;
        }
        const Sphere brute = BruteForceEnclosingSphere(points);
        // The tolerance grows with the radius but stays at 1e-3 or more, so tiny spheres are not
        // held to more than float precision gives.
        EXPECT_NEAR(ours.radius, brute.radius, 1e-3f * std::max(1.0f, brute.radius)) << round;
    }
    EXPECT_EQ(MinimalEnclosingSphere(nullptr, 0).radius, 0.0f);
}

TEST(Frustum, SliceBoundingSphere)
{
    // A symmetric box slice: the first diagonal already holds every corner.
    Vector3f box[8];
    ComputeBoxCorners(MinMaxBox(Vector3f(-1, -2, -3), Vector3f(1, 2, 3)), box);
    // Corners 0 and 6 are opposite ends of a diagonal, in the same order that
    // ComputeFrustumCorners uses.
    EXPECT_EQ(box[0], Vector3f(-1, -2, -3));
    EXPECT_EQ(box[6], Vector3f(1, 2, 3));
    Sphere s = ComputeSliceBoundingSphere(box);
    EXPECT_EQ(s.center, Vector3f(0, 0, 0));
    // Half the diagonal from (-1, -2, -3) to (1, 2, 3) is sqrt(1 + 4 + 9) = sqrt(14).
    EXPECT_NEAR(s.radius, std::sqrt(14.0f), 1e-5f);

    // A long perspective slice with a wide far end: no diagonal sphere holds
    // the far corners, the fallback is the minimal one.
    Matrix4x4f projection, inverse;
    // At 120 degrees the half-width at the far plane is 100 * tan(60), about 173, more than the
    // slice is deep.
    projection.SetPerspective(120.0f, 1.0f, 1.0f, 100.0f);
    ASSERT_TRUE(InvertMatrix4x4Full(projection, inverse));
    Vector3f corners[8];
    ComputeFrustumCorners(inverse, corners);
    s = ComputeSliceBoundingSphere(corners);
    const Sphere minimal = MinimalEnclosingSphere(corners, 8);
    EXPECT_NEAR(s.radius, minimal.radius, 1e-3f * minimal.radius);
    // A matching radius alone does not place the sphere, so each corner is checked against its
    // centre as well.
    for (const Vector3f& corner : corners)
        EXPECT_LE(Magnitude(corner - s.center), s.radius * 1.0001f);
}
