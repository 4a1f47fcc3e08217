/*
 * Boxes are compared through centre and half extents, so the tests of a point, sphere or second
 * box mostly reduce to one absolute offset per axis checked against an extent.
 * CalculateSqrDistance carries the sphere tests: a transformed box with at most uniform scale is
 * handled by moving the sphere into box space and calling it, while a non-uniform one is measured
 * in world space. The functions that build an overlap box run their yes/no test first, and the ray
 * and segment tests solve for a parameter t along the direction vector. No state is kept between
 * calls.
 */
#include "Runtime/Base/Math/Geometry/Intersection.h"

#include <cmath>

namespace
{
// Columns 0 to 2 are the images of the local axes, scale included, and column 3 is the
// translation; the bottom row is left out.
Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}
} // namespace

bool AABBContainsPoint(const AABB& box, const Vector3f& p)
{
    const Vector3f offset = Abs(p - box.m_Center);
    return offset.x <= box.m_Extent.x && offset.y <= box.m_Extent.y && offset.z <= box.m_Extent.z;
}

float CalculateSqrDistance(const Vector3f& p, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float offset = p[i] - box.m_Center[i];
        const float extent = box.m_Extent[i];
        // Stays 0 while the offset is within the extent. With extent 1, an offset of 3 gives 2 and
        // an offset of -3 gives -2, and either adds 4 to the sum.
        float outside = 0.0f;
        if (offset < -extent)
            outside = offset + extent;
        else if (offset > extent)
            outside = offset - extent;
        sum += outside * outside;
    }
    return sum;
}

void CalculateClosestPoint(const Vector3f& p, const AABB& box, Vector3f& closest,
                           float& sqrDistance)
{
    float clamped[3];
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float offset = p[i] - box.m_Center[i];
        const float extent = box.m_Extent[i];
        float c = offset;
        if (c < -extent)
            c = -extent;
        else if (c > extent)
            c = extent;
        sum += (offset - c) * (offset - c);
        clamped[i] = c;
    }
    sqrDistance = sum;
    // A zero sum means nothing was clamped, so p is returned as given; rebuilding it from centre
    // plus offset could change it by rounding.
    closest = sum != 0.0f ? box.m_Center + Vector3f(clamped[0], clamped[1], clamped[2]) : p;
}

bool IsAABBInsideAABB(const AABB& a, const AABB& b)
{
    const Vector3f aMin = a.GetMin(), aMax = a.GetMax();
    const Vector3f bMin = b.GetMin(), bMax = b.GetMax();
    return aMin.x >= bMin.x && aMin.y >= bMin.y && aMin.z >= bMin.z && aMax.x <= bMax.x &&
           aMax.y <= bMax.y && aMax.z <= bMax.z;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    const Vector3f d = Abs(a.m_Center - b.m_Center);
    const Vector3f e = a.m_Extent + b.m_Extent;
    return d.x < e.x && d.y < e.y && d.z < e.z;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b, AABB& overlap)
{
    if (!IntersectAABBAABB(a, b))
        return false;
    // Along one axis, centres 0 and 1.5 with extents 1 give low 0.5 and high 1, hence centre 0.75
    // and extent 0.25. Both corners are computed before overlap is written, so it may be the same
    // object as a or b.
    const Vector3f low = Max(a.GetMin(), b.GetMin());
    const Vector3f high = Min(a.GetMax(), b.GetMax());
    overlap = AABB((low + high) * 0.5f, (high - low) * 0.5f);
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    const Vector3f d = Abs(a.m_Center - b.m_Center);
    const Vector3f e = a.m_Extent + b.m_Extent;
    return d.x <= e.x && d.y <= e.y && d.z <= e.z;
}

bool IntersectMinMaxBoxes(const MinMaxBox& a, const MinMaxBox& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // One separated axis is enough to reject. Equal faces pass both comparisons, so the
        // overlap built from touching boxes can have zero thickness.
        if (a.m_Min[i] > b.m_Max[i] || a.m_Max[i] < b.m_Min[i])
            return false;
    }
    return true;
}

bool IntersectionOfMinMaxBoxes(const MinMaxBox& a, const MinMaxBox& b, MinMaxBox& out)
{
    if (!IntersectMinMaxBoxes(a, b))
        return false;
    out = MinMaxBox(Max(a.m_Min, b.m_Min), Min(a.m_Max, b.m_Max));
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // Squared values avoid a square root. A sphere of radius 0 never passes, even with its centre
    // inside the box, because 0 < 0 is false.
    return CalculateSqrDistance(sphere.center, box) < sphere.radius * sphere.radius;
}

bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, int scaleClass,
                                    const Sphere& sphere)
{
    const Vector3f translation = Column(m, 3);
    if ((scaleClass & kMatrixScaleNonUniform) == 0)
    {
        // Rotation with at most a uniform scale k: the sphere maps into the
        // box's space as centre M^T (p - t) / k^2 and radius r / k.
        const float f = scaleClass != kMatrixScaleUnit ? 1.0f / m.GetAxisXLength() : 1.0f;
        const float f2 = f * f;
        // Each column has length k, so the dot product carries k twice and f2 removes both. With k
        // = 2, a world offset of 4 along the x axis gives 8 * 0.25 = 2 local units, and a radius
        // of 1 becomes 0.5.
        const Vector3f offset = sphere.center - translation;
        const Vector3f local(f2 * Dot(offset, Column(m, 0)), f2 * Dot(offset, Column(m, 1)),
                             f2 * Dot(offset, Column(m, 2)));
        const float radius = sphere.radius * f;
        return CalculateSqrDistance(local, localBox) < radius * radius;
    }

    // Non-uniform: compare in world space along the box's face normals.
    const Vector3f w = sphere.center - m.MultiplyPoint3(localBox.m_Center);
    // The box centre lies within the sphere, so they overlap and the axis work below is not
    // needed.
    if (SqrMagnitude(w) < sphere.radius * sphere.radius)
        return true;

    Vector3f axes[3];
    float lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        axes[i] = Column(m, i);
        lengths[i] = Magnitude(axes[i]);
        // A column scaled to zero stays a zero vector, which avoids a division by zero.
        if (lengths[i] != 0.0f)
            axes[i] /= lengths[i];
    }
    float skew = 0.0f;
    // Checks the pairs 0-1, 1-2 and 2-0; the largest absolute cosine shows how far the axes are
    // from perpendicular.
    for (int i = 0; i < 3; ++i)
        skew = std::fmax(skew, std::fabs(Dot(axes[i], axes[(i + 1) % 3])));

    Vector3f normals[3];
    float halfSizes[3];
    const bool skewed = skew > 1e-4f;
    if (skewed)
    {
        // The face normals of a sheared box are the rows of the axes' inverse.
        Matrix4x4f axesMatrix;
        axesMatrix.SetColumnAxes(axes[0], axes[1], axes[2]);
        Matrix4x4f inverse;
        InvertMatrix3x4(axesMatrix, inverse);
        for (int i = 0; i < 3; ++i)
        {
            Vector3f n(inverse.Get(i, 0), inverse.Get(i, 1), inverse.Get(i, 2));
            const float length = Magnitude(n);
            // A row too short to normalise becomes a zero normal, whose gap below is 0, so that
            // axis cannot reject the sphere.
            n = length < 1e-5f ? Vector3f() : n / length;
            normals[i] = n;
            // The other two edges are perpendicular to this normal, so only edge i adds to the
            // half thickness along it.
            halfSizes[i] = localBox.m_Extent[i] * Dot(Column(m, i), n);
        }
    }
    else
    {
        for (int i = 0; i < 3; ++i)
        {
            normals[i] = axes[i];
            halfSizes[i] = localBox.m_Extent[i] * lengths[i];
        }
    }

    float d[3];
    // The gap between the sphere centre and the box's slab along each normal, 0 when the centre
    // lies between the two faces.
    for (int i = 0; i < 3; ++i)
        d[i] = std::fmax(0.0f, std::fabs(Dot(w, normals[i])) - std::fabs(halfSizes[i]));
    // Skewed normals are not perpendicular, so their gaps cannot be summed as squares. The largest
    // gap never exceeds the true distance, so an overlapping sphere is kept, though one just past
    // an edge or corner may pass too.
    if (skewed)
        return std::fmax(d[0], std::fmax(d[1], d[2])) < sphere.radius;
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < sphere.radius * sphere.radius;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tEnter, float& tExit)
{
    float enter = -INFINITY;
    float exit = INFINITY;
    for (int i = 0; i < 3; ++i)
    {
        // For a zero component with the origin strictly between the two faces, t1 and t2 are
        // infinities of opposite sign and the axis sets no limit.
        const float inverse = 1.0f / ray.direction[i];
        const float toCenter = box.m_Center[i] - ray.origin[i];
        const float t1 = inverse * (toCenter + box.m_Extent[i]);
        const float t2 = inverse * (toCenter - box.m_Extent[i]);
        // fmin and fmax order the two faces, so the sign of the direction does not matter. The ray
        // is inside the box from the latest entry to the earliest exit; an exit before the entry
        // is a miss, and a negative exit puts the box behind the origin.
        enter = std::fmax(enter, std::fmin(t1, t2));
        exit = std::fmin(exit, std::fmax(t1, t2));
        if (exit < enter || exit < 0.0f)
            return false;
    }
    tEnter = enter;
    tExit = exit;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                          float& t)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-6f)
        return false;
    const Vector3f s = ray.origin - a;
    // u and v are the weights of b and c at the hit point. Dividing by the signed det lets both
    // facings through: for a (0,0,0), b (1,0,0), c (0,1,0) and a ray from (0.25, 0.25, -1) along
    // +z, det is -1, u and v are 0.25 and t is 1.
    const float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.direction, q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float distance = Dot(e2, q) / det;
    if (distance < 0.0f)
        return false;
    t = distance;
    return true;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t)
{
    // The direction is not normalised, so both this limit and t scale with its length.
    const float denominator = Dot(ray.direction, plane.normal);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    t = (-Dot(ray.origin, plane.normal) - plane.d) / denominator;
    return t > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane,
                           Vector3f& point)
{
    const Vector3f segment = p1 - p0;
    const float denominator = Dot(segment, plane.normal);
    // The denominator grows with segment length, so a very short segment is treated as parallel
    // whatever its angle. Otherwise t runs from 0 at p0 to 1 at p1, both ends count as hits, and
    // point is left alone on failure.
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    const float t = (-Dot(p0, plane.normal) - plane.d) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    point = p0 + segment * t;
    return true;
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // The cross product's length is the area of the parallelogram on the two edges; winding does
    // not matter, and collinear points give 0.
    return 0.5f * Magnitude(Cross(b - a, c - a));
}
