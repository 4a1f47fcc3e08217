// Frustum geometry for culling and shadow set-up: corners from an inverse
// view-projection, slices, pyramids, polygon clipping, the frustum clipped to
// a box, and bounding spheres. Corners come in the order near (-1,-1),
// (+1,-1), (+1,+1), (-1,+1), then far in the same order, where (x, y) are
// clip-space signs and near/far are clip z = -1 and +1.
#pragma once

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/Plane.h"
#include "Runtime/Base/Math/Geometry/Sphere.h"
#include "Runtime/Base/Math/Matrix4x4f.h"

#include <cstdint>
#include <vector>

// Each corner is M (x, y, z, 1) divided by its w; (0, 0, 0) when |w| <= 1e-7.
void ComputeFrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f corners[8]);
// The slice between fractions a and b of the way from near to far.
void ComputeFrustumSplitCorners(const Vector3f corners[8], float a, float b, Vector3f out[8]);
// The matrix's translation (the apex), then M applied to (-s, -s, range),
// (s, -s, range), (s, s, range), (-s, s, range): a spot light's pyramid with
// base half-width s = range / cotangent of the half angle.
void CalculateSpotPyramidCorners(const Matrix4x4f& m, float range, float halfWidth,
                                 Vector3f out[5]);
// The same with s = d / k.
void ComputePyramidPoints(const Matrix4x4f& m, float d, float k, Vector3f out[5]);

// Clips one polygon to the inside (n.p + d >= 0) of plane. out is replaced by
// the clipped polygon; each new intersection point is also appended to
// newEdgePoints. Edges nearly parallel to the plane emit no intersection.
// False, with out empty, when nothing remains or polygon has fewer than 3 vertices.
bool ClipPolygonByPlane(const Vector3f* polygon, int count, const Plane& plane,
                        std::vector<Vector3f>& out, std::vector<Vector3f>& newEdgePoints);

// Convex faces stored back to back with one vertex count each, clipped to the
// inside of plane: outVertices and outCounts are replaced by the faces that
// keep something, in the same layout.
void ClipConvexFaces(const Vector3f* vertices, const std::uint8_t* counts, int faceCount,
                     const Plane& plane, std::vector<Vector3f>& outVertices,
                     std::vector<int>& outCounts);

// Polygons stored back to back with one vertex count each: every polygon is
// clipped by plane (ClipConvexFaces), each remaining vertex projected by m (divided by w;
// (0, 0, 0) when |w| <= 1e-7) and added to the caller-initialised bounds.
// Finally x and y of bounds are limited to [-1, 1]; z is not.
void ClipPolygonsAndProjectBounds(const Vector3f* vertices, const std::uint8_t* counts,
                                  int polygonCount, const Plane& plane, const Matrix4x4f& m,
                                  MinMaxBox& bounds);

// The frustum clipped to box, as points appended to outPoints: every vertex
// of the clipped frustum solid, each followed by where a ray from it along
// -direction leaves (or else enters) the box. Nothing when the frustum misses
// the box.
void CollectFrustumBoxPoints(const Vector3f corners[8], const Vector3f& direction,
                             const MinMaxBox& box, std::vector<Vector3f>& outPoints);

// A sphere holding frustum corners 0, 3, 5 and 7 (the slice's extreme points).
Sphere ComputeFrustumBoundingSphere(const Vector3f corners[8]);
// The sphere of a slice's eight corners for cascade fitting: the first of the
// four corner diagonals (0-6, 1-7, 2-4, 3-5) whose midpoint with half its
// length as radius holds every corner, else the minimal enclosing sphere.
Sphere ComputeSliceBoundingSphere(const Vector3f corners[8]);
// The smallest sphere holding all points (an empty set gives radius 0).
Sphere MinimalEnclosingSphere(const Vector3f* points, int count);
// The eight corners of a box, in the frustum corner order (min z first).
void ComputeBoxCorners(const MinMaxBox& box, Vector3f out[8]);

// The sphere through four points. Coplanar points have none: the result is
// then not finite.
Sphere CircumsphereOfFourPoints(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2,
                                const Vector3f& p3);
