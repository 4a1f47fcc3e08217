// The post effect's bloom passes, chosen by BLOOM_PASS: 0 the bright pass,
// 1 the weighted sum of the levels, 2 the one-dimensional blur along
// _BloomOffset (in texels).
uniform mediump sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;

#if BLOOM_PASS == 0
uniform mediump float _BloomThreshold;
uniform mediump vec4 _BloomTint;

void main()
{
    mediump vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    fragColor = vec4(max(c.rgb - _BloomThreshold, 0.0) * _BloomTint.rgb, c.a);
}
#elif BLOOM_PASS == 1
uniform mediump sampler2D _BloomLevel1;
uniform mediump sampler2D _BloomLevel2;
uniform mediump sampler2D _BloomLevel3;
uniform mediump sampler2D _BloomLevel4;
uniform mediump sampler2D _BloomLevel5;
uniform mediump vec4 _BloomWeights1;
uniform mediump vec4 _BloomWeights2;
uniform mediump float _BloomIntensity;

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec3 sum = texture(_BloomLevel1, uv).rgb * _BloomWeights1.x +
                       texture(_BloomLevel2, uv).rgb * _BloomWeights1.y +
                       texture(_BloomLevel3, uv).rgb * _BloomWeights1.z;
#ifdef BLOOM_LEVELS_5
    sum += texture(_BloomLevel4, uv).rgb * _BloomWeights1.w +
           texture(_BloomLevel5, uv).rgb * _BloomWeights2.x;
#endif
    fragColor = vec4(sum * _BloomIntensity, 1.0);
}
#else
uniform highp vec4 _BloomOffset;

void main()
{
    highp vec2 d = _BloomOffset.xy * _MainTex_TexelSize.xy;
#ifdef BLOOM_SPREAD_FINE
    fragColor = Bin9(_MainTex, xlv_TEXCOORD0, d);
#else
    fragColor = Bin7(_MainTex, xlv_TEXCOORD0, d);
#endif
}
#endif
