// Building an outline record from traced points: the staircase reduced to
// its corners, normals, the outward offset and the bounds; the vertex
// geometry the simplifiers share; collinear-point removal for readers.
#include "Runtime/Core/Outline/OutlinePath.h"

#include "Runtime/Core/Outline/Internal/OutlineSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Indices of the points where the traced direction turns for good: a change
// of more than one label step, or a third label since the last corner.
// Starts with 0.
void ReduceToCorners(const OutlineGridPoint* points, std::size_t count, dynamic_array<std::int32_t>& corners)
{
    corners.clear();
    corners.push_back(0);
    unsigned seenLabels = 0;
    int run = -1;
    for (std::size_t i = 0; i < count; ++i)
    {
        const int label = NeighbourDirection(points[i], points[(i + 1) % count]);
        if (label < 0)
            continue;
        seenLabels |= 1u << label;
        if (run < 0)
        {
            run = label;
            continue;
        }
        const bool near = label == run || label == ((run + 1) & 7) || label == ((run + 7) & 7);
        if (!near || __builtin_popcount(seenLabels) > 2)
        {
            corners.push_back(static_cast<std::int32_t>(i));
            seenLabels = 0;
            run = -1;
        }
    }
}

struct OutlineSplitSpan
{
    std::size_t a;
    std::size_t b;
};

// Appends the points to keep between corners a and b (b > a; b may be count,
// standing for point 0): b itself, after the farthest point from the chord
// a-b when it lies more than half a cell off, recursively. Iterative, so a
// long outline cannot exhaust the stack.
void SplitSegment(const OutlineGridPoint* points, std::size_t count, std::size_t a, std::size_t b,
                  dynamic_array<OutlineSplitSpan>& stack, dynamic_array<std::int32_t>& kept)
{
    stack.clear();
    stack.push_back({a, b});
    while (!stack.empty())
    {
        const OutlineSplitSpan span = stack.back();
        stack.pop_back();
        if (span.b <= span.a + 1)
        {
            kept.push_back(static_cast<std::int32_t>(span.b % count));
            continue;
        }
        const OutlineGridPoint pa = points[span.a % count];
        const OutlineGridPoint pb = points[span.b % count];
        const std::int64_t dx = pb.x - pa.x;
        const std::int64_t dy = pa.y - pb.y;
        std::int64_t farthest = -1;
        std::size_t at = span.a + 1;
        for (std::size_t k = span.a + 1; k <= span.b; ++k)
        {
            const OutlineGridPoint p = points[k % count];
            const std::int64_t value = std::llabs(dy * (p.x - pa.x) + dx * (p.y - pa.y));
            if (value > farthest)
            {
                farthest = value;
                at = k;
            }
        }
        // value = distance * chord length; the bound is half the longer
        // chord component, about half a cell off the chord.
        if (2 * farthest <= std::max(std::llabs(dx), std::llabs(dy)))
        {
            kept.push_back(static_cast<std::int32_t>(span.b % count));
            continue;
        }
        stack.push_back({at, span.b});
        stack.push_back({span.a, at});
    }
}

bool PointNearSegment(const OutlineVertex& p, const OutlineVertex& a, const OutlineVertex& b)
{
    return DistanceToOutlineSegment(p, a, b) <= 1e-4f;
}
} // namespace

OutlinePath::OutlinePath(const OutlineGridPoint* points, std::size_t count, int imageWidth, int imageHeight,
                         std::int32_t kind, float area, float offset)
    : m_ImageWidth(imageWidth), m_ImageHeight(imageHeight), m_Kind(kind), m_Area(area)
{
    dynamic_array<std::int32_t> kept;
    if (count < 3)
    {
        for (std::size_t i = 0; i < count; ++i)
            kept.push_back(static_cast<std::int32_t>(i));
    }
    else
    {
        dynamic_array<std::int32_t> corners;
        ReduceToCorners(points, count, corners);
        dynamic_array<OutlineSplitSpan> stack;
        for (std::size_t c = 0; c < corners.size(); ++c)
        {
            const std::size_t a = static_cast<std::size_t>(corners[c]);
            const std::size_t b = c + 1 < corners.size() ? static_cast<std::size_t>(corners[c + 1]) : count;
            SplitSegment(points, count, a, b, stack, kept);
        }
    }

    m_Vertices.resize(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        m_Vertices[i].x = static_cast<float>(points[kept[i]].x);
        m_Vertices[i].y = static_cast<float>(points[kept[i]].y);
    }
    const int n = static_cast<int>(m_Vertices.size());
    for (int i = 0; i < n; ++i)
        ComputeVertexNormal(i);
    for (OutlineVertex& v : m_Vertices)
    {
        v.x += v.normalX * offset;
        v.y += v.normalY * offset;
    }
    ComputeOutlineBounds();
    m_SavedVertices = m_Vertices;
}

void OutlinePath::ComputeVertexNormal(int i)
{
    const int n = static_cast<int>(m_Vertices.size());
    OutlineVertex& c = m_Vertices[i];
    const OutlineVertex& p = m_Vertices[(i + n - 1) % n];
    const OutlineVertex& q = m_Vertices[(i + 1) % n];
    // perp(v) = (-v.y, v.x) of the edges p->c and c->q, each of unit length.
    float nx = 0.0f;
    float ny = 0.0f;
    const float inX = p.x - c.x;
    const float inY = p.y - c.y;
    const float inLength = std::sqrt(inX * inX + inY * inY);
    if (inLength >= 1e-5f)
    {
        nx += -inY / inLength;
        ny += inX / inLength;
    }
    const float outX = c.x - q.x;
    const float outY = c.y - q.y;
    const float outLength = std::sqrt(outX * outX + outY * outY);
    if (outLength >= 1e-5f)
    {
        nx += -outY / outLength;
        ny += outX / outLength;
    }
    const float length = std::sqrt(nx * nx + ny * ny);
    if (length < 1e-5f)
    {
        c.normalX = 0.0f;
        c.normalY = 0.0f;
        return;
    }
    c.normalX = nx / length;
    c.normalY = ny / length;
}

void OutlinePath::ComputeVertexSide(int i)
{
    const int n = static_cast<int>(m_Vertices.size());
    OutlineVertex& c = m_Vertices[i];
    const OutlineVertex& p = m_Vertices[(i + n - 1) % n];
    const OutlineVertex& q = m_Vertices[(i + 1) % n];
    const float s = (c.x - p.x) * (p.y - q.y) + (c.y - p.y) * (q.x - p.x);
    bool positive = s > 0.0f;
    if (s == 0.0f)
        positive = p.y == q.y ? q.x < p.x : p.y < q.y;
    c.side = positive ? 1 : -1;
}

void OutlinePath::ComputeOutlineBounds()
{
    if (m_Vertices.empty())
    {
        m_MinX = m_MinY = m_MaxX = m_MaxY = 0.0f;
        return;
    }
    float minX = m_Vertices[0].x;
    float minY = m_Vertices[0].y;
    float maxX = minX;
    float maxY = minY;
    for (const OutlineVertex& v : m_Vertices)
    {
        minX = std::min(minX, v.x);
        minY = std::min(minY, v.y);
        maxX = std::max(maxX, v.x);
        maxY = std::max(maxY, v.y);
    }
    const float w = static_cast<float>(m_ImageWidth);
    const float h = static_cast<float>(m_ImageHeight);
    m_MinX = std::clamp(minX, 0.0f, w);
    m_MinY = std::clamp(minY, 0.0f, h);
    m_MaxX = std::clamp(maxX, 0.0f, w);
    m_MaxY = std::clamp(maxY, 0.0f, h);
}

void OutlinePath::RemoveCollinearPoints()
{
    std::size_t i = 0;
    while (i + 2 < m_Vertices.size())
    {
        if (PointNearSegment(m_Vertices[i + 1], m_Vertices[i], m_Vertices[i + 2]))
            m_Vertices.erase(m_Vertices.begin() + i + 1);
        else
            ++i;
    }
    if (m_Vertices.size() < 3)
        return;
    if (PointNearSegment(m_Vertices[0], m_Vertices.back(), m_Vertices[1]))
        m_Vertices.erase(m_Vertices.begin());
    const std::size_t n = m_Vertices.size();
    if (PointNearSegment(m_Vertices[n - 1], m_Vertices[n - 2], m_Vertices[0]))
        m_Vertices.pop_back();
}
