// The sun shaft passes, by SHAFT_PASS: 2 and 3 the bright sky near the sun
// (by depth, or where the frame matches the skybox image), 1 one radial blur
// step towards the sun, 0 and 4 the screen and additive composites.
precision highp float;
#include "EffectCommon.glsl"
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _SecondImage;
uniform mediump sampler2D _SkyboxImage;
uniform highp vec4 _SunPosition;
uniform highp vec4 _SunThreshold;
uniform highp vec4 _BlurVector;
uniform highp vec4 _SunColor;
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;

highp vec3 Bright(highp vec3 c, highp vec2 uv)
{
    highp float g = clamp(1.0 - length(uv - _SunPosition.xy) / _SunPosition.w, 0.0, 1.0);
    return max(c - _SunThreshold.rgb, 0.0) * g;
}

void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 c = texture(_MainTex, uv);
#if SHAFT_PASS == 2
    bool sky = Lin01(DepthAt(uv)) > 0.99;
    fragColor = vec4(sky ? Bright(c.rgb, uv) : vec3(0.0), c.a);
#elif SHAFT_PASS == 3
    bool sky = abs(L(c.rgb) - L(texture(_SkyboxImage, uv).rgb)) <= 0.03;
    fragColor = vec4(sky ? Bright(c.rgb, uv) : vec3(0.0), c.a);
#elif SHAFT_PASS == 1
    highp vec2 step = (_SunPosition.xy - uv) * _BlurVector.x;
    highp vec4 sum = vec4(0.0);
    for (int k = 0; k < 6; ++k)
        sum += texture(_MainTex, uv + step * float(k));
    fragColor = sum / 6.0;
#elif SHAFT_PASS == 0
    highp vec3 s = clamp(texture(_SecondImage, uv).rgb * _SunColor.rgb, 0.0, 1.0);
    fragColor = vec4(1.0 - (1.0 - c.rgb) * (1.0 - s), c.a);
#else
    fragColor = vec4(c.rgb + texture(_SecondImage, uv).rgb * _SunColor.rgb, c.a);
#endif
}
