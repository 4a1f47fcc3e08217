// The edge detector's five passes, chosen by EDGE_MODE. e is 0..1; the result
// is lerp(c, _EdgeColor, _EdgeParamD) * (1 - e). Taps lie _EdgeParamB texels
// apart.
uniform lowp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthNormalsTexture;
uniform highp vec4 _MainTex_TexelSize;
uniform highp vec4 _EdgeWeights;
uniform mediump vec4 _EdgeColor;
uniform highp float _EdgeParamA;
uniform highp float _EdgeParamB;
uniform highp float _EdgeParamC;
uniform highp float _EdgeParamD;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

#if EDGE_MODE == 0 || EDGE_MODE == 1
// The built-in depth-normals encoding: normal in rg, 0..1 depth in ba.
highp float DecodedDepth(highp vec4 encoded)
{
    return dot(encoded.ba, vec2(1.0, 1.0 / 255.0));
}

// 1 when the two samples differ by more than the normal or depth threshold.
highp float DepthNormalsEdge(highp vec4 a, highp vec4 b, highp float centreDepth)
{
    highp vec2 dn = abs(a.rg - b.rg);
    bool normalEdge = (dn.x + dn.y) * _EdgeWeights.x > 0.1;
    bool depthEdge = abs(DecodedDepth(a) - DecodedDepth(b)) * _EdgeWeights.y > 0.09 * centreDepth;
    return (normalEdge || depthEdge) ? 1.0 : 0.0;
}
#endif

#if EDGE_MODE == 2 || EDGE_MODE == 3
highp float Value(highp vec2 uv)
{
    return Lin01(DepthAt(uv));
}
#elif EDGE_MODE == 4
highp float Value(highp vec2 uv)
{
    return L(texture(_MainTex, uv).rgb);
}
#endif

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec2 d = _MainTex_TexelSize.xy * _EdgeParamB;
    mediump vec4 c = texture(_MainTex, uv);
    highp float e;
#if EDGE_MODE == 0
    highp vec4 centre = texture(_CameraDepthNormalsTexture, uv);
    highp vec4 ru = texture(_CameraDepthNormalsTexture, uv + vec2(d.x, d.y));
    highp vec4 ld = texture(_CameraDepthNormalsTexture, uv + vec2(-d.x, -d.y));
    highp vec4 lu = texture(_CameraDepthNormalsTexture, uv + vec2(-d.x, d.y));
    highp vec4 rd = texture(_CameraDepthNormalsTexture, uv + vec2(d.x, -d.y));
    highp float depth = DecodedDepth(centre);
    e = max(DepthNormalsEdge(ru, ld, depth), DepthNormalsEdge(lu, rd, depth));
#elif EDGE_MODE == 1
    highp vec4 centre = texture(_CameraDepthNormalsTexture, uv);
    highp vec4 ru = texture(_CameraDepthNormalsTexture, uv + vec2(d.x, d.y));
    highp vec4 r = texture(_CameraDepthNormalsTexture, uv + vec2(d.x, 0.0));
    highp vec4 u = texture(_CameraDepthNormalsTexture, uv + vec2(0.0, d.y));
    highp float depth = DecodedDepth(centre);
    e = max(DepthNormalsEdge(centre, ru, depth), DepthNormalsEdge(r, u, depth));
#elif EDGE_MODE == 3
    highp float gx = Value(uv) - Value(uv + d);
    highp float gy = Value(uv + vec2(d.x, 0.0)) - Value(uv + vec2(0.0, d.y));
    e = clamp(sqrt(gx * gx + gy * gy) * _EdgeParamC * _EdgeWeights.y * 50.0, 0.0, 1.0);
#else
    highp float tl = Value(uv + vec2(-d.x, d.y));
    highp float t = Value(uv + vec2(0.0, d.y));
    highp float tr = Value(uv + vec2(d.x, d.y));
    highp float l = Value(uv + vec2(-d.x, 0.0));
    highp float r = Value(uv + vec2(d.x, 0.0));
    highp float bl = Value(uv + vec2(-d.x, -d.y));
    highp float b = Value(uv + vec2(0.0, -d.y));
    highp float br = Value(uv + vec2(d.x, -d.y));
    highp float gx = (tr + 2.0 * r + br) - (tl + 2.0 * l + bl);
    highp float gy = (tl + 2.0 * t + tr) - (bl + 2.0 * b + br);
    highp float g = sqrt(gx * gx + gy * gy);
#if EDGE_MODE == 2
    e = clamp(g * _EdgeParamC * _EdgeWeights.y * 50.0, 0.0, 1.0);
#else
    e = g >= _EdgeParamA ? 1.0 : 0.0;
#endif
#endif
    mediump vec3 base = mix(c.rgb, _EdgeColor.rgb, _EdgeParamD);
    fragColor = vec4(base * (1.0 - e), c.a);
}
