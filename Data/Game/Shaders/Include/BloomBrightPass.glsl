// The bloom's bright parts: what passes the threshold, by one value (pass 0)
// or per channel (pass 1).
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _Threshold;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

void main()
{
    mediump vec4 c = texture(_MainTex, xlv_TEXCOORD0);
#if BRIGHT_PASS == 0
    fragColor = vec4(max(c.rgb - _Threshold.x, 0.0), c.a);
#else
    fragColor = vec4(max(c.rgb - _Threshold.rgb, 0.0), c.a);
#endif
}
