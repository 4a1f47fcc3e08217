// The older depth of field's blur passes, chosen by DOFDB_PASS: seven
// binomial taps along _BlurOffsets (in texture coordinates), weighted by
// each tap's blur amount (0), keeping the larger of the result's and
// _BlurSource's alpha (1, 2), plain (4); 3 mixes the medium and the low
// image by the medium one's alpha and reads no _MainTex.
uniform highp vec4 _BlurOffsets;
uniform mediump sampler2D _BlurSource;
uniform mediump sampler2D _MediumImage;
uniform mediump sampler2D _LowImage;
#if DOFDB_PASS != 3
uniform mediump sampler2D _MainTex;
#endif
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
#if DOFDB_PASS == 0
    const mediump float w[7] = float[7](1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0);
    mediump vec3 sum = vec3(0.0);
    mediump float weight = 0.0;
    mediump float alpha = 0.0;
    for (int k = -3; k <= 3; ++k)
    {
        mediump vec4 s = texture(_MainTex, uv + float(k) * _BlurOffsets.xy);
        sum += w[k + 3] * s.a * s.rgb;
        weight += w[k + 3] * s.a;
        alpha += w[k + 3] * s.a;
    }
    fragColor = vec4(sum / max(weight, 1e-4), alpha / 64.0);
#elif DOFDB_PASS == 1 || DOFDB_PASS == 2
    mediump vec4 b = Bin7(_MainTex, uv, _BlurOffsets.xy);
    fragColor = vec4(b.rgb, max(b.a, texture(_BlurSource, uv).a));
#elif DOFDB_PASS == 3
    mediump vec4 m = texture(_MediumImage, uv);
    mediump vec4 l = texture(_LowImage, uv);
    fragColor = vec4(mix(m.rgb, l.rgb, m.a), m.a);
#else
    fragColor = Bin7(_MainTex, uv, _BlurOffsets.xy);
#endif
}
