// The ambient obscurance passes, by OBSCURANCE_PASS: 0 the obscurance from
// eight rotated samples of the rebuilt view-space positions, 1 one round of
// the depth-aware five-tap blur, 2 the composite, 3 and 4 plain copies (4
// draws the bilinear upsample of the low-resolution result).
precision highp float;
#include "EffectCommon.glsl"
uniform highp sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _RandomImage;
uniform highp sampler2D _ObscuranceImage;
uniform highp vec4 _ScreenParams;
uniform highp vec4 _ProjectionInfo;
uniform highp float _Radius;
uniform highp float _RadiusSquared;
uniform highp float _Intensity;
uniform highp float _BlurStep;
uniform highp vec4 _BlurAxis;
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;

// The view-space position at uv, its eye depth forward.
highp vec3 ViewPosition(highp vec2 uv)
{
    highp float e = LinEye(DepthAt(uv));
    highp vec2 pix = uv * _ScreenParams.xy;
    return vec3(-(pix * _ProjectionInfo.xy + _ProjectionInfo.zw) * e, e);
}

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec2 px = _MainTex_TexelSize.xy;
    highp vec4 c = texture(_MainTex, uv);
#if OBSCURANCE_PASS == 0
    const highp float kTau = 6.28318530718;
    highp vec3 p = ViewPosition(uv);
    highp float e = p.z;
    // The surface normal facing the camera (x right, y up, z forward).
    highp vec3 n = normalize(cross(ViewPosition(uv + vec2(0.0, px.y)) - p,
                                   ViewPosition(uv + vec2(px.x, 0.0)) - p));
    highp vec2 pix = uv * _ScreenParams.xy;
    highp float turn = kTau * texture(_RandomImage, pix / 64.0).r;
    highp float ao = 0.0;
    for (int k = 0; k < 8; ++k)
    {
        highp float a = kTau * (float(k) + 0.5) / 8.0 + turn;
        highp float r = _Radius * (float(k) + 0.5) / 8.0;
        highp vec3 v = ViewPosition(uv + vec2(cos(a), sin(a)) * r / e * 0.5) - p;
        highp float vv = dot(v, v);
        ao += max(0.0, dot(v, n) - 0.002 * e) * max(0.0, 1.0 - vv / _RadiusSquared) / (vv + 0.0001);
    }
    highp float o = clamp(1.0 - _Intensity * ao / 4.0, 0.0, 1.0);
    fragColor = vec4(o, o, o, 1.0);
#elif OBSCURANCE_PASS == 1
    highp float e = LinEye(DepthAt(uv));
    highp vec2 step = _BlurAxis.xy * _BlurStep * px;
    highp vec4 sum = vec4(0.0);
    highp float total = 0.0;
    for (int k = -2; k <= 2; ++k)
    {
        highp vec2 at = uv + float(k) * step;
        highp float binomial = k == 0 ? 6.0 : (k == 1 || k == -1) ? 4.0 : 1.0;
        highp float w = binomial * exp(-8.0 * abs(LinEye(DepthAt(at)) - e));
        sum += w * texture(_MainTex, at);
        total += w;
    }
    fragColor = sum / total;
#elif OBSCURANCE_PASS == 2
    fragColor = vec4(c.rgb * texture(_ObscuranceImage, uv).r, c.a);
#else
    fragColor = c;
#endif
}
