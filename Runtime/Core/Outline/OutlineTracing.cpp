// From pixels to traced outlines: the corner grid, Moore-neighbour tracing
// and parity erasure. Called by GenerateOutlines on the caller's thread.
#include "Runtime/Core/Outline/Internal/OutlineSteps.h"

#include <algorithm>
#include <cmath>

namespace
{
// The label of each offset by the signs of (dx, dy), indexed [dy + 1][dx + 1].
constexpr int kOutlineLabelBySigns[3][3] = {
    {1, 2, 3},
    {0, -1, 4},
    {7, 6, 5},
};

int OutlineSign(int v)
{
    return (v > 0) - (v < 0);
}

// The opaque pixels, one row of bits after another (cell x of a row is
// bit x & 31 of word x >> 5), each row one bit wider than the image so a
// corner row fits.
struct OutlinePixelMask
{
    int width = 0;
    int height = 0;
    int rowWords = 0;
    dynamic_array<std::uint32_t> words;

    std::uint32_t* Row(int y) { return words.data() + static_cast<std::size_t>(y) * rowWords; }
    bool Test(int x, int y) const
    {
        return (words[static_cast<std::size_t>(y) * rowWords + (x >> 5)] >> (x & 31)) & 1u;
    }
};

// Manhattan distance of every pixel to the nearest set one, in two passes;
// w + h stands for "none near".
void ManhattanDistanceTransform(const OutlinePixelMask& pixels, dynamic_array<std::int32_t>& distance)
{
    const int w = pixels.width;
    const int h = pixels.height;
    const std::int32_t far = w + h;
    distance.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // Set pixels stay 0 and break the chain of minimums along the row,
    // which is what keeps the passes quick on images that are mostly
    // opaque or mostly empty.
    for (int y = 0; y < h; ++y)
    {
        std::int32_t* row = distance.data() + static_cast<std::size_t>(y) * w;
        const std::int32_t* above = y > 0 ? row - w : nullptr;
        for (int x = 0; x < w; ++x)
        {
            if (pixels.Test(x, y))
            {
                row[x] = 0;
                continue;
            }
            std::int32_t d = far;
            if (above != nullptr)
                d = std::min(d, above[x] + 1);
            if (x > 0)
                d = std::min(d, row[x - 1] + 1);
            row[x] = d;
        }
    }
    for (int y = h - 1; y >= 0; --y)
    {
        std::int32_t* row = distance.data() + static_cast<std::size_t>(y) * w;
        const std::int32_t* below = y + 1 < h ? row + w : nullptr;
        for (int x = w - 1; x >= 0; --x)
        {
            std::int32_t d = row[x];
            if (d == 0)
                continue;
            if (below != nullptr)
                d = std::min(d, below[x] + 1);
            if (x + 1 < w)
                d = std::min(d, row[x + 1] + 1);
            row[x] = d;
        }
    }
}

void ExtrudePixelGrid(OutlinePixelMask& pixels, int extrude)
{
    dynamic_array<std::int32_t> distance;
    ManhattanDistanceTransform(pixels, distance);
    const int w = pixels.width;
    for (int y = 0; y < pixels.height; ++y)
    {
        const std::int32_t* row = distance.data() + static_cast<std::size_t>(y) * w;
        std::uint32_t* bits = pixels.Row(y);
        for (int x = 0; x < w; ++x)
            bits[x >> 5] |= std::uint32_t(row[x] <= extrude) << (x & 31);
    }
}

// The first set neighbour of cur, searching clockwise from one past the
// direction back to prev.
bool FindNextBoundaryPoint(const BitGrid& grid, OutlineGridPoint prev, OutlineGridPoint cur,
                           OutlineGridPoint& next)
{
    const int d = NeighbourDirection(prev, cur);
    for (int i = 0; i < 8; ++i)
    {
        const OutlineGridPoint offset = kOutlineNeighbourOffsets[(d + i) & 7];
        const OutlineGridPoint candidate = {cur.x + offset.x, cur.y + offset.y};
        if (grid.Test(candidate.x, candidate.y))
        {
            next = candidate;
            return true;
        }
    }
    return false;
}
} // namespace

int NeighbourDirection(OutlineGridPoint a, OutlineGridPoint b)
{
    const int label = kOutlineLabelBySigns[OutlineSign(a.y - b.y) + 1][OutlineSign(a.x - b.x) + 1];
    return label < 0 ? -1 : (label + 1) & 7;
}

void BuildOutlineGrid(BitGrid& corners, const std::uint8_t* pixels, int width, int height, int threshold,
                      int extrude)
{
    OutlinePixelMask opaque;
    opaque.width = width;
    opaque.height = height;
    opaque.rowWords = (width + 1 + 31) / 32;
    opaque.words.resize(static_cast<std::size_t>(opaque.rowWords) * static_cast<std::size_t>(height), 0u);
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * width * 4;
        std::uint32_t* bits = opaque.Row(y);
        for (int x = 0; x < width; ++x)
            bits[x >> 5] |= std::uint32_t(row[4 * x + 3] > threshold) << (x & 31);
    }
    if (extrude != 0)
        ExtrudePixelGrid(opaque, extrude);

    // A pixel sets the four corners around it: corner (x, y) is set when
    // pixel x - 1 or x of row y - 1 or y is, so a corner row is the two
    // pixel rows or-ed, or-ed again with itself shifted one column right.
    corners.Reset(width + 1, height + 1);
    dynamic_array<std::uint32_t> cornerRow;
    cornerRow.resize(static_cast<std::size_t>(opaque.rowWords));
    for (int y = 0; y <= height; ++y)
    {
        const std::uint32_t* above = y > 0 ? opaque.Row(y - 1) : nullptr;
        const std::uint32_t* below = y < height ? opaque.Row(y) : nullptr;
        std::uint32_t carry = 0;
        for (int k = 0; k < opaque.rowWords; ++k)
        {
            const std::uint32_t m = (above != nullptr ? above[k] : 0u) | (below != nullptr ? below[k] : 0u);
            cornerRow[k] = m | (m << 1) | carry;
            carry = m >> 31;
        }
        corners.SetRowBits(y, cornerRow.data());
    }
}

bool TraceNextOutline(BitGrid& working, const BitGrid& reference, dynamic_array<OutlineGridPoint>& points,
                      std::int32_t& kind, float& area, int& searchFrom)
{
    const int width = working.GetWidth();
    // Each (point, incoming direction) state comes at most once on a closed
    // walk; more steps than states means a walk that never returns.
    const std::size_t maxSteps =
        8 * static_cast<std::size_t>(width) * static_cast<std::size_t>(working.GetHeight()) + 1;
    for (;;)
    {
        // The region starts at the first set cell, so every row above it
        // and its own row left of it are clear: the walk and the erasure
        // below touch neither.
        const int first = working.FindFirstSet(searchFrom);
        if (first < 0)
            return false;
        searchFrom = first;
        const OutlineGridPoint start = {first % width, first / width};
        kind = reference.Test(start.x, start.y) ? kOutlineOuter : kOutlineHole;

        points.clear();
        OutlineGridPoint prev = {start.x - 1, start.y};
        OutlineGridPoint cur = start;
        std::int64_t twiceArea = 0;
        for (std::size_t step = 0; step < maxSteps; ++step)
        {
            points.push_back(cur);
            OutlineGridPoint next;
            if (!FindNextBoundaryPoint(working, prev, cur, next))
                break;
            twiceArea += std::int64_t(cur.x) * next.y - std::int64_t(cur.y) * next.x;
            if (next == start)
                break;
            prev = cur;
            cur = next;
        }
        EraseTracedRegion(working, points.data(), points.size());

        const float signedArea = static_cast<float>(twiceArea) * 0.5f;
        if (std::abs(signedArea) < 4.0f)
            continue;
        if ((signedArea < 0.0f && kind == kOutlineOuter) || (signedArea > 0.0f && kind == kOutlineHole))
            std::reverse(points.begin(), points.end());
        area = std::abs(signedArea);
        return true;
    }
}

void EraseTracedRegion(BitGrid& grid, const OutlineGridPoint* points, std::size_t count)
{
    if (count == 0)
        return;
    // Every crossing of a row toggles the cells between the path and the
    // fixed column x0, so cells inside the path flip an odd number of times.
    // The anchor is where a run leaves the row: its right end going down, its
    // left end going up. A run that touches a row and turns back toggles twice.
    const int x0 = points[0].x;
    int prevRow = points[count - 1].y;
    std::size_t i = 0;
    while (i < count)
    {
        const int row = points[i].y;
        OutlineGridPoint anchor = points[i];
        std::size_t j = i + 1;
        for (; j < count && points[j].y == row; ++j)
        {
            const OutlineGridPoint p = points[j];
            if ((p.x > anchor.x && prevRow < row) || (p.x < anchor.x && prevRow > row))
                anchor = p;
        }
        const int low = std::min(anchor.x, x0);
        const int high = std::max(anchor.x, x0);
        grid.ToggleRowRange(row, low, high);
        if (j < count && points[j].y == prevRow)
            grid.ToggleRowRange(row, low, high);
        prevRow = row;
        i = j;
    }
    for (std::size_t k = 0; k < count; ++k)
        grid.Clear(points[k].x, points[k].y);
}
