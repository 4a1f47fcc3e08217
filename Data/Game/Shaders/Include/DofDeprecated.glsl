// The older depth of field's focus passes, chosen by DOFD_PASS. d is the 0..1
// linear depth, F = _FocusParams (near slope, far slope, half the focal size,
// focal plane). Pass 3 writes into the texture it is blitted from, so it
// reads only the depth.
uniform highp vec4 _FocusParams;
uniform highp vec4 _InvTargetSize;
uniform mediump vec4 _Threshold;
uniform mediump float _ForegroundExtrude;
uniform mediump sampler2D _BlurredFocus;
uniform mediump sampler2D _ForegroundBlur;
#if DOFD_PASS != 3
uniform mediump sampler2D _MainTex;
#endif
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

highp float NearBlur(highp float d)
{
    return clamp((_FocusParams.w - _FocusParams.z - d) * _FocusParams.x, 0.0, 1.0);
}

highp float FarBlur(highp float d)
{
    return clamp((d - _FocusParams.w - _FocusParams.z) * _FocusParams.y, 0.0, 1.0);
}

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
#if DOFD_PASS == 3
    highp float d = Lin01(DepthAt(uv));
    fragColor = vec4(0.0, 0.0, 0.0, NearBlur(d) + FarBlur(d));
#else
    mediump vec4 c = texture(_MainTex, uv);
#if DOFD_PASS == 0
    fragColor = vec4(mix(c.rgb, texture(_BlurredFocus, uv).rgb, c.a), c.a);
#elif DOFD_PASS == 2
    fragColor = vec4(c.a, c.a * 0.5, 0.0, c.a);
#elif DOFD_PASS == 5
    fragColor = vec4(c.rgb, NearBlur(Lin01(DepthAt(uv))));
#elif DOFD_PASS == 4
    mediump vec4 f = texture(_ForegroundBlur, uv);
    fragColor = vec4(mix(c.rgb, f.rgb, clamp(max(c.a, f.a) * _ForegroundExtrude, 0.0, 1.0)), c.a);
#elif DOFD_PASS == 1
    mediump vec4 f = texture(_ForegroundBlur, uv);
    fragColor = vec4(0.0, 0.0, max(c.a, f.a), c.a);
#elif DOFD_PASS == 6
    highp vec2 q = 0.25 * _InvTargetSize.xy;
    fragColor = 0.25 * (texture(_MainTex, uv + vec2(-q.x, -q.y)) + texture(_MainTex, uv + vec2(q.x, -q.y)) +
                        texture(_MainTex, uv + vec2(-q.x, q.y)) + texture(_MainTex, uv + vec2(q.x, q.y)));
#elif DOFD_PASS == 11
    highp vec2 px = 1.0 / vec2(textureSize(_MainTex, 0));
    mediump float around = 0.25 * (L(texture(_MainTex, uv + vec2(px.x, 0.0)).rgb) +
                                   L(texture(_MainTex, uv - vec2(px.x, 0.0)).rgb) +
                                   L(texture(_MainTex, uv + vec2(0.0, px.y)).rgb) +
                                   L(texture(_MainTex, uv - vec2(0.0, px.y)).rgb));
    mediump float l = L(c.rgb);
    fragColor = l - around > _Threshold.x && l > _Threshold.y ? c : vec4(0.0);
#else
    // 8 adds by its blend state; the unused passes copy.
    fragColor = c;
#endif
#endif
}
