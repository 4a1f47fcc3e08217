// The global fog passes: the vertex's z names its frustum corner row, whose
// ray to the far plane is interpolated over the quad; the fragment rebuilds
// the world position at its depth along it. FOG_PASS 0 draws both fogs, 1
// the distance fog only, 2 the height fog only.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _FrustumCorners;
out highp vec2 xlv_TEXCOORD0;
out highp vec3 xlv_RAY;
void main()
{
    // The row index rides in z; the quad itself lies in the z = 0 plane so
    // the orthographic depth range never clips it.
    int row = int(in_POSITION0.z + 0.5);
    gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xy, 0.0, 1.0);
    xlv_TEXCOORD0 = in_TEXCOORD0.xy;
    xlv_RAY = vec3(_FrustumCorners[0][row], _FrustumCorners[1][row], _FrustumCorners[2][row]);
}
#endif

#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
uniform highp sampler2D _MainTex;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 orvix_FogColor;
uniform highp vec4 _CameraPosition;
uniform highp vec4 _HeightParams;
uniform highp vec4 _DistanceParams;
uniform highp vec4 _SceneFogParams;
uniform highp vec4 _SceneFogMode;
in highp vec2 xlv_TEXCOORD0;
in highp vec3 xlv_RAY;
out highp vec4 fragColor;

highp float DistanceFog(highp vec3 offset, highp float d)
{
    highp float dist = _SceneFogMode.y == 1.0 ? length(offset) : d * _ProjectionParams.z;
    dist = max(dist + _DistanceParams.x, 0.0);
    if (_SceneFogMode.x == 1.0)
        return clamp(dist * _SceneFogParams.z + _SceneFogParams.w, 0.0, 1.0);
    if (_SceneFogMode.x == 2.0)
        return exp2(-dist * _SceneFogParams.y);
    highp float e = dist * _SceneFogParams.x;
    return exp2(-e * e);
}

// The share of the segment from the camera to the point below the fog's top.
highp float BelowShare(highp float y0, highp float y1)
{
    highp float low = min(y0, y1);
    highp float span = abs(y1 - y0);
    if (span < 1e-6)
        return _HeightParams.z;
    return clamp((_HeightParams.x - low) / span, 0.0, 1.0);
}

highp float HeightFog(highp vec3 offset)
{
    highp float q = BelowShare(_CameraPosition.y, _CameraPosition.y + offset.y);
    return exp(-2.0 * _HeightParams.w * length(offset) * q);
}

void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    highp float d = Lin01(DepthAt(xlv_TEXCOORD0));
    highp vec3 offset = d * xlv_RAY;
#if FOG_PASS == 0
    highp float f = DistanceFog(offset, d) * HeightFog(offset);
#elif FOG_PASS == 1
    highp float f = DistanceFog(offset, d);
#else
    highp float f = HeightFog(offset);
#endif
    fragColor = vec4(mix(orvix_FogColor.rgb, c.rgb, f), c.a);
}
#endif
