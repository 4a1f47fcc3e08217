// The kernels for processors with FMA instructions; the build compiles this
// file alone with them enabled, and GetActiveVertexKernels picks it only
// when the processor has them.
#define ORVIX_VERTEX_KERNEL_SET g_FusedInstructionVertexKernels
#include "Runtime/GfxDevice/simd/Internal/VertexKernelsBody.inl"
