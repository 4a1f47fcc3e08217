// The camera motion blur passes, by MOTION_PASS: 0 the velocity from the
// depth and the two view-projections, 1 the velocity shown as a colour, 2
// the tile maxima, 3 the neighbour maxima, 4 and 7 the reconstruction along
// the neighbourhood's velocity (8 and 16 taps), 5 along the pixel's own, 6
// along the camera's blur vector (8: pass 4 with the neighbour maxima
// fetched, for the compute-capable device's shader). Velocities are in
// texture coordinates.
precision highp float;
#include "EffectCommon.glsl"
uniform highp sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _VelocityBuffer;
uniform highp sampler2D _NeighbourMaxBuffer;
uniform highp sampler2D _NoiseTexture;
uniform highp mat4 _CurrentToPreviousViewProjection;
uniform highp float _MaxVelocityRadius;
uniform highp float _TileRadius;
uniform highp float _VelocityMinimum;
uniform highp float _VelocityScaleFactor;
uniform highp float _VelocityDisplayScale;
uniform highp float _JitterAmount;
uniform highp float _DepthSoftness;
uniform highp vec4 _CameraBlurVector;
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;

// The length of v in texels of the frame.
highp float TexelLength(highp vec2 v, highp vec2 px)
{
    return length(v / px);
}

// The longer of two velocities; the first when they tie.
highp vec2 Longer(highp vec2 a, highp vec2 b)
{
    return dot(b, b) > dot(a, a) ? b : a;
}

highp vec2 Fetched(highp sampler2D t, ivec2 at)
{
    return texelFetch(t, clamp(at, ivec2(0), textureSize(t, 0) - 1), 0).xy;
}

// n taps along u about uv, weighted by depth unless depthWeights is false.
highp vec4 Reconstruct(highp vec2 uv, highp vec2 u, int n, bool depthWeights)
{
    highp vec2 px = _MainTex_TexelSize.xy;
    highp vec4 c = texture(_MainTex, uv);
    if (TexelLength(u, px) < _VelocityMinimum)
        return c;
    highp vec2 screen = vec2(textureSize(_MainTex, 0));
    highp float j = (texture(_NoiseTexture, uv * screen / 64.0).r - 0.5) * _JitterAmount / float(n);
    highp float z = Lin01(DepthAt(uv));
    highp float softness = max(_DepthSoftness, 0.00025);
    highp vec3 sum = c.rgb;
    highp float total = 1.0;
    for (int i = 0; i < n; ++i)
    {
        highp float t = (float(i) + 0.5) / float(n) - 0.5 + j;
        highp vec2 at = uv + t * u;
        highp float w = depthWeights ? clamp(1.0 + (Lin01(DepthAt(at)) - z) / softness, 0.0, 1.0) : 1.0;
        sum += w * texture(_MainTex, at).rgb;
        total += w;
    }
    return vec4(sum / total, c.a);
}

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec2 px = _MainTex_TexelSize.xy;
#if MOTION_PASS == 0
    highp float z = DepthAt(uv);
    highp vec4 p = _CurrentToPreviousViewProjection * vec4(2.0 * uv - 1.0, 2.0 * z - 1.0, 1.0);
    highp vec2 v = (uv - (p.xy / p.w * 0.5 + 0.5)) * _VelocityScaleFactor;
    highp float len = TexelLength(v, px);
    if (len > _MaxVelocityRadius)
        v *= _MaxVelocityRadius / len;
    if (len < _VelocityMinimum)
        v = vec2(0.0);
    fragColor = vec4(v, 0.0, 0.0);
#elif MOTION_PASS == 1
    highp vec2 v = texture(_VelocityBuffer, uv).xy;
    highp vec2 shown = 0.5 + 0.5 * v / (_MaxVelocityRadius * px) * _VelocityDisplayScale;
    fragColor = vec4(shown, 0.0, 1.0);
#elif MOTION_PASS == 2
    int k = int(_TileRadius);
    ivec2 base = ivec2(gl_FragCoord.xy) * k;
    highp vec2 longest = vec2(0.0);
    for (int y = 0; y < k; ++y)
        for (int x = 0; x < k; ++x)
            longest = Longer(longest, Fetched(_MainTex, base + ivec2(x, y)));
    fragColor = vec4(longest, 0.0, 0.0);
#elif MOTION_PASS == 3
    ivec2 tile = ivec2(gl_FragCoord.xy);
    highp vec2 longest = vec2(0.0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            longest = Longer(longest, Fetched(_MainTex, tile + ivec2(x, y)));
    fragColor = vec4(longest, 0.0, 0.0);
#elif MOTION_PASS == 4
    fragColor = Reconstruct(uv, texture(_NeighbourMaxBuffer, uv).xy, 8, true);
#elif MOTION_PASS == 7
    fragColor = Reconstruct(uv, texture(_NeighbourMaxBuffer, uv).xy, 16, true);
#elif MOTION_PASS == 8
    // The neighbour maxima by an integer fetch of the tile under uv.
    ivec2 tile = ivec2(uv * vec2(textureSize(_NeighbourMaxBuffer, 0)));
    fragColor = Reconstruct(uv, Fetched(_NeighbourMaxBuffer, tile), 8, true);
#elif MOTION_PASS == 5
    fragColor = Reconstruct(uv, texture(_VelocityBuffer, uv).xy, 8, true);
#else
    highp vec4 b = _CameraBlurVector;
    highp vec2 u = (b.yx + b.z * vec2(0.5 - uv.y, uv.x - 0.5) * 2.0 + b.w * (uv - 0.5) * 2.0) * px * 0.5;
    fragColor = Reconstruct(uv, u, 8, false);
#endif
}
