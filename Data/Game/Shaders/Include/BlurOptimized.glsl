// The optimized blur's passes, chosen by BLUR_PASS: the 2 x 2 downsample,
// and the separable blurs along y then x, seven binomial taps (1, 2) or
// nine (3, 4), P.x texels apart. P = _Parameter.
uniform mediump sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
uniform highp vec4 _Parameter;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec2 vertical = vec2(0.0, _Parameter.x * _MainTex_TexelSize.y);
    highp vec2 horizontal = vec2(_Parameter.x * _MainTex_TexelSize.x, 0.0);
#if BLUR_PASS == 0
    fragColor = Box4(_MainTex, uv);
#elif BLUR_PASS == 1
    fragColor = Bin7(_MainTex, uv, vertical);
#elif BLUR_PASS == 2
    fragColor = Bin7(_MainTex, uv, horizontal);
#elif BLUR_PASS == 3
    fragColor = Bin9(_MainTex, uv, vertical);
#else
    fragColor = Bin9(_MainTex, uv, horizontal);
#endif
}
