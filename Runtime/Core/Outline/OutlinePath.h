// One traced outline: an outer outline or a hole of the opaque area of an
// image, in pixel-corner coordinates (x right, y down the rows), with what its
// simplification needs. Made by the outline generator (OutlineGenerator.h).
//
// Orientation: outer outlines have positive and holes negative signed area
// (x right, y down); vertex normals then point away from the opaque side,
// which is the way the offset and the cost-driven simplification grow it.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

enum : std::int32_t
{
    kOutlineOuter = '+',
    kOutlineHole = '-',
};

// The simplification that keeps the covered area from shrinking; any other
// mode value selects farthest-point insertion.
enum : int
{
    kOutlineModeFarthestPoint = 0,
    kOutlineModeCostDriven = 1,
};

// A point of the corner grid the tracer walks.
struct OutlineGridPoint
{
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr bool operator==(const OutlineGridPoint&) const = default;
};

struct OutlineVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float normalX = 0.0f;
    float normalY = 0.0f;
    std::int32_t side = 0; // +1 concave (removal adds area), -1 convex
    float accumulatedCost = 0.0f;
    float removalCost = 0.0f; // -1: not removable at present
    float offset = 0.0f;      // how far a convex vertex's neighbours move out to drop it
};

// The farthest-point simplifier's unit of work: vertices start..end-1
// (cyclic) against the chord start-end.
struct OutlineRange
{
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t farthest = -1;
    std::int32_t count = 0;
};

class OutlinePath
{
public:
    OutlinePath() = default;
    // Reduces the traced staircase to its corners, pushes every vertex out by
    // offset along its normal, and saves the result for SimplifyOutline.
    OutlinePath(const OutlineGridPoint* points, std::size_t count, int imageWidth, int imageHeight,
                std::int32_t kind, float area, float offset);

    // Starts again from the saved vertices and removes the fraction detail
    // (clamped to [0, 1]) of them: cost-driven removal for kOutlineModeCostDriven
    // (outer outlines then clipped to their bounds), farthest-point insertion
    // otherwise. Outlines of 4 or fewer vertices stay as they are.
    void SimplifyOutline(int mode, float detail);

    // Vertex geometry, indices cyclic.
    void ComputeVertexNormal(int i);
    void ComputeVertexSide(int i);
    void ComputeOutlineBounds();

    // Cost-driven removal.
    void ComputeDentRemovalCost(int i);
    void ComputeBumpRemovalCost(int i);
    int FindCheapestVertex() const;
    // Removes the cheapest vertex whose removal crosses no edge and queues the
    // vertices whose costs it changed in the work list. False when none can go.
    bool RemoveCheapestVertex();
    // Whether segment a-b meets an edge of the outline, leaving out edges
    // that share an endpoint with it and, when skipEdgesAt >= 0, the two
    // edges meeting at that vertex.
    bool SegmentCrossesOutline(float ax, float ay, float bx, float by, int skipEdgesAt = -1) const;

    void ClipOutlineToBounds();

    // Farthest-point insertion.
    int FindFarthestVertex(int from) const;
    OutlineRange FindFarthestInRange(int start, int end) const;

    // Drops vertices lying on the segment between their neighbours.
    void RemoveCollinearPoints();

    dynamic_array<OutlineVertex> m_Vertices;
    std::int32_t m_ImageWidth = 0;
    std::int32_t m_ImageHeight = 0;
    std::int32_t m_Kind = kOutlineOuter;
    float m_Area = 0.0f; // positive for both kinds
    float m_MinX = 0.0f;
    float m_MinY = 0.0f;
    float m_MaxX = 0.0f;
    float m_MaxY = 0.0f;
    dynamic_array<OutlineVertex> m_SavedVertices;
    dynamic_array<std::int32_t> m_WorkList;

private:
    void SimplifyByCost(int target);
    void SimplifyByFarthestPoints(int target);
    // Keeps the side of x = c (vertical) or y = c where the coordinate is
    // >= c (keepAbove) or <= c.
    void ClipOutlineAgainstLine(bool vertical, float c, bool keepAbove);
};
