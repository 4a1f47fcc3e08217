// The post effect's composite passes, chosen by COMPOSITE_PASS: 0 the final
// composite (its terms switched by keywords), 1 a plain copy, 2 the square
// of the image (the extra pass's glow), 3 and 4 the lens distortion by power
// and by blend, 5 the colour pass.
uniform mediump sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

#if COMPOSITE_PASS == 0
uniform mediump sampler2D _OverlayTex;
uniform mediump sampler2D _PrePassTex;
uniform mediump sampler2D _DofBlurTex;
uniform mediump sampler2D _DofFocusTex;
uniform mediump sampler2D _BloomTex;
uniform mediump sampler2D _GrainTex;
uniform mediump float _OverlayStrength;
uniform mediump float _CompositeValueA;
uniform mediump float _CompositeValueB;
uniform highp vec4 _GrainParams;
uniform mediump vec4 _GrainChannel;
uniform mediump float _LimitValue;
uniform mediump vec4 _ColorC;
uniform mediump float _ToneValueE;

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec4 c = texture(_MainTex, uv);
    mediump vec3 r = c.rgb;
#ifdef POST_DOF_ON
    r = mix(r, texture(_DofBlurTex, uv).rgb, texture(_DofFocusTex, uv).a);
#endif
#ifdef POST_BLOOM_ON
    r += texture(_BloomTex, uv).rgb;
#endif
#ifdef POST_PREPASS_ON
    r += texture(_PrePassTex, uv).rgb * _CompositeValueB;
#endif
#ifdef POST_OVERLAY_ON
    r *= 1.0 + (2.0 * texture(_OverlayTex, uv).rgb - 1.0) * _OverlayStrength;
#endif
#ifdef POST_COLOR_ON
    r = mix(r, r * _ColorC.rgb, _ToneValueE);
#endif
    r *= _CompositeValueA;
#ifdef POST_GRAIN_ON
    r += (dot(texture(_GrainTex, uv * _GrainParams.y), _GrainChannel) - 0.5) * _GrainParams.x;
#endif
#ifdef POST_LIMIT_ON
    mediump float lv = _LimitValue;
    mediump vec3 over = max(r - lv, 0.0);
    mediump vec3 limited = lv + over / (1.0 + over / max(1.0 - lv, 0.0001));
    r = mix(r, limited, step(lv, r));
#endif
#ifdef POST_HDR_OFF
    r = clamp(r, 0.0, 1.0);
#endif
    fragColor = vec4(r, c.a);
}
#elif COMPOSITE_PASS == 1
void main()
{
    fragColor = texture(_MainTex, xlv_TEXCOORD0);
}
#elif COMPOSITE_PASS == 2
void main()
{
    mediump vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    fragColor = vec4(c.rgb * c.rgb, c.a);
}
#elif COMPOSITE_PASS == 3 || COMPOSITE_PASS == 4
uniform highp float _LensScale;
uniform highp float _LensPower;

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp float aspect = _MainTex_TexelSize.y / _MainTex_TexelSize.x;
    highp vec2 q = (2.0 * uv - 1.0) * vec2(2.0 * aspect, 1.0);
    highp float theta = atan(q.y, q.x);
    highp float r = length(q);
#if COMPOSITE_PASS == 3
    highp float rd = pow(r, _LensPower);
#else
    highp float rd = mix(r, r * r, clamp(_LensPower - 1.0, 0.0, 1.0));
#endif
    highp vec2 moved = (vec2(rd * cos(theta) / (2.0 * aspect), rd * sin(theta)) + 1.0) * 0.5;
    fragColor = texture(_MainTex, 0.5 + (moved - 0.5) * _LensScale);
}
#else
uniform mediump vec4 _ColorA;
uniform mediump vec4 _ColorB;
uniform mediump vec4 _ToneValues;

void main()
{
    mediump vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    mediump vec4 t = _ToneValues;
    mediump vec3 g = c.rgb * mix(_ColorA.rgb, _ColorB.rgb, L(c.rgb)) * 2.0 * t.x;
    g = mix(vec3(L(g)), g, 2.0 * t.y);
    g = (g - 0.5) * 2.0 * t.z + 0.5 + (t.w - 0.5);
    fragColor = vec4(g, c.a);
}
#endif
