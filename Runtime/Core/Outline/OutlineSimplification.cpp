// Simplifying a traced outline to a target vertex count, run per outline by
// GenerateOutlines: cost-driven removal that only ever grows the covered
// area (then clipping to the image), or farthest-point insertion.
#include "Runtime/Core/Outline/OutlinePath.h"

#include "Runtime/Core/Outline/Internal/OutlineSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// a and b (same sign) lie within maxUlps representable floats of each other.
bool FloatsWithinUlps(float a, float b, int maxUlps)
{
    // Among floats of one sign, the bit patterns read as integers follow the order of magnitude,
    // so their difference counts the representable steps between the two values. 1.0f and the next
    // float above it differ by 1.
    std::int32_t ia;
    std::int32_t ib;
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    // Across the signs the patterns are not comparable, so only exact equality counts; this is how
    // +0 and -0 still match.
    if ((ia < 0) != (ib < 0))
        return a == b;
    const std::int64_t difference = std::int64_t(ia) - std::int64_t(ib);
    return (difference < 0 ? -difference : difference) <= maxUlps;
}

float ClampUnit(float x)
{
    // NaN counts as 0.
    return x > 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f);
}

// Max-heap order of the farthest-point ranges: the most vertices on top.
bool OutlineRangeHasFewer(const OutlineRange& a, const OutlineRange& b)
{
    return a.count < b.count;
}
} // namespace

void OutlinePath::SimplifyOutline(int mode, float detail)
{
    m_Vertices = m_SavedVertices;
    const int n = static_cast<int>(m_Vertices.size());
    // The cast rounds down: 10 vertices at detail 0.25 give 7.5 and so a target of 7. Each
    // simplifier applies its own lower limit to this number.
    const int target = static_cast<int>(static_cast<float>(n) * (1.0f - ClampUnit(detail)));
    if (mode == kOutlineModeCostDriven)
    {
        if (n > 4)
            SimplifyByCost(target);
        // Outlines too short to simplify are clipped too: the outward push
        // must not carry an outline's corners past the image (a fully opaque
        // image keeps its own corners).
        if (m_Kind == kOutlineOuter)
            ClipOutlineToBounds();
    }
    else if (n > 4)
    {
        SimplifyByFarthestPoints(target);
    }
}

// --- Cost-driven removal -------------------------------------------------------

void OutlinePath::SimplifyByCost(int target)
{
    target = std::max(target, 5);
    m_WorkList.resize(m_Vertices.size());
    // The first round has to cost every vertex; later rounds only redo those that
    // RemoveCheapestVertex queued.
    for (std::size_t i = 0; i < m_WorkList.size(); ++i)
        m_WorkList[i] = static_cast<std::int32_t>(i);
    int countBefore;
    bool removed;
    do
    {
        countBefore = static_cast<int>(m_Vertices.size());
        // Normals and sides of all queued vertices are refreshed before any cost is computed,
        // because ComputeBumpRemovalCost reads the normals of both neighbours, which may stand
        // later in the list. Merging the two loops would mix old and new normals.
        for (std::int32_t i : m_WorkList)
        {
            ComputeVertexNormal(i);
            ComputeVertexSide(i);
        }
        for (std::int32_t i : m_WorkList)
        {
            if (m_Vertices[i].side < 1)
                ComputeBumpRemovalCost(i);
            else
                ComputeDentRemovalCost(i);
        }
        // Must be emptied before the removal, which appends the indices for the next round to this
        // same list.
        m_WorkList.clear();
        removed = RemoveCheapestVertex();
        // Stops one below the target: the count checked is the one before
        // this removal.
    } while (countBefore > target && removed);
}

// The cost is a cross product whose sign tells on which side of the line p-q the vertex lies. With
// p (0,0), c (2,1) and q (4,0) it is 4, twice the triangle's area of 2; with c at (2,-1) it would
// be -4, which is stored as -1, not removable.
void OutlinePath::ComputeDentRemovalCost(int i)
{
    OutlineVertex& c = m_Vertices[i];
    c.offset = 0.0f;
    const int n = static_cast<int>(m_Vertices.size());
    if (n < 3)
    {
        c.removalCost = -1.0f;
        return;
    }
    const OutlineVertex& p = m_Vertices[(i + n - 1) % n];
    const OutlineVertex& q = m_Vertices[(i + 1) % n];
    // Twice the signed area that dropping c adds.
    const float cost = (q.x - p.x) * (c.y - p.y) - (p.y - q.y) * (p.x - c.x);
    c.removalCost = cost >= 0.0f ? cost : -1.0f;
}

void OutlinePath::ComputeBumpRemovalCost(int i)
{
    OutlineVertex& c = m_Vertices[i];
    // Set first, so that each early return below leaves the vertex marked as not removable.
    c.removalCost = -1.0f;
    c.offset = 0.0f;
    const int n = static_cast<int>(m_Vertices.size());
    // The calculation reaches from i - 2 to i + 2, and these are five different vertices only when
    // n is at least 5.
    if (n < 5)
        return;
    const OutlineVertex& p = m_Vertices[(i + n - 1) % n];
    const OutlineVertex& q = m_Vertices[(i + 1) % n];
    const float dot = p.normalX * q.normalX + p.normalY * q.normalY;
    // Neighbour normals at a right angle or wider are refused, and so are those whose product is
    // within 10 float steps of 1.
    if (dot <= 0.0f || FloatsWithinUlps(dot, 1.0f, 10))
        return;
    // Moving both neighbours out along their normals by K, the line through
    // them reaches c when G K^2 - H K + I = 0.
    const float g = p.normalY * q.normalX - q.normalY * p.normalX;
    const float h = p.normalY * (p.x - q.x) - (p.y - q.y) * p.normalX + (q.normalX - p.normalX) * (c.y - p.y) -
                    (q.normalY - p.normalY) * (c.x - p.x);
    const float ii = (p.x - q.x) * (c.y - p.y) - (p.y - q.y) * (c.x - p.x);
    float k;
    // With G near zero the quadratic term drops out, leaving K = I / H; the general formula would
    // divide by almost nothing. If H is tiny as well, there is no usable K.
    if (std::fabs(g) < 1e-5f)
    {
        if (std::fabs(h) <= 1e-5f)
            return;
        k = ii / h;
        if (k <= -1.0f)
            k = -1.0f;
    }
    else
    {
        const float disc = h * h - 4.0f * g * ii;
        // Without a real root, no common offset brings the line between the neighbours onto c.
        if (disc < 0.0f)
            return;
        const float root = std::sqrt(disc);
        const float r1 = (h + root) / (2.0f * g);
        const float r2 = (h - root) / (2.0f * g);
        // Of two positive roots the smaller is the first offset that reaches c; otherwise the
        // larger is the only one that can be positive. For p (-2,0), c (0,-1), q (2,0) and normals
        // (-0.6,-0.8) and (0.6,-0.8), G = -0.96, H = 2 and I = 4 give roots of about -3.33 and
        // 1.25. K is 1.25, which lifts both neighbours by 0.8 * 1.25 = 1 to the height of c.
        k = (r1 > 0.0f && r2 > 0.0f) ? std::min(r1, r2) : std::max(r1, r2);
    }
    if (k < 0.0f)
        return;
    const float px = p.x + k * p.normalX;
    const float py = p.y + k * p.normalY;
    const float nx = q.x + k * q.normalX;
    const float ny = q.y + k * q.normalY;
    // Moving p and q also swings their outer edges, so the area swept there belongs to the cost,
    // and the next vertices on either side are needed.
    const OutlineVertex& before = m_Vertices[(i + n - 2) % n];
    const OutlineVertex& after = m_Vertices[(i + 2) % n];
    // Twice the area the four triangles between the old and the new
    // neighbours add.
    c.removalCost = (q.y - c.y) * (nx - c.x) - (c.x - q.x) * (c.y - ny) + (c.x - px) * (p.y - py) -
                    (px - p.x) * (py - c.y) + (px - before.x) * (p.y - before.y) -
                    (before.x - p.x) * (before.y - py) + (q.y - ny) * (after.x - nx) -
                    (nx - q.x) * (ny - after.y);
    c.offset = k;
}

int OutlinePath::FindCheapestVertex() const
{
    int cheapest = -1;
    float best = 0.0f;
    for (std::size_t i = 0; i < m_Vertices.size(); ++i)
    {
        const OutlineVertex& v = m_Vertices[i];
        if (v.removalCost < 0.0f)
            continue;
        // Area already charged to a vertex by earlier removals beside it counts against it, which
        // spreads the growth around the outline: cost 2 with 3 accumulated loses to cost 4 with
        // none. On a tie the lower index wins.
        const float total = v.removalCost + v.accumulatedCost;
        if (cheapest < 0 || total < best)
        {
            cheapest = static_cast<int>(i);
            best = total;
        }
    }
    return cheapest;
}

bool OutlinePath::RemoveCheapestVertex()
{
    const int n = static_cast<int>(m_Vertices.size());
    if (n < 5)
        return false;
    // Every failed attempt marks one vertex with -1, so after n attempts no candidate can be left.
    for (int attempt = 0; attempt < n; ++attempt)
    {
        const int i = FindCheapestVertex();
        if (i < 0)
            return false;
        OutlineVertex& c = m_Vertices[i];
        OutlineVertex& p = m_Vertices[(i + n - 1) % n];
        OutlineVertex& q = m_Vertices[(i + 1) % n];
        // This split must agree with the one in SimplifyByCost: side 0 counts as convex in both,
        // and only ComputeBumpRemovalCost stores a usable offset.
        if (c.side <= 0)
        {
            // A convex vertex goes by moving its neighbours out until the
            // line between them passes it.
            const OutlineVertex& before = m_Vertices[(i + n - 2) % n];
            const OutlineVertex& after = m_Vertices[(i + 2) % n];
            const float px = p.x + c.offset * p.normalX;
            const float py = p.y + c.offset * p.normalY;
            const float nx = q.x + c.offset * q.normalX;
            const float ny = q.y + c.offset * q.normalY;
            // The edges at c go with it. The new edge between the moved
            // neighbours passes through c by construction, so tested against
            // them it would meet them at c, or not, as rounding falls.
            if (SegmentCrossesOutline(before.x, before.y, px, py, i) || SegmentCrossesOutline(px, py, nx, ny, i) ||
                SegmentCrossesOutline(nx, ny, after.x, after.y, i))
            {
                // The mark outlasts this call. The vertex becomes a candidate again only once a
                // nearby removal queues it and its cost is recomputed.
                c.removalCost = -1.0f;
                continue;
            }
            p.x = px;
            p.y = py;
            q.x = nx;
            q.y = ny;
            p.accumulatedCost += c.removalCost;
            q.accumulatedCost += c.removalCost;
            // Moving p and q changes the edges of the vertices beyond them too, so four vertices
            // are queued, against two for a dent.
            m_WorkList.push_back((i + n - 2) % n);
            m_WorkList.push_back((i + n - 1) % n);
            m_WorkList.push_back((i + 1) % n);
            m_WorkList.push_back((i + 2) % n);
        }
        else
        {
            // No vertex needs skipping here: the edges p-c and c-q share an endpoint with the
            // segment and are left out for that reason.
            if (SegmentCrossesOutline(p.x, p.y, q.x, q.y))
            {
                c.removalCost = -1.0f;
                continue;
            }
            p.accumulatedCost += c.removalCost;
            q.accumulatedCost += c.removalCost;
            m_WorkList.push_back((i + n - 1) % n);
            m_WorkList.push_back((i + 1) % n);
        }
        // The references c, p and q are not valid past this point. The queued indices were taken
        // before the erase, so those above i move down by one: removing 0 of 10 turns 8, 9, 1, 2
        // into 7, 8, 0, 1.
        m_Vertices.erase(m_Vertices.begin() + i);
        for (std::int32_t& queued : m_WorkList)
        {
            if (queued > i)
                --queued;
        }
        return true;
    }
    return false;
}

bool OutlinePath::SegmentCrossesOutline(float ax, float ay, float bx, float by, int skipEdgesAt) const
{
    const std::size_t n = m_Vertices.size();
    for (std::size_t k = 1; k <= n; ++k)
    {
        // Edge k runs from vertex k - 1 to k % n, the last one closing the loop. For vertex 0 of
        // 10 the skipped edges are k = 1 and k = 10.
        if (skipEdgesAt >= 0 &&
            (k - 1 == static_cast<std::size_t>(skipEdgesAt) || k % n == static_cast<std::size_t>(skipEdgesAt)))
            continue;
        const OutlineVertex& e0 = m_Vertices[k - 1];
        const OutlineVertex& e1 = m_Vertices[k % n];
        const bool sharesEndpoint = (e0.x == ax && e0.y == ay) || (e0.x == bx && e0.y == by) ||
                                    (e1.x == ax && e1.y == ay) || (e1.x == bx && e1.y == by);
        if (sharesEndpoint)
            continue;
        // In double: nearly parallel edges of long outlines lose the answer
        // in float.
        const double sx = double(bx) - ax;
        const double sy = double(by) - ay;
        const double ex = double(e1.x) - e0.x;
        const double ey = double(e1.y) - e0.y;
        const double g = sx * ey - sy * ex;
        // Nearly parallel pairs count as not crossing, even when they overlap on one line; this
        // also keeps g from being a vanishing divisor.
        if (std::fabs(g) < 1e-5)
            continue;
        const double wx = double(ax) - e0.x;
        const double wy = double(ay) - e0.y;
        // u is the position along the edge and v the one along a-b; both ends are included, so
        // touching counts as meeting. For a (0,0), b (4,0) and the edge (1,-1)-(1,1), u is 0.5 and
        // v is 0.25, the point (1,0).
        const double u = (sx * wy - sy * wx) / g;
        const double v = (wy * ex - wx * ey) / g;
        if (u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0)
            return true;
    }
    return false;
}

// --- Clipping ----------------------------------------------------------------

void OutlinePath::ClipOutlineToBounds()
{
    // Each pass clips the result of the one before. The bounds must have been computed already, as
    // nothing on this path sets them.
    ClipOutlineAgainstLine(true, m_MinX, true);
    ClipOutlineAgainstLine(true, m_MaxX, false);
    ClipOutlineAgainstLine(false, m_MinY, true);
    ClipOutlineAgainstLine(false, m_MaxY, false);
}

void OutlinePath::ClipOutlineAgainstLine(bool vertical, float c, bool keepAbove)
{
    if (m_Vertices.empty())
        return;
    // Points exactly on the line count as inside, so an outline that just touches its bounds keeps
    // those vertices.
    auto inside = [&](const OutlineVertex& v) {
        const float coordinate = vertical ? v.x : v.y;
        return keepAbove ? coordinate >= c : coordinate <= c;
    };
    auto crossing = [&](const OutlineVertex& p, const OutlineVertex& q) {
        // Called only for an edge with one end on each side, so the two ends differ in the clipped
        // coordinate. Against a horizontal line an upright edge gives an infinite slope, and its x
        // is then taken directly from p. The new vertex carries a position only; its normal and
        // costs stay 0.
        const float slope = (q.y - p.y) / (q.x - p.x);
        OutlineVertex v;
        if (vertical)
        {
            v.x = c;
            v.y = p.y + (c - p.x) * slope;
        }
        else
        {
            v.x = std::isfinite(slope) ? (c - (p.y - p.x * slope)) / slope : p.x;
            v.y = c;
        }
        return v;
    };
    dynamic_array<OutlineVertex> clipped(m_Vertices.get_memory_label());
    clipped.reserve(m_Vertices.size() + 4);
    // Starting from the last vertex makes the closing edge the first one handled.
    OutlineVertex p = m_Vertices.back();
    for (const OutlineVertex& q : m_Vertices)
    {
        const bool pInside = inside(p);
        const bool qInside = inside(q);
        if (pInside && qInside)
        {
            clipped.push_back(q);
        }
        else if (pInside)
        {
            // Leaving the kept side adds just the crossing and drops q; entering it adds the
            // crossing and then q, which preserves the walking order. An outline wholly outside
            // ends up empty.
            clipped.push_back(crossing(p, q));
        }
        else if (qInside)
        {
            clipped.push_back(crossing(p, q));
            clipped.push_back(q);
        }
        p = q;
    }
    m_Vertices.swap(clipped);
}

// --- Farthest-point insertion --------------------------------------------------

int OutlinePath::FindFarthestVertex(int from) const
{
    const OutlineVertex& origin = m_Vertices[from];
    int farthest = from;
    float best = -1.0f;
    for (std::size_t i = 0; i < m_Vertices.size(); ++i)
    {
        const float dx = m_Vertices[i].x - origin.x;
        const float dy = m_Vertices[i].y - origin.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        // Ties go to the later index, and the starting value of -1 lets a distance of 0 qualify.
        if (distance >= best)
        {
            best = distance;
            farthest = static_cast<int>(i);
        }
    }
    return farthest;
}

OutlineRange OutlinePath::FindFarthestInRange(int start, int end) const
{
    OutlineRange range;
    range.start = start;
    range.end = end;
    // An empty range keeps farthest at -1, which pushRange takes as the sign to drop it.
    if (start == end)
        return range;
    const int n = static_cast<int>(m_Vertices.size());
    float best = -1.0f;
    // The walk wraps past the last vertex: with n = 10, start 8 and end 2 it visits 8, 9, 0 and 1,
    // a count of 4. The start is included, so a range between adjacent vertices yields its own
    // start as farthest.
    for (int i = start; i != end; i = (i + 1) % n)
    {
        const float distance = DistanceToOutlineSegment(m_Vertices[i], m_Vertices[start], m_Vertices[end]);
        if (distance >= best)
        {
            best = distance;
            range.farthest = i;
        }
        ++range.count;
    }
    return range;
}

void OutlinePath::SimplifyByFarthestPoints(int target)
{
    const int n = static_cast<int>(m_Vertices.size());
    dynamic_array<std::uint8_t> kept(m_Vertices.get_memory_label());
    kept.resize(static_cast<std::size_t>(n), 0);
    dynamic_array<OutlineRange> heap(m_Vertices.get_memory_label());
    auto pushRange = [&](int start, int end) {
        const OutlineRange range = FindFarthestInRange(start, end);
        if (range.farthest >= 0)
        {
            heap.push_back(range);
            std::push_heap(heap.begin(), heap.end(), OutlineRangeHasFewer);
        }
    };

    // Two vertices far apart serve as the first chord, and the ranges a to b and b to a together
    // cover the whole loop.
    const int a = FindFarthestVertex(0);
    const int b = FindFarthestVertex(a);
    kept[a] = 1;
    kept[b] = 1;
    pushRange(a, b);
    pushRange(b, a);
    // Each range taken keeps its farthest vertex and splits there, the
    // ranges with the most vertices first.
    int remaining = target < 5 ? 2 : target - 2;
    // Two vertices are kept already and each pass keeps at most one more, so a target of 7 takes 5
    // passes and a target below 5 takes 2, for at most 4 vertices. The countdown is what ends the
    // loop, since a one-vertex range puts itself back when split.
    while (!heap.empty())
    {
        std::pop_heap(heap.begin(), heap.end(), OutlineRangeHasFewer);
        const OutlineRange range = heap.back();
        heap.pop_back();
        kept[range.farthest] = 1;
        if (remaining == 1)
            break;
        pushRange(range.start, range.farthest);
        pushRange(range.farthest, range.end);
        --remaining;
    }

    // The flags index the vertices as they stood on entry, which in this mode are an unchanged
    // copy of m_SavedVertices. Refilling in index order keeps the outline's orientation, whatever
    // order the heap chose.
    m_Vertices.clear();
    for (int i = 0; i < n; ++i)
    {
        if (kept[i])
            m_Vertices.push_back(m_SavedVertices[i]);
    }
}
