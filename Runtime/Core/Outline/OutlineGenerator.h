// Outlines of the opaque area of an RGBA image: polygons with holes in pixel
// coordinates (x right, y down the rows, integer vertices) and a triangle
// mesh of them. The sprite code calls it to give run-time sprites a tight
// mesh. One generator serves one thread at a time.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Outline/BitGrid.h"
#include "Runtime/Core/Outline/OutlinePath.h"

#include <cstddef>
#include <cstdint>

struct Rectf;
struct Vector2f;

enum : unsigned
{
    kOutlineKeepHoles = 1u << 0,
};

class OutlineGenerator
{
public:
    int GetOutlineCount() const { return static_cast<int>(m_Paths.size()); }

private:
    friend bool GenerateOutlines(OutlineGenerator&, const std::uint8_t*, std::size_t, int, int, int, unsigned,
                                 int, int, float, float);
    friend OutlinePath GetOutline(const OutlineGenerator&, int);
    friend bool GetOutlinesRect(const OutlineGenerator&, Rectf&);
    friend bool TessellateOutlines(const OutlineGenerator&, dynamic_array<Vector2f>&,
                                   dynamic_array<std::int32_t>&);

    dynamic_array<OutlinePath> m_Paths;
    BitGrid m_ReferenceGrid; // the corner grid as built
    BitGrid m_WorkingGrid;   // the corner grid tracing consumes
};

// Replaces the generator's outlines with those of the pixels whose alpha is
// above alphaThreshold. pixels: width * height RGBA pixels, row after row,
// pixelBytes long. flags: kOutlineKeepHoles. extrude: grows the opaque area
// by that many pixels first (0: none). mode: kOutlineModeCostDriven grows
// outlines as it removes vertices, anything else keeps farthest points.
// detail: the fraction of vertices to remove in [0, 1], negative for one
// chosen from the outlines' area (small holes are then dropped). offset:
// distance the vertices move outward before simplification.
// Regions of less than 4 square pixels give no outline. Returns false after a
// report, with no outlines, when the size is not positive, too large, or
// pixelBytes too short for it.
bool GenerateOutlines(OutlineGenerator& generator, const std::uint8_t* pixels, std::size_t pixelBytes, int width,
                      int height, int alphaThreshold, unsigned flags, int extrude, int mode, float detail,
                      float offset);

// A copy of outline i without its collinear vertices; an empty outline after
// a report when i is out of range.
OutlinePath GetOutline(const OutlineGenerator& generator, int i);

// The rectangle around every outline's bounds; false (rect untouched) when
// there are none.
bool GetOutlinesRect(const OutlineGenerator& generator, Rectf& rect);

// Triangles covering the outlines (non-zero winding): vertices closer than
// 1e-5 in x and y are shared, then snapped to integers. Without outlines both
// outputs stay as they are. False after a report when the tessellator fails.
bool TessellateOutlines(const OutlineGenerator& generator, dynamic_array<Vector2f>& vertices,
                        dynamic_array<std::int32_t>& indices);
