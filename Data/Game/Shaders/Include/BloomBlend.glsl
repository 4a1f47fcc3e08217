// The bloom's blend passes, chosen by BLEND_PASS: the two composites over
// _SecondImage (screen and HDR add), the 2 x 2 downsample, the mask
// multiplies, the plain copies that keep the pass numbers in place, the add
// and the brightest-of accumulation (their blending is the pass's state).
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _SecondImage;
uniform mediump float _Intensity;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec4 c = texture(_MainTex, uv);
#if BLEND_PASS == 0
    mediump vec4 s = texture(_SecondImage, uv);
    fragColor = vec4(1.0 - (1.0 - s.rgb) * (1.0 - clamp(c.rgb * _Intensity, 0.0, 1.0)), s.a);
#elif BLEND_PASS == 1
    mediump vec4 s = texture(_SecondImage, uv);
    fragColor = vec4(s.rgb + c.rgb * _Intensity, s.a);
#elif BLEND_PASS == 2
    fragColor = Box4(_MainTex, uv);
#elif BLEND_PASS == 3
    fragColor = c * texture(_SecondImage, uv);
#elif BLEND_PASS == 7
    fragColor = texture(_SecondImage, uv);
#elif BLEND_PASS == 9
    fragColor = c * _Intensity;
#else
    fragColor = c;
#endif
}
