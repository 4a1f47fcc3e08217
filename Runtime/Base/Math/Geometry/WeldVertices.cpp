/*
 * Merges equal positions in one pass, using a temporary hash table whose chains link vertices
 * already kept. The validity check is separate and has to pass first, because the welding pass
 * itself tests neither the vertex count nor the indices.
 */
#include "Runtime/Base/Math/Geometry/WeldVertices.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"

#include <bit>

namespace
{
constexpr std::size_t kMaxWeldVertices = 65536;
constexpr std::uint32_t kNoVertex = 0xFFFFFFFFu;

std::uint32_t PositionBucket(const Vector3f& v, std::uint32_t mask)
{
    const std::uint32_t h = (std::bit_cast<std::uint32_t>(v.x) +
                             11u * std::bit_cast<std::uint32_t>(v.y) -
                             17u * std::bit_cast<std::uint32_t>(v.z)) &
                            0x7FFFFFFFu;
    // The mask keeps the low bits, which are often zero in the bit patterns of round floats, so
    // higher bits are folded down first.
    return (h ^ (h >> 12) ^ (h >> 22)) & mask;
}
} // namespace

std::size_t WeldVertexPositions(Vector3f* vertices, std::size_t count, std::uint16_t* remap)
{
    // A power of two lets a mask replace the modulo: 5 vertices give 8 buckets and mask 7.
    std::size_t bucketCount = 1;
    while (bucketCount < count)
        bucketCount <<= 1;
    const std::uint32_t mask = static_cast<std::uint32_t>(bucketCount - 1);
    // Chains hold new indices: the kept vertices are already in place.
    std::uint32_t* heads = static_cast<std::uint32_t*>(
        MemoryAllocate((bucketCount + count) * sizeof(std::uint32_t), kMemTempAlloc, 16, "",
                       __LINE__));
    // One block holds both arrays. next needs no initial fill, since an entry is written when its
    // vertex is kept, before any chain reaches it.
    std::uint32_t* next = heads + bucketCount;
    for (std::size_t b = 0; b < bucketCount; ++b)
        heads[b] = kNoVertex;

    std::uint32_t kept = 0;
    for (std::size_t j = 0; j < count; ++j)
    {
        // Compacting in place is possible because kept never exceeds j, so a write cannot hit a
        // vertex still to be read.
        const Vector3f position = vertices[j];
        const std::uint32_t bucket = PositionBucket(position, mask);
        std::uint32_t found = heads[bucket];
        while (found != kNoVertex)
        {
            const Vector3f& other = vertices[found];
            if (other.x == position.x && other.y == position.y && other.z == position.z)
                break;
            found = next[found];
        }
        if (found == kNoVertex)
        {
            found = kept++;
            vertices[found] = position;
            next[found] = heads[bucket];
            heads[bucket] = found;
        }
        remap[j] = static_cast<std::uint16_t>(found);
    }
    MemoryFree(heads, kMemTempAlloc);
    return kept;
}

bool CanWeldVertices(std::size_t vertexCount, const std::uint16_t* indices, std::size_t indexCount)
{
    ORVIX_CHECK(vertexCount <= kMaxWeldVertices, false,
                "Cannot weld %zu vertices: 16-bit indices reach at most %zu.", vertexCount,
                kMaxWeldVertices);
    for (std::size_t i = 0; i < indexCount; ++i)
    {
        ORVIX_CHECK(indices[i] < vertexCount, false,
                    "Cannot weld vertices: index %u at %zu names no vertex (%zu vertices).",
                    static_cast<unsigned>(indices[i]), i, vertexCount);
    }
    return true;
}
