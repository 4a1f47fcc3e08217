// The kernel bodies, compiled once per instruction set: the including file
// defines ORVIX_VERTEX_KERNEL_SET to the name of the VertexKernelSet it
// exports. Everything else here has internal linkage, so a build for FMA
// processors never lends a function to the portable one. It includes no
// header with inline functions for the same reason.
//
// Each fused step is __builtin_fmaf: an FMA instruction where the file is
// compiled for FMA processors, else the C library's fmaf. Both are exactly
// rounded, so the two builds agree bit for bit. Only the x, y and z lanes of
// a matrix column are ever needed: results are stored as 3 floats.

#include "Runtime/GfxDevice/simd/Internal/VertexKernelSet.h"

#include <cstring>

namespace
{
typedef unsigned char Byte;

struct Lanes
{
    float x, y, z;
};

inline Lanes Mul(const Lanes& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

// a * s + acc, fused.
inline Lanes Fma(const Lanes& a, float s, const Lanes& acc)
{
    return {__builtin_fmaf(a.x, s, acc.x), __builtin_fmaf(a.y, s, acc.y),
            __builtin_fmaf(a.z, s, acc.z)};
}

inline Lanes Add(const Lanes& a, const Lanes& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline Lanes Load3(const Byte* p)
{
    Lanes l;
    std::memcpy(&l, p, 12);
    return l;
}

inline void Store3(Byte* p, const Lanes& l)
{
    std::memcpy(p, &l, 12);
}

// Columns 0-3 of a matrix, rows 0-2.
struct Columns
{
    Lanes c[4];
};

inline Columns LoadColumns(const Matrix4x4f* matrix)
{
    const float* m = reinterpret_cast<const float*>(matrix);
    Columns out;
    for (int j = 0; j < 4; ++j)
        out.c[j] = {m[4 * j], m[4 * j + 1], m[4 * j + 2]};
    return out;
}

// (c0 * v.x + c1 * v.y) + c2 * v.z: a product, then two fused steps.
inline Lanes Direction(const Columns& m, const Lanes& v)
{
    return Fma(m.c[2], v.z, Fma(m.c[1], v.y, Mul(m.c[0], v.x)));
}

// ((c3 + c0 * x) + c1 * y) + c2 * z with all three steps fused.
inline Lanes PointFused(const Columns& m, const Lanes& p)
{
    return Fma(m.c[2], p.z, Fma(m.c[1], p.y, Fma(m.c[0], p.x, m.c[3])));
}

// ((c3 + c0 * x) + c1 * y) + c2 * z: the first step fused, the other two
// plain products added in that order.
inline Lanes PointFirstFused(const Columns& m, const Lanes& p)
{
    return Add(Add(Fma(m.c[0], p.x, m.c[3]), Mul(m.c[1], p.y)), Mul(m.c[2], p.z));
}

// The tangent: xyz as a direction, w copied.
inline void TransformTangent(const Columns& m, const Byte* source, Byte* destination)
{
    Store3(destination, Direction(m, Load3(source)));
    std::memcpy(destination + 12, source + 12, 4);
}

enum Group
{
    kGroupP = 0,
    kGroupPN = 1,
    kGroupPNT = 2,
};

template <int G, int Extra>
void TransformVertices(const void* source, const void* sourceEnd, const void* extraSource,
                       const Matrix4x4f* matrix, void* destination, std::size_t sourceStride,
                       const void* tangentSource)
{
    constexpr std::size_t kExtraAt = G == kGroupP ? 12 : 24;
    constexpr std::size_t kOutSize = kExtraAt + Extra + (G == kGroupPNT ? 16 : 0);
    const Columns m = LoadColumns(matrix);
    const Byte* src = static_cast<const Byte*>(source);
    const Byte* const end = static_cast<const Byte*>(sourceEnd);
    const Byte* extra = static_cast<const Byte*>(extraSource);
    const Byte* tangent = static_cast<const Byte*>(tangentSource);
    Byte* dst = static_cast<Byte*>(destination);
    for (; src < end; src += sourceStride, dst += kOutSize)
    {
        if constexpr (G == kGroupP)
        {
            Store3(dst, PointFirstFused(m, Load3(src)));
        }
        else
        {
            Store3(dst, PointFused(m, Load3(src)));
            Store3(dst + 12, Direction(m, Load3(src + 12)));
        }
        if constexpr (Extra > 0)
        {
            std::memcpy(dst + kExtraAt, extra, Extra);
            extra += sourceStride;
        }
        if constexpr (G == kGroupPNT)
        {
            TransformTangent(m, tangent, dst + kExtraAt + Extra);
            tangent += sourceStride;
        }
    }
}

template <int G>
void TransformSpriteVertices(const void* source, const void* sourceEnd, const Matrix4x4f* matrix,
                             void* destination, std::uint32_t colour)
{
    constexpr std::size_t kColourAt = G == kGroupP ? 12 : 24;
    constexpr std::size_t kOutSize = kColourAt + 12 + (G == kGroupPNT ? 16 : 0);
    const Columns m = LoadColumns(matrix);
    const Lanes normal = {-m.c[2].x, -m.c[2].y, -m.c[2].z};
    const float tangent[4] = {m.c[0].x, m.c[0].y, m.c[0].z, -1.0f};
    const Byte* src = static_cast<const Byte*>(source);
    const Byte* const end = static_cast<const Byte*>(sourceEnd);
    Byte* dst = static_cast<Byte*>(destination);
    for (; src < end; src += 20, dst += kOutSize)
    {
        Store3(dst, PointFirstFused(m, Load3(src)));
        if constexpr (G != kGroupP)
            Store3(dst + 12, normal);
        std::memcpy(dst + kColourAt, &colour, 4);
        std::memcpy(dst + kColourAt + 4, src + 12, 8);
        if constexpr (G == kGroupPNT)
            std::memcpy(dst + kColourAt + 12, tangent, 16);
    }
}

// Bone matrices are 16 packed floats (checked where the entry points are).
inline const float* BoneFloats(const Matrix4x4f* bones, std::int32_t index)
{
    return reinterpret_cast<const float*>(bones) + std::ptrdiff_t(index) * 16;
}

inline Lanes Column(const float* m, int j)
{
    return {m[4 * j], m[4 * j + 1], m[4 * j + 2]};
}

// Stands in for a bone whose index is out of range: adding zero times its
// weight leaves the blend exactly as it was.
alignas(16) const float kOutOfRangeBone[16] = {};

// Checked: an index not below boneCount reads the zero bone.
template <bool Checked>
inline const float* BoneFloatsFor(const Matrix4x4f* bones, std::int32_t index, std::int32_t boneCount)
{
    if constexpr (Checked)
    {
        if (index < 0 || index >= boneCount)
            return kOutOfRangeBone;
    }
    return BoneFloats(bones, index);
}

// Blend matrix of one vertex; advances the influence pointer by its record.
template <int Bones, bool Checked>
inline Columns BlendBones(const Matrix4x4f* bones, std::int32_t boneCount, const Byte*& influence)
{
    Columns s;
    if constexpr (Bones == 1)
    {
        std::int32_t index;
        std::memcpy(&index, influence, 4);
        influence += 4;
        const float* bone = BoneFloatsFor<Checked>(bones, index, boneCount);
        for (int j = 0; j < 4; ++j)
            s.c[j] = Column(bone, j);
    }
    else
    {
        float weights[Bones];
        std::int32_t indices[Bones];
        std::memcpy(weights, influence, sizeof(weights));
        std::memcpy(indices, influence + sizeof(weights), sizeof(indices));
        influence += sizeof(weights) + sizeof(indices);
        // Over all 16 elements, flat loops the FMA build runs as packed
        // instructions: a product for the first bone, then fused steps in
        // bone order.
        float blend[16];
        const float* first = BoneFloatsFor<Checked>(bones, indices[0], boneCount);
        for (int e = 0; e < 16; ++e)
            blend[e] = first[e] * weights[0];
        for (int b = 1; b < Bones; ++b)
        {
            const float* bone = BoneFloatsFor<Checked>(bones, indices[b], boneCount);
            for (int e = 0; e < 16; ++e)
                blend[e] = __builtin_fmaf(bone[e], weights[b], blend[e]);
        }
        for (int j = 0; j < 4; ++j)
            s.c[j] = Column(blend, j);
    }
    return s;
}

// ((s0 * x + s1 * y) + s2 * z) + s3: a product, two fused steps, then the
// translation added.
inline Lanes SkinnedPoint(const Columns& s, const Byte* position)
{
    return Add(Direction(s, Load3(position)), s.c[3]);
}

template <int Bones, int G>
void SkinVertices(const Matrix4x4f* bones, const void* source, const void* sourceEnd,
                  const void* influences, void* destination)
{
    constexpr std::size_t kSize = G == kGroupP ? 12 : (G == kGroupPN ? 24 : 40);
    const Byte* src = static_cast<const Byte*>(source);
    const Byte* const end = static_cast<const Byte*>(sourceEnd);
    const Byte* influence = static_cast<const Byte*>(influences);
    Byte* dst = static_cast<Byte*>(destination);
    for (; src < end; src += kSize, dst += kSize)
    {
        const Columns s = BlendBones<Bones, false>(bones, 0, influence);
        Store3(dst, SkinnedPoint(s, src));
        if constexpr (G != kGroupP)
            Store3(dst + 12, Direction(s, Load3(src + 12)));
        if constexpr (G == kGroupPNT)
            TransformTangent(s, src + 24, dst + 24);
    }
}

template <int Bones, int G>
void SkinVerticesStrided(const Matrix4x4f* bones, const void* source, const void* influences,
                         void* destination, std::size_t vertexCount, const SkinVertexLayout& layout)
{
    const Byte* src = static_cast<const Byte*>(source);
    const Byte* influence = static_cast<const Byte*>(influences);
    Byte* dst = static_cast<Byte*>(destination);
    const bool sameStride = layout.sourceStride == layout.destinationStride;
    const std::size_t copyBytes = sameStride || layout.sourceStride < layout.destinationStride
                                      ? layout.sourceStride
                                      : layout.destinationStride;
    // Every byte first, in one block when the strides match; the loop then
    // replaces the fields it transforms.
    if (sameStride && vertexCount != 0 && dst != src)
        std::memcpy(dst, src, vertexCount * copyBytes);
    for (std::size_t v = 0; v < vertexCount; ++v, src += layout.sourceStride, dst += layout.destinationStride)
    {
        const Columns s = BlendBones<Bones, true>(bones, layout.boneCount, influence);
        if (!sameStride)
            std::memcpy(dst, src, copyBytes);
        Store3(dst, SkinnedPoint(s, src));
        if constexpr (G != kGroupP)
            Store3(dst + layout.normalOffset, Direction(s, Load3(src + layout.normalOffset)));
        if constexpr (G == kGroupPNT)
            Store3(dst + layout.tangentOffset, Direction(s, Load3(src + layout.tangentOffset)));
    }
}
} // namespace

extern const VertexKernelSet ORVIX_VERTEX_KERNEL_SET;
const VertexKernelSet ORVIX_VERTEX_KERNEL_SET = {
    {
        TransformVertices<kGroupP, 0>,
        TransformVertices<kGroupP, 4>,
        TransformVertices<kGroupP, 8>,
        TransformVertices<kGroupP, 12>,
        TransformVertices<kGroupP, 16>,
        TransformVertices<kGroupP, 20>,
        TransformVertices<kGroupPN, 0>,
        TransformVertices<kGroupPN, 4>,
        TransformVertices<kGroupPN, 8>,
        TransformVertices<kGroupPN, 12>,
        TransformVertices<kGroupPN, 16>,
        TransformVertices<kGroupPN, 20>,
        TransformVertices<kGroupPNT, 0>,
        TransformVertices<kGroupPNT, 4>,
        TransformVertices<kGroupPNT, 8>,
        TransformVertices<kGroupPNT, 12>,
        TransformVertices<kGroupPNT, 16>,
        TransformVertices<kGroupPNT, 20>,
    },
    {
        TransformSpriteVertices<kGroupP>,
        TransformSpriteVertices<kGroupPN>,
        TransformSpriteVertices<kGroupPNT>,
    },
    {
        SkinVertices<1, kGroupP>,
        SkinVertices<1, kGroupPN>,
        SkinVertices<1, kGroupPNT>,
        SkinVertices<2, kGroupP>,
        SkinVertices<2, kGroupPN>,
        SkinVertices<2, kGroupPNT>,
        SkinVertices<4, kGroupP>,
        SkinVertices<4, kGroupPN>,
        SkinVertices<4, kGroupPNT>,
    },
    {
        SkinVerticesStrided<1, kGroupP>,
        SkinVerticesStrided<1, kGroupPN>,
        SkinVerticesStrided<1, kGroupPNT>,
        SkinVerticesStrided<2, kGroupP>,
        SkinVerticesStrided<2, kGroupPN>,
        SkinVerticesStrided<2, kGroupPNT>,
        SkinVerticesStrided<4, kGroupP>,
        SkinVerticesStrided<4, kGroupPN>,
        SkinVerticesStrided<4, kGroupPNT>,
    },
};
