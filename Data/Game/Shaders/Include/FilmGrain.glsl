// The filmic grain: noise n in 0..1 per channel turned into c + (2n - 1)
// weighted by the image's brightness. GRAIN_PASS picks the pass of
// Noise/Grain (0 grain onto the image, 1 the soft composite, 2 grain alone)
// or, with GRAIN_ADVANCED, of Noise/GrainAdvanced (0 colour, 1 mono onto the
// image, 2 colour, 3 mono alone, 4 the soft composite).
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _NoiseTexture;
uniform highp vec4 _NoiseTiling;
uniform highp vec4 _ChannelIntensities;
uniform highp vec4 _MidGreyParams;
uniform highp vec4 _GrainIntensities;
uniform highp float _FrameSeed;
in highp vec2 xlv_TEXCOORD0;
#if !GRAIN_COMPOSITE
in highp vec2 xlv_TEXCOORD1;
#endif
out mediump vec4 fragColor;

mediump float GrainWeight(mediump vec3 c)
{
    mediump float l = L(c);
    highp vec4 m = _MidGreyParams;
    highp vec4 g = _GrainIntensities;
    highp float t = l < m.x ? 1.0 + l * m.z : (l - m.x) * m.y;
    return g.x + t * (l < m.x ? g.y : g.z);
}

#if !GRAIN_COMPOSITE
mediump vec3 Noise(highp vec2 t0)
{
#if GRAIN_ADVANCED
    highp vec2 at = (t0 + fract(_FrameSeed * vec2(0.618034, 0.381966))) * 64.0;
    mediump vec3 n = texture(_NoiseTexture, at).rgb;
#if GRAIN_MONO
    n = n.rrr;
#endif
#else
    mediump vec3 n = vec3(texture(_NoiseTexture, t0 * _NoiseTiling.x).r,
                          texture(_NoiseTexture, t0 * _NoiseTiling.y).g,
                          texture(_NoiseTexture, t0 * _NoiseTiling.z).b);
#endif
    return n * _ChannelIntensities.rgb;
}
#endif

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
#if GRAIN_COMPOSITE
    mediump vec4 c = texture(_MainTex, uv);
    mediump vec3 n = texture(_NoiseTexture, uv).rgb;
    fragColor = vec4(c.rgb + (2.0 * n - 1.0) * GrainWeight(c.rgb), c.a);
#elif GRAIN_ALONE
    fragColor = vec4(Noise(xlv_TEXCOORD1), 1.0);
#else
    mediump vec4 c = texture(_MainTex, uv);
    fragColor = vec4(c.rgb + (2.0 * Noise(xlv_TEXCOORD1) - 1.0) * GrainWeight(c.rgb), c.a);
#endif
}
