// Fixed-layout vertex kernels: transform interleaved vertices by one matrix,
// build sprite vertices, and skin vertices by 1, 2 or 4 bone matrices. Used by
// batching, sprites and CPU skinning on any thread. They take raw pointers,
// allocate nothing, keep no state and read and write exactly the bytes of the
// vertices they handle; a count of 0 (source == source end) does nothing.
//
// Which steps are fused multiply-adds is fixed per kernel, so results are the
// same bit for bit on every machine, whether or not it has FMA instructions.
// The 4x4 matrix kernels (CopyMatrix4x4, TransposeMatrix4x4, MulMatrix4x4,
// MulMatrixArrayTriple4x4) sit beside Matrix4x4f in the math library, whose
// own product goes through them.
#pragma once

#include <cstddef>
#include <cstdint>

class Matrix4x4f;

// Transform output: position (12); for the PN and PNT groups the normal (12);
// then E extra bytes copied from extraSource; for the PNT group the tangent
// (16, w copied). Source, extra source and tangent source advance by the
// source stride; the destination is packed.
using TransformVerticesFunc = void (*)(const void* source, const void* sourceEnd,
                                       const void* extraSource, const Matrix4x4f* matrix,
                                       void* destination, std::size_t sourceStride,
                                       const void* tangentSource);

#define ORVIX_DECLARE_TRANSFORM_KERNEL(name)                                                  \
    void name(const void* source, const void* sourceEnd, const void* extraSource,            \
              const Matrix4x4f* matrix, void* destination, std::size_t sourceStride,          \
              const void* tangentSource);
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesP0)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesP4)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesP8)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesP12)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesP16)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesP20)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesPN0)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesPN4)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesPN8)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesPN12)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesPN16)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesPN20)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesPNT0)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesPNT4)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesPNT8)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesPNT12)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesPNT16)
ORVIX_DECLARE_TRANSFORM_KERNEL(TransformVerticesPNT20)
#undef ORVIX_DECLARE_TRANSFORM_KERNEL

// Entry 6 * group (0 P, 1 PN, 2 PNT) + extra bytes / 4.
extern const TransformVerticesFunc VertexTransformKernelTable[18];

// Source: packed 20-byte sprite vertices (position, u, v). Output P: position,
// colour, u, v (24 bytes); PN: position, normal, colour, u, v (36); PNT: as PN
// then the tangent (52). The normal is -column 2 of the matrix, the tangent
// (column 0, -1).
using TransformSpriteVerticesFunc = void (*)(const void* source, const void* sourceEnd,
                                             const Matrix4x4f* matrix, void* destination,
                                             std::uint32_t colour);
void TransformSpriteVerticesP(const void* source, const void* sourceEnd, const Matrix4x4f* matrix,
                              void* destination, std::uint32_t colour);
void TransformSpriteVerticesPN(const void* source, const void* sourceEnd, const Matrix4x4f* matrix,
                               void* destination, std::uint32_t colour);
void TransformSpriteVerticesPNT(const void* source, const void* sourceEnd,
                                const Matrix4x4f* matrix, void* destination, std::uint32_t colour);

// Influence records, one per vertex: 1 bone: int32 index (4 bytes); 2 bones:
// float w0, w1, int32 b0, b1 (16); 4 bones: float w[4], int32 b[4] (32).
// Source and destination are packed P (12), PN (24) or PNT (40) vertices.
// Weights are used as given (no renormalisation).
using SkinVerticesFunc = void (*)(const Matrix4x4f* bones, const void* source,
                                  const void* sourceEnd, const void* influences,
                                  void* destination);
#define ORVIX_DECLARE_SKIN_KERNEL(name)                                                       \
    void name(const Matrix4x4f* bones, const void* source, const void* sourceEnd,            \
              const void* influences, void* destination);
ORVIX_DECLARE_SKIN_KERNEL(SkinVertices1P)
ORVIX_DECLARE_SKIN_KERNEL(SkinVertices1PN)
ORVIX_DECLARE_SKIN_KERNEL(SkinVertices1PNT)
ORVIX_DECLARE_SKIN_KERNEL(SkinVertices2P)
ORVIX_DECLARE_SKIN_KERNEL(SkinVertices2PN)
ORVIX_DECLARE_SKIN_KERNEL(SkinVertices2PNT)
ORVIX_DECLARE_SKIN_KERNEL(SkinVertices4P)
ORVIX_DECLARE_SKIN_KERNEL(SkinVertices4PN)
ORVIX_DECLARE_SKIN_KERNEL(SkinVertices4PNT)
#undef ORVIX_DECLARE_SKIN_KERNEL

// Skinning over any interleaved layout, for records the packed kernels
// decline: the position at byte 0 of every vertex, the normal and tangent at
// the given offsets (normal + 12 and tangent + 16 within the stride). Each
// vertex is copied first (the smaller stride's bytes), so bytes the kernel
// does not transform keep the source's values; xyz of position, normal and
// tangent are replaced, tangent w kept. An influence whose bone index is not
// below boneCount adds nothing to the blend. Results are the packed kernels'
// bit for bit where both apply. Fields are read and written as their 12
// bytes only, so nothing is touched past a vertex's own bytes and the last
// vertex may end exactly at either buffer's end.
struct SkinVertexLayout
{
    std::size_t sourceStride = 0;
    std::size_t destinationStride = 0;
    std::size_t normalOffset = 12;
    std::size_t tangentOffset = 24;
    std::int32_t boneCount = 0;
};
// Largest stride the strided kernels take.
constexpr std::size_t kSkinVertexMaxStride = 256;
using SkinVerticesStridedFunc = void (*)(const Matrix4x4f* bones, const void* source,
                                         const void* influences, void* destination,
                                         std::size_t vertexCount, const SkinVertexLayout& layout);
#define ORVIX_DECLARE_STRIDED_SKIN_KERNEL(name)                                               \
    void name(const Matrix4x4f* bones, const void* source, const void* influences,           \
              void* destination, std::size_t vertexCount, const SkinVertexLayout& layout);
ORVIX_DECLARE_STRIDED_SKIN_KERNEL(SkinVerticesStrided1P)
ORVIX_DECLARE_STRIDED_SKIN_KERNEL(SkinVerticesStrided1PN)
ORVIX_DECLARE_STRIDED_SKIN_KERNEL(SkinVerticesStrided1PNT)
ORVIX_DECLARE_STRIDED_SKIN_KERNEL(SkinVerticesStrided2P)
ORVIX_DECLARE_STRIDED_SKIN_KERNEL(SkinVerticesStrided2PN)
ORVIX_DECLARE_STRIDED_SKIN_KERNEL(SkinVerticesStrided2PNT)
ORVIX_DECLARE_STRIDED_SKIN_KERNEL(SkinVerticesStrided4P)
ORVIX_DECLARE_STRIDED_SKIN_KERNEL(SkinVerticesStrided4PN)
ORVIX_DECLARE_STRIDED_SKIN_KERNEL(SkinVerticesStrided4PNT)
#undef ORVIX_DECLARE_STRIDED_SKIN_KERNEL

// Entry 3 * (bones 1, 2, 4 -> 0, 1, 2) + layout (P, PN, PNT).
extern const SkinVerticesStridedFunc StridedSkinKernelTable[9];
