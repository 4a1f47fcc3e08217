// The optimized blur's passes, chosen by BLUR_PASS: the 2 x 2 downsample,
// then the separable blur steps (1 to 4).
#include "SeparableBlur.glsl"

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
#if BLUR_PASS == 0
    fragColor = Box4(_MainTex, uv);
#else
    fragColor = SeparableBlur(uv, BLUR_PASS - 1);
#endif
}
