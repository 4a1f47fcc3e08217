// Taps the antialiasing, tilt-shift and aberration passes share: the source
// image _MainTex read bilinearly, px its texel size.
uniform mediump sampler2D _MainTex;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

highp vec2 Px()
{
    return 1.0 / vec2(textureSize(_MainTex, 0));
}

mediump vec4 S(highp vec2 uv)
{
    return texture(_MainTex, uv);
}

// The four neighbours one texel away, north, south, east and west.
struct Cross
{
    mediump vec4 c;
    mediump vec4 n;
    mediump vec4 s;
    mediump vec4 e;
    mediump vec4 w;
};

Cross CrossAt(highp vec2 uv)
{
    highp vec2 px = Px();
    Cross k;
    k.c = S(uv);
    k.n = S(uv + vec2(0.0, px.y));
    k.s = S(uv - vec2(0.0, px.y));
    k.e = S(uv + vec2(px.x, 0.0));
    k.w = S(uv - vec2(px.x, 0.0));
    return k;
}

// The spread of luminance over the centre and its four neighbours.
mediump float LumaRange(Cross k)
{
    mediump float lc = L(k.c.rgb);
    mediump float ln = L(k.n.rgb);
    mediump float ls = L(k.s.rgb);
    mediump float le = L(k.e.rgb);
    mediump float lw = L(k.w.rgb);
    return max(max(max(lc, ln), max(ls, le)), lw) - min(min(min(lc, ln), min(ls, le)), lw);
}
