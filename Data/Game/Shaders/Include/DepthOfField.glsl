// The disc-blur depth of field's passes, chosen by DOF_PASS. d is the 0..1
// linear depth, F = _FocusParams (1, focal size, aperture / 10, focal plane),
// O = _Offsets, px one texel of _MainTex. The circle of confusion is
// clamp(max(0, |d - F.w| - F.y) * F.z * 10, 0, 1). Passes 0 and 13 write into
// the texture they are blitted from, so they read only depth and other
// textures, never _MainTex.
uniform highp vec4 _FocusParams;
uniform highp vec4 _Offsets;
uniform mediump sampler2D _ForegroundOverlap;
uniform mediump sampler2D _LowResBlur;
#if DOF_PASS != 0 && DOF_PASS != 13
uniform mediump sampler2D _MainTex;
#endif
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

highp float FocusDepth(highp vec2 uv)
{
    return Lin01(DepthAt(uv));
}

highp float Coc(highp float d)
{
    return clamp(max(0.0, abs(d - _FocusParams.w) - _FocusParams.y) * _FocusParams.z * 10.0, 0.0,
                 1.0);
}

#if DOF_PASS == 5 || DOF_PASS == 21
// Bin7 taps along O.xy texels, each weighted by its own circle of confusion
// (at least 0.01), so sharp texels do not bleed into blurred ones.
mediump vec3 CocWeightedBlur(highp vec2 uv, highp vec2 px)
{
    const mediump float w[7] = float[7](1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0);
    highp vec2 d = _Offsets.xy * px;
    mediump vec3 sum = vec3(0.0);
    mediump float weight = 0.0;
    for (int k = -3; k <= 3; ++k)
    {
        mediump vec4 s = texture(_MainTex, uv + float(k) * d);
        mediump float m = w[k + 3] * max(s.a, 0.01);
        sum += m * s.rgb;
        weight += m;
    }
    return sum / weight;
}
#endif

#if DOF_PASS == 11 || DOF_PASS == 17
// The disc: 12 taps on the ring of R texels at 30 degree steps, and for 17
// another 12 on R / 2 turned by 15 degrees; each weighs max(its alpha, O.z).
mediump vec4 Disc(mediump vec4 c, highp vec2 uv, highp vec2 px)
{
    highp float radius = c.a * _Offsets.y;
    mediump vec3 sum = c.rgb;
    mediump float weight = 1.0;
    for (int k = 0; k < 12; ++k)
    {
        highp float angle = radians(30.0 * float(k));
        mediump vec4 s = texture(_MainTex, uv + radius * vec2(cos(angle), sin(angle)) * px);
        mediump float m = max(s.a, _Offsets.z);
        sum += m * s.rgb;
        weight += m;
#if DOF_PASS == 17
        highp float inner = radians(15.0 + 30.0 * float(k));
        s = texture(_MainTex, uv + 0.5 * radius * vec2(cos(inner), sin(inner)) * px);
        m = max(s.a, _Offsets.z);
        sum += m * s.rgb;
        weight += m;
#endif
    }
    return vec4(sum / weight, c.a);
}
#endif

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
#if DOF_PASS == 0
    fragColor = vec4(0.0, 0.0, 0.0, Coc(FocusDepth(uv)));
#elif DOF_PASS == 13
    fragColor =
        vec4(0.0, 0.0, 0.0, max(Coc(FocusDepth(uv)), texture(_ForegroundOverlap, uv).a));
#else
    highp vec2 px = 1.0 / vec2(textureSize(_MainTex, 0));
    mediump vec4 c = texture(_MainTex, uv);
#if DOF_PASS == 4
    highp float d = FocusDepth(uv);
    fragColor = vec4(c.rgb, d < _FocusParams.w ? Coc(d) : 0.0);
#elif DOF_PASS == 2 || DOF_PASS == 19
    fragColor = Bin7(_MainTex, uv, _Offsets.xy * px);
#elif DOF_PASS == 5
    fragColor = vec4(CocWeightedBlur(uv, px), c.a);
#elif DOF_PASS == 21
    fragColor = vec4(CocWeightedBlur(uv, px), c.a);
#elif DOF_PASS == 6
    fragColor = Box4(_MainTex, uv);
#elif DOF_PASS == 15
    highp vec2 h = 0.5 * px;
    mediump vec4 sum = vec4(0.0);
    for (int i = 0; i < 4; ++i)
    {
        mediump vec4 s = texture(_MainTex, uv + vec2(i < 2 ? -h.x : h.x, (i & 1) == 0 ? -h.y : h.y));
        sum += vec4(s.rgb * s.a, s.a);
    }
    fragColor = 0.25 * sum;
#elif DOF_PASS == 16
    highp float d = FocusDepth(uv);
    highp float coc = Coc(d);
    fragColor = vec4(d < _FocusParams.w ? coc : 0.0, d >= _FocusParams.w ? coc : 0.0, 0.0, c.a);
#elif DOF_PASS == 11 || DOF_PASS == 17
    fragColor = Disc(c, uv, px);
#elif DOF_PASS == 12
    fragColor = vec4(mix(c.rgb, texture(_LowResBlur, uv).rgb, c.a), c.a);
#elif DOF_PASS == 18
    highp vec2 h = 0.5 * _Offsets.x * px;
    mediump vec3 b = 0.25 * (texture(_LowResBlur, uv + vec2(-h.x, -h.y)).rgb +
                             texture(_LowResBlur, uv + vec2(h.x, -h.y)).rgb +
                             texture(_LowResBlur, uv + vec2(-h.x, h.y)).rgb +
                             texture(_LowResBlur, uv + vec2(h.x, h.y)).rgb);
    fragColor = vec4(mix(c.rgb, b, c.a), c.a);
#elif DOF_PASS == 9
    mediump float t = max(c.a, texture(_ForegroundOverlap, uv).a);
    fragColor = vec4(mix(c.rgb, texture(_LowResBlur, uv).rgb, t), c.a);
#else
    // 3 and 20, and the unused passes: a copy (3 blends by its state).
    fragColor = c;
#endif
#endif
}
