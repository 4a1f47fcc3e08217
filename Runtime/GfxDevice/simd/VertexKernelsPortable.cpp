// The kernels for any processor: fused steps call the C library's fmaf.
#define ORVIX_VERTEX_KERNEL_SET g_PortableVertexKernels
#include "Runtime/GfxDevice/simd/Internal/VertexKernelsBody.inl"
