// The older bloom's own passes, one shader each, chosen by the define its
// shader sets: the vignette fall-off, the add, the streak passes and the
// weighted bright pass.
uniform mediump sampler2D _MainTex;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

#if defined(LEGACY_VIGNETTE)
uniform mediump float _VignetteAmount;
#elif defined(LEGACY_ADD)
uniform mediump float _Intensity;
#elif defined(LEGACY_STREAKS)
uniform highp vec4 _BlurOffsets;
uniform highp float _StreakStretch;
uniform mediump vec4 _StreakThreshold;
uniform mediump vec4 _StreakTint;
#elif defined(LEGACY_BRIGHT)
uniform mediump vec4 _BrightThreshold;
uniform mediump float _BrightWeight;
#endif

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec4 c = texture(_MainTex, uv);
#if defined(LEGACY_VIGNETTE)
    highp vec2 d = uv - 0.5;
    fragColor = vec4(c.rgb * (1.0 - _VignetteAmount * min(1.0, 2.0 * dot(d, d))), c.a);
#elif defined(LEGACY_ADD)
    fragColor = c * _Intensity;
#elif defined(LEGACY_STREAKS) && LEGACY_STREAKS == 1
    highp vec2 step = _BlurOffsets.xy * _StreakStretch / 6.0;
    mediump vec3 brightest = c.rgb;
    for (int j = -3; j <= 3; ++j)
        brightest = max(brightest, texture(_MainTex, uv + float(j) * step).rgb);
    fragColor = vec4(brightest, c.a);
#elif defined(LEGACY_STREAKS) && LEGACY_STREAKS == 2
    fragColor = vec4(max(c.rgb - _StreakThreshold.x, 0.0) * _StreakThreshold.y, c.a);
#elif defined(LEGACY_STREAKS) && LEGACY_STREAKS == 3
    fragColor = vec4(c.rgb * _StreakTint.rgb, c.a);
#elif defined(LEGACY_BRIGHT)
    mediump vec3 p = max(c.rgb - _BrightThreshold.x, 0.0) * _BrightThreshold.y;
    mediump vec3 q = c.rgb * max(L(c.rgb) - _BrightThreshold.x, 0.0) * _BrightThreshold.y;
    fragColor = vec4(mix(p, q, _BrightWeight), c.a);
#else
    fragColor = c;
#endif
}
