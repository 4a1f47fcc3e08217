// The optimized bloom's passes, chosen by OPTIMIZED_PASS: the composite
// adding _BloomImage, the thresholded 2 x 2 downsample, and the separable
// blur steps (2 to 5). P = _Parameter: spread, unused, threshold, intensity.
#include "SeparableBlur.glsl"
uniform mediump sampler2D _BloomImage;

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec4 c = texture(_MainTex, uv);
#if OPTIMIZED_PASS == 0
    fragColor = vec4(c.rgb + texture(_BloomImage, uv).rgb * _Parameter.w, c.a);
#elif OPTIMIZED_PASS == 1
    fragColor = vec4(max(Box4(_MainTex, uv).rgb - _Parameter.z, 0.0), c.a);
#else
    fragColor = SeparableBlur(uv, OPTIMIZED_PASS - 2);
#endif
}
