// Quads as triangle lists, shared by mesh uploads, the triangle getters and
// dynamic batching.
#pragma once

#include <cstdint>

// Each quad a, b, c, d becomes a, b, c, a, c, d; out holds 6 * quadCount
// indices and must not overlap quads.
template <class Index>
void WriteQuadsAsTriangles(const std::uint16_t* quads, std::uint32_t quadCount, Index* out)
{
    for (std::uint32_t q = 0; q < quadCount; ++q, quads += 4, out += 6)
    {
        const std::uint16_t a = quads[0], b = quads[1], c = quads[2], d = quads[3];
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out[3] = a;
        out[4] = c;
        out[5] = d;
    }
}
