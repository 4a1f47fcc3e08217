// The public kernel entry points: each forwards to the build of the kernel
// source picked once per process (FMA instructions when the processor has
// them, else the portable build; both give the same bits).
#include "Runtime/GfxDevice/simd/VertexKernels.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/simd/Internal/VertexKernelSet.h"

// The bodies copy matrices as 16 packed floats.
static_assert(sizeof(Matrix4x4f) == 64);

#if defined(ORVIX_HAVE_FMA_KERNELS)
// Declared under the build flag alone, so a build without the FMA set holds no reference to it
// that the linker would have to resolve.
extern const VertexKernelSet g_FusedInstructionVertexKernels;

// Joins two conditions: this branch is compiled when the build has the FMA set, and the processor
// is asked at run time. The answer sits in a function-local static, so the first call makes the
// query and later calls reuse it; C++ makes that initialisation safe when several threads arrive
// together.
const VertexKernelSet* GetFusedInstructionVertexKernels()
{
    // Asked at run time, not from a load-time resolver, so sanitizer builds
    // run the same selection as every other build.
    static const bool s_HasFma = __builtin_cpu_supports("fma");
    // Null is an ordinary answer here, meaning the set must not be run: an FMA instruction on a
    // processor without FMA stops the program with an illegal-instruction fault. Callers have to
    // test the pointer before using it.
    return s_HasFma ? &g_FusedInstructionVertexKernels : nullptr;
}
#else
// Keeps the same signature as the branch above, so callers need no conditional compilation; the
// null makes GetActiveVertexKernels settle on the portable set.
const VertexKernelSet* GetFusedInstructionVertexKernels()
{
    return nullptr;
}
#endif

const VertexKernelSet& GetActiveVertexKernels()
{
    // The lambda runs once, on the first kernel call from any thread, and the pointer stays fixed
    // for the rest of the process. Choosing on first use also means a caller running during static
    // initialisation does not depend on this file having been initialised before it.
    static const VertexKernelSet* const s_Active = [] {
        const VertexKernelSet* fused = GetFusedInstructionVertexKernels();
        // The portable set is the fallback in every build, so the stored pointer cannot be null
        // and the dereference below needs no check.
        return fused ? fused : &g_PortableVertexKernels;
    }();
    return *s_Active;
}

// Each forwarder passes its arguments through unchanged and costs one lookup and one indirect call
// per batch, not per vertex. The index is 6 * group + extra bytes / 4: PN8 is 6 * 1 + 8 / 4 = 8.
// All 18 kernels share one signature, so a wrong index still compiles and runs the kernel of
// another vertex layout.
#define ORVIX_FORWARD_TRANSFORM_KERNEL(name, index)                                           \
    void name(const void* source, const void* sourceEnd, const void* extraSource,            \
              const Matrix4x4f* matrix, void* destination, std::size_t sourceStride,          \
              const void* tangentSource)                                                      \
    {                                                                                         \
        GetActiveVertexKernels().transform[index](source, sourceEnd, extraSource, matrix,     \
                                                  destination, sourceStride, tangentSource);  \
    }
// These numbers must agree with the order of VertexKernelSet::transform and of the public table
// below, which holds these forwarders rather than the kernels of one set. Calls through that table
// therefore go through the same selection.
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesP0, 0)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesP4, 1)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesP8, 2)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesP12, 3)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesP16, 4)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesP20, 5)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesPN0, 6)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesPN4, 7)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesPN8, 8)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesPN12, 9)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesPN16, 10)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesPN20, 11)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesPNT0, 12)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesPNT4, 13)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesPNT8, 14)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesPNT12, 15)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesPNT16, 16)
ORVIX_FORWARD_TRANSFORM_KERNEL(TransformVerticesPNT20, 17)
#undef ORVIX_FORWARD_TRANSFORM_KERNEL

const TransformVerticesFunc VertexTransformKernelTable[18] = {
    TransformVerticesP0,   TransformVerticesP4,   TransformVerticesP8,   TransformVerticesP12,
    TransformVerticesP16,  TransformVerticesP20,  TransformVerticesPN0,  TransformVerticesPN4,
    TransformVerticesPN8,  TransformVerticesPN12, TransformVerticesPN16, TransformVerticesPN20,
    TransformVerticesPNT0, TransformVerticesPNT4, TransformVerticesPNT8, TransformVerticesPNT12,
    TransformVerticesPNT16, TransformVerticesPNT20,
};

// Sprite kernels take no stride because their source is packed 20-byte vertices. The index is the
// output layout: 0 for P, 1 for PN, 2 for PNT.
#define ORVIX_FORWARD_SPRITE_KERNEL(name, index)                                              \
    void name(const void* source, const void* sourceEnd, const Matrix4x4f* matrix,           \
              void* destination, std::uint32_t colour)                                        \
    {                                                                                         \
        GetActiveVertexKernels().sprite[index](source, sourceEnd, matrix, destination, colour); \
    }
// The caller sizes the destination for the layout: a quad of 4 vertices reads 80 bytes and writes
// 96 as P, 144 as PN or 208 as PNT.
ORVIX_FORWARD_SPRITE_KERNEL(TransformSpriteVerticesP, 0)
ORVIX_FORWARD_SPRITE_KERNEL(TransformSpriteVerticesPN, 1)
ORVIX_FORWARD_SPRITE_KERNEL(TransformSpriteVerticesPNT, 2)
#undef ORVIX_FORWARD_SPRITE_KERNEL

#define ORVIX_FORWARD_SKIN_KERNEL(name, index)                                                \
    void name(const Matrix4x4f* bones, const void* source, const void* sourceEnd,            \
              const void* influences, void* destination)                                      \
    {                                                                                         \
        GetActiveVertexKernels().skin[index](bones, source, sourceEnd, influences, destination); \
    }
ORVIX_FORWARD_SKIN_KERNEL(SkinVertices1P, 0)
ORVIX_FORWARD_SKIN_KERNEL(SkinVertices1PN, 1)
ORVIX_FORWARD_SKIN_KERNEL(SkinVertices1PNT, 2)
ORVIX_FORWARD_SKIN_KERNEL(SkinVertices2P, 3)
ORVIX_FORWARD_SKIN_KERNEL(SkinVertices2PN, 4)
ORVIX_FORWARD_SKIN_KERNEL(SkinVertices2PNT, 5)
ORVIX_FORWARD_SKIN_KERNEL(SkinVertices4P, 6)
ORVIX_FORWARD_SKIN_KERNEL(SkinVertices4PN, 7)
ORVIX_FORWARD_SKIN_KERNEL(SkinVertices4PNT, 8)
#undef ORVIX_FORWARD_SKIN_KERNEL

#define ORVIX_FORWARD_STRIDED_SKIN_KERNEL(name, index)                                        \
    void name(const Matrix4x4f* bones, const void* source, const void* influences,           \
              void* destination, std::size_t vertexCount, const SkinVertexLayout& layout)     \
    {                                                                                         \
        GetActiveVertexKernels().skinStrided[index](bones, source, influences, destination,   \
                                                    vertexCount, layout);                     \
    }
ORVIX_FORWARD_STRIDED_SKIN_KERNEL(SkinVerticesStrided1P, 0)
ORVIX_FORWARD_STRIDED_SKIN_KERNEL(SkinVerticesStrided1PN, 1)
ORVIX_FORWARD_STRIDED_SKIN_KERNEL(SkinVerticesStrided1PNT, 2)
ORVIX_FORWARD_STRIDED_SKIN_KERNEL(SkinVerticesStrided2P, 3)
ORVIX_FORWARD_STRIDED_SKIN_KERNEL(SkinVerticesStrided2PN, 4)
ORVIX_FORWARD_STRIDED_SKIN_KERNEL(SkinVerticesStrided2PNT, 5)
ORVIX_FORWARD_STRIDED_SKIN_KERNEL(SkinVerticesStrided4P, 6)
ORVIX_FORWARD_STRIDED_SKIN_KERNEL(SkinVerticesStrided4PN, 7)
ORVIX_FORWARD_STRIDED_SKIN_KERNEL(SkinVerticesStrided4PNT, 8)
#undef ORVIX_FORWARD_STRIDED_SKIN_KERNEL

const SkinVerticesStridedFunc StridedSkinKernelTable[9] = {
    SkinVerticesStrided1P, SkinVerticesStrided1PN, SkinVerticesStrided1PNT,
    SkinVerticesStrided2P, SkinVerticesStrided2PN, SkinVerticesStrided2PNT,
    SkinVerticesStrided4P, SkinVerticesStrided4PN, SkinVerticesStrided4PNT,
};
