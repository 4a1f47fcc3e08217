// The outline pipeline's steps, shared by its sources and their tests: the
// corner grid of an image, direction labels, Moore-neighbour tracing, the
// parity erasure of a traced region, the automatic detail, and a distance
// the simplifiers share.
#pragma once

#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Outline/BitGrid.h"
#include "Runtime/Core/Outline/OutlinePath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The eight neighbour offsets in label order: left, then clockwise on screen
// (rows grow downward).
inline constexpr OutlineGridPoint kOutlineNeighbourOffsets[8] = {
    {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1},
};

// (Label of the offset a - b, by the signs of its components) + 1, modulo 8;
// -1 when a = b.
int NeighbourDirection(OutlineGridPoint a, OutlineGridPoint b);

// Fills corners ((width + 1) x (height + 1) cells) from the pixels whose alpha
// is above threshold, first grown by extrude pixels (Manhattan distance) when
// extrude is not 0. pixels holds width * height RGBA pixels, checked by the
// caller.
void BuildOutlineGrid(BitGrid& corners, const std::uint8_t* pixels, int width, int height, int threshold,
                      int extrude);

// Traces the next region of working (the first set cell in row-major order),
// erases it from working and returns its points: outer outlines ('+', set in
// reference) with positive, holes ('-') with negative signed area. Regions of
// traced area below 4 are dropped. False when working is empty.
// searchFrom: the cell the search for the first set cell starts at; the
// trace moves it up to the region's first cell. Erasure changes no cell
// before that one, so repeated calls with the same searchFrom (0 at first)
// find what a search from the start would, without rescanning the grid.
bool TraceNextOutline(BitGrid& working, const BitGrid& reference, dynamic_array<OutlineGridPoint>& points,
                      std::int32_t& kind, float& area, int& searchFrom);

// Inverts the inside of the closed path points in grid (an even-odd fill
// against the first point's column), then clears the path's own cells.
void EraseTracedRegion(BitGrid& grid, const OutlineGridPoint* points, std::size_t count);

// The fraction of vertices to remove when the caller leaves it to the
// outlines: netArea (outer areas minus hole areas) against the vertex counts.
float ComputeAutomaticDetail(const dynamic_array<OutlinePath>& paths, float netArea);

// Gives each tessellated vertex the index of the first output vertex within
// 1e-5 of it in x and y, appending it when there is none. The output
// vertices are chained in a hash of cells, so a lookup reads a few of them.
class OutlineVertexSharing
{
public:
    // maxVertices: how many vertices will be offered at most (sizes the hash).
    explicit OutlineVertexSharing(std::size_t maxVertices);
    std::int32_t FindOrAdd(dynamic_array<Vector2f>& vertices, const Vector2f& p);

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    static std::int64_t Cell(float v);
    std::size_t Bucket(std::int64_t cx, std::int64_t cy) const;

    std::size_t m_Mask = 0;
    dynamic_array<std::uint32_t> m_Heads;
    dynamic_array<std::uint32_t> m_Next;
};

// Distance from p to the segment a-b (to its nearer end beyond them).
inline float DistanceToOutlineSegment(const OutlineVertex& p, const OutlineVertex& a, const OutlineVertex& b)
{
    const float abx = b.x - a.x;
    const float aby = b.y - a.y;
    const float lengthSq = abx * abx + aby * aby;
    float t = 0.0f;
    if (lengthSq > 0.0f)
        t = std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / lengthSq, 0.0f, 1.0f);
    const float dx = p.x - (a.x + t * abx);
    const float dy = p.y - (a.y + t * aby);
    return std::sqrt(dx * dx + dy * dy);
}
