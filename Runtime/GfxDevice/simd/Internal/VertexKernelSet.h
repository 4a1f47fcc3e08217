// The kernels of one build of the kernel source. The source is compiled twice
// (portable, and for processors with FMA instructions) and the public entry
// points forward to the set picked once per process; tests compare the two.
#pragma once

#include "Runtime/GfxDevice/simd/VertexKernels.h"

struct VertexKernelSet
{
    TransformVerticesFunc transform[18];
    // P, PN, PNT.
    TransformSpriteVerticesFunc sprite[3];
    // Index 3 * (bones 1, 2, 4 -> 0, 1, 2) + layout (P, PN, PNT).
    SkinVerticesFunc skin[9];
    // Same index as skin.
    SkinVerticesStridedFunc skinStrided[9];
};

// Every fused step is a call to the C library's fmaf.
extern const VertexKernelSet g_PortableVertexKernels;
// Fused steps are FMA instructions; null when this build has no such set or
// the processor lacks FMA.
const VertexKernelSet* GetFusedInstructionVertexKernels();
// The set the public entry points use.
const VertexKernelSet& GetActiveVertexKernels();
