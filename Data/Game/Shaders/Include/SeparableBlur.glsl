// The separable blur steps both optimized effects share: the image
// _MainTex, the spread P.x in its texels (P = _Parameter). Step 0 and 1 are
// seven binomial taps along y then x, 2 and 3 nine taps.
uniform mediump sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
uniform highp vec4 _Parameter;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

mediump vec4 SeparableBlur(highp vec2 uv, int step)
{
    highp vec2 d = step == 0 || step == 2 ? vec2(0.0, _Parameter.x * _MainTex_TexelSize.y)
                                         : vec2(_Parameter.x * _MainTex_TexelSize.x, 0.0);
    return step < 2 ? Bin7(_MainTex, uv, d) : Bin9(_MainTex, uv, d);
}
