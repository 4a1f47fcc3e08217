// The overlay's five blends, chosen by OVERLAY_MODE: 0 add, 1 screen,
// 2 multiply, 3 overlay, 4 alpha blend.
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _OverlayTexture;
uniform highp vec4 _OverlayTransform;
uniform mediump float _Intensity;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec4 c = texture(_MainTex, uv);
    mediump vec4 o = texture(_OverlayTexture, vec2(dot(uv, _OverlayTransform.xy), dot(uv, _OverlayTransform.zw)));
    mediump float k = _Intensity;
    mediump vec3 rgb;
#if OVERLAY_MODE == 0
    rgb = c.rgb + o.rgb * k;
#elif OVERLAY_MODE == 1
    rgb = 1.0 - (1.0 - c.rgb) * (1.0 - o.rgb * k);
#elif OVERLAY_MODE == 2
    rgb = c.rgb * mix(vec3(1.0), o.rgb, k);
#elif OVERLAY_MODE == 3
    mediump vec3 low = 2.0 * c.rgb * o.rgb;
    mediump vec3 high = 1.0 - 2.0 * (1.0 - c.rgb) * (1.0 - o.rgb);
    rgb = mix(c.rgb, mix(high, low, vec3(lessThan(c.rgb, vec3(0.5)))), k);
#else
    rgb = mix(c.rgb, o.rgb, o.a * k);
#endif
    fragColor = vec4(rgb, c.a);
}
