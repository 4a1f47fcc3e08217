// The post effect's depth-of-field passes, chosen by DOF_PASS: 0 the focus
// pass (circle of confusion in alpha), 1 the weighted blur of the two-pass
// final blur, 2 the pre-blur, 3 the focus shown in grey, 4 the single-pass
// ring blur. N is the sample count of the DOF_SAMPLES_ keyword.
uniform mediump sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
uniform mediump sampler2D _DofFocusTex;
uniform highp vec4 _DofBlurOffset;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

#if defined(DOF_SAMPLES_3)
#define DOF_N 3
#elif defined(DOF_SAMPLES_10)
#define DOF_N 10
#else
#define DOF_N 5
#endif

#if DOF_PASS == 0
uniform highp float _PostDofBlurRange;
uniform highp float _DofFocus;
uniform highp float _DofFocusRange;

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec4 c = texture(_MainTex, uv);
#ifdef DOF_DEPTH_ON
    highp float coc =
        clamp(abs(Lin01(DepthAt(uv)) * _PostDofBlurRange - _DofFocus) - _DofFocusRange, 0.0, 1.0);
#else
    highp float coc = 0.0;
#endif
    fragColor = vec4(c.rgb, coc);
}
#elif DOF_PASS == 1
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec2 d = _DofBlurOffset.xy * _MainTex_TexelSize.xy;
    mediump vec3 sum = vec3(0.0);
    mediump float weights = 0.0;
    for (int k = 0; k < DOF_N; ++k)
    {
        highp vec2 at = uv + d * (-1.0 + 2.0 * float(k) / float(DOF_N - 1));
        mediump float w = max(texture(_DofFocusTex, at).a, 0.01);
        sum += texture(_MainTex, at).rgb * w;
        weights += w;
    }
    fragColor = vec4(sum / weights, texture(_MainTex, uv).a);
}
#elif DOF_PASS == 2
void main()
{
    fragColor = Bin7(_MainTex, xlv_TEXCOORD0, _DofBlurOffset.xy * _MainTex_TexelSize.xy);
}
#elif DOF_PASS == 3
void main()
{
    mediump float a = texture(_MainTex, xlv_TEXCOORD0).a;
    fragColor = vec4(a, a, a, 1.0);
}
#else
uniform mediump float _DofBlurAmount;
uniform mediump float _DofSingleA;
uniform mediump float _DofSingleB;
uniform mediump float _DofSingleC;

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec4 c = texture(_MainTex, uv);
    mediump float coc = texture(_DofFocusTex, uv).a;
    highp float radius = _DofBlurAmount * coc * _DofSingleB;
    mediump vec3 ring = vec3(0.0);
    for (int k = 0; k < DOF_N; ++k)
    {
        highp float angle = 6.28318530718 * float(k) / float(DOF_N);
        ring += texture(_MainTex, uv + vec2(cos(angle), sin(angle)) * radius *
                                           _MainTex_TexelSize.xy).rgb;
    }
    mediump vec3 m = (_DofSingleC * c.rgb + ring) / (_DofSingleC + float(DOF_N));
    fragColor = vec4(mix(c.rgb, m, clamp(coc * _DofSingleA * 2.0, 0.0, 1.0)), c.a);
}
#endif
