// The optimized bloom's passes, chosen by OPTIMIZED_PASS: the composite
// adding _BloomImage, the thresholded 2 x 2 downsample, and the separable
// blurs along y then x, seven binomial taps (2, 3) or nine (4, 5), P.x
// texels apart. P = _Parameter: spread, unused, threshold, intensity.
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _BloomImage;
uniform highp vec4 _MainTex_TexelSize;
uniform highp vec4 _Parameter;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec4 c = texture(_MainTex, uv);
    highp vec2 vertical = vec2(0.0, _Parameter.x * _MainTex_TexelSize.y);
    highp vec2 horizontal = vec2(_Parameter.x * _MainTex_TexelSize.x, 0.0);
#if OPTIMIZED_PASS == 0
    fragColor = vec4(c.rgb + texture(_BloomImage, uv).rgb * _Parameter.w, c.a);
#elif OPTIMIZED_PASS == 1
    fragColor = vec4(max(Box4(_MainTex, uv).rgb - _Parameter.z, 0.0), c.a);
#elif OPTIMIZED_PASS == 2
    fragColor = Bin7(_MainTex, uv, vertical);
#elif OPTIMIZED_PASS == 3
    fragColor = Bin7(_MainTex, uv, horizontal);
#elif OPTIMIZED_PASS == 4
    fragColor = Bin9(_MainTex, uv, vertical);
#else
    fragColor = Bin9(_MainTex, uv, horizontal);
#endif
}
