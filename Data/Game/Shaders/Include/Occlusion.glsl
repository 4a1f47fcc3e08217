// The ambient occlusion passes, by OCCLUSION_PASS: 0, 1 and 2 the occlusion
// from the depth-normals texture with 8, 14 and 26 samples, 3 one five-tap
// blur of the occlusion image, 4 the composite.
precision highp float;
#include "EffectCommon.glsl"
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthNormalsTexture;
uniform highp sampler2D _RandomTexture;
uniform highp sampler2D _OcclusionImage;
uniform highp vec4 _FarCorner;
uniform highp vec4 _NoiseScale;
uniform highp vec4 _OcclusionParams;
uniform highp vec4 _BlurStepVector;
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;

// The view-space normal (stereographic in rg) and the 0..1 depth (ba).
highp vec3 DecodedNormal(highp vec4 encoded)
{
    const highp float k = 1.7777;
    highp vec3 nn = vec3(encoded.xy * (2.0 * k) - k, 1.0);
    highp float g = 2.0 / dot(nn, nn);
    return vec3(g * nn.xy, g - 1.0);
}

highp float DecodedDepth(highp vec4 encoded)
{
    return dot(encoded.ba, vec2(1.0, 1.0 / 255.0));
}

#if OCCLUSION_PASS <= 2
#if OCCLUSION_PASS == 0
#define SAMPLE_COUNT 8
#define POINTS K8
#elif OCCLUSION_PASS == 1
#define SAMPLE_COUNT 14
#define POINTS K14
#else
#define SAMPLE_COUNT 26
#define POINTS K26
#endif
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 centre = texture(_CameraDepthNormalsTexture, uv);
    highp vec3 n = DecodedNormal(centre);
    highp float d = DecodedDepth(centre);
    highp vec3 r = normalize(2.0 * texture(_RandomTexture, uv * _NoiseScale.xy).xyz - 1.0);
    highp float scale = _OcclusionParams.x / (d * _FarCorner.z);
    highp float occ = 0.0;
    for (int i = 0; i < SAMPLE_COUNT; ++i)
    {
        highp vec3 s = reflect(POINTS[i], r);
        if (dot(s, n) < 0.0)
            s = -s;
        highp float dt = DecodedDepth(texture(_CameraDepthNormalsTexture, uv + s.xy * scale));
        highp float delta = (d - dt) * _FarCorner.z;
        occ += delta > _OcclusionParams.y ? min(1.0, _OcclusionParams.z / delta) : 0.0;
    }
    highp float o = clamp(1.0 - _OcclusionParams.w * occ / float(SAMPLE_COUNT), 0.0, 1.0);
    fragColor = vec4(o);
}
#elif OCCLUSION_PASS == 3
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec2 step = _BlurStepVector.xy;
    fragColor = (texture(_OcclusionImage, uv - 2.0 * step) + 4.0 * texture(_OcclusionImage, uv - step) +
                 6.0 * texture(_OcclusionImage, uv) + 4.0 * texture(_OcclusionImage, uv + step) +
                 texture(_OcclusionImage, uv + 2.0 * step)) / 16.0;
}
#else
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 c = texture(_MainTex, uv);
    fragColor = vec4(c.rgb * texture(_OcclusionImage, uv).r, c.a);
}
#endif
