/*
 * Builds the corner points of frusta, spot pyramids and boxes, clips convex polygons by planes,
 * and fits bounding spheres. Frustum corners 0 to 3 go round the clip z = -1 face and 4 to 7 round
 * the z = 1 face, with i and i + 4 on one side edge; the splitting, face and diagonal tables
 * depend on that order. Clipping works polygon by polygon, and callers gather the pieces into
 * projected bounds or into the solid shared by a frustum and a box. The frustum and slice sphere
 * fits try spheres on a diameter first and solve the general case only when those fail.
 */
#include "Runtime/Base/Math/Geometry/Frustum.h"

#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Base/Math/Geometry/HomogeneousPoint.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// M (p, 1) divided by w; the origin when w is too close to zero to divide by.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    Vector3f projected;
    PerspectiveMultiplyPoint3(m, p, projected);
    return projected;
}

// 4x4 determinant of rows (a_k, b_k, c_k, d_k), in double.
double Determinant4(const double rows[4][4])
{
    // The 3x3 determinant of the rows left without skipRow. They keep their order, which the
    // alternating signs of the expansion below rely on.
    auto minor3 = [&rows](int skipRow, int c0, int c1, int c2)
    {
        int r[3];
        int n = 0;
        for (int i = 0; i < 4; ++i)
        {
            if (i != skipRow)
                r[n++] = i;
        }
        return rows[r[0]][c0] *
                   (rows[r[1]][c1] * rows[r[2]][c2] - rows[r[1]][c2] * rows[r[2]][c1]) -
               rows[r[0]][c1] *
                   (rows[r[1]][c0] * rows[r[2]][c2] - rows[r[1]][c2] * rows[r[2]][c0]) +
               rows[r[0]][c2] * (rows[r[1]][c0] * rows[r[2]][c1] - rows[r[1]][c1] * rows[r[2]][c0]);
    };
    // Expansion along column 0.
    double det = 0.0;
    for (int row = 0; row < 4; ++row)
    {
        const double sign = (row % 2 == 0) ? 1.0 : -1.0;
        det += sign * rows[row][0] * minor3(row, 1, 2, 3);
    }
    return det;
}
} // namespace

void ComputeFrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f corners[8])
{
    // The signs go round the square, so neighbouring entries share an edge and the four corners
    // can be used directly as a face polygon.
    static const float kSigns[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f clip(kSigns[i % 4][0], kSigns[i % 4][1], i < 4 ? -1.0f : 1.0f);
        corners[i] = ProjectPoint(inverseViewProjection, clip);
    }
}

// a and b are fractions along the side edges: for an edge from depth 1 to 101, a = 0.25 gives
// depth 26. out must not be the corners array, because out[i] is written before corners[i] is read
// again for out[i + 4].
void ComputeFrustumSplitCorners(const Vector3f corners[8], float a, float b, Vector3f out[8])
{
    for (int i = 0; i < 4; ++i)
    {
        out[i] = Lerp(corners[i], corners[i + 4], a);
        out[i + 4] = Lerp(corners[i], corners[i + 4], b);
    }
}

void CalculateSpotPyramidCorners(const Matrix4x4f& m, float range, float halfWidth, Vector3f out[5])
{
    const float s = halfWidth;
    // The apex is the matrix's translation column, which is where the origin lands.
    out[0] = Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    out[1] = m.MultiplyPoint3(Vector3f(-s, -s, range));
    out[2] = m.MultiplyPoint3(Vector3f(s, -s, range));
    out[3] = m.MultiplyPoint3(Vector3f(s, s, range));
    out[4] = m.MultiplyPoint3(Vector3f(-s, s, range));
}

void ComputePyramidPoints(const Matrix4x4f& m, float d, float k, Vector3f out[5])
{
    // k is the ratio of distance to half width, and must not be zero: d = 10 with k = 2 gives a
    // base reaching 5 to each side of the axis.
    CalculateSpotPyramidCorners(m, d, d / k, out);
}

// Walks the edges and emits what each adds at its end, so a triangle with one vertex outside
// becomes four points. newEdgePoints is appended to, not cleared, which lets a caller collect the
// cuts of several polygons. True means some point is left, not that an area is. polygon must not
// point into out, which is cleared first.
bool ClipPolygonByPlane(const Vector3f* polygon, int count, const Plane& plane,
                        std::vector<Vector3f>& out, std::vector<Vector3f>& newEdgePoints)
{
    out.clear();
    if (count < 3)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& start = polygon[i];
        const Vector3f& end = polygon[(i + 1) % count];
        // Distance zero counts as inside, so a vertex on the plane is kept and an edge lying in it
        // is not cut.
        const bool startInside = plane.GetDistanceToPoint(start) >= 0.0f;
        const bool endInside = plane.GetDistanceToPoint(end) >= 0.0f;
        if (startInside && endInside)
        {
            out.push_back(end);
        }
        else if (startInside != endInside)
        {
            Vector3f crossing;
            if (IntersectSegmentPlane(start, end, plane, crossing))
            {
                out.push_back(crossing);
                newEdgePoints.push_back(crossing);
            }
            if (endInside)
                out.push_back(end);
        }
    }
    return !out.empty();
}

// Faces lie one after another in vertices, counts[i] points each. A face that is cut away leaves
// no entry, so an index into outCounts is not an input face index.
void ClipConvexFaces(const Vector3f* vertices, const std::uint8_t* counts, int faceCount,
                     const Plane& plane, std::vector<Vector3f>& outVertices,
                     std::vector<int>& outCounts)
{
    outVertices.clear();
    outCounts.clear();
    std::vector<Vector3f> clipped;
    std::vector<Vector3f> edgePoints;
    const Vector3f* face = vertices;
    for (int i = 0; i < faceCount; ++i)
    {
        if (ClipPolygonByPlane(face, counts[i], plane, clipped, edgePoints))
        {
            outVertices.insert(outVertices.end(), clipped.begin(), clipped.end());
            outCounts.push_back(static_cast<int>(clipped.size()));
        }
        // Advances past dropped faces too; otherwise the following faces would be read from the
        // wrong vertices.
        face += counts[i];
    }
}

// Grows the caller's bounds without resetting them. Clipping comes before projection so that the
// part behind the plane never reaches the divide by w.
void ClipPolygonsAndProjectBounds(const Vector3f* vertices, const std::uint8_t* counts,
                                  int polygonCount, const Plane& plane, const Matrix4x4f& m,
                                  MinMaxBox& bounds)
{
    std::vector<Vector3f> clipped;
    std::vector<int> clippedCounts;
    ClipConvexFaces(vertices, counts, polygonCount, plane, clipped, clippedCounts);
    for (const Vector3f& p : clipped)
        bounds.Encapsulate(ProjectPoint(m, p));
    // Only x and y are limited to the clip square; z stays as projected. Bounds still empty stay
    // empty: fmax(+infinity, -1) is +infinity and fmin(-infinity, 1) is -infinity.
    bounds.m_Min.x = std::fmax(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = std::fmax(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = std::fmin(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = std::fmin(bounds.m_Max.y, 1.0f);
}

namespace
{
// Where a ray from p along direction leaves the box (or else enters it). The
// thresholds treat near-parallel axes as parallel, and then p must lie within
// that slab.
bool FindBoxExitPoint(const Vector3f& p, const Vector3f& direction, const MinMaxBox& box,
                      Vector3f& point)
{
    // Slab test: [enter, exit] starts practically unlimited and shrinks to the ray parameters that
    // lie within all three slabs. For x alone, origin 2, step 1 and slab 0 to 10 give t from -2 to
    // 8, so the exit is at x = 10.
    float enter = -1e30f;
    float exit = 1e30f;
    for (int i = 0; i < 3; ++i)
    {
        const float origin = p[i];
        const float step = direction[i];
        const float lo = box.m_Min[i];
        const float hi = box.m_Max[i];
        if (std::fabs(step) < 1e-10f)
        {
            if (origin < lo || origin > hi)
                return false;
            continue;
        }
        float t1 = (lo - origin) / step;
        float t2 = (hi - origin) / step;
        // A negative step meets the high side first; the swap makes t1 the entry again.
        if (t1 > t2)
        {
            const float swap = t1;
            t1 = t2;
            t2 = swap;
        }
        enter = std::fmax(enter, t1);
        exit = std::fmin(exit, t2);
    }
    if (enter > exit)
        return false;
    // True for a p inside the box and for one with the box ahead of it; both get the far side. A
    // negative exit puts the whole box behind p.
    if (exit >= 0.0f)
    {
        point = p + direction * exit;
        return true;
    }
    if (enter >= 0.0f)
    {
        point = p + direction * enter;
        return true;
    }
    return false;
}
} // namespace

// Cuts the frustum's six faces by the six box planes, then emits each vertex left over and the
// point where a ray from it against direction leaves the box. Points are appended to outPoints,
// and a vertex shared by several faces appears once for each.
void CollectFrustumBoxPoints(const Vector3f corners[8], const Vector3f& direction,
                             const MinMaxBox& box, std::vector<Vector3f>& outPoints)
{
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                     {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    std::vector<std::vector<Vector3f>> polygons(6);
    for (int face = 0; face < 6; ++face)
    {
        for (int corner : kFaces[face])
            polygons[face].push_back(corners[corner]);
    }

    // The normals point into the box, so a non-negative distance means inside for each plane: with
    // m_Min.y = 2, a point at y = 5 has distance 3.
    const Plane boxPlanes[6] = {
        Plane(Vector3f(0.0f, 1.0f, 0.0f), -box.m_Min.y),
        Plane(Vector3f(0.0f, -1.0f, 0.0f), box.m_Max.y),
        Plane(Vector3f(1.0f, 0.0f, 0.0f), -box.m_Min.x),
        Plane(Vector3f(-1.0f, 0.0f, 0.0f), box.m_Max.x),
        Plane(Vector3f(0.0f, 0.0f, 1.0f), -box.m_Min.z),
        Plane(Vector3f(0.0f, 0.0f, -1.0f), box.m_Max.z),
    };

    std::vector<Vector3f> clipped;
    for (int planeIndex = 0; planeIndex < 6; ++planeIndex)
    {
        // Gathers the crossings of this plane from every polygon for the cap. The last plane needs
        // no cap: no further cut follows, and the crossings are already vertices of the cut faces.
        std::vector<Vector3f> edgePoints;
        std::vector<std::vector<Vector3f>> survivors;
        for (const std::vector<Vector3f>& polygon : polygons)
        {
            if (ClipPolygonByPlane(polygon.data(), int(polygon.size()), boxPlanes[planeIndex],
                                   clipped, edgePoints))
                survivors.push_back(clipped);
        }
        // The cut through the solid closes it again: its points form the cap.
        if (planeIndex < 5 && !edgePoints.empty())
            survivors.push_back(edgePoints);
        polygons.swap(survivors);
        // Nothing of the frustum lies in the box, and outPoints is left as it came.
        if (polygons.empty())
            return;
    }

    const Vector3f towardsLight = -direction;
    for (const std::vector<Vector3f>& polygon : polygons)
    {
        for (const Vector3f& p : polygon)
        {
            outPoints.push_back(p);
            Vector3f boxPoint;
            if (FindBoxExitPoint(p, towardsLight, box, boxPoint))
                outPoints.push_back(boxPoint);
        }
    }
}

Sphere ComputeFrustumBoundingSphere(const Vector3f corners[8])
{
    const Vector3f& p0 = corners[0];
    const Vector3f& p1 = corners[3];
    const Vector3f& p2 = corners[5];
    const Vector3f& p3 = corners[7];

    // First candidate: the sphere on the diagonal of the z = 1 face. It is enough when that face
    // is wide against the frustum's length, so that corners 0 and 3 fall inside.
    Vector3f center = (p2 + p3) * 0.5f;
    float radiusSquared = SqrMagnitude(p2 - center);
    if (SqrMagnitude(p0 - center) <= radiusSquared && SqrMagnitude(p1 - center) <= radiusSquared)
        return Sphere(center, std::sqrt(radiusSquared));

    center = (p0 + p1) * 0.5f;
    radiusSquared = SqrMagnitude(p0 - center);
    if (SqrMagnitude(p2 - center) <= radiusSquared && SqrMagnitude(p3 - center) <= radiusSquared)
        return Sphere(center, std::sqrt(radiusSquared));

    // For a frustum symmetric about its axis, the centre equally far from these four corners lies
    // on the axis, so the other four are at the same distance.
    return CircumsphereOfFourPoints(p0, p1, p2, p3);
}

// Points on a sphere satisfy |p|^2 = 2 c.p + (r^2 - |c|^2), which is linear in the centre and the
// bracket; four points give four equations, solved by Cramer's rule. The points must not be
// coplanar, since D would then be zero.
Sphere CircumsphereOfFourPoints(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2,
                                const Vector3f& p3)
{
    const Vector3f* points[4] = {&p0, &p1, &p2, &p3};
    double x[4], y[4], z[4], s[4];
    for (int k = 0; k < 4; ++k)
    {
        x[k] = points[k]->x;
        y[k] = points[k]->y;
        z[k] = points[k]->z;
        s[k] = x[k] * x[k] + y[k] * y[k] + z[k] * z[k];
    }
    auto det = [](const double* a, const double* b, const double* c, const double* d)
    {
        const double rows[4][4] = {{a[0], b[0], c[0], d[0]},
                                   {a[1], b[1], c[1], d[1]},
                                   {a[2], b[2], c[2], d[2]},
                                   {a[3], b[3], c[3], d[3]}};
        return Determinant4(rows);
    };
    const double ones[4] = {1.0, 1.0, 1.0, 1.0};
    const double D = det(x, y, z, ones);
    const double Dx = det(s, y, z, ones);
    const double Dy = det(x, s, z, ones);
    const double Dz = det(x, y, s, ones);
    // Moving s from the last column to the first takes three swaps and flips the sign, so the
    // bracket is -C / D and r^2 = |c|^2 - C / D.
    const double C = det(s, x, y, z);
    const double cx = 0.5 * Dx / D;
    const double cy = 0.5 * Dy / D;
    const double cz = 0.5 * Dz / D;
    const double radius = std::sqrt(cx * cx + cy * cy + cz * cz - C / D);
    return Sphere(Vector3f(float(cx), float(cy), float(cz)), float(radius));
}

namespace
{
// A sphere in double precision with its radius squared. A negative r2 means there is no sphere
// yet, which WelzlSphere tests before asking for containment.
struct SphereD
{
    double c[3] = {0.0, 0.0, 0.0};
    double r2 = -1.0;
};

bool SphereDContains(const SphereD& s, const Vector3f& p)
{
    const double dx = p.x - s.c[0];
    const double dy = p.y - s.c[1];
    const double dz = p.z - s.c[2];
    // Relative slack: boundary points found again must not restart the search.
    return dx * dx + dy * dy + dz * dz <= s.r2 * (1.0 + 1e-9) + 1e-12;
}

// The smallest sphere with up to four points on its surface.
SphereD SphereOnBoundary(const Vector3f* const* r, int n)
{
    SphereD s;
    if (n == 0)
        return s;
    double a[3] = {r[0]->x, r[0]->y, r[0]->z};
    if (n == 1)
    {
        s.c[0] = a[0];
        s.c[1] = a[1];
        s.c[2] = a[2];
        s.r2 = 0.0;
        return s;
    }
    // Centre = a + sum t_i (p_i - a), with the t solving the Gram system so
    // the centre lies in the points' affine span at equal distance.
    const int m = n - 1;
    double v[3][3];
    for (int i = 0; i < m; ++i)
    {
        v[i][0] = r[i + 1]->x - a[0];
        v[i][1] = r[i + 1]->y - a[1];
        v[i][2] = r[i + 1]->z - a[2];
    }
    double g[3][4];
    for (int i = 0; i < m; ++i)
    {
        // Equal distance from a and p_i means 2 v_i . (c - a) = |v_i|^2. For points at x = 0 and x
        // = 4 this is 32 t = 16, so t = 0.5, the offset is 2 and r2 = 4.
        for (int j = 0; j < m; ++j)
            g[i][j] = 2.0 * (v[i][0] * v[j][0] + v[i][1] * v[j][1] + v[i][2] * v[j][2]);
        g[i][m] = v[i][0] * v[i][0] + v[i][1] * v[i][1] + v[i][2] * v[i][2];
    }
    // Gaussian elimination with partial pivoting.
    for (int col = 0; col < m; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < m; ++row)
        {
            if (std::fabs(g[row][col]) > std::fabs(g[pivot][col]))
                pivot = row;
        }
        // A tiny pivot means the points are repeated, collinear or coplanar for their number, and
        // the system has no single solution.
        if (std::fabs(g[pivot][col]) < 1e-18)
            return SphereD(); // degenerate: r2 < 0 marks "none"
        for (int k = 0; k <= m; ++k)
            std::swap(g[col][k], g[pivot][k]);
        // Clears the column above the pivot as well as below it, so each t can be read off the
        // diagonal without back substitution.
        for (int row = 0; row < m; ++row)
        {
            if (row == col)
                continue;
            const double f = g[row][col] / g[col][col];
            for (int k = col; k <= m; ++k)
                g[row][k] -= f * g[col][k];
        }
    }
    double offset[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < m; ++i)
    {
        const double t = g[i][m] / g[i][i];
        for (int k = 0; k < 3; ++k)
            offset[k] += t * v[i][k];
    }
    for (int k = 0; k < 3; ++k)
        s.c[k] = a[k] + offset[k];
    // a lies on the sphere, so the length of the offset from a is the radius.
    s.r2 = offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2];
    return s;
}

// Welzl's move-to-front recursion; the support set holds at most four points.
SphereD WelzlSphere(std::vector<const Vector3f*>& points, int end, const Vector3f** support, int supportCount)
{
    SphereD s = SphereOnBoundary(support, supportCount);
    // Four points fix the sphere, and support has no fifth slot.
    if (supportCount == 4)
        return s;
    for (int i = 0; i < end; ++i)
    {
        if (s.r2 >= 0.0 && SphereDContains(s, *points[i]))
            continue;
        // A point outside the sphere of the points before it must lie on the surface of the new
        // one, so it joins the support and only the first i points are tried again. The recursion
        // reorders just those, leaving points[i] in place.
        support[supportCount] = points[i];
        s = WelzlSphere(points, i, support, supportCount + 1);
        // Move to front: points that forced a larger sphere are tried first.
        const Vector3f* moved = points[i];
        // The shift only permutes entries 0 to i, which are already covered, so the loop can
        // continue at i + 1.
        for (int j = i; j > 0; --j)
            points[j] = points[j - 1];
        points[0] = moved;
    }
    return s;
}
} // namespace

Sphere MinimalEnclosingSphere(const Vector3f* points, int count)
{
    if (count <= 0)
        return Sphere();
    // The search reorders these pointers; the caller's array keeps its order.
    std::vector<const Vector3f*> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<std::size_t>(i)] = &points[i];
    const Vector3f* support[4] = {};
    const SphereD s = WelzlSphere(order, count, support, 0);
    return Sphere(Vector3f(float(s.c[0]), float(s.c[1]), float(s.c[2])), float(std::sqrt(std::max(s.r2, 0.0))));
}

Sphere ComputeSliceBoundingSphere(const Vector3f corners[8])
{
    // Each pair joins opposite corners of the slice, such as 0 at (-1, -1, -1) and 6 at (1, 1, 1)
    // in clip space.
    static const int kDiagonals[4][2] = {{0, 6}, {1, 7}, {2, 4}, {3, 5}};
    for (const auto& diagonal : kDiagonals)
    {
        const Vector3f center = (corners[diagonal[0]] + corners[diagonal[1]]) * 0.5f;
        const float radiusSquared = SqrMagnitude(corners[diagonal[0]] - center);
        bool holdsAll = true;
        // The slack absorbs rounding: in a box-shaped slice all eight corners lie exactly on this
        // sphere. A sphere that passes is the smallest possible, since both ends of its diameter
        // are corners.
        for (int i = 0; i < 8 && holdsAll; ++i)
            holdsAll = SqrMagnitude(corners[i] - center) <= radiusSquared * (1.0f + 1e-6f);
        if (holdsAll)
            return Sphere(center, std::sqrt(radiusSquared));
    }
    return MinimalEnclosingSphere(corners, 8);
}

// Uses the corner order of ComputeFrustumCorners, so corner 2 is (max.x, max.y, min.z), where
// GetBoxCorners has (min.x, max.y, min.z).
void ComputeBoxCorners(const MinMaxBox& box, Vector3f out[8])
{
    const Vector3f& a = box.m_Min;
    const Vector3f& b = box.m_Max;
    out[0] = Vector3f(a.x, a.y, a.z);
    out[1] = Vector3f(b.x, a.y, a.z);
    out[2] = Vector3f(b.x, b.y, a.z);
    out[3] = Vector3f(a.x, b.y, a.z);
    out[4] = Vector3f(a.x, a.y, b.z);
    out[5] = Vector3f(b.x, a.y, b.z);
    out[6] = Vector3f(b.x, b.y, b.z);
    out[7] = Vector3f(a.x, b.y, b.z);
}
