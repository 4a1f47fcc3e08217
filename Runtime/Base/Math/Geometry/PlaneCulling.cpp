/*
 * Rejects boxes and spheres that lie wholly on the negative side of at least one plane. The scalar
 * tests walk an array of planes, while the optimized ones read groups of four that
 * PrepareOptimizedPlanes must have filled first, using the count it returned. Passing is
 * conservative: a shape outside the planes' common region but not wholly behind any single plane
 * is still accepted. With no planes to test, the answer is true.
 */
#include "Runtime/Base/Math/Geometry/PlaneCulling.h"

#include <cmath>
#include <cstring>

namespace
{
inline bool IsOutside(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    const Vector3f& e = box.m_Extent;
    // The extents projected on the normal, which is how far the box's farthest corner reaches
    // towards the inside. Only if that corner is still negative is the box outside, so a box
    // touching the plane is kept. The normal need not have unit length, since every term scales
    // with it.
    const float reach = std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
    return Dot(n, box.m_Center) + plane.d + reach < 0.0f;
}
} // namespace

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (IsOutside(box, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlanes(box, planes, 6);
}

bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, std::uint32_t mask)
{
    // Stops once the bit value exceeds mask, so planes needs entries only up to the highest set
    // bit. Mask 5 tests planes 0 and 2 and ends at i = 3; mask 0 reads nothing.
    for (int i = 0; i < 32 && (std::uint64_t(1) << i) <= mask; ++i)
    {
        if ((mask & (1u << i)) && IsOutside(box, planes[i]))
            return false;
    }
    return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, PreparedPlaneGroup* out)
{
    if (count <= 0)
        return 0;
    // Rounds up to whole groups: 6 planes give 8, so out needs room for two groups.
    const int rounded = (count + 3) & ~3;
    for (int group = 0; group < rounded / 4; ++group)
    {
        float lanes[4][4]; // [component][lane]
        for (int lane = 0; lane < 4; ++lane)
        {
            int index = group * 4 + lane;
            // Spare lanes repeat the last plane, which cannot change an all-planes test; with 6
            // planes, lanes 6 and 7 hold plane 5 again.
            if (index > count - 1)
                index = count - 1;
            const Plane& p = planes[index];
            lanes[0][lane] = p.normal.x;
            lanes[1][lane] = p.normal.y;
            lanes[2][lane] = p.normal.z;
            lanes[3][lane] = p.d;
        }
        Vector4f* components[4] = {&out[group].nx, &out[group].ny, &out[group].nz, &out[group].d};
        for (int c = 0; c < 4; ++c)
            *components[c] = Vector4f(lanes[c][0], lanes[c][1], lanes[c][2], lanes[c][3]);
    }
    return rounded;
}

namespace
{
// Four lanes in one register (SSE on x86, NEON on ARM) through the compiler's
// vector extension. Each lane sums in the same order as IsOutside, so the two
// forms agree bit for bit.
typedef float Float4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));

inline Float4 Load(const Vector4f& v)
{
    Float4 lanes;
    // Copies 16 bytes, which relies on Vector4f storing its four floats in lane order without
    // gaps.
    std::memcpy(&lanes, &v, sizeof(lanes));
    return lanes;
}

inline Float4 Abs(Float4 v)
{
    // Clears each lane's sign bit through an integer view of the same bits.
    return (Float4)((Int4)v & 0x7FFFFFFF);
}

inline bool AnyLane(Int4 mask)
{
    // A vector comparison yields -1 in lanes where it holds and 0 elsewhere, so any set bit means
    // some plane rejected the shape.
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}
} // namespace

bool IntersectAABBOptimizedPlanes(const AABB& box, const PreparedPlaneGroup* prepared,
                                  int preparedCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int group = 0; group < (preparedCount + 3) / 4; ++group)
    {
        const Float4 nx = Load(prepared[group].nx);
        const Float4 ny = Load(prepared[group].ny);
        const Float4 nz = Load(prepared[group].nz);
        const Float4 d = Load(prepared[group].d);
        const Float4 reach = Abs(nx) * e.x + Abs(ny) * e.y + Abs(nz) * e.z;
        // Keep this order of additions the same as in IsOutside; regrouping could round
        // differently and split the two results for boxes near a plane.
        const Float4 distance = nx * c.x + ny * c.y + nz * c.z + d + reach;
        if (AnyLane(distance < 0.0f))
            return false;
    }
    return true;
}

bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const PreparedPlaneGroup* prepared,
                                    int preparedCount)
{
    const Vector3f& c = sphere.center;
    for (int group = 0; group < (preparedCount + 3) / 4; ++group)
    {
        const Float4 distance = Load(prepared[group].nx) * c.x + Load(prepared[group].ny) * c.y +
                                Load(prepared[group].nz) * c.z + Load(prepared[group].d);
        // The radius is compared directly with the plane distance, so the normals must have unit
        // length. A sphere that just touches a plane from outside is kept.
        if (AnyLane(distance < -sphere.radius))
            return false;
    }
    return true;
}

float DistanceOutsidePlanes(const Vector3f& p, const Plane* planes, int count)
{
    bool violated = false;
    float closest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float distance = Dot(planes[i].normal, p) + planes[i].d;
        // Keeps the negative distance nearest to zero: 2, -3 and -1 store -3, then -1, and return
        // 1. The flag is needed because closest starts at 0, which no negative distance exceeds.
        if (distance < 0.0f && (!violated || distance > closest))
        {
            closest = distance;
            violated = true;
        }
    }
    return violated ? -closest : 0.0f;
}
