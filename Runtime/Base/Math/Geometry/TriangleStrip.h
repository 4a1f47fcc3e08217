// Triangle strips of 16-bit vertex indices turned into triangle lists (mesh,
// particle and physics code). Candidate k is (i[k], i[k+1], i[k+2]); it is
// dropped when two of its indices are equal. A kept candidate at an odd
// position k is written as (i[k+1], i[k], i[k+2]) so every triangle keeps the
// winding of the strip; parity follows the strip position, not the number of
// triangles written. Strips of fewer than three indices give no triangle.
#pragma once

#include <cstddef>
#include <cstdint>

std::size_t CountTrianglesInStrip(const std::uint16_t* strip, std::size_t count);
// out must hold 3 * CountTrianglesInStrip(strip, count) indices.
void ConvertStripToTriangles(const std::uint16_t* strip, std::size_t count, std::uint16_t* out);
void ConvertStripToTriangles32(const std::uint16_t* strip, std::size_t count, std::uint32_t* out);

// Grows indices (a vector of 16- or 32-bit indices: size, resize and data) by
// three entries per kept triangle and writes them into the new tail. The
// vector's own allocator decides where the memory comes from. The strip must
// not live in indices: growing it may move the elements.
template <class IndexVector>
void AppendStripAsTriangles(const std::uint16_t* strip, std::size_t count, IndexVector& indices)
{
    const std::size_t oldSize = indices.size();
    indices.resize(oldSize + 3 * CountTrianglesInStrip(strip, count));
    if constexpr (sizeof(*indices.data()) == 2)
        ConvertStripToTriangles(strip, count, indices.data() + oldSize);
    else
        ConvertStripToTriangles32(strip, count, indices.data() + oldSize);
}

// 1 / x when x > 1e-5, otherwise 1.
inline float SafeReciprocal(float x)
{
    return x > 1e-5f ? 1.0f / x : 1.0f;
}
