// 1 / sqrt(x) the way the animation code normalises rotations: the
// processor's estimate refined twice instead of a division, for every
// animated value each frame. Shared by the blending and the write-back.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

// 1 / sqrt(x) to about float precision: the vector unit's estimate (12 bits
// on x86, 8 on ARM), then two Newton-Raphson steps y' = y (1.5 - 0.5 x y y),
// each of which roughly doubles the correct bits.
inline float ReciprocalSqrt(float x)
{
#if defined(__SSE__)
    float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#elif defined(__ARM_NEON)
    float y = vrsqrtes_f32(x);
#else
    // Without a vector unit: the exponent-halving bit estimate (3.5%).
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    bits = 0x5f3759dfu - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof(y));
#endif
    const float half = 0.5f * x;
    y = y * (1.5f - half * y * y);
    y = y * (1.5f - half * y * y);
    return y;
}
