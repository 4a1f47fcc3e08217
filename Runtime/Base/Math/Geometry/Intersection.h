// Overlap, containment and hit tests of boxes, spheres, rays, segments,
// planes and triangles. Pure functions on caller-owned values; nothing
// reports. Divisions by zero in the slab tests give infinities that the
// comparisons then handle.
#pragma once

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/Plane.h"
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Base/Math/Geometry/Sphere.h"
#include "Runtime/Base/Math/Matrix4x4f.h"

// |p - c| within the extents on every axis; faces count as inside.
bool AABBContainsPoint(const AABB& box, const Vector3f& p);
// Sum over the axes of the squared amount by which p lies outside the box.
float CalculateSqrDistance(const Vector3f& p, const AABB& box);
// The box point closest to p (p itself when inside or on the box) and the
// squared distance to it.
void CalculateClosestPoint(const Vector3f& p, const AABB& box, Vector3f& closest,
                           float& sqrDistance);

// a lies within b on every axis (shared faces allowed).
bool IsAABBInsideAABB(const AABB& a, const AABB& b);
// The name the culling code uses: first lies within second.
inline bool AABBContainsAABB(const AABB& first, const AABB& second)
{
    return IsAABBInsideAABB(first, second);
}
// Touching boxes do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// On true, overlap is the box both share; on false it is untouched.
bool IntersectAABBAABB(const AABB& a, const AABB& b, AABB& overlap);
// Touching boxes intersect.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool IntersectMinMaxBoxes(const MinMaxBox& a, const MinMaxBox& b);
// On true, out is the overlap of a and b; on false out is untouched.
bool IntersectionOfMinMaxBoxes(const MinMaxBox& a, const MinMaxBox& b, MinMaxBox& out);

// Strict: a sphere touching the box does not intersect it.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
// A local-space box under matrix m against a world-space sphere; scaleClass is
// ClassifyMatrixScale's answer for m (any value with bit 1 set counts as
// non-uniform).
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, int scaleClass,
                                    const Sphere& sphere);

// Slab test. tEnter is negative when the origin is inside the box.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tEnter, float& tExit);
// Hits either face; fails for rays in the triangle's plane (|det| < 1e-6) and
// for hits behind the origin.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                          float& t);
// t is written whenever the ray is not parallel to the plane; true when t > 0.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane,
                           Vector3f& point);

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);
