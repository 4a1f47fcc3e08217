/*
 * Slides a three-index window along the strip and skips windows that repeat an index. Counting and
 * both conversions share that test, so a buffer sized from the count is filled exactly.
 */
#include "Runtime/Base/Math/Geometry/TriangleStrip.h"

namespace
{
inline bool IsDegenerate(std::uint16_t a, std::uint16_t b, std::uint16_t c)
{
    return a == b || b == c || a == c;
}

template <class Index> void WalkStrip(const std::uint16_t* strip, std::size_t count, Index* out)
{
    // Written as k + 2 < count because count - 2 would wrap around for strips shorter than two.
    for (std::size_t k = 0; k + 2 < count; ++k)
    {
        const std::uint16_t a = strip[k], b = strip[k + 1], c = strip[k + 2];
        if (IsDegenerate(a, b, c))
            continue;
        // Strip 0 1 2 3 gives 0 1 2, then 2 1 3.
        if (k & 1)
        {
            *out++ = b;
            *out++ = a;
        }
        else
        {
            *out++ = a;
            *out++ = b;
        }
        *out++ = c;
    }
}
} // namespace

std::size_t CountTrianglesInStrip(const std::uint16_t* strip, std::size_t count)
{
    std::size_t triangles = 0;
    for (std::size_t k = 0; k + 2 < count; ++k)
    {
        if (!IsDegenerate(strip[k], strip[k + 1], strip[k + 2]))
            ++triangles;
    }
    return triangles;
}

void ConvertStripToTriangles(const std::uint16_t* strip, std::size_t count, std::uint16_t* out)
{
    WalkStrip(strip, count, out);
}

void ConvertStripToTriangles32(const std::uint16_t* strip, std::size_t count, std::uint32_t* out)
{
    WalkStrip(strip, count, out);
}
