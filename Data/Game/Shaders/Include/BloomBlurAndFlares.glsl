// The bloom's blur and streak passes, chosen by FLARE_PASS: a copy, the
// brightest of seven taps along the streak, the streak's threshold, its
// desaturated tint, and the seven binomial taps along _Offsets.
uniform mediump sampler2D _MainTex;
uniform highp vec4 _Offsets;
uniform mediump vec4 _Threshold;
uniform mediump vec4 _TintColor;
uniform mediump float _Saturation;
uniform highp float _StretchWidth;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec4 c = texture(_MainTex, uv);
#if FLARE_PASS == 1
    highp vec2 step = _Offsets.xy * _StretchWidth / 6.0;
    mediump vec3 brightest = c.rgb;
    for (int j = -3; j <= 3; ++j)
        brightest = max(brightest, texture(_MainTex, uv + float(j) * step).rgb);
    fragColor = vec4(brightest, c.a);
#elif FLARE_PASS == 2
    fragColor = vec4(max(c.rgb - _Threshold.x, 0.0) * _Threshold.y, c.a);
#elif FLARE_PASS == 3
    mediump float g = L(c.rgb);
    fragColor = vec4(mix(vec3(g), c.rgb, _Saturation) * _TintColor.rgb, c.a);
#elif FLARE_PASS == 4
    fragColor = Bin7(_MainTex, uv, _Offsets.xy);
#else
    fragColor = c;
#endif
}
