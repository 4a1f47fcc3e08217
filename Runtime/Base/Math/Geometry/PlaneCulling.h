// Box and sphere culling against sets of planes (frusta, light volumes). A
// box is outside a plane when n.c + d + |n.x| e.x + |n.y| e.y + |n.z| e.z < 0.
// Each test comes in a scalar form and a four-planes-per-step form over
// prepared planes.
#pragma once

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/Plane.h"
#include "Runtime/Base/Math/Geometry/Sphere.h"
#include "Runtime/Base/Math/Vector4f.h"

#include <cstdint>

// False as soon as the box is outside one plane; count <= 0 gives true.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// Tests plane i only when bit 1 << i of mask is set; mask 0 gives true.
// planes must hold a plane for the highest set bit.
bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, std::uint32_t mask);

// Groups of four planes, structure of arrays: the four normals' x, y and z
// components, then the four distances.
struct PreparedPlaneGroup
{
    Vector4f nx;
    Vector4f ny;
    Vector4f nz;
    Vector4f d;
};

// Fills (count + 3) / 4 groups, padding by repeating the last plane, and
// returns count rounded up to a multiple of 4 (0 for count <= 0).
int PrepareOptimizedPlanes(const Plane* planes, int count, PreparedPlaneGroup* out);
// preparedCount is the plane count, rounded up or not: the padding lanes
// repeat a real plane. A count <= 0 passes.
bool IntersectAABBOptimizedPlanes(const AABB& box, const PreparedPlaneGroup* prepared,
                                  int preparedCount);
// False when n.c + d < -radius for any plane.
bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const PreparedPlaneGroup* prepared,
                                    int preparedCount);

// The names the culling code uses for the three above.
inline int TransposePlanes(const Plane* planes, int count, PreparedPlaneGroup* out)
{
    return PrepareOptimizedPlanes(planes, count, out);
}
inline bool BoxVersusPlaneQuads(const AABB& box, const PreparedPlaneGroup* quads, int count)
{
    return IntersectAABBOptimizedPlanes(box, quads, count);
}
inline bool SphereVersusPlaneQuads(const Sphere& sphere, const PreparedPlaneGroup* quads,
                                   int count)
{
    return IntersectSphereOptimizedPlanes(sphere, quads, count);
}

// How far p lies outside the planes it violates, taking the violation closest
// to zero; 0 when none is violated or count <= 0.
float DistanceOutsidePlanes(const Vector3f& p, const Plane* planes, int count);
