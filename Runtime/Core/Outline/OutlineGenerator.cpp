// The outline pipeline: grids, tracing, outline records, simplification and
// integer snapping; reading outlines back and tessellating them.
#include "Runtime/Core/Outline/OutlineGenerator.h"

#include "Platform/Tess2/Tessellator.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Outline/Internal/OutlineSteps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace
{
// Halves go up, toward positive infinity, on both sides of zero: 2.5 gives 3 and -2.5 gives -2,
// where std::round would give -3.
float SnapToInteger(float v)
{
    return std::floor(v + 0.5f);
}
} // namespace

OutlineVertexSharing::OutlineVertexSharing(std::size_t maxVertices)
{
    // The bucket count stays a power of two so that m_Mask can replace a modulo, and is at least
    // twice the vertex count to keep chains short: 100 vertices give 256 buckets.
    std::size_t buckets = 16;
    while (buckets < 2 * maxVertices)
        buckets <<= 1;
    m_Mask = buckets - 1;
    m_Heads.resize(buckets, kNone);
    m_Next.reserve(maxVertices);
}

// m_Next runs parallel to vertices, so the array must be empty at the first call, be the same one
// in each call and grow only here.
std::int32_t OutlineVertexSharing::FindOrAdd(dynamic_array<Vector2f>& vertices, const Vector2f& p)
{
    // A match lies in the cell of p or one of the eight around it; the
    // lowest index among the matches is the first output vertex.
    const std::int64_t cx = Cell(p.x);
    const std::int64_t cy = Cell(p.y);
    std::uint32_t first = kNone;
    for (std::int64_t dy = -1; dy <= 1; ++dy)
    {
        for (std::int64_t dx = -1; dx <= 1; ++dx)
        {
            for (std::uint32_t i = m_Heads[Bucket(cx + dx, cy + dy)]; i != kNone; i = m_Next[i])
            {
                // Chains run from newest to oldest, so the search goes on past a match to find the
                // lowest index. Cells that hash to the same bucket are merely read twice.
                if (i < first && std::fabs(vertices[i].x - p.x) < 1e-5f && std::fabs(vertices[i].y - p.y) < 1e-5f)
                    first = i;
            }
        }
    }
    if (first != kNone)
        return static_cast<std::int32_t>(first);
    const std::uint32_t index = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back(p);
    std::uint32_t& head = m_Heads[Bucket(cx, cy)];
    // Pushed at the position that equals index, so m_Next[index] holds the old head before the new
    // vertex becomes the head.
    m_Next.push_back(head);
    head = index;
    return static_cast<std::int32_t>(index);
}

std::int64_t OutlineVertexSharing::Cell(float v)
{
    // Cells twice the sharing distance wide, so rounding in the division
    // cannot put a match two cells away. Clamped so far-off values stay in
    // range; they only share cells.
    const double cell = std::floor(static_cast<double>(v) / 2e-5);
    // The limit lies well below the 64-bit maximum of about 9.2e18, so the cx + dx and cy + dy of
    // the lookup cannot overflow.
    return static_cast<std::int64_t>(std::clamp(cell, -4.0e18, 4.0e18));
}

std::size_t OutlineVertexSharing::Bucket(std::int64_t cx, std::int64_t cy) const
{
    std::uint64_t h = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full;
    // The mask keeps only low bits, so the high bits of the products are folded down into them
    // first.
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & m_Mask;
}

float ComputeAutomaticDetail(const dynamic_array<OutlinePath>& paths, float netArea)
{
    // Big simple shapes keep few vertices: area per vertex decides.
    float sum = 0.0f;
    // An outer outline of n vertices counts n - 2, the triangles it splits into; a hole counts 2
    // whatever its size.
    for (const OutlinePath& path : paths)
        sum += path.m_Kind == kOutlineHole ? 2.0f : static_cast<float>(path.m_Vertices.size()) - 2.0f;
    if (sum <= 0.0f)
        return 0.0f;
    // One outline of 102 vertices and area 100000 has sum 100, so 1 - 0.4069 leaves a detail of
    // about 0.59. A larger area per vertex lowers the result, down to 0.
    return std::clamp(1.0f - 0.00040690103f * netArea / sum, 0.0f, 1.0f);
}

bool GenerateOutlines(OutlineGenerator& generator, const std::uint8_t* pixels, std::size_t pixelBytes, int width,
                      int height, int alphaThreshold, unsigned flags, int extrude, int mode, float detail,
                      float offset)
{
    // Cleared ahead of the checks, so a rejected call does not leave the outlines of an earlier
    // image behind.
    generator.m_Paths.clear();
    ORVIX_CHECK(width > 0 && height > 0, false, "GenerateOutlines: image size %d x %d is not positive", width,
                height);
    // The corner grid has (width + 1) x (height + 1) cells, indexed by int.
    ORVIX_CHECK((std::uint64_t(width) + 1) * (std::uint64_t(height) + 1) <= std::uint64_t(INT_MAX), false,
                "GenerateOutlines: image size %d x %d is too large", width, height);
    // Computed in 64 bits, since four bytes for each of up to INT_MAX cells would not fit in 32.
    const std::uint64_t needed = std::uint64_t(width) * std::uint64_t(height) * 4;
    ORVIX_CHECK(pixels != nullptr && std::uint64_t(pixelBytes) >= needed, false,
                "GenerateOutlines: %zu pixel bytes for a %d x %d RGBA image (%llu needed)",
                pixels != nullptr ? pixelBytes : std::size_t(0), width, height,
                static_cast<unsigned long long>(needed));

    BuildOutlineGrid(generator.m_ReferenceGrid, pixels, width, height, alphaThreshold, extrude);
    // Tracing erases regions from the working copy, while the reference must stay intact to tell
    // outer outlines from holes.
    generator.m_WorkingGrid = generator.m_ReferenceGrid;

    const float smallHoleArea = static_cast<float>(width) * static_cast<float>(height) * 0.25f;
    float netArea = 0.0f;
    dynamic_array<OutlineGridPoint> points;
    std::int32_t kind = kOutlineOuter;
    float area = 0.0f;
    int searchFrom = 0;
    while (TraceNextOutline(generator.m_WorkingGrid, generator.m_ReferenceGrid, points, kind, area, searchFrom))
    {
        if (kind == kOutlineHole)
        {
            // A skipped hole is already erased from the working grid, so the loop still moves on
            // to the next region.
            if ((flags & kOutlineKeepHoles) == 0)
                continue;
            if (detail < 0.0f && area < smallHoleArea)
                continue;
        }
        generator.m_Paths.emplace_back(points.data(), points.size(), width, height, kind, area, offset);
        netArea += kind == kOutlineOuter ? area : -area;
    }

    // Chosen before the loop below simplifies anything, because it depends on the vertex counts as
    // traced.
    const float chosenDetail = detail < 0.0f ? ComputeAutomaticDetail(generator.m_Paths, netArea) : detail;
    for (OutlinePath& path : generator.m_Paths)
    {
        path.SimplifyOutline(mode, chosenDetail);
        for (OutlineVertex& v : path.m_Vertices)
        {
            // Snapping comes last, so simplification sees the fractional positions the offset
            // produced. It can leave neighbours coincident or in line; readers remove those from
            // their own copies.
            v.x = SnapToInteger(v.x);
            v.y = SnapToInteger(v.y);
        }
    }
    return true;
}

OutlinePath GetOutline(const OutlineGenerator& generator, int i)
{
    ORVIX_CHECK(i >= 0 && i < generator.GetOutlineCount(), OutlinePath(),
                "GetOutline: outline %d of %d", i, generator.GetOutlineCount());
    OutlinePath path = generator.m_Paths[static_cast<std::size_t>(i)];
    path.RemoveCollinearPoints();
    return path;
}

bool GetOutlinesRect(const OutlineGenerator& generator, Rectf& rect)
{
    if (generator.m_Paths.empty())
        return false;
    // Starts from a real outline rather than zeros, which would stretch the rectangle to the
    // origin.
    float minX = generator.m_Paths[0].m_MinX;
    float minY = generator.m_Paths[0].m_MinY;
    float maxX = generator.m_Paths[0].m_MaxX;
    float maxY = generator.m_Paths[0].m_MaxY;
    for (const OutlinePath& path : generator.m_Paths)
    {
        minX = std::min(minX, path.m_MinX);
        minY = std::min(minY, path.m_MinY);
        maxX = std::max(maxX, path.m_MaxX);
        maxY = std::max(maxY, path.m_MaxY);
    }
    rect = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

bool TessellateOutlines(const OutlineGenerator& generator, dynamic_array<Vector2f>& vertices,
                        dynamic_array<std::int32_t>& indices)
{
    if (generator.m_Paths.empty())
        return true;
    // Emptied only once there is something to tessellate; FindOrAdd also relies on the array
    // starting empty.
    vertices.clear();
    indices.clear();
    std::unique_ptr<Tessellator> tess = Tessellator::Create();
    if (tess == nullptr)
        return false;

    dynamic_array<float> contour;
    for (const OutlinePath& source : generator.m_Paths)
    {
        OutlinePath path = source;
        path.RemoveCollinearPoints();
        if (path.m_Vertices.empty())
            continue;
        contour.clear();
        for (const OutlineVertex& v : path.m_Vertices)
        {
            contour.push_back(v.x);
            contour.push_back(v.y);
        }
        tess->AddContour(contour.data(), static_cast<int>(path.m_Vertices.size()));
    }
    // Outer outlines and holes wind in opposite directions, so inside a hole the windings add up
    // to 0 and no triangles are made there.
    if (!tess->TessellateNonZero())
        return false;

    const float* xy = tess->GetVertices();
    OutlineVertexSharing sharing(static_cast<std::size_t>(tess->GetVertexCount()));
    for (int e = 0; e < tess->GetElementCount(); ++e)
    {
        const int index = tess->GetElements()[e];
        // Elements index the tessellator's own vertices, stored as x, y pairs: index 3 reads xy[6]
        // and xy[7]. The position is then mapped to a shared output vertex.
        indices.push_back(sharing.FindOrAdd(vertices, Vector2f(xy[2 * index], xy[2 * index + 1])));
    }
    // Snapped after sharing, so indices stay valid, but vertices that round to the same point,
    // such as x 3.2 and 3.4, remain separate entries.
    for (Vector2f& v : vertices)
    {
        v.x = SnapToInteger(v.x);
        v.y = SnapToInteger(v.y);
    }
    return true;
}
